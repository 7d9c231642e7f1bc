// The project writer and its write thread against a scripted library: the
// library calls in order, the events, the throttled progress, cancelling and
// the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/init.h>

#include "base/object/Cast.h"
#include "editor/production/kiln/Kiln.h"
#include "editor/production/kiln/tests/ScriptedZorv.h"
#include "editor/production/kiln/tests/WriteEventLog.h"

namespace {

using namespace common::kiln::wx;
using kilntest::CScriptedZorv;
using kilntest::CWriteEventLog;
using kilntest::SScriptedDisc;
using kilntest::SScriptedDrive;

// The toolkit without a display: queued events need an application object.
class CToolkit : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
// The variable exists so that the call runs during static initialization, before the tests start.
// GoogleTest takes ownership of the environment and deletes it.
auto* const g_toolkit = ::testing::AddGlobalTestEnvironment(new CToolkit);

// Gives each test one scripted drive with a medium of type 5 and a writer for its disc. A test
// scripts m_zorv or alters m_pDisc, starts a job, waits for the final event and then compares the
// recorded calls, the events and the open handles.
class KilnWriter : public ::testing::Test {
protected:
    void SetUp() override {
        m_pDisc = std::make_shared<SScriptedDisc>();
        m_pDisc->medium = 5;
        // The drives must be scripted before the kiln is initialized below. The disc is shared
        // with the fixture, so a test can still change its medium or make it refuse after it has
        // been opened.
        m_zorv.drives = {SScriptedDrive{u"Writer", u"/dev/sr0", m_pDisc}};
        m_kiln = createKiln();
        ASSERT_TRUE(m_kiln->init());
        m_drive = m_kiln->getDrive(0);
        ASSERT_TRUE(m_drive);
        IDataDisc* disc = peru::tryCast<IDataDisc>(m_drive->openDisc());
        ASSERT_TRUE(disc);
        m_disc = disc;
        m_writer = m_disc->createWriter();
        ASSERT_TRUE(m_writer);
        // The baseline is taken with the kiln, drive, disc and writer open, so a job that cleans
        // up after itself returns to exactly this count. Clearing the calls leaves only those of
        // the job in the record.
        m_nHandlesBefore = m_zorv.openHandles();
        m_zorv.calls.clear();
    }
    void TearDown() override {
        // The writer goes first, while m_events still exists. Left to the destructors, m_events
        // would go before the writer, as it is declared later, and a running thread could post to
        // a dead handler. The remaining references must go too before the handles are counted.
        m_writer = nullptr;
        m_disc = nullptr;
        m_drive = nullptr;
        m_kiln = nullptr;
        EXPECT_EQ(m_zorv.openHandles(), 0) << "every handle is released";
    }

    static peru::P<CDataProject> dvdProject(int type, const wxString& title) {
        auto project = peru::makeObject<CDataProject>();
        project->setType(type);
        project->getVolume()->setTitle(title);
        // DirName() takes the last part as a directory, too, which is why the library is later
        // given the path with a slash at its end.
        project->getVolume()->setVideoTSFolder(wxFileName::DirName("/tmp/job/VIDEO_TS"));
        return project;
    }

    // Runs the job to its end; the calls it made.
    std::vector<std::string> writeToTheEnd(const peru::P<CDataProject>& project, double speed) {
        // These are EXPECT checks because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(m_writer->write(project, &m_events, speed));
        EXPECT_TRUE(m_events.waitForFinished());
        EXPECT_TRUE(m_writer->isFinished());
        // Checked straight after the final event, so the thread has to release the job's handles
        // before that event can be received; otherwise this count would depend on timing.
        EXPECT_EQ(m_zorv.openHandles(), m_nHandlesBefore) << "the job's project and virtual disc are released";
        return m_zorv.callsSoFar();
    }

