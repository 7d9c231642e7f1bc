// The main window adding pictures and opening the slideshow's dialogs, on
// the test program's Xvfb: the add button's file dialog, positions, the
// run behind the status window, drops with the folder search, failed
// thumbnails, the wait behind "Finishing task" after the library's OK, and
// what the duration, music and settings dialogs change in the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/tests/SystemTestHelpers.h"
#include "editor/frame/FileAdd.h"
#include "editor/frame/SelectMusicDialog.h"
#include "editor/frame/StatusFrame.h"
#include "editor/frame/tests/MainFrameFixture.h"
#include "editor/project/MusicManager.h"
#include "editor/project/SlideDuration.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "editor/media/PictureThumbnail.h"
#include "editor/media/tests/ClipKinds.h"

namespace {

using namespace mainframetest;

// Reads the text as UTF-8 rather than in the locale's encoding, so file names outside ASCII
// survive. FromUTF8 gives an empty string for bytes that are not valid UTF-8, and c_str() ends the
// text at the first NUL.
wxString wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// A child that is absent or is not a static text gives "<missing>" instead of a null access. A
// comparison then fails with a readable value, and the prefix test in whenChecking simply does not
// match.
std::string label(wxWindow* window, const char* name) {
    auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(XRCID(name)));
    return text ? text->GetLabel().utf8_string() : "<missing>";
}

// Hands the button event straight to the handler, so the reaction has run by the time this
// returns. That makes it usable from inside a modal dialog's callback or in the middle of a run,
// with no pointer and no event loop. The window must not be null. The ASSERT leaves this helper
// alone, so the caller goes on after a missing button.
void click(wxWindow* window, const char* name) {
    wxWindow* button = window->FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Destroying a top-level window is deferred in wxWidgets, so a status window that was already
// closed can stay in the list until events are handled. Those are skipped, and null means that
// none is open. Tests that wait for the window to go therefore pump events until this returns
// null.
med::CStatusFrame* findStatusFrame() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* status = dynamic_cast<med::CStatusFrame*>(window); status && !status->IsBeingDeleted()) return status;
    }
    return nullptr;
}

// The slideshow frame with every insertion written down.
class CAddFrame : public CTestFrame {
public:
    // One request to insert a file, noted whether or not the file was accepted. A position of -1.0
    // stands for appending at the end, other values are seconds on the time line.
    struct SCall {
        std::string name;
        double position;
    };
    std::vector<SCall> calls;
    // Called with the index of the request just noted, before the file itself goes in. At index 2
    // two files have been handled and the third is still outside. Clearing calls starts the index
    // at 0 again.
    std::function<void(int index)> onAdd;

    // The request is noted first, then onAdd runs, then the real insertion. This order lets a test
    // look at the frame, or press Abort, at a known point between two files. Refused files are in
    // calls too, so calls can be longer than row().
    bool addFile(const wxString& path, const wxArrayString& accepted, const wxArrayString& videos, double duration,
                 double position, reelforge::IDecoderProgress* progress) override {
        EXPECT_TRUE(wxIsMainThread());
        calls.push_back({wxFileName(path).GetFullName().utf8_string(), position});
        if (onAdd) onAdd(static_cast<int>(calls.size()) - 1);
        return CTestFrame::addFile(path, accepted, videos, duration, position, progress);
    }
    std::vector<double> positions() const {
        std::vector<double> out;
        for (const SCall& call : calls) out.push_back(call.position);
        return out;
    }
    // The pictures' file names in row order (the transitions between them
    // left out).
    std::vector<std::string> row() {
        std::vector<std::string> names;
        const auto& pictures = *getTrackList()->getPictureRow();
        for (int i = 0; i < pictures.getItemCount(); ++i) {
            // The row mixes pictures with other items such as transitions. The cast gives null for
            // those, and they are passed over without a gap in the result.
            auto* item = dynamic_cast<med::CTrackListBoxPictureItem*>(pictures.getItem(i).get());
            if (item) names.push_back(item->getFile().GetFullName().utf8_string());
        }
        return names;
    }
    // The clip items in row order.
    std::vector<peru::P<med::CTrackListBoxVideoClipItem>> clips() {
        std::vector<peru::P<med::CTrackListBoxVideoClipItem>> found;
        const auto& row = *getTrackList()->getPictureRow();
        for (int i = 0; i < row.getItemCount(); ++i) {
            if (auto* clip = dynamic_cast<med::CTrackListBoxVideoClipItem*>(row.getItem(i).get()))
                found.push_back(clip);
        }
        return found;
    }
};

// Lends the tests a recording frame, real files in a temporary folder, a scripted file dialog and
// synthetic drops. The dialog's answer sits in a hook of the application, not of the frame, so it
// has to be set before the add button is clicked and is taken away again after each test.
class CFrameAddFilesTest : public CMainFrameTest {
protected:
    void SetUp() override {
        CMainFrameTest::SetUp();
        // Image handlers are registered for the whole process, so this is done once and later
        // tests find the JPEG handler in place. Without the handlers picture() could not save its
        // files.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
    }
    void TearDown() override {
        // The hook may hold a pointer to an SAsked on the finished test's stack, so it must not
        // outlive the test.
        med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
        CMainFrameTest::TearDown();
    }

    // The frame is a top-level window and goes through Destroy() or Close(), not through delete.
    // The fixed place and size keep the point 20 right and 60 down from its corner, which the drop
    // tests use, inside the frame but off the time line. The events pumped here let the window be
    // shown and laid out before a test asks for screen rectangles.
    CAddFrame* makeAddFrame() {
        auto* frame = new CAddFrame();
        frame->SetSize(0, 0, 1000, 720);
        frame->Show();
        vltest::pumpEvents(50);
        return frame;
    }

