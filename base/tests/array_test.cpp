/*
 * Checks the reference-counted arrays through their interfaces. Elements are small named objects,
 * and contents are compared as the string that names() makes of them, in which a null slot shows
 * as '-'. Reference counts are checked beside the contents, since an array holds one reference per
 * slot and gives it back when the slot goes. The last test covers the boxed scalar values.
 */
#include <gtest/gtest.h>

#include "base/container/Array.h"
#include "base/container/BoxedValues.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "CollectionFixtures.h"

using namespace peru;
using namespace peru_test;

TEST(Array, EmptyAddRemove) {
    P<IArray> a = newArray();
    EXPECT_EQ(a->getCount(), 0);
    EXPECT_TRUE(a->isEmpty());
    a->trimToCount();
    auto e = named("e");
    a->add(base(e));
    a->add(base(e));
    // Three references: e itself and one for each slot, as a duplicate is stored again and not
    // merged.
    EXPECT_EQ(e->getRefCount(), 3);
    EXPECT_TRUE(a->remove(base(e)));
    EXPECT_EQ(e->getRefCount(), 2);  // released at once, not left in a slot
    EXPECT_TRUE(a->contains(base(e)));
    EXPECT_TRUE(a->remove(base(e)));
    EXPECT_FALSE(a->remove(base(e)));
    EXPECT_EQ(e->getRefCount(), 1);
}

TEST(Array, IndexOperations) {
    auto x = named("a"), y = named("b"), z = named("c");
    P<IArray> a = newArray();
    a->add(base(x));
    a->add(base(y));
    a->add(base(x));
    // The first argument is where the search starts: from 2 it passes over the same element at 0,
    // and from 3, the count, it finds nothing.
    EXPECT_EQ(a->indexOf(2, base(x)), 2);
    EXPECT_EQ(a->indexOf(3, base(x)), -1);
    a->removeAt(0);
    EXPECT_EQ(names(a.get()), "ba");
    a->insertBefore(base(z), base(z));  // absent: appended
    EXPECT_EQ(names(a.get()), "bac");
    // put moves an element that is already present instead of storing it twice: c goes from index
    // 2 to 0.
    a->put(0, base(z));
    EXPECT_EQ(names(a.get()), "cba");
    // The target index comes first and the source second: c leaves index 0 and ends at index 2.
    a->move(2, 0);
    EXPECT_EQ(names(a.get()), "bca");
    a->set(1, nullptr);
    EXPECT_EQ(names(a.get()), "b-a");
    EXPECT_EQ(z->getRefCount(), 1);
    a->clear();
    EXPECT_EQ(x->getRefCount(), 1);
    a->setCount(5);
    EXPECT_EQ(a->getCount(), 5);
    EXPECT_EQ(a->get(4), nullptr);
}

// An index of -1 means the end. For an element already in the array it is the end after that
// element was taken out, so b put at -1 in abc gives acb.
TEST(Array, PutAndMoveToTheEnd) {
    auto x = named("a"), y = named("b"), z = named("c");
    struct SCase {
        const char* what;
        void (*op)(IArray*, IBase* present, IBase* absent);
        const char* want;
    } cases[] = {
        {"put present at -1", [](IArray* a, IBase* p, IBase*) { a->put(-1, p); }, "acb"},
        {"put absent at -1", [](IArray* a, IBase*, IBase* n) { a->put(-1, n); }, "abcd"},
        {"move first to -1", [](IArray* a, IBase*, IBase*) { a->move(-1, 0); }, "bca"},
    };
    auto w = named("d");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        P<IArray> a = newArray();
        a->add(base(x));
        a->add(base(y));
        a->add(base(z));
        c.op(a.get(), base(y), base(w));
        EXPECT_EQ(names(a.get()), c.want);
    }
    EXPECT_EQ(y->getRefCount(), 1);
}

TEST(Array, BulkInsertionFromArraysAndEnumerations) {
    auto x = named("a"), y = named("b"), z = named("c");
    P<IArray> a = newArray();
    a->add(base(x));
    a->add(base(y));
    // Source and target are the same array, so the number of elements to copy has to be settled
    // before it grows: two become four.
    a->add(a.get());  // appending itself duplicates
    EXPECT_EQ(names(a.get()), "abab");

    P<IArray> b = newArray();
    b->add(base(z));
    b->insert(0, a->enumerate().get());
    EXPECT_EQ(names(b.get()), "ababc");
    b->insert(-1, a->enumerateBackward().get());
    EXPECT_EQ(names(b.get()), "ababcbaba");
    b->insertBefore(base(z), a.get());
    EXPECT_EQ(names(b.get()), "ababababcbaba");
    // One occurrence goes for each element of a: taking a, b, a, b from the front turns 13
    // elements into 9. Removing every match would leave only c.
    b->remove(a.get());
    EXPECT_EQ(names(b.get()), "ababcbaba");
}

TEST(Array, BulkInsertionFromAnAdvancedEnumerationTakesWhatRemains) {
    auto x = named("a"), y = named("b"), z = named("c");
    P<IArray> a = newArray();
    a->add(base(x));
    a->add(base(y));
    a->add(base(z));
    P<IEnum> e = a->enumerate();
    e->next();  // its count still says 3
    P<IArray> b = newArray();
    // Only b and c are still to come, so the count of 3 can't decide how many slots are filled.
    b->add(e.get());
    EXPECT_EQ(names(b.get()), "bc");
}

