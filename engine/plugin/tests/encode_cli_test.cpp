// Whole discs from hand-written content XML through the engine's encode export:
// the harness's encode-content command judged by libdvdread, lsdvd and ffmpeg,
// and the export itself for cancelling and failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dvd/tests/TestMedia.h"
#include "engine/core/Error.h"
#include "engine/api/ReelforgeLibrary.h"

namespace {

using dvdtest::readAll;
using dvdtest::runQuiet;
using dvdtest::TempDir;

using dvdtest::filesIn;
using dvdtest::lines;
using dvdtest::SRun;

// Gives the tests a short name for the harness runner. Exit status, standard output and standard
// error come back as separate fields, and many checks below rely on that split: progress and error
// texts are sought in err, reports of the tools in out.
SRun run(const std::string& command, const TempDir& dir) { return dvdtest::runWithErrors(command, dir); }

// libdvdread's notice that no CSS library is installed, and the device-name probes that a
// folder cannot answer.
std::vector<std::string> withoutChatter(const std::string& text) {
    // Static, so the pattern is compiled once and not for each call. It is applied with
    // regex_match, so a line is dropped when the whole of it fits: rows of asterisks, text framed
    // by two asterisks on either side, blank lines, and the named library notices with whatever
    // follows them.
    static const std::regex chatter(
        R"(^\*+$|^\*\*.*\*\*$|^$|^libdvdread: (Encrypted DVD support unavailable|Couldn't find device name).*|)"
        R"(^libdvdnav: (vm: dvd_read_name failed|Can't read name block|DVD disk reports itself with Region mask).*|)"
        R"(^Couldn't read enough bytes for title\.$)");
    std::vector<std::string> out;
    for (auto& line : lines(text)) {
        // The CSS notice is cut from the front before the line is judged, because another message
        // may stand on the same line behind it. Without this step the pattern's trailing wildcard
        // would swallow that message too. With it, "libdvdread: Encrypted DVD support
        // unavailable.X" is judged as "X" and kept, while the bare notice becomes an empty line
        // and is dropped.
        std::string l = std::regex_replace(line, std::regex(R"(^libdvdread: Encrypted DVD support unavailable\.)"), "");
        if (!std::regex_match(l, chatter)) out.push_back(l);
    }
    return out;
}

// Copies the characters byte for byte, with no newline added and no encoding applied, so UTF-8 in
// the XML reaches the disk as written.
void writeText(const std::string& path, const std::string& text) {
    dvdtest::writeAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Two clips in one playlist, no menu: a movie with its sound re-encoded, and a
// track list with a tone described in the content's "infile".
const char* kContent = R"(<reelforge>
  <display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
  <infile>
    <videotracklist id="show" duration="1.5"><track index="0" start="0" duration="1.5"><video src="b.avi"/></track></videotracklist>
    <audio id="tone" src="tone.wav"/>
  </infile>
  <clips>
    <clip id="c1" title="First"><video src="a.avi"/><audio src="a.avi"/></clip>
    <clip id="c2" title="Second"><video src="#show"/><audio src="#tone"/></clip>
  </clips>
  <playlists><playlist id="p1"><play clip="c1"/><play clip="c2"/></playlist></playlists>
  <default-play playlist="p1"/>
  <label>TEST</label>
</reelforge>)";

// Encoding is slow, so the suite encodes one disc once and the tests only inspect it. They must
// not change the disc or depend on each other's order. A test that needs other content makes its
// own TempDir, as the later ones do.
class EncodeContentTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The media have to exist before the encode, and
    // content.xml must lie in the same folder because it names them by bare file names.
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        const TempDir& d = *s_dir;
        // The first movie is deliberately unlike a PAL DVD: 320x240 at 30 frames a second with
        // 44100 Hz PCM sound. The disc is later expected to show 720x576 and 48000 Hz mpeg1 audio,
        // so scaling, rate conversion and resampling all have to happen.
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i "
                             "sine=frequency=300:sample_rate=44100 -t 2 -c:v mpeg4 -c:a pcm_s16le '" + d.file("a.avi") +
                             "'"));
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i smptebars=size=352x288:rate=25 -t 1.5 "
                             "-c:v mpeg4 '" + d.file("b.avi") + "'"));
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=500:sample_rate=48000 -t "
                             "1.5 '" + d.file("tone.wav") + "'"));
        writeText(d.file("content.xml"), kContent);
        // The result is kept for the tests and not asserted here; SetUp judges the status. The
        // folder disc/VIDEO_TS is not made beforehand, so the encode has to create both levels.
        s_encode = new SRun(run(std::string(REELFORGE_CLI_PATH) + " encode-content '" + d.file("content.xml") + "' '" +
                                    d.file("disc/VIDEO_TS") + "'",
                                d));
    }
    static void TearDownTestSuite() {
        delete s_encode;
        delete s_dir;
    }
    // Repeats the status check before each test, so a failed encode shows up with its own output
    // instead of as a puzzling missing file or an empty report.
    void SetUp() override { ASSERT_EQ(s_encode->status, 0) << s_encode->out << s_encode->err; }

    // The folder with the files themselves. The reading tools are given its parent, disc, since
    // that is the root of the DVD.
    static std::string folder() { return s_dir->file("disc/VIDEO_TS"); }

    static TempDir* s_dir;
    // Status and captured output of the one shared encode; the progress lines are read from its
    // err.
    static SRun* s_encode;
};
TempDir* EncodeContentTest::s_dir = nullptr;
SRun* EncodeContentTest::s_encode = nullptr;

TEST_F(EncodeContentTest, WritesExactlyTheFilesOfOneTitleSet) {
    // No menu: the video manager has no VOB, as its information file declares.
    EXPECT_EQ(filesIn(folder()), (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                                           "VTS_01_0.IFO", "VTS_01_1.VOB"}));
    // Progress went to stderr: a line per encoded stream, and the fraction up to the end.
    const std::vector<std::string> err = lines(s_encode->err);
    // Standard error mixes stream lines with progress lines, so those starting with "encoding "
    // are picked out. rfind with position 0 can match at the start alone, which makes it a prefix
    // test.
    std::vector<std::string> streams;
    for (const auto& line : err) {
        if (line.rfind("encoding ", 0) == 0) streams.push_back(line);
    }
    // The order is part of the expectation: clips follow the playlist, and within a clip the video
    // comes before the audio. A line is made of the clip's id, its title and the kind of stream.
    EXPECT_EQ(streams, (std::vector<std::string>{"encoding c1 First video", "encoding c1 First audio",
                                                 "encoding c2 Second video", "encoding c2 Second audio"}));
    EXPECT_NE(std::find(err.begin(), err.end(), "progress 100"), err.end()) << s_encode->err;
}