    // Declared first and so destroyed last, after the objects that call into the scripted library.
    CScriptedZorv m_zorv;
    std::shared_ptr<SScriptedDisc> m_pDisc;
    peru::P<CKiln> m_kiln;
    peru::P<IDrive> m_drive;
    peru::P<IDataDisc> m_disc;
    peru::P<IDataProjectWriter> m_writer;
    CWriteEventLog m_events;
    int m_nHandlesBefore = 0;
};

TEST_F(KilnWriter, TheLibraryIsCalledInOrderAndTheThreadWrites) {
    struct SCase {
        int type;
        double speed;
        const char* title;
        std::vector<std::string> expected;
    };
    const std::string prepare = "DataProjectPrepareVideoTS /tmp/job/VIDEO_TS/";
    // The first case is the base. Speed 8 adds ProjectSetWriteSpeed right after the destination;
    // type 0 leaves out ProjectSetType, and speed 0 sets no speed, just like -1; an empty title
    // leaves out DiscDataSetTitleW. In each case the callback is set last before the write.
    const std::vector<SCase> cases = {
        {12, -1, "DVD",
         {"CreateDataProject", "ProjectSetType 12", "ProjectSetFinalizePolicy 1", "ProjectSetWriteMode 0",
          "ProjectSetDestDisc", "ProjectGetVirtualDisc", prepare, "DiscDataSetTitleW DVD",
          "ProjectSetProgressCallback", "ProjectWrite"}},
        {12, 8, "DVD",
         {"CreateDataProject", "ProjectSetType 12", "ProjectSetFinalizePolicy 1", "ProjectSetWriteMode 0",
          "ProjectSetDestDisc", "ProjectSetWriteSpeed 8", "ProjectGetVirtualDisc", prepare, "DiscDataSetTitleW DVD",
          "ProjectSetProgressCallback", "ProjectWrite"}},
        {0, 0, "DVD",
         {"CreateDataProject", "ProjectSetFinalizePolicy 1", "ProjectSetWriteMode 0", "ProjectSetDestDisc",
          "ProjectGetVirtualDisc", prepare, "DiscDataSetTitleW DVD", "ProjectSetProgressCallback", "ProjectWrite"}},
        {12, -1, "",
         {"CreateDataProject", "ProjectSetType 12", "ProjectSetFinalizePolicy 1", "ProjectSetWriteMode 0",
          "ProjectSetDestDisc", "ProjectGetVirtualDisc", prepare, "ProjectSetProgressCallback", "ProjectWrite"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.speed) + " \"" + c.title + "\"");
        m_zorv.calls.clear();
        m_events.events.clear();
        // The whole list is compared, so an additional call or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(writeToTheEnd(dvdProject(c.type, c.title), c.speed), c.expected);
        ASSERT_EQ(m_events.events.size(), 2u);
        const auto& started = m_events.events[0];
        EXPECT_EQ(started.type, wxEVT_KILN_WRITE_STARTED);
        EXPECT_EQ(started.progress, 1.0);
        // -1 is the stage a new event has. The start and the end belong to no stage and keep it,
        // while progress events carry the stage the library reported.
        EXPECT_EQ(started.stage, -1);
        const auto& finished = m_events.events[1];
        EXPECT_EQ(finished.type, wxEVT_KILN_WRITE_FINISHED);
        EXPECT_EQ(finished.progress, 3.0);
        EXPECT_EQ(finished.stage, -1);
        EXPECT_TRUE(finished.success);
        EXPECT_FALSE(finished.cancelled);
    }
}

TEST_F(KilnWriter, FoldersComeBeforeTheirContentsWithPathsInsideTheVolume) {
    auto project = peru::makeObject<CDataProject>();
    peru::P<CFolder> root = project->getVolume()->getRootFolder();
    auto a = peru::makeObject<CFolder>("A", wxFileName());
    auto b = peru::makeObject<CFolder>("B", wxFileName());
    // The source is called c.bin but the item is called c, so the expected "A/B/c" shows that the
    // name on the disc comes from the item and not from its source.
    b->addItem(peru::makeObject<CFile>("c", wxFileName("/src/c.bin"), 3));
    a->addItem(b);
    root->addItem(a);
    root->addItem(peru::makeObject<CFile>("d", wxFileName("/src/d.bin"), 4));
    const std::vector<std::string> calls = writeToTheEnd(project, -1);
    std::vector<std::string> tree;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(tree),
                 [](const std::string& call) { return call.rfind("DiscData", 0) == 0; });
    // The tree is walked depth first: A, then A/B, then the file in it, and only then d. A folder
    // has to exist before something is put into it. A file in the root is passed with a leading
    // slash, as "/d", while the nested paths have none.
    EXPECT_EQ(tree, (std::vector<std::string>{"DiscDataCreateFolderW A", "DiscDataCreateFolderW A/B",
                                              "DiscDataAddFileW /src/c.bin A/B/c", "DiscDataAddFileW /src/d.bin /d"}));
    // No VIDEO_TS folder and no title: neither reaches the library.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("DataProjectPrepare", 0) == 0; }),
              0);
}

