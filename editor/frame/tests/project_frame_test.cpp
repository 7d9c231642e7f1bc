// The main frame's project files on the test program's Xvfb: save then
// load, a damaged file, save-as and the title, the autosave and the offered
// autosave file at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/wizard.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/CommandEdge.h"
#include "base/tests/ThreadEnd.h"
#include "editor/frame/NewProjectWizard.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/frame/tests/DialogsFixture.h"
#include "editor/project/MusicManager.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/timeline/SlideshowTrackListBox.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/ReelforgeWriter.h"

namespace {

using dialogtest::CDialogScript;

// The lambda runs while this file's statics are set up, before the first test starts, so the
// service hooks, the main frame's startup and the error texts are in place when a fixture builds a
// frame. The bool only gives the initialiser something to fill.
const bool g_hooks = [] {
    med::installServiceHooks();
    med::installMainFrameStartup();
    wxutil::commandErrorHandling().describe = &med::describeError;
    return true;
}();

// Draws a plain 160 x 120 PNG in the test home on the first request for a name and reuses the file
// after that. The colour counts only at that first call: asking again for an existing name with
// another colour returns the old picture.
std::string picture(const std::string& name, const wxColour& colour) {
    const std::string path = (dialogtest::home() / (name + ".png"));
    if (!wxFileExists(path)) {
        wxImage image(160, 120);
        image.SetRGB(wxRect(0, 0, 160, 120), colour.Red(), colour.Green(), colour.Blue());
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    }
    return path;
}

// The engine job draws its transitions at random on every layout.
std::string withoutEngineJob(const std::string& xml) {
    // The cut runs from the opening tag up to, but not including, the closing one, so
    // "a<reelforge-xml>b</reelforge-xml>c" becomes "a</reelforge-xml>c". Both sides of a
    // comparison keep that lone closing tag, so it does not disturb the result. A text without one
    // of the tags comes back unchanged.
    const size_t begin = xml.find("<reelforge-xml>");
    const size_t end = xml.find("</reelforge-xml>");
    if (begin == std::string::npos || end == std::string::npos) return xml;
    return xml.substr(0, begin) + xml.substr(end);
}

// The tests share one application singleton and one test home. What a test changes in the
// singleton therefore has to be set again in SetUp, and the autosave file is removed both before
// and after each test.
class CProjectFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application singleton outlives the frames, so the focus window an earlier test may
        // have left in it is cleared first.
        mpl::CApp::getInstance()->setFocusWindow(nullptr);
        m_pServices = med::CRivazAdozezApp::getInstance();
        // The interval is in minutes: the autosave test expects 5 to give a timer of 300000 ms.
        m_pServices->setAutosaveInterval(5);
        m_pServices->setHardwareSupport(false);
        // A file left from an earlier run would break the check that a tick without changes writes
        // nothing.
        wxRemoveFile(m_pServices->getAutosaveFile().GetFullPath());
    }
    void TearDown() override {
        // Destroying a top-level window in wxWidgets only queues it for deletion, so the list can
        // be walked while Destroy is called on its members. The windows go once events are
        // handled, which is why the pump below waits for the list to become empty.
        for (wxWindow* window : wxTopLevelWindows) window->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
        wxRemoveFile(m_pServices->getAutosaveFile().GetFullPath());
    }

    // The frame is a top-level window and is not deleted by the test that asked for it: TearDown
    // destroys it with all others. A test may therefore hold several frames at once, one to save
    // and one to load.
    med::CSlideshowEditorFrame* makeFrame() {
        auto* frame = new med::CSlideshowEditorFrame(nullptr);
        frame->SetSize(0, 0, 1000, 720);
        frame->Show();
        vltest::pumpEvents(50);
        return frame;
    }

    // Adds the pictures p0, p1 and so on, going round the three colours, so a fourth one, p3,
    // would be red again. The additions are bracketed by beginUpdate and endUpdate, and
    // onFilesAdded follows once after the whole batch, not after each file.
    static void addPictures(med::CSlideshowEditorFrame* frame, int count) {
        const wxColour colours[] = {*wxRED, *wxGREEN, *wxBLUE};
        frame->beginUpdate();
        for (int i = 0; i < count; ++i) {
            wxArrayString suffixes;
            suffixes.Add(".png");
            const std::string path = picture("p" + std::to_string(i), colours[i % 3]);
            EXPECT_TRUE(frame->addFileAt(wxString::FromUTF8(path), suffixes, -1.0, 3.0, -1.0));
        }
        frame->endUpdate();
        frame->onFilesAdded();
    }

    // Sends the menu event straight to the frame's handler, without opening a menu. ProcessEvent
    // returns only after the handler has run, so a caller can check the outcome on its next line.
    static void command(wxWindow* frame, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    static std::string path(const char* name) { return dialogtest::home() / name; }

    med::CRivazAdozezApp* m_pServices = nullptr;
};