TEST_F(EncodeContentTest, LsdvdShowsOneTitleWithAChapterPerClip) {
    // lsdvd's report is parsed line by line. Title and chapter lines are collected and compared
    // after the loop, while the format lines are checked as they pass.
    SRun r = run("lsdvd -x '" + s_dir->file("disc") + "'", *s_dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::smatch m;
    std::vector<std::string> titles;
    std::vector<double> chapters;
    for (const auto& line : lines(r.out)) {
        if (std::regex_search(line, m, std::regex(R"(^Title: (\d+), Length: .* Chapters: (\d+))"))) {
            // Title number and chapter count are joined into one string, so a single comparison
            // covers both. One title with two chapters gives "01/02", and a surplus title would
            // add a second entry and fail.
            titles.push_back(m[1].str() + "/" + m[2].str());
        } else if (std::regex_search(line, m, std::regex(R"(^\s+Chapter: \d+, Length: (\d+):(\d+):([\d.]+))"))) {
            // Turns hours, minutes and seconds into seconds: "00:00:02.000" becomes 0 * 3600 + 0 *
            // 60 + 2.0 = 2.0.
            chapters.push_back(std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]));
        } else if (line.find("VTS:") != std::string::npos) {
            EXPECT_NE(line.find("Format: PAL, Aspect ratio: 4/3, Width: 720, Height: 576"), std::string::npos) << line;
        } else if (line.find("Audio: 1,") != std::string::npos) {
            EXPECT_NE(line.find("Format: mpeg1, Frequency: 48000"), std::string::npos) << line;
            EXPECT_NE(line.find("Channels: 2"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(titles, std::vector<std::string>{"01/02"}) << r.out;
    // Fatal, because the next two lines index the vector.
    ASSERT_EQ(chapters.size(), 2u) << r.out;
    // Chapter lengths must match the source clips, 2 s and 1.5 s. The tolerance of 0.1 s equals
    // two and a half PAL frames at 25 a second, which leaves room for rounding to whole frames.
    EXPECT_NEAR(chapters[0], 2.0, 0.1);
    EXPECT_NEAR(chapters[1], 1.5, 0.1);
}

TEST_F(EncodeContentTest, LibdvdreadReadsItWithoutAWarning) {
    SRun r = run(std::string(DVDREAD_CHECK_PATH) + " '" + s_dir->file("disc") + "'", *s_dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    // Status and the FAIL marks come from the checking program, but libdvdread's own complaints go
    // to standard error. What remains there after the harmless notices are removed must be
    // nothing, so a new warning of the library fails the test.
    EXPECT_EQ(withoutChatter(r.err), std::vector<std::string>{}) << r.err;
    EXPECT_NE(r.out.find("title 1 vts 1 ttn 1 chapters 2"), std::string::npos) << r.out;
}

TEST_F(EncodeContentTest, FfmpegDecodesEveryVobWithoutAnError) {
    // Counts the VOBs that were decoded. Without it, a folder holding no VOB would skip the loop
    // body and pass.
    int judged = 0;
    for (const std::string& name : filesIn(folder())) {
        if (name.find(".VOB") == std::string::npos) continue;
        // With "-v error" ffmpeg prints nothing unless decoding goes wrong, and "-f null -"
        // decodes without writing a file. Its messages are redirected into out, so an empty out
        // means a clean decode.
        SRun r = run("ffmpeg -nostdin -v error -i '" + folder() + "/" + name + "' -f null - 2>&1", *s_dir);
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "") << name;
        ++judged;
    }
    EXPECT_EQ(judged, 1);
}

// A title whose first clip is silent: the title still declares the sound its later clip
// carries, as lsdvd and libdvdread read the information file and ffprobe the VOB.
TEST(EncodeContentSound, ATitleStartingWithASilentClipDeclaresTheSoundOfTheNext) {
    TempDir d;
    // This movie gets no audio stream at all, and its clip below has no audio element either. The
    // title therefore cannot learn its sound format from the first clip.
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i smptebars=size=352x288:rate=25 -t 1 "
                         "-c:v mpeg4 '" + d.file("mute.avi") + "'"));
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i "
                         "sine=frequency=440:sample_rate=48000 -t 1 -c:v mpeg4 -c:a pcm_s16le '" + d.file("sound.avi") +
                         "'"));
    writeText(d.file("content.xml"), R"(<reelforge>
  <display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
  <clips>
    <clip id="c1" title="Mute"><video src="mute.avi"/></clip>
    <clip id="c2" title="Sound"><video src="sound.avi"/><audio src="sound.avi"/></clip>
  </clips>
  <playlists><playlist id="p1"><play clip="c1"/><play clip="c2"/></playlist></playlists>
  <default-play playlist="p1"/>
  <label>MUTE</label>
</reelforge>)");
    const SRun encode = run(std::string(REELFORGE_CLI_PATH) + " encode-content '" + d.file("content.xml") + "' '" +
                                d.file("disc/VIDEO_TS") + "'",
                            d);
    ASSERT_EQ(encode.status, 0) << encode.out << encode.err;

    // The sound is checked in two places. lsdvd and the libdvdread check see what the information
    // file declares, and ffprobe further down sees what the VOB holds, so a declaration without a
    // stream, or a stream without one, is caught.
    const SRun lsdvd = run("lsdvd -a '" + d.file("disc") + "'", d);
    ASSERT_EQ(lsdvd.status, 0) << lsdvd.out << lsdvd.err;
    EXPECT_NE(lsdvd.out.find("Audio streams: 01"), std::string::npos) << lsdvd.out;
    EXPECT_NE(lsdvd.out.find("Format: mpeg1, Frequency: 48000"), std::string::npos) << lsdvd.out;

    const SRun check = run(std::string(DVDREAD_CHECK_PATH) + " '" + d.file("disc") + "'", d);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("FAIL"), std::string::npos) << check.out;

    const SRun probe = run("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" +
                               d.file("disc/VIDEO_TS/VTS_01_1.VOB") + "'",
                           d);
    // ffprobe prints the fields in its own order and not in that of the request: codec_name comes
    // first, hence "mp2,audio".
    EXPECT_NE(probe.out.find("mp2,audio"), std::string::npos) << probe.out << probe.err;
}

