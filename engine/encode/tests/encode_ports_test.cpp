// What the encode ports and the push encoder ask of the framework's encoder:
// codec, frame geometry, rates, GOP shape, two-pass state and the file URI.
#include <gtest/gtest.h>

#include "engine/encode/AnimationPushEncoder.h"
#include "engine/encode/EncodePorts.h"
#include "engine/testsupport/FakeExtractors.h"

#include <string>
#include <vector>

namespace reelforge {
namespace {

// A source of one 16x16 frame whose rate each case chooses freely. The push encoder's description
// can then be checked at any rate with no real media behind it.
class CFrameRate : public test::CNumberedFrames {
public:
    CFrameRate(int numerator, int denominator) : CNumberedFrames(1, 16, 16), m_n(numerator), m_d(denominator) {}
    int32_t getFrameRateNumerator() override { return m_n; }
    int32_t getFrameRateDenominator() override { return m_d; }

private:
    int m_n, m_d;
};

// Owns the framework context for one test. The tests declare it before their ports and tables, so
// it is destroyed after them and those objects never outlive their context.
struct SContext {
    SContext() { plexo_create(&context); }
    ~SContext() { plexo_destroy(context); }
    PlexoContext* context = nullptr;
};

// Fraction as "integral+numerator/denominator", as the framework keeps it.
std::string fractionOf(PlexoTable* table, const char* key) {
    // Only the stored parts are joined, with no reduction: 2304 over 2160 comes back as
    // "0+2304/2160" and not as 16/15.
    PlexoFract* fract = plexo_tableGetFract(table, key);
    // An absent key, or one that yields no fraction, gives "none", so the comparison fails with
    // readable text instead of using a null pointer.
    if (!fract) return "none";
    SPlexoRelease fractRef(fract);
    return std::to_string(plexo_fractGetIntegralPart(fract)) + "+" + std::to_string(plexo_fractGetNumerator(fract)) +
           "/" + std::to_string(plexo_fractGetDenominator(fract));
}

// Tells how an entry is stored, which the integer and double getters alone do not show. An absent
// key gives -1.
int typeOf(PlexoTable* table, const char* key) {
    PlexoValue* value = plexo_tableGet(table, key);
    // The guard is built before the null test, so it has to accept a null value.
    SPlexoRelease valueRef(value);
    return value ? plexo_valueGetType(value) : -1;
}

// One disc system and what the port must write for it. The pixel aspect is display aspect times
// height over width, left as products: for PAL 4:3 that is 4*576 over 3*720, or 2304/2160. The GOP
// lengths of 12 at 25 frames and 15 at 30000/1001 both last about half a second.
struct SVideoCase {
    int norm;
    int aspect;
    int height;
    const char* pixelAspect;
    const char* frameRate;
    int gop;
};

class VideoPortTest : public ::testing::TestWithParam<SVideoCase> {};

TEST_P(VideoPortTest, DescribesTheDiscsPictureShapeAndGop) {
    const SVideoCase& c = GetParam();
    SContext graph;
    CDisplaySystemInfo display(CDisplaySystemInfo::kFormatDVD, c.norm, c.aspect);
    auto port = peru::makeObject<CDVDMPEG2VideoPort>("extract.video.in", 1, display, 12.5);
    port->setContext(graph.context);
    PlexoTable* table = port->describe();
    SPlexoRelease tableRef(table);
    // The fallback handed to each getter differs from the expected value, so an entry that was
    // never written fails the test instead of passing by chance.
    EXPECT_STREQ(plexo_tableGetString(table, "format", ""), "mpeg2.video");
    EXPECT_STREQ(plexo_tableGetString(table, "mediatype", ""), "video");
    EXPECT_STREQ(plexo_tableGetString(table, "portclass", ""), "data");
    // The width is 720 for both norms; only the height changes with the norm, 576 or 480.
    EXPECT_EQ(plexo_tableGetInt(table, "width", 0), 720);
    EXPECT_EQ(plexo_tableGetInt(table, "height", 0), c.height);
    EXPECT_EQ(fractionOf(table, "pixelaspectratio"), c.pixelAspect);
    EXPECT_EQ(fractionOf(table, "framerate"), c.frameRate);
    EXPECT_EQ(plexo_tableGetInt(table, "gopsize", 0), c.gop);
    EXPECT_EQ(plexo_tableGetInt(table, "bitrate.max", 0), 8500000);
    EXPECT_EQ(plexo_tableGetInt(table, "vbvbuffersize", 0), 1835008);
    EXPECT_EQ(plexo_tableGetInt(table, "usebframes", 0), 1);
    // One B picture for each non-B picture, so two B pictures should never be neighbours in
    // display order.
    EXPECT_EQ(plexo_tableGetInt(table, "bframe.countpernonbframe", 0), 1);
    EXPECT_EQ(plexo_tableGetInt(table, "bitrate", 0), 3500000);
    EXPECT_EQ(plexo_tableGetDouble(table, "duration", -1), 12.5);
}

// The framework keeps fractions as given: the products stay visible.
INSTANTIATE_TEST_SUITE_P(
    Systems, VideoPortTest,
    ::testing::Values(SVideoCase{CDisplaySystemInfo::kNormPAL, CDisplaySystemInfo::kAspect4to3, 576, "0+2304/2160",
                                 "0+25/1", 12},
                      SVideoCase{CDisplaySystemInfo::kNormPAL, CDisplaySystemInfo::kAspect16to9, 576, "0+9216/6480",
                                 "0+25/1", 12},
                      SVideoCase{CDisplaySystemInfo::kNormNTSC, CDisplaySystemInfo::kAspect16to9, 480, "0+7680/6480",
                                 "0+30000/1001", 15},
                      SVideoCase{CDisplaySystemInfo::kNormNTSC, CDisplaySystemInfo::kAspect4to3, 480, "0+1920/2160",
                                 "0+30000/1001", 15}));

// A negative duration means unknown and leaves the key out. Zero is a known length and is written,
// so the port must test the sign and not whether the value is nonzero.
TEST(EncodePort, DurationIsWrittenOnlyWhenKnown) {
    SContext graph;
    for (double duration : {-1.0, 0.0, 3.25}) {
        auto port = peru::makeObject<CDVDMPEG1MP2AudioPort>("extract.audio.in", 1, duration);
        port->setContext(graph.context);
        PlexoTable* table = port->describe();
        SPlexoRelease tableRef(table);
        if (duration < 0) {
            EXPECT_FALSE(plexo_tableHas(table, "duration"));
        } else {
            // The type is checked as well, because 0.0 must be stored as a double and not as an
            // integer.
            EXPECT_EQ(typeOf(table, "duration"), PLEXO_TYPE_DOUBLE);
            EXPECT_EQ(plexo_tableGetDouble(table, "duration", -1), duration);
        }
    }
}

// The same port is described twice, before and after its setters run. The second table must show
// the new values, so describe has to read the settings at each call and keep no earlier table.
TEST(EncodePort, PassBitrateAndLogFollowTheSettings) {
    SContext graph;
    auto port = peru::makeObject<CDVDMPEG1MP2AudioPort>("extract.audio.in", 1, 2.0);
    port->setContext(graph.context);
    {
        PlexoTable* table = port->describe();
        SPlexoRelease tableRef(table);
        // A port that nobody has configured asks for 384000 bits a second, pass 0 and an empty log
        // name.
        EXPECT_EQ(plexo_tableGetInt(table, "bitrate", 0), 384000);
        EXPECT_EQ(plexo_tableGetInt(table, "twopass.pass", -1), 0);
        // The fallback "x" tells an entry holding an empty string from an entry that is absent.
        EXPECT_STREQ(plexo_tableGetString(table, "twopass.loguri", "x"), "");
    }
    port->setBitrate(256000);
    port->setPass(2);
    port->setLogURI("/tmp/log#1");
    PlexoTable* table = port->describe();
    SPlexoRelease tableRef(table);
    EXPECT_EQ(plexo_tableGetInt(table, "bitrate", 0), 256000);
    EXPECT_EQ(typeOf(table, "bitrate"), PLEXO_TYPE_INT);
    EXPECT_EQ(plexo_tableGetInt(table, "twopass.pass", -1), 2);
    // The '#' stays as it is in the log name, while the push encoder's output URI has it escaped.
    EXPECT_STREQ(plexo_tableGetString(table, "twopass.loguri", ""), "/tmp/log#1");
}

TEST(EncodePort, AudioIsStereoMp2At48kHz) {
    SContext graph;
    auto port = peru::makeObject<CDVDMPEG1MP2AudioPort>("extract.audio.in", 1, -1.0);
    port->setContext(graph.context);
    PlexoTable* table = port->describe();
    SPlexoRelease tableRef(table);
    EXPECT_STREQ(plexo_tableGetString(table, "format", ""), "mpeg1.audio.mp2");
    EXPECT_STREQ(plexo_tableGetString(table, "mediatype", ""), "audio");
    EXPECT_EQ(plexo_tableGetInt(table, "samplerate", 0), 48000);
    EXPECT_EQ(plexo_tableGetInt(table, "channels", 0), 2);
    PlexoValue* value = plexo_tableGet(table, "channelids");
    SPlexoRelease valueRef(value);
    // With no entry there is no list either; the assertion below then ends the test before the
    // loop would use it.
    PlexoList* ids = value ? plexo_asList(value) : nullptr;
    SPlexoRelease idsRef(ids);
    ASSERT_NE(ids, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < plexo_listGetEntryCount(ids); ++i) {
        PlexoValue* entry = plexo_listGetEntry(ids, i);
        SPlexoRelease entryRef(entry);
        PlexoString* text = plexo_asString(entry);
        SPlexoRelease textRef(text);
        // An entry that is not a string becomes "?", which keeps the positions and makes the
        // comparison fail visibly.
        names.push_back(text ? plexo_stringGetValue(text) : "?");
    }
    // The order counts: the first channel is the left one.
    EXPECT_EQ(names, (std::vector<std::string>{"left", "right"}));
}

// A source rate and the rate the encoder must write for it. The text is either a fraction as
// fractionOf prints it or the plain "25", which stands for an integer entry.
struct SRateCase {
    int numerator, denominator;
    const char* written;
};

// The description comes from a static method that takes the context, the frames and the path, so
// the test needs no encoder object and starts no encoding.
TEST(AnimationPushEncoder, WritesRateBitrateAndEscapedName) {
    SContext graph;
    // A rate of 30/1 is written as the NTSC rate 30000/1001, and 30000/1001 itself stays. The
    // rates 24, 25 and 50 all become 25, so the output rate is not simply the source's.
    const SRateCase cases[] = {{30, 1, "0+30000/1001"}, {30000, 1001, "0+30000/1001"}, {24, 1, "25"}, {25, 1, "25"},
                               {50, 1, "25"}};
    for (const SRateCase& c : cases) {
        auto frames = peru::makeObject<CFrameRate>(c.numerator, c.denominator);
        PlexoTable* table = CAnimationPushEncoder::describeOutput(graph.context, *frames, "/cache/a#b#.m2v");
        SPlexoRelease tableRef(table);
        // Both '#' characters become %23, since a bare one would begin the fragment of a URI. The
        // slashes and the dot stay as they are.
        EXPECT_STREQ(plexo_tableGetString(table, "uri", ""), "/cache/a%23b%23.m2v");
        // The stream settings sit in a table nested in the outer one, which holds the URI.
        PlexoValue* value = plexo_tableGet(table, "contentdescription");
        SPlexoRelease valueRef(value);
        PlexoTable* settings = value ? plexo_asTable(value) : nullptr;
        SPlexoRelease settingsRef(settings);
        ASSERT_NE(settings, nullptr);
        // The 25 cases must be integers in the table, so they are checked by type and value;
        // fractionOf serves only the NTSC ones.
        if (std::string(c.written) == "25") {
            EXPECT_EQ(typeOf(settings, "framerate"), PLEXO_TYPE_INT) << c.numerator;
            EXPECT_EQ(plexo_tableGetInt(settings, "framerate", 0), 25) << c.numerator;
        } else {
            EXPECT_EQ(fractionOf(settings, "framerate"), c.written) << c.numerator;
        }
        EXPECT_EQ(plexo_tableGetInt(settings, "bitrate", 0), 7000000);
        // The picture keeps the source's 16 pixels and square pixel shape, unlike the video port,
        // which asks for 720 and the disc's pixel aspect.
        EXPECT_EQ(plexo_tableGetInt(settings, "width", 0), 16);
        EXPECT_EQ(fractionOf(settings, "pixelaspectratio"), "0+1/1");
        EXPECT_STREQ(plexo_tableGetString(settings, "format", ""), "mpeg2.video");
        EXPECT_STREQ(plexo_tableGetString(settings, "mediatype", ""), "video");
        EXPECT_STREQ(plexo_tableGetString(settings, "portclass", ""), "data");
    }
}

}  // namespace
}  // namespace reelforge
