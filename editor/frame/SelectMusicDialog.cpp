/*
 * Lets the user edit the background music as rows of a list control; CSelectMusicDialog::run
 * copies the rows back to the CMusicManager only after OK. The rows are the working state:
 * addItemRow turns an item into texts and whole seconds, and getItemAt makes an item from a row
 * again for moving, shuffling, previewing and saving. Chosen or dropped paths pass through
 * CFileCollector to addFiles, where a worker thread analyses them while the dialog waits for its
 * signal. The player calls back through listener methods for its project and overlay text. The
 * slideshow subclass adds help and slide timing.
 */
#include "editor/frame/SelectMusicDialog.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/frame/AdjustSlideDurationDialog.h"
#include "editor/frame/FileCollector.h"
#include "editor/frame/StatusFrame.h"
#include "editor/project/SlideDuration.h"
#include "editor/shell/Error.h"
#include "editor/shell/MediaInfoSource.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/ReelforgeWriter.h"

namespace med {

namespace {

// These numbers are used both to write a row and to read it back in getItemAt, so a changed order
// has to hold for both.
enum EColumn { kTitleColumn = 0, kDurationColumn = 1, kPathColumn = 2 };

// The audio extensions the engine reads; empty without an engine.
wxArrayString audioExtensions() {
    wxArrayString extensions;
    auto* handler = peru::tryCast<CReelforgeHandler>(CRivazAdozezApp::getInstance()->getReelforgeHandler());
    if (handler) {
        int builtIn = 0;
        handler->getExtensionsOfKind(0, builtIn, extensions);
    }
    return extensions;
}

}  // namespace

// Builds a project that holds just this one track, running from 0.0 to the track's duration. The
// item must not be null.
wxString createMusicPreviewXml(CMusicItem* item) {
    peru::P<CTracklistSlideshowXmlWriter> writer = peru::makeObject<CTracklistSlideshowXmlWriter>(false);
    writer->writeMusicPreview(0.0, item->getDuration());
    writer->writeMusic(item->getFile(), item->getDuration());
    return writer->getXML();
}

// --- the worker ---

namespace {

// Cancels and joins a worker when its owner's scope ends.
class CJoinOnExit {
public:
    // Holds the thread by reference, so the thread object has to be declared before the guard and
    // outlive it.
    CJoinOnExit(std::thread& thread, std::function<void()> cancel) : m_thread(thread), m_cancel(std::move(cancel)) {}
    ~CJoinOnExit() {
        // Not joinable means that the thread never started, and there is nothing to stop.
        if (!m_thread.joinable()) return;
        // Cancel comes before join; the other way round, an early exit would wait until the whole
        // list of files had been analysed.
        m_cancel();
        m_thread.join();
    }
    CJoinOnExit(const CJoinOnExit&) = delete;
    CJoinOnExit& operator=(const CJoinOnExit&) = delete;

private:
    std::thread& m_thread;
    std::function<void()> m_cancel;
};

}  // namespace

// The two result lists belong to the caller and are filled through pointers. They must live until
// the thread has been joined, and the caller must not read them before the done signal is set.
CSelectMusicDialog::CAddFilesThread::CAddFilesThread(peru::ISignal* done, IMediaInfoSource* mediaInfo,
                                                     reelforge::IDecoderProgress* progress, const wxArrayString& paths,
                                                     std::vector<peru::P<CMusicItem>>* readable,
                                                     std::vector<wxFileName>* failed)
    : m_pDone(done),
      m_pMediaInfo(mediaInfo),
      m_pProgress(progress),
      m_pReadable(readable),
      m_pFailed(failed) {
    // A deep copy: wxString's buffers are not shared across threads.
    for (const wxString& path : paths) m_paths.Add(wxString(path.wc_str()));
}

// Sorts each path into one of three outcomes: readable when a duration was found, failed when
// there is none, and neither when the analysis throws. Only the failed ones are named to the user
// afterwards.
void CSelectMusicDialog::CAddFilesThread::run() {
    for (const wxString& path : m_paths) {
        // Cancelling is looked at between files, so the file in progress is still dealt with
        // first.
        if (m_bCancelled.load()) break;
        try {
            const wxFileName file(path);
            // Without a media source each path ends in the catch below, and both lists stay empty.
            if (!m_pMediaInfo) throw CError(9, "No media information");
            peru::P<CMusicItem> item = peru::makeObject<CMusicItem>(file, *m_pMediaInfo, m_pProgress.get());
            if (item->hasDuration()) m_pReadable->push_back(item);
            else m_pFailed->push_back(file);
        } catch (...) {
            // A file that breaks the analysis is left out; the others go on.
        }
    }
    // Let go of the shared objects before the signal hands the results over.
    m_pMediaInfo = nullptr;
    m_pProgress = nullptr;
    // The local reference keeps the signal alive through set(), although the member has already
    // let go of it. Setting it is the last step, since the waiting thread may read the lists from
    // then on.
    peru::P<peru::ISignal> done = m_pDone;
    m_pDone = nullptr;
    done->set();
}

// --- the dialog ---

wxBEGIN_EVENT_TABLE(CSelectMusicDialog, wxDialog)
    EVT_BUTTON(XRCID("OKButton"), CSelectMusicDialog::onOk)
    EVT_BUTTON(XRCID("CancelButton"), CSelectMusicDialog::onCancel)
    EVT_BUTTON(XRCID("AddMusicButton"), CSelectMusicDialog::onAddMusic)
    EVT_BUTTON(XRCID("RemoveMusicButton"), CSelectMusicDialog::onRemoveMusic)
    EVT_BUTTON(XRCID("MoveUpMusicButton"), CSelectMusicDialog::onMoveUp)
    EVT_BUTTON(XRCID("MoveDownMusicButton"), CSelectMusicDialog::onMoveDown)
    EVT_BUTTON(XRCID("RandomButton"), CSelectMusicDialog::onRandom)
    EVT_UPDATE_UI(XRCID("AddMusicButton"), CSelectMusicDialog::onUpdateEnabled)
    EVT_UPDATE_UI(XRCID("TrackList"), CSelectMusicDialog::onUpdateEnabled)
    EVT_UPDATE_UI(XRCID("RemoveMusicButton"), CSelectMusicDialog::onUpdateRemove)
    EVT_UPDATE_UI(XRCID("RandomButton"), CSelectMusicDialog::onUpdateRandom)
    EVT_UPDATE_UI(XRCID("MoveUpMusicButton"), CSelectMusicDialog::onUpdateMoveUp)
    EVT_UPDATE_UI(XRCID("MoveDownMusicButton"), CSelectMusicDialog::onUpdateMoveDown)
    EVT_LIST_ITEM_ACTIVATED(XRCID("TrackList"), CSelectMusicDialog::onTrackActivated)
    EVT_SIZE(CSelectMusicDialog::onSize)
    EVT_DROP_FILES(CSelectMusicDialog::onDropFiles)
wxEND_EVENT_TABLE()

CSelectMusicDialog::CSelectMusicDialog(wxWindow* parent) {
    wxXmlResource::Get()->LoadDialog(this, parent, "med.SelectMusicDialog");
    // Escape presses the dialog's own cancel button: no button has wxID_CANCEL.
    SetEscapeId(XRCID("CancelButton"));
    m_pTrackList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("TrackList")));
    wxWindow* playerHost = FindWindow(XRCID("MusicplayerPanel"));
    // The list and the player panel are used without further checks throughout the dialog, so a
    // resource lacking either stops the construction here. The labels and the icon are optional
    // and are simply skipped when absent.
    if (!m_pTrackList || !playerHost) throw CError(8, "The music dialog lacks its list or its player panel");
    m_pTrackList->InsertColumn(kTitleColumn, peru::localizeToWx("med.CSelectMusicDialog.Title", "Title"),
                               wxLIST_FORMAT_LEFT, 200);
    m_pTrackList->InsertColumn(kDurationColumn, peru::localizeToWx("med.CSelectMusicDialog.Duration", "Duration"),
                               wxLIST_FORMAT_LEFT, 100);
    m_pTrackList->InsertColumn(kPathColumn, peru::localizeToWx("med.CSelectMusicDialog.FilePath", "File Path"),
                               wxLIST_FORMAT_LEFT, 200);
    if (auto* first = dynamic_cast<wxStaticText*>(FindWindow(XRCID("FirstTextLabel"))))
        first->SetLabel(peru::localizeToWx("med.CSelectMusicDialog.title1", "Music manager"));
    if (auto* second = dynamic_cast<wxStaticText*>(FindWindow(XRCID("SecondTextLabel"))))
        second->SetLabel(peru::localizeToWx("med.CSelectMusicDialog.title2",
                                            "Please add the background music files for your slideshow."));
    if (auto* icon = dynamic_cast<wxStaticBitmap*>(FindWindow(XRCID("TopLeftIcon")))) {
        peru::P<CSkinManagerBitmap> bitmap = CSkinManager::getInstance()->getBitmap("32x32_rivazadozez_settings.png");
        if (bitmap && bitmap->getBitmap()) icon->SetBitmap(*bitmap->getBitmap());
    }

    m_pPlayer = new mpl::CWXDadirEzudivPanel(playerHost, kPlayerControls, wxID_ANY, 16.0 / 9.0, wxDefaultPosition,
                                             wxDefaultSize, 0, "CWXDadirEzudivPanel", false);
    // From here on the player can call onPreparePlayback and paintOverlay on this dialog; the
    // destructor takes both listeners away again.
    m_pPlayer->setPlayerListener(this);
    m_pPlayer->setOverlayPainterListener(this);
    if (!playerHost->GetSizer()) playerHost->SetSizer(new wxBoxSizer(wxVERTICAL));
    playerHost->GetSizer()->Add(m_pPlayer, 1, wxEXPAND);

    DragAcceptFiles(true);
    // F1 sends the help button's id. This class has no handler for it; the slideshow subclass adds
    // one.
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, XRCID("HelpButton"));
    SetAcceleratorTable(wxAcceleratorTable(1, &help));
    SetSize(640, 480);
    if (parent) centerWindowOn(parent, this);
    else Centre();
}

