// The profiles file read into the media profile tree: type words, inherited
// parameters, lookups, attributes and entries, and the files that are
// refused.
#include <gtest/gtest.h>

#include <string>

#include <wx/log.h>
#include <wx/mstream.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/object/Error.h"
#include "editor/production/profile/MediaFormats.h"

namespace {

using namespace med::profile;

// The tests write small XML texts to a temporary file, read them with loadMediaFormats and check
// the tree through its getters, from formats over profiles, video, audio and aspects down to
// qualities. The helpers build on one another: load writes and parses a whole document, loadRoot
// puts a fragment under the root element, and videoQuality and audioQuality wrap a single quality
// element and walk down to it. Within a test, successive loads reuse the same file name, so a loop
// over cases rewrites one file. A refused file comes back as a null tree, which is why nearly
// every test asserts the root before going on.
class MediaFormatsTest : public ::testing::Test {
protected:
    // The tree of the file with that text; wx's parse messages stay quiet.
    peru::P<IMediaFormats> load(const std::string& xml, const std::string& name = "profiles.xml") {
        const std::string path = m_folder / name;
        vltest::writeFile(path, xml);
        // The guard stays alive until the return expression has been evaluated, so it covers the
        // parse, and logging comes back when the method is left.
        wxLogNull quiet;
        return loadMediaFormats(wxString::FromUTF8(path.c_str()));
    }
    // Fragments land directly under the root, so a param in them is a root parameter and a format
    // is a top-level format.
    peru::P<IMediaFormats> loadRoot(const std::string& inner) {
        return load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mediaformats>" + inner + "</mediaformats>");
    }
    // The only video quality of a one-format file.
    peru::P<IVideoQuality> videoQuality(const std::string& qualityElement) {
        // The aspect is fixed to 16:9 because the walk below asks for getAspect169; with another
        // ratio it would find no aspect.
        peru::P<IMediaFormats> root = loadRoot("<format><profile><video><aspect type=\"16:9\">" + qualityElement +
                                               "</aspect></video></profile></format>");
        // A refused file is passed on as null for the caller's ASSERT_TRUE, since the chain below
        // needs a tree to start from.
        if (!root) return nullptr;
        // The local root goes out of scope here, so callers read the quality without holding its
        // tree.
        return root->getFormat(0)->getProfile(0)->getVideo(0)->getAspect169()->getQuality(0);
    }
    peru::P<IAudioQuality> audioQuality(const std::string& qualityElement) {
        peru::P<IMediaFormats> root =
            loadRoot("<format><profile><audio>" + qualityElement + "</audio></profile></format>");
        if (!root) return nullptr;
        return root->getFormat(0)->getProfile(0)->getAudio(0)->getQuality(0);
    }

    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    vltest::CTempFolder m_folder;
};

TEST_F(MediaFormatsTest, TypeWordsAreComparedCaseSensitively) {
    struct SCase {
        const char* element;  // "format", "profile", "video" or "audio"
        const char* attribute;  // the whole type attribute, empty for none
        int code;
    };
    // Codes count per element kind: "mpeg2" is 3 for a format but 2 for a video. Other case, a
    // leading space, an empty type or none at all give 0, and so does a word of another kind, such
    // as "mpeg1" on a video.
    const SCase cases[] = {
        {"format", "type=\"avi\"", 1},    {"format", "type=\"mpeg\"", 2},   {"format", "type=\"mpeg2\"", 3},
        {"format", "type=\"dvd\"", 4},    {"format", "type=\"wmv\"", 5},    {"format", "type=\"MPEG2\"", 0},
        {"format", "", 0},                {"format", "type=\"\"", 0},       {"format", "type=\" avi\"", 0},
        {"profile", "type=\"normal\"", 1}, {"profile", "type=\"hd\"", 2},   {"profile", "type=\"HD\"", 0},
        {"profile", "", 0},               {"video", "type=\"mpeg4\"", 1},   {"video", "type=\"mpeg2\"", 2},
        {"video", "type=\"vc1\"", 3},     {"video", "type=\"h263\"", 4},    {"video", "type=\"mpeg1\"", 0},
        {"video", "", 0},                 {"audio", "type=\"mp2\"", 1},     {"audio", "type=\"mp3\"", 2},
        {"audio", "type=\"ac3\"", 3},     {"audio", "type=\"AC3\"", 0},     {"audio", "", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.attribute);
        const std::string element = c.element;
        // With an empty attribute this gives "<format >", which is still well-formed XML.
        const std::string open = "<" + element + " " + c.attribute + ">";
        std::string inner;
        if (element == "format") inner = open + "</format>";
        else if (element == "profile") inner = "<format>" + open + "</profile></format>";
        else inner = "<format><profile>" + open + "</" + element + "></profile></format>";
        peru::P<IMediaFormats> root = loadRoot(inner);
        ASSERT_TRUE(root);
        peru::P<IMediaFormat> format = root->getFormat(0);
        // An element with an unknown type is kept in the tree with code 0 and not dropped;
        // otherwise index 0 would find nothing here.
        if (element == "format") { EXPECT_EQ(format->getType(), c.code); }
        else if (element == "profile") EXPECT_EQ(format->getProfile(0)->getType(), c.code);
        else if (element == "video") EXPECT_EQ(format->getProfile(0)->getVideo(0)->getType(), c.code);
        else EXPECT_EQ(format->getProfile(0)->getAudio(0)->getType(), c.code);
    }
}

TEST_F(MediaFormatsTest, TextsOfFormatsAndProfilesComeFromTheirAttributesAndFirstDescription) {
    // The format has two descriptions to show that the first one counts, unlike parameters, where
    // the later one wins. The second profile and the second format are bare, for the empty texts
    // checked at the end.
    peru::P<IMediaFormats> root = loadRoot(
        "<format type=\"avi\" textid=\"f.id\" text=\"F\xc3\xbc\" icon=\"f.png\">"
        "<description textid=\"fd.id\" text=\"FD\"/><description textid=\"other\" text=\"other\"/>"
        "<profile textid=\"p.id\" text=\"P\" extension=\"avi\"><description textid=\"pd.id\" text=\"PD\"/></profile>"
        "<profile/></format><format/>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getFormatCount(), 2);
    peru::P<IMediaFormat> format = root->getFormat(0);
    EXPECT_EQ(format->getTextId(), "f.id");
    EXPECT_EQ(format->getText(), "F\xc3\xbc");
    EXPECT_EQ(format->getIcon(), "f.png");
    EXPECT_EQ(format->getDescriptionTextId(), "fd.id");
    EXPECT_EQ(format->getDescriptionText(), "FD");
    ASSERT_EQ(format->getProfileCount(), 2);
    peru::P<IProfile> profile = format->getProfile(0);
    EXPECT_EQ(profile->getTextId(), "p.id");
    EXPECT_EQ(profile->getText(), "P");
    EXPECT_EQ(profile->getExtension(), "avi");
    EXPECT_EQ(profile->getDescriptionTextId(), "pd.id");
    EXPECT_EQ(profile->getDescriptionText(), "PD");
    // Missing attributes are empty texts.
    peru::P<IProfile> bare = format->getProfile(1);
    EXPECT_EQ(bare->getText(), "");
    EXPECT_EQ(bare->getExtension(), "");
    EXPECT_EQ(bare->getDescriptionText(), "");
    EXPECT_EQ(root->getFormat(1)->getIcon(), "");
    EXPECT_EQ(root->getFormat(1)->getProfileCount(), 0);
}

TEST_F(MediaFormatsTest, RootParametersReachEveryObjectAndAProfileOverridesOnlyItsOwnBranch) {
    // The root sets "level" and "kept"; only the first profile sets "level" again. Both formats
    // and the second profile serve as branches that the override must not reach.
    peru::P<IMediaFormats> root = loadRoot(
        "<param name=\"level\" value=\"root\"/><param name=\"kept\" value=\"1\"/>"
        "<format><profile><param name=\"level\" value=\"profile\"/>"
        "<video><aspect type=\"16:9\"><quality/></aspect></video><audio><quality/></audio></profile>"
        "<profile><video/></profile></format>"
        "<format><profile><video><aspect type=\"4:3\"><quality/></aspect></video></profile></format>");
    ASSERT_TRUE(root);
    // The copy into std::string makes the comparisons go by content instead of by pointer. A
    // lookup that finds nothing shows up as "none", which no branch expects.
    auto level = [](const peru::P<IMediaParameter>& parameters) {
        return std::string(parameters->getString("level", "none"));
    };
    peru::P<IMediaFormat> first = root->getFormat(0);
    peru::P<IProfile> overriding = first->getProfile(0);
    EXPECT_EQ(level(root->getParameters()), "root");
    EXPECT_EQ(level(first->getParameters()), "root");
    EXPECT_EQ(level(overriding->getParameters()), "profile");
    EXPECT_EQ(level(overriding->getVideo(0)->getParameters()), "profile");
    EXPECT_EQ(level(overriding->getVideo(0)->getAspect169()->getParameters()), "profile");
    EXPECT_EQ(level(overriding->getVideo(0)->getAspect169()->getQuality(0)->getParameters()), "profile");
    EXPECT_EQ(level(overriding->getAudio(0)->getParameters()), "profile");
    EXPECT_EQ(level(overriding->getAudio(0)->getQuality(0)->getParameters()), "profile");
    // The override works per name: the profile replaced "level" only, so "kept" still comes down
    // from the root through format, profile and audio to the quality.
    EXPECT_EQ(overriding->getAudio(0)->getQuality(0)->getParameters()->getInt("kept", 0), 1);
    // The sibling profile and the sibling format still see the root's value.
    EXPECT_EQ(level(first->getProfile(1)->getParameters()), "root");
    EXPECT_EQ(level(first->getProfile(1)->getVideo(0)->getParameters()), "root");
    peru::P<IMediaFormat> sibling = root->getFormat(1);
    EXPECT_EQ(level(sibling->getParameters()), "root");
    EXPECT_EQ(level(sibling->getProfile(0)->getVideo(0)->getAspect43()->getQuality(0)->getParameters()), "root");
}

TEST_F(MediaFormatsTest, TheLaterOfTwoParametersOfOneNameWins) {
    // The third param has no name and is stored under the empty name; the fourth has no value and
    // is stored as an empty text.
    peru::P<IMediaFormats> root = loadRoot(
        "<param name=\"a\" value=\"1\"/><param name=\"a\" value=\"2\"/><param value=\"nameless\"/>"
        "<param name=\"empty\"/>");
    ASSERT_TRUE(root);
    peru::P<IMediaParameter> parameters = root->getParameters();
    EXPECT_EQ(parameters->getInt("a", 0), 2);
    EXPECT_STREQ(parameters->getString("", "none"), "nameless");
    EXPECT_STREQ(parameters->getString("empty", "none"), "");
    // An empty value counts as present for getString but is no number, so the numeric lookup falls
    // back to its default.
    EXPECT_EQ(parameters->getDouble("empty", 7.5), 7.5);
}

TEST_F(MediaFormatsTest, LookupsConvertTheStoredTextOrGiveTheDefault) {
    struct SCase {
        const char* value;
        int asInt;      // with the default -7
        double asDouble;  // with the default -7.5
    };
    // The whole text must convert: "12.5" and "1e3" are doubles but no ints, and "12abc" and " 5"
    // are neither. 99999999999 is beyond a 32-bit int, so getInt gives the default while getDouble
    // still holds it. No text here converts to -7 or -7.5, so a default cannot pass for a
    // converted value.
    const SCase cases[] = {
        {"12.5", -7, 12.5}, {"12", 12, 12.0},   {"-3", -3, -3.0},      {"+4", 4, 4.0},
        {"", -7, -7.5},     {"abc", -7, -7.5},  {"12abc", -7, -7.5},   {" 5", -7, -7.5},
        {"1e3", -7, 1000.0}, {"99999999999", -7, 99999999999.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.value);
        peru::P<IMediaFormats> root = loadRoot(std::string("<param name=\"x\" value=\"") + c.value + "\"/>");
        ASSERT_TRUE(root);
        peru::P<IMediaParameter> parameters = root->getParameters();
        EXPECT_EQ(parameters->getInt("x", -7), c.asInt);
        EXPECT_EQ(parameters->getDouble("x", -7.5), c.asDouble);
        // The text comes back unchanged even where both numeric lookups refuse it.
        EXPECT_STREQ(parameters->getString("x", nullptr), c.value);
    }
    peru::P<IMediaFormats> root = loadRoot("<param name=\"x\" value=\"1\"/>");
    ASSERT_TRUE(root);
    peru::P<IMediaParameter> parameters = root->getParameters();
    const char* fallback = "fallback";
    // EXPECT_EQ on two char pointers compares addresses, so this checks that the caller's own
    // default is handed back.
    EXPECT_EQ(parameters->getString("absent", fallback), fallback);
    // Names are case-sensitive, so "X" misses the stored "x", and a null default is returned as
    // null.
    EXPECT_EQ(parameters->getString("X", nullptr), nullptr);
    EXPECT_EQ(parameters->getInt("absent", 9), 9);
    EXPECT_EQ(parameters->getDouble("absent", 9.5), 9.5);
    // The pointer stays the stored value's while the parameters live.
    EXPECT_EQ(parameters->getString("x", nullptr), parameters->getString("x", nullptr));
}

TEST_F(MediaFormatsTest, IntAttributesReadTheirLeadingDigits) {
    struct SCase {
        const char* width;
        int expected;
    };
    // Attributes are read more leniently than parameters: "720px" gives 720 here, while a
    // parameter "12abc" gives the default. Without leading digits the result is 0.
    const SCase cases[] = {{"720px", 720}, {"720", 720}, {"-16", -16}, {"+16", 16}, {"px", 0}, {"", 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.width);
        peru::P<IVideoQuality> quality = videoQuality(std::string("<quality width=\"") + c.width + "\" height=\"576\"/>");
        ASSERT_TRUE(quality);
        EXPECT_EQ(quality->getWidth(), c.expected);
        EXPECT_EQ(quality->getHeight(), 576);
    }
    peru::P<IVideoQuality> bare = videoQuality("<quality/>");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getWidth(), 0);
    EXPECT_EQ(bare->getHeight(), 0);
    // A missing quality attribute is 0.0, whereas one that is present but empty raises the parse
    // error.
    EXPECT_EQ(bare->getQuality(), 0.0);
}

TEST_F(MediaFormatsTest, AudioQualitiesReadTheirAttributesAndMissingOnesAreZero) {
    peru::P<IAudioQuality> full =
        audioQuality("<quality samplerate=\"48000\" channel=\"2\" bitrate=\"224\" quality=\"0.75\"/>");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->getSampleRate(), 48000);
    EXPECT_EQ(full->getChannels(), 2);
    EXPECT_EQ(full->getBitrate(), 224);
    // 0.75 is exact in binary, so a plain equality check is enough.
    EXPECT_EQ(full->getQuality(), 0.75);
    peru::P<IAudioQuality> noChannel = audioQuality("<quality samplerate=\"44100\" bitrate=\"128\"/>");
    ASSERT_TRUE(noChannel);
    EXPECT_EQ(noChannel->getChannels(), 0);
    EXPECT_EQ(noChannel->getQuality(), 0.0);
}

