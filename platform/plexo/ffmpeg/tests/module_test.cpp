// The "ffmpeg05", "wmf" and "directshow" modules: loading, node types, descriptions and file types.
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "MediaFormats.h"
#include "MediaTestSupport.h"

using namespace media_test;

namespace {

// Checks what the media modules offer through the public plugin and graph calls: names they load
// under, node types, ports and file extensions. Tests on this fixture load their modules
// themselves before looking up a plugin. The format tests need no context and call the mapping
// helpers directly, from format name to codec and muxer and from file URI to path. The last test
// decodes a generated Windows Media clip through two branches, video and audio, into separate
// sinks.
class plexoFfmpegModules : public plexo_test::ContextTest {};

// Returns a set, so order and duplicates in the plugin's list do not matter to callers. On the way
// it also requires a MIME type for each entry, with a non-fatal check so that one bad entry does
// not hide the rest.
std::set<std::string> extensionsOf(PlexoContext* ctx, const char* plugin) {
    std::set<std::string> out;
    Owned<PlexoPlugin> p = plexo_findPluginWithName(ctx, plugin);
    Owned<PlexoList> list = plexo_pluginGetDecodeFileExtensions(p);
    for (int i = 0; i < plexo_listGetEntryCount(list); ++i) {
        // An entry comes as a generic value and has to be turned into a table before its keys can
        // be read; both references end with the pass.
        Owned<PlexoValue> v = plexo_listGetEntry(list, i);
        Owned<PlexoTable> t = plexo_asTable(v);
        EXPECT_STRNE(plexo_tableGetString(t, "mimetype", ""), "");
        out.insert(plexo_tableGetString(t, "fileextension", ""));
    }
    return out;
}

TEST_F(plexoFfmpegModules, BothModulesLoadByTheirSystemNamesWithTheirNodeTypes) {
    // The spellings differ in case, directory, brl_ prefix and extension, and must still lead to
    // the two modules.
    for (const char* name : {"brl_ffmpeg05.dll", "ffmpeg05", "BRL_WMF.DLL", "/opt/x/brl_wmf.so"})
        EXPECT_TRUE(plexo_loadPluginModule(ctx, name)) << name;
    const char* types[] = {"ffmpeg05.decoder", "ffmpeg05.imageconverter", "ffmpeg05.imageresizer", "framerateconvert",
                           "ffmpeg05.audioconvert", "ffmpeg05.encoder", "ffmpeg05.muxxer", "filewriter",
                           "wmf.decoder", "wmf.encoder"};
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    for (const char* type : types) {
        SCOPED_TRACE(type);
        Owned<PlexoPlugin> p = plexo_findPluginWithName(ctx, type);
        ASSERT_TRUE(p);
        Owned<PlexoTable> d = plexo_pluginGetDescription(p);
        // The default of 0 makes a missing key fail just like a wrong value.
        EXPECT_EQ(plexo_tableGetInt(d, "plugin.licensefree", 0), 1);
        // The nodes stay in g after the loop, because the port checks below look them up again by
        // type name.
        PlexoID node = plexo_graphDirectCreateNodeInBox(g, type, 0);
        ASSERT_NE(node, 0u);
        EXPECT_EQ(plexo_graphFindNode(g, type), node);
    }
    // the ports the Parts' graphs look for
    const std::pair<const char*, const char*> ports[] = {
        {"ffmpeg05.decoder", "ffmpeg05.decoder.commandin"},      {"ffmpeg05.decoder", "ffmpeg05.decoder.video.0"},
        {"ffmpeg05.decoder", "ffmpeg05.decoder.audio.0"},        {"wmf.decoder", "wmf.decoder.video.0"},
        {"ffmpeg05.muxxer", "ffmpeg05.muxxer.video.0.commandin"}, {"ffmpeg05.muxxer", "ffmpeg05.muxxer.audio.0.in"},
        {"filewriter", "filewriter.datain"},                      {"wmf.encoder", "wmf.encoder.video.in.secondpass"},
        {"wmf.encoder", "wmf.encoder.audio.in"},                  {"ffmpeg05.imageresizer", "ffmpeg05.imageresize.out"},
    };
    // A zero id means the port was not found. The names are spelled out since graphs find ports by
    // exactly these strings, for instance imageresize.out on a node called imageresizer.
    for (auto& [node, port] : ports)
        EXPECT_NE(plexo_graphFindNodePort(g, plexo_graphFindNode(g, node), port), 0u) << port;
}

TEST_F(plexoFfmpegModules, DecodersListTheFileTypesTheyRead) {
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "ffmpeg05"));
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "wmf"));
    auto mpeg = extensionsOf(ctx, "ffmpeg05.decoder");
    // Only a subset is required here, so the decoder may list more types; the Windows Media list
    // below must match exactly.
    for (const char* e : {".mpg", ".mpeg", ".vob", ".m2v", ".m1v", ".mpe", ".mp1", ".mp2", ".mpa", ".ts"})
        EXPECT_TRUE(mpeg.count(e)) << e;
    EXPECT_EQ(extensionsOf(ctx, "wmf.decoder"), (std::set<std::string>{".wmv", ".wma", ".asf"}));
}