// ---- failures through the harness -------------------------------------------------

struct SFailure {
    const char* name;
    // The complete XML for the case, written over the previous one before the run.
    std::string content;
    // Output folder relative to the test's directory. It may be followed by a space and further
    // options for the command, as in "out4 --capacity 1000".
    std::string folder;
    // The start of the harness's error line with the number of the error, colon included, so that
    // "error 5:" cannot match a longer number such as 50.
    const char* code;
    // A further piece of text the message has to contain, such as the path of the missing file, so
    // that the user can tell what went wrong.
    std::string named;
};

TEST(EncodeContentErrors, AreReportedAndLeaveNothingBehind) {
    TempDir dir;
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg4 '" +
                         dir.file("a.avi") + "'"));
    const std::string good = R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="16:9"/>
        <clips><clip id="c1"><video src="a.avi"/></clip></clips>
        <playlists><playlist id="p1"><play clip="c1"/></playlist></playlists><default-play playlist="p1"/></reelforge>)";
    // The broken variants are derived from the good content, so each differs from it in one
    // respect and the error can be put down to that. Here the 5 characters of "a.avi" are swapped
    // for a name that does not exist.
    std::string missing = good;
    missing.replace(missing.find("a.avi"), 5, "gone.avi");
    std::string noClips = good;
    // Removes the whole element. The length runs from the start of "<clips>" to the end of
    // "</clips>", whose own 8 characters are added because find returns the position where it
    // begins.
    noClips.replace(noClips.find("<clips>"), noClips.find("</clips>") + 8 - noClips.find("<clips>"), "");
    // The last two cases use good content and fail for outside reasons: a capacity too small for
    // the disc, and an output path below a.avi, which is a regular file and so cannot contain a
    // folder.
    const SFailure cases[] = {
        {"no XML", "<reelforge><clips>", "out1", "error 5:", ""},
        {"no clips", noClips, "out2", "error 0:", "clips"},
        {"missing source", missing, "out3", "error 9:", dir.file("gone.avi")},
        {"capacity", good, "out4 --capacity 1000", "error 18:", "NotEnoughSpaceAvailable"},
        {"unwritable folder", good, "a.avi/VIDEO_TS", "error 9:", "output folder " + dir.file("a.avi/VIDEO_TS")},
    };
    for (const SFailure& c : cases) {
        writeText(dir.file("content.xml"), c.content);
        // The output argument is left unquoted on purpose: in the capacity case the shell must
        // split it into the folder, the option and its value. This works as long as the temporary
        // directory's path has no spaces.
        SRun r = run(std::string(REELFORGE_CLI_PATH) + " encode-content '" + dir.file("content.xml") + "' " +
                         dir.file(c.folder),
                     dir);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.code), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.name << ": " << r.err;
        // Cuts off the options to get the bare folder: "out4 --capacity 1000" gives "out4". Where
        // there is no space, find returns npos and substr keeps the whole string.
        const std::string out = dir.file(c.folder.substr(0, c.folder.find(' ')));
        EXPECT_EQ(filesIn(out), std::vector<std::string>{}) << c.name;
    }
    // Nothing was written beside the content either, and the folders the runs made are gone.
    EXPECT_EQ(filesIn(dir.file("")), (std::vector<std::string>{"a.avi", "content.xml", "stderr.txt"}));
}

// ---- the export ------------------------------------------------------------------

struct SCancel {
    // Number of progress reports of kind 0 seen so far; cancelling raises it.
    int reports = 0;
    // The report, counted from 1, at which the callback starts to answer 0.
    int cancelAt = 0;
};

// Content playing one clip, "a.avi", from its folder.
const char* const kOneClipContent = R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="16:9"/>
        <clips><clip id="c1"><video src="a.avi"/></clip></clips>
        <playlists><playlist id="p1"><play clip="c1"/></playlist></playlists><default-play playlist="p1"/></reelforge>)";

// Makes 50 small frames without sound, enough for several progress reports yet quick to encode. It
// returns false when ffmpeg fails, so callers wrap it in ASSERT_TRUE.
bool writeTwoSecondClip(const std::string& path) {
    return runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v mpeg4 '" +
                    path + "'");
}

// Reports of another kind are let through uncounted. With cancelAt 5 the first four counted
// reports answer 1 and the fifth answers 0. The comparison is "at least", so if the engine asks
// again it gets 0 again.
int cancelling(void* user, const SProgressInfo* info) {
    auto* state = static_cast<SCancel*>(user);
    if (info->kind != 0) return 1;
    return ++state->reports >= state->cancelAt ? 0 : 1;
}

TEST(EncodeExport, ACallbackAnsweringZeroCancelsAndLeavesNoTemporaryFile) {
    reelforge::CReelforgeLibrary library;
    std::string error;
    ASSERT_TRUE(library.load(REELFORGE_PLUGIN_PATH, error)) << error;
    TempDir dir;
    ASSERT_TRUE(writeTwoSecondClip(dir.file("a.avi")));
    const std::string content = kOneClipContent;
    // The values try a stop at the very first report, one a little later, and a limit that two
    // seconds of video are not expected to reach. The last run shows that a callback answering 1
    // throughout lets the same export finish.
    for (int cancelAt : {1, 5, 100000}) {
        const std::string out = dir.file("out" + std::to_string(cancelAt));
        std::filesystem::create_directories(out);
        SCancel state;
        state.cancelAt = cancelAt;
        // The content goes in as text and not as a path, so the folder against which "a.avi" is
        // resolved is passed separately. The state must outlive the call, since the callback
        // writes to it through the user pointer.
        const int32_t result =
            library.encode(content.c_str(), dir.file("").c_str(), out.c_str(), -1, cancelling, &state, nullptr);
        if (cancelAt == 100000) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(filesIn(out), (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                                              "VTS_01_0.IFO", "VTS_01_1.VOB"}));
            continue;
        }
        // The export answers 1 on success and 0 on failure. A cancel counts as a failure, and the
        // reason has to be fetched from getLastError.
        EXPECT_EQ(result, 0) << cancelAt;
        reelforge::IError* e = library.getLastError();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getCode(), 8);
        EXPECT_NE(std::string(e->getWhat()).find("User abort"), std::string::npos) << e->getWhat();
        // The error object is the caller's to release. This comes after the last use of getWhat,
        // whose text is not read again.
        e->destroy();
        // Looks for names containing "temp_" only. That the partial disc itself is removed is the
        // business of the next test.
        for (const std::string& name : filesIn(out)) {
            EXPECT_EQ(name.find("temp_"), std::string::npos) << cancelAt << " " << name;
        }
    }
}