TEST_F(MediaFormatsTest, EntriesAreCountedAndKeptInFileOrder) {
    // The widths 1 and 2 mark the file order of the qualities. The video inside the unknown
    // element must not be counted, which the video count of 1 below confirms.
    peru::P<IMediaFormats> root = loadRoot(
        "<format><profile><video type=\"mpeg4\"><aspect type=\"16:9\">"
        "<quality width=\"1\" quality=\"1.0\"/><quality width=\"2\" quality=\"0.5\"/></aspect></video>"
        "<audio type=\"mp3\"><quality bitrate=\"192\"/></audio><audio type=\"mp2\"/>"
        "<unknown><video/></unknown></profile></format>");
    ASSERT_TRUE(root);
    peru::P<IProfile> profile = root->getFormat(0)->getProfile(0);
    EXPECT_EQ(profile->getVideoCount(), 1);
    EXPECT_EQ(profile->getAudioCount(), 2);
    EXPECT_EQ(profile->getAudio(0)->getType(), IAudio::at_mp3);
    EXPECT_EQ(profile->getAudio(1)->getType(), IAudio::at_mp2);
    EXPECT_EQ(profile->getAudio(0)->getQualityCount(), 1);
    EXPECT_EQ(profile->getAudio(1)->getQualityCount(), 0);
    peru::P<IVideoAspect> aspect = profile->getVideo(0)->getAspect169();
    ASSERT_EQ(aspect->getQualityCount(), 2);
    EXPECT_EQ(aspect->getQuality(0)->getWidth(), 1);
    EXPECT_EQ(aspect->getQuality(1)->getWidth(), 2);
    EXPECT_EQ(aspect->getQuality(1)->getQuality(), 0.5);
    // Indices outside the counts find nothing.
    EXPECT_FALSE(profile->getVideo(1));
    EXPECT_FALSE(profile->getAudio(-1));
    // With two qualities the last valid index is 1, so 2 is the first one outside.
    EXPECT_FALSE(aspect->getQuality(2));
    EXPECT_FALSE(root->getFormat(1));
}