TEST_F(CProjectFrameTest, SaveThenLoadGivesTheSameTimeLineAndSettings) {
    med::CSlideshowEditorFrame* frame = makeFrame();
    addPictures(frame, 3);
    med::CSlideDuration* durations = frame->getSlideDuration();
    durations->setPictureDuration(4.0);
    durations->setTransitionDuration(1.5);
    durations->setGlobalFadeInOut(true);
    durations->setTitle("Holidays");
    durations->setDefaultTitle(false);
    frame->onFilesAdded();
    frame->markModified();
    // Read after onFilesAdded, so that the total already includes the durations set above. The
    // loaded project has to reach the same number.
    const double total = frame->getTrackList()->getTotalDuration();
    const wxFileName file(wxString::FromUTF8(path("round.sedprj")));
    frame->saveProjectFile(file);
    EXPECT_FALSE(frame->isModified());
    // The whole title is compared, so this also shows that the asterisk of a modified project is
    // gone after the save.
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project (" + file.GetFullPath() + ")");
    const std::string saved = vltest::readFile(path("round.sedprj"));
    EXPECT_NE(saved.find("pictureduration"), std::string::npos);
    EXPECT_NE(saved.find("randomplugins"), std::string::npos);

    // The project is loaded into a fresh frame, so the values checked below cannot be left over
    // from the frame that was set up by hand.
    med::CSlideshowEditorFrame* second = makeFrame();
    second->loadProjectFile(file, true);
    EXPECT_EQ(second->getTrackList()->countPictureItems(), 3);
    EXPECT_DOUBLE_EQ(second->getTrackList()->getTotalDuration(), total);
    EXPECT_DOUBLE_EQ(second->getSlideDuration()->getPictureDuration(), 4.0);
    EXPECT_DOUBLE_EQ(second->getSlideDuration()->getTransitionDuration(), 1.5);
    EXPECT_TRUE(second->getSlideDuration()->isGlobalFadeInOut());
    EXPECT_EQ(second->getSlideDuration()->getTitle(), "Holidays");
    EXPECT_FALSE(second->isModified());
    EXPECT_EQ(second->getProjectFile().GetFullPath(), file.GetFullPath());
    EXPECT_TRUE(second->IsEnabled());
    // Saved again, the project is the same text.
    const wxFileName again(wxString::FromUTF8(path("again.sedprj")));
    second->saveProjectFile(again);
    EXPECT_EQ(withoutEngineJob(vltest::readFile(path("again.sedprj"))), withoutEngineJob(saved));
}

