// The video frame reader over the built engine and the media-graph framework,
// on clips made with ffmpeg: the graph it builds (the framework's own dump),
// frame sizes, frames against ffmpeg's, seeks, range reads and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <wx/xml/xml.h>
#include <wx/sstream.h>

#include "Context.h"
#include "Graph.h"
#include "Handle.h"
#include "Plugin.h"
#include "editor/shell/Error.h"
#include "editor/media/PlexoVideoManager.h"
#include "editor/media/tests/VideoTestSupport.h"

namespace {

using namespace videotest;

// The program's one display and toolkit, for the services object of every test here.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The graph's description as the framework writes it.
struct SGraphDump {
    // Ports are kept by name with their ids, because connections in the dump name ids only.
    struct SNode {
        std::string name;
        std::map<std::string, std::string> ports;  // port name -> id
    };
    std::vector<SNode> nodes;
    std::vector<std::pair<std::string, std::string>> connections;  // from, to (port ids)
    // The values found under the sink's input port, which tell what format, size and rate the sink
    // asks for.
    std::map<std::string, std::string> sinkDescription;
    std::string readUri;
    std::map<std::string, std::string> readValues;

    // Reads the nodes and connections directly below the root. A failed parse is reported with
    // EXPECT, as ASSERT cannot be used in a constructor; the dump then stays empty and the queries
    // answer 0, an empty string or false.
    explicit SGraphDump(const wxString& xml) {
        wxStringInputStream in(xml);
        wxXmlDocument doc(in);
        EXPECT_TRUE(doc.IsOk()) << xml;
        if (!doc.IsOk()) return;
        for (wxXmlNode* child = doc.GetRoot()->GetChildren(); child; child = child->GetNext()) {
            if (child->GetName() == "node") {
                SNode node;
                node.name = child->GetAttribute("name").utf8_string();
                for (wxXmlNode* port = child->GetChildren(); port; port = port->GetNext()) {
                    if (port->GetName() != "port") continue;
                    node.ports[port->GetAttribute("name").utf8_string()] = port->GetAttribute("id").utf8_string();
                    if (port->GetAttribute("name") == "dump.videoin") collect(port, sinkDescription);
                }
                nodes.push_back(node);
            } else if (child->GetName() == "connection") {
                connections.emplace_back(child->GetAttribute("from").utf8_string(),
                                         child->GetAttribute("to").utf8_string());
            }
        }
    }
    // Walks the whole subtree and flattens it into one map, so nesting is lost and a key met twice
    // keeps its later value.
    static void collect(wxXmlNode* node, std::map<std::string, std::string>& out) {
        for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
            if (child->GetName() == "value" && child->HasAttribute("key"))
                out[child->GetAttribute("key").utf8_string()] = child->GetNodeContent().utf8_string();
            collect(child, out);
        }
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const SNode& node : nodes) n += node.name == name;
        return n;
    }
    // Gives the id of a port on the node numbered which, counting from 0 among nodes of the same
    // name in dump order. A missing node or port gives an empty string.
    std::string port(const std::string& node, const std::string& port, int which = 0) const {
        for (const SNode& n : nodes) {
            // The count goes down only when the name matches, because the right side is not
            // evaluated otherwise.
            if (n.name == node && which-- == 0) {
                auto at = n.ports.find(port);
                return at == n.ports.end() ? std::string() : at->second;
            }
        }
        return std::string();
    }
    // The order of the two ends does not matter, so callers need not know which one the dump calls
    // from.
    bool connected(const std::string& a, const std::string& b) const {
        for (const auto& c : connections) {
            if ((c.first == a && c.second == b) || (c.first == b && c.second == a)) return true;
        }
        return false;
    }
};

class PlexoVideoTest : public CVideoTest {};