CSelectMusicDialog::~CSelectMusicDialog() {
    // The player outlives nothing of ours: it must not call back while we go.
    if (m_pPlayer) {
        m_pPlayer->setPlayerListener(nullptr);
        m_pPlayer->setOverlayPainterListener(nullptr);
    }
}

// Writes an item into a new row at index and returns the row it got. getItemAt depends on what is
// stored here: the title, the full path and the item data.
long CSelectMusicDialog::addItemRow(long index, CMusicItem* item) {
    const long row = m_pTrackList->InsertItem(index, item->getName());
    // The fraction is cut off: a track of 215.7 seconds is stored as 215, and getItemAt gives it
    // back as 215.0.
    const int seconds = static_cast<int>(item->getDuration());
    if (item->isMissing()) {
        // Kept by path because the title shown gets a suffix. Read back from the row, "Song (File
        // not found)" would become the item's name and gain another suffix with each move.
        m_missingItems[item->getFile().GetFullPath()] = item;
        m_pTrackList->SetItem(row, kTitleColumn,
                              item->getName() + " (" +
                                  peru::localizeToWx("med.CSelectMusicDialog.filenotfound", "File not found") + ")");
        m_pTrackList->SetItemTextColour(row, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    } else {
        m_pTrackList->SetItem(row, kTitleColumn, item->getName());
    }
    m_pTrackList->SetItem(row, kDurationColumn, wxutil::formatDuration(seconds));
    m_pTrackList->SetItem(row, kPathColumn, item->getFile().GetFullPath());
    // The seconds are stored as a number too, so reading a row back needs no parsing of the
    // formatted duration.
    m_pTrackList->SetItemData(row, seconds);
    return row;
}

void CSelectMusicDialog::deselectAll() {
    for (long row = 0; row < m_pTrackList->GetItemCount(); ++row)
        m_pTrackList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
}

bool CSelectMusicDialog::isSelected(long row) const {
    return m_pTrackList->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED;
}

// Searching from -1 includes row 0; the result is -1 when nothing is selected.
long CSelectMusicDialog::firstSelected() const {
    return m_pTrackList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Replaces all rows by the manager's items and selects the last one. With an empty manager last
// stays -1 and nothing is selected.
void CSelectMusicDialog::fillList(CMusicManager* music) {
    m_pTrackList->DeleteAllItems();
    long last = -1;
    for (int i = 0; i < music->getCount(); ++i) last = addItemRow(m_pTrackList->GetItemCount(), music->getItem(i).get());
    deselectAll();
    if (last >= 0) m_pTrackList->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_pTrackList->Refresh();
}

// Returns null for a row outside the list. A missing file gives back its remembered item; any
// other row gives a newly made one, so two calls for the same row return different objects and
// items have to be compared by URI.
peru::P<CMusicItem> CSelectMusicDialog::getItemAt(long row) const {
    if (row < 0 || row >= m_pTrackList->GetItemCount()) return nullptr;
    const auto missing = m_missingItems.find(m_pTrackList->GetItemText(row, kPathColumn));
    if (missing != m_missingItems.end()) return missing->second;
    return peru::makeObject<CMusicItem>(m_pTrackList->GetItemText(row, kTitleColumn),
                                        wxFileName(m_pTrackList->GetItemText(row, kPathColumn)),
                                        static_cast<double>(m_pTrackList->GetItemData(row)));
}

// Empties the manager first, so with music switched off it ends up without tracks even if the list
// still has rows.
void CSelectMusicDialog::applyToMusicManager(CMusicManager* music) {
    music->clear();
    if (!isMusicEnabled()) return;
    for (long row = 0; row < m_pTrackList->GetItemCount(); ++row) music->addItem(getItemAt(row).get());
}

// Returns true on OK. On Cancel the manager keeps its old tracks, because until then the edits
// exist only in the list.
bool CSelectMusicDialog::run(CMusicManager* music) {
    fillList(music);
    if (auto* enable = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("EnableMusicCheckBox"))))
        enable->SetValue(music->getCount() > 0);
    const int result = ShowModal();
    // Playback could still be running from a preview, whichever button closed the dialog.
    m_pPlayer->stop();
    if (result == wxID_OK) applyToMusicManager(music);
    return result == wxID_OK;
}