// A frame whose engine job tells which thread put it into the project.
class CWatchedSaveFrame : public med::CSlideshowEditorFrame {
public:
    using CSlideshowEditorFrame::CSlideshowEditorFrame;
    // The writer gets the address of this frame's saveWorker, so it must not outlive the frame.
    peru::P<med::ITracklistWriter> createJobWriter() override {
        return peru::makeObject<CWatchedJobWriter>(&saveWorker);
    }
    peru_test::CThreadEnd saveWorker;

private:
    class CWatchedJobWriter : public med::CTracklistSlideshowXmlWriter {
    public:
        explicit CWatchedJobWriter(peru_test::CThreadEnd* worker)
            : CTracklistSlideshowXmlWriter(false), m_pWorker(worker) {}
        wxXmlNode* getRootNode() override {
            // Only a call from another thread is marked. The main thread goes on after the save,
            // so marking it would make the check for an ended thread meaningless.
            if (!wxIsMainThread()) m_pWorker->mark();
            return CTracklistSlideshowXmlWriter::getRootNode();
        }

    private:
        peru_test::CThreadEnd* m_pWorker;
    };
};

// The save's worker has ended when the save returns: nothing of it runs
// while the frame goes on (or goes, at exit).
TEST_F(CProjectFrameTest, TheSaveWorkerHasEndedWhenTheSaveReturns) {
    auto* frame = new CWatchedSaveFrame(nullptr);
    frame->SetSize(0, 0, 1000, 720);
    frame->Show();
    vltest::pumpEvents(50);
    addPictures(frame, 2);
    frame->saveProjectFile(wxFileName(wxString::FromUTF8(path("watched.sedprj"))));
    // This must hold before the next check says anything: without a mark, no worker thread has
    // asked the writer for its root node and there is no thread whose end could be tested.
    ASSERT_TRUE(frame->saveWorker.wasMarked());
    EXPECT_TRUE(frame->saveWorker.hasEnded());
    // The second picture's name in the file shows that the save was complete, not merely that its
    // thread was gone.
    EXPECT_NE(vltest::readFile(path("watched.sedprj")).find("p1.png"), std::string::npos);
}

TEST_F(CProjectFrameTest, AMovedPictureStaysMarkedIsNamedAndASaveWritesItBack) {
    // Pictures of this test's own: one of them is moved away after the save.
    const std::string first = picture("kept-first", *wxRED), moved = picture("moved-away", *wxGREEN),
                      last = picture("kept-last", *wxBLUE);
    med::CSlideshowEditorFrame* frame = makeFrame();
    // This repeats the steps of addPictures with other names, because p0, p1 and p2 are shared
    // with the other tests and must stay where they are.
    frame->beginUpdate();
    for (const std::string& file : {first, moved, last}) {
        wxArrayString suffixes;
        suffixes.Add(".png");
        EXPECT_TRUE(frame->addFileAt(wxString::FromUTF8(file), suffixes, -1.0, 3.0, -1.0));
    }
    frame->endUpdate();
    frame->getSlideDuration()->setTitle("Moved");
    frame->getSlideDuration()->setDefaultTitle(false);
    frame->onFilesAdded();
    const wxFileName file(wxString::FromUTF8(path("moved.sedprj")));
    frame->saveProjectFile(file);
    const std::string saved = vltest::readFile(path("moved.sedprj"));
    // Its thumbnails read, the first window has nothing more to say.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
    vltest::pumpEvents(20);
    // Renames the file for as long as the object lives. The destructor gives the name back even
    // when a failed ASSERT leaves the test early, so the reused picture is there for whoever asks
    // for it next.
    struct SMovedAway {
        wxString path;
        explicit SMovedAway(const std::string& file) : path(wxString::FromUTF8(file)) {
            EXPECT_TRUE(wxRenameFile(path, path + ".elsewhere"));
        }
        ~SMovedAway() { wxRenameFile(path + ".elsewhere", path); }
    } away(moved);

    med::CSlideshowEditorFrame* second = makeFrame();
    // The script has to exist before the load, since it collects the message boxes that the load
    // brings up.
    CDialogScript script;
    second->loadProjectFile(file, true);
    // The box does not have to be there when loadProjectFile returns. Events are pumped until it
    // comes, for at most the given time.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !script.boxes.empty(); }, 60000));
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error during filecheck");
    EXPECT_EQ(script.boxes[0].message,
              "The following files could not be found. They stay in the project, marked \"File not found\", and "
              "are saved with it:\n\n" + wxString::FromUTF8(moved));
    ASSERT_EQ(second->getTrackList()->countPictureItems(), 3);
    // Half of the total time falls into the middle one of three equally long pictures: with 3 s
    // each and no overlap the total is 9 s, and 4.5 s lies between 3 and 6. That is the picture
    // moved away. The cast gives null for any other kind of item, which the next check catches.
    auto* item = dynamic_cast<med::CTrackListBoxPictureItem*>(
        second->getTrackList()->getVideoItemsAt(second->getTrackList()->getTotalDuration() / 2).at(0).get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getFile().GetFullPath(), wxString::FromUTF8(moved));
    // Missing and failed are separate states: a file that is not found sets the first and must
    // leave the second alone.
    EXPECT_TRUE(item->isMissing());
    EXPECT_FALSE(item->isFailed());
    // The engine's picture, which may reach the time line after the box.
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return item->getThumbnailAt(0.0) != nullptr; }, 20000));

    // Saved again, the project is the same text, the moved picture with it.
    const wxFileName again(wxString::FromUTF8(path("moved-again.sedprj")));
    second->saveProjectFile(again);
    const std::string written = vltest::readFile(path("moved-again.sedprj"));
    EXPECT_EQ(withoutEngineJob(written), withoutEngineJob(saved));
    // The project has to keep the path it was loaded with, not the name the file bears while it is
    // away.
    EXPECT_NE(written.find("filename=\"file://" + moved + "\""), std::string::npos);
}