TEST_F(MediaFormatsTest, TheLastAspectOfEachRatioWinsAndOtherRatiosAreSkipped) {
    // The first video has two 16:9 aspects with a misspelt "16/9" between them and one without a
    // type after them; the second video has only 4:3.
    peru::P<IMediaFormats> root = loadRoot(
        "<format><profile><video>"
        "<aspect type=\"16:9\"><quality width=\"1024\"/></aspect>"
        "<aspect type=\"16/9\"><quality width=\"1\"/></aspect>"
        "<aspect type=\"16:9\"><quality width=\"854\"/><quality width=\"640\"/></aspect>"
        "<aspect><quality width=\"2\"/></aspect>"
        "</video><video><aspect type=\"4:3\"><quality width=\"768\"/></aspect></video></profile></format>");
    ASSERT_TRUE(root);
    peru::P<IVideo> video = root->getFormat(0)->getProfile(0)->getVideo(0);
    peru::P<IVideoAspect> wide = video->getAspect169();
    ASSERT_TRUE(wide);
    // A later aspect replaces the earlier one as a whole. Merging them would give three qualities,
    // 1024, 854 and 640, instead of 854 and 640.
    ASSERT_EQ(wide->getQualityCount(), 2);
    EXPECT_EQ(wide->getQuality(0)->getWidth(), 854);
    // A ratio that is not in the file gives null, and the 4:3 aspect of the second video does not
    // show up in the first.
    EXPECT_FALSE(video->getAspect43());
    peru::P<IVideo> second = root->getFormat(0)->getProfile(0)->getVideo(1);
    EXPECT_FALSE(second->getAspect169());
    ASSERT_TRUE(second->getAspect43());
    EXPECT_EQ(second->getAspect43()->getQuality(0)->getWidth(), 768);
}

