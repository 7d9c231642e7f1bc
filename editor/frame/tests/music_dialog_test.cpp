// The music dialog in its real modal loop: the list and what goes back to
// the project, adding files through the file dialog, drops and folders
// measured on the worker, removing, moving, shuffling, the player, the
// adjust button, and a screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/xml/xml.h>

#include "base/tests/ThreadEnd.h"
#include "editor/frame/AdjustSlideDurationDialog.h"
#include "editor/frame/SelectMusicDialog.h"
#include "editor/frame/tests/DialogsFixture.h"
#include "editor/project/MusicManager.h"
#include "editor/project/SlideDuration.h"

namespace {

using dialogtest::CDialogScript;
using med::CMusicItem;
using med::CSlideshowSelectMusicDialog;

// Each test gets its own music manager and duration record, fills the manager, and then drives the
// dialog through runDialog. The callback runs inside the modal loop and copies what it sees into
// locals, because the dialog has been destroyed by the time the expectations run. It also has to
// press OKButton or CancelButton, or the modal loop would not return.
class MusicDialogTest : public dialogtest::CDialogTest {
protected:
    void SetUp() override {
        CDialogTest::SetUp();
        m_pMusic = med::createMusicManager();
        m_pRecord = peru::makeObject<med::CSlideDuration>();
    }
    // The path is built from the name, so "Intro" gives /music/Intro.mp3. Nothing is written to
    // disk; the length is whatever the caller passes.
    void add(const wxString& name, double seconds) {
        m_pMusic->addItem(peru::makeObject<CMusicItem>(name, wxFileName("/music/" + name + ".mp3"), seconds).get());
    }
    // Returns what the dialog's run returns: true after OKButton, false after CancelButton. The
    // script also hears of other dialogs that open on top, so the comparison with the dialog's own
    // pointer keeps the callback from running for a file chooser or a message box. The script
    // keeps that pointer after the dialog is gone, which is why callers use a new script for each
    // run.
    bool runDialog(std::function<void(CSlideshowSelectMusicDialog*)> inside, CDialogScript& script, int slides = 4) {
        auto* dialog = new CSlideshowSelectMusicDialog(m_pParent);
        script.onDialog = [inside, dialog](wxDialog* d) {
            if (d == dialog) inside(dialog);
        };
        const bool result = dialog->run(m_pMusic.get(), m_pRecord.get(), slides);
        dialog->Destroy();
        return result;
    }
    static std::vector<wxString> column(wxListCtrl* list, int column) {
        std::vector<wxString> cells;
        for (long row = 0; row < list->GetItemCount(); ++row) cells.push_back(list->GetItemText(row, column));
        return cells;
    }
    static std::vector<long> selected(wxListCtrl* list) {
        std::vector<long> rows;
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemState(row, wxLIST_STATE_SELECTED)) rows.push_back(row);
        return rows;
    }
    // Afterwards exactly the given rows are selected: the first loop clears the state of all rows,
    // including the one the dialog selected itself. An empty list therefore means no selection.
    static void select(wxListCtrl* list, std::initializer_list<long> rows) {
        for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Enabling is decided in update-UI handlers that wx normally calls in idle time. Calling
    // UpdateWindowUI first makes them run now; without it the answer could still describe the
    // state before the last selection change. The name must belong to an existing window, since
    // the result of find is dereferenced.
    static bool enabled(wxDialog* d, const char* name) {
        d->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return find<wxWindow>(d, name)->IsEnabled();
    }
    // Sends the drop event a file manager would cause. The array comes from new[] because
    // wxDropFilesEvent owns it and frees it with delete[] in its destructor. ProcessEvent runs the
    // handler before it returns, so callers can read the list on the next line.
    static void drop(wxWindow* d, const std::vector<std::string>& paths) {
        auto* files = new wxString[paths.size()];
        for (size_t i = 0; i < paths.size(); ++i) files[i] = wxString::FromUTF8(paths[i].c_str());
        wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
        d->GetEventHandler()->ProcessEvent(event);
    }

    peru::P<med::CMusicManager> m_pMusic;
    peru::P<med::CSlideDuration> m_pRecord;
};

// Lengths are cut to whole seconds, not rounded: 185.7 becomes 185, shown as 03:05 (3 * 60 + 5),
// and 59.2 becomes 59, shown as 00:59. After OK the project's items hold the cut values 185.0 and
// 59.0 too.
TEST_F(MusicDialogTest, ColumnsAndWholeSecondsGoBackToTheProject) {
    add("Intro", 185.7);
    add("Outro", 59.2);
    std::vector<wxString> titles, durations, paths, headers;
    std::vector<int> widths;
    std::vector<long> selection;
    CDialogScript script;
    EXPECT_TRUE(runDialog([&](CSlideshowSelectMusicDialog* d) {
        wxListCtrl* list = d->getTrackList();
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, item);
            headers.push_back(item.GetText());
            widths.push_back(list->GetColumnWidth(c));
        }
        titles = column(list, 0);
        durations = column(list, 1);
        paths = column(list, 2);
        selection = selected(list);
        click(d, "OKButton");
    }, script));
    EXPECT_EQ(headers, (std::vector<wxString>{"Title", "Duration", "File Path"}));
    EXPECT_EQ(widths, (std::vector<int>{200, 100, 200}));
    EXPECT_EQ(titles, (std::vector<wxString>{"Intro", "Outro"}));
    EXPECT_EQ(durations, (std::vector<wxString>{"03:05", "00:59"}));
    EXPECT_EQ(paths, (std::vector<wxString>{"/music/Intro.mp3", "/music/Outro.mp3"}));
    // Nothing was selected by the test, so this is the dialog's own choice on opening: the last of
    // the two rows.
    EXPECT_EQ(selection, (std::vector<long>{1}));
    ASSERT_EQ(m_pMusic->getCount(), 2);
    EXPECT_EQ(m_pMusic->getItem(0)->getDuration(), 185.0);
    EXPECT_EQ(m_pMusic->getItem(1)->getDuration(), 59.0);
    EXPECT_EQ(m_pMusic->getItem(0)->getFile().GetFullPath(), "/music/Intro.mp3");
}