    // A small real picture in a folder of this test's own.
    std::string file(const std::string& name) const { return m_folder / name; }
    // Creates the folders in between and returns the full path. The format follows the extension
    // without regard to case: "A.PNG" would be written as PNG, and every other name, such as
    // "A.JPG", as JPEG. Calling it again with the same name overwrites the file, which the preview
    // test uses to change a picture on disk.
    std::string picture(const std::string& name, const wxColour& colour = *wxWHITE) {
        const std::string path = file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        wxImage image(32, 24);
        image.SetRGB(wxRect(0, 0, 32, 24), colour.Red(), colour.Green(), colour.Blue());
        const bool png = wx(path).Lower().EndsWith(".png");
        EXPECT_TRUE(image.SaveFile(wx(path), png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG)) << path;
        return path;
    }

    // Writes the content whatever the name says. A name ending in .jpg thus gives a file that
    // passes a check of the extension and fails when it is decoded.
    std::string text(const std::string& name, const std::string& content) {
        const std::string path = file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        vltest::writeFile(path, content);
        return path;
    }

    // The file dialog answers with these paths and notes what it was asked.
    struct SAsked {
        int times = 0;
        wxString title, folder, wildcard;
        long style = 0;
    };
    // The paths are copied into the hook, but asked is kept as a pointer and has to live until the
    // last click that opens the dialog. The answer does not depend on the filter or the folder the
    // frame asks for.
    void answerFileDialog(const std::vector<std::string>& paths, SAsked* asked = nullptr) {
        med::CRivazAdozezApp::hooks().promptOpenFiles = [paths, asked](wxWindow*, const wxString& title,
                                                                       const wxString& folder,
                                                                       const wxString& wildcard, long style) {
            // The right side is built before the assignment, so the old count is read first and a
            // second call gives times == 2 along with the newest title, folder, wildcard and
            // style.
            if (asked) *asked = {asked->times + 1, title, folder, wildcard, style};
            wxArrayString chosen;
            for (const std::string& path : paths) chosen.Add(wx(path));
            return chosen;
        };
    }

    // The drop as GTK hands it over, with the pointer moved there first.
    static void drop(wxWindow* frame, const std::vector<std::string>& paths, const wxPoint& pointer) {
        // The event below carries no position of its own, so the pointer is what tells the frame
        // where the drop happened. The move travels through the X server, hence the wait until
        // wxGetMousePosition reports the new point. Sending the event earlier could place the
        // files by the old one.
        wxUIActionSimulator().MouseMove(pointer);
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return wxGetMousePosition() == pointer; }));
        // The event takes over this array and frees it with delete[] when it goes out of scope, so
        // it has to come from new[] and must not be freed here.
        auto* names = new wxString[paths.size()];
        for (size_t i = 0; i < paths.size(); ++i) names[i] = wx(paths[i]);
        wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), names);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    // Every path from file(), picture() and text() lies in here, so tests can reuse names such as
    // "p/1.jpg" without meeting each other's files.
    vltest::CTempFolder m_folder;
};

TEST_F(CFrameAddFilesTest, AddButtonAsksForTheEnginesVideosAndPicturesInTheLastAddFolderAndAppendsInOrder) {
    CAddFrame* frame = makeAddFrame();
    // Kind 2 gives the picture extensions and kind 1, further down, the video ones. Each comes
    // with its leading dot, so prefixing "*" is enough to make a pattern.
    const wxArrayString engine = frame->getExtensionsOfKind(2);
    ASSERT_NE(engine.Index(".jpg", false), wxNOT_FOUND);
    ASSERT_NE(engine.Index(".png", false), wxNOT_FOUND);
    wxString patterns;
    // Builds the list the way a file dialog filter wants it: the first extension gets no
    // separator, so ".jpg" and ".png" become "*.jpg;*.png". The expected text comes from the
    // engine's own list and follows it when formats are added.
    for (const wxString& extension : engine) patterns << (patterns.empty() ? "" : ";") << "*" << extension;
    const wxArrayString engineVideos = frame->getExtensionsOfKind(1);
    ASSERT_NE(engineVideos.Index(".mp4", false), wxNOT_FOUND);
    wxString videoPatterns;
    for (const wxString& extension : engineVideos)
        videoPatterns << (videoPatterns.empty() ? "" : ";") << "*" << extension;

    const wxString last = wx(m_folder / "last");
    wxFileName::Mkdir(last, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    med::CRivazAdozezApp::getInstance()->setLastPath("addFile", wxFileName::DirName(last));
    SAsked asked;
    // The names are deliberately out of alphabetical order. The row checked below has to keep c,
    // A, b, which shows that files from the dialog go in as chosen, whereas a searched folder is
    // sorted.
    answerFileDialog({picture("chosen/c.png"), picture("chosen/A.JPG"), picture("chosen/b.jpg")}, &asked);
    CDialogScript script;
    vltest::clickId(frame, XRCID("MovieAddButton"));
    EXPECT_EQ(asked.times, 1);
    EXPECT_EQ(asked.title, "Choose a file");
    // Both sides go through DirName so that a trailing separator on one of them makes no
    // difference.
    EXPECT_EQ(wxFileName::DirName(asked.folder), wxFileName::DirName(last));
    // Every filter's pattern is a plain list, so each one shows files.
    const wxString all = videoPatterns + ";" + patterns;
    // The wildcard is a chain of description and pattern pairs divided by "|". The first pair
    // joins videos and pictures, with the videos in front.
    EXPECT_EQ(asked.wildcard, "All supported files (" + all + ")|" + all + "|Video files (" + videoPatterns + ")|" +
                                  videoPatterns + "|Image files (" + patterns + ")|" + patterns +
                                  "|All files (*.*)|*.*");
    EXPECT_TRUE(asked.style & wxFD_MULTIPLE);
    EXPECT_EQ(frame->positions(), (std::vector<double>{-1.0, -1.0, -1.0}));
    // The capital extension is taken too.
    EXPECT_EQ(frame->row(), (std::vector<std::string>{"c.png", "A.JPG", "b.jpg"}));
    EXPECT_TRUE(script.boxes.empty());
    // After the add the remembered folder has moved from "last" to the folder of the chosen files,
    // so the next dialog starts there.
    EXPECT_EQ(wxFileName::DirName(med::CRivazAdozezApp::getInstance()->getLastPath("addFile").GetPath()),
              wxFileName::DirName(wx(m_folder / "chosen")));
}

TEST_F(CFrameAddFilesTest, FilesAddedAtATimeFollowEachOtherAMillisecondApart) {
    CAddFrame* frame = makeAddFrame();
    answerFileDialog({picture("p/1.jpg"), picture("p/2.jpg"), picture("p/3.jpg")});
    // The time line's menu asks for an add at a time.
    frame->onAddAtTime(10.0);
    // File number i is asked for at 10.0 + i * 0.001 seconds, which keeps the files in their
    // chosen order instead of giving all of them the same time. The vectors are compared exactly,
    // so another way of summing the steps could fail here by a rounding error.
    EXPECT_EQ(frame->positions(), (std::vector<double>{10.0, 10.001, 10.002}));
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 3);
}

