// Scene-cut detection: the difference rule on synthetic frames, searches on a
// clip of three colours with hard cuts at 3.00 and 7.00 s, and removed ranges,
// bounds and abort on a still clip.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/win32/Signal.h"
#include "editor/media/VideoCutDetector.h"
#include "editor/media/tests/VideoTestSupport.h"

namespace {

using namespace videotest;

// Drives med::CVideoCutDetector at three levels: single frame comparisons through isCut, frames
// pushed in through onBitmap, and whole searches over a clip. A search gets its file and removed
// ranges from an SClip and its frames from a reader that the test's factory opens. The detector
// carries state from one frame to the next, so the order of calls matters, and the table-driven
// searches make a new detector for each search. Expected answers are clip times in seconds.
struct SClip : med::IVideoCutClip {
    std::string file;
    std::vector<std::pair<double, double>> removed;
    wxFileName getFile() const override { return wxFileName(wxString::FromUTF8(file)); }
    std::vector<std::pair<double, double>> getCuts() const override { return removed; }
};

// memset writes the same value to red, green and blue, 50 * 28 * 3 = 4200 bytes. It covers the
// whole image, so the constructor is told not to clear it first.
wxImage grey(int value) {
    wxImage image(50, 28, false);
    memset(image.GetData(), value, 50 * 28 * 3);
    return image;
}

class CutDetectorTest : public CVideoTest {
protected:
    void SetUp() override {
        CVideoTest::SetUp();
        m_detector->setReaderFactory([this](const wxFileName& file, int mode) {
            return reader(file.GetFullPath().utf8_string(), mode);
        });
    }
    // GoogleTest builds a new fixture for every test, so each one starts with a detector that has
    // compared nothing yet.
    peru::P<med::CVideoCutDetector> m_detector = peru::makeObject<med::CVideoCutDetector>();
};

TEST_F(CutDetectorTest, FirstComparisonIsNeverACut) {
    // Even black against white is no cut while there is no earlier comparison to measure it
    // against.
    EXPECT_FALSE(m_detector->isCut(grey(0), grey(255)));
}

TEST_F(CutDetectorTest, StillPictureThenASlightBrightnessChangeIsACutAtTheFirstChangedFrame) {
    const std::vector<int> frames = {100, 100, 100, 100, 100, 100, 103, 103};
    std::vector<bool> cuts;
    // Eight frames give seven comparisons. The sixth sets 100 against 103 and is the cut; the
    // seventh compares 103 with 103 and is not. After a still stretch, a step of 3 is enough.
    for (size_t i = 0; i + 1 < frames.size(); ++i) cuts.push_back(m_detector->isCut(grey(frames[i]), grey(frames[i + 1])));
    EXPECT_EQ(cuts, (std::vector<bool>{false, false, false, false, false, true, false}));
}

TEST_F(CutDetectorTest, FindsTheHardCutsOfTheColourClipWithinAFrame) {
    struct SCase {
        double position;
        int direction;
        double cut;
    };
    // Position, direction and expected cut: from 3.5 forward the cut at 3.0 is already behind, so
    // 7.0 is next; from 6.5 backward it is 3.0.
    const SCase cases[] = {{1.0, 1, 3.0}, {3.5, 1, 7.0}, {6.5, -1, 3.0}};
    SClip clip;
    clip.file = colourClip();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.direction);
        auto detector = peru::makeObject<med::CVideoCutDetector>();
        detector->setReaderFactory([this](const wxFileName& file, int mode) {
            return reader(file.GetFullPath().utf8_string(), mode);
        });
        const double found = c.direction > 0 ? detector->findNextCut(clip, c.position, 0.0, 10.0)
                                              : detector->findPreviousCut(clip, c.position, 0.0, 10.0);
        // One frame lasts 0.04 s; the 1e-6 only absorbs rounding.
        EXPECT_NEAR(found, c.cut, 0.04 + 1e-6);
    }
}

// Stepping through an MPEG-2 clip as the ">|" and "|<" buttons do: each
// search starts where the last one landed.
TEST_F(CutDetectorTest, StepsFromCutToCutThroughAnMpeg2ClipBothWays) {
    SClip clip;
    clip.file = scenesClip();
    const double end = 12.0;
    struct SWalk {
        double from;
        int direction;
        std::vector<double> stops;
    };
    // Past the last cut a search answers with the bound, and a further search from there stays
    // put, hence the doubled end and 0.0 in the two full walks.
    const SWalk walks[] = {
        {0.0, 1, {3.0, 6.0, 9.0, end, end}},
        {end, -1, {9.0, 6.0, 3.0, 0.0, 0.0}},
        {1.5, 1, {3.0}},
        {7.5, -1, {6.0}},
        {10.5, 1, {end}},
        {1.5, -1, {0.0}},
        // A cut a frame away from the position.
        {2.96, 1, {3.0}},
        {9.04, -1, {9.0}},
        {end, 1, {end}},
        {0.0, -1, {0.0}},
    };
    for (const SWalk& walk : walks) {
        double position = walk.from;
        for (double stop : walk.stops) {
            SCOPED_TRACE(testing::Message() << "from " << position << " direction " << walk.direction);
            auto detector = peru::makeObject<med::CVideoCutDetector>();
            detector->setReaderFactory([this](const wxFileName& file, int mode) {
                return reader(file.GetFullPath().utf8_string(), mode);
            });
            // The answer becomes the next starting point, so a cut just found must not be found
            // again, or the walk would stand still.
            position = detector->findCut(clip, position, 0.0, end, walk.direction);
            // The cut is the first frame of the new scene, whichever way the search went.
            EXPECT_NEAR(position, stop, 0.02);
        }
    }
}