// Unlike SCancel this also remembers whether the late phase was reached, so the test can tell a
// cancel during authoring from an earlier failure.
struct SAuthoringCancel {
    bool authoring = false;
    int reports = 0;
};

// Answers 0 at the second report once the encoding share (0.8) is done: the disc is being authored.
int cancellingWhileAuthoring(void* user, const SProgressInfo* info) {
    auto* state = static_cast<SAuthoringCancel*>(user);
    // The bound lies a little above the encoding share of 0.8, so a report right at the border
    // does not count as authoring. The first report past 0.85 is answered with 1 and the next with
    // 0, which lets some authoring happen before the abort.
    if (info->kind != 0 || info->progress < 0.85) return 1;
    state->authoring = true;
    return ++state->reports >= 2 ? 0 : 1;
}

TEST(EncodeExport, AnAbortWhileAuthoringTakesThePartialDiscAway) {
    reelforge::CReelforgeLibrary library;
    std::string error;
    ASSERT_TRUE(library.load(REELFORGE_PLUGIN_PATH, error)) << error;
    TempDir dir;
    ASSERT_TRUE(writeTwoSecondClip(dir.file("a.avi")));
    const std::string content = kOneClipContent;
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    // A file that was there before the export. It separates removing what the export wrote from
    // emptying the folder.
    writeText(out + "/keep.txt", "the user's");
    SAuthoringCancel state;
    EXPECT_EQ(library.encode(content.c_str(), dir.file("").c_str(), out.c_str(), -1, cancellingWhileAuthoring, &state,
                             nullptr),
              0);
    // The result 0 alone would also fit a failure during encoding. The flag proves that the
    // progress had passed the threshold before the export ended.
    EXPECT_TRUE(state.authoring);
    reelforge::IError* e = library.getLastError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getCode(), 8);
    e->destroy();
    // No partial VOB or information file stays, and what was there before is kept.
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"keep.txt"});
}

// ---- a job through a disc theme --------------------------------------------------

// A theme with one menu page: a background movie, its highlight subpicture drawn
// from the same movie, and a button per playlist entry.
const char* kMenuTheme = R"(<theme order="1"><name>Menu</name>
<default-play menu="main0"/>
<menus default="main0">
 <menu-template id="main" playlist="main">
  <background>
    <video src="menu.avi"/>
    <subpicture src="menu.avi"><rgb-index-map><entry rgb="#000000"/><entry rgb="#ffffff"/></rgb-index-map></subpicture>
  </background>
  <button-navigation default="movie0">
   <button id="movie0"><rect x="0.1" y="0.1" width="0.3" height="0.1"/><color-scheme index="0"/>
     <action key="enter"><play item="movie0"/></action><action key="down"><select><option button="movie1"/></select></action></button>
   <button id="movie1"><rect x="0.1" y="0.3" width="0.3" height="0.1"/><color-scheme index="0"/>
     <action key="enter"><play item="movie1"/></action><action key="up"><select><option button="movie0"/></select></action></button>
  </button-navigation>
  <palette><entry rgb="#ffffff"/><entry rgb="#ff0000"/></palette>
  <color-schemes><color-scheme><entry index="0" alpha="0"/><entry index="1" alpha="15"/></color-scheme></color-schemes>
 </menu-template>
</menus></theme>)";

// The job has no menu of its own. Its playlist id "main" is what the theme's template refers to,
// and the two entries marked as menu entries correspond in order to the theme's items movie0 and
// movie1. The second clip is silent.
const char* kJob = R"(<reelforge-content>
 <display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
 <clips>
  <clip id="c1" title="First"><video src="a.avi"/><audio src="a.avi"/></clip>
  <clip id="c2" title="Second"><video src="b.avi"/></clip>
 </clips>
 <playlists><playlist id="main"><play clip="c1" menu-entry="true"/><play clip="c2" menu-entry="true"/></playlist></playlists>
 <label>MENU TEST</label>
</reelforge-content>)";

