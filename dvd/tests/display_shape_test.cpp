// Pictures and clips on discs of non-square pixels, judged as a viewer sees them: the
// disc's frames are decoded with ffmpeg, measured in storage pixels and scaled by the
// sample aspect ffprobe reads from the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "TestMedia.h"

namespace {

using dvdtest::runQuiet;
using dvdtest::SRun;
using dvdtest::TempDir;

SRun run(const std::string& command, const TempDir& dir) { return dvdtest::runWithErrors(command, dir); }

void writeText(const std::string& path, const std::string& text) {
    dvdtest::writeAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// One second of each: a round picture, a portrait one, one of fine stripes and a
// 16:9 clip, in one title.
std::string content(const TempDir& d, const char* norm, const char* aspect) {
    const std::string animation = std::string(VL_ANIMATIONS) + "picture.m3danim";
    // Track N starts at second N and lasts one second. The tests pick a picture by its second, so
    // the order of the tracks is part of what they rely on.
    auto picture = [&](int index, const char* file) {
        return "<track index=\"" + std::to_string(index) + "\" start=\"" + std::to_string(index) +
               "\" duration=\"1\"><filter src=\"" + animation + "\" duration=\"1\"><uri name=\"first\" value=\"" +
               d.file(file) + "\"/><float name=\"rotation\" value=\"0\"/></filter></track>";
    };
    // The ids form a chain that must stay in step: default-play names p1, p1 plays c1, and c1
    // plays the track list show. The list's duration of 4 is the sum of its four tracks.
    return std::string("<reelforge>\n  <display-system format=\"dvd\" norm=\"") + norm + "\" aspect-ratio=\"" + aspect +
           "\"/>\n  <infile><videotracklist id=\"show\" duration=\"4\">" + picture(0, "circle.png") +
           picture(1, "portrait.png") + picture(2, "stripes.png") +
           "<track index=\"3\" start=\"3\" duration=\"1\"><video src=\"" + d.file("wide.avi") +
           "\"/></track></videotracklist></infile>\n"
           "  <clips><clip id=\"c1\" title=\"Shapes\"><video src=\"#show\"/></clip></clips>\n"
           "  <playlists><playlist id=\"p1\"><play clip=\"c1\"/></playlist></playlists>\n"
           "  <default-play playlist=\"p1\"/>\n  <label>SHAPES</label>\n</reelforge>\n";
}

// One disc to encode. The name also serves as output folder, as stem of the project, log and raw
// frame files, and as key into s_frames, so it must be unique.
struct SDisc {
    const char* name;
    const char* norm;
    const char* aspect;
    int height;
    double frameRate;
};

const SDisc kDiscs[] = {
    {"pal169", "pal", "16:9", 576, 25.0},
    {"pal43", "pal", "4:3", 576, 25.0},
    {"ntsc169", "ntsc", "16:9", 480, 30000.0 / 1001.0},
};

// Luma planes of the middle frame of each second.
struct SFrames {
    // All three discs are 720 columns wide; just the height differs, and it is copied from SDisc.
    // sampleAspect stays 0 when ffprobe gives no usable ratio, which then fails the aspect test.
    int width = 720;
    int height = 0;
    double sampleAspect = 0.0;
    std::vector<std::vector<uint8_t>> seconds;
    // There is no range check, so callers first make sure that all four seconds were decoded.
    int at(int second, int x, int y) const { return seconds[size_t(second)][size_t(y) * size_t(width) + size_t(x)]; }
};

// Encodes the discs once for the whole suite, since that is the slow part, and keeps the decoded
// frames in static members. The tests read these frames and do not change them.
class DisplayShapeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        const TempDir& d = *s_dir;
        // Mid grey with a white circle of 1600 pixels across in the middle.
        ASSERT_TRUE(runQuiet("convert -size 3000x2000 xc:'#808080' -fill white -draw 'circle 1500,1000 1500,200' '" +
                             d.file("circle.png") + "'"));
        ASSERT_TRUE(runQuiet("convert -size 2000x3000 xc:'#808080' -fill white -draw 'circle 1000,1500 1000,700' '" +
                             d.file("portrait.png") + "'"));
        // Black and white columns of one pixel.
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=black:size=3000x2000 -vf "
                             "\"format=gray,geq=lum='255*mod(X\\,2)'\" -frames:v 1 '" + d.file("stripes.png") + "'"));
        // The clip runs 1.2 seconds although its track shows one, so it cannot run out before the
        // track ends.
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=0x808080:size=1920x1080:rate=25 "
                             "-t 1.2 -c:v mpeg4 -q:v 2 '" + d.file("wide.avi") + "'"));
        std::string encodes;
        for (const SDisc& disc : kDiscs) {
            writeText(d.file(std::string(disc.name) + ".xml"), content(d, disc.norm, disc.aspect));
            // Each encode ends in an ampersand and runs in the background with a log of its own. A
            // bare wait returns zero whatever the encodes returned, so a failed one shows up
            // later, as missing frames in frames().
            encodes += std::string("'") + REELFORGE_CLI_PATH + "' encode-content '" + d.file(std::string(disc.name) + ".xml") +
                       "' '" + d.file(disc.name) + "/VIDEO_TS' >'" + d.file(std::string(disc.name) + ".log") +
                       "' 2>&1 & ";
        }
        // The three discs at once.
        ASSERT_TRUE(runQuiet("sh -c \"" + encodes + " wait\""));
        for (const SDisc& disc : kDiscs) {
            SFrames frames;
            frames.height = disc.height;
            const std::string vob = d.file(disc.name) + "/VIDEO_TS/VTS_01_1.VOB";
            const SRun probe = run("ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio -of "
                                   "csv=p=0 '" + vob + "'",
                                   d);
            int num = 0, den = 0;
            if (std::sscanf(probe.out.c_str(), "%d:%d", &num, &den) == 2 && den > 0) frames.sampleAspect = double(num) / den;
            std::string select;
            for (int second = 0; second < 4; ++second) {
                // The middle of a second is far from the cuts on either side. At 25 frames a
                // second this picks frames 13, 38, 63 and 88; for NTSC it picks 15, 45, 75 and
                // 105.
                const int n = int(std::lround((second + 0.5) * disc.frameRate));
                // The terms are added, which works as an "or": the sum is nonzero on each wanted
                // frame. The backslash keeps ffmpeg from taking the comma as the start of a new
                // filter.
                select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
            }
            const std::string raw = d.file(std::string(disc.name) + ".gray");
            // Without -vsync 0 ffmpeg could repeat frames to fill the gaps between the selected
            // ones, and the planes would no longer match the seconds.
            runQuiet("ffmpeg -nostdin -y -loglevel error -i '" + vob + "' -vf \"select='" + select +
                     "'\" -vsync 0 -f rawvideo -pix_fmt gray '" + raw + "'");
            const std::vector<uint8_t> planes = dvdtest::readAll(raw);
            const size_t size = size_t(frames.width) * size_t(frames.height);
            // Gray output has one byte per pixel and no header, so the file splits into equal
            // planes, 720 * 576 = 414720 bytes each for PAL. An incomplete plane at the end is
            // dropped.
            for (size_t at = 0; at + size <= planes.size(); at += size)
                frames.seconds.emplace_back(planes.begin() + ptrdiff_t(at), planes.begin() + ptrdiff_t(at + size));
            s_frames[disc.name] = frames;
        }
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        s_frames.clear();
    }

    static const SFrames& frames(const char* name) {
        // Indexing the map adds an empty entry for an unknown name, so a failed setup gives a
        // failed expectation with the log's path. EXPECT does not stop the test, which is why
        // callers check the size again before they read pixels.
        const SFrames& f = s_frames[name];
        EXPECT_EQ(f.seconds.size(), 4u) << dvdtest::readAll(s_dir->file(std::string(name) + ".log")).size()
                                        << " bytes of log in " << s_dir->file(std::string(name) + ".log");
        return f;
    }

    static TempDir* s_dir;
    static std::map<std::string, SFrames> s_frames;
};
TempDir* DisplayShapeTest::s_dir = nullptr;
std::map<std::string, SFrames> DisplayShapeTest::s_frames;