// Four seconds of 25 fps with sound, made once.
std::string movedClip() {
    const std::string path = dialogtest::home() / "moved clip.mp4";
    if (!wxFileExists(path)) {
        // With the log level at error and stderr joined to stdout, ffmpeg prints nothing when it
        // succeeds, so an empty output stands for success. The path contains a space, hence the
        // quotes around it.
        const std::string output = vltest::commandOutput(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=4 "
            "-f lavfi -i sine=frequency=330:duration=4 -c:v mpeg4 -q:v 4 -c:a aac -shortest '" + path + "' 2>&1");
        EXPECT_EQ(output, "");
    }
    return path;
}

// The clip of a time line, null without one.
med::CTrackListBoxVideoClipItem* clipOf(med::CSlideshowEditorFrame* frame) {
    // Returns the first clip in the picture row. The pointer is borrowed from the row's item and
    // is good only while that item is kept alive elsewhere, so callers must not delete it.
    const auto& row = frame->getTrackList()->getPictureRow();
    for (int i = 0; i < row->getItemCount(); ++i)
        if (auto* clip = dynamic_cast<med::CTrackListBoxVideoClipItem*>(row->getItem(i).get())) return clip;
    return nullptr;
}

// A clip and a music file moved away after the save stay in the project:
// named once after the load, marked missing, saved as they were read, and
// whole again once their files are back.
TEST_F(CProjectFrameTest, AMovedClipAndMusicFileStayAndComeBackWithTheirSettings) {
    const std::string clip = movedClip(), song = dialogtest::tone("moved song.wav", 2.0);
    med::CSlideshowEditorFrame* frame = makeFrame();
    addPictures(frame, 1);
    wxArrayString suffixes;
    suffixes.Add(".png");
    frame->beginUpdate();
    ASSERT_TRUE(frame->addFileAt(wxString::FromUTF8(clip), suffixes, -1.0, -1.0, -1.0));
    frame->endUpdate();
    med::CTrackListBoxVideoClipItem* item = clipOf(frame);
    ASSERT_NE(item, nullptr);
    // The clip's own settings: an in-point, a piece cut out and its length.
    item->setInPoint(0.5);
    item->setCuts({{1.5, 2.0}});
    // The settings fit into the four seconds of the clip even if the cut is counted on top of the
    // length: 0.5 s in-point, 0.5 s cut and 2.5 s shown make 3.5 s.
    item->setEndTime(item->getStartTime() + 2.5);
    frame->getMusicManager()->addItem(
        peru::makeObject<med::CMusicItem>("moved song", wxFileName(wxString::FromUTF8(song)), 2.0).get());
    frame->onFilesAdded();
    const wxFileName file(wxString::FromUTF8(path("moved media.sedprj")));
    frame->saveProjectFile(file);
    const std::string saved = vltest::readFile(path("moved media.sedprj"));
    // Makes sure that the cut reached the file, with six decimals. Otherwise the comparison after
    // the load would fail for a reason that lies in the save.
    ASSERT_NE(saved.find("<cut from=\"1.500000\" to=\"2.000000\"/>"), std::string::npos) << saved;
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
    vltest::pumpEvents(20);
    const auto expectSettings = [](med::CTrackListBoxVideoClipItem* loaded) {
        EXPECT_EQ(loaded->getFile().GetFullPath(), wxString::FromUTF8(movedClip()));
        EXPECT_NEAR(loaded->getInPoint(), 0.5, 1e-6);
        EXPECT_NEAR(loaded->getDuration(), 2.5, 1e-6);
        EXPECT_EQ(loaded->getCuts(), (std::vector<std::pair<double, double>>{{1.5, 2.0}}));
    };
    {
        struct SMovedAway {
            wxString path;
            explicit SMovedAway(const std::string& name) : path(wxString::FromUTF8(name)) {
                EXPECT_TRUE(wxRenameFile(path, path + ".elsewhere"));
            }
            // Both objects end with the enclosing block, which puts the two files back under their
            // names before the third frame loads the project.
            ~SMovedAway() { wxRenameFile(path + ".elsewhere", path); }
        } clipAway(clip), songAway(song);

        med::CSlideshowEditorFrame* second = makeFrame();
        CDialogScript script;
        second->loadProjectFile(file, true);
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !script.boxes.empty(); }, 60000));
        // Waiting for the worker to finish gives a second box the chance to appear, so the count
        // of one below shows that both files are named together.
        vltest::pumpEventsUntil([&] { return !second->getVideoItemResolver()->isWorkerRunning(); }, 60000);
        vltest::pumpEvents(20);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].caption, "Error during filecheck");
        // The clip comes first and the music file after it, one path on each line.
        EXPECT_EQ(script.boxes[0].message,
                  "The following files could not be found. They stay in the project, marked \"File not found\", "
                  "and are saved with it:\n\n" + wxString::FromUTF8(clip) + "\n" + wxString::FromUTF8(song));
        med::CTrackListBoxVideoClipItem* loaded = clipOf(second);
        ASSERT_NE(loaded, nullptr);
        expectSettings(loaded);
        EXPECT_TRUE(loaded->isMissing());
        // Its cells show the engine's "File not found" picture, as a missing picture does.
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return loaded->getThumbnailCount() > 0; }, 20000));
        ASSERT_EQ(second->getMusicManager()->getCount(), 1);
        const peru::P<med::CMusicItem> music = second->getMusicManager()->getItem(0);
        EXPECT_TRUE(music->isMissing());
        EXPECT_EQ(music->getFile().GetFullPath(), wxString::FromUTF8(song));
        // With the file away its length can only come from the project, so it must match exactly.
        // Once the file is back, the check further down allows a tenth of a second.
        EXPECT_DOUBLE_EQ(music->getDuration(), 2.0);

        // Saved again, the project is the same text, the clip and the music with it.
        second->saveProjectFile(wxFileName(wxString::FromUTF8(path("moved media again.sedprj"))));
        EXPECT_EQ(withoutEngineJob(vltest::readFile(path("moved media again.sedprj"))), withoutEngineJob(saved));
    }

    // The files back, the project saved without them opens whole.
    med::CSlideshowEditorFrame* third = makeFrame();
    CDialogScript script;
    // This is the project that was written while the files were away, so it shows that saving in
    // that state lost nothing.
    third->loadProjectFile(wxFileName(wxString::FromUTF8(path("moved media again.sedprj"))), true);
    vltest::pumpEventsUntil([&] { return !third->getVideoItemResolver()->isWorkerRunning(); }, 60000);
    vltest::pumpEvents(50);
    // The message after the check is evaluated only when the check fails, so boxes[0] is not read
    // from an empty list.
    EXPECT_TRUE(script.boxes.empty()) << script.boxes[0].message;
    med::CTrackListBoxVideoClipItem* back = clipOf(third);
    ASSERT_NE(back, nullptr);
    expectSettings(back);
    EXPECT_FALSE(back->isMissing());
    EXPECT_TRUE(back->hasAudio());
    ASSERT_EQ(third->getMusicManager()->getCount(), 1);
    EXPECT_FALSE(third->getMusicManager()->getItem(0)->isMissing());
    EXPECT_NEAR(third->getMusicManager()->getItem(0)->getDuration(), 2.0, 0.1);
}

