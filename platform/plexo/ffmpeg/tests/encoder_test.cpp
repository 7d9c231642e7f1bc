// Encoder, file writer, multiplexer and Windows Media encoder, judged by ffprobe.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

#include "MediaTestSupport.h"

using namespace media_test;

namespace {

// Fixture for the tests below. The helpers build into the graph member and return port or node IDs
// that mean something in that graph alone, so a test sets graph first, adds command, writer and
// chain, joins them and then runs it. Settings go into a "write" command on the writing side; the
// encoder nodes themselves get none directly.
class plexoEncoding : public MediaTest {
protected:
    void TearDown() override {
        // The graph was made with ctx, so it is let go before the base class does its own
        // tear-down.
        graph = Owned<PlexoGraph>();
        MediaTest::TearDown();
    }

    // Returns a new table that the caller has to own; the tests put it straight into an Owned. The
    // bitrate is in bits per second and the ceiling is twice that, so 6000000 gives a maximum of
    // 12000000.
    PlexoTable* videoSettings(const char* codec, int64_t bitrate) {
        PlexoTable* t = plexo_newTable(ctx);
        plexo_tableSetString(t, "portclass", "data");
        plexo_tableSetString(t, "format", codec);
        plexo_tableSetInt(t, "bitrate", bitrate);
        plexo_tableSetInt(t, "bitrate.min", 0);
        plexo_tableSetInt(t, "bitrate.max", bitrate * 2);
        // Compared as a std::string, because == on two char pointers would compare addresses. Only
        // this exact name turns B-frames on, one between two other pictures; MPEG-1 and MPEG-4
        // settings go without.
        if (std::string(codec) == "mpeg2.video") {
            plexo_tableSetInt(t, "usebframes", 1);
            plexo_tableSetInt(t, "bframe.countpernonbframe", 1);
        }
        return t;
    }

    // Unlike the video settings, the rate here is in kilobits: the callers pass 192, not 192000.
    // Sample rate and channel count are fixed, so a source with another rate relies on the
    // converter in audioChain.
    PlexoTable* audioSettings(const char* codec, int64_t kbits) {
        PlexoTable* t = plexo_newTable(ctx);
        plexo_tableSetString(t, "portclass", "data");
        plexo_tableSetString(t, "format", codec);
        plexo_tableSetInt(t, "bitrate", kbits);
        plexo_tableSetInt(t, "samplerate", 48000);
        plexo_tableSetInt(t, "channels", 2);
        return t;
    }

    // A "write" command node with the settings; returns its port.
    PlexoID writeCommand(PlexoTable* settings, const std::string& uri, const char* mediatype, const char* suffix) {
        Owned<PlexoTable> t = plexo_newTable(ctx);
        plexo_tableSet(t, "contentdescription", settings);
        // The sound of a multiplexed file has no address of its own, so its callers pass an empty
        // string and the key is left out altogether.
        if (!uri.empty())
            plexo_tableSetString(t, "uri", uri.c_str());
        plexo_tableSetString(t, "mediatype", mediatype);
        // Node and port share this name, and the port is looked up by it below. Two write commands
        // in one graph therefore need different suffixes: "" gives command:write and ".audio"
        // gives command:write.audio.
        std::string name = std::string("command:write") + suffix;
        PlexoNode* n = nullptr;
        EXPECT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "write", t, name.c_str(), &n));
        PlexoID port = plexo_graphFindNodePort(graph, plexo_nodeGetID(n), name.c_str());
        // The node pointer was needed only for its ID. The graph keeps the node, and callers go on
        // with the port ID.
        plexo_release(n);
        return port;
    }

    // A new graph with a "write" command of the settings into the file and the file writer
    // it drives; returns the writer's data port.
    PlexoID writerInNewGraph(PlexoTable* settings, const std::string& path, const char* mediatype, const char* suffix) {
        // Replaces the graph of an earlier call, so port IDs taken from that one must not be used
        // any more.
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        PlexoID cmd = writeCommand(settings, fileUri(path), mediatype, suffix);
        Made writer = makeNode(graph, "filewriter", "filewriter.commandin", "filewriter.datain");
        // Only the command side is joined here. The returned data port is still open, and the
        // caller has to connect an encoder's output to it before running.
        EXPECT_NE(connect(graph, cmd, writer.a), 0u);
        return writer.b;
    }

    // source -> image converter -> frame-rate converter -> encoder; returns the encoder's output
    PlexoID videoChain(Source& src, const char* name) {
        // The source is attached before anything else because its port is used for the last
        // connection below.
        src.attach(graph, name);
        Made conv = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
        Made rate = makeNode(graph, "framerateconvert", "framerateconvert.in", "framerateconvert.out");
        Made enc = makeNode(graph, "ffmpeg05.encoder", "ffmpeg05.encoder.in", "ffmpeg05.encoder.out");
        // The links are made from the encoder back to the source. connect takes its two ports in
        // either order: here the output comes first, while writeElementary names the writer's
        // input first.
        EXPECT_NE(connect(graph, rate.b, enc.a), 0u);
        EXPECT_NE(connect(graph, conv.b, rate.a), 0u);
        EXPECT_NE(connect(graph, src.port, conv.a), 0u);
        return enc.b;
    }

    // source -> audio converter -> encoder; returns the encoder's output
    PlexoID audioChain(Source& src, const char* name) {
        src.attach(graph, name);
        // The same encoder node type serves sound and pictures. What it encodes to is decided by
        // the write command at the far end of the output returned here.
        Made conv = makeNode(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
        Made enc = makeNode(graph, "ffmpeg05.encoder", "ffmpeg05.encoder.in", "ffmpeg05.encoder.out");
        EXPECT_NE(connect(graph, conv.b, enc.a), 0u);
        EXPECT_NE(connect(graph, src.port, conv.a), 0u);
        return enc.b;
    }

    // Encodes the source's pictures into an elementary stream with the file writer.
    bool writeElementary(Source& src, PlexoTable* settings, const std::string& path) {
        // The writer comes first because it creates the graph that videoChain then adds its nodes
        // to.
        PlexoID writer = writerInNewGraph(settings, path, "video", ".video");
        PlexoID out = videoChain(src, "animation");
        EXPECT_NE(connect(graph, writer, out), 0u);
        // A failed run is handed back instead of being reported as a test failure, since the
        // two-pass test expects one. The graph stays in place after the return.
        return runGraph(graph);
    }

    // A multiplexer node writing the file in the format; returns the node.
    PlexoID muxer(const std::string& file, const char* format) {
        // Adds to the present graph, so the caller must have made one. The streams' own command
        // and data ports are left open for the caller to connect.
        PlexoID mux = plexo_graphDirectCreateNode(graph, "ffmpeg05.muxxer", 0);
        Owned<PlexoTable> props = plexo_newTable(ctx);
        plexo_tableSetString(props, "portclass", "staticcommand");
        plexo_tableSetString(props, "format", format);
        plexo_tableSetString(props, "uri", fileUri(file).c_str());
        // No node pointer is asked for, so there is nothing to release; the node is found again by
        // its name, which must therefore be used once per graph.
        EXPECT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", props, "command::muxxer.properties", nullptr));
        PlexoID cmd = plexo_graphFindNodePort(graph, plexo_graphFindNode(graph, "command::muxxer.properties"),
                                              "command::muxxer.properties");
        EXPECT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.commandin"), cmd), 0u);
        return mux;
    }

    // The graph under construction or last run. Tests with several cases replace it for each case,
    // which also drops the nodes of the case before.
    Owned<PlexoGraph> graph;
};

