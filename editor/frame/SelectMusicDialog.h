// The slideshow's background-music dialog: an ordered list of music files,
// added through a file dialog or dropped (folders give their audio files),
// measured by the engine on a worker thread, and listened to in a player.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/thread.h>

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "editor/project/MusicManager.h"
#include "editor/media/DadirEzudivPanel.h"

class wxDropFilesEvent;
class wxListCtrl;
class wxListEvent;
class wxSizeEvent;
class wxUpdateUIEvent;

namespace med {

class CSlideDuration;
class IMediaInfoSource;

// The job that plays the item's file under the music-preview filter.
wxString createMusicPreviewXml(CMusicItem* item);

class CSelectMusicDialog : public wxDialog,
                           public mpl::IWXDadirEzudivListener,
                           public mpl::IReelforgeOverlayPainterListener {
public:
    static constexpr int kPlayerControls = 59;

    // Measures the files off the main thread, on a plain thread that addFiles
    // joins; touches no window.
    class CAddFilesThread {
    public:
        // The lists outlive the worker: it is joined before they go.
        CAddFilesThread(peru::ISignal* done, IMediaInfoSource* mediaInfo, reelforge::IDecoderProgress* progress,
                        const wxArrayString& paths, std::vector<peru::P<CMusicItem>>* readable,
                        std::vector<wxFileName>* failed);
        CAddFilesThread(const CAddFilesThread&) = delete;
        CAddFilesThread& operator=(const CAddFilesThread&) = delete;

        // Sets the done signal last.
        void run();
        // From addFiles when it goes early: no further file is measured.
        void cancel() { m_bCancelled.store(true); }

    private:
        std::atomic<bool> m_bCancelled{false};
        peru::P<peru::ISignal> m_pDone;
        peru::P<IMediaInfoSource> m_pMediaInfo;
        // Counted apart from the status window, which may be gone when the engine calls it.
        peru::P<reelforge::IDecoderProgress> m_pProgress;
        wxArrayString m_paths;
        std::vector<peru::P<CMusicItem>>* m_pReadable;
        std::vector<wxFileName>* m_pFailed;
    };

    explicit CSelectMusicDialog(wxWindow* parent);
    ~CSelectMusicDialog() override;

    virtual bool isMusicEnabled() = 0;

    // On OK the list replaces the manager's items.
    bool run(CMusicManager* music);
    // Measures the files and appends the readable ones; the others are named
    // in one message box.
    void addFiles(const wxArrayString& paths);

    // IWXDadirEzudivListener
    void onPositionChanged(mpl::CWXDadirEzudivPanel*, double, double) override {}
    bool onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) override;
    void onCloseRequested(mpl::CWXDadirEzudivPanel*) override {}
    // IReelforgeOverlayPainterListener
    void paintOverlay(wxDC& dc, const wxRect& renderArea) override;

    wxListCtrl* getTrackList() const { return m_pTrackList; }
    mpl::CWXDadirEzudivPanel* getPlayerPanel() const { return m_pPlayer; }
    const wxString& getOverlayText() const { return m_sOverlayText; }
    peru::P<CMusicItem> getPreviewedItem() const { return m_pPreviewed; }
    // The item row i shows; null outside the list.
    peru::P<CMusicItem> getItemAt(long row) const;
    void previewItem(long row);

protected:
    long addItemRow(long index, CMusicItem* item);
    void deselectAll();
    void fillList(CMusicManager* music);
    void applyToMusicManager(CMusicManager* music);
    void moveSelected(int delta);
    bool isSelected(long row) const;
    long firstSelected() const;

    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onAddMusic(wxCommandEvent& event);
    void onRemoveMusic(wxCommandEvent& event);
    void onMoveUp(wxCommandEvent& event);
    void onMoveDown(wxCommandEvent& event);
    void onRandom(wxCommandEvent& event);
    void onUpdateEnabled(wxUpdateUIEvent& event);
    void onUpdateRemove(wxUpdateUIEvent& event);
    void onUpdateRandom(wxUpdateUIEvent& event);
    void onUpdateMoveUp(wxUpdateUIEvent& event);
    void onUpdateMoveDown(wxUpdateUIEvent& event);
    void onTrackActivated(wxListEvent& event);
    void onSize(wxSizeEvent& event);
    void onDropFiles(wxDropFilesEvent& event);

    wxListCtrl* m_pTrackList = nullptr;
    // The list's items whose file is missing, by path: their rows give them
    // back whole, with the length and element their project held.
    std::map<wxString, peru::P<CMusicItem>> m_missingItems;
    peru::P<CMusicItem> m_pPreviewed;
    mpl::CWXDadirEzudivPanel* m_pPlayer = nullptr;
    wxString m_sOverlayText;

    wxDECLARE_EVENT_TABLE();
};

class CSlideshowSelectMusicDialog : public CSelectMusicDialog {
public:
    explicit CSlideshowSelectMusicDialog(wxWindow* parent);

    bool isMusicEnabled() override { return true; }
    // The record and slide count serve the adjust button.
    bool run(CMusicManager* music, CSlideDuration* record, int slideCount);

private:
    void onHelp(wxCommandEvent& event);
    void onAdjustToSlideshow(wxCommandEvent& event);
    void onUpdateAdjust(wxUpdateUIEvent& event);

    CSlideDuration* m_pRecord = nullptr;
    int m_nSlideCount = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
