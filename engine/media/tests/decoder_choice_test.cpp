// The decoder choice without media: source texts, decoder lists, the settings
// file, module names, and the port descriptions of the decoder graphs.
#include "engine/media/DecoderFactory.h"
#include "engine/media/DecoderGraphs.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reelforge::test {
namespace {

using Names = std::vector<std::string>;

// A time missing from the query reads as -1.0, and the uri comes back without its "decsrc:" prefix
// and without the query.
TEST(DecoderSource, ForcedDecoderAndTimesComeFromTheQuery) {
    SDecoderSource source;
    ASSERT_TRUE(parseDecoderSource("decsrc:/v.avi?decoder=avifile.decoder&start=12.5", source));
    EXPECT_EQ(source.uri, "/v.avi");
    EXPECT_EQ(source.decoderName, "avifile.decoder");
    EXPECT_DOUBLE_EQ(source.startTime, 12.5);
    EXPECT_DOUBLE_EQ(source.endTime, -1.0);
    // The third argument holds the disabled decoders. A forced decoder is returned as the whole
    // list even though it is disabled here, so the setting doesn't override an explicit request.
    EXPECT_EQ(buildDecoderList(source.uri, source.decoderName, {"avifile.decoder"}), Names{"avifile.decoder"});

    // The same struct is parsed into again on purpose: the 12.5 and "avifile.decoder" of the first
    // text must be gone afterwards, so a successful parse has to reset the fields its query
    // doesn't name. The unknown key "other" is skipped and doesn't make the parse fail.
    ASSERT_TRUE(parseDecoderSource("decsrc:/a?b/v.mpg?end=3&other=x", source));
    EXPECT_EQ(source.uri, "/a?b/v.mpg");  // the query follows the last '?'
    EXPECT_DOUBLE_EQ(source.endTime, 3.0);
    EXPECT_DOUBLE_EQ(source.startTime, -1.0);
    EXPECT_EQ(source.decoderName, "");
}

TEST(DecoderSource, TextsThatDoNotParseFallBack) {
    // In order: a key without '=', a value that is no number, an empty value, no prefix at all,
    // the prefix in capitals (it is matched case-sensitively), and another scheme.
    for (const char* text : {"decsrc:/v.avi?start", "decsrc:/v.avi?start=x", "decsrc:/v.avi?end=", "/v.avi",
                             "DECSRC:/v.avi", "file:///v.avi?start=1"}) {
        SDecoderSource source;
        // A marker value, so that a parser which writes the uri before it has accepted the whole
        // text is caught.
        source.uri = "untouched";
        EXPECT_FALSE(parseDecoderSource(text, source)) << text;
        EXPECT_EQ(source.uri, "untouched") << text;
    }
}

TEST(DecoderList, PreferenceOrderFollowsTheFileType) {
    const struct {
        const char* uri;
        // Disabled names drop out and the rest keep their order: the six .mpg entries less
        // ffmpeg05 and customds leave directshow, ffmpeg, avifile and QuickTime. For .mov,
        // QuickTime stands second and does vanish when disabled, unlike its fixed last place for
        // the other types. The extension is compared without regard to case.
        std::set<std::string> disabled;
        Names list;
    } cases[] = {
        {"/m/x.wmv", {}, {"wmf.decoder", "customds.decoder", "directshow.decoder", "avifile.decoder",
                          "qt.QuickTime Decoder"}},
        {"/m/x.mpg", {}, {"ffmpeg05.decoder", "customds.decoder", "directshow.decoder", "ffmpeg.decoder",
                          "avifile.decoder", "qt.QuickTime Decoder"}},
        {"/m/X.MPG", {}, {"ffmpeg05.decoder", "customds.decoder", "directshow.decoder", "ffmpeg.decoder",
                          "avifile.decoder", "qt.QuickTime Decoder"}},
        {"/m/x.mov", {}, {"customds.decoder", "qt.QuickTime Decoder", "directshow.decoder", "avifile.decoder"}},
        // a disabled QuickTime decoder still ends every other file's list
        {"/m/x.avi", {"qt.QuickTime Decoder"}, {"customds.decoder", "directshow.decoder", "avifile.decoder",
                                                 "qt.QuickTime Decoder"}},
        {"/m/x.mov", {"qt.QuickTime Decoder"}, {"customds.decoder", "directshow.decoder", "avifile.decoder"}},
        {"/m/x.mpg", {"ffmpeg05.decoder", "customds.decoder"}, {"directshow.decoder", "ffmpeg.decoder",
                                                                 "avifile.decoder", "qt.QuickTime Decoder"}},
    };
    // The empty decoder name means none is forced, so the list is built from the file type and the
    // disabled set.
    for (const auto& c : cases) EXPECT_EQ(buildDecoderList(c.uri, "", c.disabled), c.list) << c.uri;
}

TEST(DecoderList, ModuleNamesAndUnknownDecoders) {
    EXPECT_EQ(getDecoderModuleName("ffmpeg05.decoder"), "brl_ffmpeg05.dll");
    // The module name starts from the part of the decoder name before the dot. In these calls a
    // true first flag goes with the "brl_" prefix and a true second flag with the ".dll" ending;
    // the call without flags gives both.
    EXPECT_EQ(getDecoderModuleName("qt.QuickTime Decoder", false, true), "qt.dll");
    EXPECT_EQ(getDecoderModuleName("directshow.decoder", true, false), "brl_directshow");
    for (const char* unknown : {"nope.decoder", "FFMPEG05.decoder", ""}) {
        try {
            getDecoderModuleName(unknown);
            // Reached only if the lookup returned normally. Decoder names are case-sensitive, so
            // the capitalised one counts as unknown, as does the empty one.
            ADD_FAILURE() << unknown;
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 29);
        }
    }
}