TEST_F(plexoFfmpegModules, TheSystemDecoderReadsEveryCommonFileTypeWithItsOwnPorts) {
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "brl_directshow.dll"));
    Owned<PlexoPlugin> p = plexo_findPluginWithName(ctx, "directshow.decoder");
    ASSERT_TRUE(p);
    Owned<PlexoTable> d = plexo_pluginGetDescription(p);
    // The module reports its bare name, without the brl_ prefix and .dll it was loaded with.
    EXPECT_STREQ(plexo_tableGetString(d, "plugin.module", ""), "directshow");
    auto all = extensionsOf(ctx, "directshow.decoder");
    for (const char* e : {".avi", ".mp4", ".mov", ".mp3", ".wav", ".mpg", ".m2v", ".wmv", ".mkv"})
        EXPECT_TRUE(all.count(e)) << e;
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    PlexoID node = plexo_graphDirectCreateNodeInBox(g, "directshow.decoder", 0);
    ASSERT_NE(node, 0u);
    for (const char* port : {"directshow.decoder.commandin", "directshow.decoder.video.0", "directshow.decoder.audio.0"})
        EXPECT_NE(plexo_graphFindNodePort(g, node, port), 0u) << port;
    // the system's codecs are no excuse for loading modules that do not exist here
    EXPECT_FALSE(plexo_loadPluginModule(ctx, "brl_avifile.dll"));
    // The code tells a module that could not be loaded from other kinds of failure.
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_LOADMODULE);
}

TEST(plexoFfmpegFormats, EveryMultiplexerFormatNamesCodecsThisFfmpegEncodes) {
    for (const char* format : {"mux.avi", "mux.mpeg1", "mux.mpeg2", "mux.mpeg2.ac3", "mux.asf"}) {
        SCOPED_TRACE(format);
        const char* video = nullptr;
        const char* audio = nullptr;
        // Must hold before the loop below, which passes both names on as strings; they start out
        // null.
        ASSERT_TRUE(plexo_formatGetCodecs(format, &video, &audio));
        EXPECT_FALSE(plexo::ffmpeg::muxerNameOf(format).empty());
        // Follows each name the whole way: codec name to AVCodecID, then to an encoder in the
        // linked libavcodec. A known id alone is not enough, since FFmpeg can be built without the
        // encoder for it.
        for (const char* codec : {video, audio}) {
            AVCodecID id = plexo::ffmpeg::codecIdOf(codec);
            ASSERT_NE(id, AV_CODEC_ID_NONE) << codec;
            EXPECT_TRUE(avcodec_find_encoder(id)) << codec;
        }
    }
    // An unknown format gives an empty name, not some default muxer.
    EXPECT_TRUE(plexo::ffmpeg::muxerNameOf("mux.ogg").empty());
}

