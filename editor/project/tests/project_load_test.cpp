// Loading on a worker thread: what the worker shows reaches the windows on
// the main thread, in order, and the music message comes once, after the
// load.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/evtloop.h>

#include "base/tests/ThreadEnd.h"
#include "editor/project/ProjectLoad.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/tests/ProjectFakes.h"

namespace {

using vltest::wx;

// The clip and the music files lie in folder: a file that is missing would
// be kept without being analysed.
std::string loadedProject(const std::string& folder) {
    for (const char* name : {"a.mp4", "a.mp3", "x.wav", "y.flac"}) vltest::writeFile(folder + "/" + name, name);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\">"
           "<tracks><picture filename=\"file:///p/a.jpg\"/>"
           "<video filename=\"file://" + folder + "/a.mp4\" starttime=\"0\" duration=\"5\"/></tracks>"
           "<musicitems><music filename=\"file://" + folder + "/a.mp3\"/><music filename=\"file://" + folder +
           "/x.wav\"/><music filename=\"file://" + folder + "/y.flac\"/></musicitems>"
           "<title name=\"t\"/><display-system norm=\"ntsc\" aspect-ratio=\"4:3\"/></rivazadozez>";
}

// A decoder listener that tells the worker when the main thread has heard it.
class CAnsweringProgress : public vltest::CFakeDecoderProgress {
public:
    int32_t tryingDecoder(int32_t phase, const char* decoderName, const char* streamName) override {
        const int32_t answer = CFakeDecoderProgress::tryingDecoder(phase, decoderName, streamName);
        heard.fetch_add(1);
        return answer;
    }
    std::atomic<int> heard{0};
};

class CAnsweringStatus : public vltest::CFakeStatus {
public:
    CAnsweringStatus() { decoders = answering = peru::makeObject<CAnsweringProgress>(); }
    peru::P<CAnsweringProgress> answering;
};

class ProjectLoadTest : public vltest::CProjectTest {
protected:
    void SetUp() override {
        CProjectTest::SetUp();
        m_pMediaInfo->durations = {{"a.mp3", 10.0}};
        vltest::writeFile(path(), loadedProject(m_tmp.path()));
        m_pReader = peru::makeObject<med::CSettingsReader>(m_pDurations.get(), m_pMusic.get(), &m_trackList,
                                                            m_pServices.get());
    }
    std::string path() const { return m_tmp / "p.sedprj"; }
    // Waits on the worker, with a limit, until the main thread has answered.
    static bool waitFor(const std::atomic<int>& counter, int value) {
        for (int i = 0; i < 5000 && counter.load() < value; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return counter.load() >= value;
    }

    vltest::CFakeTrackList m_trackList;
    peru::P<med::CSettingsReader> m_pReader;
    CAnsweringStatus m_status;
};

TEST_F(ProjectLoadTest, WindowsAreTouchedOnTheMainThreadOnly) {
    std::vector<int32_t> answers;
    bool answered = false;
    m_trackList.onClip = [&](reelforge::IDecoderProgress* progress) {
        ASSERT_TRUE(progress);
        progress->nextDecoder();
        answers.push_back(progress->tryingDecoder(reelforge::IDecoderProgress::kVideoFromStart, "ffmpeg05", "v0"));
        // The window asks to stop; the worker hears it with the next try.
        answered = waitFor(m_status.answering->heard, 1);
        answers.push_back(progress->tryingDecoder(reelforge::IDecoderProgress::kAudioFromStart, nullptr, "a0"));
        progress->finished();
    };
    m_status.answering->abort = true;
    vltest::CMessageBoxes boxes;
    med::loadProjectFile(wx(path()), *m_pReader, &m_status, nullptr);

    EXPECT_EQ(m_status.steps, (std::vector<std::string>{"1/7", "2/7", "3/7", "4/7", "5/7", "6/7", "7/7"}));
    EXPECT_EQ(m_status.offMainThread, 0);
    EXPECT_EQ(m_status.answering->calls,
              (std::vector<std::string>{"next", "trying 1 ffmpeg05 v0", "trying 0  a0", "finished"}));
    EXPECT_EQ(m_status.answering->offMainThread, 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(answers, (std::vector<int32_t>{0, 1}));

    // The time line and the music list were filled by the worker.
    EXPECT_EQ(m_trackList.workerCalls, static_cast<int>(m_trackList.calls.size()));
    EXPECT_EQ(m_trackList.calls.size(), 4u);
    EXPECT_EQ(m_pMusic->getCount(), 1);
    EXPECT_EQ(m_pServices->getAspectRatio(), 2);
    EXPECT_EQ(m_pServices->getTvNorm(), 2);
    EXPECT_EQ(m_pReader->getStatusWindow(), nullptr);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].mainThread);
    EXPECT_TRUE(boxes.boxes[0].message.EndsWith("\n\nx.wav\ny.flac\n")) << boxes.boxes[0].message;
    EXPECT_FALSE(m_pMusic->hasPendingOpenFailures());