// A file gone since the project was saved shows so; moved and taken back,
// it is still the project's item with its own length and element.
TEST_F(MusicDialogTest, AMissingFileShowsSoAndGoesBackAsItsProjectHeldIt) {
    wxXmlNode stored(wxXML_ELEMENT_NODE, "music");
    stored.AddAttribute("filename", "file:///music/Gone.mp3");
    // This attribute serves as the marker. Finding it again at the end shows that the stored
    // element travelled through the dialog with its item.
    stored.AddAttribute("fade", "true");
    // The half second tells the two kinds of item apart. A file that is present comes back cut to
    // whole seconds, as Intro does with 185.0, while a missing one has to come back with its 95.5
    // unchanged.
    const peru::P<CMusicItem> gone = peru::makeObject<CMusicItem>("Gone", wxFileName("/music/Gone.mp3"), 95.5);
    gone->setMissing(&stored);
    m_pMusic->addItem(gone.get());
    add("Intro", 185.7);
    std::vector<wxString> titles, moved;
    CDialogScript script;
    EXPECT_TRUE(runDialog([&](CSlideshowSelectMusicDialog* d) {
        titles = column(d->getTrackList(), 0);
        select(d->getTrackList(), {0});
        click(d, "MoveDownMusicButton");
        moved = column(d->getTrackList(), 0);
        click(d, "OKButton");
    }, script));
    EXPECT_EQ(titles, (std::vector<wxString>{"Gone (File not found)", "Intro"}));
    EXPECT_EQ(moved, (std::vector<wxString>{"Intro", "Gone (File not found)"}));
    ASSERT_EQ(m_pMusic->getCount(), 2);
    EXPECT_EQ(m_pMusic->getItem(0)->getDuration(), 185.0);
    const peru::P<CMusicItem> back = m_pMusic->getItem(1);
    EXPECT_TRUE(back->isMissing());
    // The "(File not found)" ending belongs to the list's text alone. If it leaked into the name,
    // it would be saved with the project and be appended again at the next opening.
    EXPECT_EQ(back->getName(), "Gone");
    EXPECT_EQ(back->getDuration(), 95.5);
    ASSERT_NE(back->getStoredElement(), nullptr);
    EXPECT_EQ(back->getStoredElement()->GetAttribute("fade"), "true");
}