TEST_F(MediaFormatsTest, AQualityThatIsNoNumberRaisesTheParseErrorAndGivesNoTree) {
    // The three texts are no number at all, an empty one and a number with a tail. The tail alone
    // is enough to fail, although the width attribute would accept it.
    for (const char* quality : {"<quality width=\"720\" quality=\"abc\"/>", "<quality quality=\"\"/>",
                                "<quality quality=\"0.5x\"/>"}) {
        SCOPED_TRACE(quality);
        const std::string xml = std::string("<mediaformats><format><profile><video><aspect type=\"4:3\">") + quality +
                                "</aspect></video></profile></format></mediaformats>";
        // Declared outside the try block so that it can be checked after the throw, which happens
        // before the assignment.
        peru::P<IMediaFormats> root;
        try {
            root = load(xml);
            // Reached only when load returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const peru::CParseError& e) {
            EXPECT_EQ(wxutil::toWxString(e.getText()), "Error parsing floating point value.");
        }
        EXPECT_FALSE(root);
    }
    // Audio qualities follow the same rule, and the valid bitrate beside the bad value does not
    // save the file.
    const std::string audio =
        "<mediaformats><format><profile><audio><quality bitrate=\"128\" quality=\"abc\"/></audio></profile></format>"
        "</mediaformats>";
    EXPECT_THROW(load(audio), peru::CParseError);
}

