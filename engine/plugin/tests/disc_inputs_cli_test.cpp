// A disc job tried through the harness as a user would: its inputs checked before anything
// is encoded, the theme's intro titled from the job, estimates that agree with encoding, the
// program's own themes, and description inputs for render-m3danim.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using SRun = peru_test::SChildRun;

// DATA_OUTPUT_DIR must end in a slash, since the names are appended directly. kAnimations keeps a
// trailing slash for the same reason.
const std::string kThemes = std::string(DATA_OUTPUT_DIR) + "themes/dvd";
const std::string kAnimations = std::string(DATA_OUTPUT_DIR) + "animations/";
// The dash and the accented letter take the title through the job, the theme and the drawing as
// UTF-8. It must hold no XML markup characters, because job() inserts it unescaped.
constexpr const char* kTitle = "Summer trip 2024 – Été";

// Errors and warnings are merged into the output so that the tests can search for them. Where the
// arguments end in "> file", both streams go into that file and the returned output stays empty.
SRun cli(const std::string& arguments) { return peru_test::runHarness(REELFORGE_CLI_PATH, arguments + " 2>&1"); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The centre pixel of a picture as ffmpeg reads it.
std::array<int, 3> centre(const std::string& picture) {
    // The crop leaves one pixel, written as three raw bytes, which od prints as unsigned decimals
    // for sscanf.
    const SRun read = peru_test::runChild("ffmpeg -v error -i '" + picture +
                                          "' -vf crop=1:1:iw/2:ih/2 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
    // The -1 values stay when ffmpeg yields nothing. An upper bound alone would accept them, so
    // callers also need a lower bound on some channel.
    std::array<int, 3> rgb{-1, -1, -1};
    std::sscanf(read.output.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// A job as the editor writes it: pictures of three seconds each through the shipped picture
// description, named as given (relative ones from the job's folder), under music.
std::string job(const std::vector<std::string>& pictures, const std::string& music, const std::string& title = kTitle,
                const std::string& clip = "") {
    // Two pictures give 6 s; one picture and a clip give 5 s.
    const double seconds = 3.0 * pictures.size() + (clip.empty() ? 0 : 2);
    std::string tracks;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The cast to int matters: with size_t the subtraction would wrap round to a huge number.
        // The first picture gets index -100000, the second -99999. Picture names go in unescaped
        // and unresolved, while the description's path is absolute.
        tracks += "<track index=\"" + std::to_string(int(i) - 100000) + "\" start=\"" + std::to_string(3 * i) +
                  "\" duration=\"3\"><filter src=\"file://" + kAnimations +
                  "picture.m3danim\" duration=\"3\"><uri name=\"first\" value=\"" + pictures[i] +
                  "\"/><float name=\"rotation\" value=\"0\"/></filter></track>";
    }
    if (!clip.empty()) {
        // The clip starts where the last picture ends: after one picture it runs from 3 to 5 s,
        // which matches the 2 s added to the total.
        tracks += "<track index=\"-90000\" start=\"" + std::to_string(3 * pictures.size()) +
                  "\" duration=\"2\"><video src=\"" + clip + "\" starttime=\"0\" duration=\"2\"/></track>";
    }
    // One string serves both track lists and the sound, so the music stops with the pictures.
    const std::string length = std::to_string(seconds);
    // The parts are joined by id: the playlist plays movie0, which takes its picture from
    // #movietrack0 and its sound from #audiotrack0. Renaming one end breaks the chain.
    return "<reelforge-content><display-system format=\"dvd\" norm=\"pal\" aspect-ratio=\"16:9\"/><infile>"
           "<videotracklist id=\"movietrack0\" duration=\"" + length + "\">" + tracks +
           "</videotracklist><audiotracklist id=\"audiotrack0\" duration=\"" + length +
           "\"><track index=\"0\" start=\"0\" duration=\"" + length + "\"><audio starttime=\"0\" duration=\"" + length +
           "\" src=\"" + music + "\"/></track></audiotracklist></infile>"
           "<clips><clip id=\"movie0\" title=\"Trip\"><video src=\"#movietrack0\"/><audio src=\"#audiotrack0\"/>"
           "</clip></clips><playlists><playlist id=\"main\"><play clip=\"movie0\" menu-entry=\"true\"/></playlist>"
           "</playlists><label>TRIP</label><texts><text id=\"disc.title\">" + title +
           "</text><text id=\"button.play\">Play the show</text></texts></reelforge-content>";
}

// Pictures, a PPM, a text file named as a picture, music and an empty MP3, shared by the tests.
class DiscInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new peru_test::CTempFolder;
        const std::string f = folder->path() + "/";
        // Joined by && so that a failing step ends the chain with a bad status. The music lasts 8
        // s, longer than the 5 or 6 s that the jobs take from it. The last command writes nothing
        // and so leaves a file of zero bytes.
        const SRun made = peru_test::runChild(
            "ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240 -frames:v 1 '" + f + "red.jpg' && "
            "ffmpeg -v error -y -f lavfi -i color=c=blue:s=320x240 -frames:v 1 '" + f + "blue.png' && "
            "ffmpeg -v error -y -f lavfi -i color=c=green:s=320x240 -frames:v 1 '" + f + "green.ppm' && "
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=8 -c:a libmp3lame '" + f + "music.mp3' && "
            "echo 'not a picture' > '" + f + "notes.jpg' && : > '" + f + "empty.mp3' 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // Builds the path and creates nothing, so it also serves for output folders that must not
    // exist yet.
    static std::string file(const std::string& name) { return folder->path() + "/" + name; }
    // The temporary stream closes at the end of its statement, so the text is on disk before a
    // command is given the path. Jobs land beside the pictures, which is what makes their relative
    // names resolve. An existing file is overwritten.
    static std::string write(const std::string& name, const std::string& text) {
        std::ofstream(file(name)) << text;
        return file(name);
    }

    static peru_test::CTempFolder* folder;
};

peru_test::CTempFolder* DiscInputs::folder = nullptr;

TEST_F(DiscInputs, EachBadInputFailsBeforeEncodingNamingTheFileAndLeavesNothing) {
    // Two pictures, 6 s of movie. The job itself is sound, so the cases that use it must fail on
    // the output folder or the capacity.
    const std::string good = write("good.xml", job({"red.jpg", "blue.png"}, "music.mp3"));
    // The job files are written while this table is initialised, before the first command runs.
    // Each case has its own output folder, so a folder left by one cannot be mistaken for
    // another's. The capacity case needs 26 * 172700 = 4490200 bytes.
    const struct {
        std::string job, output, capacity, expected;
    } cases[] = {
        {write("missing.xml", job({"red.jpg", "gone.jpg"}, "music.mp3")), "out1", "",
         "error 9: picture " + file("gone.jpg") + ": No such file or directory"},
        {write("text.xml", job({"notes.jpg"}, "music.mp3")), "out2", "",
         "error 17: picture " + file("notes.jpg") + ": not a picture the program can read"},
        // A picture, but of a kind the program does not read.
        {write("ppm.xml", job({"red.jpg", "green.ppm"}, "music.mp3")), "out6", "",
         "error 17: picture " + file("green.ppm") + ": not a picture the program can read"},
        {write("empty.xml", job({"red.jpg"}, "empty.mp3")), "out3", "",
         "error 17: sound file " + file("empty.mp3") + ": the file is empty"},
        {good, "notes.jpg/out", "", "error 9: output folder " + file("notes.jpg/out") + ": cannot be made: Not a directory"},
        // The movie, the intro (4 s) and two menus (8 s each): 26 s at the lowest rates.
        {good, "out5", " --capacity 10000",
         "error 18: NotEnoughSpaceAvailable: 26.000 s of video and sound need at least 4490200 bytes; the "
         "capacity is 10000 bytes"},
    };
    for (const auto& c : cases) {
        const std::string out = file(c.output);
        const SRun run = cli("encode '" + c.job + "' '" + out + "'" + c.capacity);
        EXPECT_EQ(run.status, 1) << c.job << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, c.expected)) << c.job << "\n" << run.output;
        // Looks for the word at the start of a line, where progress would be reported. Its absence
        // shows that the job was refused before that stage.
        EXPECT_FALSE(contains(run.output, "\nencoding ")) << run.output;
        // For "notes.jpg/out" the parent is a file. exists() treats that as not found and returns
        // false without throwing.
        EXPECT_FALSE(std::filesystem::exists(out)) << out;
    }

    // A folder that was there keeps what it held and gets nothing.
    std::filesystem::create_directory(file("kept"));
    write("kept/mine.txt", "mine");
    // The tiny capacity is just a handy way to have the job refused once the folder is there.
    const SRun run = cli("encode '" + good + "' '" + file("kept") + "' --capacity 10000");
    EXPECT_EQ(run.status, 1) << run.output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file("kept"))) names.push_back(entry.path().filename());
    // A single name is expected, so the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"mine.txt"});
}