// The folder remembered under "openMusic" has to be where the chooser starts. The script records
// the chooser without picking a file, so no error box may follow and the music stays empty.
TEST_F(MusicDialogTest, AddAsksForTheEnginesAudioFilesInTheMusicFolder) {
    const wxString folder = wxString::FromUTF8((dialogtest::home() / "last-music").c_str());
    std::filesystem::create_directories(folder.utf8_string());
    med::CRivazAdozezApp::getInstance()->setLastPath("openMusic", wxFileName::DirName(folder));
    CDialogScript script;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        click(d, "AddMusicButton");
        click(d, "CancelButton");
    }, script);
    ASSERT_EQ(script.fileDialogs.size(), 1u);
    EXPECT_EQ(script.fileDialogs[0].message, "Select Soundtrack");
    // A wx wildcard is a description and its patterns, separated by a bar. Both halves are checked
    // for the same three leading extensions, but their ends are left open, so further formats may
    // follow without breaking the test.
    EXPECT_TRUE(script.fileDialogs[0].wildcard.StartsWith("Audio files (*.mp3;*.wma;*.wav"))
        << script.fileDialogs[0].wildcard;
    EXPECT_NE(script.fileDialogs[0].wildcard.Find(")|*.mp3;*.wma;*.wav"), wxNOT_FOUND);
    // Both sides go through DirName, so a trailing separator on one of them makes no difference.
    EXPECT_EQ(wxFileName::DirName(script.fileDialogs[0].directory), wxFileName::DirName(folder));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(m_pMusic->getCount(), 0);
}