TEST_F(CProjectFrameTest, ADamagedFileShowsItsErrorAndChangesNothing) {
    med::CSlideshowEditorFrame* frame = makeFrame();
    addPictures(frame, 2);
    const wxFileName file(wxString::FromUTF8(path("kept.sedprj")));
    frame->saveProjectFile(file);
    const std::string kept = vltest::readFile(path("kept.sedprj"));
    const wxString title = frame->GetTitle();

    // Three kinds of damage: XML that breaks off after a correct beginning, text that is no XML,
    // and well-formed XML with a foreign root element. All three must end in the same error text.
    for (const char* damaged : {"<rivazadozez slideshow=\"true\"><tracks>", "not a project", "<other/>"}) {
        vltest::writeFile(path("damaged.sedprj"), damaged);
        // Stands in for the file dialog. The hook belongs to the application, not to the frame,
        // and captures this test by reference, so it is taken out again right after the command
        // and before any ASSERT can leave the test.
        med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString& caption, const wxString&,
                                                            const wxString& wildcard, long) {
            EXPECT_EQ(caption, "Load project");
            EXPECT_EQ(wildcard, "SlideshowEditor project (*.sedprj)|*.sedprj|All files (*.*)|*.*");
            wxArrayString chosen;
            chosen.Add(wxString::FromUTF8(path("damaged.sedprj")));
            return chosen;
        };
        // A new script for each round starts with an empty list of boxes, so the count of one
        // holds for this file alone.
        CDialogScript script;
        command(frame, med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId);
        med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
        ASSERT_EQ(script.boxes.size(), 1u) << damaged;
        EXPECT_EQ(script.boxes[0].caption, "Error");
        EXPECT_NE(script.boxes[0].message.Find("could not read the project xml"), wxNOT_FOUND)
            << script.boxes[0].message;
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
        // The failed load must not take over the damaged file's name, or the save after the loop
        // would write to the wrong file.
        EXPECT_EQ(frame->getProjectFile().GetFullPath(), file.GetFullPath());
        EXPECT_EQ(frame->GetTitle(), title);
        EXPECT_TRUE(frame->IsEnabled());
    }
    // A following save writes the open project.
    command(frame, med::CSlideshowRivazAdozezFrame::kSaveProjectMenuId);
    EXPECT_EQ(withoutEngineJob(vltest::readFile(path("kept.sedprj"))), withoutEngineJob(kept));
}