TEST(EncodeJob, ThroughAThemeTheMenuPlaysTheChosenChapter) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("themes/menu"));
    std::filesystem::create_directories(dir.file("tmp"));
    // The white box lies over the first button. Its rect of 0.1, 0.1, 0.3 and 0.1 on a 720x576
    // frame gives x = 72, y = 57.6, width = 216 and height = 57.6, and the heights round to 58.
    // The theme's index map then separates the box from the black ground for the highlight.
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=black:size=720x576:rate=25,"
                         "drawbox=x=72:y=58:w=216:h=58:color=white:t=fill -t 1 -c:v mpeg4 -q:v 2 '" +
                         dir.file("themes/menu/menu.avi") + "'"));
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                         "sine=frequency=300:sample_rate=48000 -t 2 -c:v mpeg4 -c:a pcm_s16le '" + dir.file("a.avi") +
                         "'"));
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i smptebars=size=352x288:rate=25 -t 1.5 "
                         "-c:v mpeg4 '" + dir.file("b.avi") + "'"));
    writeText(dir.file("themes/menu/theme.xml"), kMenuTheme);
    writeText(dir.file("job.xml"), kJob);
    const std::string disc = dir.file("disc");
    // TMPDIR points to an empty folder of the test, so that anything the theme step leaves behind
    // can be seen there without touching the system's temporary folder.
    SRun r = run("TMPDIR='" + dir.file("tmp") + "' " + REELFORGE_CLI_PATH + " encode '" + dir.file("job.xml") + "' '" +
                     disc + "/VIDEO_TS' --theme menu --themes '" + dir.file("themes") + "'",
                 dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The theme's temporary folder is gone.
    EXPECT_EQ(filesIn(dir.file("tmp")), std::vector<std::string>{});
    // The menu page is encoded like a clip under the template's id plus its index, main0. It has
    // no title, which is why two spaces stand before "video".
    EXPECT_NE(r.err.find("encoding main0  video"), std::string::npos) << r.err;

    SRun check = run(std::string(DVDREAD_CHECK_PATH) + " '" + disc + "'", dir);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(withoutChatter(check.err), std::vector<std::string>{}) << check.err;
    // The theme has a single menu page, so the video manager's menu consists of one cell.
    EXPECT_NE(check.out.find("vmgm cells 1"), std::string::npos) << check.out;

    // Button 1 plays the title from its start, button 2 its second chapter; both come back.
    const std::vector<std::pair<int, std::vector<std::string>>> walks = {
        {1, {"vmgm", "press 1 of 2", "title 1 chapter 1", "title 1 chapter 2", "vmgm", "end"}},
        {2, {"vmgm", "press 2 of 2", "title 1 chapter 2", "vmgm", "end"}},
    };
    for (const auto& [button, expected] : walks) {
        // Plays the disc through libdvdnav and presses the given button at the menu. This tests
        // the navigation commands as a player would run them, which the structure checks above
        // cannot do.
        SRun walk = run(std::string(DVDNAV_WALK_PATH) + " '" + disc + "' " + std::to_string(button), dir);
        ASSERT_EQ(walk.status, 0) << walk.out << walk.err;
        std::vector<std::string> trace;
        for (const auto& line : withoutChatter(walk.out)) {
            // Lines reading "fp" are left out, so the expected walks can begin at the menu.
            if (line != "fp") trace.push_back(line);
        }
        EXPECT_EQ(trace, expected) << walk.out;
    }

    // A job that fails leaves nothing in the temporary folder or the output folder either.
    std::string broken = kJob;
    // The name occurs once in the job, so the first clip stays intact and just the second one
    // loses its source.
    broken.replace(broken.find("b.avi"), 5, "gone.avi");
    writeText(dir.file("broken.xml"), broken);
    // Uses the same temporary folder as the successful run, which was found empty above, so
    // whatever shows up there now comes from the failure.
    SRun failed = run("TMPDIR='" + dir.file("tmp") + "' " + REELFORGE_CLI_PATH + " encode '" + dir.file("broken.xml") +
                          "' '" + dir.file("failed") + "' --theme menu --themes '" + dir.file("themes") + "'",
                      dir);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("gone.avi"), std::string::npos) << failed.err;
    EXPECT_EQ(filesIn(dir.file("tmp")), std::vector<std::string>{});
    EXPECT_EQ(filesIn(dir.file("failed")), std::vector<std::string>{});

    // The menu carries its highlight subpicture; every VOB decodes cleanly.
    SRun streams = run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + disc +
                           "/VIDEO_TS/VIDEO_TS.VOB'",
                       dir);
    // "dvd_subtitle" is ffprobe's codec name for a DVD subpicture stream, the overlay in which a
    // player highlights the buttons.
    EXPECT_NE(streams.out.find("dvd_subtitle"), std::string::npos) << streams.out;
    for (const char* name : {"VIDEO_TS.VOB", "VTS_01_1.VOB"}) {
        SRun decode = run("ffmpeg -nostdin -v error -i '" + disc + "/VIDEO_TS/" + name + "' -f null - 2>&1", dir);
        EXPECT_EQ(decode.out, "") << name;
        EXPECT_EQ(decode.err, "") << name;
    }
}

// ---- the shipped themes ------------------------------------------------------------

// Two movies on the main playlist, both scenes, with the texts the editor writes.
const char* kEditorJob = R"(<reelforge-content>
 <display-system format="dvd" norm="pal" aspect-ratio="16:9"/>
 <clips>
  <clip id="movie0" title="First"><video src="a.avi"/><audio src="a.avi"/></clip>
  <clip id="movie1" title="Second"><video src="b.avi"/></clip>
 </clips>
 <playlists><playlist id="main"><play clip="movie0" menu-entry="true"/><play clip="movie1" menu-entry="true"/></playlist></playlists>
 <label>SHIPPED</label>
 <texts><text id="disc.title">Shipped themes</text><text id="button.play">Play</text></texts>
</reelforge-content>)";

// The movies and the job are shared, but each test encodes its own disc because the theme differs.
// The disc folders are named after the theme and lie side by side in the shared directory, so a
// new test needs a name of its own.
class ShippedThemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        const TempDir& d = *s_dir;
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                             "sine=frequency=300:sample_rate=48000 -t 2 -c:v mpeg4 -c:a pcm_s16le '" + d.file("a.avi") +
                             "'"));
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i smptebars=size=352x288:rate=25 -t 1.5 "
                             "-c:v mpeg4 '" + d.file("b.avi") + "'"));
        writeText(d.file("job.xml"), kEditorJob);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // The job through a shipped theme, found where the harness finds it.
    static SRun encode(const char* theme, const std::string& disc) {
        return run(std::string(REELFORGE_CLI_PATH) + " encode '" + s_dir->file("job.xml") + "' '" + disc +
                       "/VIDEO_TS' --theme " + theme,
                   *s_dir);
    }
    // The buttons are a list separated by spaces and go to the walker unquoted, so "2 2" arrives
    // as two presses and an empty string as none.
    static std::vector<std::string> walk(const std::string& disc, const std::string& buttons) {
        SRun r = run(std::string(DVDNAV_WALK_PATH) + " '" + disc + "' " + buttons, *s_dir);
        // Not fatal, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one. Callers therefore check the length of the trace before they
        // index it.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> trace;
        for (const auto& line : withoutChatter(r.out)) {
            if (line != "fp") trace.push_back(line);
        }
        return trace;
    }
    // Checks that hold for a disc with or without a menu, so both theme tests use it. The
    // expectations are not fatal, which lets one run show the complaints of all the tools
    // together.
    static void expectCleanDisc(const std::string& disc) {
        SRun check = run(std::string(DVDREAD_CHECK_PATH) + " '" + disc + "'", *s_dir);
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out.find("FAIL"), std::string::npos) << check.out;
        EXPECT_EQ(withoutChatter(check.err), std::vector<std::string>{}) << check.err;
        SRun lsdvd = run("lsdvd '" + disc + "'", *s_dir);
        EXPECT_EQ(lsdvd.status, 0) << lsdvd.out << lsdvd.err;
        EXPECT_NE(lsdvd.out.find("Title: 01"), std::string::npos) << lsdvd.out;
        // Every VOB present is a valid file: no empty one stands in for a missing menu.
        for (const std::string& name : filesIn(disc + "/VIDEO_TS")) {
            if (name.find(".VOB") == std::string::npos) continue;
            SRun probe = run("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + disc + "/VIDEO_TS/" +
                                 name + "'",
                             *s_dir);
            // "mpeg" is ffprobe's name for an MPEG program stream, the container of a VOB. A file
            // of zero bytes has no recognisable format and would give an error instead.
            EXPECT_EQ(probe.out, "mpeg\n") << name;
            EXPECT_EQ(probe.err, "") << name;
            SRun decode = run("ffmpeg -nostdin -v error -i '" + disc + "/VIDEO_TS/" + name + "' -f null - 2>&1", *s_dir);
            EXPECT_EQ(decode.out, "") << name;
            EXPECT_EQ(decode.err, "") << name;
        }
    }

    static TempDir* s_dir;
};
TempDir* ShippedThemeTest::s_dir = nullptr;

