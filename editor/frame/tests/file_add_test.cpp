// Adding pictures on the test program's Xvfb: the status window, the folder
// search with its dialog, the file dialog's filters and answer, and whole
// runs of the worker into a real time line behind a recording frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <array>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/tests/ThreadEnd.h"
#include "base/win32/Factories.h"
#include "editor/frame/FileAdd.h"
#include "editor/frame/FileCollector.h"
#include "editor/frame/StatusFrame.h"
#include "editor/plugins/tests/TimelineTestSupport.h"
#include "editor/shell/MainThreadCall.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/timeline/TrackListBox.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/controls/Animation.h"
#include "editor/media/PictureThumbnail.h"

namespace {

using med::CStatusFrame;

// The tests keep text as UTF-8 in std::string, so it is decoded explicitly here. The implicit
// conversion would depend on the locale the test program runs under.
wxString wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// Finds a static text by its XRC name anywhere below the window. A missing control, or one of
// another class, yields "<missing>", so a comparison fails with readable text instead of
// dereferencing null.
std::string label(wxWindow* window, const char* name) {
    auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(XRCID(name)));
    return text ? text->GetLabel().utf8_string() : "<missing>";
}

// Hands a button event straight to the button's handler, with no pointer involved, so the handler
// has run when this returns. The ASSERT leaves just this helper: the calling test goes on after a
// button that was not found.
void click(wxWindow* window, const char* name) {
    wxWindow* button = window->FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

CStatusFrame* findStatusFrame() {
    for (wxWindow* window : wxTopLevelWindows) {
        // Destroy() on a top-level window is deferred to the event loop, so a window on its way
        // out can still be in the list. Skipping those makes null mean that no live status window
        // is left.
        if (auto* status = dynamic_cast<CStatusFrame*>(window); status && !status->IsBeingDeleted()) return status;
    }
    return nullptr;
}

// A small real picture of one colour.
std::string picture(const std::string& path, const wxColour& colour) {
    wxImage image(16, 12);
    image.SetRGB(wxRect(0, 0, 16, 12), colour.Red(), colour.Green(), colour.Blue());
    // The ending picks the format whatever its case: "w.png" is written as PNG, while "x.JPG" and
    // any other ending become JPEG.
    const bool png = path.size() > 4 && wx(path).Lower().EndsWith(".png");
    EXPECT_TRUE(image.SaveFile(wx(path), png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG)) << path;
    return path;
}

// Message boxes are answered at once and kept; the other dialogs run, with
// an action started inside their modal loop when one is given.
class CDialogs : public wxModalDialogHook {
public:
    struct SBox {
        std::string caption, message;
        // The thread that was about to show the box. Message boxes belong on the main thread,
        // although the files are worked through by a worker.
        bool mainThread;
    };
    // Registration is process-wide and lasts as long as this object, so a test must declare it
    // before anything that may open a dialog.
    CDialogs() { Register(); }
    ~CDialogs() override { Unregister(); }
    std::vector<SBox> boxes;
    std::vector<std::string> dialogTitles, dialogLabels;
    std::function<void(wxDialog*)> insideDialog;

protected:
    int Enter(wxDialog* dialog) override {
        // An answer other than wxID_NONE makes wx skip the dialog and return that answer from
        // ShowModal. A message box therefore can't block a test, and its text is kept for
        // checking.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            boxes.push_back({box->GetTitle().utf8_string(), box->GetMessage().utf8_string(), wxIsMainThread()});
            return wxID_OK;
        }
        dialogTitles.push_back(dialog->GetTitle().utf8_string());
        dialogLabels.push_back(label(dialog, "ActualDirectoryStaticText"));
        // Enter is called before the modal loop starts. Queuing the action makes it run once the
        // loop dispatches events; called directly, it would press a button while there is no loop
        // yet to end.
        if (insideDialog) dialog->CallAfter([this, dialog] { insideDialog(dialog); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class CTestList : public med::CTrackListBox {
public:
    explicit CTestList(wxWindow* parent) : med::CTrackListBox(parent, nullptr) {}
    void writeTracks(med::ITracklistWriter*) override {}
};

// The frame side of a run over a real time line; every call is written down.
class CRecordingFrame : public med::IFileAddFrame {
public:
    // The window and the list are plain pointers because wx owns them: the list is a child of the
    // window and is deleted with it.
    CRecordingFrame() {
        window = new wxFrame(nullptr, wxID_ANY, "frame", wxPoint(100, 80), wxSize(700, 400));
        list = new CTestList(window);
        list->SetSize(0, 100, 700, 200);
        window->Show();
    }
    ~CRecordingFrame() override {
        // The list goes with the window, so the resolver is kept by a counted reference first. The
        // thumbnail worker can then be watched until it has stopped, and it doesn't run on into
        // the next test.
        peru::P<med::CTrackListBoxVideoItemResolver> resolver = list->getVideoItemResolver();
        window->Destroy();
        vltest::pumpEvents(30);
        vltest::pumpEventsUntil([&] { return !resolver->isWorkerRunning(); }, 20000);
        // An item the worker let go last is deleted through the event loop.
        vltest::pumpEvents(20);
    }

    wxWindow* getFrameWindow() override { return window; }
    int getAcceptedFileKinds() override { return kPictures; }
    // Kind 2 is the one kind with extensions here; any other kind gets an empty list.
    wxArrayString getExtensionsOfKind(int kind) override {
        wxArrayString list;
        if (kind == 2) {
            list.Add(".jpg");
            list.Add(".png");
        }
        return list;
    }
    double getPictureDuration() override { return pictureDuration; }
    // Called once for each file of a run. It checks what the run owes the frame: the call comes on
    // the main thread, the window is disabled meanwhile, and a decoder listener is supplied. The
    // call is recorded before the file is judged, so refused files show up in calls and positions
    // too.
    bool addFile(const wxString& path, const wxArrayString& accepted, const wxArrayString&, double duration,
                 double position, reelforge::IDecoderProgress* progress) override {
        EXPECT_TRUE(wxIsMainThread());
        EXPECT_FALSE(window->IsEnabled());
        EXPECT_NE(progress, nullptr);
        positions.push_back(position);
        calls.push_back("add " + wxFileName(path).GetFullName().utf8_string());
        // The position was just pushed, so size minus one is the zero-based number of this call.
        // The hook runs before the item goes into the list: at index 2 the list has gained at most
        // two items from this run.
        if (onAdd) onAdd(static_cast<int>(positions.size()) - 1);
        // Just the extension decides. A text file named .jpg is accepted here and fails later,
        // when its thumbnail is made; "notes.txt" is refused, which the run reports to the user.
        if (!med::hasExtension(accepted, path)) return false;
        list->addPictureItem(wxFileName(path), duration, position);
        return true;
    }
    void stopAutosaveTimer() override { calls.push_back("stop autosave"); }
    void restartAutosaveTimer() override { calls.push_back("restart autosave"); }
    med::CTrackListBoxVideoItemResolver* getVideoItemResolver() override { return list->getVideoItemResolver().get(); }
    void beginUpdate() override {
        calls.push_back("begin update");
        list->beginUpdate();
    }
    void endUpdate() override {
        calls.push_back("end update");
        list->endUpdate();
    }
    void onFilesAdded() override { calls.push_back("files added"); }
    void markModified() override { calls.push_back("modified"); }
    // The count is taken at the moment of the call, so the recorded text also proves that the
    // items were already in the list when the refresh came.
    void refreshAfterListChange(bool) override {
        calls.push_back("status count " + std::to_string(list->countPictureItems()));
    }
    // Turns a screen point into list coordinates and then into a time. Outside the list it returns
    // false and leaves time untouched; the drop tests then expect -1.0, the position for appending
    // at the end.
    bool getTimeAtScreenPoint(const wxPoint& point, double& time) override {
        const wxRect rect = list->GetScreenRect();
        if (!rect.Contains(point)) return false;
        time = list->positionToTime(point.x - rect.x, point.y - rect.y);
        return true;
    }

    // The picture row's files and start times, in row order.
    std::vector<std::pair<std::string, double>> row() const {
        std::vector<std::pair<std::string, double>> items;
        const auto& pictures = *list->getPictureRow();
        for (int i = 0; i < pictures.getItemCount(); ++i) {
            auto* item = dynamic_cast<med::CTrackListBoxPictureItem*>(pictures.getItem(i).get());
            // An item that is not a picture is listed as "?", so it shows up as a mismatch in the
            // comparison rather than being passed over.
            items.emplace_back(item ? item->getFile().GetFullName().utf8_string() : "?",
                               pictures.getItem(i)->getStartTime());
        }
        return items;
    }

    wxFrame* window;
    CTestList* list;
    double pictureDuration = 2.0;
    std::vector<std::string> calls;
    std::vector<double> positions;
    std::function<void(int)> onAdd;
};

class FileAdd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Image handlers are registered for the whole process. The check keeps them from being
        // added again when something else in the test program has already done so.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
        ASSERT_TRUE(med::CRivazAdozezApp::getInstance()->loadXrcResources());
    }
    void TearDown() override {
        // The hook is process-wide, and the tests' lambdas capture their own locals by reference.
        // Left in place, it would refer to dead variables in the next test that opens the file
        // dialog.
        med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
        vltest::pumpEvents(20);
    }
    std::string file(const std::string& name) const { return m_folder / name; }
    vltest::CTempFolder m_folder;
};

// A worker's call announces itself once queued: the run's waiting main thread
// wakes to run it at once instead of sleeping out its poll, file after file.
TEST(MainThreadCallTest, ThePostedSignalIsSetOnceTheCallIsQueued) {
    const peru::P<peru::ISignal> posted = peru::createAutoResetSignal();
    std::atomic<bool> ran{false};
    std::thread worker([&] { med::callOnMainThread([&] { ran.store(true); }, posted.get()); });
    // This blocks the main thread without dispatching events, so the queued call can't run
    // meanwhile. The signal can therefore only come from the queuing, which the check that ran is
    // still false confirms.
    const bool announced = posted->wait(20000);
    EXPECT_TRUE(announced);
    EXPECT_FALSE(ran.load()) << "the call ran before the main thread dispatched it";
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return ran.load(); }, 20000));
    // Joined after the events were pumped: a worker that waits for its call to be run could not
    // end while the main thread sat in join.
    worker.join();
}