TEST_F(PlexoVideoTest, BuiltGraphHasTheDecoderChainAndTheSinkAsksForTheModeAndTheProjectRate) {
    const std::string file = wideClip();
    // Mode 2 with the wide aspect makes the 90 by 50 picture expected below, and the NTSC project
    // sets the rate.
    auto video = reader(file, 2, kNTSC, kWide);
    video->buildGraph();
    ASSERT_TRUE(video->isOpen());
    const wxString xml = video->getGraphXml();
    SGraphDump dump(xml);
    // The decoder's name is asked of the engine for the same file, so the test does not depend on
    // which decoder it picks.
    const std::string decoder = m_engine->readMediaInfoEx(wxString::FromUTF8(file), 0, 0, 0.0, 1, nullptr)
                                    ->getVideoDecoder()
                                    .utf8_string();
    EXPECT_EQ(dump.count(decoder), 1) << xml;
    // One converter sits between decoder and rate converter, the other between resizer and sink.
    // They share a name, so the checks below must first find out which is which.
    EXPECT_EQ(dump.count("ffmpeg05.imageconverter"), 2);
    EXPECT_EQ(dump.count("framerateconvert"), 1);
    EXPECT_EQ(dump.count("ffmpeg05.imageresizer"), 1);
    EXPECT_EQ(dump.count("dump"), 1);
    EXPECT_EQ(dump.count("command:read"), 1);

    // Each pixel takes 32 bits, with red at bit 16, green at 8 and blue at 0.
    EXPECT_EQ(dump.sinkDescription["format"], "rgb.interleaved");
    EXPECT_EQ(dump.sinkDescription["bitsperpixel"], "32");
    EXPECT_EQ(dump.sinkDescription["rgb.offset.r"], "16");
    EXPECT_EQ(dump.sinkDescription["rgb.offset.g"], "8");
    EXPECT_EQ(dump.sinkDescription["rgb.offset.b"], "0");
    EXPECT_EQ(dump.sinkDescription["width"], "90");
    EXPECT_EQ(dump.sinkDescription["height"], "50");
    EXPECT_EQ(dump.sinkDescription["framerate"], "0+30000/1001");

    // The five connections of the chain and the command's.
    EXPECT_EQ(dump.connections.size(), 6u) << xml;
    EXPECT_TRUE(dump.connected(dump.port(decoder, decoder + ".commandin"), dump.port("command:read", "command:read")));
    const std::string a = "ffmpeg05.imageconverter";
    // The converter next to the sink is the one whose output feeds it.
    int nearSink = dump.connected(dump.port(a, "ffmpeg05.imageconvert.out", 0), dump.port("dump", "dump.videoin")) ? 0 : 1;
    // If the first converter does not feed the sink, the index above falls to 1 without proof, so
    // the connection is checked here in its own right.
    EXPECT_TRUE(dump.connected(dump.port(a, "ffmpeg05.imageconvert.out", nearSink), dump.port("dump", "dump.videoin")));
    EXPECT_TRUE(dump.connected(dump.port("ffmpeg05.imageresizer", "ffmpeg05.imageresize.out"),
                               dump.port(a, "ffmpeg05.imageconvert.in", nearSink)));
    EXPECT_TRUE(dump.connected(dump.port("framerateconvert", "framerateconvert.out"),
                               dump.port("ffmpeg05.imageresizer", "ffmpeg05.imageresize.in")));
    // With two converters numbered 0 and 1, one minus the index is the other one.
    EXPECT_TRUE(dump.connected(dump.port(a, "ffmpeg05.imageconvert.out", 1 - nearSink),
                               dump.port("framerateconvert", "framerateconvert.in")));
    EXPECT_TRUE(dump.connected(dump.port(decoder, decoder + ".video.0"),
                               dump.port(a, "ffmpeg05.imageconvert.in", 1 - nearSink)));
    video->closeGraph();
    EXPECT_FALSE(video->isOpen());
    // The description exists only while the graph is open, which is why it was read before
    // closing.
    EXPECT_EQ(video->getGraphXml(), "");
}