    // A listener the time line kept is silent after the load.
    ASSERT_EQ(m_trackList.items.size(), 2u);
    peru::P<reelforge::IDecoderProgress> kept = m_trackList.items[1]->progress;
    ASSERT_TRUE(kept);
    kept->nextDecoder();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(m_status.answering->calls.size(), 4u);
}

TEST_F(ProjectLoadTest, InsideTheRunningEventLoop) {
    wxEventLoop loop;
    bool loaded = false;
    wxEvtHandler starter;
    starter.CallAfter([&] {
        med::loadProjectFile(wx(path()), *m_pReader, &m_status, nullptr);
        loaded = true;
        loop.Exit();
    });
    vltest::CMessageBoxes boxes;
    loop.Run();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(m_status.steps.size(), 7u);
    EXPECT_EQ(m_status.offMainThread, 0);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// The worker's thread has ended, and let go of the reader, when the load
// returns, also when the worker failed: nothing of it runs while the caller
// goes on (at exit, while the program's objects go).
TEST_F(ProjectLoadTest, TheWorkerHasEndedWhenTheLoadReturns) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "loading");
        m_trackList.failingClip = failing ? "a.mp4" : "";
        peru_test::CThreadEnd worker;
        m_trackList.onClip = [&](reelforge::IDecoderProgress*) { worker.mark(); };
        vltest::CMessageBoxes boxes;
        try {
            med::loadProjectFile(wx(path()), *m_pReader, nullptr, nullptr);
            EXPECT_FALSE(failing);
        } catch (const med::IError&) {
            EXPECT_TRUE(failing);
        }
        ASSERT_TRUE(worker.wasMarked());
        EXPECT_TRUE(worker.hasEnded());
        EXPECT_EQ(m_pReader->getRefCount(), 1);
    }
}

TEST_F(ProjectLoadTest, FailuresOfTheWorkerReachTheCaller) {
    m_trackList.failingClip = "a.mp4";
    vltest::CMessageBoxes boxes;
    try {
        med::loadProjectFile(wx(path()), *m_pReader, &m_status, nullptr);
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getString(), "clip analysis failed");
    }
    EXPECT_EQ(m_status.steps, (std::vector<std::string>{"1/7", "2/7", "3/7", "4/7", "5/7"}));
    EXPECT_TRUE(boxes.boxes.empty());

    // A document that is no project: error 12, and only the first step.
    vltest::writeFile(path(), "<rivazadozez slideshow=\"true\"/>");
    auto reader = peru::makeObject<med::CSettingsReader>(m_pDurations.get(), m_pMusic.get(), &m_trackList,
                                                          m_pServices.get());
    vltest::CFakeStatus status;
    try {
        med::loadProjectFile(wx(path()), *reader, &status, nullptr);
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 12);
    }
    EXPECT_EQ(status.steps, std::vector<std::string>{"1/7"});
}

// A title picture whose header declares 26000 pixels a side is left out, the project
// loads, and the log names the project.
TEST_F(ProjectLoadTest, AnOversizedTitlePictureIsLeftOutAndTheLogNamesTheProject) {
    const std::string picture = "<image name=\"p\"><attachment-bitmap extension=\"jpg\">/9j/wAALCGWQZZABAREA/9k=</attachment-bitmap></image>";
    std::string text = loadedProject(m_tmp.path());
    text.insert(text.find("</rivazadozez>"), "<subtitles><subtitle fromposition=\"1\" duration=\"2\"><documentdata>" +
                                                   picture + "</documentdata></subtitle></subtitles>");
    vltest::writeFile(path(), text);
    const std::string log = m_tmp / "load.log";
    m_pServices->setLogManager(med::createLogManager(wx(log), "1.0", "vistalume"));
    vltest::CFakeStatus status;
    vltest::CMessageBoxes boxes;  // the music the project names cannot be measured
    med::loadProjectFile(wx(path()), *m_pReader, &status, nullptr);
    m_pServices->setLogManager(nullptr);
    EXPECT_EQ(m_pReader->getRefusedPictureCount(), 1);
    const std::string written = vltest::readFile(log);
    EXPECT_NE(written.find("project \"" + path() + "\": 1 picture larger than 16384 pixels on a side left out"),
              std::string::npos)
        << written;
}

}  // namespace