TEST_F(MediaFormatsTest, FilesThatAreNoProfilesGiveNull) {
    // In order: a tag left open, an empty file, plain text, a different root element, and the
    // right root name in the wrong case. These give null without an exception, unlike a bad
    // quality value.
    const char* cases[] = {
        "<mediaformats><format></mediaformats>",
        "",
        "not xml at all",
        "<formats><format type=\"avi\"/></formats>",
        "<MediaFormats/>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(load(xml));
    }
    // The guard inside load has ended by now, and the next call goes to loadMediaFormats directly,
    // so it needs one of its own.
    wxLogNull quiet;
    EXPECT_FALSE(loadMediaFormats(wxString::FromUTF8((m_folder / "missing.xml").c_str())));
    // An empty root is a tree without formats.
    peru::P<IMediaFormats> empty = load("<mediaformats/>");
    // An empty root must be told apart from a refused file: the tree exists and merely has no
    // formats.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getFormatCount(), 0);
}

TEST_F(MediaFormatsTest, TheFileIsReadAsUtf8AndStreamsReadTheSame) {
    // The literal is split before "e" because a hex escape takes in all hex digits that follow, so
    // "\x9fe" would be read as one escape too large for a char. The text has no XML declaration,
    // which leaves UTF-8 as the default encoding.
    const std::string xml =
        "<mediaformats><format text=\"Gr\xc3\xb6\xc3\x9f" "e\"><param name=\"n\xc3\xa4me\" value=\"\xe2\x82\xac\"/>"
        "</format></mediaformats>";
    peru::P<IMediaFormats> root = load(xml);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getFormat(0)->getText(), "Gr\xc3\xb6\xc3\x9f" "e");
    EXPECT_STREQ(root->getFormat(0)->getParameters()->getString("n\xc3\xa4me", ""), "\xe2\x82\xac");

    // The stream reads straight from the buffer of xml without copying it, so the string has to
    // outlive the stream.
    wxMemoryInputStream in(xml.data(), xml.size());
    peru::P<IMediaFormats> streamed = loadMediaFormats(in);
    ASSERT_TRUE(streamed);
    // The file's text was checked against the expected bytes above, so equality here covers the
    // stream as well.
    EXPECT_EQ(streamed->getFormat(0)->getText(), root->getFormat(0)->getText());
}

}  // namespace