// Five files are dropped as one folder. notes.txt is passed over for its extension, the other four
// are measured, and two of these fail. That leaves two rows and one message box naming both
// failures.
TEST_F(MusicDialogTest, DroppedFolderAddsItsAudioFilesMeasuredOnTheWorkerBehindTheStatusWindow) {
    const std::string folder = dialogtest::home() / "dropped";
    std::filesystem::create_directories(folder + "/inner");
    std::filesystem::copy_file(dialogtest::tone("one.wav", 1.5), folder + "/a-one.wav",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(dialogtest::tone("two.mp3", 2.5), folder + "/inner/b-two.mp3",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder + "/notes.txt") << "not music";
    std::ofstream(folder + "/c-broken.mp3") << "this is no mp3 at all";
    // Opening and closing the stream leaves a file of zero bytes, which is reported with a
    // different reason than the damaged one.
    std::ofstream(folder + "/d-empty.mp3").close();

    dialogtest::SMediaProbe& probe = dialogtest::mediaProbe();
    // The probe is shared by the tests of this program, so counts from earlier measuring have to
    // be cleared first.
    probe.mainThreadCalls = 0;
    probe.workerCalls = 0;
    std::vector<wxString> statusTitles;
    bool disabledWhileMeasuring = false;
    CSlideshowSelectMusicDialog* shown = nullptr;
    // The worker waits until the main thread has looked around once.
    probe.beforeMeasure = [&] {
        // The promise is shared because the wait below may give up before the queued call has run.
        // The call holds its own copy, so set_value still has a living promise even when this
        // function has already returned.
        auto looked = std::make_shared<std::promise<void>>();
        std::future<void> done = looked->get_future();
        // Windows may be touched on the main thread alone, so the worker queues the look around
        // instead of doing it itself. This works because the main thread keeps handling events
        // while it waits for the worker.
        wxTheApp->CallAfter([&, looked] {
            for (wxWindow* window : wxTopLevelWindows) {
                // Leaving out the dialog and its parent, what remains visible is the status
                // window. The look around happens before each measured file, so the title may be
                // collected several times; the test compares the first.
                if (window != shown && window != m_pParent && window->IsShown())
                    statusTitles.push_back(window->GetLabel());
            }
            disabledWhileMeasuring = shown && !shown->IsEnabled();
            looked->set_value();
        });
        // The limit turns a main thread that handles no events into a failed expectation rather
        // than a test that hangs.
        done.wait_for(std::chrono::seconds(10));
    };
    std::vector<wxString> titles;
    CDialogScript script;
    EXPECT_TRUE(runDialog([&](CSlideshowSelectMusicDialog* d) {
        // Must be set before the drop: the probe reads it while drop is still running, and a null
        // pointer would leave disabledWhileMeasuring false.
        shown = d;
        drop(d, {folder});
        titles = column(d->getTrackList(), 0);
        // The probe outlives this test while its callback refers to the test's locals, so the
        // callback is taken out before they go.
        probe.beforeMeasure = nullptr;
        click(d, "OKButton");
    }, script));
    EXPECT_EQ(titles, (std::vector<wxString>{"a-one", "b-two"}));
    EXPECT_EQ(probe.mainThreadCalls.load(), 0);
    // The four calls are a-one.wav, b-two.mp3, c-broken.mp3 and d-empty.mp3. Files that turn out
    // to be unreadable count too, and even they must not be measured on the main thread.
    EXPECT_EQ(probe.workerCalls.load(), 4);
    ASSERT_FALSE(statusTitles.empty());
    EXPECT_EQ(statusTitles[0], "Analyzing files");
    EXPECT_TRUE(disabledWhileMeasuring);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error while opening");
    EXPECT_EQ(script.boxes[0].message,
              "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n"
              "c-broken.mp3: truncated or damaged: unreadable from second 0.0\n"
              "d-empty.mp3: the file is empty\n");
    ASSERT_EQ(m_pMusic->getCount(), 2);
    // The tones of 1.5 and 2.5 seconds are cut to 1 and 2, like the lengths of items that were
    // already in the project.
    EXPECT_EQ(m_pMusic->getItem(0)->getDuration(), 1.0);
    EXPECT_EQ(m_pMusic->getItem(1)->getDuration(), 2.0);
}

// The measuring worker has ended when the files are in: nothing of it runs
// while the dialog goes on, or goes.
TEST_F(MusicDialogTest, TheMeasuringWorkerHasEndedWhenTheFilesAreIn) {
    const wxString file = wxString::FromUTF8(dialogtest::tone("ended.wav", 1.0));
    peru_test::CThreadEnd worker;
    // The callback is run by the thread that measures, so it is that thread which gets marked.
    dialogtest::mediaProbe().beforeMeasure = [&] { worker.mark(); };
    bool marked = false;
    bool ended = false;
    long rows = 0;
    CDialogScript script;
    EXPECT_FALSE(runDialog([&](CSlideshowSelectMusicDialog* d) {
        d->addFiles(wxArrayString(1, &file));
        // Both answers are taken right after addFiles returns, with the dialog still open. The
        // mark is checked as well, because the end of a worker says nothing if no measuring took
        // place.
        marked = worker.wasMarked();
        ended = worker.hasEnded();
        rows = d->getTrackList()->GetItemCount();
        click(d, "CancelButton");
    }, script));
    EXPECT_TRUE(marked);
    EXPECT_TRUE(ended);
    EXPECT_EQ(rows, 1);
}

// The dialog works on its own list and hands it to the project on OK. So the added file shows as a
// second row, yet after Cancel the project still has the one item it started with.
TEST_F(MusicDialogTest, CancelAfterAddingLeavesTheProjectsMusic) {
    add("Kept", 30.0);
    const std::string file = dialogtest::tone("cancelled.wav", 1.0);
    long rows = 0;
    CDialogScript script;
    EXPECT_FALSE(runDialog([&](CSlideshowSelectMusicDialog* d) {
        drop(d, {file});
        rows = d->getTrackList()->GetItemCount();
        click(d, "CancelButton");
    }, script));
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(m_pMusic->getCount(), 1);
    EXPECT_EQ(m_pMusic->getItem(0)->getName(), "Kept");
}

TEST_F(MusicDialogTest, RemovingThePlayingRowStopsThePlayerAnotherRowLeavesIt) {
    const std::string a = dialogtest::tone("play-a.wav", 3.0), b = dialogtest::tone("play-b.wav", 3.0);
    m_pMusic->addItem(peru::makeObject<CMusicItem>("play-a", wxFileName(a), 3.0).get());
    m_pMusic->addItem(peru::makeObject<CMusicItem>("play-b", wxFileName(b), 3.0).get());
    // These start with the opposite of what is expected, so a callback that did not run cannot
    // pass for a good result.
    bool playingAfterOther = false, playingAfterOwn = true;
    wxString overlayAfterOther, overlayAfterOwn = "unset", overlayPlaying;
    CDialogScript script;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        d->previewItem(0);
        overlayPlaying = d->getOverlayText();
        // The title is there as soon as previewItem returns, but playback starts later, so events
        // are handled until the player reports it. Without the wait, the first check after the
        // removal could find a player that had not started yet.
        vltest::pumpEventsUntil([&] { return d->getPlayerPanel()->isPlaying(); }, 10000);
        select(d->getTrackList(), {1});
        click(d, "RemoveMusicButton");
        playingAfterOther = d->getPlayerPanel()->isPlaying();
        overlayAfterOther = d->getOverlayText();
        // The playing file is still row 0, since the row removed before lay below it.
        select(d->getTrackList(), {0});
        click(d, "RemoveMusicButton");
        playingAfterOwn = d->getPlayerPanel()->isPlaying();
        overlayAfterOwn = d->getOverlayText();
        click(d, "CancelButton");
    }, script);
    EXPECT_EQ(overlayPlaying, "play-a");
    EXPECT_TRUE(playingAfterOther);
    EXPECT_EQ(overlayAfterOther, "play-a");
    EXPECT_FALSE(playingAfterOwn);
    EXPECT_EQ(overlayAfterOwn, "");
}