TEST_F(FileAdd, StatusFrameSitsCentredOverItsParentAndRefusesToClose) {
    wxFrame parent(nullptr, wxID_ANY, "parent", wxPoint(200, 150), wxSize(800, 600));
    parent.Show();
    auto* status = new CStatusFrame(&parent);
    status->Show();
    vltest::pumpEvents(100);
    EXPECT_EQ(status->GetSize(), wxSize(300, 220));
    // Centring puts half the size difference on each side: (800 - 300) / 2 = 250 across and (600 -
    // 220) / 2 = 190 down, added to the parent's corner at (200, 150).
    EXPECT_EQ(status->GetPosition(), wxPoint(200 + 250, 150 + 190));
    // Close(false) returning false means that the close was vetoed. The events pumped next would
    // carry out a deferred destruction, so the window found afterwards has really survived.
    EXPECT_FALSE(status->Close(false));
    vltest::pumpEvents(50);
    EXPECT_EQ(findStatusFrame(), status);
    EXPECT_TRUE(status->IsShown());
    ASSERT_NE(status->getAnimationControl(), nullptr);
    EXPECT_TRUE(status->getAnimationControl()->isRunning());
    EXPECT_GT(status->getAnimationControl()->getAnimation()->getFrameCount(), 1u);
    EXPECT_EQ(label(status, "StatusText3"), "");

    // The animation paints into its panel: more than one colour there. It
    // is stopped on its current picture so that the screen settles.
    status->getAnimationControl()->stop();
    const wxImage shot = vltest::takeSettledScreenshot(m_folder / "status.png");
    const wxRect area = status->getAnimationControl()->GetScreenRect();
    std::set<unsigned long> colours;
    // Every second pixel in both directions is sampled, which is enough to tell a painted picture
    // from an empty panel.
    for (int y = area.y; y < area.GetBottom(); y += 2)
        for (int x = area.x; x < area.GetRight(); x += 2) colours.insert(vltest::pixelAt(shot, x, y).GetRGB());
    EXPECT_GT(colours.size(), 2u);
    status->Destroy();
    vltest::pumpEvents(20);
}

