// The shipped picture and transition animations played as a job plays them: picture
// tracks and transition tracks of a job's track list, drawn by the harness's
// render-tracklist on both adapters in the PAL and the NTSC frame, and judged from
// the frames it writes.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "data/tests/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using data_test::Frame;
using data_test::Rgb;
using data_test::near;

const std::string kAnimations = std::string(DATA_OUTPUT_DIR) + "animations/";

struct SCase {
    int adapter;
    int width;
    int height;
};

std::string caseName(const ::testing::TestParamInfo<SCase>& info) {
    return std::string(info.param.adapter ? "Software" : "Hardware") + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height);
}

// One "track" of the job's picture side: an animation of the data folder with its
// parameter elements.
struct STrack {
    int index;
    std::string animation;
    std::string parameters;
};

class ShippedAnimations : public ::testing::TestWithParam<SCase> {
protected:
    // A job in the form the editor writes, every track from 0 for the given seconds.
    std::string writeJob(const std::vector<STrack>& tracks, double seconds) {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%f", seconds);
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reelforge-content>\n"
                          " <display-system format=\"dvd\" aspect-ratio=\"4:3\" norm=\"" +
                          std::string(GetParam().height == 576 ? "pal" : "ntsc") + "\"/>\n <infile>\n" +
                          "  <videotracklist id=\"movietrack0\" duration=\"" + duration + "\">\n";
        for (const STrack& track : tracks) {
            xml += "   <track index=\"" + std::to_string(track.index) + "\" start=\"0.000000\" duration=\"" +
                   duration + "\">\n    <filter src=\"file://" + kAnimations + track.animation + "\" duration=\"" +
                   duration + "\">" + track.parameters + "</filter>\n   </track>\n";
        }
        xml += "  </videotracklist>\n </infile>\n <clips>\n  <clip id=\"movie0\"><video src=\"#movietrack0\"/></clip>\n"
               " </clips>\n</reelforge-content>\n";
        const std::string path = folder.file("job.xml");
        peru_test::writeFile(path, xml);
        return path;
    }

    // A picture track's parameters, as the job writer gives them.
    static std::string pictureParameters(const std::string& picture, const char* rotation) {
        return "<uri name=\"first\" value=\"file://" + picture + "\"/><float name=\"rotation\" value=\"" +
               rotation + "\"/>";
    }

    // Renders the first frames of the job at 25 frames a second; the frames of the
    // animations count from 0, the files from 1.
    std::vector<Frame> render(const std::string& job, int count, const std::vector<int>& wanted) {
        const std::string out = folder.file("frames");
        const SCase& c = GetParam();
        const peru_test::SChildRun run = peru_test::runHarness(
            REELFORGE_CLI_PATH, "--adapter " + std::to_string(c.adapter) + " render-tracklist " + job + " --size " +
                                    std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    " --rate 25/1 --count " + std::to_string(count) + " --out " + out + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        std::vector<Frame> frames;
        for (int frame : wanted) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%05d.png", frame + 1);
            frames.push_back(Frame::read(out + name));
            EXPECT_EQ(frames.back().width, c.width) << name;
            EXPECT_EQ(frames.back().height, c.height) << name;
        }
        return frames;
    }

    // A plain picture of the frame's size.
    std::string plainPicture(const char* name, Rgb colour) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(data_test::writePicture(path, GetParam().width, GetParam().height,
                                            [colour](int, int) { return colour; }));
        return path;
    }

    peru_test::CTempFolder folder;
};

// Counts the pixels of a rectangle that fail a test, and names the first.
struct SMismatch {
    int count = 0;
    std::string first;
};

template <typename Test>
SMismatch check(const Frame& frame, int left, int top, int right, int bottom, Test test) {
    SMismatch result;
    for (int y = std::max(top, 0); y < std::min(bottom, frame.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, frame.width); ++x) {
            const Rgb& p = frame.at(x, y);
            if (test(p)) continue;
            if (!result.count++)
                result.first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) +
                               " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
        }
    }
    return result;
}

auto isBlack() {
    return [](const Rgb& p) { return near(p, data_test::kBlack, 2); };
}

auto is(Rgb colour, int tolerance = 2) {
    return [colour, tolerance](const Rgb& p) { return near(p, colour, tolerance); };
}

