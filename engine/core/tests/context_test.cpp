/*
 * Checks that a context derives its size limits from its type, and that setters and copies behave
 * independently while sharing one progress object. Reference counts show who holds that object at
 * each step, so the order of the statements in the second test matters.
 */
#include "engine/core/Context.h"

#include <gtest/gtest.h>

namespace reelforge {
namespace {

// Does nothing when called; it serves as a counted object whose holders can be tallied through
// getRefCount.
class CCountingProgress : public peru::CObject, public virtual IProgress {
public:
    int setProgress(double) override { return 0; }
    bool isAborted() override { return false; }
    int setEndTime(double) override { return 0; }
    int reportValue(int32_t) override { return 0; }
    int reportValues(intptr_t, intptr_t, intptr_t) override { return 0; }
    int reportImage(const void*, int32_t, int32_t) override { return 0; }
};

TEST(ReelforgeContextTest, TypesGiveSizeLimits) {
    struct SCase {
        int32_t type, limit;
    };
    // Types 0 to 3 halve the limit from 2048 down to 256; other numbers, negative ones included,
    // give 0.
    const SCase cases[] = {{0, 2048}, {1, 1024}, {2, 512}, {3, 256}, {4, 0}, {7, 0}, {-1, 0}};
    for (const SCase& c : cases) {
        CReelforgeContext context(c.type);
        EXPECT_EQ(context.getType(), c.type);
        EXPECT_EQ(context.getSizeLimitX(), c.limit) << c.type;
        EXPECT_EQ(context.getSizeLimitY(), c.limit) << c.type;
        EXPECT_EQ(context.getValue(), 0.0);
        EXPECT_EQ(context.getProgress(), nullptr);
    }
}

TEST(ReelforgeContextTest, SettersAndCopy) {
    peru::P<CReelforgeContext> context = peru::P<CReelforgeContext>::adopt(new CReelforgeContext(0));
    context->setSizeLimitX(512);
    context->setSizeLimitY(300);
    context->setValue(2.5);
    peru::P<CCountingProgress> progress = peru::P<CCountingProgress>::adopt(new CCountingProgress);
    context->setProgress(progress.get());
    // One reference is the test's own, adopted without adding to the count, and one is the
    // context's.
    EXPECT_EQ(progress->getRefCount(), 2);
    {
        peru::P<IProgress> held = context->getProgress();
        EXPECT_EQ(held.get(), progress.get());
        EXPECT_EQ(progress->getRefCount(), 3);
    }

    IReelforgeContextInt& asInterface = *context;
    CReelforgeContext copy(asInterface);
    EXPECT_EQ(copy.getSizeLimitX(), 512);
    EXPECT_EQ(copy.getSizeLimitY(), 300);
    EXPECT_EQ(copy.getValue(), 2.5);
    EXPECT_EQ(copy.getType(), 0);
    EXPECT_EQ(copy.getProgress().get(), progress.get());
    // The inner scope has released its reference, so these three belong to the test, the context
    // and the copy.
    EXPECT_EQ(progress->getRefCount(), 3);
    // A job's copy is its own: changing it leaves the original alone.
    copy.setValue(9.0);
    EXPECT_EQ(context->getValue(), 2.5);

    context->setProgress(nullptr);
    EXPECT_EQ(context->getProgress(), nullptr);
    EXPECT_EQ(progress->getRefCount(), 2);
}

}  // namespace
}  // namespace reelforge
