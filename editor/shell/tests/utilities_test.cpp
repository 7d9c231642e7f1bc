// The editor's utility functions that need no display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "appbase/tests/TestSupport.h"
#include "editor/shell/Error.h"
#include "editor/shell/Factories.h"
#include "editor/shell/Utilities.h"

using namespace med;

namespace {

// Runs the editor's plain helpers over tables of inputs and expected results: file names and
// folders, fitted sizes, file URIs, number and rectangle tests, slide times, cuts and alpha, and
// lastly the start of a log file. Paths from the URI tests are compared as UTF-8 bytes through
// this function, so non-ASCII letters do not depend on the locale.
std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

TEST(EditorUtilitiesTest, BackupFileNames) {
    // The 1 goes in before the last dot of the file name. A dot in a folder name or at the start
    // of the file name does not begin an extension, and a name without an extension ends in ".1.".
    const std::pair<const char*, const char*> cases[] = {
        {"/t/med.log", "/t/med.1.log"}, {"med.log", "med.1.log"},         {"/t/med", "/t/med.1."},
        {"/t.d/med", "/t.d/med.1."},    {"/t/a.tar.gz", "/t/a.tar.1.gz"}, {"/t/.hidden", "/t/.hidden.1."},
        {"/med.log", "/med.1.log"}};
    for (const auto& [name, backup] : cases) EXPECT_EQ(makeBackupFileName(name), backup) << name;
}

TEST(EditorUtilitiesTest, CreatingFolders) {
    vltest::CTempFolder folder;
    const std::string made = folder / "VIDEO_TS";
    createDirectoryIfNotExists(wxString::FromUTF8(made));
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_NO_THROW(createDirectoryIfNotExists(wxString::FromUTF8(made)));

    // In both paths the parent folder is missing, and the function must fail rather than create
    // several levels. The second has a non-ASCII letter, which the error's text must carry as
    // UTF-8.
    for (const std::string& path : {folder / "missing/VIDEO_TS", folder / "VIDEO_TS/\xC3\xA4/x"}) {
        try {
            createDirectoryIfNotExists(wxString::FromUTF8(path));
            ADD_FAILURE() << "no error for " << path;
        } catch (const IError& error) {
            EXPECT_EQ(error.getCode(), 19);
            EXPECT_STREQ(error.getWhat(), "CouldNotCreateDirectory");
            EXPECT_EQ(std::string(error.getString()), "createDirectoryIfNotExists: sPath = " + path);
        }
    }
    // A file of that name is no folder.
    vltest::writeFile(folder / "file", "x");
    EXPECT_THROW(createDirectoryIfNotExists(wxString::FromUTF8(folder / "file")), CError);
}

TEST(EditorUtilitiesTest, FittingSizes) {
    // The tighter side decides: 400 x 300 in 160 x 90 is 400 * 90 / 300 = 120 wide. Results round
    // to nearest, so 2 x 3 in 100 x 100 is 67 wide. A picture with a zero side gives 0 x 0.
    struct Case {
        int boxW, boxH, picW, picH, w, h;
    } cases[] = {{160, 90, 400, 300, 120, 90},   {160, 120, 1600, 900, 160, 90}, {100, 100, 3, 1, 100, 33},
                 {100, 100, 2, 3, 67, 100},      {50, 50, 50, 50, 50, 50},       {160, 90, 0, 10, 0, 0},
                 {160, 90, 10, 0, 0, 0}};
    for (const Case& c : cases) {
        int w = -1, h = -1;
        fitSizeKeepingAspect(c.boxW, c.boxH, c.picW, c.picH, w, h);
        EXPECT_EQ(w, c.w) << c.picW << "x" << c.picH << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(h, c.h) << c.picW << "x" << c.picH << " in " << c.boxW << "x" << c.boxH;
    }

    wxImage image(400, 300);
    rescaleImageKeepingAspect(image, wxSize(160, 90));
    EXPECT_EQ(image.GetSize(), wxSize(120, 90));
    wxImage fine(1600, 900);
    rescaleImageKeepingAspectHighQuality(fine, wxSize(160, 120));
    EXPECT_EQ(fine.GetSize(), wxSize(160, 90));
    wxImage invalid;
    rescaleImageKeepingAspect(invalid, wxSize(160, 90));
    EXPECT_FALSE(invalid.IsOk());
}

TEST(EditorUtilitiesTest, FileUris) {
    EXPECT_EQ(utf8(toFileUri("/home/u/a b/c.jpg")), "file:///home/u/a%20b/c.jpg");
    // An empty host and localhost both mean this machine and are dropped; another host leaves the
    // whole text as it is. So do http and a plain path, and the scheme is matched in lower case.
    const std::pair<const char*, const char*> toPath[] = {
        {"file:///home/u/a%20b/c.jpg", "/home/u/a b/c.jpg"},
        {"file://localhost/home/u/x.png", "/home/u/x.png"},
        {"file:///home/u/%C3%A4%E2%82%AC.jpg", "/home/u/\xC3\xA4\xE2\x82\xAC.jpg"},
        {"file://server/share/b.png", "file://server/share/b.png"},
        {"File:///home/u/x", "File:///home/u/x"},
        {"/home/u/plain path.jpg", "/home/u/plain path.jpg"},
        {"http://example.org/a.jpg", "http://example.org/a.jpg"},
    };
    for (const auto& [text, path] : toPath) EXPECT_EQ(utf8(fileUriToPath(wxString::FromUTF8(text))), path) << text;

    // What is written is read back.
    for (const char* path : {"/home/u/a b/c.jpg", "/t/100%/#1?.png", "/t/\xC3\xA4\xE2\x82\xAC\\x.jpg"}) {
        const wxString uri = toFileUri(wxString::FromUTF8(path));
        EXPECT_TRUE(uri.StartsWith("file:///")) << uri;
        EXPECT_EQ(utf8(fileUriToPath(uri)), path) << uri;
    }
}

TEST(EditorUtilitiesTest, RectanglesAndNumbers) {
    // Touching edges count as intersecting: the first rectangle ends at x = 10, where the second
    // begins. A gap of one, as with x = 11, does not.
    EXPECT_TRUE(rectsIntersect(wxRect(0, 0, 10, 10), wxRect(10, 0, 5, 5)));
    EXPECT_TRUE(rectsIntersect(wxRect(0, 0, 10, 10), wxRect(2, 2, 2, 2)));
    EXPECT_FALSE(rectsIntersect(wxRect(0, 0, 10, 10), wxRect(11, 0, 5, 5)));
    EXPECT_FALSE(rectsIntersect(wxRect(0, 0, 10, 10), wxRect(0, -6, 5, 5)));

    EXPECT_TRUE(isNearlyEqualDefault(1.0, 1.00009));
    EXPECT_FALSE(isNearlyEqualDefault(1.0, 1.0002));
    EXPECT_TRUE(isNearlyEqual(1.0, 1.4, 0.5));
    EXPECT_FALSE(isNearlyEqual(1.0, 2.0, 0.5));

    std::vector<double> values{9.0};
    // The old content is replaced and the end is left out: the step is (60 - 2) / 15, about 3.87,
    // so the last value is about 56.1.
    fillEvenlySpaced(2, 60, 15, values);
    ASSERT_EQ(values.size(), 15u);
    EXPECT_DOUBLE_EQ(values.front(), 2.0);
    EXPECT_DOUBLE_EQ(values[1] - values[0], 58.0 / 15);
    EXPECT_LT(values.back(), 60.0);
    fillEvenlySpaced(0, 1, 0, values);
    EXPECT_TRUE(values.empty());
}

TEST(EditorUtilitiesTest, SlideDurations) {
    // Ten pictures have nine transitions: 60 * 0.2 / 9 = 1.33 each, and the remaining 48 give 4.8
    // per picture. For 100 pictures in 50 the rest would be 0.05 each, but 1.0 is expected, so the
    // sum can exceed the total. One picture has no transition and takes all the time.
    struct Case {
        double proportion;
        int count;
        double total;
        bool transitions;
        double picture, transition;
    } cases[] = {{0.2, 10, 60, true, 4.8, 60 * 0.2 / 9}, {0.9, 100, 50, true, 1.0, 50 * 0.9 / 99},
                 {0.2, 10, 60, false, 6.0, 0.0},         {0.2, 1, 60, true, 60.0, 0.0},
                 {0.2, 0, 60, true, 0.0, 0.0},           {0.2, -3, 60, true, 0.0, 0.0}};
    for (const Case& c : cases) {
        double picture = -1, transition = -1;
        splitSlideDuration(c.proportion, c.count, c.total, c.transitions, picture, transition);
        EXPECT_DOUBLE_EQ(picture, c.picture) << c.count;
        EXPECT_DOUBLE_EQ(transition, c.transition) << c.count;
    }
    double picture, transition;
    splitSlideDuration(0.2, 10, 60, true, picture, transition);
    EXPECT_NEAR(transition, 1.3333333, 1e-6);
    splitSlideDuration(0.9, 100, 50, true, picture, transition);
    EXPECT_NEAR(transition, 0.4545454, 1e-6);
}

TEST(EditorUtilitiesTest, TimesAroundCuts) {
    // A cut is taken off once the time has reached its end, so 3, inside the first cut, stays 3
    // while 4 becomes 2. At 20 with offset 1 the result is 20 - 1 - 2 - 3 = 14.
    const TCutList cuts{{2, 4}, {12, 15}};
    struct Case {
        double time, offset, position;
    } positions[] = {{10, 0, 8}, {1, 0, 1}, {3, 0, 3}, {4, 0, 2}, {15, 0, 10}, {20, 1, 14}};
    for (const Case& c : positions) EXPECT_DOUBLE_EQ(positionWithoutCuts(c.time, c.offset, cuts), c.position) << c.time;

    // The way back skips a cut when the time lies past its start: 2 stays 2, but 2.5 becomes 4.5.
    // For 11, adding 2 gives 13, which is past 12, so 3 more make 16; 10 gives exactly 12 and
    // stops there.
    struct Skip {
        double time, offset, clipTime;
    } skips[] = {{8, 0, 10}, {1, 0, 1}, {2, 0, 2}, {2.5, 0, 4.5}, {10, 0, 12}, {11, 0, 16}, {7, 1, 10}};
    for (const Skip& c : skips) EXPECT_DOUBLE_EQ(timeWithCutsSkipped(c.time, c.offset, cuts), c.clipTime) << c.time;
    // The two are inverse away from the cuts.
    for (double t : {0.5, 5.0, 11.0, 16.0}) EXPECT_DOUBLE_EQ(timeWithCutsSkipped(positionWithoutCuts(t, 0, cuts), 0, cuts), t);
    EXPECT_DOUBLE_EQ(positionWithoutCuts(10, 0, {}), 10);
}

TEST(EditorUtilitiesTest, LimitingAlpha) {
    wxImage opaque(4, 2);
    opaque.SetRGB(wxRect(0, 0, 4, 2), 10, 20, 30);
    // wxImage objects can share their pixel data, so the result needs data of its own or the
    // source would change with it.
    wxImage limited = limitImageAlpha(opaque, 120);
    ASSERT_TRUE(limited.HasAlpha());
    EXPECT_FALSE(opaque.HasAlpha()) << "the source stays as it was";
    for (int x = 0; x < 4; ++x) EXPECT_EQ(limited.GetAlpha(x, 1), 120);
    EXPECT_EQ(limited.GetRed(3, 1), 10);

    wxImage translucent(2, 1);
    translucent.InitAlpha();
    translucent.SetAlpha(0, 0, 50);
    translucent.SetAlpha(1, 0, 200);
    limited = limitImageAlpha(translucent, 120);
    EXPECT_EQ(limited.GetAlpha(0, 0), 50);
    EXPECT_EQ(limited.GetAlpha(1, 0), 120);
    EXPECT_EQ(translucent.GetAlpha(1, 0), 200);
}

TEST(EditorFactoriesTest, LogManagerStartsItsLog) {
    vltest::CTempFolder folder;
    vltest::CDisplayVariable none(nullptr);
    peru::P<wxutil::CLogManager> log = createLogManager(wxString::FromUTF8(folder / "med.log"), "5.0.1", "med.log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->getPath(), wxString::FromUTF8(folder / "med.log"));
    // The log object is still alive here, so its heading must already be in the file. What follows
    // "OS: " is left open, as it depends on the machine.
    EXPECT_TRUE(std::regex_search(vltest::readFile(folder / "med.log"),
                                  std::regex("^\\[\\d\\d:\\d\\d:\\d\\d - info\\]\n5\\.0\\.1 med\\.log\n\nOS: ")));
}

}  // namespace