TEST_F(DiscInputs, RelativePicturesAndAMissingClipMakeADisc) {
    // Pictures named relative to the job, and a clip that is not there: the disc is made
    // with the clip's placeholder, and the harness says which file it missed.
    const std::string relative = write("relative.xml", job({"red.jpg"}, "music.mp3", kTitle, "lost.mpg"));
    // One picture from 0 to 3 s, then the missing clip from 3 to 5 s.
    const std::string out = file("relative-disc");
    const SRun run = cli("encode '" + relative + "' '" + out + "' --theme nomenu");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "warning: clip " + file("lost.mpg") + " is missing")) << run.output;
    const std::string title = out + "/VTS_01_1.VOB";
    ASSERT_TRUE(std::filesystem::exists(title)) << run.output;
    const std::string still = file("relative.png");
    // Second 1 lies inside the picture's 3 s, well before the clip's placeholder begins.
    ASSERT_EQ(peru_test::runChild("ffmpeg -v error -y -ss 1 -i '" + title + "' -frames:v 1 '" + still + "' 2>&1").status,
              0);
    const auto rgb = centre(still);
    // Pure red is 255, 0, 0; the margins leave room for colour conversion and lossy video coding.
    // A red centre shows that the relative name was resolved from the job's folder.
    EXPECT_GT(rgb[0], 200);
    EXPECT_LT(rgb[2], 60);
}

