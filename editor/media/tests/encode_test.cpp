// DVD encoding through the binding and the built engine: a job of the
// slideshow writer through the shipped disc themes into a VIDEO_TS folder,
// judged by lsdvd and libdvdread; the theme choice and the disc texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/ChildProgram.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "editor/media/ReelforgeError.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/ReelforgeTheme.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/media/tests/WriterTestSupport.h"

namespace {

// Writes whole DVD folders with the engine and has outside programs judge them. The DiscEncode
// tests share one services object, engine, temporary folder and job, built once for the suite;
// each encoding test uses a disc folder of its own. encode() passes onProgress and an SProgressLog
// to the engine, and the folder then goes through lsdvd and the libdvdread check. MissingThemes
// instead builds a program folder per test with chosen themes, to see the encode refused. The last
// test follows a title through the XML without encoding.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// 4500 MiB are 4718592000 bytes, more than 32 bits hold, so the first factor is widened before
// multiplying.
constexpr int64_t kCapacity = int64_t(4500) * 1024 * 1024;

// Reaches the callback through the untyped user pointer. caller has to be set before encoding
// starts, or every call would count as coming from another thread.
struct SProgressLog {
    std::thread::id caller;
    bool otherThread = false;
    std::vector<double> fractions;
    int abortAfter = -1;  // calls answered before aborting; -1 never
    int calls = 0;
};

// Answers 1 to go on and 0 to abort. Only reports of kind 0 go into fractions, where the values
// are later expected never to fall; calls counts every kind.
int onProgress(void* user, const SProgressInfo* info) {
    auto* log = static_cast<SProgressLog*>(user);
    if (std::this_thread::get_id() != log->caller) log->otherThread = true;
    if (info->kind == 0) log->fractions.push_back(info->progress);
    ++log->calls;
    // calls already includes the current one: abortAfter 0 aborts at the first call, 2 at the
    // third.
    return log->abortAfter >= 0 && log->calls > log->abortAfter ? 0 : 1;
}

// The error code form does not throw on a missing folder, so an absent folder and an empty one
// both give an empty list. Sorting is needed because directory order is unspecified.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Title lengths in seconds as lsdvd lists them.
std::vector<double> titleLengths(const std::string& disc) {
    const peru_test::SChildRun run = peru_test::runChild("lsdvd '" + disc + "' 2>/dev/null");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<double> lengths;
    // Captures hours, minutes and seconds with their fraction: "Title: 01, Length: 00:01:06.500"
    // becomes 66.5.
    const std::regex title(R"(Title: \d+, Length: (\d+):(\d+):([\d.]+))");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), title), end; it != end; ++it)
        lengths.push_back(std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]));
    return lengths;
}

// Requires both a zero exit status and no "FAIL" in the output, then returns the output so that
// callers can read more from it.
std::string dvdreadCheck(const std::string& disc) {
    const peru_test::SChildRun run = peru_test::runChild(std::string(DVDREAD_CHECK_PATH) + " '" + disc + "' 2>/dev/null");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
    return run.output;
}

// Program chains of the menu domains, as the judge counts their cells.
int menuCells(const std::string& check) {
    int cells = 0;
    // Matches the disc's own menu and those of the title sets: "vmgm cells 2" and "vts1-menu cells
    // 3" add up to 5. No match gives 0, which is how a disc without menus shows.
    const std::regex menu(R"((vmgm|vts\d+-menu) cells (\d+))");
    for (std::sregex_iterator it(check.begin(), check.end(), menu), end; it != end; ++it) cells += std::stoi((*it)[2]);
    return cells;
}

class DiscEncode : public ::testing::Test {
protected:
    // The order counts: the engine takes the services' pointer, and sixSecondJob() needs both the
    // services and the folder.
    static void SetUpTestSuite() {
        s_services = writertest::makeServices(writertest::kData, writertest::shippedCatalogue());
        s_services->setAspectRatio(2);
        s_services->setTvNorm(1);
        s_engine = peru::makeObject<med::CReelforgeHandler>(REELFORGE_PLUGIN_PATH, s_services.get());
        s_folder = new vltest::CTempFolder;
        s_job = sixSecondJob();
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        // Released before the services, whose raw pointer it was given.
        s_engine = nullptr;
        s_services = nullptr;
    }