TEST_F(PlexoVideoTest, FileNameThatTheUriEscapesIsRead) {
    const std::string file = wideClip();
    // In a URI a # would start the fragment and %20 would turn into a space, so the file is found
    // only if the reader escapes its name properly.
    const std::string odd = std::string(m_tmp.path()) + "/a b#c%20.mp4";
    std::filesystem::copy_file(file, odd);
    auto video = reader(odd, 2);
    wxImage* frame = video->getBitmapAt(1.0);
    ASSERT_TRUE(frame);
    // The copy has the same content, so the expected frame can be taken from the plainly named
    // original.
    EXPECT_GE(psnr(*frame, ffmpegFrame(file, 1.0, 90, 50)), 30.0);
}

TEST_F(PlexoVideoTest, SizesAskedOfTheSinkAndDelivered) {
    struct SCase {
        int aspect, mode;
        wxSize asked, delivered;
    };
    // The size asked of the sink is even, and the picture delivered may be one row lower. For the
    // wide aspect 720 * 9 / 16 is 405, so 406 is asked; for the narrow one 90 * 3 / 4 is 67.5, so
    // 68 is asked and 67 delivered.
    const SCase cases[] = {
        {kWide, 0, {720, 406}, {720, 405}},  {kWide, 1, {96, 54}, {96, 54}},   {kWide, 2, {90, 50}, {90, 50}},
        {kWide, 3, {50, 28}, {50, 28}},      {kNarrow, 0, {720, 540}, {720, 540}}, {kNarrow, 1, {96, 72}, {96, 72}},
        {kNarrow, 2, {90, 68}, {90, 67}},    {kNarrow, 3, {50, 38}, {50, 37}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " mode " << c.mode);
        auto video = reader(c.aspect == kWide ? wideClip() : narrowClip(), c.mode, kPAL, c.aspect);
        EXPECT_EQ(video->getSinkSize(), c.asked);
        wxImage* frame = video->getBitmapAt(0.4);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetSize(), c.delivered);
        // The dump is taken after the read, when the graph is standing.
        SGraphDump dump(video->getGraphXml());
        EXPECT_EQ(dump.sinkDescription["width"], std::to_string(c.asked.GetWidth()));
        EXPECT_EQ(dump.sinkDescription["height"], std::to_string(c.asked.GetHeight()));
        EXPECT_EQ(dump.sinkDescription["framerate"], "0+25/1");
    }
}

TEST_F(PlexoVideoTest, FramesMatchFfmpegsAlsoAfterBackwardSeeks) {
    const std::string file = wideClip();
    auto video = reader(file, 2);
    // The order mixes jumps forwards and backwards and comes back to 3.0. The last time, 4.96, is
    // one frame of 0.04 seconds before the clip's end at 5.
    for (double t : {3.0, 1.0, 3.0, 0.0, 2.2, 4.96}) {
        SCOPED_TRACE(t);
        wxImage* frame = video->getBitmapAt(t);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->GetSize(), wxSize(90, 50));
        const double match = psnr(*frame, ffmpegFrame(file, t, 90, 50));
        EXPECT_GE(match, 30.0);
        // The neighbours differ only in the moving bar and the counter:
        // the frame shown is the best match.
        for (double other : {t - 0.04, t + 0.04}) {
            if (other >= 0.0 && other < 5.0) {
                // A frame one step early or late would match its own neighbour better, so the
                // right one must win by 3 dB, not merely reach 30.
                EXPECT_GT(match, psnr(*frame, ffmpegFrame(file, other, 90, 50)) + 3.0);
            }
        }
    }
}

TEST_F(PlexoVideoTest, NtscProjectStepsByItsOwnFrameDuration) {
    auto video = reader(wideClip(), 3, kNTSC);
    auto* range = video->readBitmapRange(1.0, 1.5, nullptr);
    ASSERT_GE(range->size(), 10u);
    // A step is about 33.4 ms here. The clip's own step is 40 ms, so a tolerance of 1 ms is tight
    // enough to tell that the project's rate is used.
    for (size_t i = 1; i < range->size(); ++i)
        EXPECT_NEAR((*range)[i]->getTime() - (*range)[i - 1]->getTime(), 1001.0 / 30000.0, 1e-3);
}