TEST_F(CutDetectorTest, BoundsRemovedRangesAndAbort) {
    struct SCase {
        const char* what;
        double position, lower, upper;
        int direction;
        bool removed, abort;
        double answer;
    };
    // The clip shows no cut of its own, so a removed range acts as one. The answer lies 0.01 s
    // beyond its far side as seen from the start: with 10 to 12 removed, 12.01 going forward and
    // 9.99 going backward.
    const SCase cases[] = {
        {"at the upper bound", 8.0, 0.0, 8.0, 1, false, false, 8.0},
        {"forward to a removed range", 5.0, 0.0, 16.0, 1, true, false, 12.01},
        {"backward to a removed range", 15.0, 0.0, 16.0, -1, true, false, 9.99},
        {"aborted before the first comparison", 5.0, 0.0, 16.0, 1, false, true, 5.0},
    };
    SClip clip;
    clip.file = stillClip();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share the clip, so a range left by the row before has to go.
        clip.removed.clear();
        if (c.removed) clip.removed = {{10.0, 12.0}};
        auto detector = peru::makeObject<med::CVideoCutDetector>();
        int readers = 0;
        detector->setReaderFactory([this, &readers](const wxFileName& file, int mode) {
            ++readers;
            return reader(file.GetFullPath().utf8_string(), mode);
        });
        if (c.abort) {
            peru::P<peru::ISignal> signal = peru::makeObject<peru::win32::CSignalImpl>();
            // Set before the search starts, so the answer is the starting position, unchanged.
            signal->set();
            detector->setAbortSignal(signal);
        }
        EXPECT_NEAR(detector->findCut(clip, c.position, c.lower, c.upper, c.direction), c.answer, 1e-9);
        if (c.position == c.upper) {
            // With no room left to search, the answer must come without opening the file at all.
            EXPECT_EQ(readers, 0);
        }
    }
}

struct SProgress : med::IVideoCutDetectorProgressListener {
    std::vector<double> heard;
    void onProgress(med::CVideoCutDetector*, double time, const wxImage* bitmap) override {
        EXPECT_TRUE(bitmap);
        heard.push_back(time);
    }
};

TEST_F(CutDetectorTest, ProgressHearsTheFirstSixthEleventhFrameOfASearch) {
    SProgress progress;
    m_detector->setProgressListener(&progress);
    wxImage image = grey(10);
    for (int i = 0; i < 12; ++i) {
        med::CPlexoVideo::STimedBitmap entry(i, &image);
        // The image is a local that every entry points to, so no entry may take ownership and
        // delete it.
        entry.setOwnsBitmap(false);
        bool abort = false;
        EXPECT_TRUE(m_detector->onBitmap(entry, abort));
        EXPECT_FALSE(abort);
    }
    // The times are the frame numbers 0 to 11; every fifth frame is reported, beginning with the
    // first.
    EXPECT_EQ(progress.heard, (std::vector<double>{0, 5, 10}));
    // Across the chunks of a real search too.
    SProgress search;
    auto detector = peru::makeObject<med::CVideoCutDetector>();
    detector->setReaderFactory([this](const wxFileName& file, int mode) { return reader(file.GetFullPath().utf8_string(), mode); });
    detector->setProgressListener(&search);
    SClip clip;
    clip.file = colourClip();
    detector->findNextCut(clip, 3.5, 0.0, 10.0);
    // From 3.5 to the cut at 7.0 there are about 87 frames, so roughly 17 reports are due. Being
    // fatal, the check also keeps the loop below from passing on an empty list.
    ASSERT_GE(search.heard.size(), 10u);
    for (size_t i = 1; i < search.heard.size(); ++i) {
        // Five frames of 0.04 s make 0.2 s; a step across a chunk border is one frame shorter,
        // 0.16 s.
        const double step = search.heard[i] - search.heard[i - 1];
        // Five frames apart, except across a chunk's border frame.
        EXPECT_TRUE(std::abs(step - 0.2) < 1e-3 || std::abs(step - 0.16) < 1e-3) << step;
    }
}

TEST_F(CutDetectorTest, AbortSetDuringTheReadStopsTheReaderAndDeclinesTheFrame) {
    peru::P<peru::ISignal> signal = peru::makeObject<peru::win32::CSignalImpl>();
    m_detector->setAbortSignal(signal);
    wxImage image = grey(10);
    med::CPlexoVideo::STimedBitmap entry(0.0, &image);
    entry.setOwnsBitmap(false);
    bool abort = false;
    EXPECT_TRUE(m_detector->onBitmap(entry, abort));
    // Set between two frames: the first was taken, the second must be declined, and the abort flag
    // tells the reader to stop.
    signal->set();
    EXPECT_FALSE(m_detector->onBitmap(entry, abort));
    EXPECT_TRUE(abort);
}

}  // namespace
