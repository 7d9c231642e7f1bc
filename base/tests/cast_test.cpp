/*
 * Checks how tryCast and cast turn an object into an interface through the object's own queryCast
 * hook. The hook can refuse by returning false, name another object that answers in its place, or
 * hand out a chain of alternates; the three classes below each take one of these ways. tryCast
 * reports failure as null and cast throws CCastError, while a null input gives null from both.
 */
#include <gtest/gtest.h>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "TestObjects.h"

using namespace peru;
using peru_test::CFooBar;
using peru_test::CProbe;
using peru_test::IBar;
using peru_test::IFoo;

namespace {

// Refuses every cast but the one to IBase.
class CRefuser : public CObject, public virtual IFoo {
public:
    int foo() const override { return 0; }
    bool queryCast(const std::type_info& target, IBase*&, const SCastAlternate*&) const override {
        return target == typeid(IBase);
    }
};

// Sends every cast to another object.
class CRedirector : public CObject, public virtual IFoo {
public:
    explicit CRedirector(IBase* to) : m_to(to) {}
    int foo() const override { return 0; }
    // redirect is a raw pointer, so m_to has to keep the target alive for as long as casts may use
    // it.
    bool queryCast(const std::type_info&, IBase*& redirect, const SCastAlternate*&) const override {
        redirect = m_to.get();
        return true;
    }

private:
    P<IBase> m_to;
};

// Offers alternates for what it does not implement itself.
class CAggregate : public CObject {
public:
    CAggregate(IBase* first, IBase* second) : m_first(first), m_second(second) {
        // The chain lives inside the object: node 0 links to node 1, and null ends it. The nodes
        // hold raw pointers to what m_first and m_second own, so the object has to stay where it
        // was built.
        m_nodes[0] = {m_first.get(), &m_nodes[1]};
        m_nodes[1] = {m_second.get(), nullptr};
    }
    bool queryCast(const std::type_info&, IBase*&, const SCastAlternate*& alternates) const override {
        alternates = &m_nodes[0];
        return true;
    }

private:
    P<IBase> m_first, m_second;
    SCastAlternate m_nodes[2];
};

}  // namespace

TEST(Cast, DefaultHookCastsAsDynamicConversion) {
    P<CFooBar> fb = makeObject<CFooBar>();
    IBase* base = static_cast<IFoo*>(fb.get());
    ASSERT_NE(tryCast<IBar>(base), nullptr);
    EXPECT_EQ(tryCast<IBar>(base)->bar(), 3);
    EXPECT_EQ(tryCast<IFoo>(base)->foo(), 2);
    P<CProbe> probe = makeObject<CProbe>();
    EXPECT_EQ(tryCast<IBar>(probe), nullptr);
    EXPECT_EQ(probe->getRefCount(), 1);  // casts add no reference
}

TEST(Cast, NullCastsToNullWithoutError) {
    EXPECT_EQ(tryCast<IFoo>(static_cast<IBase*>(nullptr)), nullptr);
    EXPECT_NO_THROW(EXPECT_EQ(cast<IFoo>(static_cast<IBase*>(nullptr)), nullptr));
}

TEST(Cast, RefusedCastIsNullAndThrowingCastRaisesCastError) {
    P<CRefuser> r = makeObject<CRefuser>();
    EXPECT_EQ(tryCast<IFoo>(r), nullptr);  // though it implements IFoo
    EXPECT_NE(tryCast<IBase>(r), nullptr);
    try {
        cast<IFoo>(r);
        FAIL() << "no error";
    } catch (const CCastError& e) {
        EXPECT_EQ(toStdString(e.getType()), "Cast error");
        EXPECT_EQ(toStdString(e.getText()),
                  "Error casting a '(anonymous namespace)::CRefuser' object to 'peru_test::IFoo'.");
        EXPECT_STREQ(e.what(), "Error casting a '(anonymous namespace)::CRefuser' object to 'peru_test::IFoo'.");
        EXPECT_EQ(e.getObject(), static_cast<const IBase*>(r.get()));
    }
    EXPECT_EQ(r->getRefCount(), 1);  // the error released its reference
}

TEST(Cast, RedirectWinsOverOwnInterfaces) {
    P<CFooBar> target = makeObject<CFooBar>();
    P<CRedirector> r = makeObject<CRedirector>(static_cast<IFoo*>(target.get()));
    IFoo* foo = tryCast<IFoo>(r);
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->foo(), 2);  // the redirect's answer, not the redirector's own
    // Even a cast to IBase gives the target, so the identity seen through casts is the target's.
    EXPECT_EQ(tryCast<IBase>(r), static_cast<IBase*>(static_cast<IFoo*>(target.get())));
    EXPECT_EQ(tryCast<IFoo>(r, false)->foo(), 0);  // not followed
}

TEST(Cast, AlternatesAreTriedInOrder) {
    P<CProbe> probe = makeObject<CProbe>();
    P<CFooBar> fb = makeObject<CFooBar>();
    P<CAggregate> agg =
        makeObject<CAggregate>(static_cast<IFoo*>(probe.get()), static_cast<IFoo*>(fb.get()));
    EXPECT_EQ(tryCast<IFoo>(agg)->foo(), 1);  // first alternate that fits
    // CProbe has no IBar, so the search goes on to the CFooBar node.
    EXPECT_EQ(tryCast<IBar>(agg)->bar(), 3);  // the second one
    // Neither the aggregate nor an alternate is a CRefuser, so reaching the end of the chain is a
    // failed cast.
    EXPECT_THROW(cast<CRefuser>(agg), CCastError);
}