TEST_F(plexoEncoding, TheFileWriterWritesAnMpeg2ElementaryStream) {
    Source src;
    src.width = 720;
    src.height = 576;
    src.count = 12;
    std::string file = dir.path("movie.mpg.video");
    Owned<PlexoTable> settings = videoSettings("mpeg2.video", 6000000);
    ASSERT_TRUE(writeElementary(src, settings, file)) << logText(ctx);
    // A finished file stands under its own name with no working file left beside it.
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    Probe p = probe(file);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 1u);
    auto& v = p.streams[0];
    EXPECT_EQ(v.at("codec_name"), "mpeg2video");
    EXPECT_EQ(v.at("width"), "720");
    EXPECT_EQ(v.at("height"), "576");
    EXPECT_EQ(v.at("r_frame_rate"), "25/1");
    // B-frames make the encoder hold pictures back, so twelve in the file also means that the held
    // ones were flushed at the end of the stream.
    EXPECT_EQ(v.at("nb_read_frames"), "12");
}

// Rendered frames go to 4:2:0 straight in their packets, and the encoder reads those planes
// in place: the stream shows the frames as they were, at sizes whose chroma rows are not
// aligned too, judged on ffmpeg's decoding by PSNR.
TEST_F(plexoEncoding, RenderedFramesReachTheStreamAsTheyWere) {
    constexpr int kFrames = 8;
    // Halved for chroma, 96 gives rows of 48 bytes, a multiple of 16, while 100 gives rows of 50,
    // which is not. A mistake in row padding would show at the second size.
    for (auto [w, h] : {std::pair{96, 64}, std::pair{100, 60}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Depends on nothing but k and the size, so the expected picture can be made afresh when
        // the decoded one is compared. The ramps are smooth to lose little in 4:2:0 and in coding,
        // which leaves the PSNR to show real damage.
        auto pixels = [&](int k) {
            std::vector<uint8_t> px(size_t(w) * h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = &px[(size_t(y) * w + x) * 4];
                    p[0] = uint8_t(40 + 170 * x / w);
                    p[1] = uint8_t(40 + 170 * y / h);
                    // Grows with k, so that a frame lost, repeated or out of order differs from
                    // the expected one. The largest value at these sizes is 30 + 84 + 49 = 163, so
                    // the cap is not reached.
                    p[2] = uint8_t(std::min(255, 30 + 12 * k + x / 2));
                    p[3] = 0;
                }
            return px;
        };
        const std::string file = dir.path("frames-" + std::to_string(w) + ".m2v");
        Owned<PlexoTable> settings = videoSettings("mpeg2.video", 8000000);
        const PlexoID writer = writerInNewGraph(settings, file, "video", ".video");
        Feeder feeder;
        for (int k = 0; k < kFrames; ++k) {
            PlexoTable* t = xrgbDescription(ctx, w, h, 25, 1);
            const std::vector<uint8_t> px = pixels(k);
            plexo_tableSetData(t, "data", px.data(), px.size());
            plexo_tableSetDouble(t, "presentationtime", double(k) / 25);
            feeder.packets.push_back(t);
        }
        // The end of the stream is a packet of its own, with the same description but neither data
        // nor time, so it adds no ninth picture.
        PlexoTable* end = xrgbDescription(ctx, w, h, 25, 1);
        plexo_tableSetInt(end, "endofstream", 1);
        feeder.packets.push_back(end);
        feeder.attach(graph, "frames");
        // There is no frame-rate converter in this chain: the image converter's packets go
        // directly to the encoder, whose reading of their planes is what this test is about.
        Made conv = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
        Made enc = makeNode(graph, "ffmpeg05.encoder", "ffmpeg05.encoder.in", "ffmpeg05.encoder.out");
        EXPECT_NE(connect(graph, writer, enc.b), 0u);
        EXPECT_NE(connect(graph, enc.a, conv.b), 0u);
        EXPECT_NE(connect(graph, conv.a, feeder.port), 0u);
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        graph = Owned<PlexoGraph>();

        bool ok = false;
        // bgr0 has the byte order of the fed pictures, with an unused fourth byte, so the decoded
        // bytes can be compared one for one.
        const std::string decoded = run("ffmpeg -nostdin -v error -i '" + file + "' -f rawvideo -pix_fmt bgr0 -", &ok);
        ASSERT_TRUE(ok);
        // Checked before the loop because the indexing below relies on it. For 96x64 it is 8 * 96
        // * 64 * 4 = 196608 bytes.
        ASSERT_EQ(decoded.size(), size_t(kFrames) * w * h * 4);
        for (int k = 0; k < kFrames; ++k) {
            const std::vector<uint8_t> px = pixels(k);
            double squared = 0;
            for (size_t i = 0; i < px.size(); ++i) {
                // The fourth byte of a pixel is padding and says nothing about the picture.
                if (i % 4 == 3)
                    continue;
                // char may be signed, and a decoded 200 would then count as -56 without the cast
                // to uint8_t.
                const double d = double(uint8_t(decoded[size_t(k) * px.size() + i])) - px[i];
                squared += d * d;
            }
            // Three of four bytes count, 18432 samples for 96x64. The floor under the sum keeps an
            // exact match from dividing by zero.
            const double psnr = 10 * std::log10(255.0 * 255.0 * (px.size() * 3 / 4) / std::max(squared, 1e-9));
            // 35 dB stands for a mean squared error of about 20.6, or some 4.5 levels out of 255.
            // Judging frame by frame keeps one bad frame from hiding in a good average.
            EXPECT_GE(psnr, 35.0) << "frame " << k;
        }
    }
}

TEST_F(plexoEncoding, TwoPassWritesTheLogInPassOneAndReadsItInPassTwo) {
    std::string log = dir.path("movie.mpg.video.firstpass");
    // Both passes get the same settings apart from the pass number, and the same log address,
    // which is the link between them.
    auto settings = [&](int pass) {
        PlexoTable* t = videoSettings("mpeg2.video", 2000000);
        plexo_tableSetString(t, "twopass.loguri", fileUri(log).c_str());
        plexo_tableSetInt(t, "twopass.pass", pass);
        plexo_tableSetInt(t, "vbr", 1);
        plexo_tableSetInt(t, "vbvbuffersize", 1835008);
        plexo_tableSetInt(t, "gopsize", 12);
        return t;
    };
    // pass 2 before pass 1: no log to read
    {
        // This has to come first, since pass one creates the log and the missing file could no
        // longer be tried. Both the error code and the wording in the log are checked, so a
        // failure for another reason does not count.
        Source src;
        src.count = 5;
        Owned<PlexoTable> s2 = settings(2);
        EXPECT_FALSE(writeElementary(src, s2, dir.path("early.mpg.video")));
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_OPENFILE);
        EXPECT_NE(logText(ctx).find("two-pass log"), std::string::npos);
    }
    Source first;
    first.count = 25;
    Owned<PlexoTable> s1 = settings(1);
    // Pass one also writes a stream, but to a name of its own, so the file probed at the end can
    // only come from pass two.
    ASSERT_TRUE(writeElementary(first, s1, dir.path("movie.mpg.video.first"))) << logText(ctx);
    ASSERT_TRUE(std::filesystem::exists(log));
    // Statistics for 25 pictures take more than this, so a log that was merely created does not
    // pass.
    EXPECT_GT(std::filesystem::file_size(log), 100u);

    Source second;
    // As many pictures as in pass one: FFmpeg's rate control looks up each picture of pass two in
    // the log.
    second.count = 25;
    Owned<PlexoTable> s2 = settings(2);
    std::string out = dir.path("movie.mpg.video");
    ASSERT_TRUE(writeElementary(second, s2, out)) << logText(ctx);
    Probe p = probe(out);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 1u);
    EXPECT_EQ(p.streams[0].at("codec_name"), "mpeg2video");
    EXPECT_EQ(p.streams[0].at("nb_read_frames"), "25");
}