TEST_F(FileAdd, ProgressLabelCountsFilesUnlessHidden) {
    auto* status = new CStatusFrame(nullptr);
    struct SCase {
        int current, total;
        bool hidden;
        std::string text;
    };
    // The percentage is a whole number: 1 of 3 gives 33. A total of zero or below has no
    // meaningful share and leaves the label empty, as does the hidden flag.
    for (const SCase& c : std::vector<SCase>{{0, 4, false, "0 of 4 (0%)"},
                                             {1, 3, false, "1 of 3 (33%)"},
                                             {3, 3, false, "3 of 3 (100%)"},
                                             {0, 4, true, ""},
                                             {2, 0, false, ""},
                                             {2, -1, false, ""}}) {
        status->setCountHidden(c.hidden);
        status->setProgress(c.current, c.total);
        EXPECT_EQ(label(status, "ProgressLabel"), c.text) << c.current << "/" << c.total;
    }
    // The same calls through the interface, as a caller that doesn't know the concrete window
    // makes them. The hidden flag, which is set on the concrete class, has to hold here too.
    med::IProjectStatusWindow& window = *status;
    status->setCountHidden(true);
    window.setProgress(2, 4);
    EXPECT_EQ(label(status, "ProgressLabel"), "");
    status->setCountHidden(false);
    window.setProgress(2, 4);
    EXPECT_EQ(label(status, "ProgressLabel"), "2 of 4 (50%)");
    // The gauge holds the file count itself, not the percentage: it stands at 2 while the label
    // says 50%.
    EXPECT_EQ(dynamic_cast<wxGauge*>(status->FindWindow(XRCID("ProgressBar")))->GetValue(), 2);
    status->setStatusTitle("Opening files...");
    status->setStatusText("a.jpg");
    EXPECT_EQ(status->GetTitle(), "Opening files...");
    EXPECT_EQ(label(status, "StatusText2"), "a.jpg");
    status->Destroy();
}

TEST_F(FileAdd, DecoderProgressPostsItsTextAndAnswersTheAbort) {
    auto* status = new CStatusFrame(nullptr);
    reelforge::IDecoderProgress* progress = status->getDecoderProgress();
    ASSERT_NE(progress, nullptr);
    // 99 is neither of the answers expected in this test, 0 for go on and -1 for stop, so a call
    // that was not made can't pass for one.
    std::atomic<int> answer{99};
    std::thread engine([&] { answer = progress->tryingDecoder(1, "ffmpeg05.decoder", "video0"); });
    // Joining before any event is pumped proves that the listener answers without the main
    // thread's help. If it waited for the label to change, this line would hang.
    engine.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(label(status, "StatusText3"), "");  // posted, not yet delivered
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return label(status, "StatusText3") != ""; }));
    EXPECT_EQ(label(status, "StatusText3"), "Trying ffmpeg05.decoder on video0");

    // After the abort the button is disabled, and the next decoder step is answered with -1, which
    // is how the engine learns that it should stop.
    click(status, "AbortButton");
    EXPECT_TRUE(status->isAborted());
    EXPECT_FALSE(status->FindWindow(XRCID("AbortButton"))->IsEnabled());
    EXPECT_EQ(status->onDecoderProgress("ffmpeg05.decoder", "audio1"), -1);
    // The listener outlives the window: a late engine call is refused.
    peru::P<reelforge::IDecoderProgress> kept(progress);
    // The extra reference was taken while the window still held the listener. Destroy() is
    // deferred, so events are pumped before the late call is tried.
    status->Destroy();
    vltest::pumpEvents(20);
    EXPECT_EQ(kept->tryingDecoder(0, "x", "y"), -1);
}