// The preview keeps showing the first picture while more go in behind it: the picture is
// read once, and again only when what it shows changes (a turn, the file written anew).
TEST_F(CFrameAddFilesTest, ThePreviewReadsItsPictureOnceWhileFilesAreAddedAndAgainOnlyWhenItChanges) {
    CAddFrame* frame = makeAddFrame();
    // The file's name and the turn asked for.
    using SRead = std::pair<std::string, double>;
    std::vector<SRead> reads;
    // Counts each read and then does the real loading, so the preview behaves as usual. It is put
    // in place before the first file is added, otherwise the first read would be missed.
    frame->getEditorPanel()->setPictureLoader([&](const wxString& file, double rotation, int width, double aspect) {
        reads.push_back({wxFileName(file).GetFullName().utf8_string(), rotation});
        return med::loadPictureThumbnail(file, rotation, width, aspect);
    });
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back(picture("p/" + std::to_string(i) + ".jpg"));
    answerFileDialog(paths);
    vltest::clickId(frame, XRCID("MovieAddButton"));
    // Two things end at their own pace: the status window, whose destruction is deferred, and the
    // thumbnail worker. Counting reads before both are through could miss a late one.
    ASSERT_TRUE(vltest::pumpEventsUntil(
        [&] { return !findStatusFrame() && frame->getVideoItemResolver()->getPendingCount() == 0; }, 20000));
    vltest::pumpEvents(50);
    ASSERT_EQ(frame->getTrackList()->countPictureItems(), 8);
    EXPECT_EQ(reads, (std::vector<SRead>{{"0.jpg", 0.0}}));

    // The arc cosine of 0 is half of pi, a quarter turn in radians. The same double is handed to
    // the frame and expected at the loader, so the exact comparison holds.
    const double quarter = std::acos(0.0);
    frame->rotateCurrentPicture(quarter);
    vltest::pumpEvents(50);
    EXPECT_EQ(reads, (std::vector<SRead>{{"0.jpg", 0.0}, {"0.jpg", quarter}}));

    // A refresh with neither the turn nor the file changed must leave the count at 2. This is the
    // counterpart to the refresh after the file was rewritten.
    frame->getEditorPanel()->refresh();
    EXPECT_EQ(reads.size(), 2u);
    picture("p/0.jpg", *wxRED);
    // Written within the same clock tick, the file still shows as written anew.
    std::filesystem::last_write_time(paths[0], std::filesystem::last_write_time(paths[0]) + std::chrono::seconds(5));
    frame->getEditorPanel()->refresh();
    EXPECT_EQ(reads, (std::vector<SRead>{{"0.jpg", 0.0}, {"0.jpg", quarter}, {"0.jpg", quarter}}));
}