TEST_P(ShippedAnimations, APictureFitsIntoTheFrameBetweenBlackBars) {
    const int width = GetParam().width, height = GetParam().height;
    const std::string picture = folder.file("halves.png");
    ASSERT_TRUE(data_test::writePicture(picture, 300, 200, [](int x, int) {
        return x < 150 ? data_test::kRed : data_test::kGreen;
    }));
    const std::vector<Frame> frames =
        render(writeJob({{-100000, "picture.m3danim", pictureParameters(picture, "0.000000")}}, 1.0), 1, {0});
    const Frame& frame = frames[0];
    ASSERT_FALSE(frame.empty());

    // 300 x 200 fills the width: 720 x 480, so PAL has 48 black rows above and below.
    const int shown = 200 * width / 300;
    const int bar = (height - shown) / 2;
    if (height == 576) {
        ASSERT_EQ(bar, 48);
    }
    SMismatch m = check(frame, 0, 0, width, bar, isBlack());
    EXPECT_EQ(m.count, 0) << m.first;
    m = check(frame, 0, bar + shown, width, height, isBlack());
    EXPECT_EQ(m.count, 0) << m.first;
    EXPECT_TRUE(near(frame.at(180, height / 2), data_test::kRed, 2));
    EXPECT_TRUE(near(frame.at(540, height / 2), data_test::kGreen, 2));
    // The picture reaches its rows and no further, and keeps its halves.
    m = check(frame, 0, bar, width / 2 - 4, bar + shown, is(data_test::kRed, 4));
    EXPECT_EQ(m.count, 0) << m.first;
    m = check(frame, width / 2 + 4, bar, width, bar + shown, is(data_test::kGreen, 4));
    EXPECT_EQ(m.count, 0) << m.first;
}

TEST_P(ShippedAnimations, ARotatedPictureHasItsBarsLeftAndRight) {
    const int width = GetParam().width, height = GetParam().height;
    const std::string picture = folder.file("halves.png");
    ASSERT_TRUE(data_test::writePicture(picture, 300, 200, [](int x, int) {
        return x < 150 ? data_test::kRed : data_test::kGreen;
    }));
    const std::vector<Frame> frames =
        render(writeJob({{-100000, "picture.m3danim", pictureParameters(picture, "90.000000")}}, 1.0), 1, {0});
    const Frame& frame = frames[0];
    ASSERT_FALSE(frame.empty());

    // Turned, it is 200 x 300 and fills the height.
    const int shown = 200 * height / 300;
    const int bar = (width - shown) / 2;
    SMismatch m = check(frame, 0, 0, bar - 1, height, isBlack());
    EXPECT_EQ(m.count, 0) << m.first;
    m = check(frame, bar + shown + 1, 0, width, height, isBlack());
    EXPECT_EQ(m.count, 0) << m.first;
    // A quarter turn counter-clockwise puts the right half on top.
    m = check(frame, bar + 2, 2, bar + shown - 2, height / 2 - 4, is(data_test::kGreen, 4));
    EXPECT_EQ(m.count, 0) << m.first;
    m = check(frame, bar + 2, height / 2 + 4, bar + shown - 2, height - 2, is(data_test::kRed, 4));
    EXPECT_EQ(m.count, 0) << m.first;
}

// The two pictures below a transition and the transition over both, 2 s long.
class ShippedTransitions : public ShippedAnimations {
protected:
    std::vector<Frame> play(const char* transition, int count, const std::vector<int>& wanted) {
        const std::string a = plainPicture("a.png", data_test::kBlue);
        const std::string b = plainPicture("b.png", data_test::kYellow);
        const std::string job = writeJob({{-100000, "picture.m3danim", pictureParameters(a, "0.000000")},
                                          {-99999, "picture.m3danim", pictureParameters(b, "0.000000")},
                                          {0, transition, ""}},
                                         2.0);
        std::vector<Frame> frames = render(job, count, wanted);
        for (const Frame& frame : frames) EXPECT_FALSE(frame.empty());
        return frames;
    }
};

const Rgb kMean{128, 128, 128};