// Black columns at the left and right of the middle row, black rows at the top and
// bottom of the middle column.
struct SBars {
    int left = 0, right = 0, top = 0, bottom = 0;
};

SBars barsOf(const SFrames& f, int second) {
    SBars bars;
    const int midY = f.height / 2, midX = f.width / 2;
    // 40 lies well below the picture's mid grey of about 128, yet leaves room for coding noise in
    // the black bars.
    auto black = [&](int x, int y) { return f.at(second, x, y) < 40; };
    while (bars.left < f.width && black(bars.left, midY)) ++bars.left;
    while (bars.right < f.width && black(f.width - 1 - bars.right, midY)) ++bars.right;
    while (bars.top < f.height && black(midX, bars.top)) ++bars.top;
    while (bars.bottom < f.height && black(midX, f.height - 1 - bars.bottom)) ++bars.bottom;
    return bars;
}

// Width over height of the white circle as displayed.
double roundness(const SFrames& f, int second) {
    // The limits start out crossed over, so a frame without a white pixel leaves right below left
    // and the result is 0, not a ratio that could pass.
    int left = f.width, right = -1, top = f.height, bottom = -1;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (f.at(second, x, y) < 200) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < left || bottom < top) return 0.0;
    // Example for pal169: the circle is 0.8 * 576, about 461 rows high, and 324 columns wide. 324
    // * 64 / 45 is about 461 again, so the ratio is 1.
    return double(right - left + 1) * f.sampleAspect / double(bottom - top + 1);
}