// One row of the multiplexer test. The format picks the codecs through plexo_formatGetCodecs and
// is also given to the multiplexer; the codec names here are only what ffprobe has to report, as
// in mux.mpeg2.ac3 giving mpeg2video and ac3.
struct MuxCase {
    const char* format;
    const char* videoCodec; // as ffprobe names it
    const char* audioCodec;
    const char* extension;
};

// Still pictures, grainy or smooth, in two MPEG-4 passes from a rate far below what grain
// takes, through one just out of FFmpeg's reach (its second pass refuses it and, in FFmpeg 5,
// corrupts the heap while refusing), to a middle one: every file is whole.
TEST_F(plexoEncoding, TwoPassMpeg4OfStillPicturesIsWholeAtAnyRate) {
    constexpr int kWidth = 320, kHeight = 240, kFrames = 30;
    auto picture = [&](bool grainy) {
        std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
        // A fixed seed makes the same grain on every run, so the sizes and rates of a case can be
        // compared from run to run.
        uint32_t seed = 7;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top byte of the generator is used, as the low bits of such a sequence
                    // repeat after short periods. It gives -128 to 127.
                    const int noise = grainy ? int(seed >> 24) - 128 : 0;
                    // Red and blue follow x and green follows y. Without noise the values run from
                    // 60 to 179; with it they could reach -68 or 306, which the clamp brings to 0
                    // and 255 instead of letting them wrap.
                    p[c] = uint8_t(std::clamp(60 + 120 * (c == 1 ? y : x) / kWidth + noise, 0, 255));
                }
                p[3] = 0;
            }
        return px;
    };
    // At 25 pictures a second the lowest rate leaves 1200 bits, or 150 bytes, for a picture of
    // 320x240.
    const struct {
        const char* name;
        bool grainy;
        int64_t bitrate;
    } cases[] = {
        {"grainy, lowest", true, 30000},  {"grainy, low", true, 320000},  {"grainy, middle", true, 1200000},
        {"smooth, lowest", false, 30000}, {"smooth, low", false, 320000}, {"smooth, middle", false, 1200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is named after the case, so pass two cannot pick up statistics from another
        // picture or rate.
        const std::string log = dir.path(std::string(c.name) + ".firstpass");
        const std::string file = dir.path(std::string(c.name) + ".avi");
        const std::vector<uint8_t> px = picture(c.grainy);
        // Both passes write the same file, and the checks after the loop see what pass two left
        // there.
        for (int pass = 1; pass <= 2; ++pass) {
            Owned<PlexoTable> settings = videoSettings("mpeg4.video", c.bitrate);
            plexo_tableSetString(settings, "twopass.loguri", fileUri(log).c_str());
            plexo_tableSetInt(settings, "twopass.pass", pass);
            plexo_tableSetInt(settings, "vbvbuffersize", 1835008);
            plexo_tableSetInt(settings, "gopsize", 12);
            // muxer and writeCommand add to the member graph, so it must be new before either is
            // called.
            graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
            const PlexoID mux = muxer(file, "mux.avi");
            ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.video.0.commandin"),
                              writeCommand(settings, fileUri(file) + ".video", "video", "")),
                      0u);
            Feeder feeder;
            // One turn more than there are pictures: k from 0 to 29 carries the same still with
            // its time, and k = 30 carries only the end of the stream.
            for (int k = 0; k <= kFrames; ++k) {
                PlexoTable* t = xrgbDescription(ctx, kWidth, kHeight, 25, 1);
                if (k < kFrames) {
                    plexo_tableSetData(t, "data", px.data(), px.size());
                    plexo_tableSetDouble(t, "presentationtime", double(k) / 25);
                } else {
                    plexo_tableSetInt(t, "endofstream", 1);
                }
                feeder.packets.push_back(t);
            }
            feeder.attach(graph, "stills");
            Made conv = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
            Made enc = makeNode(graph, "ffmpeg05.encoder", "ffmpeg05.encoder.in", "ffmpeg05.encoder.out");
            EXPECT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.video.0.in"), enc.b), 0u);
            EXPECT_NE(connect(graph, enc.a, conv.b), 0u);
            EXPECT_NE(connect(graph, conv.a, feeder.port), 0u);
            ASSERT_TRUE(runGraph(graph)) << "pass " << pass << "\n" << logText(ctx);
            graph = Owned<PlexoGraph>();
        }
        bool ok = false;
        // -xerror makes ffmpeg give up with a failing status on an error it would otherwise
        // conceal and carry on from. The quotes are needed because the case names contain spaces
        // and a comma.
        run("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null -", &ok);
        EXPECT_TRUE(ok) << "ffmpeg decodes the file without an error";
        Probe p = probe(file);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.streams.size(), 1u);
        EXPECT_EQ(p.format.at("format_name"), "avi");
        EXPECT_EQ(p.streams[0].at("codec_name"), "mpeg4");
        EXPECT_EQ(p.streams[0].at("nb_read_frames"), std::to_string(kFrames));
        // For the reader of the test output only; no size is judged. The casts are there because
        // %lld needs a long long, which int64_t need not be.
        std::printf("%-16s %7lld bit/s: %6lld bytes\n", c.name, static_cast<long long>(c.bitrate),
                    static_cast<long long>(std::filesystem::file_size(file)));
    }
}