    // Three small pictures of 2 s and 6 s of music.
    static std::string sixSecondJob() {
        auto w = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, s_services.get());
        const char* colours[] = {"red", "lime", "blue"};
        for (int i = 0; i < 3; ++i) {
            const std::string picture = s_folder->file(std::string("p ") + std::to_string(i) + ".png");
            // ffmpeg prints only errors, and those are sent to the output, so empty output means
            // the picture was written. The file name contains a space, hence the quotes.
            EXPECT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colours[i]) +
                                            ":s=160x120 -frames:v 1 '" + picture + "' 2>&1"),
                      "");
            // Starts at 0, 2 and 4 s with 2 s each, so the pictures end at 6 s together with the
            // music.
            w->writePicture(wxFileName(wxString::FromUTF8(picture)), 2.0 * i, 2, 0, nullptr);
        }
        const std::string music = s_folder->file("tone.wav");
        EXPECT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=6 '" +
                                        music + "' 2>&1"),
                  "");
        w->clearAudioTrack(false);
        w->writeMusic(wxFileName(wxString::FromUTF8(music)), 6);
        return w->getXML().utf8_string();
    }

    // The job into <disc>/VIDEO_TS on this thread.
    static int encode(const std::string& disc, bool withMenu, SProgressLog& log,
                      med::CReelforgeHandler* engine = nullptr, const std::string& title = "Holidays") {
        // The engine is given VIDEO_TS itself, while the judging programs get the folder above it.
        std::filesystem::create_directories(disc + "/VIDEO_TS");
        log.caller = std::this_thread::get_id();
        // Without an engine argument the suite's shared one is used.
        return (engine ? engine : s_engine.get())
            ->encode(s_job.c_str(), "file:///", (disc + "/VIDEO_TS").c_str(), kCapacity, &onProgress, title.c_str(),
                     withMenu, &log);
    }

    static peru::P<med::CRivazAdozezApp> s_services;
    static peru::P<med::CReelforgeHandler> s_engine;
    static vltest::CTempFolder* s_folder;
    static std::string s_job;
};

peru::P<med::CRivazAdozezApp> DiscEncode::s_services;
peru::P<med::CReelforgeHandler> DiscEncode::s_engine;
vltest::CTempFolder* DiscEncode::s_folder = nullptr;
std::string DiscEncode::s_job;

// One disc with a menu, the longest encode here, judged on everything it shows.
TEST_F(DiscEncode, WithAMenuTheDiscHasItsTitleAndTheMenuAndProgressStaysOnTheCallersThread) {
    SProgressLog log;
    const std::string disc = s_folder->file("menu");
    // Fatal, since everything below reads the finished disc.
    ASSERT_EQ(encode(disc, true, log), 1);
    const std::vector<std::string> files = filesIn(disc + "/VIDEO_TS");
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    // The movie, and the theme's own intro behind it.
    const std::vector<double> titles = titleLengths(disc);
    ASSERT_EQ(titles.size(), 2u);
    // The movie must be the first title. A second of tolerance leaves room for the encoder's
    // rounding of the length.
    EXPECT_NEAR(titles[0], 6.0, 1.0);
    const std::string check = dvdreadCheck(disc);
    EXPECT_GT(menuCells(check), 0) << check;

    // Callers may touch their own data in the callback without locking only as long as this holds.
    EXPECT_FALSE(log.otherThread);
    ASSERT_FALSE(log.fractions.empty());
    for (size_t i = 0; i < log.fractions.size(); ++i) {
        EXPECT_GE(log.fractions[i], 0.0);
        EXPECT_LE(log.fractions[i], 1.0);
        // Equal neighbours are allowed; only a step backwards fails.
        if (i) { EXPECT_GE(log.fractions[i], log.fractions[i - 1]) << i; }
    }
}

TEST_F(DiscEncode, WithoutAMenuTheDiscPlaysTheTitleAlone) {
    SProgressLog log;
    const std::string disc = s_folder->file("nomenu");
    ASSERT_EQ(encode(disc, false, log), 1);
    const std::vector<double> titles = titleLengths(disc);
    // No second title here: the intro comes with the menu theme only.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0], 6.0, 1.0);
    const std::string check = dvdreadCheck(disc);
    EXPECT_EQ(menuCells(check), 0) << check;
}

TEST_F(DiscEncode, ACallbackAnsweringZeroAborts) {
    SProgressLog log;
    log.abortAfter = 0;
    // An abort answers 0, different from 1 for a finished disc and from the -1 given for a missing
    // theme.
    EXPECT_EQ(encode(s_folder->file("aborted"), false, log), 0);
    // Without at least one call, the 0 above could not have come from the callback.
    EXPECT_GE(log.calls, 1);
    const std::vector<std::string> files = filesIn(s_folder->file("aborted") + "/VIDEO_TS");
    // Other files may remain after an abort; what counts is that the disc's main index was not
    // written.
    EXPECT_EQ(std::find(files.begin(), files.end(), "VIDEO_TS.IFO"), files.end());
}