void CSelectMusicDialog::onOk(wxCommandEvent&) { EndModal(wxID_OK); }
void CSelectMusicDialog::onCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// The same extensions serve the chooser's filter and the collector, which also returns the files
// sorted. An empty result adds nothing.
void CSelectMusicDialog::onAddMusic(wxCommandEvent&) {
    const wxString title = peru::localizeToWx("med.CSelectMusicDialog.AddMusic", "Select Soundtrack");
    const wxArrayString extensions = audioExtensions();
    const wxString wildcards = wxutil::makeWildcardList(extensions);
    const wxString filter = wxString::Format("%s (%s)|%s", peru::localizeToWx("med.filetypes.audio", "Audio files"),
                                             wildcards, wildcards);
    const wxArrayString paths =
        CRivazAdozezApp::getInstance()->selectFilesToOpen(this, title, filter, true, "openMusic");
    wxArrayString files;
    CFileCollector(this, true).collectPaths(paths, extensions, files);
    if (!files.empty()) addFiles(files);
    UpdateWindowUI();
}

// Dropped folders are allowed: the collector searches them for audio files. A cancelled search
// gives an empty list and adds nothing.
void CSelectMusicDialog::onDropFiles(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() < 1) return;
    wxArrayString dropped;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) dropped.Add(event.GetFiles()[i]);
    wxArrayString files;
    CFileCollector(this, true).collectPaths(dropped, audioExtensions(), files);
    if (!files.empty()) addFiles(files);
}