// A title picture whose header declares 26000 pixels a side is left out, the rest of the
// project loads, and the log names the project file.
TEST_F(CProjectFrameTest, AnOversizedTitlePictureIsLeftOutAndTheLogNamesTheFile) {
    med::CSlideshowEditorFrame* frame = makeFrame();
    addPictures(frame, 2);
    const std::string project = path("huge title.sedprj");
    frame->saveProjectFile(wxFileName(wxString::FromUTF8(project)));
    std::string text = vltest::readFile(project);
    // a JPEG header alone: 26000 x 26000
    const std::string subtitle =
        "<subtitle fromposition=\"1\" duration=\"2\"><documentdata><image name=\"p\">"
        "<center x=\"80\" y=\"45\"/><size width=\"40\" height=\"30\"/>"
        "<attachment-bitmap extension=\"jpg\">/9j/wAALCGWQZZABAREA/9k=</attachment-bitmap></image>"
        "</documentdata></subtitle>";
    // into the saved project's list of titles
    const size_t empty = text.find("<subtitles/>"), open = text.find("<subtitles>");
    // The saved text may hold an empty list, a filled list or none, and each needs its own way in.
    // Here the 12 characters of "<subtitles/>" give way to an opened list with the one title in
    // it.
    if (empty != std::string::npos) {
        text.replace(empty, 12, "<subtitles>" + subtitle + "</subtitles>");
    } else if (open != std::string::npos) {
        // The 11 characters of "<subtitles>" are skipped, so the new title becomes the first entry
        // and those already there stay behind it.
        text.insert(open + 11, subtitle);
    } else {
        // Without a list, a whole one goes in just before the root's closing tag. The search runs
        // from the end to find the last such tag.
        const size_t end = text.rfind("</rivazadozez>");
        ASSERT_NE(end, std::string::npos);
        text.insert(end, "<subtitles>" + subtitle + "</subtitles>");
    }
    vltest::writeFile(project, text);
    const std::string log = path("huge-title.log");
    // The log is attached only around the load, so that the file read below holds the load's
    // messages and later work does not write to it.
    m_pServices->setLogManager(med::createLogManager(wxString::FromUTF8(log), "1.0", "med.log"));
    frame->loadProjectFile(wxFileName(wxString::FromUTF8(project)), false);
    m_pServices->setLogManager(nullptr);
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
    const std::string written = vltest::readFile(log);
    // 26000 is above the limit of 16384 pixels a side, so the one added picture is counted as left
    // out. The full project path is part of the expected line.
    EXPECT_NE(written.find("project \"" + project + "\": 1 picture larger than 16384 pixels on a side left out"),
              std::string::npos)
        << written;
}

