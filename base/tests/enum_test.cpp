/*
 * Checks the enumerations over arrays, the multi enumeration that chains several of them, and the
 * empty one. Array enumerations are live: changes made to the array midway show up in what they
 * deliver next. drain() reads an enumeration to its end and leaves it there, so a test that reads
 * the same one again has to reset it first.
 */
#include <gtest/gtest.h>

#include "base/container/Array.h"
#include "base/container/MultiEnum.h"
#include "base/object/Error.h"
#include "CollectionFixtures.h"

using namespace peru;
using namespace peru_test;

namespace {

std::string drain(IConstEnum* e) {
    std::string out;
    while (e->hasMore()) {
        // The holder that nextConst() returns dies with this statement, so n stays valid only
        // while keep or the array owns the element.
        auto* n = dynamic_cast<const CNamed*>(e->nextConst().get());
        out += n ? n->name() : "-";
    }
    return out;
}

// Makes one element per letter, in order, and stores it in keep as well, so the elements outlive
// the array.
P<IArray> arrayOf(std::vector<P<CNamed>>& keep, const char* letters) {
    P<IArray> a = newArray();
    for (const char* p = letters; *p; ++p) {
        keep.push_back(named(std::string(1, *p).c_str()));
        a->add(base(keep.back()));
    }
    return a;
}

}  // namespace

TEST(ArrayEnum, ForwardBackwardAndReset) {
    std::vector<P<CNamed>> keep;
    P<IArray> a = arrayOf(keep, "ab");
    P<IEnum> e = a->enumerate();
    EXPECT_TRUE(e->hasMore());
    EXPECT_EQ(drain(e.get()), "ab");
    EXPECT_THROW(e->next(), CEndOfEnumError);
    e->reset();
    EXPECT_EQ(drain(e.get()), "ab");

    P<IArray> c = arrayOf(keep, "abc");
    P<IEnum> back = c->enumerateBackward();
    EXPECT_EQ(back->getCount(), 3);
    EXPECT_EQ(drain(back.get()), "cba");
    // The count is the total and not the rest: it is still 3 at the end.
    EXPECT_EQ(back->getCount(), 3);

    P<IArray> empty = newArray();
    P<IEnum> none = empty->enumerate();
    EXPECT_FALSE(none->hasMore());
    EXPECT_EQ(none->getCount(), 0);
    EXPECT_THROW(none->next(), CEndOfEnumError);
}

TEST(ArrayEnum, FollowsLiveChanges) {
    std::vector<P<CNamed>> keep;
    P<IArray> a = arrayOf(keep, "abc");
    P<IEnum> e = a->enumerate();
    e->next();
    a->removeAt(0);
    // After next() the position is 1. Removing index 0 shifts b to 0 and c to 1, so b is skipped.
    EXPECT_EQ(drain(e.get()), "c");

    P<IArray> one = arrayOf(keep, "a");
    P<IEnum> f = one->enumerate();
    one->add(base(named("b")));
    EXPECT_EQ(drain(f.get()), "ab");
}

TEST(ArrayEnum, BackwardAfterShrinkRaisesInsteadOfReadingPastTheEnd) {
    std::vector<P<CNamed>> keep;
    P<IArray> a = arrayOf(keep, "abc");
    P<IEnum> back = a->enumerateBackward();
    a->setCount(1);
    // The backward position lies beyond the one element left, and the enumeration ends there
    // instead of moving back to index 0.
    EXPECT_FALSE(back->hasMore());
    EXPECT_THROW(back->next(), CEndOfEnumError);
}

TEST(ArrayEnum, KeepsElementsAliveAfterTheArray) {
    int destroyed = 0;
    struct CCounted : CObject {
        explicit CCounted(int* d) : m_d(d) {}
        ~CCounted() override { ++*m_d; }
        int* m_d;
    };
    P<IEnum> e;
    {
        P<IArray> a = newArray();
        P<CCounted> c = makeObject<CCounted>(&destroyed);
        a->add(c.get());
        e = a->enumerate();
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(e->hasMore());
    // This resets the smart pointer, not the enumeration: the last reference goes, and the element
    // with it.
    e.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(MultiEnum, ChainsAndSkipsEmptySubEnumerations) {
    std::vector<P<CNamed>> keep;
    P<IArray> ab = arrayOf(keep, "ab"), none = newArray(), c = arrayOf(keep, "c");
    P<CMultiEnum> m;
    newCMultiEnum(m);
    EXPECT_EQ(m->add(ab->enumerate().get()), 2);
    EXPECT_EQ(m->add(none->enumerate().get()), 0);
    EXPECT_EQ(m->add(c->enumerate().get()), 1);
    EXPECT_EQ(m->getCount(), 3);
    EXPECT_EQ(drain(m.get()), "abc");
    EXPECT_THROW(m->next(), CEndOfEnumError);
    m->reset();
    EXPECT_FALSE(m->hasMore());  // the sub-enumerations stay at their ends
}

TEST(MultiEnum, LocksAfterFirstUse) {
    std::vector<P<CNamed>> keep;
    P<IArray> ab = arrayOf(keep, "ab");
    P<CMultiEnum> m;
    newCMultiEnum(m);
    P<IEnum> unknown = makeObject<CEmptyEnum>();
    m->add(ab->enumerate().get());
    // Even a mere query locks the list, and so does getCount() on the const variant below.
    m->hasMore();
    try {
        m->add(unknown.get());
        FAIL();
    } catch (const CInvalidObjectStateError& e) {
        std::string text = toStdString(e.getText());
        EXPECT_NE(text.find("No more sub enums can be added to a multi enum after one of its IEnum "
                            "methods has been called."),
                  std::string::npos)
            << text;
    }

    P<CConstMultiEnum> cm;
    newCConstMultiEnum(cm);
    cm->getCount();
    try {
        cm->add(ab->enumerateConst().get());
        FAIL();
    } catch (const CInvalidObjectStateError& e) {
        // The const variant names its own interface in the message.
        EXPECT_NE(toStdString(e.getText()).find("IConstEnum methods"), std::string::npos);
    }
}

TEST(MultiEnum, UnknownSubCountMakesTotalUnknown) {
    struct CUncounted : CEmptyEnum {
        int32_t getCount() override { return -1; }
    };
    std::vector<P<CNamed>> keep;
    P<IArray> ab = arrayOf(keep, "ab");
    P<CConstMultiEnum> m;
    newCConstMultiEnum(m);
    m->add(ab->enumerateConst().get());
    P<IEnum> u = makeObject<CUncounted>();
    EXPECT_EQ(m->add(u.get()), -1);
    // One sub count of -1 makes the sum unknown rather than 2 - 1 = 1; reading the elements is not
    // affected.
    EXPECT_EQ(m->getCount(), -1);
    EXPECT_EQ(drain(m.get()), "ab");
}

TEST(EmptyEnum, DeliversNothing) {
    P<IEnum> e;
    newEmptyEnum(e);
    EXPECT_FALSE(e->hasMore());
    EXPECT_EQ(e->getCount(), 0);
    e->reset();
    EXPECT_THROW(e->next(), CEndOfEnumError);
    EXPECT_THROW(e->nextConst(), CEndOfEnumError);
}