TEST(DecoderSettings, OnlyTheIntegerZeroDisablesAPlugin) {
    peru_test::CTempFolder folder;
    const std::string path = folder.file("reelforgepluginsettings.xml");
    peru_test::writeFile(path,
                          "<reelforgepluginsettings>"
                          "<plugin name=\"wmf.decoder\" enabled=\"false\"/>"
                          "<plugin name=\"qt.QuickTime Decoder\" enabled=\"0\"/>"
                          "<plugin name=\"avifile.decoder\" enabled=\"1\"/>"
                          "<plugin name=\"customds.decoder\"/>"
                          "<other name=\"directshow.decoder\" enabled=\"0\"/>"
                          "</reelforgepluginsettings>");
    // Only qt is reported: "false" isn't the integer 0, a missing attribute leaves the plugin
    // enabled, and an element that isn't called plugin is ignored even with enabled="0".
    EXPECT_EQ(readPluginSettingsFile(path), (std::set<std::string>{"qt.QuickTime Decoder"}));

    // A file that can't be used disables nothing and raises no error. The wrong-root case holds an
    // entry that would otherwise count, so its empty result shows that the root element's name is
    // checked.
    const std::pair<const char*, const char*> broken[] = {
        {"wrongroot.xml", "<settings><plugin name=\"wmf.decoder\" enabled=\"0\"/></settings>"},
        {"garbage.xml", "<reelforgepluginsettings><plugin name="},
        {"empty.xml", ""},
    };
    for (const auto& [name, text] : broken) {
        peru_test::writeFile(folder.file(name), text);
        EXPECT_TRUE(readPluginSettingsFile(folder.file(name)).empty()) << name;
    }
    EXPECT_TRUE(readPluginSettingsFile(folder.file("missing.xml")).empty());
    EXPECT_NE(getPluginSettingsPath().find("/reelforgepluginsettings.xml"), std::string::npos);
}

// ---- ports -----------------------------------------------------------------------------

class DecoderPorts : public ::testing::Test {
protected:
    // Each test gets its own context; if it can't be created, the fatal assertion keeps the test
    // body from running.
    void SetUp() override { ASSERT_EQ(plexo_create(&ctx), PLEXO_OK); }
    void TearDown() override { plexo_destroy(ctx); }

    // The description the port gives once attached to a node of a graph.
    PlexoTable* describeAttached(CPlexoPort& port) {
        // This overwrites graph and node, so release() has to come between two calls or the
        // earlier references are lost. The returned table belongs to the caller. The tests finish
        // in a fixed order: release the table, detach the port, then call release().
        graph = plexo_newGraph(ctx, 0);
        node = plexo_graphAddNewNode(graph, "engine");
        port.attach(node);
        return port.describe();
    }
    void release() {
        plexo_release(node);
        plexo_release(graph);
    }

    PlexoContext* ctx = nullptr;
    PlexoGraph* graph = nullptr;
    PlexoNode* node = nullptr;
};