// Several rows move as a group past the neighbour. Moving rows 1 and 2 of A B C D up takes A
// behind them: B C A D, selected 0 and 1. Rows 1 and 3 each pass their own neighbour: B A D C.
// Rows 0 and 1 going down give C A B D; taking the upper row first would swap A with B and lose
// their order.
TEST_F(MusicDialogTest, MovingRefusesTheEdgeAndKeepsTheOrderOfSeveralRows) {
    for (const char* name : {"A", "B", "C", "D"}) add(name, 10.0);
    struct SCase {
        std::initializer_list<long> rows;
        const char* button;
        bool allowed;
        std::vector<wxString> after;
        std::vector<long> selectedAfter;
    } cases[] = {{{0}, "MoveUpMusicButton", false, {}, {}},
                 {{3}, "MoveDownMusicButton", false, {}, {}},
                 {{1, 2}, "MoveUpMusicButton", true, {"B", "C", "A", "D"}, {0, 1}},
                 {{1, 3}, "MoveUpMusicButton", true, {"B", "A", "D", "C"}, {0, 2}},
                 {{0, 1}, "MoveDownMusicButton", true, {"C", "A", "B", "D"}, {1, 2}}};
    for (const SCase& c : cases) {
        // Starts as the wrong answer, so the case fails if the callback does not run. Each case
        // ends with Cancel, which leaves the manager's A B C D as the starting order for the next.
        bool allowed = !c.allowed;
        std::vector<wxString> after;
        std::vector<long> selectedAfter;
        CDialogScript script;
        runDialog([&](CSlideshowSelectMusicDialog* d) {
            select(d->getTrackList(), c.rows);
            allowed = enabled(d, c.button);
            if (allowed) click(d, c.button);
            after = column(d->getTrackList(), 0);
            selectedAfter = selected(d->getTrackList());
            click(d, "CancelButton");
        }, script);
        EXPECT_EQ(allowed, c.allowed) << c.button;
        if (c.allowed) {
            EXPECT_EQ(after, c.after) << c.button;
            EXPECT_EQ(selectedAfter, c.selectedAfter) << c.button;
        }
    }
}