// Whatever their kind and name, chosen clips go on the time line as clip
// items, laid out as slides like the pictures, and no file is named as
// unopened.
TEST_F(CFrameAddFilesTest, ChosenClipsOfEveryKindAndNameBecomeClipItems) {
    CAddFrame* frame = makeAddFrame();
    const auto& kinds = cliptest::clipKinds();
    std::vector<std::string> paths;
    // Each clip is made in the same order in which it is chosen, so index i in paths, in kinds and
    // later in clips means the same file.
    for (const auto& kind : kinds) paths.push_back(cliptest::makeClip(file("clips"), kind));
    answerFileDialog(paths);
    CDialogScript script;
    vltest::clickId(frame, XRCID("MovieAddButton"));
    // A message box would mean that some file was refused or cut short. Its text goes into the
    // failure, which names the file at once.
    for (const auto& box : script.boxes) ADD_FAILURE() << box.caption << ": " << box.message;
    const auto clips = frame->clips();
    // Has to stop the test on a mismatch, because the loop below indexes clips by the number of
    // kinds.
    ASSERT_EQ(clips.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        EXPECT_EQ(clips[i]->getFile().GetFullName().utf8_string(), kinds[i].name);
        // Its own length, not a picture's.
        EXPECT_NEAR(clips[i]->getDuration(), kinds[i].seconds, 0.05);
        EXPECT_EQ(clips[i]->hasAudio(), kinds[i].sound);
        EXPECT_EQ(clips[i]->getVideoSize(), wxSize(320, 180));
    }
    EXPECT_EQ(frame->getTrackList()->countVideoClipItems(), int(kinds.size()));
    EXPECT_GT(frame->getPictureDuration(), 0.0);
    EXPECT_TRUE(frame->isModified());
    // The clips' thumbnails come from a worker that must be done before the frame goes.
    EXPECT_TRUE(vltest::pumpEventsUntil(
        [&] { return !frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
}

// Files that cannot be opened are named with what is wrong with each; an
// MP4 cut short with its index in front is taken as far as it can be read,
// and the user is told so.
TEST_F(CFrameAddFilesTest, UnopenedFilesSayWhatIsWrongAndACutClipIsTakenShort) {
    CAddFrame* frame = makeAddFrame();
    const std::string empty = text("bad/empty.mp4", "");
    const std::string notes = text("bad/notes.txt", "not a picture");
    // The index at the end, cut off with the second half.
    const std::string late = file("bad/index at the end.mp4");
    const std::string early = file("bad/index in front.mp4");
    const std::string cut = file("bad/cut in front.mp4");
    // Makes ten seconds of 25 frames each in which every frame is a key frame (-g 1), so a cut
    // file stays readable up to the cut. The copy with +faststart has its index moved to the
    // front. Half of the first file loses the index and cannot be read at all. 55 percent of the
    // second keeps the index and roughly the first half of the frames.
    const std::string made = peru_test::commandOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc=s=320x180:r=25:d=10 -c:v mpeg4 -g 1 -q:v 5 '" + late +
        "' && ffmpeg -v error -y -i '" + late + "' -c copy -movflags +faststart '" + early +
        "' && head -c $(( $(stat -c %s '" + late + "') / 2 )) '" + late + "' > '" + file("bad/cut at the end.mp4") +
        "' && head -c $(( $(stat -c %s '" + early + "') * 55 / 100 )) '" + early + "' > '" + cut + "' 2>&1");
    ASSERT_EQ(made, "");
    answerFileDialog({empty, file("bad/cut at the end.mp4"), cut, notes});
    CDialogScript script;
    vltest::clickId(frame, XRCID("MovieAddButton"));
    const auto clips = frame->clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->getFile().GetFullName(), "cut in front.mp4");
    // About the half that the file holds, not the ten seconds its index lists.
    const double held = clips[0]->getDuration();
    // The file was cut by bytes, not by time, so the length is known just roughly: 55 percent of
    // ten seconds is about 5.5. The bounds leave room for the share of the index and for frames of
    // differing size, yet exclude the full 10.0.
    EXPECT_GT(held, 4.0);
    EXPECT_LT(held, 6.5);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error while opening");
    // One box carries both lists, first the files that were refused, in the order chosen, then the
    // clips taken in part. The readable length is the clip's own duration with one decimal,
    // written with a point in every locale, so a held length of 5.48 reads "only 5.5 of its 10.0
    // seconds".
    EXPECT_EQ(script.boxes[0].message,
              "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n"
              "empty.mp4: the file is empty\n"
              "cut at the end.mp4: truncated or damaged: unreadable from second 0.0\n"
              "notes.txt: not a picture or video file this program reads\n"
              "\n"
              "The following clips are cut short. They were added as far as they can be read:\n\n"
              "cut in front.mp4: cut short, only " +
                  wxString::FromCDouble(held, 1) + " of its 10.0 seconds can be read\n");
    EXPECT_TRUE(vltest::pumpEventsUntil(
        [&] { return !frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
}

// A dropped folder of clips is searched for the engine's video files too.
TEST_F(CFrameAddFilesTest, ClipsInADroppedFolderAreFoundAndAdded) {
    CAddFrame* frame = makeAddFrame();
    std::vector<std::string> names;
    for (const auto& kind : cliptest::clipKinds()) {
        cliptest::makeClip(file("dropped clips"), kind);
        names.push_back(kind.name);
    }
    CDialogScript script;
    const wxRect screen = frame->GetScreenRect();
    // This point is near the frame's upper left corner and not over the time line, so the clips
    // are appended.
    drop(frame, {file("dropped clips")}, wxPoint(screen.x + 20, screen.y + 60));
    for (const auto& box : script.boxes) ADD_FAILURE() << box.caption << ": " << box.message;
    std::vector<std::string> added;
    for (const auto& clip : frame->clips()) added.push_back(clip->getFile().GetFullName().utf8_string());
    // std::sort compares bytes, so capitals come before small letters. The added clips are not
    // sorted here: their order has to come from the folder search itself.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(added, names);
    // The clips' thumbnails come from a worker that must be done before the frame goes.
    EXPECT_TRUE(vltest::pumpEventsUntil(
        [&] { return !frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
}

TEST_F(CFrameAddFilesTest, WithoutAPictureDurationChosenPicturesAreNotAdded) {
    CAddFrame* frame = makeAddFrame();
    // With the automatic mode off the set length counts, and 0.0 leaves a picture no time on the
    // time line. The run has to stop before addFile is reached at all, which the empty calls show,
    // and it does so without a message.
    frame->getSlideDuration()->setAutoMode(false);
    frame->getSlideDuration()->setPictureDuration(0.0);
    ASSERT_EQ(frame->getPictureDuration(), 0.0);
    answerFileDialog({picture("p/1.jpg")});
    CDialogScript script;
    vltest::clickId(frame, XRCID("MovieAddButton"));
    EXPECT_TRUE(frame->calls.empty());
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 0);
    EXPECT_FALSE(frame->isModified());
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(CFrameAddFilesTest, DuringARunTheFrameWaitsDisabledAndAfterwardsCountsMarksAndSavesAgain) {
    CAddFrame* frame = makeAddFrame();
    answerFileDialog({picture("p/one.jpg"), picture("p/two.jpg"), picture("p/three.jpg"), picture("p/four.png")});
    // The timer has to run and the signal has to be clear beforehand. Otherwise the values seen
    // during the run would not show that the run itself changed them.
    frame->restartAutosaveTimer();
    ASSERT_TRUE(frame->getAutosaveTimer()->IsRunning());
    ASSERT_FALSE(frame->getStateSignal()->isSet());
    // The starting values are the opposite of what is expected, so the checks fail if onAdd is
    // never called.
    struct SSeen {
        bool enabled = true, autosave = true, worker = true, adding = false;
        std::string progress, title, text;
        wxWindow* parent = nullptr;
    } seen;
    int pendingAtThird = -1;
    frame->onAdd = [&](int index) {
        med::CStatusFrame* status = findStatusFrame();
        ASSERT_NE(status, nullptr);
        // The state is taken at the first file, before anything has gone in, which is why the
        // progress reads "0 of 4 (0%)" while the text already names one.jpg.
        if (index == 0) {
            seen = {frame->IsEnabled(),
                    frame->getAutosaveTimer()->IsRunning(),
                    frame->getVideoItemResolver()->isWorkerRunning(),
                    frame->getStateSignal()->isSet(),
                    label(status, "ProgressLabel"),
                    status->GetTitle().utf8_string(),
                    label(status, "StatusText2"),
                    status->GetParent()};
        }
        // onAdd runs before the third file is inserted, so two pictures are in by then. Both must
        // still be pending, since a running worker could already have finished one.
        if (index == 2) pendingAtThird = frame->getVideoItemResolver()->getPendingCount();
    };
    vltest::clickId(frame, XRCID("MovieAddButton"));
    EXPECT_FALSE(seen.enabled);
    EXPECT_FALSE(seen.autosave);
    // The thumbnail worker is held while the files go in.
    EXPECT_FALSE(seen.worker);
    EXPECT_EQ(pendingAtThird, 2);
    EXPECT_TRUE(seen.adding);
    EXPECT_EQ(seen.progress, "0 of 4 (0%)");
    EXPECT_EQ(seen.title, "Opening files...");
    EXPECT_EQ(seen.text, "one.jpg");
    EXPECT_EQ(seen.parent, frame);

    EXPECT_EQ(frame->row(), (std::vector<std::string>{"one.jpg", "two.jpg", "three.jpg", "four.png"}));
    EXPECT_FALSE(frame->getStateSignal()->isSet());
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(frame->statusField(1), "Itemcount: 4");
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
    // The interval is in milliseconds: 5 minutes times 60000 is 300000. The run has to start the
    // timer again with the full interval after stopping it.
    EXPECT_EQ(frame->getAutosaveTimer()->GetInterval(), 5 * 60000);
    // The frame is usable again as soon as the click returns, but the status window and the
    // thumbnails need the event loop to finish.
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return findStatusFrame() == nullptr; }));
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return frame->getVideoItemResolver()->getPendingCount() == 0; }, 20000));
}

TEST_F(CFrameAddFilesTest, AbortWhileTheThirdOfFiveIsAddedKeepsWhatIsInWithoutAMessage) {
    CAddFrame* frame = makeAddFrame();
    std::vector<std::string> paths;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) paths.push_back(picture(std::string("p/") + name));
    answerFileDialog(paths);
    frame->onAdd = [&](int index) {
        // Abort is pressed while the third file is on its way in, before its insertion. The file
        // under way is still completed and the wish to stop takes effect ahead of the fourth, so
        // the row ends at 3.jpg.
        if (index == 2) click(findStatusFrame(), "AbortButton");
    };
    CDialogScript script;
    vltest::clickId(frame, XRCID("MovieAddButton"));
    EXPECT_EQ(frame->row(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

TEST_F(CFrameAddFilesTest, DroppedFolderAndTextFileAreSearchedSortedAppendedAndTheTextFileNamed) {
    CAddFrame* frame = makeAddFrame();
    // The mix of capital and small letters, in names and extensions, and the subfolder test the
    // search's matching, its depth and its sorting in one go.
    picture("drop/x.JPG");
    picture("drop/Y.jpg");
    picture("drop/sub/w.png");
    text("drop/readme.txt", "not a picture");
    text("notes.txt", "not a picture either");
    std::vector<wxString> titles, folders;
    // Runs for each dialog that the script meets. The vectors compared below hold one entry, so
    // the search shows a single dialog for the whole drop.
    CDialogScript script([&](wxDialog* dialog) {
        titles.push_back(dialog->GetTitle());
        folders.push_back(wx(label(dialog, "ActualDirectoryStaticText")));
    });
    const wxRect screen = frame->GetScreenRect();
    drop(frame, {file("drop"), file("notes.txt")}, wxPoint(screen.x + 20, screen.y + 60));
    EXPECT_EQ(titles, std::vector<wxString>{"Searching for files"});
    EXPECT_EQ(folders, std::vector<wxString>{"Checking folders..."});
    // Four requests but three pictures: notes.txt was dropped by itself, so it is tried and named
    // in the box. The readme.txt inside the folder does not match the search and is passed over
    // silently.
    EXPECT_EQ(frame->positions(), (std::vector<double>{-1.0, -1.0, -1.0, -1.0}));
    // Capitals sort before small letters, so Y.jpg leads. The subfolder's w.png stands between the
    // two files of the upper folder, so the result is one sorted list and not one folder after the
    // other.
    EXPECT_EQ(frame->row(), (std::vector<std::string>{"Y.jpg", "w.png", "x.JPG"}));
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error while opening");
    EXPECT_EQ(script.boxes[0].message,
              "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n"
              "notes.txt: not a picture or video file this program reads\n");
    EXPECT_TRUE(frame->isModified());
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(CFrameAddFilesTest, CancellingTheFolderSearchAddsNothingOfTheDrop) {
    CAddFrame* frame = makeAddFrame();
    picture("drop/x.jpg");
    picture("single.jpg");
    // The cancel arrives while the folder search's dialog is up. It gives up the whole drop,
    // including single.jpg, which needed no search.
    CDialogScript script([](wxDialog* dialog) { click(dialog, "CancelButton"); });
    const wxRect screen = frame->GetScreenRect();
    drop(frame, {file("drop"), file("single.jpg")}, wxPoint(screen.x + 20, screen.y + 60));
    EXPECT_TRUE(frame->calls.empty());
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 0);
    EXPECT_FALSE(frame->isModified());
}

TEST_F(CFrameAddFilesTest, ADropOverTheTimeLineLandsAtTheTimeUnderThePointerElsewhereAtTheEnd) {
    CAddFrame* frame = makeAddFrame();
    // The time line needs some content first, so that its middle stands for a time above zero that
    // can be told apart from appending.
    addPictures(frame, {picture("first.png", *wxRED), picture("second.png", *wxGREEN)});
    vltest::pumpEvents(50);
    med::CTrackListBox* list = frame->getTrackList();
    const wxRect rect = list->GetScreenRect();
    const wxPoint inside(rect.x + rect.width / 2, rect.y + rect.height / 2);
    // positionToTime wants coordinates relative to the list, while the pointer is in screen
    // coordinates, so the list's corner is subtracted.
    const double time = list->positionToTime(inside.x - rect.x, inside.y - rect.y);
    ASSERT_GT(time, 0.0);
    drop(frame, {picture("d/a.jpg"), picture("d/b.jpg")}, inside);
    EXPECT_EQ(frame->positions(), (std::vector<double>{time, time + 0.001}));
    // Starts the record afresh, so the second drop is checked by itself.
    frame->calls.clear();
    const wxRect screen = frame->GetScreenRect();
    drop(frame, {picture("d/c.jpg")}, wxPoint(screen.x + 20, screen.y + 60));
    EXPECT_EQ(frame->positions(), (std::vector<double>{-1.0}));
    EXPECT_EQ(frame->row().back(), "c.jpg");
}

TEST_F(CFrameAddFilesTest, PicturesWhoseThumbnailsFailAreNamedUnderErrorDuringFilecheck) {
    CAddFrame* frame = makeAddFrame();
    // The extension gets these files into the row at first. Their content fails later, when the
    // worker makes the thumbnails, so the message comes after the run and not from it.
    text("bad/first.jpg", "this is text");
    text("bad/second.jpg", "so is this");
    answerFileDialog({file("bad/first.jpg"), picture("bad/good.png"), file("bad/second.jpg")});
    // The status bar as it stands behind the box.
    wxString countBehindTheBox;
    CDialogScript script;
    // wxWidgets calls Enter just before a modal dialog is shown, which is the moment when the
    // status bar must already hold the corrected count. Returning wxID_NONE lets the dialog go on
    // as usual. The hook registered last is asked first, so this one is registered after the
    // script was made.
    struct CCount : wxModalDialogHook {
        CTestFrame* frame;
        wxString* out;
        int Enter(wxDialog*) override {
            *out = frame->statusField(1);
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    } count;
    count.frame = frame;
    count.out = &countBehindTheBox;
    count.Register();
    vltest::clickId(frame, XRCID("MovieAddButton"));
    EXPECT_EQ(frame->calls.size(), 3u);
    // The box is opened from the end of the worker, not from the click, so events have to be
    // pumped until it appears.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !script.boxes.empty(); }, 20000));
    vltest::pumpEvents(50);
    count.Unregister();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error during filecheck");
    EXPECT_EQ(script.boxes[0].message.utf8_string(),
              "The following images could not be opened and were not added:\n\nfirst.jpg\nsecond.jpg");
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 1);
    // The count no longer holds the deleted pictures.
    EXPECT_EQ(countBehindTheBox.utf8_string(), "Itemcount: 1");
    EXPECT_EQ(frame->statusField(1).utf8_string(), "Itemcount: 1");
    // Another end of the worker with nothing failed shows nothing.
    wxCommandEvent again(wxEVT_NULL, med::CTrackListBoxVideoItemResolver::kFinishedEventId);
    frame->ProcessEvent(again);
    EXPECT_EQ(script.boxes.size(), 1u);
}

// A picture that cannot be opened was never part of the project: the box says
// it was not added, and a project that only had it added stays unchanged.
TEST_F(CFrameAddFilesTest, APictureThatCannotBeOpenedIsNotAddedAndChangesNothing) {
    struct SCase {
        const char* what;
        std::vector<std::string> chosen;
        bool modified;
        int pictures;
    };
    text("broken/broken.png", "no picture at all");
    const SCase cases[] = {
        {"only the broken one", {file("broken/broken.png")}, false, 0},
        {"with a good one", {file("broken/broken.png"), picture("broken/good.png")}, true, 1},
    };
    // The two cases differ in one good picture. It alone makes the project modified, which also
    // shows as the star at the end of the title.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CAddFrame* frame = makeAddFrame();
        ASSERT_FALSE(frame->isModified());
        answerFileDialog(c.chosen);
        CDialogScript script;
        vltest::clickId(frame, XRCID("MovieAddButton"));
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !script.boxes.empty(); }, 20000));
        vltest::pumpEvents(50);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message.utf8_string(),
                  "The following images could not be opened and were not added:\n\nbroken.png");
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), c.pictures);
        EXPECT_EQ(frame->isModified(), c.modified);
        EXPECT_EQ(frame->GetTitle().EndsWith("*"), c.modified);
        // Destroy() is deferred, so the events are pumped until no top-level window is left. The
        // next case then starts with its own frame as the sole window.
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// After the library's OK the close waits for the thumbnails still pending.
class CFrameFinishingTest : public CFrameAddFilesTest {
protected:
    void SetUp() override {
        CFrameAddFilesTest::SetUp();
        m_pFrame = makeAddFrame();
        med::CTrackListBoxVideoItemResolver* resolver = m_pFrame->getVideoItemResolver();
        // Runs on the resolver's worker and holds it at the first picture until the test sets
        // m_bRelease. This keeps pictures pending for as long as a test needs, without depending
        // on how fast they are decoded.
        resolver->setPictureLoader([this](const wxString& file, double rotation, int width, double aspect) {
            while (!m_bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return med::loadPictureThumbnail(file, rotation, width, aspect);
        });
        // The resolver is stopped before the pictures go in and once more afterwards, so that all
        // three are still pending when a test begins. The first test below counts them.
        resolver->stop();
        addPictures(m_pFrame, {picture("a.png"), picture("b.png"), picture("c.png")});
        resolver->stop();
        m_pFrame->titleStep = [] { return true; };
    }
    void TearDown() override {
        // The release comes first: a worker still held in the loader would spin for ever, and
        // waiting for it while the frame is taken down would not end. The timer is stopped so that
        // its handler is not called during the teardown.
        m_bRelease = true;
        m_timer.Stop();
        CFrameAddFilesTest::TearDown();
    }
    // Runs inside the waiting loop once the status window names a file.
    void whenChecking(std::function<void(med::CStatusFrame*)> action) {
        // Close() does not return while it waits, so the test can act just through events that its
        // loop handles. The timer looks every 5 milliseconds and does nothing until the status
        // text begins with "Checking ". It is stopped before the action runs, so the action
        // happens once even if it lets further events through.
        m_timer.Bind(wxEVT_TIMER, [this, action](wxTimerEvent&) {
            med::CStatusFrame* status = findStatusFrame();
            if (!status || label(status, "StatusText2").rfind("Checking ", 0) != 0) return;
            m_timer.Stop();
            action(status);
        });
        m_timer.Start(5);
    }
    CAddFrame* m_pFrame = nullptr;
    wxTimer m_timer;
    // Set on the main thread and read in the worker's loop, hence atomic.
    std::atomic<bool> m_bRelease{false};
};

TEST_F(CFrameFinishingTest, CloseWaitsBehindFinishingTaskUntilNoneIsLeft) {
    ASSERT_EQ(m_pFrame->getVideoItemResolver()->getPendingCount(), 3);
    // The library's OK takes away the question about unsaved changes, so the Close() below reaches
    // the wait for the thumbnails without a message box.
    vltest::clickId(m_pFrame, XRCID("RivazAdozezLibFooterPanel_OkButton"));
    ASSERT_FALSE(m_pFrame->isConfirmClose());
    std::vector<std::string> seen;
    whenChecking([&](med::CStatusFrame* status) {
        // The texts are copied before the release, while the worker is still held at the first
        // picture. This makes "Checking a.png" and "0 of 3 (0%)" certain, whatever the timing.
        seen = {status->GetTitle().utf8_string(), label(status, "StatusText2"), label(status, "ProgressLabel")};
        m_bRelease = true;
    });
    CDialogScript script;
    m_pFrame->Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"Finishing task", "Checking a.png", "0 of 3 (0%)"}));
    // No question about changes: the frame goes.
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}

