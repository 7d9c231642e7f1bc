// The profiles file the program ships: well-formed, loadable, in agreement
// with the multiplexers' codecs, with texts and icons that exist, sizes and
// rates the codecs take, and sizes the calculator can work with.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <wx/image.h>
#include <wx/log.h>

#include "appbase/tests/TestSupport.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/profile/MediaFormats.h"

namespace {

using namespace med::profile;

// Loaded on the first call and kept in a function-local static, so the tests in this process share
// one parsed object tree. A null result would be kept as well, which is why tests check the
// pointer with ASSERT_TRUE before they walk it.
peru::P<IMediaFormats> shipped() {
    static peru::P<IMediaFormats> root = loadMediaFormats(SHIPPED_PROFILES);
    return root;
}

// Every profile of the file with its format.
std::vector<std::pair<peru::P<IMediaFormat>, peru::P<IProfile>>> profiles() {
    // Flattens the tree in file order, format by format. A format without profiles adds no pair,
    // so loops over this list pass it by in silence; the check for at least one profile per format
    // is in the codec test.
    std::vector<std::pair<peru::P<IMediaFormat>, peru::P<IProfile>>> out;
    for (int f = 0; f < shipped()->getFormatCount(); ++f) {
        for (int p = 0; p < shipped()->getFormat(f)->getProfileCount(); ++p)
            out.emplace_back(shipped()->getFormat(f), shipped()->getFormat(f)->getProfile(p));
    }
    return out;
}

std::string name(const peru::P<IProfile>& profile) { return profile->getTextId(); }

TEST(ShippedProfilesTest, TheFileIsWellFormedLoadsAndIsTheOneTheBuildPlaces) {
    // xmllint with --noout prints nothing for a well-formed file, and the shell then appends its
    // exit code. Output of exactly "0" therefore means both success and no message; any warning on
    // the redirected error stream breaks the match.
    EXPECT_EQ(vltest::commandOutput(std::string("xmllint --noout '") + SHIPPED_PROFILES + "' 2>&1; echo $?"), "0");
    ASSERT_TRUE(shipped());
    EXPECT_EQ(shipped()->getFormatCount(), 4);
    // Where the program looks: the profile folder beside it.
    EXPECT_EQ(vltest::readFile(std::string(BUILT_DATA_DIR) + "/profile/mediaformats.xml"),
              vltest::readFile(SHIPPED_PROFILES));
}

TEST(ShippedProfilesTest, FormatsAgreeWithTheirMultiplexersCodecs) {
    ASSERT_TRUE(shipped());
    // Collects the format types. insert().second is false for a type already present, so two
    // formats of the same type fail here even if each is correct alone.
    std::set<int> types;
    for (int f = 0; f < shipped()->getFormatCount(); ++f) {
        peru::P<IMediaFormat> format = shipped()->getFormat(f);
        SCOPED_TRACE(format->getTextId());
        EXPECT_TRUE(types.insert(format->getType()).second);
        ASSERT_GE(format->getProfileCount(), 1);
        // Gathers the type of the first audio over all profiles of one format. MPEG-2 must show
        // both MP2 and AC3 there, and as a profile contributes one type, it needs at least two
        // profiles.
        std::set<int> firstAudioTypes;
        for (int p = 0; p < format->getProfileCount(); ++p) {
            peru::P<IProfile> profile = format->getProfile(p);
            SCOPED_TRACE(profile->getTextId());
            // These are ASSERTs because getVideo(0) and getAudio(0) follow; a profile lacking
            // either ends the test instead of being dereferenced.
            ASSERT_GE(profile->getVideoCount(), 1);
            ASSERT_GE(profile->getAudioCount(), 1);
            const int video = profile->getVideo(0)->getType(), audio = profile->getAudio(0)->getType();
            firstAudioTypes.insert(audio);
            switch (format->getType()) {
            case IMediaFormat::mf_avi:
                EXPECT_EQ(profile->getExtension(), "avi");
                EXPECT_EQ(video, IVideo::vt_mpeg4);
                EXPECT_EQ(audio, IAudio::at_mp3);
                break;
            case IMediaFormat::mf_mpeg:
                EXPECT_EQ(profile->getExtension(), "mpg");
                EXPECT_EQ(video, 0);  // MPEG-1 has no word
                EXPECT_EQ(audio, IAudio::at_mp2);
                break;
            case IMediaFormat::mf_mpeg2:
                EXPECT_EQ(profile->getExtension(), "mpg");
                EXPECT_EQ(video, IVideo::vt_mpeg2);
                EXPECT_TRUE(audio == IAudio::at_mp2 || audio == IAudio::at_ac3);
                break;
            // For WMV only the extension is held to a value; the video and audio types are left
            // open.
            case IMediaFormat::mf_wmv:
                EXPECT_EQ(profile->getExtension(), "wmv");
                break;
            default:
                ADD_FAILURE() << "format type " << format->getType();
            }
        }
        if (format->getType() == IMediaFormat::mf_mpeg2) {
            EXPECT_EQ(firstAudioTypes, (std::set<int>{IAudio::at_mp2, IAudio::at_ac3}));
        }
    }
    // The disc is the wizard's own choice.
    EXPECT_EQ(types, (std::set<int>{IMediaFormat::mf_avi, IMediaFormat::mf_mpeg, IMediaFormat::mf_mpeg2,
                                    IMediaFormat::mf_wmv}));
}

TEST(ShippedProfilesTest, EveryFormatServesBothAspectRatios) {
    ASSERT_TRUE(shipped());
    for (int f = 0; f < shipped()->getFormatCount(); ++f) {
        peru::P<IMediaFormat> format = shipped()->getFormat(f);
        SCOPED_TRACE(format->getTextId());
        // Both flags gather over every profile and video of the format, so one profile may supply
        // the wide sizes and another the narrow ones. An aspect counts as present when its pointer
        // is not null.
        bool wide = false, narrow = false;
        for (int p = 0; p < format->getProfileCount(); ++p) {
            peru::P<IProfile> profile = format->getProfile(p);
            for (int v = 0; v < profile->getVideoCount(); ++v) {
                wide = wide || profile->getVideo(v)->getAspect169();
                narrow = narrow || profile->getVideo(v)->getAspect43();
            }
        }
        EXPECT_TRUE(wide);
        EXPECT_TRUE(narrow);
    }
}

TEST(ShippedProfilesTest, QualitiesRunFromTheBestWithSquarePixelsAndTheCodecsRates) {
    // MPEG-2 has no entry of its own: its MP2 audio is looked up under mf_mpeg and its AC3 audio
    // has a separate set below. A format type added to the file needs an entry here, since at()
    // throws for an unknown key.
    const std::map<int, std::set<int>> audioRates = {
        {IMediaFormat::mf_avi, {128, 192}},
        {IMediaFormat::mf_mpeg, {128, 160, 192, 224, 256}},
        {IMediaFormat::mf_wmv, {128, 192}},
    };
    for (const auto& [format, profile] : profiles()) {
        SCOPED_TRACE(name(profile));
        for (int v = 0; v < profile->getVideoCount(); ++v) {
            peru::P<IVideo> video = profile->getVideo(v);
            ASSERT_TRUE(video->getAspect169());
            ASSERT_TRUE(video->getAspect43());
            for (const auto& [aspect, ratio] : {std::pair(video->getAspect169(), 16.0 / 9.0),
                                                std::pair(video->getAspect43(), 4.0 / 3.0)}) {
                ASSERT_GE(aspect->getQualityCount(), 2);
                for (int q = 0; q < aspect->getQualityCount(); ++q) {
                    peru::P<IVideoQuality> quality = aspect->getQuality(q);
                    // Sides in multiples of 16 combined with the exact ratio leave few sizes. For
                    // 16:9 the width must be a multiple of 256 and the height of 144, as in
                    // 1024x576; for 4:3 the steps are 64 and 48, as in 640x480. A size such as
                    // 854x480 fails, because 854 % 16 is 6.
                    EXPECT_EQ(quality->getWidth() % 16, 0) << quality->getWidth();
                    EXPECT_EQ(quality->getHeight() % 16, 0) << quality->getHeight();
                    EXPECT_DOUBLE_EQ(double(quality->getWidth()) / quality->getHeight(), ratio);
                    EXPECT_GT(quality->getQuality(), 0.0);
                    EXPECT_LE(quality->getQuality(), 1.0);
                    // Entry 0 is the best and each later one must be strictly lower in both
                    // quality and width, so two equal neighbours fail too.
                    if (q > 0) {
                        EXPECT_LT(quality->getQuality(), aspect->getQuality(q - 1)->getQuality());
                        EXPECT_LT(quality->getWidth(), aspect->getQuality(q - 1)->getWidth());
                    }
                }
            }
        }
        for (int a = 0; a < profile->getAudioCount(); ++a) {
            peru::P<IAudio> audio = profile->getAudio(a);
            ASSERT_GE(audio->getQualityCount(), 2);
            // The AC3 case comes first because AC3 occurs inside MPEG-2, which would otherwise get
            // the MP2 rates. So 384 passes for an AC3 track but fails for an MP2 track of the same
            // format.
            std::set<int> rates = audio->getType() == IAudio::at_ac3 ? std::set<int>{192, 384, 448}
                                  : format->getType() == IMediaFormat::mf_mpeg2
                                      ? audioRates.at(IMediaFormat::mf_mpeg)
                                      : audioRates.at(format->getType());
            for (int q = 0; q < audio->getQualityCount(); ++q) {
                peru::P<IAudioQuality> quality = audio->getQuality(q);
                EXPECT_EQ(rates.count(quality->getBitrate()), 1u) << quality->getBitrate();
                EXPECT_EQ(quality->getChannels(), 2);
                EXPECT_TRUE(quality->getSampleRate() == 44100 || quality->getSampleRate() == 48000);
                if (q > 0) {
                    EXPECT_LT(quality->getQuality(), audio->getQuality(q - 1)->getQuality());
                    EXPECT_LT(quality->getBitrate(), audio->getQuality(q - 1)->getBitrate());
                }
            }
        }
    }
}

// Judged by FFmpeg itself: each size opens its format's video encoder and
// each audio quality its audio encoder.
TEST(ShippedProfilesTest, TheCodecsTakeEverySizeAndAudioQuality) {
    const std::map<int, std::string> videoCodecs = {{IMediaFormat::mf_avi, "mpeg4"},
                                                    {IMediaFormat::mf_mpeg, "mpeg1video"},
                                                    {IMediaFormat::mf_mpeg2, "mpeg2video"},
                                                    {IMediaFormat::mf_wmv, "wmv2"}};
    // A set, so profiles that share a size and codec cost one encoder run. Each entry holds the
    // input options first and the encoder options from " -c:" on; the split further down depends
    // on that order.
    std::set<std::string> commands;
    for (const auto& [format, profile] : profiles()) {
        const std::string videoCodec = videoCodecs.at(format->getType());
        peru::P<IVideo> video = profile->getVideo(0);
        for (const peru::P<IVideoAspect>& aspect : {video->getAspect169(), video->getAspect43()}) {
            for (int q = 0; q < aspect->getQualityCount(); ++q) {
                const std::string size = std::to_string(aspect->getQuality(q)->getWidth()) + "x" +
                                         std::to_string(aspect->getQuality(q)->getHeight());
                // 0.08 seconds at 25 frames per second is two frames, enough to open the encoder
                // and push pictures through it.
                commands.insert("-f lavfi -i testsrc=size=" + size + ":rate=25:duration=0.08 -c:v " + videoCodec +
                                " -b:v 2M");
            }
        }
        const int audioType = profile->getAudio(0)->getType();
        // The format decides before the audio type: WMV gets wmav2 whatever its type says. Any
        // type other than MP3 and AC3 falls through to mp2.
        const std::string audioCodec = format->getType() == IMediaFormat::mf_wmv ? "wmav2"
                                       : audioType == IAudio::at_mp3              ? "libmp3lame"
                                       : audioType == IAudio::at_ac3              ? "ac3"
                                                                                  : "mp2";
        for (int q = 0; q < profile->getAudio(0)->getQualityCount(); ++q) {
            peru::P<IAudioQuality> quality = profile->getAudio(0)->getQuality(q);
            commands.insert("-f lavfi -i sine=r=" + std::to_string(quality->getSampleRate()) + ":duration=0.2 -c:a " +
                            audioCodec + " -ac " + std::to_string(quality->getChannels()) + " -b:a " +
                            std::to_string(quality->getBitrate()) + "k");
        }
    }
    // Guards against passing on a nearly empty list, where the loops above found little to check.
    ASSERT_GE(commands.size(), 10u);
    // One FFmpeg for all of them; only when that fails, one each to name the culprit.
    std::string inputs, outputs;
    int index = 0;
    for (const std::string& command : commands) {
        // Cuts a command in two, since FFmpeg wants all inputs ahead of the outputs. For a 640x480
        // AVI size, "-f lavfi -i testsrc=size=640x480:rate=25:duration=0.08" joins the inputs and
        // " -c:v mpeg4 -b:v 2M" the outputs.
        const size_t codecAt = command.find(" -c:");
        inputs += " " + command.substr(0, codecAt);
        // The index counts inputs in the order they are appended, so output N maps input N.
        // Without -map FFmpeg would choose a stream from among all inputs, and most sources would
        // never reach their own encoder.
        outputs += " -map " + std::to_string(index++) + command.substr(codecAt) + " -f null -";
    }
    if (vltest::commandOutput("ffmpeg -nostdin -v error" + inputs + outputs + " 2>&1; echo $?") == "0") return;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(vltest::commandOutput("ffmpeg -nostdin -v error " + command + " -f null - 2>&1; echo $?"), "0");
    }
    // Reached only after the joint run failed. It keeps the test red even when every command
    // succeeds by itself.
    ADD_FAILURE() << "FFmpeg refused the outputs together";
}