TEST_F(CProjectFrameTest, SaveAsProposesMyProjectAndTheTitleNamesTheFile) {
    med::CSlideshowEditorFrame* frame = makeFrame();
    addPictures(frame, 1);
    frame->markModified();
    const wxString target = wxString::FromUTF8(path("chosen.sedprj"));
    CDialogScript script;
    // Filled by the hook below through a reference. The count tells a second question from the
    // first, as both get the same file for an answer.
    struct {
        int count = 0;
        wxString title, proposed;
    } answer;
    // Returns the fixed target without showing a dialog, and keeps the title and the proposed name
    // for the checks after the command.
    med::CRivazAdozezApp::hooks().promptSaveFile = [&](wxWindow*, const wxString& title, const wxString& name,
                                                       const wxString&) {
        ++answer.count;
        answer.title = title;
        answer.proposed = name;
        return target;
    };
    // No current file: save asks for one.
    command(frame, med::CSlideshowRivazAdozezFrame::kSaveProjectMenuId);
    // No box is expected here, so each one that did come up is reported as a failure with its
    // text.
    for (const auto& box : script.boxes) ADD_FAILURE() << box.caption << ": " << box.message;
    ASSERT_EQ(answer.count, 1);
    EXPECT_EQ(answer.title, "Save project");
    EXPECT_EQ(answer.proposed, "MyProject");
    EXPECT_TRUE(wxFileExists(target));
    EXPECT_EQ(frame->getProjectFile().GetFullPath(), target);
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project (" + target + ")");

    // A current file deleted from disk: save acts as save-as.
    wxRemoveFile(target);
    frame->markModified();
    command(frame, med::CSlideshowRivazAdozezFrame::kSaveProjectMenuId);
    // A count of two shows that the frame asked again instead of silently writing to the path it
    // still had.
    EXPECT_EQ(answer.count, 2);
    EXPECT_TRUE(wxFileExists(target));
    // The hook refers to locals of this test, so it must not stay in the application after they
    // are gone.
    med::CRivazAdozezApp::hooks().promptSaveFile = nullptr;
}

