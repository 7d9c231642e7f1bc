// The product's filter plug-ins and picture animations in jobs written by
// hand, rendered by the harness from a shell and read back with ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "base/tests/XvfbServer.h"

#include <wx/brush.h>
#include <wx/pen.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/ResourceStores.h"

namespace {

using SRun = peru_test::SChildRun;

// Paths are built by plain joining, as in kData + "filter/", so the folder must end with a slash.
const std::string kData = DATA_OUTPUT_DIR;
// SFrame carries no size of its own and takes kWidth as its row length, so a frame read through it
// must be 320 pixels wide. The height may differ, as in the 320x256 render below.
const int kWidth = 320, kHeight = 180;

// Folding stderr into the output lets the tests search it for error texts and print it when an
// assertion fails.
SRun run(const std::string& command) { return peru_test::runChild(command + " 2>&1"); }

// Packed RGB bytes, three to a pixel, row after row without padding. Pixel (160, 90) starts at
// byte (90 * 320 + 160) * 3 = 86880. A pixel past the end of the data answers -1 in each channel,
// which no byte can hold. Just the buffer's end is checked, so an x beyond the width reads from
// the next row.
struct SFrame {
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (size_t(y) * kWidth + x) * 3;
        if (rgb.size() < i + 3) return {-1, -1, -1};
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// ffmpeg unpacks the PNG into bare rgb24 bytes beside it, so no image library is needed here. Its
// status is not looked at: when no raw file comes out, the frame stays empty, and at() and
// largestDifference() answer with their out-of-range values.
SFrame readFrame(const std::string& png) {
    const std::string raw = png + ".rgb";
    run("ffmpeg -v error -y -i '" + png + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    SFrame frame;
    // Stream-buffer iterators take the bytes as they are; formatted extraction would skip those
    // that happen to be whitespace, such as 10 or 32.
    frame.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return frame;
}

// Nothing is percent-encoded or escaped for XML, so the path must be absolute and free of
// characters that a URI or an attribute treats specially.
std::string uri(const std::string& path) { return "file://" + path; }

// One track that shows a still picture through an animation plug-in. The duration goes into both
// the track and its filter, and the two must agree. The extra text is raw XML placed among the
// filter's parameters, which is how kenBurns() adds its values.
std::string picture(int index, double start, double duration, const std::string& file,
                    const std::string& animation = "picture.m3danim", const std::string& extra = "") {
    char head[160];
    std::snprintf(head, sizeof head, "<track index=\"%d\" start=\"%f\" duration=\"%f\"><filter src=\"", index, start,
                  duration);
    char tail[64];
    std::snprintf(tail, sizeof tail, "\" duration=\"%f\">", duration);
    return head + uri(kData + "animations/" + animation) + tail + "<uri name=\"first\" value=\"" + uri(file) +
           "\"/><float name=\"rotation\" value=\"0.000000\"/>" + extra + "</filter></track>";
}

// A track holding one filter from the plug-in folder. The params are raw XML elements, each typed
// by its tag (string, boolean, float, passthrough), so the caller picks the type the plug-in
// receives.
std::string filterTrack(int index, double start, double duration, const std::string& name,
                        const std::string& params = "") {
    char head[160];
    std::snprintf(head, sizeof head, "<track index=\"%d\" start=\"%f\" duration=\"%f\"><filter duration=\"%f\" src=\"",
                  index, start, duration, duration);
    return head + uri(kData + "filter/" + name + ".filter") + "\">" + params + "</filter></track>";
}

// Wraps the tracks into a whole job. The clip finds the track list through "#movietrack0", so that
// reference and the list's id must change together. With the PAL norm the tests expect 25 frames a
// second: 1 s gives 25 frames, 1.2 s gives 30.
std::string job(const std::string& tracks, double duration) {
    char list[128];
    std::snprintf(list, sizeof list, "<videotracklist id=\"movietrack0\" duration=\"%f\">", duration);
    return std::string("<reelforge-content><display-system format=\"dvd\" aspect-ratio=\"16:9\" norm=\"pal\"/><infile>") +
           list + tracks +
           "</videotracklist></infile><clips><clip id=\"movie0\"><video src=\"#movietrack0\"/></clip></clips>"
           "</reelforge-content>";
}

// Each test composes a job from picture(), filterTrack() and job(), hands it to render(), then
// reads pixels with frameOf() and frame times with timeOf(). The source pictures in s_folder are
// made once and shared by the suite, while m_out is new for each test. Within one test every
// render needs its own name, because the job file and the frame folder are named after it.
class FilterRender : public ::testing::Test {
protected:
    // The pictures are 160x90, half the frame in each direction, so lengths double on screen: the
    // 40-pixel box becomes 80 wide. A failed ASSERT here leaves just this function, with the later
    // pictures not made.
    static void SetUpTestSuite() {
        s_folder = new peru_test::CTempFolder;
        for (const char* colour : {"white", "blue", "red"}) {
            const SRun made = run("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                  ":s=160x90 -frames:v 1 '" + s_folder->file(colour) + ".png'");
            ASSERT_EQ(made.status, 0) << made.output;
        }
        // A white box in the middle of blue, so that a pan or a zoom shows.
        const SRun made = run("ffmpeg -v error -y -f lavfi -i color=c=blue:s=160x90 -vf "
                              "drawbox=x=60:y=30:w=40:h=30:color=white:t=fill -frames:v 1 '" +
                              s_folder->file("box") + ".png'");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::string file(const std::string& name) { return s_folder->file(name); }

    // Renders the job into a folder of its name; the harness's output.
    SRun render(const std::string& name, const std::string& content, const std::string& environment = "",
                const std::string& frames = "--size 320x180") {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the job file before the harness opens it.
        std::ofstream(m_out.file(name + ".xml")) << content;
        std::filesystem::create_directories(m_out.file(name));
        // The environment text is pasted straight in front of the program's path, so it must end
        // in a space and be something a shell accepts there, such as "NAME=value " or "env -u NAME
        // ".
        return run(environment + std::string(REELFORGE_CLI_PATH) + " render-tracklist '" + m_out.file(name + ".xml") +
                   "' --filters '" + kData + "filter' " + frames + " --out '" + m_out.file(name) + "'");
    }
    // Frames count from 1 and are padded to five digits: frame 13 is frame-00013.png.
    SFrame frameOf(const std::string& name, int n) {
        char file[32];
        std::snprintf(file, sizeof file, "/frame-%05d.png", n);
        return readFrame(m_out.file(name) + file);
    }
    // The time the harness printed for frame n.
    static double timeOf(const SRun& result, int n) {
        // A frame's line starts with its number and its time. The closing line, such as "25 frames
        // of 320x180", starts with a number too, and the search for "frames" keeps it from being
        // taken for frame 25.
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            int number = 0;
            double time = 0;
            if (std::sscanf(line.c_str(), "%d %lf", &number, &time) == 2 && number == n &&
                line.find("frames") == std::string::npos)
                return time;
        }
        // No frame has a negative time, so a missing line shows up in the colour checks: a fade in
        // would then expect 255 * -1, which no pixel matches.
        return -1;
    }

    static peru_test::CTempFolder* s_folder;
    peru_test::CTempFolder m_out;
};

peru_test::CTempFolder* FilterRender::s_folder = nullptr;

// Expected values are doubles so that a computed ramp needs no rounding. The margin of 8 levels,
// about 3 % of the range, leaves room for rounding in the render.
void expectColour(const std::array<int, 3>& actual, double r, double g, double b) {
    EXPECT_NEAR(actual[0], r, 8);
    EXPECT_NEAR(actual[1], g, 8);
    EXPECT_NEAR(actual[2], b, 8);
}

TEST_F(FilterRender, TheMovieFadeRunsFromBlackToWhiteAndBack) {
    for (const bool in : {true, false}) {
        SCOPED_TRACE(in ? "in" : "out");
        const std::string name = in ? "fadein" : "fadeout";
        const SRun result = render(name, job(picture(-100000, 0, 1, file("white.png")) +
                                                 filterTrack(100, 0, 1, "alphafade",
                                                             std::string("<string name=\"fadein\" value=\"") +
                                                                 (in ? "true" : "false") + "\"/>"),
                                             1));
        ASSERT_EQ(result.status, 0) << result.output;
        ASSERT_NE(result.output.find("25 frames of 320x180"), std::string::npos) << result.output;
        for (int n : {1, 13, 25}) {
            SCOPED_TRACE(n);
            // The expected grey follows the harness's printed time, not the frame number. Frame 13
            // comes at 12 / 25 = 0.48 s, so the fade in expects 255 * 0.48 = 122.4 and the fade
            // out 132.6.
            const double ramp = in ? timeOf(result, n) : 1.0 - timeOf(result, n);
            const double grey = 255.0 * ramp;
            expectColour(frameOf(name, n).at(kWidth / 2, kHeight / 2), grey, grey, grey);
        }
        const int first = frameOf(name, 1).at(10, 10)[0];
        const int last = frameOf(name, 25).at(10, 10)[0];
        // Frame 1 is at 0 s but frame 25 at 0.96 s, so the far end is not quite reached: a fade in
        // ends at 244.8 and a fade out at 10.2. The limits 239 and 16 allow for that last step.
        EXPECT_LT(in ? first : last, 16);
        EXPECT_GT(in ? last : first, 239);
    }
}

// The track indices set the order: red lies just above blue, the fade comes after both and the
// overlay last, so red already has its alpha when the two are joined.
TEST_F(FilterRender, TheFadeTakesABooleanAndFadesAlphaOverThePictureBelow) {
    // A red picture stands for the subtitle: faded by its alpha, then laid
    // over the blue picture below it.
    const std::string group = picture(-100000, 0, 1, file("blue.png")) + picture(-99999, 0, 1, file("red.png")) +
                              filterTrack(10000001, 0, 1, "alphafade",
                                          "<boolean name=\"fadein\" value=\"true\"/>"
                                          "<boolean name=\"alphafade\" value=\"true\"/>") +
                              filterTrack(10000002, 0, 1, "overlay");
    const SRun result = render("group", job(group, 1));
    ASSERT_EQ(result.status, 0) << result.output;
    for (int n : {1, 13, 25}) {
        SCOPED_TRACE(n);
        // Red gains what blue loses. At 0.48 s the pixel should be near (122, 0, 133).
        const double ramp = timeOf(result, n);
        expectColour(frameOf("group", n).at(kWidth / 2, kHeight / 2), 255 * ramp, 0, 255 * (1 - ramp));
    }
}

TEST_F(FilterRender, AMusicPreviewShowsItsPictureForItsDuration) {
    const SRun result = render("music", job(filterTrack(0, 0, 1.2, "musicpreview"), 1.2));
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_NE(result.output.find("30 frames of 320x180"), std::string::npos) << result.output;
    const SFrame first = frameOf("music", 1);
    // This must hold before the comparisons below, since two frames that could not be read would
    // both be empty and count as equal.
    ASSERT_EQ(first.rgb.size(), size_t(kWidth) * kHeight * 3);
    // Counts pixels whose green exceeds 150. The background's green is 24, so it adds nothing. Of
    // 57600 pixels, more than 576 and fewer than 11520 must be bright.
    int bright = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (first.at(x, y)[1] > 150) ++bright;
    // A picture, not a blank or a filled frame.
    EXPECT_GT(bright, kWidth * kHeight / 100);
    EXPECT_LT(bright, kWidth * kHeight / 5);
    expectColour(first.at(2, 2), 22, 24, 40);
    expectColour(first.at(kWidth - 3, kHeight - 3), 22, 24, 40);
    // Compared byte for byte, without a margin: the preview must not change at all between its
    // first, middle and last frame.
    EXPECT_EQ(frameOf("music", 30).rgb, first.rgb);
    EXPECT_EQ(frameOf("music", 15).rgb, first.rgb);
}

// The largest gap in any one channel of any pixel. Frames of unequal size, or empty ones, give
// 256, one more than real bytes can differ by, so an upper limit fails on them. A lower limit is
// met by 256 as well, so such a test needs pixel checks beside it.
int largestDifference(const SFrame& a, const SFrame& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) largest = std::max(largest, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return largest;
}

// The parameters for picture()'s extra argument: position and zoom at the start of the track, then
// at its end. Equal start and end values hold the picture still at that setting.
std::string kenBurns(double sx, double sy, double sz, double ex, double ey, double ez) {
    char values[400];
    std::snprintf(values, sizeof values,
                  "<float name=\"startx\" value=\"%f\"/><float name=\"starty\" value=\"%f\"/>"
                  "<float name=\"startz\" value=\"%f\"/><float name=\"endx\" value=\"%f\"/>"
                  "<float name=\"endy\" value=\"%f\"/><float name=\"endz\" value=\"%f\"/>",
                  sx, sy, sz, ex, ey, ez);
    return values;
}

TEST_F(FilterRender, KenBurnsZoomsOverTheTrackAndStandsStillWithoutValues) {
    const SRun zoom = render("zoom", job(picture(-100000, 0, 1, file("box.png"), "kenburns.m3danim",
                                                 kenBurns(0, 0, 0.25, 0, 0, 0)), 1));
    ASSERT_EQ(zoom.status, 0) << zoom.output;
    const SFrame first = frameOf("zoom", 1), last = frameOf("zoom", 25);
    EXPECT_GT(largestDifference(first, last), 100);
    // The box, 80 pixels wide in the frame, is about a quarter wider at the start.
    expectColour(first.at(kWidth / 2 + 46, kHeight / 2), 255, 255, 255);
    // The unzoomed box reaches 40 pixels to either side of the middle, the zoomed one about 50. A
    // point 46 out is therefore white in the first frame and blue in the last, while one 36 out
    // stays white, which shows that the box shrank and did not vanish.
    expectColour(last.at(kWidth / 2 + 46, kHeight / 2), 0, 0, 255);
    expectColour(last.at(kWidth / 2 + 36, kHeight / 2), 255, 255, 255);

    const SRun still = render("still", job(picture(-100000, 0, 1, file("box.png"), "kenburns.m3danim",
                                                   kenBurns(0, 0, 0, 0, 0, 0)), 1));
    // The same picture through the default animation is the reference: a Ken Burns move of all
    // zeros must match it within the usual margin.
    const SRun plain = render("plain", job(picture(-100000, 0, 1, file("box.png")), 1));
    ASSERT_EQ(still.status, 0) << still.output;
    ASSERT_EQ(plain.status, 0) << plain.output;
    for (int n : {1, 13, 25}) {
        SCOPED_TRACE(n);
        EXPECT_LE(largestDifference(frameOf("still", n), frameOf("plain", n)), 8);
    }
}

TEST_F(FilterRender, KenBurnsPansByAFractionOfTheFrame) {
    // A quarter of the frame to the right: the box's middle moves to the
    // left edge's quarter.
    const SRun pan = render("pan", job(picture(-100000, 0, 1, file("box.png"), "kenburns.m3danim",
                                               kenBurns(0.25, 0, 0, 0.25, 0, 0)), 1));
    ASSERT_EQ(pan.status, 0) << pan.output;
    const SFrame frame = frameOf("pan", 13);
    // Unmoved, the box spans x 120 to 200. A shift of 0.25 * 320 = 80 pixels to the left puts it
    // at 40 to 120, so x = 80 is white and the frame's middle at 160 is blue again. Start and end
    // are equal, so any frame would serve.
    expectColour(frame.at(kWidth / 4, kHeight / 2), 255, 255, 255);
    expectColour(frame.at(kWidth / 2, kHeight / 2), 0, 0, 255);
}

// A subtitle's document as the job carries it: one opaque red rectangle over
// the right half of the content box.
std::string redRightHalf() {
    graphics::CGraphicDocument document;
    // The transparent pen leaves out the outline, so that the red covers the rectangle's area and
    // nothing is stroked across the edge at x = 160.
    document.add(peru::makeObject<graphics::CGraphicShape>(graphics::CRect2D(160, 0, 160, 180),
                                                           wxPen(*wxRED, 1, wxPENSTYLE_TRANSPARENT),
                                                           wxBrush(*wxRED))
                     .get());
    document.setContentBox(graphics::CRect2D(0, 0, 320, 180));
    peru::P<graphics::CBase64Resources> store = peru::makeObject<graphics::CBase64Resources>();
    wxXmlDocument saved;
    // The document takes ownership of the node. The root has to be there before writeXml(), which
    // fills it.
    saved.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument"));
    document.writeXml(saved.GetRoot(), store.get());
    wxStringOutputStream text;
    saved.Save(text);
    const std::string utf8 = text.GetString().utf8_string();
    return graphics::encodeResourceBase64(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

// The tracks one subtitle writes: the subtitle, its fades, and the overlay
// that lays it over the picture below.
std::string subtitleGroup(double start, double duration, double fade) {
    std::string group = filterTrack(10000000, start, duration, "subtitle",
                                    "<string name=\"skinpath\" value=\"" + kData + "skins/default/\"/>"
                                    "<passthrough name=\"plugindata\">" + redRightHalf() + "</passthrough>");
    // Both fades share one track index, so their times must not overlap: fade may be at most half
    // of duration. With start 0, duration 1 and fade 0.5 they run from 0 to 0.5 and from 0.5 to 1.
    // A fade of 0 writes neither track.
    if (fade > 0) {
        group += filterTrack(10000001, start, fade, "alphafade",
                             "<boolean name=\"fadein\" value=\"true\"/><boolean name=\"alphafade\" value=\"true\"/>");
        group += filterTrack(10000001, start + duration - fade, fade, "alphafade",
                             "<boolean name=\"fadein\" value=\"false\"/><boolean name=\"alphafade\" value=\"true\"/>");
    }
    return group + filterTrack(10000002, start, duration, "overlay");
}

TEST_F(FilterRender, ASubtitleLiesOverThePictureAndFades) {
    if (!vltest::CXvfbServer::available()) GTEST_SKIP() << "no Xvfb";
    // The server object has to outlive both renders, because the harness connects to its display.
    vltest::CXvfbServer display;
    ASSERT_TRUE(display.start("640x480x24"));
    // The subtitle starts the toolkit inside the harness; a sanitized harness accounts for
    // it at exit like any other. No accessibility bus, as in the editor's own tests.
    const std::string environment = "DISPLAY=" + display.display() + " NO_AT_BRIDGE=1 ";
    const SRun sharp = render("sharp", job(picture(-100000, 0, 1, file("blue.png")) + subtitleGroup(0, 1, 0), 1),
                              environment);
    ASSERT_EQ(sharp.status, 0) << sharp.output;
    for (int n : {1, 13, 25}) {
        SCOPED_TRACE(n);
        const SFrame frame = frameOf("sharp", n);
        // Points in the middle of each half and near two opposite corners: red must fill the right
        // half to its edge, and the left half must let the blue picture through.
        expectColour(frame.at(kWidth * 3 / 4, kHeight / 2), 255, 0, 0);
        expectColour(frame.at(kWidth - 12, 12), 255, 0, 0);
        expectColour(frame.at(kWidth / 4, kHeight / 2), 0, 0, 255);
        expectColour(frame.at(12, kHeight - 12), 0, 0, 255);
    }

    const SRun faded = render("faded", job(picture(-100000, 0, 1, file("blue.png")) + subtitleGroup(0, 1, 0.5), 1),
                              environment);
    ASSERT_EQ(faded.status, 0) << faded.output;
    // 0.25 s into the subtitle, in its first fade.
    ASSERT_NEAR(timeOf(faded, 6), 0.24, 1e-6);
    // The ramp counts from the fade's start and over its length, not the subtitle's: 0.24 / 0.5 =
    // 0.48, hence about (122, 0, 133) on the right. The left half has nothing to fade and stays
    // blue.
    const double ramp = timeOf(faded, 6) / 0.5;
    EXPECT_NEAR(ramp, 0.5, 0.05);
    expectColour(frameOf("faded", 6).at(kWidth * 3 / 4, kHeight / 2), 255 * ramp, 0, 255 * (1 - ramp));
    expectColour(frameOf("faded", 6).at(kWidth / 4, kHeight / 2), 0, 0, 255);
}

// A disc stores its 16:9 picture in pixels wider than square (720x576 at
// 64:45; here 320x256): the subtitle's document covers the whole frame as
// the picture does, not only the rows a square-pixel 16:9 picture would take.
TEST_F(FilterRender, ASubtitleCoversAFrameOfWidePixelsWhole) {
    if (!vltest::CXvfbServer::available()) GTEST_SKIP() << "no Xvfb";
    vltest::CXvfbServer display;
    ASSERT_TRUE(display.start("640x480x24"));
    const std::string environment = "DISPLAY=" + display.display() + " NO_AT_BRIDGE=1 ";
    const SRun result = render("wide", job(picture(-100000, 0, 1, file("blue.png")) + subtitleGroup(0, 1, 0), 1),
                               environment, "--size 320x256 --stream-pixels");
    ASSERT_EQ(result.status, 0) << result.output;
    const SFrame frame = frameOf("wide", 13);
    // With square pixels a 16:9 picture 320 wide would fill 180 of the 256 rows, 38 to 217. Rows
    // 12 and 244 lie outside that band, so they catch a subtitle that was letterboxed.
    for (int y : {12, 128, 256 - 12}) {
        SCOPED_TRACE(y);
        expectColour(frame.at(kWidth * 3 / 4, y), 255, 0, 0);
        expectColour(frame.at(kWidth - 12, y), 255, 0, 0);
        expectColour(frame.at(kWidth / 4, y), 0, 0, 255);
        expectColour(frame.at(12, y), 0, 0, 255);
    }
}

TEST_F(FilterRender, WithoutADisplayASubtitleIsTheEnginesError) {
    const SRun result = render("nodisplay", job(picture(-100000, 0, 1, file("blue.png")) + subtitleGroup(0, 1, 0.5), 1),
                               "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_GT(result.status, 0);
    // A shell reports a child killed by a signal as 128 plus the signal's number, 139 for a
    // segmentation fault, so a status from 1 to 127 means the harness ended by itself with an
    // error.
    EXPECT_LT(result.status, 128) << "no crash";
    EXPECT_NE(result.output.find("render-tracklist: error"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the subtitle filter needs a display"), std::string::npos) << result.output;
}

}  // namespace