TEST_F(CFrameFinishingTest, AbortRefusesTheCloseAndEnablesTheFrame) {
    vltest::clickId(m_pFrame, XRCID("RivazAdozezLibFooterPanel_OkButton"));
    // The worker is not released here, so the wait can end in no other way than by Abort. The
    // pictures are then still pending and the frame must be usable again.
    whenChecking([](med::CStatusFrame* status) { click(status, "AbortButton"); });
    m_pFrame->Close();
    vltest::pumpEvents(50);
    EXPECT_FALSE(m_pFrame->IsBeingDeleted());
    EXPECT_TRUE(m_pFrame->IsEnabled());
    EXPECT_GT(m_pFrame->getVideoItemResolver()->getPendingCount(), 0);
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return findStatusFrame() == nullptr; }));
    m_bRelease = true;
}

TEST_F(CFrameFinishingTest, WithNothingPendingNoStatusWindowShows) {
    // Released before the worker starts, so the loader lets each picture through and the pending
    // count can reach zero before the close begins.
    m_bRelease = true;
    m_pFrame->getVideoItemResolver()->startThread();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pFrame->getVideoItemResolver()->getPendingCount() == 0; },
                                        20000));
    vltest::clickId(m_pFrame, XRCID("RivazAdozezLibFooterPanel_OkButton"));
    bool statusSeen = false;
    // Looks for a status window every millisecond while the close and the pumping below handle
    // events, and remembers a sighting even if the window is gone again at the end.
    m_timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { statusSeen = statusSeen || findStatusFrame() != nullptr; });
    m_timer.Start(1);
    m_pFrame->Close();
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
    EXPECT_FALSE(statusSeen);
}