// A folder with pictures of either case, a text file, a sub-folder and a
// link from the sub-folder back to its parent.
class FolderSearch : public FileAdd {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(file("drop").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(file("drop/sub").c_str(), 0755), 0);
        picture(file("drop/x.JPG"), *wxRED);
        picture(file("drop/Y.jpg"), *wxGREEN);
        picture(file("drop/sub/w.png"), *wxBLUE);
        vltest::writeFile(file("drop/readme.txt"), "text");
        // The link is relative to drop/sub and so leads to drop. A search that followed it would
        // meet the same pictures again under drop/sub/up, and then again one round deeper.
        ASSERT_EQ(::symlink("..", file("drop/sub/up").c_str()), 0);
        // This file lies beside drop, not in it. The tests drop it by name, whereas readme.txt is
        // met only by the folder search.
        vltest::writeFile(file("notes.txt"), "not a picture");
    }
};

// Collects the sub-folders that the traverser reports while it searches, in the order they come.
class CFolders : public med::IDirTraverseListener {
public:
    void onDir(const wxString& folder) override { seen.push_back(folder.utf8_string()); }
    std::vector<std::string> seen;
};

TEST_F(FolderSearch, TakesExtensionsOfAnyCaseAndDoesNotFollowALinkBackUp) {
    CFolders folders;
    med::CExtensionsFileTraverser traverser(&folders);
    // Upper and lower case are mixed both ways: ".jpg" has to find x.JPG, and ".PNG" has to find
    // w.png. The temporary array lasts until the end of the statement, and wxArrayString copies
    // the strings from it.
    traverser.setExtensions(wxArrayString(2, std::array<wxString, 2>{".jpg", ".PNG"}.data()));
    wxDir dir(wx(file("drop")));
    // The flags don't include wxDIR_NO_FOLLOW, so wx would go through links by itself. Staying out
    // of drop/sub/up is the work of the traverser.
    dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    wxArrayString found;
    traverser.getFiles(found);
    // A directory hands out its entries in no fixed order, so the result is sorted before the
    // comparison. Sorting goes by character code: "Y" comes before "s", and "s" before "x".
    found.Sort();
    EXPECT_EQ(found, wxArrayString(3, std::array<wxString, 3>{wx(file("drop/Y.jpg")), wx(file("drop/sub/w.png")),
                                                              wx(file("drop/x.JPG"))}
                                          .data()));
    // The link is not reported as a folder, and neither is drop itself, where the search starts.
    EXPECT_EQ(folders.seen, std::vector<std::string>{file("drop/sub")});
}

TEST_F(FolderSearch, DropOfAFolderAndATextFileSearchesShowsFoldersAndPassesTheFileOn) {
    CDialogs dialogs;
    wxFrame parent(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(600, 400));
    parent.Show();
    med::CFileCollector collector(&parent, true);
    wxArrayString paths;
    paths.Add(wx(file("notes.txt")));
    paths.Add(wx(file("drop")));
    wxArrayString extensions;
    extensions.Add(".jpg");
    extensions.Add(".png");
    wxArrayString result;
    // The two kinds of path are treated differently. The folder is searched and yields just files
    // with matching extensions, so readme.txt drops out; notes.txt was named directly and is
    // passed on whatever its extension.
    collector.collectPaths(paths, extensions, result);
    EXPECT_EQ(dialogs.dialogTitles, std::vector<std::string>{"Searching for files"});
    EXPECT_EQ(dialogs.dialogLabels, std::vector<std::string>{"Checking folders..."});
    wxArrayString expected;
    for (const char* name : {"drop/Y.jpg", "drop/sub/w.png", "drop/x.JPG", "notes.txt"}) expected.Add(wx(file(name)));
    expected.Sort();
    // Only the expected list is sorted by the test. The collector has to deliver its result sorted
    // already.
    EXPECT_EQ(result, expected);
}

TEST_F(FolderSearch, CancellingTheSearchDropsEverything) {
    CDialogs dialogs;
    // The hook queues this action, so Cancel is pressed while the search dialog is running its
    // modal loop.
    dialogs.insideDialog = [](wxDialog* dialog) { click(dialog, "CancelButton"); };
    med::CFileCollector collector(nullptr, true);
    wxArrayString paths;
    paths.Add(wx(file("drop")));
    paths.Add(wx(file("notes.txt")));
    wxArrayString result;
    // An old entry shows that a cancelled search empties the result. Neither this entry nor
    // notes.txt, which needed no search, may remain.
    result.Add("left over");
    collector.collectPaths(paths, wxArrayString(1, std::array<wxString, 1>{".jpg"}.data()), result);
    EXPECT_EQ(dialogs.dialogTitles.size(), 1u);
    EXPECT_TRUE(result.empty());
}

TEST(FileAddRules, PositionsAndExtensions) {
    struct SCase {
        double start;
        int index;
        double position;
    };
    // Each file goes index * 0.001 after the start: 10.0 with index 2 gives 10.002. A start of
    // -1.0 stands for the end of the row and must stay as it is. With the offset added, index 1000
    // would turn it into 0.0 and index 5000 into 4.0, both real times. Zero is itself a real time,
    // so index 3 gives 0.003.
    for (const SCase& c : std::vector<SCase>{{10.0, 0, 10.0}, {10.0, 1, 10.001}, {10.0, 2, 10.002},
                                             {-1.0, 0, -1.0}, {-1.0, 2, -1.0}, {-1.0, 1000, -1.0},
                                             {-1.0, 5000, -1.0}, {0.0, 3, 0.003}}) {
        EXPECT_DOUBLE_EQ(med::fileAddPosition(c.start, c.index), c.position) << c.start << " " << c.index;
    }
    // The whole last extension is compared, without regard to case. ".jpeg" doesn't count as
    // ".jpg", and in "a.jpg.txt" the last part decides.
    const wxArrayString jpg(1, std::array<wxString, 1>{".jpg"}.data());
    EXPECT_TRUE(med::hasExtension(jpg, "/p/A.JPG"));
    EXPECT_TRUE(med::hasExtension(wxArrayString(1, std::array<wxString, 1>{".JPG"}.data()), "/p/a.jpg"));
    EXPECT_FALSE(med::hasExtension(jpg, "/p/a.jpeg"));
    EXPECT_FALSE(med::hasExtension(jpg, "/p/a.jpg.txt"));
    wxArrayString files;
    files.Add("/p/a.txt");
    EXPECT_FALSE(med::anyHasExtension(files, jpg));
    files.Add("/p/b.Jpg");
    EXPECT_TRUE(med::anyHasExtension(files, jpg));
}