TEST(ShippedProfilesTest, TextsHaveEnglishDefaultsAndIconsAreSkinPictures) {
    // The English list: key, tab, text.
    std::map<std::string, std::string> english;
    std::istringstream list(vltest::readFile(SHIPPED_LANGUAGE_LIST));
    for (std::string line; std::getline(list, line);) {
        const size_t tab = line.find('\t');
        // Lines without a tab and lines starting with '#' are skipped. Only the first tab
        // separates, so later tabs stay in the text, and a repeated key keeps its last text.
        if (tab != std::string::npos && line[0] != '#') english[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // An ASSERT inside a lambda leaves only the lambda, so the remaining ids are still checked
    // after a missing key. It also stops english[id] from inserting an empty entry for that key.
    auto expectText = [&](const std::string& id, const std::string& text) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(text.empty());
        ASSERT_EQ(english.count(id), 1u);
        EXPECT_EQ(english[id], text);
    };
    // The PNG reader this test adds goes again with the test, so that nothing outlives it.
    struct SPngReader {
        SPngReader() {
            // When a PNG handler is already registered, added stays null and the destructor leaves
            // that foreign handler in place.
            if (wxImage::FindHandler(wxBITMAP_TYPE_PNG)) return;
            added = new wxPNGHandler;
            wxImage::AddHandler(added);
        }
        ~SPngReader() {
            // RemoveHandler also deletes the handler, so there must be no delete of added here.
            if (added) wxImage::RemoveHandler(added->GetName());
        }
        wxPNGHandler* added = nullptr;
    } pngReader;
    for (int f = 0; f < shipped()->getFormatCount(); ++f) {
        peru::P<IMediaFormat> format = shipped()->getFormat(f);
        expectText(format->getTextId(), format->getText());
        expectText(format->getDescriptionTextId(), format->getDescriptionText());
        wxImage icon;
        // Silences wxWidgets' own log while the icon loads; a failed load is reported by the
        // expectation with the icon's name.
        wxLogNull quiet;
        EXPECT_TRUE(icon.LoadFile(std::string(SHIPPED_SKIN_DIR) + "/" + format->getIcon(), wxBITMAP_TYPE_PNG))
            << format->getIcon();
        EXPECT_EQ(icon.GetWidth(), 48);
        for (int p = 0; p < format->getProfileCount(); ++p) {
            expectText(format->getProfile(p)->getTextId(), format->getProfile(p)->getText());
            expectText(format->getProfile(p)->getDescriptionTextId(), format->getProfile(p)->getDescriptionText());
        }
    }
}

// As the wizard asks: sizes at PAL for short and long movies, and a result
// half way between the smallest and the largest file.
TEST(ShippedProfilesTest, EveryProfileGivesARangeOfSizesAndAResultInIt) {
    for (const auto& [format, profile] : profiles()) {
        for (const peru::P<IVideoAspect>& aspect :
             {profile->getVideo(0)->getAspect169(), profile->getVideo(0)->getAspect43()}) {
            // The range must hold for ten seconds as well as for an hour, as both size limits are
            // computed from the duration given to the calculator.
            for (double duration : {10.0, 60.0, 3600.0}) {
                SCOPED_TRACE(testing::Message() << name(profile) << " " << duration << " s");
                med::CBitrateCalculator calculator(aspect, profile->getAudio(0), duration, 1, 25);
                const double minimum = calculator.getMinimumSize(), maximum = calculator.getMaximumSize();
                EXPECT_GT(minimum, 0.0);
                EXPECT_GT(maximum, minimum);
                // The midpoint lies strictly inside the range because maximum > minimum was
                // expected just above; limits of 10 and 30 would ask for 20. A null result for
                // such a size ends the test before it is dereferenced.
                peru::P<med::CBitrateCalculatorResult> result =
                    calculator.calculate((minimum + maximum) / 2, aspect, profile->getAudio(0));
                ASSERT_TRUE(result);
                EXPECT_GT(result->getVideoBitrate(), 0);
                EXPECT_GT(result->getQuality(), 0.0);
                EXPECT_LE(result->getQuality(), 1.0);
            }
        }
    }
}

}  // namespace