// --- the slideshow's dialogs ---

TEST_F(CFrameAddFilesTest, ConfirmedSettingsRestartTheAutosaveTimerWithTheNewInterval) {
    struct SCase {
        bool check;
        const char* minutes;
        int answer;
        bool running;
        int interval;
    };
    // Confirming 7 minutes gives 7 * 60000 = 420000 milliseconds. Cancelling the same entry leaves
    // the 300000 from before. With the box unchecked the timer must not run, so the interval of
    // that case is not compared.
    const SCase cases[] = {{true, "7", wxID_OK, true, 7 * 60000},
                           {true, "7", wxID_CANCEL, true, 5 * 60000},
                           {false, "5", wxID_OK, false, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.minutes << " " << c.answer);
        // The interval belongs to the application, not to the frame, so the 7 minutes confirmed in
        // the first case would otherwise carry over into the next.
        med::CRivazAdozezApp::getInstance()->setAutosaveInterval(5);
        CAddFrame* frame = makeAddFrame();
        frame->restartAutosaveTimer();
        int dialogs = 0;
        CDialogScript script([&](wxDialog* dialog) {
            ++dialogs;
            auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(XRCID("AutoSafeCheckbox")));
            ASSERT_NE(box, nullptr);
            // Setting a check box from code sends no event. The dialog learns of the change
            // through the event built here, which carries the new state as its integer as a real
            // click would.
            box->SetValue(c.check);
            wxCommandEvent checked(wxEVT_CHECKBOX, box->GetId());
            checked.SetInt(c.check);
            checked.SetEventObject(box);
            box->GetEventHandler()->ProcessEvent(checked);
            dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("AutosaveMinutesEdit")))->SetValue(c.minutes);
            click(dialog, c.answer == wxID_OK ? "OkButton" : "AbortButton");
        });
        wxCommandEvent menu(wxEVT_MENU, med::CSlideshowEditorFrame::kSettingsMenuId);
        menu.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(menu);
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(frame->getAutosaveTimer()->IsRunning(), c.running);
        if (c.running) { EXPECT_EQ(frame->getAutosaveTimer()->GetInterval(), c.interval); }
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    // Later tests share the application object and count on 5 minutes.
    med::CRivazAdozezApp::getInstance()->setAutosaveInterval(5);
}