TEST(FileAddRules, WildcardListsEveryPatternPlainly) {
    const wxArrayString pictures(2, std::array<wxString, 2>{".jpg", ".png"}.data());
    // A null list leaves out its section altogether. Otherwise the first entry joins all patterns,
    // videos before pictures, and the entry for all files closes the list.
    EXPECT_EQ(med::makeAddFilesWildcard(nullptr, &pictures),
              "All supported files (*.jpg;*.png)|*.jpg;*.png|Image files (*.jpg;*.png)|*.jpg;*.png|"
              "All files (*.*)|*.*");
    const wxArrayString videos(1, std::array<wxString, 1>{".mpg"}.data());
    EXPECT_EQ(med::makeAddFilesWildcard(&videos, &pictures),
              "All supported files (*.mpg;*.jpg;*.png)|*.mpg;*.jpg;*.png|Video files (*.mpg)|*.mpg|"
              "Image files (*.jpg;*.png)|*.jpg;*.png|All files (*.*)|*.*");
}

// What one call of the file dialog hook was given, kept so that the test can check it after the
// run.
struct SPrompt {
    std::string title, folder, wildcard;
    long style = 0;
};

TEST_F(FileAdd, AddButtonAsksTheDialogAndAppendsTheChosenFilesInOrder) {
    const std::string a = picture(file("A.JPG"), *wxRED), b = picture(file("b.png"), *wxGREEN),
                      c = picture(file("c.jpg"), *wxBLUE);
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    // The folder remembered under "addFile" is where the dialog should start; the prompt's folder
    // is compared with it below.
    services->setLastPath("addFile", wxFileName::DirName(wx(m_folder.path())));
    std::vector<SPrompt> prompts;
    med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString& title, const wxString& folder,
                                                        const wxString& wildcard, long style) {
        prompts.push_back({title.utf8_string(), folder.utf8_string(), wildcard.utf8_string(), style});
        wxArrayString chosen;
        for (const std::string& path : {a, b, c}) chosen.Add(wx(path));
        return chosen;
    };
    CRecordingFrame frame;
    // A picture of five seconds is already in the row. It is put into the list directly, so it
    // leaves no entry in the recorded calls.
    frame.list->addPictureItem(wxFileName(wx(a)), 5.0, -1.0);
    med::addFiles(frame, -1.0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Choose a file");
    EXPECT_EQ(prompts[0].folder, m_folder.path());
    EXPECT_EQ(prompts[0].wildcard,
              "All supported files (*.jpg;*.png)|*.jpg;*.png|Image files (*.jpg;*.png)|*.jpg;*.png|All files (*.*)|*.*");
    EXPECT_TRUE(prompts[0].style & wxFD_MULTIPLE);
    EXPECT_EQ(frame.positions, (std::vector<double>{-1.0, -1.0, -1.0}));
    // The existing picture fills 0 to 5. The three new ones last 2.0 seconds each and are
    // appended, so they start at 5, 7 and 9.
    EXPECT_EQ(frame.row(), (std::vector<std::pair<std::string, double>>{
                               {"A.JPG", 0.0}, {"A.JPG", 5.0}, {"b.png", 7.0}, {"c.jpg", 9.0}}));
    // The order matters. Autosave is stopped before the list changes and restarted as the last
    // step. The additions lie between begin and end update, and the frame is told of them after
    // that. The count of 4 is the picture already there plus three new ones.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"stop autosave", "begin update", "add A.JPG", "add b.png",
                                                     "add c.jpg", "end update", "files added", "modified",
                                                     "status count 4", "restart autosave"}));
    EXPECT_TRUE(frame.window->IsEnabled());
    // The status window's destruction is deferred, so it may still be there when the run returns;
    // it goes once events are dispatched.
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return findStatusFrame() == nullptr; }));
}

TEST_F(FileAdd, AddButtonWithoutPictureDurationAddsNothing) {
    const std::string a = picture(file("a.jpg"), *wxRED);
    med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString&, const wxString&,
                                                        const wxString&, long) {
        return wxArrayString(1, std::array<wxString, 1>{wx(a)}.data());
    };
    CRecordingFrame frame;
    frame.pictureDuration = 0.0;
    med::addFiles(frame, -1.0);
    // No call at all is recorded, not even the stopping of autosave: a zero duration ends the
    // matter before a run begins.
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_EQ(frame.list->countPictureItems(), 0);
    // The chosen file's folder is the next dialog's start.
    EXPECT_EQ(med::CRivazAdozezApp::getInstance()->getLastPath("addFile").GetPath().utf8_string(), m_folder.path());
}