// With two rows the one allowed result is B A. With three, A goes last and the other two are free,
// so the results are B C A and C B A. Over twelve seeds both have to turn up and nothing else,
// which is why the set must hold exactly two orders.
TEST_F(MusicDialogTest, ShufflingSwapsTwoAndLeavesTheFirstOfThreeLast) {
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> random =
        med::CRivazAdozezApp::getInstance()->getRandomNumberGenerator();
    for (int rows : {2, 3}) {
        m_pMusic->clear();
        for (const char* name : {"A", "B", "C"}) {
            if (m_pMusic->getCount() < rows) add(name, 10.0);
        }
        std::set<std::vector<wxString>> orders;
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            // The dialog draws from the application's shared generator, so seeding it here makes
            // each run repeatable. The Cancel at the end of a run restores the starting order for
            // the next seed.
            random->seed(seed);
            std::vector<wxString> after;
            std::vector<long> selection;
            bool shuffleAllowed = false;
            CDialogScript script;
            runDialog([&](CSlideshowSelectMusicDialog* d) {
                shuffleAllowed = enabled(d, "RandomButton");
                click(d, "RandomButton");
                after = column(d->getTrackList(), 0);
                selection = selected(d->getTrackList());
                click(d, "CancelButton");
            }, script);
            EXPECT_TRUE(shuffleAllowed);
            ASSERT_EQ(after.size(), static_cast<size_t>(rows));
            EXPECT_EQ(after.back(), "A") << seed;
            if (rows == 2) { EXPECT_EQ(after, (std::vector<wxString>{"B", "A"})); }
            EXPECT_EQ(selection, (std::vector<long>{0}));
            orders.insert(after);
        }
        if (rows == 3) { EXPECT_EQ(orders.size(), 2u); }
    }
    m_pMusic->clear();
    add("Only", 10.0);
    bool oneRowShuffle = true;
    CDialogScript script;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        oneRowShuffle = enabled(d, "RandomButton");
        click(d, "CancelButton");
    }, script);
    EXPECT_FALSE(oneRowShuffle);
}

TEST_F(MusicDialogTest, AdjustIsDisabledWithoutRowsAndOpensTheTimingDialogWithTheTotal) {
    bool emptyAllowed = true;
    CDialogScript empty;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        // Joined with "or" so that the expectation of false demands that the button and its label
        // are both disabled.
        emptyAllowed = enabled(d, "AdjustToSlideshowButton") || enabled(d, "MusicAdjustLabel");
        click(d, "CancelButton");
    }, empty);
    EXPECT_FALSE(emptyAllowed);

    add("Long", 120.4);
    add("Short", 60.0);
    float musicLength = -1;
    bool stillOpen = false;
    CDialogScript script;
    // runDialog would ignore the timing dialog, so this test installs its own handler that answers
    // both dialogs.
    auto* dialog = new CSlideshowSelectMusicDialog(m_pParent);
    script.onDialog = [&](wxDialog* d) {
        // The timing dialog opens while the click on the adjust button below is still running.
        // This branch reads the total, closes it and returns, and then the outer call goes on
        // after its click.
        if (auto* timing = dynamic_cast<med::CAdjustSlideDurationDialog*>(d)) {
            musicLength = timing->getMusicLength();
            click(d, "CancelButton");
            return;
        }
        EXPECT_TRUE(enabled(d, "AdjustToSlideshowButton"));
        click(d, "AdjustToSlideshowButton");
        stillOpen = d->IsModal();
        click(d, "CancelButton");
    };
    dialog->run(m_pMusic.get(), m_pRecord.get(), 4);
    dialog->Destroy();
    // The total is made of whole seconds: 120.4 counts as 120, and with 60 that gives 180, not
    // 180.4.
    EXPECT_EQ(musicLength, 180.0f);
    EXPECT_TRUE(stillOpen);
}