TEST_F(CFrameAddFilesTest, ConfirmedMusicReachesTheProjectThePlayersJobAndTheLog) {
    CAddFrame* frame = makeAddFrame();
    addPictures(frame, {picture("a.png", *wxRED), picture("b.png", *wxGREEN)});
    const std::string music = dialogtest::tone("frame-music.wav", 2.0);
    const std::string log = m_folder / "music.log";
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    // Put in place before the dialog opens, so that what is logged on confirming lands in a file
    // of this test.
    services->setLogManager(med::createLogManager(wx(log), "1", "music.log"));
    CDialogScript script([&](wxDialog* dialog) {
        auto* musicDialog = dynamic_cast<med::CSlideshowSelectMusicDialog*>(dialog);
        if (!musicDialog) return;
        // The music file comes in as a drop on the dialog, which avoids a second file dialog. As
        // in drop(), the event owns the array and frees it.
        auto* names = new wxString[1]{wx(music)};
        wxDropFilesEvent event(wxEVT_DROP_FILES, 1, names);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(musicDialog->getTrackList()->GetItemCount(), 1);
        click(dialog, "OKButton");
    });
    vltest::clickId(frame, XRCID("MovieMusicButton"));
    services->setLogManager(nullptr);
    ASSERT_EQ(frame->getMusicManager()->getCount(), 1);
    EXPECT_EQ(frame->getMusicManager()->getItem(0)->getFile().GetFullName(), "frame-music.wav");
    EXPECT_TRUE(frame->isModified());
    const wxString job = frame->getJobXml();
    EXPECT_NE(job.Find("frame-music.wav"), wxNOT_FOUND) << job;
    const std::string text = vltest::readFile(log);
    // The name is searched for from the heading onwards, so a mention of the file earlier in the
    // log does not count as the list of items.
    const size_t header = text.find("MusicManager items:");
    ASSERT_NE(header, std::string::npos) << text;
    EXPECT_NE(text.find("frame-music", header), std::string::npos) << text;
}