TEST_F(DiscInputs, TheIntroShowsTheJobsTitle) {
    const std::string titled = write("titled.xml", job({"red.jpg"}, "music.mp3"));
    const std::string content = file("titled-content.xml");
    // The converted content is printed to stdout, and the redirect inside the arguments saves it
    // for the parser and for preview-frame.
    ASSERT_EQ(cli("convert-theme '" + kThemes + "' simple '" + titled + "' > '" + content + "'").status, 0);
    std::ifstream in(content);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // "My movie" is the title that the intro's description carries by itself, so finding it would
    // mean that the job's title had not replaced it.
    EXPECT_FALSE(contains(text, "My movie"));
    // The intro clip's description gets the job's texts, as the menus do.
    const SRun judged = peru_test::runChild(
        "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "v = r.find(\\\"clips/clip[@id='intro']/video\\\"); "
        "print(v.find(\\\"text[@id='disc.title']\\\").text)\" '" + content + "'");
    // print adds the newline. If the clip or its text element were absent, Python would stop with
    // an exception and print nothing, which fails here too.
    EXPECT_EQ(judged.output, std::string(kTitle) + "\n");

    // Drawn: the intro's title line differs from the description's stand-in title.
    const std::string standIn = write("standin.xml", job({"red.jpg"}, "music.mp3", "My movie"));
    const std::string standInContent = file("standin-content.xml");
    ASSERT_EQ(cli("convert-theme '" + kThemes + "' simple '" + standIn + "' > '" + standInContent + "'").status, 0);
    const std::string a = file("intro-title.png"), b = file("intro-standin.png");
    // At 25 frames a second, frame 95 is 3.8 s in, shortly before the end of the 4 s intro.
    ASSERT_EQ(cli("preview-frame '" + content + "' --entry 1 --frame 95 --png '" + a + "'").status, 0);
    ASSERT_EQ(cli("preview-frame '" + standInContent + "' --entry 1 --frame 95 --png '" + b + "'").status, 0);
    const SRun differ = peru_test::runChild("ffmpeg -v error -i '" + a + "' -i '" + b +
                                            "' -filter_complex '[0][1]blend=all_mode=difference,crop=iw:60:0:ih/2-40,"
                                            "format=gray,scale=1:1:flags=area' -f rawvideo - | od -An -tu1");
    // The filter takes the difference of the two frames, keeps a strip 60 rows high starting 40
    // rows above the middle, and averages it into one gray pixel. Equal frames give 0. A failed
    // ffmpeg run prints no number, which atoi also turns into 0, so it cannot pass.
    EXPECT_GT(std::atoi(differ.output.c_str()), 3) << differ.output;
}

TEST_F(DiscInputs, EstimateAndEncodeAgreeOnTheCapacity) {
    const std::string good = write("agree.xml", job({"red.jpg", "blue.png"}, "music.mp3"));
    // The capacity is exactly the minimum: 6 s of movie, 4 s of intro and 16 s of menus make 26 s,
    // times 172700 bytes. Unlike an estimate from bare lengths, one from a job counts the intro
    // and the menus.
    const SRun fits = cli("estimate --job '" + good + "' --capacity 4490200");
    EXPECT_EQ(fits.status, 0) << fits.output;
    EXPECT_TRUE(contains(fits.output, "running-time 26.000000\n")) << fits.output;
    // At the exact minimum nothing is left above the lowest rates, so the quality is 0 and the job
    // is still accepted.
    EXPECT_TRUE(contains(fits.output, "quality 0.0000000\n")) << fits.output;
    // One byte less must be refused, which pins the limit as inclusive.
    const SRun small = cli("estimate --job '" + good + "' --capacity 4490199");
    EXPECT_EQ(small.status, 1) << small.output;
    EXPECT_TRUE(contains(small.output, "need at least 4490200 bytes; the capacity is 4490199 bytes")) << small.output;
    // encode must draw the line at the same byte and give the same figures, or an estimate could
    // promise a disc that encoding then refuses.
    const SRun refused = cli("encode '" + good + "' '" + file("agree-out") + "' --capacity 4490199");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(contains(refused.output, "need at least 4490200 bytes; the capacity is 4490199 bytes")) << refused.output;
}

TEST(DiscHarness, BadLengthsAndTheProgramsOwnThemes) {
    // "nan" is a value that strtod accepts as a number, so parsing alone does not rule it out. The
    // last entry mixes a job with a length; a.xml is not made here, yet status 2 is expected, the
    // status for bad usage.
    for (const char* arguments : {"estimate -5", "estimate 10 -5", "estimate --capacity -1 10", "estimate nan",
                                  "estimate --job", "estimate --job a.xml 10"}) {
        const SRun run = cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
        EXPECT_FALSE(contains(run.output, "min-bytes-needed -")) << arguments;
    }
    const SRun themes = cli("themes");
    EXPECT_EQ(themes.status, 0);
    // Tabs separate the columns. The second one, "standard", is the id that the packs command
    // lists below.
    EXPECT_TRUE(contains(themes.output, "nomenu\tstandard\tNo menu\t160x120\n")) << themes.output;
    EXPECT_TRUE(contains(themes.output, "simple\tstandard\tSimple\t160x120\n")) << themes.output;
    const SRun packs = cli("packs");
    EXPECT_EQ(packs.status, 0);
    EXPECT_TRUE(contains(packs.output, "standard\tStandard\n")) << packs.output;
}

TEST_F(DiscInputs, RenderM3danimTakesTheDescriptionsInputs) {
    const std::string out = file("input.png");
    // The picture description's "$first".
    SRun run = cli("render-m3danim '" + kAnimations + "picture.m3danim' --size 64x48 --input first=" + file("red.jpg") +
                   " --out '" + out + "'");
    // Fatal because each render writes to the same file: after a failure, centre() could read a
    // picture left by an earlier render.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(contains(run.output, "warning")) << run.output;
    auto rgb = centre(out);
    EXPECT_GT(rgb[0], 200);
    EXPECT_LT(rgb[2], 60);
    run = cli("render-m3danim '" + kAnimations + "picture.m3danim' --size 64x48 --out '" + out + "'");
    // Without its input the description still names what it lacks, by the name that --input takes.
    EXPECT_TRUE(contains(run.output, "warning: input $first is unset")) << run.output;

    // A transition's two pictures: half way through the crossfade, half of each.
    run = cli("render-m3danim '" + kAnimations + "crossfade.m3danim' --size 64x48 --time 1 --input 0=" +
              file("red.jpg") + " --input direct-image-1=" + file("blue.png") + " --out '" + out + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(contains(run.output, "warning")) << run.output;
    rgb = centre(out);
    // Half of red and half of blue is about 127 in each channel. The tolerance accepts 97 to 157,
    // which rules out either picture shown alone.
    EXPECT_NEAR(rgb[0], 127, 30);
    EXPECT_NEAR(rgb[2], 127, 30);
    // The inputs were given above once by number and once by name. Leaving both out is no error:
    // the status stays 0, and each warning shows both spellings.
    run = cli("render-m3danim '" + kAnimations + "crossfade.m3danim' --size 64x48 --out '" + out + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "warning: input 0 (direct-image-0) is unset")) << run.output;
    EXPECT_TRUE(contains(run.output, "warning: input 1 (direct-image-1) is unset")) << run.output;
    // No equals sign, an empty name and an empty value: each is bad usage, status 2, and not
    // merely an unset input with a warning.
    for (const char* bad : {"--input first", "--input =x", "--input first="})
        EXPECT_EQ(cli("render-m3danim '" + kAnimations + "picture.m3danim' " + bad + " --out '" + out + "'").status, 2)
            << bad;
}

}  // namespace