TEST_F(DecoderPorts, VideoPortsDescribeOnlyWhatTheyWereGiven) {
    peru::P<CXRGBVideoPort> full = peru::makeObject<CXRGBVideoPort>("xrgb", 1, 720, 576, 16, 15, 6.0, 25, 1);
    PlexoTable* d = describeAttached(*full);
    EXPECT_STREQ(plexo_tableGetString(d, "format", ""), "rgb.interleaved");
    EXPECT_EQ(plexo_tableGetInt(d, "bitsperpixel", 0), 32);
    // The offsets are bit positions within the 32-bit pixel: red starts at bit 16, green at 8,
    // blue at 0.
    EXPECT_EQ(plexo_tableGetInt(d, "rgb.offset.r", 0), 16);
    EXPECT_EQ(plexo_tableGetInt(d, "rgb.offset.g", 0), 8);
    // The fallback is -1 here because the expected value is 0; a fallback of 0 would let a missing
    // entry pass.
    EXPECT_EQ(plexo_tableGetInt(d, "rgb.offset.b", -1), 0);
    EXPECT_EQ(plexo_tableGetInt(d, "width", 0), 720);
    EXPECT_EQ(plexo_tableGetInt(d, "height", 0), 576);
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(d, "pixelaspectratio", 0), 16.0 / 15.0);
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(d, "framerate", 0), 25.0);
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(d, "duration", 0), 6.0);
    plexo_release(d);
    full->detach();
    release();

    // Two ways of leaving things out: the short constructor gives no size at all, while the long
    // one gives a size but a rate of 0/1. Both pass -1.0 as the duration, which means unknown and
    // must leave the entry out instead of storing a negative number.
    peru::P<CXRGBVideoPort> bare = peru::makeObject<CXRGBVideoPort>("xrgb", 1, -1.0);
    peru::P<CXRGBVideoPort> noRate = peru::makeObject<CXRGBVideoPort>("xrgb", 1, 320, 240, 1, 1, -1.0, 0, 1);
    for (CXRGBVideoPort* port : {bare.get(), noRate.get()}) {
        d = describeAttached(*port);
        EXPECT_FALSE(plexo_tableHas(d, "framerate"));
        EXPECT_FALSE(plexo_tableHas(d, "duration"));
        // Size and aspect ratio must be present for noRate and absent for bare, so one comparison
        // covers both ports.
        EXPECT_EQ(plexo_tableHas(d, "width") != 0, port == noRate.get());
        EXPECT_EQ(plexo_tableHas(d, "height") != 0, port == noRate.get());
        EXPECT_EQ(plexo_tableHas(d, "pixelaspectratio") != 0, port == noRate.get());
        plexo_release(d);
        port->detach();
        release();
    }
}

TEST_F(DecoderPorts, AudioPortWithoutRateStillNamesTwoChannels) {
    // A rate of 0 and a duration of -1.0 both mean unknown and leave their entries out, but the
    // sample format and channel layout are still described.
    peru::P<CAudioPort> port = peru::makeObject<CAudioPort>("audio", 1, -1.0, 0);
    PlexoTable* d = describeAttached(*port);
    EXPECT_FALSE(plexo_tableHas(d, "samplerate"));
    EXPECT_FALSE(plexo_tableHas(d, "duration"));
    EXPECT_EQ(plexo_tableGetInt(d, "channels", 0), 2);
    EXPECT_EQ(plexo_tableGetInt(d, "pcm.bitspervalue", 0), 16);
    EXPECT_EQ(plexo_tableGetInt(d, "pcm.signed", 0), 1);
    // The value and its list view are separate references, and each is released on its own below.
    PlexoValue* ids = plexo_tableGet(d, "channelids");
    PlexoList* list = plexo_asList(ids);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(plexo_listGetEntryCount(list), 2);
    plexo_release(list);
    plexo_release(ids);
    plexo_release(d);
    port->detach();
    release();

    peru::P<CAudioPort> rated = peru::makeObject<CAudioPort>("audio", 1, 2.5, 48000);
    d = describeAttached(*rated);
    EXPECT_EQ(plexo_tableGetInt(d, "samplerate", 0), 48000);
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(d, "duration", 0), 2.5);
    plexo_release(d);
    rated->detach();
    release();
}

TEST_F(DecoderPorts, BothPortsTakeExactlyOneConnection) {
    peru::P<CXRGBVideoPort> video = peru::makeObject<CXRGBVideoPort>("xrgb", 1, -1.0);
    peru::P<CAudioPort> audio = peru::makeObject<CAudioPort>("audio", 1, -1.0, 0);
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (CPlexoPort* port : {static_cast<CPlexoPort*>(video.get()), static_cast<CPlexoPort*>(audio.get())}) {
        graph = plexo_newGraph(ctx, 0);
        node = plexo_graphAddNewNode(graph, "engine");
        port->attach(node);
        // unconnected, the graph cannot run: the port needs its one connection
        EXPECT_EQ(plexo_graphWork(graph), 0);
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_CANNOTBUILDGRAPH);
        PlexoNode* sources[2];
        PlexoID outputs[2];
        for (int i = 0; i < 2; ++i) {
            sources[i] = plexo_graphAddNewNode(graph, "source");
            PlexoPort* out = plexo_nodeAddNewPort(sources[i], 1, "out");
            // Connections are made by id, so the port reference can be released as soon as its id
            // is read.
            outputs[i] = plexo_portGetID(out);
            plexo_release(out);
        }
        EXPECT_NE(plexo_graphCreateConnection(graph, outputs[0], port->getPortId()), 0u);
        // The second attempt comes from a different source node, so it is refused because the
        // input is full and not because the same connection is made twice. An id of 0 signals the
        // failure.
        EXPECT_EQ(plexo_graphCreateConnection(graph, outputs[1], port->getPortId()), 0u);
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_MAXCONNECTIONSREACHED);
        for (PlexoNode* source : sources) plexo_release(source);
        port->detach();
        release();
    }
}

}  // namespace
}  // namespace reelforge::test