TEST_F(KilnWriter, ProgressIsPostedForANewStageAndForEveryTwentyFirstReportWithinOne) {
    struct SCase {
        const char* name;
        std::vector<int> stages;
        std::vector<int> posted;  // indexes of the reports that become events
    };
    // Stage 0 counts as the current stage from the start, so its first report is not a new stage.
    // With 42 reports, 0 to 19 are skipped and 20 is posted, then 21 to 40 are skipped and 41 is
    // posted. A first report of stage 1 or 2 is posted at once, and returning to an earlier stage
    // counts as a change too.
    const std::vector<SCase> cases = {
        {"twenty of stage 0", std::vector<int>(20, 0), {}},
        {"twenty-one of stage 0", std::vector<int>(21, 0), {20}},
        {"forty-two of stage 0", std::vector<int>(42, 0), {20, 41}},
        {"then stage 1", [] { auto s = std::vector<int>(21, 0); s.push_back(1); s.push_back(1); return s; }(),
         {20, 21}},
        {"a first report of stage 2", {2, 2}, {0}},
        {"back and forth", {1, 0, 1}, {0, 1, 2}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_zorv.reports.clear();
        // The progress value doubles as the report's index: report 20 carries 0.20, so an event
        // can be traced back to the report it came from.
        for (size_t i = 0; i < c.stages.size(); ++i) m_zorv.reports.emplace_back(c.stages[i], i / 100.0);
        m_events.events.clear();
        writeToTheEnd(dvdProject(12, "DVD"), -1);
        std::vector<int> posted;
        for (const auto& e : m_events.progressEvents()) {
            // Adding 0.5 before the cast rounds to the nearest index, as the product may come out
            // slightly below the whole number: 0.20 gives 20.5 and so 20.
            const int index = static_cast<int>(e.progress * 100.0 + 0.5);
            posted.push_back(index);
            EXPECT_EQ(e.stage, c.stages[static_cast<size_t>(index)]);
        }
        EXPECT_EQ(posted, c.posted);
        // Started first, finished last.
        ASSERT_GE(m_events.events.size(), 2u);
        EXPECT_EQ(m_events.events.front().type, wxEVT_KILN_WRITE_STARTED);
        EXPECT_EQ(m_events.events.back().type, wxEVT_KILN_WRITE_FINISHED);
    }
}

TEST_F(KilnWriter, ACancelJustBeforeTheEndMakesTheJobCancelledThoughTheLibrarySucceeded) {
    EXPECT_TRUE(m_writer->isFinished()) << "a new writer";
    m_writer->cancel();  // no job yet: nothing to cancel
    // The scripted write stops before any report, and none is scripted here. The cancel therefore
    // cannot be noticed in the progress callback, only once the library's write has returned.
    m_zorv.holdAfter = 0;
    m_zorv.writeAnswer = 1;
    ASSERT_TRUE(m_writer->write(dvdProject(12, "DVD"), &m_events, -1));
    // Without this wait the thread might not have reached the library yet, and the test would not
    // show a cancel during the write.
    m_zorv.waitForHeldWrite();
    EXPECT_FALSE(m_writer->isFinished());
    // The cancel has to come before the release; the other way round the job could end first, and
    // the cancel would then do nothing.
    m_writer->cancel();
    m_zorv.releaseWrite();
    ASSERT_TRUE(m_events.waitForFinished());
    ASSERT_EQ(m_events.events.size(), 2u);
    // A cancelled job is no success, even though the library answered 1. The two flags are not set
    // together.
    EXPECT_FALSE(m_events.events[1].success);
    EXPECT_TRUE(m_events.events[1].cancelled);
    EXPECT_TRUE(m_writer->isFinished());
}

TEST_F(KilnWriter, ACancelIsSeenAtTheNextReportAndAbortsTheLibrary) {
    // The first report opens stage 1 and would normally be posted at once. That only two events
    // arrive shows that the cancel is checked before progress is posted.
    m_zorv.reports = {{1, 0.1}, {1, 0.2}};
    m_zorv.holdAfter = 0;
    ASSERT_TRUE(m_writer->erase(&m_events, -1));
    m_zorv.waitForHeldWrite();
    m_writer->cancel();
    m_zorv.releaseWrite();
    ASSERT_TRUE(m_events.waitForFinished());
    const auto calls = m_zorv.callsSoFar();
    // The callback's answer of 0 is what makes the library give up, and the scripted library
    // records that as its last call.
    EXPECT_EQ(calls.back(), "aborted") << "the first report answered 0";
    ASSERT_EQ(m_events.events.size(), 2u) << "no progress once cancelled";
    EXPECT_FALSE(m_events.events[1].success);
    EXPECT_TRUE(m_events.events[1].cancelled);
    EXPECT_EQ(m_zorv.openHandles(), m_nHandlesBefore);
}

TEST_F(KilnWriter, ACancelOnceTheJobHasEndedDoesNothing) {
    writeToTheEnd(dvdProject(12, "DVD"), -1);
    m_writer->cancel();
    EXPECT_TRUE(m_writer->isFinished());
    // The next job runs on new signals, untouched by the late cancel.
    m_events.events.clear();
    // The same writer is used again. A cancel flag left standing by the late call would end this
    // job as cancelled.
    writeToTheEnd(dvdProject(12, "DVD"), -1);
    ASSERT_EQ(m_events.events.size(), 2u);
    EXPECT_TRUE(m_events.events[1].success);
    EXPECT_FALSE(m_events.events[1].cancelled);
}

TEST_F(KilnWriter, ARefusedDestinationStartsNothingAndLeavesNoProject) {
    // The disc is already open at this point; the refusal strikes when a project is given its
    // destination, a step that write() and erase() share.
    m_pDisc->refuseDest = true;
    EXPECT_FALSE(m_writer->write(dvdProject(12, "DVD"), &m_events, -1));
    EXPECT_FALSE(m_writer->erase(&m_events, -1));
    EXPECT_EQ(m_zorv.openHandles(), m_nHandlesBefore) << "the refused projects are released";
    // Events are queued, so they have to be dispatched before an empty list proves that none was
    // posted.
    m_events.dispatch();
    EXPECT_TRUE(m_events.events.empty());
    EXPECT_TRUE(m_writer->isFinished());
    const auto calls = m_zorv.callsSoFar();
    // The job is given up before the callback is set, so no thread was started that could report
    // anything.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ProjectSetProgressCallback"), 0);
}

TEST_F(KilnWriter, OnlyAnErasableMediumIsErased) {
    struct SCase {
        int medium;
        bool erased;
    };
    // Types 3, 5, 7, 9 and 14 are accepted; 0, 4, 6 and 13 are refused.
    for (const SCase c : {SCase{4, false}, SCase{3, true}, SCase{5, true}, SCase{6, false}, SCase{7, true},
                          SCase{9, true}, SCase{14, true}, SCase{13, false}, SCase{0, false}}) {
        SCOPED_TRACE(c.medium);
        m_pDisc->medium = c.medium;
        m_zorv.calls.clear();
        m_events.events.clear();
        // The medium type is asked for at each call and not remembered from opening the disc,
        // which is why changing it between the cases is enough.
        EXPECT_EQ(m_writer->erase(&m_events, 4), c.erased);
        if (!c.erased) {
            // The medium type alone decides, before a project is created, so a refusal leaves
            // nothing to release. No final event follows either, so this branch must not wait for
            // one.
            EXPECT_EQ(m_zorv.callsSoFar(), std::vector<std::string>{"DiscGetMediumType"});
            m_events.dispatch();
            EXPECT_TRUE(m_events.events.empty());
            continue;
        }
        ASSERT_TRUE(m_events.waitForFinished());
        // An erase project gets only a destination, a speed and the callback; the type, finalize
        // policy, write mode and virtual disc of a data project have no part in it.
        EXPECT_EQ(m_zorv.callsSoFar(),
                  (std::vector<std::string>{"DiscGetMediumType", "CreateEraseProject", "ProjectSetDestDisc",
                                            "ProjectSetWriteSpeed 4", "ProjectSetProgressCallback", "ProjectWrite"}));
        ASSERT_EQ(m_events.events.size(), 2u);
        EXPECT_TRUE(m_events.events[1].success);
        EXPECT_EQ(m_zorv.openHandles(), m_nHandlesBefore) << "the thread's disc reference is let go";
    }
}

TEST_F(KilnWriter, AFailedWriteIsNoSuccessAndNoCancel) {
    // The library's answer of 0 without a cancel leaves both flags false, which lets a handler
    // tell a failure from a cancelled job.
    m_zorv.writeAnswer = 0;
    writeToTheEnd(dvdProject(12, "DVD"), -1);
    ASSERT_EQ(m_events.events.size(), 2u);
    EXPECT_FALSE(m_events.events[1].success);
    EXPECT_FALSE(m_events.events[1].cancelled);
}

TEST_F(KilnWriter, WithoutAHandlerTheJobRunsSilently) {
    // Without a handler there is no final event to wait for, so the test polls isFinished()
    // instead. The handle count below relies on the job having released its handles by the time
    // that turns true.
    ASSERT_TRUE(m_writer->write(dvdProject(12, "DVD"), nullptr, -1));
    while (!m_writer->isFinished()) wxMilliSleep(5);
    m_events.dispatch();
    EXPECT_TRUE(m_events.events.empty());
    EXPECT_EQ(m_zorv.openHandles(), m_nHandlesBefore);
}

TEST_F(KilnWriter, LettingTheWriterGoCancelsARunningJobAndWaitsForItsThread) {
    struct SCase {
        const char* name;
        bool erase;
    };
    for (const SCase c : {SCase{"a write", false}, SCase{"an erase", true}}) {
        SCOPED_TRACE(c.name);
        // Each round ends with the writer let go, so the next one needs a new writer, and the hold
        // of the scripted write has to be reset before it is used again.
        m_writer = m_disc->createWriter();
        m_zorv.resetHold();
        m_zorv.holdAfter = 0;
        // The held write goes on reporting, so its thread can see the cancel without being
        // released. Otherwise letting the writer go would wait for a thread that only this blocked
        // test could free.
        m_zorv.reportWhileHeld = true;
        m_events.events.clear();
        ASSERT_TRUE(c.erase ? m_writer->erase(&m_events, -1) : m_writer->write(dvdProject(12, "DVD"), &m_events, -1));
        m_zorv.waitForHeldWrite();
        // Dropping the last reference cancels the job and returns only when the thread has ended.
        m_writer = nullptr;
        // Nothing may be left running once the writer is gone: the end is queued already.
        m_events.dispatch();
        const bool ended = m_events.finishedCount() == 1;
        EXPECT_TRUE(ended) << "the write thread outlived its writer";
        EXPECT_EQ(m_zorv.openHandles(), m_nHandlesBefore);
        // A thread that is still held is released and waited for here, so that it cannot run on
        // into the next case.
        if (!ended) {
            m_zorv.releaseWrite();
            m_events.waitForFinished();
            continue;
        }
        EXPECT_TRUE(m_events.events.back().cancelled);
        EXPECT_EQ(m_zorv.callsSoFar().back(), "aborted");
    }
}

// wxWidgets queues a clone when an event is added with AddPendingEvent(), so a field that Clone()
// dropped would be lost on its way to the handler.
TEST(KilnWriteEvent, ACloneCarriesAllFourFields) {
    CProjectWriteEvent event(wxEVT_KILN_WRITE_PROGRESS);
    EXPECT_EQ(event.getStage(), -1);
    EXPECT_EQ(event.getProgress(), 0.0);
    EXPECT_EQ(event.GetId(), 0);
    // Stage and progress are set to values other than the defaults checked above, so a clone that
    // merely started afresh would be noticed.
    event.setStage(2);
    event.setProgress(0.25);
    event.setSuccess(true);
    event.setCancelled(true);
    std::unique_ptr<wxEvent> clone(event.Clone());
    // The cast gives null if Clone() returned only an event of a base class, without the added
    // fields.
    auto* copy = dynamic_cast<CProjectWriteEvent*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetEventType(), wxEVT_KILN_WRITE_PROGRESS);
    EXPECT_EQ(copy->getStage(), 2);
    EXPECT_EQ(copy->getProgress(), 0.25);
    EXPECT_TRUE(copy->isSuccess());
    EXPECT_TRUE(copy->isCancelled());
    // Event types are numbers handed out at run time, and handlers are chosen by them; two equal
    // ones would reach each other's handlers.
    EXPECT_NE(wxEVT_KILN_WRITE_STARTED, wxEVT_KILN_WRITE_PROGRESS);
    EXPECT_NE(wxEVT_KILN_WRITE_PROGRESS, wxEVT_KILN_WRITE_FINISHED);
}

}  // namespace
