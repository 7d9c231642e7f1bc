// The frame's direct time-line work: stepping through a clip's frames, and
// what it does after the list itself changed (drags, resizes, a selected or
// a removed item).
#include <algorithm>

#include "appbase/wxutil/CommandEdge.h"
#include "editor/frame/SlideshowRivazAdozezFrame.h"
#include "editor/timeline/TrackListBox.h"
#include "engine/api/Preview.h"
#include "editor/media/DadirEzudivPanel.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlexoVideo.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace med {

namespace {

// The clip's readers deliver its frames at the display system's rate.
double frameDurationOf(CTrackListBoxVideoClipItem& clip) {
    peru::P<CReelforgeHandlerDisplaySystemInfo> display;
    if (const peru::P<CPlexoVideo> reader = clip.getFullSizeReader()) display = reader->getDisplaySystemInfo();
    if (!display) display = reelforgeHandler()->queryDisplayInfo();
    return display ? display->getFrameDuration() : 0.0;
}

}  // namespace

int CSlideshowRivazAdozezFrame::framesOfStepCommand(int id) {
    switch (id) {
        case kPreviousFrameId: return -1;
        case kNextFrameId: return 1;
        case kBackFramesId: return -15;
        case kForwardFramesId: return 15;
        default: return 0;
    }
}

void CSlideshowRivazAdozezFrame::stepFrames(int frames) {
    if (!m_pTrackList || !m_pEditor || frames == 0) return;
    const double now = m_pEditor->getPosition();
    const std::vector<peru::P<CTrackListBoxVideoItem>> items = m_pTrackList->getVideoItemsAt(now);
    if (items.empty()) return;
    auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(items.front().get());
    if (!clip) return;
    const double step = frameDurationOf(*clip);
    // A display system without a rate would leave the time where it is anyway.
    if (!(step > 0)) return;
    const double next = std::max(0.0, now + frames * step);
    showTime(next, true);
    m_pTrackList->setTimeMarker(1, m_pEditor->getPosition());
}

void CSlideshowRivazAdozezFrame::onStepFrames(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] { stepFrames(framesOfStepCommand(event.GetId())); });
}

void CSlideshowRivazAdozezFrame::refreshAfterListChange(bool moveEndMarker) {
    if (!m_pTrackList) return;
    // What the status bar counts may have changed with the list.
    if (moveEndMarker) updateStatusBar();
    const double total = m_pTrackList->getTotalDuration();
    if (m_pTrackList->isEditingEnabled() && total != 0) {
        const double now = m_pEditor ? m_pEditor->getPosition() : 0.0;
        showTime(std::min(now, total), true);
        if (moveEndMarker) m_pTrackList->setTimeMarker(2, total);
    } else {
        m_pTrackList->setTimeMarker(2, 0.0);
        if (m_pEditor) {
            m_pEditor->setItems({});
            m_pEditor->setDocument(nullptr);
        }
        m_pTrackList->setTimeMarker(0, -1.0);
        m_pTrackList->setTimeMarker(1, -1.0);
        checkCanProduce();
    }
    reelforge::IPreview* preview = m_pPlayerPanel ? m_pPlayerPanel->getPreview() : nullptr;
    if (!preview || preview->getPlayerState() != 1) m_pTrackList->setTimeMarker(0, -1.0);
    m_pTrackList->Refresh();
    if (m_pEditor) m_pEditor->refresh();
}

void CSlideshowRivazAdozezFrame::finishListEdit(bool select) {
    if (m_pPlayerPanel) m_pPlayerPanel->stop();
    markModified();
    if (m_pTrackList) m_pTrackList->Refresh();
    showTime(m_pEditor ? m_pEditor->getPosition() : 0.0, select);
}

void CSlideshowRivazAdozezFrame::onDragFinished(CDynamicRowListBox*, int, int, int) {
    wxutil::runCommand(this, [&] { finishListEdit(false); });
}

void CSlideshowRivazAdozezFrame::onResizeFinished(CDynamicRowListBox*, int, int, int) {
    wxutil::runCommand(this, [&] { finishListEdit(true); });
}

void CSlideshowRivazAdozezFrame::onItemSelected(CDynamicRowListBox*, CDynamicRowListBoxRowItem* item) {
    wxutil::runCommand(this, [&] {
        auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item);
        auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_pEditor);
        if (!subtitle || !m_pTrackList) return;
        m_pTrackList->clearSubtitleFlags();
        if (editor) {
            editor->deselectAll();
            editor->selectSubtitleItem(subtitle);
            editor->updateSubtitleElements();
        }
        m_pTrackList->Refresh();
    });
}

void CSlideshowRivazAdozezFrame::onItemRemoved(CDynamicRowListBox*, CDynamicRowListBoxRowItem* item) {
    auto& unchecked = m_addBatch.unchecked;
    const auto added =
        std::find_if(unchecked.begin(), unchecked.end(), [item](const auto& held) { return held.get() == item; });
    if (added != unchecked.end()) {
        // A picture just added whose file could not be opened: it leaves as
        // it came, without a change of its own.
        unchecked.erase(added);
        ++m_addBatch.failed;
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item))
            m_addBatch.notAdded.Add(picture->getFile().GetFullName());
    } else {
        m_bModified = true;
        m_bAutosavePending = true;
        updateTitle();
    }
    if (m_pPlayerPanel) m_pPlayerPanel->stop();
    // A removal inside an update is followed by the updater's own refresh.
    if (!m_pTrackList || m_pTrackList->isUpdating()) return;
    updateStatusBar();
    refreshAfterListChange(dynamic_cast<CTrackListBoxVideoItem*>(item) != nullptr);
}

void CSlideshowRivazAdozezFrame::onSelectionDeleted(CDynamicRowListBox*) {
    // The list's own key or menu: its removals came inside its update, so the
    // count, the end line and the editor are brought up to date here.
    wxutil::runCommand(this, [&] {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        refreshAfterListChange(true);
    });
}

}  // namespace med