TEST_P(ShippedTransitions, ACrossfadeStartsAtTheOutgoingPictureAndMixesBothHalfWay) {
    const std::vector<Frame> frames = play("crossfade.m3danim", 26, {0, 25});
    if (HasFailure()) return;
    const int width = GetParam().width, height = GetParam().height;
    SMismatch m = check(frames[0], 0, 0, width, height, is(data_test::kBlue));
    EXPECT_EQ(m.count, 0) << m.first;
    m = check(frames[1], 0, 0, width, height, is(kMean, 2));
    EXPECT_EQ(m.count, 0) << m.first;
}

TEST_P(ShippedTransitions, AWipeUncoversTheIncomingPictureFromTheLeft) {
    const std::vector<Frame> frames = play("wipe.m3danim", 26, {0, 25});
    if (HasFailure()) return;
    const int width = GetParam().width, height = GetParam().height;
    SMismatch m = check(frames[0], 0, 0, width, height, is(data_test::kBlue));
    EXPECT_EQ(m.count, 0) << m.first;
    // Half way the edge stands at column 360, at most 16 pixels soft.
    m = check(frames[1], 0, 0, 352, height, is(data_test::kYellow));
    EXPECT_EQ(m.count, 0) << m.first;
    m = check(frames[1], 368, 0, width, height, is(data_test::kBlue));
    EXPECT_EQ(m.count, 0) << m.first;
    EXPECT_FALSE(near(frames[1].at(360, height / 2), data_test::kBlue, 2));
}

TEST_P(ShippedTransitions, ASlidePushesTheIncomingPictureInFromTheRight) {
    const std::vector<Frame> frames = play("slide.m3danim", 26, {0, 25});
    if (HasFailure()) return;
    const int width = GetParam().width, height = GetParam().height;
    SMismatch m = check(frames[0], 0, 0, width, height, is(data_test::kBlue));
    EXPECT_EQ(m.count, 0) << m.first;
    for (int row : {0, height / 2, height - 1}) {
        int edge = 0;
        while (edge < width && !near(frames[1].at(edge, row), data_test::kYellow, 2)) ++edge;
        EXPECT_NEAR(edge, 360, 1) << "row " << row;
        m = check(frames[1], edge, row, width, row + 1, is(data_test::kYellow));
        EXPECT_EQ(m.count, 0) << m.first;
        m = check(frames[1], 0, row, edge - 1, row + 1, is(data_test::kBlue));
        EXPECT_EQ(m.count, 0) << m.first;
    }
}

TEST_P(ShippedTransitions, ATurnShowsTheOutgoingPictureFlatAndThenOnlyTheIncomingOne) {
    const std::vector<Frame> frames = play("turn3d.m3danim", 41, {0, 25, 40});
    if (HasFailure()) return;
    const int width = GetParam().width, height = GetParam().height;
    SMismatch m = check(frames[0], 0, 0, width, height, is(data_test::kBlue));
    EXPECT_EQ(m.count, 0) << m.first;
    // At frame 40 the incoming picture has still a fifth of its turn to go: its
    // colour in perspective, black around it, nothing of the outgoing picture.
    const Frame& late = frames[2];
    m = check(late, 0, 0, width, height, [](const Rgb& p) {
        return p[2] <= 24 && std::abs(p[0] - p[1]) <= 8;
    });
    EXPECT_EQ(m.count, 0) << m.first;
    EXPECT_TRUE(near(late.at(width / 2, height / 2), data_test::kYellow, 2));
    EXPECT_TRUE(near(late.at(2, height / 2), data_test::kBlack, 2));
    // The far side is shorter than the near one.
    auto columnHeight = [&](int x) {
        int rows = 0;
        for (int y = 0; y < height; ++y) rows += near(late.at(x, y), data_test::kYellow, 40) ? 1 : 0;
        return rows;
    };
    const int left = columnHeight(width / 4), right = columnHeight(3 * width / 4);
    EXPECT_NE(left, right);
    // Half way it is edge-on: nearly all black.
    m = check(frames[1], 0, 0, width, height, isBlack());
    EXPECT_LT(m.count, width * height / 50) << m.first;
}

const SCase kCases[] = {{0, 720, 576}, {0, 720, 480}, {1, 720, 576}, {1, 720, 480}};
INSTANTIATE_TEST_SUITE_P(Frames, ShippedAnimations, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(Frames, ShippedTransitions, ::testing::ValuesIn(kCases), caseName);

}  // namespace