// Program folders of the test's own whose themes folder holds what a case needs.
class MissingThemes : public vltest::CServicesTest {
protected:
    // Each pair holds a shipped theme's folder and the name it gets in the copy, so {"simple",
    // "Simple"} plants the right theme under a wrong name. withFolder false leaves out themes/dvd
    // altogether.
    peru::P<med::CReelforgeHandler> engineWith(const std::vector<std::pair<std::string, std::string>>& themes,
                                               bool withFolder = true) {
        makeDataFolders(program());
        if (withFolder) std::filesystem::create_directories(program() + "/themes/dvd");
        for (const auto& [shipped, name] : themes)
            std::filesystem::copy(writertest::kData + "themes/dvd/" + shipped, program() + "/themes/dvd/" + name,
                                  std::filesystem::copy_options::recursive);
        // Replaces the services of an earlier call, so a handler made by that call should be gone
        // first.
        m_services = writertest::makeServices(program(), writertest::shippedCatalogue());
        return peru::makeObject<med::CReelforgeHandler>(REELFORGE_PLUGIN_PATH, m_services.get());
    }
    int encode(med::CReelforgeHandler& engine, bool withMenu) {
        std::filesystem::create_directories(m_tmp / "disc/VIDEO_TS");
        SProgressLog log;
        log.caller = std::this_thread::get_id();
        const std::string job = "<reelforge-content/>";
        return engine.encode(job.c_str(), "file:///", (m_tmp / "disc/VIDEO_TS").c_str(), kCapacity, &onProgress,
                             "T", withMenu, &log);
    }
    peru::P<med::CRivazAdozezApp> m_services;
};

TEST_F(MissingThemes, WithoutTheWantedThemeNothingIsEncoded) {
    // An existing but empty themes folder belongs here and answers -1; a folder that is missing
    // raises an error instead, as the next test shows.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> themes;
        bool withMenu;
    } cases[] = {
        {"menu wanted, only nomenu", {{"nomenu", "nomenu"}}, true},
        {"names compare with case", {{"nomenu", "nomenu"}, {"simple", "Simple"}}, true},
        {"no themes at all", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Themes left from the row before would satisfy this one or collide with the copy, and an
        // old disc folder would spoil the check for files.
        std::filesystem::remove_all(program() + "/themes/dvd");
        std::filesystem::remove_all(m_tmp / "disc");
        auto engine = engineWith(c.themes);
        // The user pointer is null and onProgress reads through it, so this call relies on the
        // refusal coming before any progress report.
        EXPECT_EQ(engine->encode("<reelforge-content/>", "file:///", (m_tmp / "disc/VIDEO_TS").c_str(), kCapacity,
                                 &onProgress, "T", c.withMenu, nullptr),
                  -1);
        EXPECT_EQ(filesIn(m_tmp / "disc/VIDEO_TS"), std::vector<std::string>{});
    }
    // The matching one is found by its exact name.
    std::filesystem::remove_all(program() + "/themes/dvd");
    auto engine = engineWith({{"nomenu", "nomenu"}, {"simple", "Simple"}});
    peru::P<med::CReelforgeThemes> themes = engine->enumerateThemes();
    EXPECT_EQ(themes->getCount(), 2);
    EXPECT_TRUE(themes->getNoMenuTheme());
    // The folder named "Simple" is listed and can be found by that exact name, but it does not
    // count as the simple theme.
    EXPECT_FALSE(themes->getSimpleTheme());
    EXPECT_TRUE(themes->findTheme("Simple"));
}

TEST_F(MissingThemes, AMissingThemesFolderIsTheEnginesError) {
    auto engine = engineWith({}, false);
    try {
        encode(*engine, true);
        FAIL() << "no error";
    } catch (const med::CReelforgeError& e) {
        EXPECT_EQ(e.getCode(), 16);
        EXPECT_NE(std::string(e.getString()).find("themes/dvd"), std::string::npos) << e.getString();
    }
}

// A title with markup and the end of a CDATA section reaches the theme as it is.
TEST_F(DiscEncode, TheDiscTitleReachesTheThemeUnchanged) {
    // "]]>" ends a CDATA section and occurs three times here, twice in a row at the end, so a
    // writer that puts the title into one plain section would produce broken or shortened text.
    const std::string title = "A<b>&]]>x ]]>]]>";
    const std::string job =
        med::addDiscTexts(wxString::FromUTF8(s_job), wxString::FromUTF8(title), "Play").utf8_string();
    // Empty output from xmllint means the job is still well-formed.
    EXPECT_EQ(writertest::xmllint(job), "");
    // The snippet sees the parsed root as r. The label and the texts must be its last two
    // children, and the title is compared after parsing, so how it was escaped does not matter.
    EXPECT_EQ(writertest::judge(job,
                                "print(*[c.tag for c in r][-2:])\n"
                                "print([(t.get('id'), t.text) for t in r.find('texts')])\n"),
              "label texts\n[('disc.title', '" + title + "'), ('button.play', 'Play')]\n");

    peru::P<med::CReelforgeTheme> simple = s_engine->enumerateThemes()->getSimpleTheme();
    ASSERT_TRUE(simple);
    // Only builds the theme's XML, without encoding, so the title can be checked where the menu
    // picks it up.
    const std::string content =
        simple->buildJobXml(wxString::FromUTF8(s_job), "file:///", wxString::FromUTF8(title)).utf8_string();
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(writertest::xmllint(content), "");
    // strip() drops white space around the text inside the theme, so only the title's own
    // characters are compared.
    EXPECT_EQ(writertest::judge(content,
                                "v = r.find(\"menus/menu[@id='main']/background/video\")\n"
                                "print([(t.get('id'), t.text.strip()) for t in v.findall('text')])\n"),
              "[('disc.title', '" + title + "'), ('button.play', 'Play')]\n");
}

}  // namespace