TEST_F(PlexoVideoTest, SeekToHalfASecondDeliversTheFrameAtOrAfterIt) {
    auto video = reader(wideClip(), 3);
    auto* range = video->readBitmapRange(0.5, 0.7, nullptr);
    ASSERT_FALSE(range->empty());
    // Steps of 0.04 put frames at 0.48 and 0.52 and none at 0.5. The earlier one is ruled out
    // here, and the bound of 0.54 rules out the one at 0.56.
    EXPECT_GE(range->front()->getTime(), 0.5);
    EXPECT_LT(range->front()->getTime(), 0.54);
}

TEST_F(PlexoVideoTest, FirstFrameOfAnOffsetFileIsAtZeroAlsoAfterTheRegistryClosedTheGraph) {
    // A clock moved by hand: idle time passes by adding to seconds, and sleep returns at once, so
    // the test never waits.
    struct SClock : med::IPlexoVideoClock {
        long seconds = 1000;
        long now() override { return seconds; }
        void sleep(int) override {}
    };
    // The clock is shared, so the test can still move it after handing it to the manager.
    auto clock = std::make_shared<SClock>();
    auto manager = peru::makeObject<med::CPlexoVideoManager>(clock);
    // The reader is given this manager, so that releaseIdle below reaches its graph.
    auto video = reader(offsetClip(), 3, kPAL, kWide, manager.get());
    auto* range = video->readBitmapRange(0.0, 0.2, nullptr);
    ASSERT_FALSE(range->empty());
    EXPECT_NEAR(range->front()->getTime(), 0.0, 1e-3);
    // Moves time on by 31 seconds without a read, enough for the manager to close the graph.
    clock->seconds += 31;
    manager->releaseIdle();
    EXPECT_FALSE(video->isOpen());
    // This read has to build the graph again, and the first frame must once more come out at zero:
    // the file's offset may not be lost or applied twice.
    range = video->readBitmapRange(0.0, 0.2, nullptr);
    ASSERT_FALSE(range->empty());
    EXPECT_NEAR(range->front()->getTime(), 0.0, 1e-3);
}

TEST_F(PlexoVideoTest, SecondReadReplacesTheFirstFrame) {
    const std::string file = wideClip();
    auto video = reader(file, 2);
    wxImage* first = video->getBitmapAt(1.0);
    ASSERT_TRUE(first);
    // A deep copy is needed: a plain wxImage copy shares its pixels with the original, and the
    // next read replaces the frame behind the first pointer.
    const wxImage kept = first->Copy();
    wxImage* second = video->getBitmapAt(3.0);
    ASSERT_TRUE(second);
    EXPECT_GE(psnr(kept, ffmpegFrame(file, 1.0, 90, 50)), 30.0);
    EXPECT_GE(psnr(*second, ffmpegFrame(file, 3.0, 90, 50)), 30.0);
}

TEST_F(PlexoVideoTest, PastTheEndEveryModeAnswersABlackFrameOfItsSize) {
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        auto video = reader(narrowClip(), mode, kPAL, kWide);
        // Past the end the reader answers with a picture, not with null, so callers need no
        // special case there.
        wxImage* frame = video->getBitmapAt(30.0);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetSize(), video->getFrameSize());
        const unsigned char* data = frame->GetData();
        // wxImage keeps three bytes for each pixel. Black means that all of them are zero, so the
        // count of zeros must equal the size.
        const size_t size = static_cast<size_t>(frame->GetWidth()) * frame->GetHeight() * 3;
        EXPECT_EQ(std::count(data, data + size, 0), static_cast<long>(size));
    }
}