namespace {
// Delivers one element, then fails although it promised two.
class CBrokenEnum : public CObject, public virtual IEnum {
public:
    explicit CBrokenEnum(IBase* element) : m_element(element) {}
    // Stays true so that the caller goes on to the second next(), which throws.
    bool hasMore() override { return true; }
    int32_t getCount() override { return 2; }
    PC<IBase> nextConst() override { return next(); }
    P<IBase> next() override {
        if (m_nDelivered++ == 0) return m_element;
        throw CEndOfEnumError(static_cast<IEnum*>(this));
    }
    void reset() override { m_nDelivered = 0; }

private:
    P<IBase> m_element;
    int m_nDelivered = 0;
};
}  // namespace

TEST(Array, FailingEnumerationLeavesTheArrayAsItWas) {
    auto x = named("a"), y = named("b");
    P<IArray> a = newArray();
    a->add(base(x));
    P<IEnum> broken = makeObject<CBrokenEnum>(base(y));
    // The first element arrives before the error, so the insertion must not leave it behind when
    // the second call throws.
    EXPECT_THROW(a->insert(0, broken.get()), CEndOfEnumError);
    EXPECT_EQ(names(a.get()), "a");
    EXPECT_EQ(y->getRefCount(), 2);  // the array took none
}

TEST(Array, Sorting) {
    auto x = named("a"), y = named("b");
    P<IArray> a = newArray();
    a->add(base(y));
    a->add(static_cast<IBase*>(nullptr));
    a->add(base(x));
    // Null ranks below the named elements, so it comes first ascending and last descending.
    a->sort(true);
    EXPECT_EQ(names(a.get()), "-ab");
    a->sort(false);
    EXPECT_EQ(names(a.get()), "ba-");

    P<IArray> many = newArray();
    const char* letters = "qwertyuiopasdfghjklzxcvbnm";
    std::vector<P<CNamed>> keep;
    for (const char* p = letters; *p; ++p) {
        keep.push_back(named(std::string(1, *p).c_str()));
        many->add(base(keep.back()));
    }
    many->sort(true);
    EXPECT_EQ(names(many.get()), "abcdefghijklmnopqrstuvwxyz");
    // The comparator gets pointers to the slots and the caller's ctx; the minus sign reverses the
    // order. The counter belongs to a temporary that lives until the end of the full statement, so
    // ctx stays valid for the whole sort.
    many->sort([](const P<IBase>* l, const P<IBase>* r, void* ctx) {
        ++*static_cast<int*>(ctx);
        return -dynamic_cast<CNamed*>(l->get())->compareTo(r->get());
    }, &*std::make_unique<int>(0));
    EXPECT_EQ(names(many.get()), "zyxwvutsrqponmlkjihgfedcba");
    for (auto& k : keep) EXPECT_EQ(k->getRefCount(), 2);

    P<IArray> mixed = newArray();
    mixed->add(base(x));
    P<CInt> notComparable = makeObject<CInt>(1);
    mixed->add(static_cast<IInt*>(notComparable.get()));
    EXPECT_THROW(mixed->sort(true), CCastError);
    EXPECT_EQ(mixed->getCount(), 2);
}

TEST(ConstArray, HoldsReadOnlyElements) {
    auto x = named("a"), y = named("b");
    P<CConstArray> c;
    newCConstArray(c);
    c->add(static_cast<const IBase*>(base(x)));
    c->insert(0, static_cast<const IBase*>(base(y)));
    EXPECT_EQ(c->getCount(), 2);
    EXPECT_EQ(c->get(0), base(y));
    P<IArray> a = newArray();
    a->add(base(x));
    // Given an array, insert takes its elements and not the array itself, so c is now b, a, a and
    // both searches below succeed.
    c->insert(-1, a.get());
    EXPECT_EQ(c->indexOf(1, base(x)), 1);
    EXPECT_EQ(c->indexOf(2, base(x)), 2);
    c->removeAt(0);
    EXPECT_EQ(y->getRefCount(), 1);
    P<IConstEnum> e = c->enumerate();
    EXPECT_EQ(e->getCount(), 2);
    c->clear();
    EXPECT_FALSE(e->hasMore());
    EXPECT_THROW(e->nextConst(), CEndOfEnumError);
}

TEST(BoxedValues, SharedBoxesAndNoCrossCasts) {
    P<CInt> i = makeObject<CInt>(5);
    IBase* asBase = static_cast<IInt*>(i.get());
    EXPECT_EQ(tryCast<IInt64>(asBase), nullptr);
    EXPECT_EQ(tryCast<IInt>(asBase)->setValue(7), 7);
    EXPECT_EQ(i->getValue(), 7);
    EXPECT_EQ(toStdString(asBase->toString()), "peru::CInt object");
    P<CBool> b = makeObject<CBool>(false);
    EXPECT_TRUE(b->setValue(true));
    P<CDouble> d = makeObject<CDouble>(0.5);
    d->setValue(2.5);
    EXPECT_EQ(d->getValue(), 2.5);
    P<CInt64> l = makeObject<CInt64>(int64_t{1} << 40);
    EXPECT_EQ(l->getValue(), int64_t{1} << 40);
    P<CFloat> f = makeObject<CFloat>(1.5f);
    EXPECT_EQ(f->getValue(), 1.5f);
}
