/*
 * Checks the reference counts behind P, PC and PFrail by reading the count from the object while
 * handles are copied, moved, reassigned and dropped. The probe reports its destruction through a
 * counter owned by the test, which can still be read after the last release; that counter is
 * declared before the handles so that it outlives the object. The last tests cover the default
 * object text and a constructor that throws.
 */
#include <stdexcept>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "TestObjects.h"

using namespace peru;
using peru_test::CProbe;
using peru_test::IFoo;

TEST(ReferenceCount, CreationTakeAndLastRelease) {
    int destroyed = 0;
    P<CProbe> holder;
    newObject(holder, &destroyed);
    EXPECT_EQ(holder->getRefCount(), 1);

    P<IFoo> foo;
    foo.takeUpcast(holder);
    EXPECT_FALSE(holder);
    // A plain pointer adds no reference, so it can watch the count without changing it. It dangles
    // after foo.reset(), where only the counter is read.
    auto* probe = dynamic_cast<CProbe*>(foo.get());
    EXPECT_EQ(probe->getRefCount(), 1);

    {
        P<IFoo> copy = foo;
        PC<IFoo> constCopy = foo;
        EXPECT_EQ(probe->getRefCount(), 3);
    }
    EXPECT_EQ(probe->getRefCount(), 1);
    foo.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceCount, SelfAssignmentKeepsObjectAndCount) {
    int destroyed = 0;
    P<CProbe> p = makeObject<CProbe>(&destroyed);
    P<CProbe>& alias = p;
    p = alias;
    // Here the handle owns the only reference: releasing the old pointer before counting the new
    // one would destroy the object.
    p = p.get();
    EXPECT_EQ(p->getRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    p.take(alias);
    EXPECT_TRUE(p);
    EXPECT_EQ(p->getRefCount(), 1);
}

TEST(ReferenceCount, DestructionMarksCountAndIgnoresInnerReferences) {
    int destroyed = 0;
    int32_t countSeen = 0;
    P<CProbe> p = makeObject<CProbe>(&destroyed);
    p->onDestroy = [&](CProbe* self) {
        countSeen = self->getRefCount();
        // Dropping this reference must not start a second destruction, which would raise the
        // counter to 2.
        P<IFoo> inner(self);  // a reference taken and dropped during destruction
    };
    p.reset();
    EXPECT_EQ(countSeen, CReferencable::kDestroyingCount);
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceCount, NullHandlesNeverTouchAnObject) {
    P<IFoo> p;
    p.reset();
    p = nullptr;
    P<IFoo> q = p;
    PFrail<IFoo> f;
    EXPECT_TRUE(f.isCounted());
    f.reset();
    PFrail<IFoo> g = f;
    EXPECT_FALSE(g);
}

TEST(ReferenceCount, FrailPointersCountOnlyWhenCounted) {
    P<CProbe> p = makeObject<CProbe>();
    {
        PFrail<IFoo> uncounted(p.get(), false);
        PFrail<IFoo> copy = uncounted;
        PFrail<IFoo> assigned;
        assigned = copy;
        EXPECT_EQ(p->getRefCount(), 1);
    }
    EXPECT_EQ(p->getRefCount(), 1);
    {
        PFrail<IFoo> counted(p.get(), true);
        EXPECT_EQ(p->getRefCount(), 2);
        PFrail<IFoo> uncounted(p.get(), false);
        counted = uncounted;  // the counted reference goes, nothing new is taken
        EXPECT_EQ(p->getRefCount(), 1);
        EXPECT_FALSE(counted.isCounted());
    }
    EXPECT_EQ(p->getRefCount(), 1);
}

TEST(ReferenceCount, ConcurrentCopiesBalance) {
    P<CProbe> p = makeObject<CProbe>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Each pass adds and drops one reference, 160000 pairs over eight threads. A count
                // that is not atomic would lose updates and not end at 1.
                P<IFoo> copy = p;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(p->getRefCount(), 1);
}

TEST(ObjectText, DefaultToStringNamesTheDynamicType) {
    P<CObject> plain = makeObject<CObject>();
    EXPECT_EQ(toStdString(plain->toString()), "peru::CObject object");
    P<IBase> probe = makeObject<CProbe>();
    EXPECT_EQ(toStdString(probe->toString()), "peru_test::CProbe object");
}

TEST(CreationIntoHolder, ThrowingConstructorLeavesHolderNull) {
    struct CThrows : CObject {
        CThrows() { throw std::runtime_error("no"); }
    };
    P<CThrows> holder;
    EXPECT_THROW(newObject(holder), std::runtime_error);
    EXPECT_FALSE(holder);
}