TEST_F(PlexoVideoTest, RangeTimesIncrease) {
    auto video = reader(wideClip(), 3);
    auto* range = video->readBitmapRange(1.0, 2.0, nullptr);
    // One second at 0.04 a frame is about 25 frames. The bound leaves room at the edges, and the
    // tolerance below allows for rounding in the times.
    ASSERT_GE(range->size(), 20u);
    EXPECT_GE(range->front()->getTime(), 1.0 - 1e-4);
    EXPECT_LE(range->back()->getTime(), 2.0 + 1e-4);
    for (size_t i = 1; i < range->size(); ++i) EXPECT_GT((*range)[i]->getTime(), (*range)[i - 1]->getTime());
    for (const auto& entry : *range) EXPECT_EQ(entry->pBitmap->GetSize(), wxSize(50, 28));
}

// Shows that the two answers of a listener are separate: the return value says whether the frame
// is kept, and abort whether reading goes on. The third call sets abort and still returns true, so
// its frame is kept.
struct SAbortAfterThree : med::CPlexoVideo::IBitmapRangeListener {
    std::vector<double> offered;
    bool onBitmap(med::CPlexoVideo::STimedBitmap& entry, bool& abort) override {
        offered.push_back(entry.getTime());
        if (offered.size() == 3) abort = true;
        // The second is declined.
        return offered.size() != 2;
    }
};

TEST_F(PlexoVideoTest, ListenerAbortsAfterThreeFramesAndDeclinedFramesAreAbsent) {
    auto video = reader(wideClip(), 3);
    SAbortAfterThree listener;
    // Without the abort two seconds would offer some 50 frames.
    auto* range = video->readBitmapRange(1.0, 3.0, &listener);
    ASSERT_EQ(listener.offered.size(), 3u);
    ASSERT_EQ(range->size(), 2u);
    // The list holds the first and third frames offered and no gap for the declined second, so an
    // index in it is not the number of the call.
    EXPECT_EQ((*range)[0]->getTime(), listener.offered[0]);
    EXPECT_EQ((*range)[1]->getTime(), listener.offered[2]);
}

TEST_F(PlexoVideoTest, EntryTakenOverSurvivesTheNextRangeRead) {
    const std::string file = wideClip();
    auto video = reader(file, 2);
    auto* range = video->readBitmapRange(1.0, 1.2, nullptr);
    ASSERT_FALSE(range->empty());
    // Takes the bitmap over from the entry. Until the next line both believe that they own it.
    std::unique_ptr<wxImage> taken(range->front()->pBitmap);
    // This must come before the next range read: that read discards the old entries, and one that
    // still owned its bitmap would delete it under the pointer above.
    range->front()->setOwnsBitmap(false);
    range = video->readBitmapRange(2.0, 2.2, nullptr);
    ASSERT_FALSE(range->empty());
    // Checks the pixels after the second read, so a bitmap freed or overwritten by it would show.
    EXPECT_GE(psnr(*taken, ffmpegFrame(file, 1.0, 90, 50)), 30.0);
}

TEST_F(PlexoVideoTest, DecoderTheFrameworkLacksRaisesAndTheReaderStaysClosed) {
    // Media information written by hand, naming a decoder that is not registered with the
    // framework. The clip itself is a good one, so the failure can only come from building the
    // graph.
    const char* xml = "<media-info><decodeinfo-video decoder=\"nosuch.decoder\" dll=\"brl_nosuch.dll\"/></media-info>";
    auto info = peru::makeObject<med::CReelforgeHandlerMovieInfo>(xml, nullptr, 0, 0);
    auto video = peru::makeObject<med::CPlexoVideo>(wxFileName(wxString::FromUTF8(wideClip())), 2,
                                                    m_engine->queryDisplayInfo(0, kPAL, kWide), info, nullptr);
    // The second attempt shows that a failed build leaves nothing half made: it raises the same
    // error again, and the reader is closed after each.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            video->getBitmapAt(1.0);
            // Reached only if nothing was thrown. A try block is used instead of EXPECT_THROW
            // because the error's code and text are checked too.
            ADD_FAILURE() << "no error";
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), 9);
            EXPECT_STREQ(e.getString(), "CPlexoVideo: could not build Plexo Graph with decoder: nosuch.decoder");
        }
        EXPECT_FALSE(video->isOpen());
    }
}