TEST_F(MusicDialogTest, PlayRequestWithoutSelectionIsRefusedWithOneItLoadsThatRow) {
    const std::string a = dialogtest::tone("request.wav", 2.0);
    m_pMusic->addItem(peru::makeObject<CMusicItem>("request", wxFileName(a), 2.0).get());
    bool withoutSelection = true, withSelection = false;
    wxString overlay, job;
    CDialogScript script;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        // The dialog opens with a row already selected, so the selection has to be cleared to
        // reach the refusal.
        select(d->getTrackList(), {});
        withoutSelection = d->onPreparePlayback(d->getPlayerPanel());
        select(d->getTrackList(), {0});
        withSelection = d->onPreparePlayback(d->getPlayerPanel());
        overlay = d->getOverlayText();
        job = d->getPlayerPanel()->getJobXml();
        click(d, "CancelButton");
    }, script);
    EXPECT_FALSE(withoutSelection);
    EXPECT_TRUE(withSelection);
    EXPECT_EQ(overlay, "request");
    EXPECT_NE(job.Find("request.wav"), wxNOT_FOUND);
}

TEST_F(MusicDialogTest, OverlayTitleIsWhiteFourInAndCentredFourUp) {
    const std::string a = dialogtest::tone("overlay.wav", 2.0);
    m_pMusic->addItem(peru::makeObject<CMusicItem>("Overlay Title", wxFileName(a), 2.0).get());
    wxImage painted;
    wxSize extent;
    CDialogScript script;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        select(d->getTrackList(), {0});
        d->onPreparePlayback(d->getPlayerPanel());
        wxBitmap canvas(400, 200, 24);
        {
            // The inner block ends the memory DC's life before the bitmap is converted. While a
            // bitmap is selected into a DC, its contents should not be read elsewhere.
            wxMemoryDC dc(canvas);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            dc.SetFont(*wxNORMAL_FONT);
            extent = dc.GetTextExtent("Overlay Title");
            d->paintOverlay(dc, wxRect(20, 30, 360, 140));
        }
        painted = canvas.ConvertToImage();
        click(d, "CancelButton");
    }, script);
    // The box where the title has to lie: 4 pixels in from the left of the area, so x is 24, and
    // centred in height, then 4 up. A text 16 high would start at 30 + (140 - 16) / 2 - 4 = 88.
    // This holds as long as the title is painted in a font of the extent measured above.
    const wxRect box(20 + 4, 30 + (140 - extent.GetHeight()) / 2 - 4, extent.GetWidth(), extent.GetHeight());
    int white = 0, outside = 0;
    for (int y = 0; y < painted.GetHeight(); ++y) {
        for (int x = 0; x < painted.GetWidth(); ++x) {
            const wxColour c = vltest::pixelAt(painted, x, y);
            // Smoothed letter edges are neither black nor white. They do not count as white, but
            // they still have to lie inside the box.
            if (c == *wxBLACK) continue;
            if (!box.Contains(x, y)) ++outside;
            if (c == *wxWHITE) ++white;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(MusicDialogTest, HelpOpensTheMusicTopicAndScreenshot) {
    add("Morning", 185.7);
    add("Evening", 62.0);
    std::vector<wxString> pages;
    // The hook notes the requested page, so the test can check the file name, with its .htm
    // ending, without reading a help window.
    med::CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& page) { pages.push_back(page); };
    wxImage shot;
    CDialogScript script;
    runDialog([&](CSlideshowSelectMusicDialog* d) {
        click(d, "HelpButton");
        shot = screenshot(d, "music_dialog");
        click(d, "CancelButton");
    }, script);
    EXPECT_EQ(pages, (std::vector<wxString>{"med_CSlideshowSelectMusicDialog.htm"}));
    EXPECT_TRUE(shot.IsOk());
}

}  // namespace