TEST_F(plexoEncoding, TheMultiplexerWritesFilesFfprobeReads) {
    const MuxCase cases[] = {
        {"mux.mpeg1", "mpeg1video", "mp2", ".mpg"},
        {"mux.mpeg2", "mpeg2video", "mp2", ".mpg"},
        {"mux.mpeg2.ac3", "mpeg2video", "ac3", ".mpg"},
        {"mux.avi", "mpeg4", "mp3", ".avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const char* video = nullptr;
        const char* audio = nullptr;
        // The settings below are built from the codecs the format names, so a wrong pairing in
        // that lookup shows up in ffprobe's answer.
        ASSERT_TRUE(plexo_formatGetCodecs(c.format, &video, &audio));
        // Three of the cases end in .mpg and write the same path one after the other. That works
        // because each file is probed before the next case begins.
        std::string file = dir.path(std::string("movie") + c.extension);
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        PlexoID mux = plexo_graphDirectCreateNode(graph, "ffmpeg05.muxxer", 0);
        ASSERT_NE(mux, 0u);
        // Looks up ports of this round's multiplexer. It reads the graph member when called, so it
        // is of use only until that is replaced.
        auto port = [&](const char* name) { return plexo_graphFindNodePort(graph, mux, name); };
        {
            Owned<PlexoTable> props = plexo_newTable(ctx);
            plexo_tableSetString(props, "portclass", "staticcommand");
            plexo_tableSetString(props, "format", c.format);
            plexo_tableSetString(props, "uri", fileUri(file).c_str());
            ASSERT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", props, "command::muxxer.properties", nullptr));
            PlexoID cmd = plexo_graphFindNodePort(graph, plexo_graphFindNode(graph, "command::muxxer.properties"),
                                                  "command::muxxer.properties");
            ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.commandin"), cmd), 0u);
        }
        Owned<PlexoTable> vs = videoSettings(video, 1500000);
        Owned<PlexoTable> as = audioSettings(audio, 192);
        ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.video.0.commandin"), writeCommand(vs, fileUri(file) + ".video", "video", "")), 0u);
        // The sound has no address of its own, and its suffix keeps the second command node apart
        // from the video one, whose suffix is empty.
        ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.audio.0.commandin"), writeCommand(as, "", "audio", ".audio")), 0u);
        Source pictures, samples;
        pictures.width = 352;
        pictures.height = 288;
        pictures.count = 25;
        samples.kind = Source::Samples;
        samples.count = 47; // 1 s of 1024-sample packets at 48 kHz
        ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.video.0.in"), videoChain(pictures, "animation")), 0u);
        ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.audio.0.in"), audioChain(samples, "sound")), 0u);
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        // FFmpeg's own advice on the opened file may show; no failed call does
        EXPECT_EQ(logText(ctx).find("PLEXO_ERROR"), std::string::npos) << logText(ctx);

        Probe p = probe(file);
        ASSERT_TRUE(p.ok);
        auto* v = p.stream("video");
        auto* a = p.stream("audio");
        // The stream pointers are null when ffprobe found no such stream, so this must stop the
        // test before they are followed.
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->at("codec_name"), c.videoCodec);
        EXPECT_EQ(a->at("codec_name"), c.audioCodec);
        EXPECT_EQ(v->at("width"), "352");
        EXPECT_EQ(v->at("height"), "288");
        EXPECT_EQ(v->at("nb_read_frames"), "25");
        EXPECT_EQ(a->at("sample_rate"), "48000");
        EXPECT_EQ(a->at("channels"), "2");
        // The pictures last 25 / 25 = 1 s and the sound 47 * 1024 / 48000 = 1.0027 s. One picture
        // lasts 0.04 s, and the small addition allows for rounding in the printed duration.
        EXPECT_NEAR(std::atof(p.format.at("duration").c_str()), 1.0, 0.04 + 0.0001) << "within one frame";
    }
}

TEST_F(plexoEncoding, TheWindowsMediaEncoderWritesWmv2AndWmav2InAsf) {
    for (bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass ? "two passes" : "one pass");
        std::string file = dir.path(twoPass ? "two.wmv" : "one.wmv");
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        // This one node takes raw pictures and raw sound and leaves a finished file, so the chains
        // below end at its inputs with no encoder, multiplexer or file writer node.
        PlexoID enc = plexo_graphDirectCreateNodeInBox(graph, "wmf.encoder", 0);
        ASSERT_NE(enc, 0u);
        auto port = [&](const char* name) { return plexo_graphFindNodePort(graph, enc, name); };
        Owned<PlexoTable> props = plexo_newTable(ctx);
        // The video rates are in bits per second, while bitrate.audio below is in kilobits.
        plexo_tableSetInt(props, "bitrate", 1000000);
        plexo_tableSetInt(props, "bitrate.max", 1500000);
        plexo_tableSetString(props, "uri", file.c_str()); // a path, as the builder hands it
        plexo_tableSetInt(props, "bitrate.audio", 128);
        plexo_tableSetInt(props, "samplerate", 44100);
        plexo_tableSetInt(props, "channels", 2);
        ASSERT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", props, "command::properties", nullptr));
        PlexoID cmd = plexo_graphFindNodePort(graph, plexo_graphFindNode(graph, "command::properties"), "command::properties");
        ASSERT_NE(connect(graph, port("wmf.encoder.command.in"), cmd), 0u);
        // Declared outside the loop because the graph reads from the sources during the run, after
        // the loop has ended.
        Source passes[2], samples;
        // Each pass has a source and a chain of its own with the same pictures. The first always
        // feeds the plain video input; the second, if there is one, feeds the secondpass input.
        for (int k = 0; k < (twoPass ? 2 : 1); ++k) {
            Source& src = passes[k];
            src.width = 320;
            src.height = 240;
            src.count = 25;
            src.attach(graph, k ? "animation.1" : "animation.0");
            Made a = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
            Made r = makeNode(graph, "framerateconvert", "framerateconvert.in", "framerateconvert.out");
            Made b = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
            ASSERT_NE(connect(graph, b.b, port(k ? "wmf.encoder.video.in.secondpass" : "wmf.encoder.video.in")), 0u);
            ASSERT_NE(connect(graph, r.b, b.a), 0u);
            ASSERT_NE(connect(graph, a.b, r.a), 0u);
            ASSERT_NE(connect(graph, src.port, a.a), 0u);
        }
        samples.kind = Source::Samples;
        // The source differs from the 44100 asked for above, so the sound has to be resampled on
        // its way, which the last check of the loop confirms.
        samples.sampleRate = 48000;
        samples.count = 47;
        samples.attach(graph, "sound");
        Made conv = makeNode(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
        ASSERT_NE(connect(graph, port("wmf.encoder.audio.in"), conv.b), 0u);
        ASSERT_NE(connect(graph, conv.a, samples.port), 0u);
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        // A node that skipped the first input and encoded from the second alone would satisfy the
        // other checks; only the source's own count tells.
        if (twoPass) {
            EXPECT_EQ(passes[0].sent, 25) << "the analysis pass read every picture";
        }
        Probe p = probe(file);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.format.at("format_name"), "asf");
        auto* v = p.stream("video");
        auto* a = p.stream("audio");
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->at("codec_name"), "wmv2");
        EXPECT_EQ(a->at("codec_name"), "wmav2");
        EXPECT_EQ(v->at("width"), "320");
        // 25 in both rounds: with two passes the analysed pictures must not be written as well,
        // which would give 50.
        EXPECT_EQ(v->at("nb_read_frames"), "25");
        EXPECT_EQ(a->at("sample_rate"), "44100");
    }
}