TEST_F(ShippedThemeTest, SimpleReachesTheMainMenuPlaysTheTitleAndAChosenScene) {
    const std::string disc = s_dir->file("simple");
    SRun r = encode("simple", disc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectCleanDisc(disc);
    // The main menu lives in the video manager's VOB.
    EXPECT_GT(std::filesystem::file_size(disc + "/VIDEO_TS/VIDEO_TS.VOB"), 0u);
    // "Play" plays the title from its start and comes back to the menu.
    EXPECT_EQ(walk(disc, "1"),
              (std::vector<std::string>{"vmgm", "press 1 of 3", "title 1 chapter 1", "title 1 chapter 2", "vmgm", "end"}));
    // "Scenes", then the second scene: the title from its second chapter.
    const std::vector<std::string> scene = walk(disc, "2 2");
    // Guards the four indexed reads below. What the walk shows after the chosen scene is left
    // open.
    ASSERT_GE(scene.size(), 4u);
    EXPECT_EQ(scene[0], "vmgm");
    EXPECT_EQ(scene[1], "press 2 of 3");
    // The number of buttons on the scene page is not fixed by the test, so just the beginning is
    // compared; the main menu's three buttons are checked exactly in the line above.
    EXPECT_EQ(scene[2].rfind("press 2 of ", 0), 0u) << scene[2];
    EXPECT_EQ(scene[3], "title 1 chapter 2");
}

TEST_F(ShippedThemeTest, NoMenuPlaysTheMovieAtOnce) {
    const std::string disc = s_dir->file("nomenu");
    SRun r = encode("nomenu", disc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectCleanDisc(disc);
    EXPECT_FALSE(std::filesystem::exists(disc + "/VIDEO_TS/VIDEO_TS.VOB"));
    // The title starts at once and, with no menu to return to, plays again.
    const std::vector<std::string> trace = walk(disc, "");
    // The title repeats, so the trace may go on for longer than is of interest. Three entries
    // suffice: both chapters, then chapter 1 again as proof of the restart.
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 3),
              (std::vector<std::string>{"title 1 chapter 1", "title 1 chapter 2", "title 1 chapter 1"}));
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "vmgm"), trace.end());
}


// ---- references with unusual names -----------------------------------------------

// The centre of the frame at a time of a VOB, as "r g b".
std::string centreColour(const std::string& vob, double seconds, const TempDir& dir) {
    // The crop takes a 64x64 square from the middle and the scaling averages it to a single pixel,
    // which evens out coding noise. That pixel leaves ffmpeg as three raw bytes, and od prints
    // them as decimal numbers.
    SRun r = run("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + vob +
                     "' -frames:v 1 -vf crop=64:64,scale=1:1 -pix_fmt rgb24 -f rawvideo - | od -An -tu1",
                 dir);
    std::istringstream in(r.out);
    int red = -1, green = -1, blue = -1;
    in >> red >> green >> blue;
    // Dividing by 64 leaves four steps per channel, so small colour shifts from the encoding do
    // not matter: 250 gives 3 and 12 gives 0. If no frame was decoded, the initial -1 values also
    // divide to 0, and "0 0 0" matches none of the colours the test expects.
    return std::to_string(red / 64) + " " + std::to_string(green / 64) + " " + std::to_string(blue / 64);
}

// The mean volume in dB of a stretch of a VOB's sound; -1000 when there is none.
double meanVolume(const std::string& vob, double from, double length, const TempDir& dir) {
    // The log level is left at its default here, because volumedetect writes its result to
    // standard error as information and "-v error" would hide it.
    SRun r = run("ffmpeg -nostdin -ss " + std::to_string(from) + " -t " + std::to_string(length) + " -i '" + vob +
                     "' -vn -af volumedetect -f null -",
                 dir);
    std::smatch m;
    // The value is far below real levels, so a comparison such as "greater than -30" fails by
    // itself when there is no sound.
    if (!std::regex_search(r.err, m, std::regex(R"(mean_volume: (-?[\d.]+) dB)"))) return -1000.0;
    return std::stod(m[1]);
}