TEST_F(CProjectFrameTest, AutosaveWritesOnlyAfterAChangeAndKeepsTheCurrentFile) {
    med::CSlideshowEditorFrame* frame = makeFrame();
    frame->restartAutosaveTimer();
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
    // 5 minutes x 60 x 1000 gives 300000 ms. The timer also has to repeat, since a one-shot timer
    // would save only once.
    EXPECT_EQ(frame->getAutosaveTimer()->GetInterval(), 300000);
    EXPECT_FALSE(frame->getAutosaveTimer()->IsOneShot());
    // An interval of 0 turns the autosave off: restarting then leaves the timer stopped.
    m_pServices->setAutosaveInterval(0);
    frame->restartAutosaveTimer();
    EXPECT_FALSE(frame->getAutosaveTimer()->IsRunning());
    m_pServices->setAutosaveInterval(5);

    const wxString autosave = m_pServices->getAutosaveFile().GetFullPath();
    // An event built from the frame's own timer carries that timer's id, so the frame handles it
    // like a real tick and the test need not wait five minutes.
    wxTimerEvent tick(*frame->getAutosaveTimer());
    frame->GetEventHandler()->ProcessEvent(tick);
    // The new frame has no change to keep, so the tick must leave no file behind.
    EXPECT_FALSE(wxFileExists(autosave));

    addPictures(frame, 2);
    const wxFileName file(wxString::FromUTF8(path("current.sedprj")));
    // The save gives the frame a current file, and the mark after it a change to autosave. Both
    // are needed to see that the tick writes the one without touching the other.
    frame->saveProjectFile(file);
    frame->markModified();
    EXPECT_EQ(frame->GetTitle().Last(), '*');
    frame->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(wxFileExists(autosave));
    // The pending autosave and the modified mark are separate: the tick settles the first and
    // leaves the second set.
    EXPECT_FALSE(frame->isAutosavePending());
    EXPECT_EQ(frame->getProjectFile().GetFullPath(), file.GetFullPath());
    // The autosave file is no save of the user's: the changes stay marked.
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(frame->GetTitle().Last(), '*');
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(CProjectFrameTest, ARecentAutosaveIsOfferedAndLoadsAsAnUnsavedProject) {
    med::CSlideshowEditorFrame* source = makeFrame();
    addPictures(source, 2);
    source->markModified();
    wxTimerEvent tick(*source->getAutosaveTimer());
    source->GetEventHandler()->ProcessEvent(tick);
    const wxString autosave = m_pServices->getAutosaveFile().GetFullPath();
    ASSERT_TRUE(wxFileExists(autosave));
    // Sets the file's time back by 5 hours and 59 minutes, so the test shows that an autosave of
    // nearly six hours still counts as recent.
    const std::string touch = "touch -d '-5 hours -59 minutes' '" + std::string(autosave.utf8_str()) + "'";
    ASSERT_EQ(std::system(touch.c_str()), 0);

    med::CSlideshowEditorFrame* frame = makeFrame();
    CDialogScript script;
    // Answers the question with yes, so that startProject goes on to load the file.
    script.boxAnswer = wxID_YES;
    EXPECT_TRUE(frame->startProject(true, false));
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Found an autosave file");
    EXPECT_EQ(script.boxes[0].message, "An autosavefile was found.\nDo you want to load this file?");
    // The two pictures come from the autosave file, as nothing was added to this frame by hand.
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
    // The temporary file is no project file of the user's.
    EXPECT_FALSE(frame->getProjectFile().IsOk() && frame->getProjectFile().FileExists());
    // Unlike a project opened with loadProjectFile, which starts out unmodified, the recovered one
    // counts as changed, since the user has not saved it anywhere.
    EXPECT_TRUE(frame->isModified());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

}  // namespace
