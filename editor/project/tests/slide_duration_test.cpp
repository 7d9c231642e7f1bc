// Slide durations: the manual lengths and the automatic fit to the music.
#include <gtest/gtest.h>

#include "editor/project/SlideDuration.h"

namespace {

// A fresh object must report these values before any setter runs. The exact comparisons hold
// because 3.0, 2.5 and 0.5 have exact binary representations.
TEST(SlideDurationTest, StartsWithTheDialogsDefaults) {
    med::CSlideDuration durations;
    EXPECT_EQ(durations.getPictureDuration(), 3.0);
    EXPECT_EQ(durations.getTransitionDuration(), 2.5);
    EXPECT_EQ(durations.getProportion(), 0.5);
    EXPECT_FALSE(durations.isAutoMode());
    EXPECT_TRUE(durations.isTransitionEnabled());
    EXPECT_EQ(durations.getLoopCount(), 1);
    EXPECT_FALSE(durations.isGlobalFadeInOut());
    EXPECT_FALSE(durations.isKenBurns());
    EXPECT_FALSE(durations.getFixedTransition());
    EXPECT_TRUE(durations.getRandomTransitions().empty());
    EXPECT_TRUE(durations.getTitle().empty());
    EXPECT_FALSE(durations.isDefaultTitle());
}

// Each row sets every input, so no row leans on the defaults. In manual mode the transitions lie
// between pictures: 10 * 3.0 + 9 * 2.5 = 52.5, and a single picture has none. In automatic mode
// the proportion is the transitions' share of music times loops: 0.25 of 120 s gives 30 / 9 per
// transition, and the other 90 s give 9.0 per picture.
TEST(SlideDurationTest, Compute) {
    struct Case {
        const char* what;
        bool automatic, transitions;
        double picture, transition, proportion;
        // With 100 pictures on 60 s of music the picture share would be 30 / 100 = 0.3 s; the row
        // expects 1.0 instead, while transition and total stay as computed from the music.
        int loops, slides;
        double music;
        double wantPicture, wantTransition, wantTotal;
    } cases[] = {
        {"manual", false, true, 3.0, 2.5, 0.5, 1, 10, 0, 3.0, 2.5, 52.5},
        {"manual without transitions", false, false, 3.0, 2.5, 0.5, 1, 10, 0, 3.0, 0.0, 30.0},
        {"manual, one picture", false, true, 3.0, 2.5, 0.5, 1, 1, 0, 3.0, 2.5, 3.0},
        {"manual, no pictures", false, true, 3.0, 2.5, 0.5, 1, 0, 0, 3.0, 2.5, 0.0},
        {"manual, transitions of 0", false, true, 4.0, 0.0, 0.5, 1, 5, 0, 4.0, 0.0, 20.0},
        {"automatic", true, true, 3.0, 2.5, 0.5, 1, 10, 60, 3.0, 30.0 / 9, 60.0},
        {"automatic, pictures raised to 1 s", true, true, 3.0, 2.5, 0.5, 1, 100, 60, 1.0, 30.0 / 99, 60.0},
        {"automatic, no pictures", true, true, 3.0, 2.5, 0.5, 1, 0, 60, 0.0, 0.0, 60.0},
        {"automatic, two loops", true, true, 3.0, 2.5, 0.25, 2, 10, 60, 9.0, 30.0 / 9, 120.0},
        {"automatic without transitions", true, false, 3.0, 2.5, 0.5, 1, 10, 60, 6.0, 0.0, 60.0},
        {"automatic, one picture", true, true, 3.0, 2.5, 0.5, 1, 1, 60, 60.0, 0.0, 60.0},
    };
    for (const Case& c : cases) {
        med::CSlideDuration durations;
        durations.setAutoMode(c.automatic);
        durations.setTransitionEnabled(c.transitions);
        durations.setPictureDuration(c.picture);
        durations.setTransitionDuration(c.transition);
        durations.setProportion(c.proportion);
        durations.setLoopCount(c.loops);
        // No row expects a negative value, so an output that compute leaves unwritten fails its
        // check.
        double picture = -1, transition = -1, total = -1;
        durations.compute(c.slides, c.music, picture, transition, total);
        // The row's label is printed on failure, since all rows share these lines.
        EXPECT_DOUBLE_EQ(picture, c.wantPicture) << c.what;
        EXPECT_DOUBLE_EQ(transition, c.wantTransition) << c.what;
        EXPECT_DOUBLE_EQ(total, c.wantTotal) << c.what;
    }
}

TEST(SlideDurationTest, TransitionsAreSharedReferences) {
    class CItem : public med::CPluginItem {
    public:
        explicit CItem(const char* name) { m_sName = name; }
        bool loadDescription(const wxString&) override { return false; }
    };
    peru::P<CItem> fade = peru::makeObject<CItem>("fade");
    peru::P<CItem> wipe = peru::makeObject<CItem>("wipe");
    {
        med::CSlideDuration durations;
        durations.setFixedTransition(fade.get());
        durations.setRandomTransitions({fade, wipe});
        // One reference is held by the local pointer, one by the fixed transition and one by the
        // random list.
        EXPECT_EQ(fade->getRefCount(), 3);
        auto copy = durations.getRandomTransitions();
        // The copied list holds references of its own: local pointer, list and copy make 3.
        EXPECT_EQ(wipe->getRefCount(), 3);
        durations.setFixedTransition(wipe.get());
        // Replacing the fixed transition gives back its reference: fade goes from 4 to 3.
        EXPECT_EQ(fade->getRefCount(), 3);
        EXPECT_EQ(durations.getFixedTransition()->getName(), "wipe");
    }
    // With the durations and the copied list gone, just the local pointers remain.
    EXPECT_EQ(fade->getRefCount(), 1);
    EXPECT_EQ(wipe->getRefCount(), 1);
}

}  // namespace