// Analyses the files on a worker thread, appends the readable ones as rows and names the failed
// ones in a message. It returns only after the worker has ended, which is why the thread can write
// into local lists.
void CSelectMusicDialog::addFiles(const wxArrayString& paths) {
    auto* status = new CStatusFrame(this);
    status->setStatusTitle(peru::localizeToWx("med.CSelectMusicDialog.addMusic", "Analyzing files"));
    status->setStatusText(wxString());
    status->Show();
    // The wait loop below lets events through, so without this a click could start a second run or
    // close the dialog in the middle of the analysis.
    Disable();

    std::vector<peru::P<CMusicItem>> readable;
    std::vector<wxFileName> failed;
    peru::P<peru::ISignal> done = peru::makeObject<peru::win32::CSignalImpl>(false);
    auto* mediaInfo = peru::tryCast<IMediaInfoSource>(CRivazAdozezApp::getInstance()->getReelforgeHandler());
    auto worker = std::make_shared<CAddFilesThread>(done.get(), mediaInfo, status->getDecoderProgress(), paths,
                                                    &readable, &failed);
    // Declared outside the guard's block: destroying a std::thread that is still joinable would
    // end the program.
    std::thread thread;
    try {
        thread = std::thread([worker] { worker->run(); });
    } catch (const std::system_error&) {
        // No thread, no one to set the signal: setting it here ends the wait at once, with both
        // lists empty.
        done->set();
    }
    {
        // On every way out the worker stops and is joined: the lists it fills live here.
        CJoinOnExit join(thread, [worker] { worker->cancel(); });
        // The thread and the guard hold their own references. The guard's is the last to go, so
        // the worker is destroyed on this thread after the join.
        worker.reset();
        // The results are read only once the worker has handed them over.
        while (!done->isSet()) {
            mpl::waitForPendingEvents();
            // The short wait keeps the loop from spinning while it still comes back to the events
            // regularly.
            done->wait(10);
        }
    }

    Enable();
    long last = -1;
    for (const peru::P<CMusicItem>& item : readable) last = addItemRow(m_pTrackList->GetItemCount(), item.get());
    // The old selection is dropped only when something was added; if no file was readable it stays
    // as it was.
    if (last >= 0) {
        deselectAll();
        m_pTrackList->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    m_pTrackList->Refresh();
    // Comes after the join, because the worker was given this window's decoder progress.
    status->Destroy();

    if (failed.empty()) return;
    wxString message = peru::localizeToWx(
        "med.openfiles.error.message",
        "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n");
    for (const wxFileName& file : failed) {
        // The engine kept its findings: asking again decodes nothing.
        const wxString reason =
            mediaInfo ? mediaInfo->describeOpenProblem(toFileUri(file.GetFullPath()), true) : wxString();
        message << mediaProblemLine(file.GetFullName(), reason) << "\n";
    }
    wxMessageBox(message, peru::localizeToWx("med.openfiles.error.title", "Error while opening"),
                 wxOK | wxICON_INFORMATION, this);
}

void CSelectMusicDialog::onRemoveMusic(wxCommandEvent&) {
    // Goes from the bottom up, since a deletion shifts the rows below it. With rows 1 and 2
    // selected, deleting row 1 first would make row 2 the new row 1, and a loop going down would
    // step over it.
    for (long row = m_pTrackList->GetItemCount() - 1; row >= 0; --row) {
        if (isSelected(row)) m_pTrackList->DeleteItem(row);
    }
    if (m_pPreviewed) {
        bool stillListed = false;
        for (long row = m_pTrackList->GetItemCount() - 1; row >= 0 && !stillListed; --row) {
            peru::P<CMusicItem> item = getItemAt(row);
            // Compared by URI, as getItemAt makes new objects. If the same file is listed a second
            // time, its preview plays on.
            stillListed = item && item->getUri() == m_pPreviewed->getUri();
        }
        if (!stillListed) {
            m_pPlayer->stop();
            m_sOverlayText.clear();
        }
    }
    m_pTrackList->Refresh();
}

// Moves each selected row one place; only the sign of delta counts. The rows are visited starting
// from the side they move towards, so a selected block keeps its order.
void CSelectMusicDialog::moveSelected(int delta) {
    const long count = m_pTrackList->GetItemCount();
    // The item is read before its row is deleted, because the row is the only source for it. With
    // A, B, C, moving row 0 to 1 deletes A and inserts it at 1, which gives B, A, C.
    auto move = [this](long row, long to) {
        peru::P<CMusicItem> item = getItemAt(row);
        m_pTrackList->DeleteItem(row);
        const long placed = addItemRow(to, item.get());
        m_pTrackList->SetItemState(placed, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    };
    if (delta < 0) {
        // With rows 1 and 2 selected, 1 goes to 0 and then 2 to 1. Going upwards instead, the row
        // moved from 2 to 1 would be met again and moved on to 0.
        for (long row = 0; row < count; ++row) {
            if (row > 0 && isSelected(row)) move(row, row - 1);
        }
    } else {
        // The mirror case: the lowest selected row has to make room first, or a moved row would be
        // met again and carried to the end.
        for (long row = count - 1; row >= 0; --row) {
            if (row < count - 1 && isSelected(row)) move(row, row + 1);
        }
    }
}

void CSelectMusicDialog::onMoveUp(wxCommandEvent&) {
    moveSelected(-1);
    m_pTrackList->Refresh();
}

void CSelectMusicDialog::onMoveDown(wxCommandEvent&) {
    moveSelected(+1);
    m_pTrackList->Refresh();
}

// Reads all items into a new order by inserting them at random places, then rebuilds the list.
// Reading has to be complete before DeleteAllItems, as the items are made from the rows.
void CSelectMusicDialog::onRandom(wxCommandEvent&) {
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> random =
        CRivazAdozezApp::getInstance()->getRandomNumberGenerator();
    std::vector<peru::P<CMusicItem>> order;
    for (long row = 0; row < m_pTrackList->GetItemCount(); ++row) {
        const size_t placed = order.size();
        // The first item is handled apart, since a remainder by zero is undefined.
        const size_t at = placed == 0 ? 0 : static_cast<size_t>(random->next() % static_cast<uint32_t>(placed));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), getItemAt(row));
    }
    m_pTrackList->DeleteAllItems();
    for (const peru::P<CMusicItem>& item : order) addItemRow(m_pTrackList->GetItemCount(), item.get());
    // The items have moved, so the old selection is not restored; the first row is selected
    // instead.
    deselectAll();
    if (m_pTrackList->GetItemCount() > 0)
        m_pTrackList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CSelectMusicDialog::onUpdateEnabled(wxUpdateUIEvent& event) { event.Enable(isMusicEnabled()); }

void CSelectMusicDialog::onUpdateRemove(wxUpdateUIEvent& event) {
    event.Enable(m_pTrackList->GetSelectedItemCount() > 0 && isMusicEnabled());
}

// With fewer than two rows there is nothing to shuffle.
void CSelectMusicDialog::onUpdateRandom(wxUpdateUIEvent& event) {
    event.Enable(m_pTrackList->GetItemCount() > 1 && isMusicEnabled());
}

void CSelectMusicDialog::onUpdateMoveUp(wxUpdateUIEvent& event) {
    const long count = m_pTrackList->GetItemCount();
    // Off while the first row is selected, as it has no place above it. The count is tested first
    // so that row 0 exists when it is asked about.
    event.Enable(count > 0 && !isSelected(0) && m_pTrackList->GetSelectedItemCount() > 0 && isMusicEnabled());
}

void CSelectMusicDialog::onUpdateMoveDown(wxUpdateUIEvent& event) {
    const long count = m_pTrackList->GetItemCount();
    // Off while the last row is selected; the count test also keeps the row number from being -1
    // in an empty list.
    event.Enable(count > 0 && !isSelected(count - 1) && m_pTrackList->GetSelectedItemCount() > 0 &&
                 isMusicEnabled());
}

void CSelectMusicDialog::onTrackActivated(wxListEvent& event) { previewItem(event.GetIndex()); }

void CSelectMusicDialog::onSize(wxSizeEvent& event) {
    Layout();
    // Lets other handlers see the size event as well.
    event.Skip();
}

// Stops the running preview even if the row then gives no item. The project is loaded and the
// overlay text set before play, so the picture shows the name of the track that is heard.
void CSelectMusicDialog::previewItem(long row) {
    m_pPlayer->stop();
    m_pPreviewed = getItemAt(row);
    if (!m_pPreviewed) return;
    m_pPlayer->loadProject(createMusicPreviewXml(m_pPreviewed.get()));
    m_sOverlayText = m_pPreviewed->getName();
    m_pPlayer->play();
}

// Loads the first selected track, with the same preview project as previewItem, but leaves
// starting it to the player. Returns false, with nothing loaded, when no row is selected.
bool CSelectMusicDialog::onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) {
    const long row = firstSelected();
    if (row < 0) return false;
    peru::P<CMusicItem> item = getItemAt(row);
    if (!item) return false;
    m_pPreviewed = item;
    panel->loadProject(createMusicPreviewXml(item.get()));
    m_sOverlayText = item->getName();
    return true;
}