TEST_F(PlexoVideoTest, SoundOnlyFileRaisesAndNeverHangs) {
    const std::string file = soundFile();
    // The reader is built inside the block as well, so the error may come from the constructor or
    // from the read.
    try {
        auto video = reader(file, 2);
        video->getBitmapAt(0.5);
        ADD_FAILURE() << "no error";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 9);
    }
}

TEST_F(PlexoVideoTest, FileWithoutMediaInformationRaisesFromTheConstructor) {
    const std::string file = wideClip();
    try {
        // The file exists and is readable; only the information is null, and the constructor must
        // refuse that itself, before any read.
        peru::makeObject<med::CPlexoVideo>(wxFileName(wxString::FromUTF8(file)), 2,
                                           m_engine->queryDisplayInfo(0, kPAL, kWide), nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_EQ(std::string(e.getString()), "CPlexoVideo: no media information for " + file);
    }
}

// A decoder whose every work call fails: the graph never finishes.
PlexoID createFailingDecoder(plexo::Plugin&, plexo::Graph& graph) {
    // The rest of the function uses the framework's C calls, which take handles, so the C++ graph
    // object is converted first.
    auto* g = plexo::toHandle<PlexoGraph>(static_cast<plexo::Object*>(&graph));
    PlexoNode* node = plexo_graphAddNewNode(g, "failing.decoder");
    // The port names follow the pattern seen in the first test, the decoder's name with .commandin
    // and .video.0, so that the reader can connect this node like a real decoder.
    PlexoPort* in = plexo_nodeAddNewPort(node, 0, "failing.decoder.commandin");
    PlexoPort* out = plexo_nodeAddNewPort(node, 1, "failing.decoder.video.0");
    // Returning 0 reports the failure, and each call writes one log line, which the test below
    // counts. The lambda captures nothing, as it has to serve as a plain function pointer.
    plexo_nodeSetWorkFunc(node, [](PlexoNode* n) {
        plexo_logWrite(plexo_getLog(plexo_objectGetContext(n)), "failing.decoder: cannot decode a thing");
        return 0;
    });
    // The id is read while the node's handle is still held, since the handle is given up below.
    const PlexoID id = plexo_nodeGetID(node);
    plexo_release(in);
    plexo_release(out);
    plexo_release(node);
    return id;
}

// The plugin's name must equal the decoder attribute in the test's XML, as that is how the reader
// asks for it.
void initFailingModule(plexo::Context& context) { context.newPlugin("failing.decoder")->setCreate(createFailingDecoder); }

TEST_F(PlexoVideoTest, GraphThatKeepsFailingEndsTheReadAndLogsTheFrameworksText) {
    // The module has to be registered before the read, which is what builds the graph and looks
    // for the decoder.
    plexo::registerModule("failing", initFailingModule);
    const char* xml = "<media-info><decodeinfo-video decoder=\"failing.decoder\" dll=\"brl_failing.dll\"/></media-info>";
    auto info = peru::makeObject<med::CReelforgeHandlerMovieInfo>(xml, nullptr, 0, 0);
    auto video = peru::makeObject<med::CPlexoVideo>(wxFileName(wxString::FromUTF8(wideClip())), 2,
                                                    m_engine->queryDisplayInfo(0, kPAL, kWide), info, nullptr);
    try {
        // The read must end with an error after a limited number of failures, not go on trying for
        // ever.
        video->getBitmapAt(1.0);
        ADD_FAILURE() << "no error";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getString(), "CPlexoVideo: the media graph keeps failing");
    }
    EXPECT_FALSE(video->isOpen());
    // One log line for each failed work call, so the count shows that the reader stopped exactly
    // at its limit. It is asserted first because front() needs a log that is not empty.
    ASSERT_EQ(m_log.size(), static_cast<size_t>(med::CPlexoVideo::kMaxFailedWorkCalls));
    // Looks for part of the text only, so whatever else the log puts into the line does not
    // matter.
    EXPECT_NE(m_log.front().find("cannot decode a thing"), std::string::npos) << m_log.front();
}

}  // namespace