TEST_F(DisplayShapeTest, StreamsAreFlaggedWithTheirSampleAspect) {
    // Sample aspect is display aspect times height over width: 16/9 * 576/720 = 64/45, 4/3 *
    // 576/720 = 16/15, and 16/9 * 480/720 = 32/27.
    EXPECT_NEAR(frames("pal169").sampleAspect, 64.0 / 45.0, 1e-9);
    EXPECT_NEAR(frames("pal43").sampleAspect, 16.0 / 15.0, 1e-9);
    EXPECT_NEAR(frames("ntsc169").sampleAspect, 32.0 / 27.0, 1e-9);
}

TEST_F(DisplayShapeTest, ARoundPictureStaysRound) {
    for (const SDisc& disc : kDiscs) {
        const SFrames& f = frames(disc.name);
        if (f.seconds.size() < 4) continue;
        EXPECT_NEAR(roundness(f, 0), 1.0, 0.02) << disc.name;
        EXPECT_NEAR(roundness(f, 1), 1.0, 0.02) << disc.name << " portrait";
    }
}

TEST_F(DisplayShapeTest, PicturesAreBoxedToTheirShape) {
    // Expected bars follow from the two shapes. For 3:2 on pal169, 576 rows need 864 square pixels
    // of width, or 607.5 columns after dividing by 64/45, which leaves 56.25 on each side. For 3:2
    // on pal43, the full width is 768 square pixels, so the picture takes 512 rows and leaves 32
    // above and below. NTSC has the same side bars as PAL because both are 720 wide and shown at
    // 16:9.
    struct SCase {
        const char* disc;
        int second;
        SBars bars;
    } const cases[] = {
        {"pal169", 0, {56, 56, 0, 0}},     // 3:2 on 16:9: pillarbox
        {"pal43", 0, {0, 0, 32, 32}},      // 3:2 on 4:3: letterbox
        {"ntsc169", 0, {56, 56, 0, 0}},
        {"pal169", 1, {225, 225, 0, 0}},   // 2:3 portrait
        {"pal43", 1, {180, 180, 0, 0}},
        {"ntsc169", 1, {225, 225, 0, 0}},
        {"pal43", 3, {0, 0, 72, 72}},      // 16:9 clip on 4:3: letterbox
        {"pal169", 3, {0, 0, 0, 0}},       // 16:9 clip on 16:9 fills the frame
    };
    for (const auto& c : cases) {
        const SFrames& f = frames(c.disc);
        if (f.seconds.size() < 4) continue;
        const SBars bars = barsOf(f, c.second);
        const std::string what = std::string(c.disc) + " second " + std::to_string(c.second);
        // Two pixels of slack take up rounding, as with 56.25, and blur at the edge.
        EXPECT_NEAR(bars.left, c.bars.left, 2) << what;
        EXPECT_NEAR(bars.right, c.bars.right, 2) << what;
        EXPECT_NEAR(bars.top, c.bars.top, 2) << what;
        EXPECT_NEAR(bars.bottom, c.bars.bottom, 2) << what;
    }
}

TEST_F(DisplayShapeTest, FineStripesBecomeFlatGrey) {
    for (const SDisc& disc : kDiscs) {
        const SFrames& f = frames(disc.name);
        if (f.seconds.size() < 4) continue;
        // Some 3000 source columns shrink to about 608 or 720, so each disc column covers four or
        // five stripes. Averaging them gives flat grey; picking single columns would leave bands.
        const SBars bars = barsOf(f, 2);
        double sum = 0.0, squares = 0.0;
        int count = 0;
        // The picture's area, a few pixels inside its edges.
        for (int y = bars.top + 4; y < f.height - bars.bottom - 4; ++y) {
            for (int x = bars.left + 4; x < f.width - bars.right - 4; ++x) {
                const double luma = f.at(2, x, y);
                sum += luma, squares += luma * luma, ++count;
            }
        }
        // Makes sure a real area was measured, as bars that swallow the picture would leave next
        // to nothing, or a division by zero.
        ASSERT_GT(count, 100000) << disc.name;
        const double mean = sum / count;
        // Standard deviation as the mean of the squares less the square of the mean. For a flat
        // area rounding can push that slightly below zero, so it is clamped before the root.
        EXPECT_LE(std::sqrt(std::max(squares / count - mean * mean, 0.0)), 8.0) << disc.name;
        EXPECT_NEAR(mean, 125.0, 20.0) << disc.name;
    }
}

TEST_F(DisplayShapeTest, PictureEdgesStaySharp) {
    // The circle's edge across the middle row: from grey to white within a few pixels.
    const SFrames& f = frames("pal43");
    if (f.seconds.size() < 4) return;
    const int y = f.height / 2;
    int from = -1, to = -1;
    for (int x = 0; x < f.width / 2; ++x) {
        const int luma = f.at(0, x, y);
        // Both limits lie between grey at about 128 and white at 255, and each variable keeps its
        // first crossing. At the middle row the circle's outline runs vertically, so the distance
        // between the crossings measures blur and not slope.
        if (from < 0 && luma > 150) from = x;
        if (to < 0 && luma > 215) to = x;
    }
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    EXPECT_LE(to - from, 3);
}

}  // namespace