TEST_F(plexoEncoding, EncoderRefusalsReachTheLastErrorAndTheLog) {
    Source src;
    src.kind = Source::Samples;
    src.count = 4;
    Owned<PlexoTable> as = audioSettings("mp2.audio", 123); // no such MP2 rate
    const PlexoID writer = writerInNewGraph(as, dir.path("x.mp2"), "audio", ".audio");
    // Connecting still succeeds. The refusal comes only when the graph runs and the encoder is
    // opened.
    ASSERT_NE(connect(graph, writer, audioChain(src, "sound")), 0u);
    EXPECT_FALSE(runGraph(graph));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INITENCODER);
    std::string text = logText(ctx);
    // The prefix shows which node failed and that the words after it are FFmpeg's, so the log says
    // more than the error code does.
    EXPECT_NE(text.find("ffmpeg05.encoder: ffmpeg: "), std::string::npos) << "FFmpeg's own words, in the context log:\n" << text;
    EXPECT_NE(text.find("mp2"), std::string::npos) << text;
}

// The audio of the file begins 4 s after its pictures: the decoder reads on until the
// multiplexer has the first packet of both streams.
TEST_F(plexoEncoding, AStreamBeginningLateInTheSourceStillGetsMultiplexed) {
    std::string src = dir.path("late.mkv"), out = dir.path("out.mpg");
    // -itsoffset applies to the input after it, so the tone runs from second 4 to 5, while the
    // pictures run from 0 to 5.
    makeMedia("-f lavfi -i testsrc=s=64x48:r=25:d=5 -itsoffset 4 -f lavfi -i sine=sample_rate=48000:d=1 "
              "-map 0:v -map 1:a -c:v mpeg2video -c:a pcm_s16le",
              src);
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
    PlexoID mux = muxer(out, "mux.mpeg2");
    auto port = [&](const char* name) { return plexo_graphFindNodePort(graph, mux, name); };
    Owned<PlexoTable> vs = videoSettings("mpeg2.video", 1000000);
    Owned<PlexoTable> as = audioSettings("mp2.audio", 192);
    ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.video.0.commandin"), writeCommand(vs, fileUri(out) + ".video", "video", "")), 0u);
    ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.audio.0.commandin"), writeCommand(as, "", "audio", ".audio")), 0u);
    PlexoID read = addRead(graph, src, 1, 1);
    PlexoID dec = plexo_graphDirectCreateNode(graph, "ffmpeg05.decoder", 0);
    ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.commandin"), read), 0u);
    // The decoder's pictures go straight into the encoder; only the sound passes a converter, from
    // PCM to what the MP2 encoder takes.
    Made venc = makeNode(graph, "ffmpeg05.encoder", "ffmpeg05.encoder.in", "ffmpeg05.encoder.out");
    Made conv = makeNode(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    Made aenc = makeNode(graph, "ffmpeg05.encoder", "ffmpeg05.encoder.in", "ffmpeg05.encoder.out");
    ASSERT_NE(connect(graph, venc.a, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.video.0")), 0u);
    ASSERT_NE(connect(graph, conv.a, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.audio.0")), 0u);
    ASSERT_NE(connect(graph, aenc.a, conv.b), 0u);
    ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.video.0.in"), venc.b), 0u);
    ASSERT_NE(connect(graph, port("ffmpeg05.muxxer.audio.0.in"), aenc.b), 0u);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    Probe p = probe(out);
    ASSERT_TRUE(p.ok);
    auto* v = p.stream("video");
    ASSERT_TRUE(v && p.stream("audio"));
    // 5 s at 25 pictures a second. About 100 of them come before the first sound, so the count
    // shows that none was dropped while the multiplexer waited.
    EXPECT_EQ(v->at("nb_read_frames"), "125");
}

// A program stream's video PES packets as a reader sees them: the elementary stream they
// carry and, for each time stamp, the picture it belongs to (the first picture whose start
// code begins in the packet, -1 for none).
struct StampedPictures {
    std::vector<uint8_t> stream;
    struct Stamp {
        int64_t pts, dts; // 90 kHz; dts -1 when absent
        int picture;      // index among the stream's pictures
    };
    std::vector<Stamp> stamps;
    // Offsets into stream, not into the file. They ascend, as the binary searches on them need.
    std::vector<size_t> pictures;     // where each picture start code begins
    // Also offsets into stream, with the stream's size added as a last entry so that the final
    // packet has an end too.
    std::vector<size_t> packetStarts; // where each PES packet's payload begins
};

// Works in two steps. The packets are first joined into one stream with their stamps set aside,
// and only then are pictures looked for, because a start code may be cut in two by a packet
// boundary and the end of a packet is known only from the next one.
StampedPictures videoPesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stamp has 33 bits spread over five bytes as 3, 8, 7, 8 and 7, with marker bits between
    // that are shifted or masked away. The bytes 21 00 01 1C 21 give 28 * 128 + 16 = 3600, one
    // picture at 25 a second. The casts to 64 bits keep the top bits from overflowing.
    auto stamp = [&](size_t i) {
        return (int64_t(d[i] >> 1 & 7) << 30) | (int64_t(d[i + 1]) << 22) | (int64_t(d[i + 2] >> 1) << 15) |
               (int64_t(d[i + 3]) << 7) | int64_t(d[i + 4] >> 1);
    };
    StampedPictures out;
    std::vector<std::pair<size_t, StampedPictures::Stamp>> pending; // payload start, stamp
    size_t i = 0;
    // Goes from one start code to the next by the lengths given, and stops at the end of the data
    // or where no start code prefix stands.
    while (i + 6 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
        const uint8_t id = d[i + 3];
        if (id == 0xBA) { // pack header: MPEG-2 has 14 bytes and stuffing, MPEG-1 12
            i += (d[i + 4] & 0xC0) == 0x40 ? 14 + (d[i + 13] & 7) : 12;
            continue;
        }
        // The program end code has no length field after it, so it must be caught before one is
        // read.
        if (id == 0xB9)
            break;
        // The length counts from after these six bytes: prefix, stream id and the length itself.
        // Packets of other streams are passed over by it at the bottom of the loop.
        const size_t length = size_t(d[i + 4]) << 8 | d[i + 5];
        const size_t end = i + 6 + length;
        // 0xE0 is the first video stream. A packet that claims to reach past the end of the file
        // is not copied.
        if (id == 0xE0 && end <= d.size()) {
            size_t h = i + 6;
            int64_t pts = -1, dts = -1;
            if ((d[h] & 0xC0) == 0x80) { // MPEG-2 PES header
                if (d[h + 1] & 0x80)
                    pts = stamp(h + 3);
                if (d[h + 1] & 0x40)
                    dts = stamp(h + 8);
                // The third header byte tells how many bytes of stamps and stuffing follow. With
                // both stamps and nothing else it is 10, and the payload begins 13 bytes in.
                h += 3 + d[h + 2];
            } else { // MPEG-1: stuffing, buffer size, then the stamps
                while (d[h] == 0xFF)
                    ++h;
                if ((d[h] & 0xC0) == 0x40)
                    h += 2;
                // The top four bits are 2 for a presentation time alone, 5 bytes, and 3 for both
                // times, 10 bytes. h moves on only after the stamps are read.
                if ((d[h] & 0xF0) == 0x20 || (d[h] & 0xF0) == 0x30) {
                    pts = stamp(h);
                    if ((d[h] & 0xF0) == 0x30)
                        dts = stamp(h + 5);
                    h += (d[h] & 0xF0) == 0x30 ? 10 : 5;
                } else {
                    ++h; // 0x0F: no stamps
                }
            }
            // Noted for packets without a stamp too, since their start marks where the packet
            // before them ends.
            out.packetStarts.push_back(out.stream.size());
            if (pts >= 0)
                pending.push_back({out.stream.size(), {pts, dts, -1}});
            out.stream.insert(out.stream.end(), d.begin() + long(h), d.begin() + long(end));
        }
        i = end;
    }
    // Looks for 00 00 01 00. The bound is written as k + 3 < size so that an empty stream ends the
    // loop at once instead of wrapping below zero.
    for (size_t k = 0; k + 3 < out.stream.size(); ++k)
        if (out.stream[k] == 0 && out.stream[k + 1] == 0 && out.stream[k + 2] == 1 && out.stream[k + 3] == 0)
            out.pictures.push_back(k);
    out.packetStarts.push_back(out.stream.size());
    for (auto& [start, s] : pending) {
        // With packets starting at 0, 2000 and 4000, a stamp at 2000 has next = 4000. A picture at
        // 2600 is then its own; if the first one from 2000 on stood at 4100, it would lie in a
        // later packet and the stamp would keep -1.
        const size_t next = *std::upper_bound(out.packetStarts.begin(), out.packetStarts.end(), start);
        auto first = std::lower_bound(out.pictures.begin(), out.pictures.end(), start);
        if (first != out.pictures.end() && *first < next)
            s.picture = int(first - out.pictures.begin());
        out.stamps.push_back(s);
    }
    return out;
}

// Key frames lead with sequence, extension and GOP headers and user data long enough that
// a PES packet often ends between them and the picture; each picture's time is written in
// it, so the reader's view of every stamp can be checked against the picture it lands on.
TEST_F(plexoEncoding, EachTimeInAProgramStreamBelongsToThePictureThatBeginsInItsPacket) {
    for (const char* format : {"mux.mpeg2", "mux.mpeg1"}) {
        SCOPED_TRACE(format);
        const char* codec = std::string(format) == "mux.mpeg2" ? "mpeg2.video" : "mpeg1.video";
        const std::string out = dir.path(std::string(format) + ".mpg");
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        PlexoID mux = muxer(out, format);
        Owned<PlexoTable> vs = videoSettings(codec, 4000000);
        ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.video.0.commandin"),
                          writeCommand(vs, fileUri(out) + ".video", "video", "")),
                  0u);
        // Coded order of I B P with a key frame every twelve pictures: display times.
        std::vector<int> shown;
        // Gives 0 2 1 4 3 up to 10 9, then 12 11 14 13 and so on: the B picture before a key frame
        // is coded after it. The first group has 11 pictures and the other seven 12, so 0 to 94
        // each appear once.
        for (int gop = 0; gop < 8; ++gop) {
            const int base = gop * 12;
            shown.push_back(base);
            if (gop > 0)
                shown.push_back(base - 1);
            for (int p = 2; p < 12; p += 2) {
                shown.push_back(base + p);
                shown.push_back(base + p - 1);
            }
        }
        Feeder feeder;
        std::vector<uint8_t> sent;
        for (size_t c = 0; c < shown.size(); ++c) {
            std::vector<uint8_t> frame;
            // The filler byte is neither 0 nor 1, so it cannot form a start code that the parser
            // would take for a header or picture.
            auto code = [&](uint8_t id, size_t filler) {
                frame.insert(frame.end(), {0, 0, 1, id});
                frame.insert(frame.end(), filler, 0x55);
            };
            const bool key = shown[c] % 12 == 0;
            if (key) {
                code(0xB3, 8);
                code(0xB5, 6);
                code(0xB8, 4);
                // The length changes from key frame to key frame, 300 for the first, 511 for the
                // second, up to 1566 for the seventh, so that packet boundaries fall at different
                // places among the headers.
                code(0xB2, 300 + 211 * size_t(shown[c] / 12 % 7)); // user data
            }
            // The largest time is 94, giving 222, so the value fits its byte and is never 0.
            frame.insert(frame.end(), {0, 0, 1, 0, uint8_t(0x80 + shown[c])});
            frame.insert(frame.end(), 180 + 97 * (c % 9), 0x55);
            sent.insert(sent.end(), frame.begin(), frame.end());
            PlexoTable* t = plexo_newTable(ctx);
            plexo_tableSetString(t, "mediatype", "video");
            plexo_tableSetString(t, "format", codec);
            plexo_tableSetInt(t, "width", 352);
            plexo_tableSetInt(t, "height", 288);
            // Fractions are given as whole part, numerator and denominator: 25, 0, 1 is 25, and 0,
            // 1, 25 in the next line is 1/25.
            plexo_tableSetFract(t, "framerate", 25, 0, 1);
            plexo_tableSetFract(t, "ffmpeg.timebase", 0, 1, 25);
            // The shift of 2 against 1 keeps a picture from being shown before it is decoded.
            // Picture 2 comes second with pts 4 and dts 2; picture 1 comes third with pts 3 and
            // dts 3.
            plexo_tableSetInt(t, "ffmpeg.pts", shown[c] + 2);
            plexo_tableSetInt(t, "ffmpeg.dts", int64_t(c) + 1);
            plexo_tableSetInt(t, "keyframe", key);
            plexo_tableSetDouble(t, "presentationtime", (shown[c] + 2) / 25.0);
            plexo_tableSetData(t, "data", frame.data(), frame.size());
            // Here the last picture itself carries the end of the stream, without an empty packet
            // after it.
            if (c + 1 == shown.size())
                plexo_tableSetInt(t, "endofstream", 1);
            feeder.packets.push_back(t);
        }
        feeder.attach(graph, "packets");
        ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.video.0.in"), feeder.port), 0u);
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);

        const StampedPictures ps = videoPesOf(out);
        // Must hold before the rest: the offsets found in ps.stream are used on sent below, and
        // the index of a picture is used on shown.
        ASSERT_EQ(ps.stream, sent) << "the pictures' bytes in their order";
        ASSERT_EQ(ps.pictures.size(), shown.size());
        int split = 0; // key frames whose headers and picture lie in two packets
        // Goes through the sequence headers and moves c to the key frame each belongs to. Reading
        // past the end cannot happen, as the stream ends in filler and the first comparison then
        // fails.
        for (size_t k = 0, c = 0; k < sent.size(); ++k)
            if (sent[k] == 0 && sent[k + 1] == 0 && sent[k + 2] == 1 && sent[k + 3] == 0xB3) {
                while (shown[c] % 12 != 0)
                    ++c;
                const size_t picture = ps.pictures[c++];
                // Adds one when a packet begins after the header and no later than the picture.
                // Without such a case the test would not touch the situation it is meant for.
                split += *std::upper_bound(ps.packetStarts.begin(), ps.packetStarts.end(), k) <= picture;
            }
        EXPECT_GT(split, 0) << "the fixture splits a key frame";
        ASSERT_GT(ps.stamps.size(), 10u);
        // A picture lasts 3600 ticks of the 90 kHz clock. The multiplexer may shift all times by a
        // constant, so the origin is worked out from the first stamp, taken as that of the first
        // picture with pts 2.
        const int64_t frame90k = 90000 / 25, origin = ps.stamps[0].pts - int64_t(shown[0] + 2) * frame90k;
        for (const auto& s : ps.stamps) {
            ASSERT_GE(s.picture, 0) << "a stamp without a picture beginning in its packet";
            const size_t c = size_t(s.picture);
            // The key frame shown as 12 is coded twelfth, c = 11: its pts must be 14 * 3600 =
            // 50400 and its dts 12 * 3600 = 43200 after the origin.
            EXPECT_EQ(s.pts - origin, int64_t(shown[c] + 2) * frame90k) << "picture " << c << " shown " << shown[c];
            if (s.dts >= 0) {
                EXPECT_EQ(s.dts - origin, int64_t(c + 1) * frame90k) << "picture " << c;
            }
        }
        graph = Owned<PlexoGraph>();
    }
}

// A writer that failed stays failed: worked again it fails again, writes nothing more and
// never puts a file with a hole in place.
TEST_F(plexoEncoding, AWriterThatFailedNeverPutsAFileInPlace) {
    {
        SCOPED_TRACE("multiplexer whose file cannot be opened");
        std::string file = dir.path("no such folder/movie.mpg");
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        PlexoID mux = muxer(file, "mux.mpeg2");
        Owned<PlexoTable> vs = videoSettings("mpeg2.video", 1500000);
        ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.video.0.commandin"),
                          writeCommand(vs, fileUri(file) + ".video", "video", "")),
                  0u);
        Source pictures;
        pictures.width = 64;
        pictures.height = 48;
        pictures.count = 10;
        ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, mux, "ffmpeg05.muxxer.video.0.in"),
                          videoChain(pictures, "animation")),
                  0u);
        int failures = 0;
        // The graph is worked by hand so that it can go on after a failure. The limit of 300 ends
        // the loop if failures stay away, and a writer that forgot its failure would finish early;
        // either way the count falls short of 4.
        for (int i = 0; i < 300 && failures < 4 && !plexo_graphGetFinishedForNow(graph); ++i)
            if (!plexo_graphWork(graph)) {
                ++failures;
                EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_OPENFILE);
            }
        EXPECT_EQ(failures, 4);
        EXPECT_FALSE(std::filesystem::exists(file));
        graph = Owned<PlexoGraph>();
    }
    {
        SCOPED_TRACE("file writer that could not write a packet");
        std::string file = dir.path("movie.m2v");
        Owned<PlexoTable> settings = videoSettings("mpeg2.video", 6000000);
        const PlexoID writer = writerInNewGraph(settings, file, "video", ".video");
        Source pictures;
        pictures.count = 12;
        ASSERT_NE(connect(graph, writer, videoChain(pictures, "animation")), 0u);
        // the disk is full for a moment: files may not grow beyond 4 KB
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights.
        small.rlim_cur = 4096;
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, the
        // write returns an error instead, so this has to be set before the limit.
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        bool failed = false;
        for (int i = 0; i < 300 && !failed && !plexo_graphGetFinishedForNow(graph); ++i)
            failed = !plexo_graphWork(graph);
        // The limit holds for the whole process, so it is lifted before any check that could leave
        // the test and burden the tests after it.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        ASSERT_TRUE(failed);
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRITE);
        // room again: the rest of the stream would fit, but the file has a hole
        int failures = 0;
        // Writing would succeed again now, so these three failures can only come from the writer
        // remembering the first one.
        for (int i = 0; i < 300 && failures < 3 && !plexo_graphGetFinishedForNow(graph); ++i)
            if (!plexo_graphWork(graph)) {
                ++failures;
                EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRITE);
            }
        EXPECT_EQ(failures, 3);
        EXPECT_FALSE(std::filesystem::exists(file));
        // The unfinished file is cleared away as well, not only kept from its final name.
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        graph = Owned<PlexoGraph>();
    }
}

