/*
 * Checks growable arrays of plain values and of counted handles: how the capacity grows, which
 * order each edit leaves, and when a reference is taken or given up. Value tests build arrays with
 * filled and compare them through values, so contents read as lists of ints. Handle tests watch a
 * destruction counter, the reference count, or the number of addRef calls. Several checks read the
 * array's fields directly, even slots behind the count, because dropped slots there must be empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/container/SimpleArray.h"
#include "TestObjects.h"

using namespace peru;
using peru_test::CProbe;
using peru_test::IFoo;

namespace {

// A value element, as the engine's rectangle arrays use.
struct SRect {
    int x = 0;
    bool operator==(const SRect&) const = default;
};

std::vector<int> values(const TSimpleArray<SRect>& a) {
    std::vector<int> out;
    for (int i = 0; i < a.m_nCount; ++i) out.push_back(a.m_pItems[i].x);
    return out;
}

// The caller owns the result and takes over its first reference with adopt; wrapping it in a
// normal handle would add a second one.
TSimpleArray<SRect>* filled(std::initializer_list<int> xs) {
    auto* a = new TSimpleArray<SRect>(10);
    for (int x : xs) a->append(SRect{x});
    return a;
}

}  // namespace

TEST(SimpleArray, GrowthIsAdditiveOrToTheNeed) {
    TSimpleArray<SRect> a(10);
    EXPECT_EQ(a.m_nCapacity, 0);
    EXPECT_EQ(a.m_pItems, nullptr);
    for (int i = 0; i < 10; ++i) a.append(SRect{i});
    EXPECT_EQ(a.m_nCapacity, 10);
    // Ten elements fill the first block exactly, so the eleventh adds another step of 10.
    a.append(SRect{10});
    EXPECT_EQ(a.m_nCapacity, 20);

    TSimpleArray<SRect> b(10);
    for (int i = 0; i < 10; ++i) b.append(SRect{i});
    // The need is 10 + 25 = 35, more than one step would give (20), so the capacity becomes
    // exactly 35. The opened slots count as elements.
    b.makeRoom(0, 25);
    EXPECT_EQ(b.m_nCapacity, 35);
    EXPECT_EQ(b.m_nCount, 35);

    // A step of 0 could never grow the array, so it is replaced by 10.
    TSimpleArray<SRect> defaulted(0);
    EXPECT_EQ(defaulted.m_nGrowBy, 10);
}

TEST(SimpleArray, ElementOperations) {
    struct Case {
        const char* what;
        std::vector<int> expected;
    };
    // Each operation gets a fresh array of 0, 1, 2, 3, so the cases do not affect each other.
    auto run = [](auto op) {
        P<TSimpleArray<SRect>> a = P<TSimpleArray<SRect>>::adopt(filled({0, 1, 2, 3}));
        op(*a);
        return values(*a);
    };
    EXPECT_EQ(run([](auto& a) { a.move(0, 3); }), (std::vector<int>{3, 0, 1, 2}));
    // The arguments are target, then source. The target is counted before the element is taken
    // out: 0 goes in front of the old index 3 and so ends up at index 2.
    EXPECT_EQ(run([](auto& a) { a.move(3, 0); }), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(run([](auto& a) { a.insert(-1, SRect{9}); }), (std::vector<int>{0, 1, 2, 3, 9}));
    EXPECT_EQ(run([](auto& a) { a.insert(0, SRect{9}); }), (std::vector<int>{9, 0, 1, 2, 3}));
    // If the element to insert before is not found, the new one goes to the end.
    EXPECT_EQ(run([](auto& a) { a.insertBefore(SRect{7}, SRect{9}); }), (std::vector<int>{0, 1, 2, 3, 9}));
    EXPECT_EQ(run([](auto& a) { a.insertBefore(SRect{2}, SRect{9}); }), (std::vector<int>{0, 1, 9, 2, 3}));
    // put keeps elements unique: 2 is already there, so it is moved to index 1 instead of being
    // stored twice.
    EXPECT_EQ(run([](auto& a) { a.put(1, SRect{2}); }), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(run([](auto& a) { a.put(1, SRect{9}); }), (std::vector<int>{0, 9, 1, 2, 3}));
    // -1 is the end for put and move too, also when the element is present.
    EXPECT_EQ(run([](auto& a) { a.put(-1, SRect{1}); }), (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(run([](auto& a) { a.put(-1, SRect{3}); }), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(run([](auto& a) { a.put(-1, SRect{9}); }), (std::vector<int>{0, 1, 2, 3, 9}));
    EXPECT_EQ(run([](auto& a) { a.move(-1, 0); }), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(run([](auto& a) { a.setCapacity(3); }), (std::vector<int>{0, 1, 2}));
    // Arguments are target, source and count. The ranges overlap, so the copy must run from the
    // back here; from the front it would give 0, 0, 0, 0. The next case needs the opposite
    // direction.
    EXPECT_EQ(run([](auto& a) { a.moveRange(1, 0, 3); }), (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(run([](auto& a) { a.moveRange(0, 1, 3); }), (std::vector<int>{1, 2, 3, 3}));

    P<TSimpleArray<SRect>> twice = P<TSimpleArray<SRect>>::adopt(filled({5, 6, 5}));
    // Only the first match is removed; the second 5 stays.
    EXPECT_TRUE(twice->remove(SRect{5}));
    EXPECT_EQ(values(*twice), (std::vector<int>{6, 5}));
    TSimpleArray<SRect> empty;
    EXPECT_FALSE(empty.remove(SRect{5}));
}

TEST(SimpleArray, SetCapacityReleasesWhatItDrops) {
    int destroyed = 0;
    {
        TSimpleArray<P<IFoo>> a;
        // The array holds the only reference to each probe, so dropping a slot destroys its object
        // and counts it.
        for (int i = 0; i < 5; ++i) a.append(P<IFoo>::adopt(new CProbe(&destroyed)));
        a.setCapacity(3);
        EXPECT_EQ(a.m_nCount, 3);
        EXPECT_EQ(destroyed, 2);
        a.setCapacity(0);
        EXPECT_EQ(a.m_pItems, nullptr);
        EXPECT_EQ(a.m_nCount, 0);
        EXPECT_EQ(destroyed, 5);
    }
}

TEST(CleaningSimpleArray, SetCountReleasesDroppedElementsAtOnce) {
    int destroyed = 0;
    TCleaningSimpleArray<P<IFoo>> a(10);
    for (int i = 0; i < 5; ++i) a.m_array.append(P<IFoo>::adopt(new CProbe(&destroyed)));
    a.setCount(2);
    EXPECT_EQ(destroyed, 3);
    // These slots lie behind the count but inside the capacity of 10. They must be empty already,
    // because growing to 7 below makes them elements again.
    for (int i = 2; i < 5; ++i) EXPECT_FALSE(a.m_array.m_pItems[i]);
    a.setCount(7);
    EXPECT_EQ(a.m_array.m_nCount, 7);
    for (int i = 2; i < 7; ++i) EXPECT_FALSE(a.m_array.m_pItems[i]);

    // A plain remove moves the last handle down, so nothing stale is left
    // behind it; clearSlots afterwards is harmless.
    TCleaningSimpleArray<P<IFoo>> b(10);
    P<IFoo> x = makeObject<CProbe>();
    P<IFoo> y = makeObject<CProbe>();
    b.m_array.append(x);
    b.m_array.append(y);
    ASSERT_TRUE(b.m_array.remove(x));
    EXPECT_FALSE(b.m_array.m_pItems[1]);
    // One reference is y itself and one is the array's; a stale copy in slot 1 would make it
    // three.
    EXPECT_EQ(dynamic_cast<CProbe*>(y.get())->getRefCount(), 2);
    b.clearSlots(1);
    EXPECT_EQ(dynamic_cast<CProbe*>(y.get())->getRefCount(), 2);
    EXPECT_EQ(dynamic_cast<CProbe*>(x.get())->getRefCount(), 1);
}

namespace {

// Counts every reference taken on it.
class CRefCounter : public CObject, public virtual IFoo {
public:
    // Counts the call and then passes it on, so the object's lifetime still works as usual.
    void addRef() const override {
        ++m_nAddRefs;
        CObject::addRef();
    }
    int foo() const override { return 4; }
    mutable int m_nAddRefs = 0;
};

}  // namespace

// Growing the block and shifting elements relocate handles: the only
// references taken are those of the elements stored, none per moved slot.
TEST(SimpleArray, GrowingAndShiftingTakeNoReferences) {
    P<CRefCounter> object = makeObject<CRefCounter>();
    P<IFoo> handle = object;
    {
        TCleaningSimpleArray<P<IFoo>> a(10);
        // Starts from zero again, because making the two handles above already took references.
        object->m_nAddRefs = 0;
        for (int i = 0; i < 35; ++i) a.m_array.append(handle);  // grows four times
        EXPECT_EQ(object->m_nAddRefs, 35);
        object->m_nAddRefs = 0;
        a.m_array.insert(0, handle);
        a.m_array.makeRoom(5, 20);
        a.m_array.move(0, 30);
        a.m_array.move(50, 1);
        a.m_array.setCapacity(200);
        ASSERT_TRUE(a.m_array.remove(handle));
        a.clearSlots(1);
        // Only the insert stores a new handle. Opening room, moving, growing and removing must not
        // add to the count.
        EXPECT_EQ(object->m_nAddRefs, 1);
        // 35 appended + 1 inserted + 20 opened - 1 removed = 55.
        EXPECT_EQ(a.m_array.m_nCount, 55);
        EXPECT_EQ(object->getRefCount(), 2 + 35);  // the 20 opened slots are empty
    }
    EXPECT_EQ(object->getRefCount(), 2);

    TFrailArray<IFoo> frail;
    object->m_nAddRefs = 0;
    for (int i = 0; i < 35; ++i) frail.addCounted(object.get());
    EXPECT_EQ(object->m_nAddRefs, 35);
    ASSERT_TRUE(frail.remove(object.get()));
    EXPECT_EQ(object->m_nAddRefs, 35);
    EXPECT_EQ(object->getRefCount(), 2 + 34);
}

TEST(FrailArray, CountsOnlyCountedEntries) {
    P<CProbe> x = makeObject<CProbe>();
    P<CProbe> y = makeObject<CProbe>();
    {
        TFrailArray<IFoo> list;
        // add takes no reference, so the caller must keep x alive as long as the list may use it.
        list.add(x.get());
        EXPECT_EQ(x->getRefCount(), 1);
        list.addCounted(y.get());
        EXPECT_EQ(y->getRefCount(), 2);
        {
            PFrail<IFoo> got = list.get(0);
            EXPECT_EQ(got->foo(), 1);
            EXPECT_EQ(x->getRefCount(), 2);  // get hands out a counted handle
        }
        EXPECT_EQ(list.getCount(), 2);
        EXPECT_TRUE(list.remove(y.get()));
        EXPECT_EQ(y->getRefCount(), 1);
        // The entry is gone, so the second remove finds nothing and must not release y again.
        EXPECT_FALSE(list.remove(y.get()));
        list.addCounted(y.get());
        EXPECT_EQ(y->getRefCount(), 2);
    }
    // The list's end released the counted y but not x, which it never held a reference to.
    EXPECT_EQ(x->getRefCount(), 1);
    EXPECT_EQ(y->getRefCount(), 1);
}