TEST_F(FileAdd, FilesAtATimeFollowEachOtherAMillisecondApart) {
    wxArrayString files;
    for (const char* name : {"a.jpg", "b.jpg", "c.png"}) files.Add(wx(picture(file(name), *wxWHITE)));
    CRecordingFrame frame;
    frame.list->addPictureItem(wxFileName(files[0]), 20.0, -1.0);
    med::addFilesInBackground(frame, files, wxArrayString(2, std::array<wxString, 2>{".jpg", ".png"}.data()),
                              wxArrayString(), 2.0, 10.0);
    // The vectors are compared with ==, so the positions must be the very same doubles as these
    // literals and not just close to them.
    EXPECT_EQ(frame.positions, (std::vector<double>{10.0, 10.001, 10.002}));
}

TEST_F(FileAdd, WhileTheFirstOfFourIsAddedTheStatusWindowTellsAndTheFrameWaits) {
    wxArrayString files;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg", "four.png"})
        files.Add(wx(picture(file(name), *wxWHITE)));
    CRecordingFrame frame;
    std::vector<std::string> seen;
    bool hiddenChecked = false;
    // This runs inside the run, from addFile on the main thread. A failed ASSERT leaves only the
    // lambda, so seen and hiddenChecked are tested after the run to prove that the checks were
    // reached.
    frame.onAdd = [&](int index) {
        CStatusFrame* status = findStatusFrame();
        ASSERT_NE(status, nullptr);
        if (index == 0) {
            // The label counts finished files. While the first of four is still being added it
            // says "0 of 4 (0%)", although the text already names that file.
            seen = {label(status, "ProgressLabel"), status->GetTitle().utf8_string(), label(status, "StatusText2")};
            EXPECT_EQ(status->GetParent(), frame.window);
            EXPECT_TRUE(status->IsShown());
            EXPECT_EQ(frame.calls.front(), "stop autosave");
        }
        if (index == 2) {
            // The thumbnail worker is held: the two pictures wait.
            EXPECT_EQ(frame.list->getVideoItemResolver()->getPendingCount(), 2);
            EXPECT_FALSE(frame.list->getVideoItemResolver()->isWorkerRunning());
            status->setCountHidden(true);
            status->setProgress(index, 4);
            EXPECT_EQ(label(status, "ProgressLabel"), "");
            hiddenChecked = true;
        }
    };
    med::addFilesInBackground(frame, files, wxArrayString(2, std::array<wxString, 2>{".jpg", ".png"}.data()),
                              wxArrayString(), 2.0, -1.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"0 of 4 (0%)", "Opening files...", "one.jpg"}));
    EXPECT_TRUE(hiddenChecked);
    EXPECT_EQ(frame.list->countPictureItems(), 4);
    EXPECT_TRUE(frame.window->IsEnabled());
    // Afterwards the thumbnails are made.
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return frame.list->getVideoItemResolver()->getPendingCount() == 0; },
                                        20000));
}

// A state signal that tells which thread let it go.
class CWatchedStateSignal : public peru::win32::CSignalImpl {
public:
    void reset() override {
        // The mark is set before the base class changes the signal, because from then on the other
        // thread can see the new state and may look at the mark. Resets made on the main thread
        // are not marked.
        if (!wxIsMainThread()) worker.mark();
        CSignalImpl::reset();
    }
    peru_test::CThreadEnd worker;
};