// One packet of 8 s of sound makes hundreds of encoded packets at once; the encoder works on
// until every one of them is in the file.
TEST_F(plexoEncoding, TheWindowsMediaEncoderWritesEveryPacketOfALongAudioPacket) {
    std::string file = dir.path("big.wmv");
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
    PlexoID enc = plexo_graphDirectCreateNodeInBox(graph, "wmf.encoder", 0);
    auto port = [&](const char* name) { return plexo_graphFindNodePort(graph, enc, name); };
    Owned<PlexoTable> props = plexo_newTable(ctx);
    plexo_tableSetInt(props, "bitrate", 1000000);
    plexo_tableSetString(props, "uri", file.c_str());
    plexo_tableSetInt(props, "bitrate.audio", 128);
    plexo_tableSetInt(props, "samplerate", 44100);
    plexo_tableSetInt(props, "channels", 2);
    ASSERT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", props, "command::properties", nullptr));
    PlexoID cmd = plexo_graphFindNodePort(graph, plexo_graphFindNode(graph, "command::properties"), "command::properties");
    ASSERT_NE(connect(graph, port("wmf.encoder.command.in"), cmd), 0u);
    Source pictures, samples;
    pictures.width = 64;
    pictures.height = 48;
    pictures.count = 5;
    pictures.attach(graph, "animation");
    Made a = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
    ASSERT_NE(connect(graph, a.b, port("wmf.encoder.video.in")), 0u);
    ASSERT_NE(connect(graph, pictures.port, a.a), 0u);
    samples.kind = Source::Samples;
    samples.sampleRate = 44100;
    // 352800 samples in one packet, which is both the first and the last of the sound. The encoder
    // gets no further input to prompt it and has to work off its waiting packets by itself.
    samples.samplesPerPacket = 44100 * 8;
    samples.count = 1;
    samples.attach(graph, "sound");
    Made conv = makeNode(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    ASSERT_NE(connect(graph, port("wmf.encoder.audio.in"), conv.b), 0u);
    ASSERT_NE(connect(graph, conv.a, samples.port), 0u);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    Probe p = probe(file);
    ASSERT_TRUE(p.ok) << "the graph finished, so the file must be whole";
    ASSERT_TRUE(p.stream("audio"));
    // Packets left behind would shorten the stream, so its length shows whether all the sound
    // arrived; five pictures alone could not make up 8 s.
    EXPECT_NEAR(std::atof(p.stream("audio")->at("duration").c_str()), 8.0, 0.1);
}

// Pictures repeated frame after frame (a still picture of a slideshow) convert as each
// would on its own: to the same bytes, and a changed picture to its own. So do repeats
// handed in as the very data of the packet before, as a source repeating its frame does.
TEST_F(plexoEncoding, RepeatedPicturesConvertAsFreshOnes) {
    const int w = 64, h = 48;
    auto picture = [&](int seed) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        // Two seeds that differ by one shift each byte by 131 modulo 256, so pictures 1 and 2
        // differ in every byte.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t((i * 7 + size_t(seed) * 131 + i / 256) & 0xFF);
        return px;
    };
    // Sends the pictures named by the seeds through one converter and returns the converted bytes
    // in order. With shareRepeats a repeat uses the data value of the packet before; otherwise it
    // is an equal copy in a buffer of its own.
    auto convert = [&](const std::vector<int>& seeds, bool shareRepeats = false) {
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        Sink sink;
        Owned<PlexoTable> want = plexo_newTable(ctx);
        plexo_tableSetString(want, "portclass", "data");
        plexo_tableSetString(want, "mediatype", "video");
        plexo_tableSetString(want, "format", "ffmpeg.rawvideo");
        // The converter is given no settings; the format it has to produce comes from this
        // description at the sink.
        plexo_tableSetString(want, "ffmpeg.pixelformat", "yuv420p");
        sink.attach(graph, "dump", want);
        Feeder feeder;
        for (size_t k = 0; k < seeds.size(); ++k) {
            PlexoTable* t = xrgbDescription(ctx, w, h, 25, 1);
            const std::vector<uint8_t> px = picture(seeds[k]);
            if (shareRepeats && k > 0 && seeds[k] == seeds[k - 1]) {
                PlexoValue* before = plexo_tableGet(feeder.packets.back(), "data");
                plexo_tableSet(t, "data", before);
                // The reference got from the table above is given back once the new packet holds
                // the value.
                plexo_release(before);
            } else {
                plexo_tableSetData(t, "data", px.data(), px.size());
            }
            plexo_tableSetDouble(t, "presentationtime", double(k) / 25);
            feeder.packets.push_back(t);
        }
        feeder.attach(graph, "pictures");
        Made conv = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
        EXPECT_NE(connect(graph, conv.a, feeder.port), 0u);
        EXPECT_NE(connect(graph, sink.port, conv.b), 0u);
        // No end of stream is sent, so the loop stops when as many pictures have arrived as were
        // fed. After a failure or 200 steps the result is shorter, which the size checks below
        // catch.
        for (int i = 0; i < 200 && sink.dataCount() < seeds.size(); ++i)
            if (!plexo_graphWork(graph))
                break;
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : sink.packets)
            if (p.hasData)
                out.push_back(p.data);
        graph = Owned<PlexoGraph>();
        return out;
    };
    // Holds a pair, a run of three and a return to the first picture, which would come out wrong
    // if a kept result were reused without noticing the change.
    const auto repeated = convert({1, 1, 2, 2, 2, 1});
    ASSERT_EQ(repeated.size(), 6u) << logText(ctx);
    const auto first = convert({1});
    const auto second = convert({2});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // A luma plane and two quarter-size chroma planes: 64 * 48 * 3 / 2 = 4608 bytes.
    EXPECT_EQ(first[0].size(), size_t(w) * h * 3 / 2);
    // If both pictures converted to the same bytes, the comparisons below would prove nothing.
    EXPECT_NE(first[0], second[0]);
    for (int k : {0, 1, 5})
        EXPECT_EQ(repeated[size_t(k)], first[0]) << k;
    for (int k : {2, 3, 4})
        EXPECT_EQ(repeated[size_t(k)], second[0]) << k;
    const auto shared = convert({1, 1, 2, 2, 2, 1}, true);
    EXPECT_EQ(shared, repeated);
}

} // namespace