void CSelectMusicDialog::paintOverlay(wxDC& dc, const wxRect& renderArea) {
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(*wxNORMAL_FONT);
    const int height = dc.GetTextExtent(m_sOverlayText).GetHeight();
    // Centres the name vertically and then lifts it by 4 pixels, with 4 pixels of margin on the
    // left. In an area 40 high at y = 0, a text 16 high starts at (40 - 16) / 2 - 4 = 8.
    dc.DrawText(m_sOverlayText, renderArea.x + 4, renderArea.y + (renderArea.height - height) / 2 - 4);
}

// --- the slideshow's form ---

wxBEGIN_EVENT_TABLE(CSlideshowSelectMusicDialog, CSelectMusicDialog)
    EVT_BUTTON(XRCID("HelpButton"), CSlideshowSelectMusicDialog::onHelp)
    EVT_BUTTON(XRCID("AdjustToSlideshowButton"), CSlideshowSelectMusicDialog::onAdjustToSlideshow)
    EVT_UPDATE_UI(XRCID("AdjustToSlideshowButton"), CSlideshowSelectMusicDialog::onUpdateAdjust)
    EVT_UPDATE_UI(XRCID("MusicAdjustLabel"), CSlideshowSelectMusicDialog::onUpdateAdjust)
wxEND_EVENT_TABLE()