// A picture and a clip in folders whose names hold spaces, '#', '%', '?', ';', '&' and letters
// beyond ASCII, referenced both raw (as the job writers write them) and percent-encoded; the
// animations, the themes and the output folder have such names too.
TEST(EncodeJob, ReferencesWithUnusualNamesWorkRawAndEscaped) {
    TempDir dir;
    // The "%41" is part of the real folder name. If a raw reference were percent-decoded it would
    // turn into "A", and the folder "50A" does not exist, so such a mistake surfaces as a missing
    // file.
    const std::string media = dir.file("media #6 50%41 \xC3\xBC;a&b?");
    const std::string animations = dir.file("anim #6 %25 \xC3\xA4");
    const std::string themes = dir.file("themes #6 \xC3\xA9");
    // The literal is split after some bytes because a hex escape takes in as many hex digits as
    // follow. Without the break, the letter c after \xAF would be read as part of the escape.
    const std::string picture = media + "/bild #6 \xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xC3\x9F.png";
    const std::string clip = media + "/clip #6 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.mp4";
    std::filesystem::create_directories(media);
    std::filesystem::create_directories(dir.file("tmp"));
    // Copying a directory without options takes the files directly in it and no subfolders. The
    // themes are folders within a folder, hence the recursive option on the next line.
    std::filesystem::copy(std::string(VL_DATA_DIR) + "/animations", animations);
    std::filesystem::copy(std::string(VL_DATA_DIR) + "/themes/dvd", themes, std::filesystem::copy_options::recursive);
    // ffmpeg reads '%' in an output name as a pattern: the media are made under plain names.
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=lime:size=320x240 -frames:v 1 '" +
                         dir.file("p.png") + "'"));
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=red:size=320x240:rate=25 -f lavfi -i "
                         "sine=frequency=440:sample_rate=48000 -t 1 -c:v mpeg4 -c:a aac '" + dir.file("c.mp4") + "'"));
    std::filesystem::rename(dir.file("p.png"), picture);
    std::filesystem::rename(dir.file("c.mp4"), clip);

    // Builds a file URI and encodes each byte that is not a letter, a digit or one of the listed
    // marks. The loop variable is unsigned so that bytes above 127 are valid for isalnum and shift
    // correctly: 0xC3 gives hex[12] and hex[3], that is "%C3". A real "%" becomes "%25", so
    // "50%41" turns into "50%2541" and decodes back to the true name.
    const auto escaped = [](const std::string& path) {
        static const char* hex = "0123456789ABCDEF";
        std::string uri = "file://";
        for (unsigned char c : path) {
            if (std::isalnum(c) || std::strchr("/-._~", c)) {
                uri += static_cast<char>(c);
            } else {
                uri += '%';
                uri += hex[c >> 4];
                uri += hex[c & 15];
            }
        }
        return uri;
    };
    // As attribute text of the job: '&' is written as an entity.
    const auto raw = [](const std::string& path) {
        // Nothing is percent-encoded here; "#", "%" and spaces stay as they are. The entity
        // concerns XML alone, and the parser turns "a&amp;b" back into "a&b" before the path is
        // looked at.
        std::string uri = "file://";
        for (char c : path) uri += c == '&' ? std::string("&amp;") : std::string(1, c);
        return uri;
    };
    // One half-second picture, shown through an animation that takes the image as its "first"
    // input. The strings go into the attributes unchanged, so they must already have passed
    // through raw or escaped.
    const auto pictureTrack = [&](int index, double start, const std::string& animation, const std::string& first) {
        return "<track index=\"" + std::to_string(index) + "\" start=\"" + std::to_string(start) +
               "\" duration=\"0.5\"><filter src=\"" + animation + "\" duration=\"0.5\"><uri name=\"first\" value=\"" +
               first + "\"/><float name=\"rotation\" value=\"0.000000\"/></filter></track>";
    };
    // The order makes each kind of reference recognisable by time: the raw clip at 0 to 1 s, the
    // raw picture to 1.5 s, the escaped picture to 2 s and the escaped clip to 3 s. If one kind
    // fails, the matching stretch of the title shows it.
    const std::string job =
        "<reelforge-content><display-system format=\"dvd\" norm=\"pal\" aspect-ratio=\"4:3\"/><infile>"
        "<videotracklist id=\"pictures\" duration=\"1\">" +
        pictureTrack(0, 0.0, raw(animations + "/picture.m3danim"), raw(picture)) +
        pictureTrack(1, 0.5, escaped(animations + "/picture.m3danim"), escaped(picture)) +
        "</videotracklist></infile><clips>"
        "<clip id=\"c1\" title=\"Raw\"><video src=\"" + raw(clip) + "\"/><audio src=\"" + raw(clip) + "\"/></clip>"
        "<clip id=\"c2\" title=\"Pictures\"><video src=\"#pictures\"/></clip>"
        "<clip id=\"c3\" title=\"Escaped\"><video src=\"" + escaped(clip) + "\"/><audio src=\"" + escaped(clip) +
        "\"/></clip></clips><playlists><playlist id=\"main\"><play clip=\"c1\" menu-entry=\"true\"/>"
        "<play clip=\"c2\" menu-entry=\"true\"/><play clip=\"c3\" menu-entry=\"true\"/></playlist></playlists>"
        "<label>ODD NAMES</label><texts><text id=\"disc.title\">Odd names</text></texts></reelforge-content>";
    writeText(media + "/job #6.xml", job);

    const std::string disc = dir.file("out #6 \xC3\xBC \xC3\xA9");
    // The paths are set in single quotes, so the shell leaves spaces, ";", "&", "?" and "#" alone.
    // The quoting holds because none of the chosen names contains a single quote.
    SRun r = run("TMPDIR='" + dir.file("tmp") + "' " + REELFORGE_CLI_PATH + " encode '" + media + "/job #6.xml' '" +
                     disc + "/VIDEO_TS' --theme nomenu --themes '" + themes + "'",
                 dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(filesIn(dir.file("tmp")), std::vector<std::string>{});

    SRun check = run(std::string(DVDREAD_CHECK_PATH) + " '" + disc + "'", dir);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("FAIL"), std::string::npos) << check.out;
    EXPECT_EQ(withoutChatter(check.err), std::vector<std::string>{}) << check.err;
    EXPECT_NE(check.out.find("title 1 vts 1 ttn 1 chapters 3"), std::string::npos) << check.out;
    SRun lsdvd = run("lsdvd '" + disc + "'", dir);
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.err;
    EXPECT_NE(lsdvd.out.find("Chapters: 03"), std::string::npos) << lsdvd.out;
    for (const std::string& name : filesIn(disc + "/VIDEO_TS")) {
        if (name.find(".VOB") == std::string::npos) continue;
        SRun probe = run("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + disc + "/VIDEO_TS/" + name +
                             "'",
                         dir);
        EXPECT_EQ(probe.out, "mpeg\n") << name;
        EXPECT_EQ(probe.err, "") << name;
    }

    EXPECT_NE(lsdvd.out.find("Audio streams: 01"), std::string::npos) << lsdvd.out;

    // The clip (red, with its tone), the pictures (green, both halves), the clip again.
    const std::string vob = disc + "/VIDEO_TS/VTS_01_1.VOB";
    // The sample times lie well inside the four stretches, away from the cuts at 1, 1.5 and 2 s.
    // Full red comes out as "3 0 0" and full green as "0 3 0".
    EXPECT_EQ(centreColour(vob, 0.5, dir), "3 0 0");
    EXPECT_EQ(centreColour(vob, 1.2, dir), "0 3 0");
    EXPECT_EQ(centreColour(vob, 1.7, dir), "0 3 0");
    EXPECT_EQ(centreColour(vob, 2.5, dir), "3 0 0");
    // Both stretches, 0.2 to 0.8 s and 2.2 to 2.8 s, lie inside the clips with the tone. A silent
    // track would measure far below -30 dB, so the sound must have been found through the raw and
    // the escaped reference alike.
    EXPECT_GT(meanVolume(vob, 0.2, 0.6, dir), -30.0);
    EXPECT_GT(meanVolume(vob, 2.2, 0.6, dir), -30.0);
}