// However the run ends, its worker has ended when it returns: also when a
// handler fails while the run waits, the worker adds nothing more, shows no
// message and lets the frame go on.
TEST_F(FileAdd, TheWorkerHasEndedWhenTheRunReturns) {
    struct SCase {
        const char* name;
        bool handlerFails;
        std::vector<std::string> added;
    };
    const SCase cases[] = {
        {"done", false, {"1.jpg", "2.jpg", "3.txt"}},
        {"failing handler", true, {"1.jpg"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxArrayString files;
        for (const char* name : {"1.jpg", "2.jpg"}) files.Add(wx(picture(file(name), *wxWHITE)));
        // This file is not created on disk. Its extension alone gets it refused, which gives the
        // successful run its one message box.
        files.Add(wx(file("3.txt")));
        // Declared before the frame and so destroyed after it: the hook is still registered while
        // the frame's destructor pumps events.
        CDialogs dialogs;
        CRecordingFrame frame;
        if (c.handlerFails) {
            frame.onAdd = [&](int index) {
                // The exception is queued during the first addition, so it is thrown when the run
                // next dispatches events while it waits. It comes before the second file's call,
                // and that is why "1.jpg" alone is expected.
                if (index == 0) frame.window->CallAfter([] { throw std::runtime_error("handler failed"); });
            };
        }
        // The test keeps its own reference to the signal, so the mark can still be read after the
        // run has let go of it.
        auto state = peru::makeObject<CWatchedStateSignal>();
        bool failed = false;
        try {
            med::addFilesInBackground(frame, files, wxArrayString(1, std::array<wxString, 1>{".jpg"}.data()),
                                      wxArrayString(), 2.0, -1.0, state);
        } catch (const std::runtime_error&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.handlerFails);
        ASSERT_TRUE(state->worker.wasMarked());
        EXPECT_TRUE(state->worker.hasEnded());
        EXPECT_FALSE(state->isSet());
        std::vector<std::string> added;
        for (const std::string& call : frame.calls)
            if (call.rfind("add ", 0) == 0) added.push_back(call.substr(4));
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(dialogs.boxes.size(), c.handlerFails ? 0u : 1u);
        EXPECT_TRUE(frame.window->IsEnabled());
        // Nothing of the run is left to come.
        vltest::pumpEvents(20);
        // A late call from the worker would be recorded behind the restart of autosave, so that
        // entry still being last shows that nothing followed.
        EXPECT_EQ(frame.calls.back(), "restart autosave");
    }
}

TEST_F(FileAdd, AbortWhileTheThirdOfFiveIsAddedKeepsWhatIsInWithoutAMessage) {
    wxArrayString files;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) files.Add(wx(picture(file(name), *wxWHITE)));
    CDialogs dialogs;
    CRecordingFrame frame;
    frame.onAdd = [&](int index) {
        // The hook runs before the picture is inserted, and addFile then finishes as usual. The
        // third picture therefore still goes in, at 4.0, while the fourth and fifth are not tried.
        // Files left out by an abort are not reported as failures.
        if (index == 2) click(findStatusFrame(), "AbortButton");
    };
    med::addFilesInBackground(frame, files, wxArrayString(1, std::array<wxString, 1>{".jpg"}.data()),
                              wxArrayString(), 2.0, -1.0);
    EXPECT_EQ(frame.row(), (std::vector<std::pair<std::string, double>>{{"1.jpg", 0.0}, {"2.jpg", 2.0}, {"3.jpg", 4.0}}));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(frame.window->IsEnabled());
    EXPECT_EQ(frame.calls.back(), "restart autosave");
}

TEST_F(FolderSearch, DroppedFolderAndTextFileAddThePicturesSortedAndNameTheRest) {
    CDialogs dialogs;
    CRecordingFrame frame;
    wxArrayString paths;
    paths.Add(wx(file("drop")));
    paths.Add(wx(file("notes.txt")));
    med::addDroppedFiles(frame, paths, wxPoint(5, 5));  // outside the time line
    EXPECT_EQ(dialogs.dialogTitles, std::vector<std::string>{"Searching for files"});
    // Four positions but three pictures in the row: notes.txt was tried as well and refused, so
    // the message names it. readme.txt was left out by the folder search and is not mentioned.
    EXPECT_EQ(frame.positions, (std::vector<double>{-1.0, -1.0, -1.0, -1.0}));
    // The order is that of the full paths, "drop/Y.jpg", "drop/sub/w.png", "drop/x.JPG", though
    // the row shows just the file names.
    EXPECT_EQ(frame.row(), (std::vector<std::pair<std::string, double>>{
                               {"Y.jpg", 0.0}, {"w.png", 2.0}, {"x.JPG", 4.0}}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Error while opening");
    EXPECT_EQ(dialogs.boxes[0].message,
              "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n"
              "notes.txt\n");
    EXPECT_TRUE(dialogs.boxes[0].mainThread);
}

// The drop as GTK delivers it to the frame, with the real pointer inside or
// outside the time line.
TEST_F(FolderSearch, ADropOverTheTimeLineLandsAtTheTimeUnderThePointerElsewhereAtTheEnd) {
    CRecordingFrame frame;
    frame.window->Bind(wxEVT_DROP_FILES, [&](wxDropFilesEvent& event) { med::onDropFiles(frame, event); });
    frame.list->addPictureItem(wxFileName(wx(file("drop/Y.jpg"))), 30.0, -1.0);
    vltest::pumpEvents(50);
    const wxRect rect = frame.list->GetScreenRect();
    // The expected time comes from the same conversion that the frame uses for a screen point,
    // with (100, 60) being the drop point relative to the list's corner.
    const double time = frame.list->positionToTime(100, 60);
    ASSERT_GT(time, 0.0);
    const auto drop = [&](const wxPoint& pointer) {
        frame.positions.clear();
        // The event below carries no position, so the drop's place has to come from the real
        // pointer. The move is waited for, because the X server reports the new position with a
        // delay.
        wxUIActionSimulator().MouseMove(pointer);
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return wxGetMousePosition() == pointer; }));
        // The event owns its names, as GTK's drop hands them over.
        auto* names = new wxString[2]{wx(file("drop/sub/w.png")), wx(file("drop/x.JPG"))};
        wxDropFilesEvent event(wxEVT_DROP_FILES, 2, names);
        event.SetEventObject(frame.window);
        frame.window->GetEventHandler()->ProcessEvent(event);
    };
    drop(wxPoint(rect.x + 100, rect.y + 60));
    EXPECT_EQ(frame.positions, (std::vector<double>{time, time + 0.001}));
    // A point 40 pixels below the list's lower edge lies outside its rectangle, so both files are
    // to be appended.
    drop(wxPoint(rect.x + 100, rect.GetBottom() + 40));
    EXPECT_EQ(frame.positions, (std::vector<double>{-1.0, -1.0}));
}