CSlideshowSelectMusicDialog::CSlideshowSelectMusicDialog(wxWindow* parent) : CSelectMusicDialog(parent) {
    if (wxWindow* panel = FindWindow(XRCID("CheckboxPanel"))) panel->Hide();
    // Closes the gap left by the hidden panel.
    Layout();
}

// The record and the slide count have to be set before the base class opens the dialog, because
// onAdjustToSlideshow reads them while it is open. A null record is allowed and turns that
// button's handler into a no-op.
bool CSlideshowSelectMusicDialog::run(CMusicManager* music, CSlideDuration* record, int slideCount) {
    m_pRecord = record;
    m_nSlideCount = slideCount;
    return CSelectMusicDialog::run(music);
}

void CSlideshowSelectMusicDialog::onHelp(wxCommandEvent&) {
    CRivazAdozezApp::getInstance()->showHelpTopic("med_CSlideshowSelectMusicDialog");
}

void CSlideshowSelectMusicDialog::onAdjustToSlideshow(wxCommandEvent&) {
    // Without a record there is nothing the timing dialog could edit.
    if (!m_pRecord) return;
    double total = 0.0;
    // Adds up the rows rather than the manager's tracks, so music added or removed since the
    // dialog opened counts before OK. Rows of 60, 90 and 30 seconds give 180.0, and missing files
    // count with their stored duration.
    for (long row = 0; row < m_pTrackList->GetItemCount(); ++row) total += getItemAt(row)->getDuration();
    auto* dialog = new CAdjustSlideDurationDialog(this, nullptr, total, m_nSlideCount);
    dialog->run(m_pRecord);
    dialog->Destroy();
}

void CSlideshowSelectMusicDialog::onUpdateAdjust(wxUpdateUIEvent& event) {
    // Serves the button and its label, so both are greyed out together while the list is empty.
    event.Enable(m_pTrackList->GetItemCount() >= 1);
}

}  // namespace med