// ---- stopping an encode by signal --------------------------------------------------

class EncodeSignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        // Long enough that the signal always comes while the clip is being encoded.
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                             "sine=frequency=300:sample_rate=48000 -t 120 -c:v mpeg4 -c:a pcm_s16le '" +
                             s_dir->file("long.avi") + "'"));
        writeText(s_dir->file("job.xml"), R"(<reelforge-content>
 <display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
 <clips><clip id="c1" title="Long"><video src="long.avi"/><audio src="long.avi"/></clip></clips>
 <playlists><playlist id="main"><play clip="c1" menu-entry="true"/></playlist></playlists>
 <label>LONG</label>
</reelforge-content>)");
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static TempDir* s_dir;
};
TempDir* EncodeSignalTest::s_dir = nullptr;

TEST_F(EncodeSignalTest, SigintAndSigtermStopTheEncodeAndLeaveNothingBehind) {
    struct SCase {
        int signal;
        // Expected exit status, by the shell convention of 128 plus the signal number: SIGINT is 2
        // and gives 130, SIGTERM is 15 and gives 143.
        int status;
        // Whether the output folder, with a file in it, is there before the run. It decides if the
        // folder must survive or vanish afterwards.
        bool folderExisted;
    };
    const SCase cases[] = {{SIGINT, 130, false}, {SIGTERM, 143, false}, {SIGINT, 130, true}};
    int n = 0;
    for (const SCase& c : cases) {
        const std::string tmp = s_dir->file("tmp" + std::to_string(n));
        // The counter is raised here, after its use for tmp, so both names of one case carry the
        // same number, for example "tmp0" and "run 0 #".
        const std::string top = s_dir->file("run " + std::to_string(n++) + " #");
        std::filesystem::create_directories(tmp);
        if (c.folderExisted) {
            std::filesystem::create_directories(top + "/out/VIDEO_TS");
            writeText(top + "/out/VIDEO_TS/keep.txt", "the user's");
        }
        // Lies beside the temporary folder and not in it, since that folder is expected to be
        // empty at the end.
        const std::string errFile = tmp + ".err";
        // "exec" replaces the shell by env, and env in turn is replaced by the harness. The
        // process id from fork is thus that of the harness itself; with a shell in between, the
        // signal would reach the shell instead.
        const std::string command = "exec env TMPDIR='" + tmp + "' " + REELFORGE_CLI_PATH + " encode '" +
                                    s_dir->file("job.xml") + "' '" + top + "/out/VIDEO_TS' --theme nomenu >/dev/null 2>'" +
                                    errFile + "'";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit ends the child at once, without running the exit
            // handlers and flushing the buffers inherited from the test process.
            _exit(127);
        }
        // The signal comes once the clip's encoding has started.
        bool encoding = false;
        int status = 0;
        pid_t ended = 0;
        // Polls every 50 ms, up to 1200 times, so about 60 s at most. It stops early when the
        // harness has ended by itself.
        for (int i = 0; i < 1200 && !encoding && ended == 0; ++i) {
            const std::vector<uint8_t> err = readAll(errFile);
            // The newline belongs to the search, as "progress 1" alone would also match "progress
            // 10". The whole file is read again each time, so the line is found even if later ones
            // have followed it.
            encoding = std::string(err.begin(), err.end()).find("progress 1\n") != std::string::npos;
            // WNOHANG returns 0 while the child runs. Once it returns the process id the child has
            // been reaped, so the id must not be signalled or waited for again; the tests of ended
            // below see to that.
            if (!encoding) ended = ::waitpid(pid, &status, WNOHANG);
            if (!encoding && ended == 0) ::usleep(50000);
        }
        EXPECT_TRUE(encoding) << c.signal;
        if (ended == 0) ::kill(pid, c.signal);
        // The stop comes at the engine's next progress call; a sanitized build on a busy
        // machine can take seconds to get there.
        for (int i = 0; i < 600 && ended == 0; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0) ::usleep(50000);
        }
        // After 600 polls of 50 ms the child is killed outright. The blocking waitpid then
        // collects it, so no encode keeps running into the next case.
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running 30 s after signal " << c.signal;
            continue;
        }
        // Read again after the child has ended, so the message about the signal, which is written
        // last, is included.
        const std::vector<uint8_t> errBytes = readAll(errFile);
        const std::string err(errBytes.begin(), errBytes.end());
        // The harness has to catch the signal, clean up and exit by itself. A process killed by
        // the signal's default action would not count as exited, and its status would hold no exit
        // code.
        ASSERT_TRUE(WIFEXITED(status)) << c.signal << ": " << err;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
        EXPECT_NE(err.find("stopped by signal " + std::to_string(c.signal)), std::string::npos) << err;
        // Neither the theme's temporary folder nor any file of the engine is left.
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << c.signal;
        if (c.folderExisted) {
            EXPECT_EQ(filesIn(top + "/out/VIDEO_TS"), std::vector<std::string>{"keep.txt"});
        } else {
            // The run had to create top, out and VIDEO_TS, so it must take away the whole chain
            // and not just the innermost folder.
            EXPECT_FALSE(std::filesystem::exists(top)) << c.signal << ": " << filesIn(top + "/out/VIDEO_TS").size();
        }
    }
}

}  // namespace