TEST(plexoFfmpegFormats, FileUrisBecomePaths) {
    using plexo::ffmpeg::uriToPath;
    // Escapes are decoded only behind file:, so %23 becomes # here while %25 in the plain path
    // below stays.
    EXPECT_EQ(uriToPath("file:///tmp/a%231/b.mpg"), "/tmp/a#1/b.mpg");
    // With four slashes the path part starts with two, which are reduced to one.
    EXPECT_EQ(uriToPath("file:////home/u/x.avi"), "/home/u/x.avi");
    // localhost counts as this machine, so the host is dropped and the path kept.
    EXPECT_EQ(uriToPath("file://localhost/tmp/a%20b.wmv"), "/tmp/a b.wmv");
    EXPECT_EQ(uriToPath("/tmp/100%25.mpg"), "/tmp/100%25.mpg"); // a path stays as it is
    // The raw form of the job writers: nothing escaped, '#' and '?' belong to the name.
    EXPECT_EQ(uriToPath("file:///tmp/clip #6 caf\xC3\xA9?;&.mpg"), "/tmp/clip #6 caf\xC3\xA9?;&.mpg");
    // Another host's file is none of this machine's.
    EXPECT_EQ(uriToPath("file://server/share/x.avi"), "");
}

class plexoWmfDecoding : public MediaTest {};

TEST_F(plexoWmfDecoding, TheWmfDecoderReadsWindowsMediaFiles) {
    std::string file = dir.path("clip.wmv");
    // One second at 25 pictures a second gives the 25 video packets expected below.
    makeMedia("-f lavfi -i testsrc=s=176x144:r=25:d=1 -f lavfi -i sine=d=1 -c:v wmv2 -c:a wmav2", file);
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 1);
    Sink video, audio;
    Owned<PlexoTable> vd = xrgbDescription(ctx, -1, -1, 0, 0);
    // The sine source runs at its default of 44100 Hz, so asking for 48000 makes the audio
    // converter resample.
    Owned<PlexoTable> ad = audioDescription(ctx, 48000);
    video.attach(g, "video", vd);
    audio.attach(g, "audio", ad);
    PlexoID read = addRead(g, file, 1, 1);
    Made dec = makeNode(g, "wmf.decoder", "wmf.decoder.commandin", "wmf.decoder.video.0");
    // makeNode returned the video port as the decoder's output; the audio port of the same node
    // has to be looked up by name.
    PlexoID audioOut = plexo_graphFindNodePort(g, dec.node, "wmf.decoder.audio.0");
    Made ic = makeNode(g, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
    Made ac = makeNode(g, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    ASSERT_NE(connect(g, dec.a, read), 0u);
    ASSERT_NE(connect(g, ic.a, dec.b), 0u);
    ASSERT_NE(connect(g, ac.a, audioOut), 0u);
    ASSERT_NE(connect(g, video.port, ic.b), 0u);
    ASSERT_NE(connect(g, audio.port, ac.b), 0u);
    // Both branches are connected before the run, as one decoder feeds them from a single pass
    // over the file.
    ASSERT_TRUE(runGraph(g)) << logText(ctx);
    EXPECT_EQ(video.dataCount(), 25u);
    EXPECT_TRUE(video.ended);
    EXPECT_TRUE(audio.ended);
    size_t frames = 0;
    // Counts 4 bytes as one frame, as two 16-bit channels take.
    for (auto& p : audio.packets)
        frames += p.data.size() / 4;
    // The audio codec works in whole blocks, so the length need not be exactly one second; 2048
    // frames allow about 43 ms either way.
    EXPECT_NEAR(static_cast<double>(frames), 48000.0, 2048.0);
}

} // namespace