TEST_F(CFrameAddFilesTest, ConfirmedPropertiesLayThePicturesOutAnewAndMoveTheCursorToTheStart) {
    CAddFrame* frame = makeAddFrame();
    frame->getSlideDuration()->setAutoMode(false);
    frame->getSlideDuration()->setPictureDuration(5.0);
    addPictures(frame, {picture("a.png", *wxRED), picture("b.png", *wxGREEN)});
    // The cursor has to stand away from zero first, otherwise its return to the start would not
    // show.
    frame->showTime(4.0);
    ASSERT_EQ(frame->getEditorPanel()->getPosition(), 4.0);
    CDialogScript script([&](wxDialog* dialog) {
        // Presses the dialog's button with the stock OK id where there is one, so its own handler
        // runs. Without such a button the dialog is ended with the same result.
        if (wxWindow* ok = dialog->FindWindow(wxID_OK)) {
            wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
            event.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(event);
        } else {
            dialog->EndModal(wxID_OK);
        }
    });
    vltest::clickId(frame, XRCID("PropertiesButton"));
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(frame->getEditorPanel()->getPosition(), 0.0);
}

TEST_F(CFrameAddFilesTest, ShorterPicturesCutTheSubtitlesPastTheNewEndLongerOnesLeaveThem) {
    struct SCase {
        // A position of 20 means 2.0 seconds and 80 means 8.0, one below and one above the 5.0
        // seconds set at the start.
        int position;  // of the picture length slider, in tenths of seconds
        bool shorter;
    };
    for (const SCase& c : {SCase{20, true}, SCase{80, false}}) {
        SCOPED_TRACE(c.position);
        CAddFrame* frame = makeAddFrame();
        med::CSlideDuration* record = frame->getSlideDuration();
        record->setAutoMode(false);
        record->setPictureDuration(5.0);
        record->setTransitionEnabled(true);
        record->setTransitionDuration(1.0);
        addPictures(frame, {picture("a.png", *wxRED), picture("b.png", *wxGREEN), picture("c.png", *wxBLUE)});
        med::CTrackListBox* list = frame->getTrackList();
        const double before = list->getTotalDuration();
        ASSERT_GT(before, 9.0);
        const std::vector<peru::P<graphics::CGraphicElement>> none;
        // Both subtitles end exactly at the old end: the first starts at 1.0 and lasts before -
        // 1.0, the second starts one second before the end and lasts 1.0. After shortening, the
        // first reaches across the new end and the second lies wholly behind it.
        list->addSubtitleItem(none, 1.0, before - 1.0);
        list->addSubtitleItem(none, before - 1.0, 1.0);
        ASSERT_EQ(list->getSubtitleRow()->getItemCount(), 2);
        int dialogs = 0;
        CDialogScript script([&](wxDialog* dialog) {
            ++dialogs;
            auto* slider = dynamic_cast<wxSlider*>(dialog->FindWindow(XRCID("PictureLengthSlider")));
            ASSERT_NE(slider, nullptr);
            slider->SetValue(c.position);
            // Setting the slider from code sends no event, so the three kinds that a drag with the
            // mouse produces follow by hand: moving, letting go and the final change. Whichever of
            // them the dialog listens to, it sees the new position.
            for (wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
                wxScrollEvent event(type, slider->GetId(), c.position, wxHORIZONTAL);
                event.SetEventObject(slider);
                slider->GetEventHandler()->ProcessEvent(event);
            }
            click(dialog, "OKButton");
        });
        vltest::clickId(frame, XRCID("ChangePictureDurationButton"));
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(frame->isModified());
        EXPECT_NEAR(record->getPictureDuration(), c.position / 10.0, 1e-6);
        const double after = list->getTotalDuration();
        // Compares two truth values: the total must shrink in the shorter case and must not shrink
        // in the longer one.
        EXPECT_EQ(after < before, c.shorter) << before << " " << after;
        const auto& subtitles = *list->getSubtitleRow();
        if (c.shorter) {
            // The one that began past the new end is gone, the other ends there.
            ASSERT_EQ(subtitles.getItemCount(), 1);
            EXPECT_DOUBLE_EQ(subtitles.getItem(0)->getStartTime(), 1.0);
            EXPECT_DOUBLE_EQ(subtitles.getItem(0)->getEndTime(), after);
        } else {
            ASSERT_EQ(subtitles.getItemCount(), 2);
            // Longer pictures move the end of the time line but do not stretch or shift the
            // subtitles, so the second one still ends at the old total.
            EXPECT_DOUBLE_EQ(subtitles.getItem(1)->getEndTime(), before);
        }
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

}  // namespace