TEST_F(FileAdd, UnreadablePicturesGoInAndAreNamedWhenTheirThumbnailsFail) {
    // Both files have an accepted extension but no picture data. Adding them succeeds, and the
    // fault shows only when the thumbnail thread tries to load them.
    vltest::writeFile(file("first.jpg"), "this is text");
    vltest::writeFile(file("second.jpg"), "so is this");
    CDialogs dialogs;
    CRecordingFrame frame;
    med::CTrackListBoxVideoItemResolver& resolver = *frame.list->getVideoItemResolver();
    // With no failures noted yet, the call shows nothing.
    med::showFailedPictures(frame.window, resolver);
    EXPECT_TRUE(dialogs.boxes.empty());
    wxArrayString files;
    files.Add(wx(file("first.jpg")));
    files.Add(wx(file("second.jpg")));
    med::addFilesInBackground(frame, files, wxArrayString(1, std::array<wxString, 1>{".jpg"}.data()),
                              wxArrayString(), 2.0, -1.0);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The failed items are taken out of the list while events are pumped, so the report is asked
    // for once the list is empty.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return frame.list->countPictureItems() == 0; }, 20000));
    med::showFailedPictures(frame.window, resolver);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Error during filecheck");
    // Named in the order they failed, which the thumbnail thread's timing decides.
    const std::string head = "The following images could not be opened and were deleted in the list.\n\n";
    EXPECT_TRUE(dialogs.boxes[0].message == head + "first.jpg\nsecond.jpg" ||
                dialogs.boxes[0].message == head + "second.jpg\nfirst.jpg")
        << dialogs.boxes[0].message;
    // Reporting uses up the noted failures, so a second call opens no further box.
    med::showFailedPictures(frame.window, resolver);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

}  // namespace

namespace {

// Thumbnails of three pictures wait behind a loader that holds until
// released.
class FinishingThumbnails : public FileAdd {
protected:
    void SetUp() override {
        m_pFrame = std::make_unique<CRecordingFrame>();
        med::CTrackListBoxVideoItemResolver& resolver = resolver_();
        // The loader runs on the thumbnail thread and holds it until m_bRelease is set. It is
        // installed before any picture is added, so no thumbnail can slip past it.
        resolver.setPictureLoader([this](const wxString& file, double rotation, int width, double aspect) {
            while (!m_bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return med::loadPictureThumbnail(file, rotation, width, aspect);
        });
        // Stopped before the pictures are added, so that all three are still pending when a test
        // begins.
        resolver.stop();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            m_pFrame->list->addPictureItem(wxFileName(wx(picture(file(name), *wxWHITE))), 2.0, -1.0);
    }
    void TearDown() override {
        // The release has to come first: the frame's destructor waits for the worker to stop, and
        // a loader still being held would keep it running. The frame goes next, while m_bRelease,
        // which the loader reads, still exists.
        m_bRelease = true;
        m_pFrame.reset();
        FileAdd::TearDown();
    }
    med::CTrackListBoxVideoItemResolver& resolver_() { return *m_pFrame->list->getVideoItemResolver(); }
    // Runs inside the waiting loop once the status window names the file
    // at work.
    void whenChecking(std::function<void(CStatusFrame*)> action) {
        // finishThumbnails returns only when it is done, so the test looks in through a timer that
        // its waiting loop serves. The action is copied, as this function returns before the timer
        // fires. Each call binds one more handler, so a test should call this once.
        m_timer.Bind(wxEVT_TIMER, [this, action](wxTimerEvent&) {
            CStatusFrame* status = findStatusFrame();
            if (!status || label(status, "StatusText2") != "Checking a.jpg") return;
            // Stopped before the action runs, so a loop that goes on dispatching events doesn't
            // start the action a second time.
            m_timer.Stop();
            action(status);
        });
        m_timer.Start(5);
    }
    wxTimer m_timer;
    std::unique_ptr<CRecordingFrame> m_pFrame;
    // Written on the main thread and read by the thumbnail thread, hence atomic.
    std::atomic<bool> m_bRelease{false};
};

TEST_F(FinishingThumbnails, CloseWaitsBehindAStatusWindowUntilNoneIsLeft) {
    ASSERT_EQ(resolver_().getPendingCount(), 3);
    std::vector<std::string> seen;
    whenChecking([&](CStatusFrame* status) {
        ASSERT_NE(status, nullptr);
        seen = {status->GetTitle().utf8_string(), label(status, "StatusText2"), label(status, "ProgressLabel")};
        // The texts are read before the loader is released. Otherwise the count could already have
        // moved on from "0 of 3 (0%)".
        m_bRelease = true;
    });
    EXPECT_TRUE(med::finishThumbnails(m_pFrame->window, resolver_()));
    EXPECT_EQ(resolver_().getPendingCount(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Finishing task", "Checking a.jpg", "0 of 3 (0%)"}));
    // After success the frame stays disabled, since it is about to close. After an abort it is
    // enabled again, as the next test checks.
    EXPECT_FALSE(m_pFrame->window->IsEnabled());
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return findStatusFrame() == nullptr; }));
}

TEST_F(FinishingThumbnails, AbortRefusesTheCloseAndEnablesTheFrame) {
    whenChecking([](CStatusFrame* status) { click(status, "AbortButton"); });
    EXPECT_FALSE(med::finishThumbnails(m_pFrame->window, resolver_()));
    EXPECT_TRUE(m_pFrame->window->IsEnabled());
    // The loader is still held at this point, so pictures must remain pending; TearDown releases
    // it.
    EXPECT_GT(resolver_().getPendingCount(), 0);
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return findStatusFrame() == nullptr; }));
}

TEST_F(FinishingThumbnails, WithNothingPendingNoStatusWindowShows) {
    m_bRelease = true;
    // The thumbnails are finished by the resolver's own thread beforehand, so that
    // finishThumbnails finds nothing to wait for and can agree at once.
    resolver_().startThread();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return resolver_().getPendingCount() == 0; }, 20000));
    EXPECT_TRUE(med::finishThumbnails(m_pFrame->window, resolver_()));
    EXPECT_EQ(findStatusFrame(), nullptr);
}

}  // namespace
