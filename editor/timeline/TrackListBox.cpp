/*
 * Holds a time line of pictures, clips and transitions in one row and subtitles in another, below
 * a ruler as long as the picture row. Items come in through the add methods, directly or from a
 * project load by way of CProjectTrackList, which moves the calls to the main thread. Mouse
 * handlers record the modifier keys first, and snapTime and resizeStep then use them to choose
 * what a dragged or resized item snaps to. Thumbnails come from a resolver whose results return as
 * events through ProcessEvent. m_bHasContent decides whether a click counts as one on an empty
 * list, and paintContent draws the layers from back to front.
 */
#include "editor/timeline/TrackListBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/shell/MainThreadCall.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/TimeLabel.h"
#include "graphics/SkinManager.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/TextBitmap.h"

namespace med {

namespace {

// Start times arise from adding up lengths, so snapAmong compares them with this tolerance and not
// for exact equality.
constexpr double kSameTime = 0.0001;

// A lookup that throws gives the fallback, so the constructor can still set up its rows.
int skinHeight(const char* name, int fallback) {
    try {
        return CSkinManager::getInstance()->getBitmap(name)->getBitmap()->GetHeight();
    } catch (...) {
        return fallback;
    }
}

int skinWidth(const char* name, int fallback) {
    try {
        return CSkinManager::getInstance()->getBitmap(name)->getBitmap()->GetWidth();
    } catch (...) {
        return fallback;
    }
}

// Null when the skin lacks the picture: a missing picture leaves its layer
// out. A scaled or flipped picture lives as long as the answer.
peru::P<CSkinManagerBitmap> skinBitmap(const wxString& name, bool flipLeftRight = false,
                                       const wxSize& size = wxSize(-1, -1)) {
    try {
        return CSkinManager::getInstance()->getBitmap(name, false, flipLeftRight, size);
    } catch (...) {
        return nullptr;
    }
}

wxFont pointFont(int points) {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(points);
    return font;
}

// Both ends count: at time 5, the items 0-5 and 5-10 both contain it.
bool contains(const CDynamicRowListBoxRowItem& item, double time) {
    return item.getStartTime() <= time && item.getEndTime() >= time;
}

}  // namespace

CTrackListBox::CTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener)
    : CDynamicRowListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "CDynamicRowListBox"),
      m_pMenuListener(menuListener) {
    m_geometry.setZoom(1.0);
    {
        // The marker heads are as large as a time label.
        const std::unique_ptr<wxBitmap> label(makeTimeLabelBitmap(0.0));
        const wxSize size = label && label->IsOk() ? label->GetSize() : wxSize(-1, -1);
        // A lookup that throws leaves the marker pictures null; paintTimeMarkers checks them and
        // draws the bare line.
        try {
            m_pEditMarkerBitmap = CSkinManager::getInstance()->getBitmap("timeline_marking_edit.png", false, false, size);
            m_pPlayMarkerBitmap = CSkinManager::getInstance()->getBitmap("timeline_marking_play.png", false, false, size);
        } catch (...) {
        }
    }
    m_pSubtitleLabel.reset(makeTextBitmap(pointFont(16), wxColour(255, 255, 255, 255), 50,
                                          peru::localizeToWx("med.CTrackListBox.subtitle", "Subtitle")));
    m_pResolver = peru::makeObject<CTrackListBoxVideoItemResolver>(this);
    SetMinSize(wxSize(-1, kMinHeight));
    m_mousePos = wxDefaultPosition;
    // The default of m_nEdgeWidth doubles as the fallback.
    m_nEdgeWidth = skinWidth("strip_arrows_left.png", m_nEdgeWidth);
    m_pTimelineRow = peru::makeObject<CTrackListBoxTimelineRow>(this);
    m_pPictureRow = peru::makeObject<CDynamicRowListBoxRowImpl>();
    m_pPictureRow->setHeight(kPictureRowHeight);
    m_pPictureRow->setListBox(this);
    m_pSubtitleRow = peru::makeObject<CTrackListBoxSubtitleRow>();
    m_pSubtitleRow->setListBox(this);
    // The order of these calls fixes the row indices: ruler, spacer, pictures, spacer, subtitles,
    // spacer. kPictureRow, kSubtitleRow and the getRowTop calls in paintFilmStrip count on it, so
    // a row put in between would shift them.
    addRow(m_pTimelineRow);
    addRow(peru::makeObject<CDynamicRowListBoxRowSpacer>(skinHeight("strip_movie_top.png", 0) + 5));
    addRow(m_pPictureRow);
    addRow(peru::makeObject<CDynamicRowListBoxRowSpacer>(5));
    addRow(m_pSubtitleRow);
    addRow(peru::makeObject<CDynamicRowListBoxRowSpacer>(skinHeight("strip_movie_bottom.png", 0) + 5));
    m_pTimelineRow->setLength(m_pPictureRow->getEndTime());
    CDynamicRowListBox::updateScrollBar();
    setMultiLine(false);
    Bind(wxEVT_MENU, &CTrackListBox::onMenuAdd, this, kMenuAddId);
    Bind(wxEVT_MENU, &CTrackListBox::onMenuEdit, this, kMenuEditId);
}

CTrackListBox::~CTrackListBox() {
    // No thumbnail reaches a list that is gone.
    m_pResolver->setEventTarget(nullptr);
    m_pResolver->setFinishedHandler(nullptr);
    m_pResolver->clear();
    // The worker's item goes with the rows below, on this thread, not later
    // through the event loop, which may not run again.
    m_pResolver->join();
}

// A negative start appends the picture at the end of the row, while 0 is a real position. Unlike
// addVideoClipItem, this method asks for neither a layout nor a repaint itself.
peru::P<CTrackListBoxPictureItem> CTrackListBox::addPictureItem(const wxFileName& file, double duration,
                                                                double start) {
    m_geometry.invalidateLineCount();
    const double at = start >= 0.0 ? start : m_pPictureRow->getEndTime();
    auto item = peru::makeObject<CTrackListBoxPictureItem>(this, m_pResolver, m_pPictureRow.get(), file, at,
                                                           at + duration);
    m_pPictureRow->addItem(item);
    item->requestPreview();
    m_bHasContent = true;
    return item;
}

// Appends a clip at the end of the picture row and answers null when the file gives no
// information, no video decoder or no positive length. From a file of 30 seconds, an in-point of
// 10 leaves 20; a maxLength of 15 cuts that to 15, while 0 or less sets no limit. A negative
// in-point counts as 0.
peru::P<CTrackListBoxVideoClipItem> CTrackListBox::addVideoClipItem(const wxFileName& file, double startOffset,
                                                                    double maxLength,
                                                                    reelforge::IDecoderProgress* progress) {
    peru::P<CReelforgeHandlerMovieInfo> info =
        reelforgeHandler()->readMediaInfoEx(file.GetFullPath(), 64, 64, 0.0, 1, progress);
    if (!info || info->getVideoDecoder().empty() || !(info->getVideoDuration() > 0.0)) return nullptr;
    // What is left of the file after the in-point, at most the length asked for.
    double length = info->getVideoDuration() - std::max(startOffset, 0.0);
    // An in-point at or past the end of the file leaves nothing to play. The negated comparison
    // also turns away a NaN.
    if (!(length > 0.0)) return nullptr;
    if (maxLength > 0.0 && maxLength < length) length = maxLength;
    const double start = m_pPictureRow->getEndTime();
    auto item = peru::makeObject<CTrackListBoxVideoClipItem>(this, m_pResolver, m_pPictureRow.get(), file, start,
                                                             start + length);
    if (startOffset > 0.0) item->setInPoint(startOffset);
    m_pPictureRow->addItem(item);
    relayout();
    Refresh();
    m_bHasContent = true;
    return item;
}

// Keeps the place of a clip whose file cannot be read. Nothing is probed, so the length has to
// come from the caller and must be above 0. The item is marked before it joins the row, so it is
// not in the row unmarked.
peru::P<CTrackListBoxVideoClipItem> CTrackListBox::addMissingVideoClipItem(const wxFileName& file,
                                                                           double startOffset, double length) {
    if (!(length > 0.0)) return nullptr;
    const double start = m_pPictureRow->getEndTime();
    auto item = peru::makeObject<CTrackListBoxVideoClipItem>(this, m_pResolver, m_pPictureRow.get(), file, start,
                                                             start + length);
    if (startOffset > 0.0) item->setInPoint(startOffset);
    item->markMissing(true);
    m_pPictureRow->addItem(item);
    relayout();
    Refresh();
    m_bHasContent = true;
    return item;
}

// Puts the elements into one new document the size of the display area, so they form a single item
// on the time line. Neither start nor duration is checked here, and a negative start does not mean
// appending as it does for pictures.
peru::P<CTrackListBoxSubtitleItem> CTrackListBox::addSubtitleItem(
    const std::vector<peru::P<graphics::CGraphicElement>>& elements, double start, double duration) {
    auto document = graphics::newGraphicDocument();
    document->setContentBox(CRivazAdozezApp::getInstance()->getDisplayAreaRect());
    for (const auto& element : elements) document->add(element.get());
    auto item = peru::makeObject<CTrackListBoxSubtitleItem>(m_pSubtitleRow.get(), start, start + duration, document);
    m_pSubtitleRow->addItem(item);
    m_bHasContent = true;
    Refresh();
    return item;
}

peru::P<CTrackListBoxSubtitleItem> CTrackListBox::addSubtitleItem(graphics::CGraphicElement* element, double start,
                                                                  double duration) {
    return addSubtitleItem(std::vector<peru::P<graphics::CGraphicElement>>{element}, start, duration);
}

// Takes an item that exists already, unlike addSubtitleItem, which builds one.
void CTrackListBox::addSubtitleToRow(const peru::P<CTrackListBoxSubtitleItem>& item) {
    m_pSubtitleRow->addItem(item);
    m_bHasContent = true;
    Refresh();
}

// m_bHasContent stays as it was, even when this was the last subtitle.
void CTrackListBox::removeSubtitleFromRow(CTrackListBoxSubtitleItem* item) {
    m_pSubtitleRow->removeItem(item);
    Refresh();
}

void CTrackListBox::clearAll() {
    m_bHasContent = false;
    // The selection holds references of its own; left alone, it would keep removed items selected.
    m_selection.clear();
    m_pPictureRow->removeAllItems();
    m_pSubtitleRow->removeAllItems();
    rebuildLines();
    relayout();
    Refresh();
}

// Cuts the subtitles to a movie of the given length. With length 20, one at 15-25 then ends at 20,
// one at 20-24 goes and one at 10-18 stays as it is.
void CTrackListBox::trimSubtitles(double length) {
    // Backwards, because removing an item moves the ones behind it down by one index.
    for (int i = m_pSubtitleRow->getItemCount() - 1; i >= 0; --i) {
        const peru::P<CDynamicRowListBoxRowItem> item = m_pSubtitleRow->getItem(i);
        if (!(item->getEndTime() > length)) continue;
        if (item->getStartTime() >= length)
            removeItemAt(kSubtitleRow, i);
        else
            item->setEndTime(length);
    }
}

// The first match in row order decides. Null can mean two things: no transition at this time, or
// one that has no plug-in.
peru::P<CPluginItem> CTrackListBox::getTransitionAt(double time) const {
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) {
        const auto item = m_pPictureRow->getItem(i);
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(item.get()))
            if (contains(*transition, time)) return transition->getTransition();
    }
    return nullptr;
}

std::vector<peru::P<CTrackListBoxSubtitleItem>> CTrackListBox::getSubtitlesAt(double time) const {
    std::vector<peru::P<CTrackListBoxSubtitleItem>> found;
    for (int i = 0; i < m_pSubtitleRow->getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxSubtitleItem*>(m_pSubtitleRow->getItem(i).get()))
            if (contains(*item, time)) found.emplace_back(item);
    return found;
}

std::vector<peru::P<CTrackListBoxVideoItem>> CTrackListBox::getVideoItemsAt(double time) const {
    std::vector<peru::P<CTrackListBoxVideoItem>> found;
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxVideoItem*>(m_pPictureRow->getItem(i).get()))
            if (contains(*item, time)) found.emplace_back(item);
    return found;
}

int CTrackListBox::countPictureItems() const {
    int count = 0;
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i)
        count += dynamic_cast<CTrackListBoxPictureItem*>(m_pPictureRow->getItem(i).get()) ? 1 : 0;
    return count;
}

// Brings the missing marks in line with the disk and answers the absent files in time line order.
// A file that is gone marks its item; one that has come back clears the mark and the pictures made
// meanwhile. An item present before and now is left untouched, so its thumbnails are not made
// again.
wxArrayString CTrackListBox::findMissingFiles() {
    std::vector<CTrackListBoxVideoItem*> items;
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxVideoItem*>(m_pPictureRow->getItem(i).get())) items.push_back(item);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto* a, const auto* b) { return a->getStartTime() < b->getStartTime(); });
    wxArrayString missing;
    for (CTrackListBoxVideoItem* item : items) {
        if (!item->getFile().FileExists()) {
            item->markMissing(true);
            missing.Add(item->getFile().GetFullPath());
            continue;
        }
        if (!item->isMissing()) continue;
        auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item);
        auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item);
        // Without its readers the clip knows nothing of its file: it stays
        // as its project held it until the project is opened again.
        if (clip && !clip->getFullSizeReader()) continue;
        // The mark goes first, then what was drawn under it, and the new preview is requested last
        // so that the clearing cannot discard it.
        item->markMissing(false);
        item->clearThumbnails();
        item->clearCachedBitmap();
        if (picture) picture->requestPreview();
    }
    return missing;
}

int CTrackListBox::countVideoClipItems() const {
    int count = 0;
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i)
        count += dynamic_cast<CTrackListBoxVideoClipItem*>(m_pPictureRow->getItem(i).get()) ? 1 : 0;
    return count;
}

bool CTrackListBox::isSinglePictureSelected() const {
    return m_selection.size() == 1 && dynamic_cast<CTrackListBoxPictureItem*>(m_selection[0].get());
}

bool CTrackListBox::isSingleVideoClipSelected() const {
    return m_selection.size() == 1 && dynamic_cast<CTrackListBoxVideoClipItem*>(m_selection[0].get());
}

bool CTrackListBox::isSingleSubtitleSelected() const {
    return m_selection.size() == 1 && dynamic_cast<CTrackListBoxSubtitleItem*>(m_selection[0].get());
}

// 0 is the play marker, 1 the edit marker and 2 the third. Another number changes no marker but
// still repaints, and getTimeMarker answers -1 for it.
void CTrackListBox::setTimeMarker(int which, double time) {
    if (which == 0) m_dPlayMarker = time;
    if (which == 1) m_dEditMarker = time;
    if (which == 2) m_dThirdMarker = time;
    Refresh();
}

double CTrackListBox::getTimeMarker(int which) const {
    return which == 0 ? m_dPlayMarker : which == 1 ? m_dEditMarker : which == 2 ? m_dThirdMarker : -1.0;
}

// Finds the start time nearest to t on one side: at or after t when c is set, at or before it
// otherwise. Starts that equal b are passed over. With items at 0-5, 5-10 and 10-15 and t = 7, c
// false gives 5; c true gives 10, unless b is 10. If nothing fits, the answer is 0.0 with found
// false, so a caller that must tell this from a real 0 has to look at found.
double CTrackListBox::snapAmong(const IDynamicRowListBoxRow& row, double t, double b, bool c, bool& found) {
    double best = DBL_MAX, result = 0.0, latestEnd = 0.0;
    bool hasEnd = false;
    found = false;
    for (int i = 0; i < row.getItemCount(); ++i) {
        const auto item = row.getItem(i);
        // Items that cannot be selected offer neither a start nor an end to snap to.
        if (!item->isSelectable()) continue;
        if (item->getEndTime() > latestEnd) {
            latestEnd = item->getEndTime();
            hasEnd = true;
        }
        if (std::fabs(item->getStartTime() - b) < kSameTime) continue;
        const double distance = c ? item->getStartTime() - t : t - item->getStartTime();
        if (distance >= 0.0 && distance < best) {
            best = distance;
            result = item->getStartTime();
            found = true;
        }
    }
    // The end of the last item is a target too, but only for a t at or behind it, and in both
    // directions. With items up to 15 and t = 16, it lies 1 away and beats the start at 10.
    if (hasEnd && std::fabs(latestEnd - b) >= kSameTime && t - latestEnd >= 0.0 && t - latestEnd < best) {
        result = latestEnd;
        found = true;
    }
    return result;
}

int CTrackListBox::snappingRow() const {
    if (isDragging()) return m_drag.nRow;
    if (isResizing()) return m_resize.nRow;
    // Outside a drag or resize, the 0 matches neither row in snapTime, which then answers a free
    // time.
    return 0;
}

// Pictures snap to other pictures without a key. A subtitle snaps when a key is held: Control for
// starts in the picture row, Alt for subtitles, Shift for the edit marker, tested in that order.
// With no key it follows the pointer.
double CTrackListBox::snapTime(double t, double b, bool c) {
    const int row = snappingRow();
    bool found = false;
    if (row == kPictureRow) return snapAmong(*m_pPictureRow, t, b, c, found);
    if (row == kSubtitleRow) {
        if (m_keys.ControlDown()) return snapAmong(*m_pPictureRow, t, b, c, found);
        if (m_keys.AltDown()) return snapAmong(*m_pSubtitleRow, t, b, c, found);
        if (m_keys.ShiftDown()) return m_dEditMarker;
    }
    // The grab offset is in pixels and becomes time through the zoom: at zoom 25, an offset of -50
    // turns 10 into 8. A zoom of 0 would divide by zero, and a resize has no grab offset to apply.
    const double offset = isResizing() || getZoom() == 0.0 ? 0.0 : m_drag.ptOffset.x / getZoom();
    return std::max(t + offset, 0.0);
}

void CTrackListBox::updateScrollBar() {
    // The ruler takes its new length before the base works with the rows; relayout does the same.
    m_pTimelineRow->setLength(m_pPictureRow->getEndTime());
    CDynamicRowListBox::updateScrollBar();
}

void CTrackListBox::relayout() {
    m_pTimelineRow->setLength(m_pPictureRow->getEndTime());
    CDynamicRowListBox::relayout();
}

// Wrapped in an update so that the whole selection is removed as one change. endUpdate comes last
// because a derived list may lay out again in it.
void CTrackListBox::deleteSelectedItems() {
    beginUpdate();
    // A copy, since the selection does not outlast the base call. It also keeps the removed items
    // alive until their thumbnail requests are cancelled.
    const auto selected = m_selection;
    CDynamicRowListBox::deleteSelectedItems();
    for (const auto& item : selected)
        if (auto* video = dynamic_cast<CTrackListBoxVideoItem*>(item.get())) m_pResolver->cancel(video);
    // Subtitles do not count as content here: with the picture row empty, the flag falls even if
    // some are left.
    m_bHasContent = m_pPictureRow->getItemCount() > 0;
    endUpdate();
}

// Takes in the picture row, its transitions included, and leaves the subtitles out.
void CTrackListBox::selectAll() {
    m_selection.clear();
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) m_selection.push_back(m_pPictureRow->getItem(i));
    Refresh();
}

// The picture row alone sets the length; a subtitle that reaches further does not extend it.
double CTrackListBox::getTotalDuration() { return m_pPictureRow->getEndTime(); }

void CTrackListBox::getLineRange(double from, double to, double& first, double& next) {
    m_pPictureRow->getItemSpan(from, to, first, next);
}

// Closes the gap that a removed item leaves, except among subtitles, which keep their times. With
// items at 0-5, 5-9 and 9-12, removing the middle one moves the last to 5-8. For the other rows,
// index must name an existing item, because that item is read before the base is called.
void CTrackListBox::removeItemAt(int row, int index) {
    const auto& rows = getRows();
    if (row != kSubtitleRow && row >= 0 && row < int(rows.size())) {
        const peru::P<IDynamicRowListBoxRow> owner = rows[size_t(row)];
        const peru::P<CDynamicRowListBoxRowItem> item = owner->getItem(index);
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get())) m_pResolver->cancel(clip);
        // Start and length are taken before the loop and the removal, while the item is still in
        // its row.
        const double start = item->getStartTime();
        const double length = item->getDuration();
        for (int i = 0; i < owner->getItemCount(); ++i) {
            const auto other = owner->getItem(i);
            if (other->getStartTime() > start) {
                other->setStartTime(other->getStartTime() - length);
                other->setEndTime(other->getEndTime() - length);
            }
        }
        // The item itself is still counted here, so more than 1 means that something remains after
        // the removal.
        if (dynamic_cast<CTrackListBoxVideoItem*>(item.get())) m_bHasContent = owner->getItemCount() > 1;
    }
    CDynamicRowListBox::removeItemAt(row, index);
}

// Applies the drop while m_drag still describes the drag, and lets the base end it last. A
// cancelled drag changes no times.
void CTrackListBox::endDrag(bool cancelled) {
    if (!cancelled && isDragging()) {
        std::vector<peru::P<CDynamicRowListBoxRowItem>> dragged = m_drag.items;
        std::stable_sort(dragged.begin(), dragged.end(),
                         [](const auto& a, const auto& b) { return a->getStartTime() < b->getStartTime(); });
        // The first dragged item leads: its own start is passed over, so a snapped drop lands on
        // another item's edge.
        const double drop = snapTime(positionToTime(m_mousePos.x, m_mousePos.y), dragged.front()->getStartTime(), false);
        if (m_drag.nRow == kPictureRow) {
            const auto isDragged = [&](const CDynamicRowListBoxRowItem* item) {
                return std::any_of(dragged.begin(), dragged.end(), [item](const auto& d) { return d.get() == item; });
            };
            // Collects the videos that stay. Transitions are left out, so unless dragged
            // themselves they are gone after a drop in this row; CSlideshowTrackListBox puts new
            // ones in afterwards.
            std::vector<peru::P<CDynamicRowListBoxRowItem>> order;
            size_t insertAt = 0;
            bool anyBefore = false;
            for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) {
                const auto item = m_pPictureRow->getItem(i);
                if (!dynamic_cast<CTrackListBoxVideoItem*>(item.get())) continue;
                if (!isDragged(item.get())) order.push_back(item);
                // The dragged items go behind the last one that ends by the drop time. With A 0-5,
                // B 5-10 and C 10-15, dropping C at 5 finds A ending in time, so insertAt is 1 and
                // the order becomes A, C, B. A dragged item that ends in time counts too, but adds
                // nothing to order.
                if (item->getEndTime() <= drop) {
                    insertAt = order.size();
                    anyBefore = true;
                }
            }
            // 0 stands for the front, and is also what snapTime answers when it finds nothing to
            // snap to. A later drop that no item ends before goes to the back.
            if (drop == 0.0)
                insertAt = 0;
            else if (!anyBefore)
                insertAt = order.size();
            order.insert(order.begin() + std::ptrdiff_t(insertAt), dragged.begin(), dragged.end());
            // order holds references to the items that return to the row, so they outlive the
            // emptying.
            m_pPictureRow->removeAllItems();
            double position = 0.0;
            for (const auto& item : order) {
                const double length = item->getDuration();
                item->setStartTime(position);
                item->setEndTime(position + length);
                m_pPictureRow->addItem(item);
                // Leaves 1 second between items: lengths of 5, 5 and 5 give starts at 0, 6 and 12.
                position += length + 1.0;
            }
            m_pPictureRow->sortItems();
        } else if (m_drag.nRow == kSubtitleRow) {
            // One shift for the whole group keeps its spacing: items at 10 and 14 dropped at 7
            // land at 7 and 11.
            const double shift = drop - dragged.front()->getStartTime();
            for (const auto& item : dragged) {
                // Taken before the start moves, because the new end is computed from it.
                const double length = item->getDuration();
                item->setStartTime(item->getStartTime() + shift);
                item->setEndTime(item->getStartTime() + length);
            }
            // Lanes depend on where subtitles overlap, so they are assigned once the whole group
            // has its new times.
            m_pSubtitleRow->assignLanes();
        }
    }
    CDynamicRowListBox::endDrag(cancelled);
}

// Moves one edge of the item to the pointer or to a snap target, then holds it within the limits.
// It shares snapTime's keys but calls snapAmong directly, because it must know whether a target
// was found.
void CTrackListBox::resizeStep() {
    if (!m_resize.pItem) return;
    // Limits of 0 or less, like these defaults, count as no limit.
    double minDuration = -1.0, maxDuration = -1.0;
    if (m_pResizeListener)
        m_pResizeListener->getResizeLimits(this, m_resize.nRow, m_resize.nItem, minDuration, maxDuration);
    const double pointer = positionToTime(m_mousePos.x, m_mousePos.y);
    const bool endEdge = !m_bResizeStart;
    // With nothing to snap to, the edge follows the pointer: 0.0 would
    // collapse it.
    double t = pointer;
    const int row = m_resize.nRow;
    bool found = true;
    if (row == kPictureRow || (row == kSubtitleRow && (m_keys.ControlDown() || m_keys.AltDown()))) {
        const IDynamicRowListBoxRow& among =
            row == kSubtitleRow && !m_keys.ControlDown() ? static_cast<IDynamicRowListBoxRow&>(*m_pSubtitleRow)
                                                         : static_cast<IDynamicRowListBoxRow&>(*m_pPictureRow);
        // An end edge looks forward for the next start, a start edge backward for the previous
        // one. The -1.0 matches no start from 0 on, so none is passed over.
        const double snapped = snapAmong(among, pointer, -1.0, endEdge, found);
        if (found) t = snapped;
    } else if (row == kSubtitleRow && m_keys.ShiftDown()) {
        t = m_dEditMarker;
    }
    CDynamicRowListBoxRowItem* item = m_resize.pItem.get();
    if (!endEdge) {
        const double end = item->getEndTime();
        // The start stays at least 1 second ahead of the end and not below 0. For an item ending
        // at 20, a pointer at 19.5 gives 19; with a maximum of 5, a pointer at 8 gives 15. The
        // maximum is applied last and wins if the limits conflict.
        t = std::max(std::min(t, end - 1.0), 0.0);
        if (minDuration > 0) t = std::min(t, end - minDuration);
        if (maxDuration > 0) t = std::max(t, end - maxDuration);
        item->setStartTime(t);
    } else {
        const double start = item->getStartTime();
        // The end stays 1 second behind the start unless the pictures end sooner. For an item
        // starting at 10 on a time line of 30 with a maximum of 12, a pointer at 40 becomes 30 and
        // then 22. Here the minimum comes last and may reach past the end of the pictures.
        t = std::max(t, start + 1.0);
        t = std::min(t, getTotalDuration());
        if (maxDuration > 0) t = std::min(t, start + maxDuration);
        if (minDuration > 0) t = std::max(t, start + minDuration);
        item->setEndTime(t);
    }
}

void CTrackListBox::endResize(bool cancelled) {
    // Worked out before the base call, which ends the resize that m_resize describes.
    const bool subtitle = !cancelled && m_resize.pItem && m_resize.nRow == kSubtitleRow;
    CDynamicRowListBox::endResize(cancelled);
    if (subtitle) m_pSubtitleRow->assignLanes();
}

void CTrackListBox::onMouseMove(wxMouseEvent& event) {
    // Recorded before the base runs, so snapping during this event sees the keys held now.
    m_keys = event;
    CDynamicRowListBox::onMouseMove(event);
    // After the base call, so that the hand of an empty list replaces whatever cursor the base
    // chose.
    if (!m_bHasContent) {
        SetCursor(wxCursor(wxCURSOR_HAND));
        m_stockCursor = wxCURSOR_HAND;
    }
}

void CTrackListBox::onLeftDown(wxMouseEvent& event) {
    m_keys = event;
    CDynamicRowListBox::onLeftDown(event);
    if (!m_bHasContent && m_pEmptyClickListener) m_pEmptyClickListener->onEmptyClick(this);
}

// Takes the resolver's results off the event stream. The type is checked after the number, so an
// unrelated event that shares an id still goes to the base. getItem may answer null, and then
// there is nothing left to update.
bool CTrackListBox::ProcessEvent(wxEvent& event) {
    if (event.GetId() == CTrackListBoxVideoItemResolver::kThumbnailsEventId) {
        if (auto* thumbnails = dynamic_cast<CTrackListBoxItemResolverCommandEvent*>(&event)) {
            if (auto item = thumbnails->getItem()) item->onThumbnailsResolved(*thumbnails);
            event.Skip();
            return true;
        }
    }
    if (event.GetId() == CTrackListBoxVideoItemResolver::kPictureFailedEventId) {
        if (auto* failed = dynamic_cast<CTrackListBoxPictureFailedEvent*>(&event)) {
            if (const auto item = failed->getItem()) {
                m_pResolver->addFailedName(item->getFile().GetFullName());
                // A picture that failed to load leaves the list; its name is handed to the
                // resolver first. The local reference keeps the item alive during the removal.
                removeItem(item.get());
            }
            return true;
        }
    }
    return CDynamicRowListBox::ProcessEvent(event);
}

// ---- context menu commands

void CTrackListBox::onMenuAdd(wxCommandEvent&) {
    // The time comes from where the menu was opened, since the pointer has moved on to the menu
    // entry by now.
    if (m_pMenuListener) m_pMenuListener->onAddAtTime(positionToTime(m_contextPos.x, m_contextPos.y));
}

void CTrackListBox::onMenuEdit(wxCommandEvent&) {
    if (m_pMenuListener) m_pMenuListener->onEditItem();
}

// ---- painting

void CTrackListBox::paintContent(wxDC& dc) {
    CSkinManager* skin = CSkinManager::getInstance();
    const wxSize client = GetClientSize();
    dc.GradientFillLinear(wxRect(wxPoint(0, 0), client), skin->getColour(0), skin->getColour(1), wxDOWN);
    paintFilmStrip(dc);
    CDynamicRowListBox::paintContent(dc);
    paintSnapGuides(dc);
    paintTimeMarkers(dc);
    paintPointerTime(dc);
    paintKeyLegend(dc);
    paintEmptyText(dc);
}

void CTrackListBox::paintFilmStrip(wxDC& dc) {
    const double end = m_pPictureRow->getEndTime();
    if (end == 0.0) return;
    CSkinManager* skin = CSkinManager::getInstance();
    peru::P<CSkinManagerBitmap> middle, left, leftMark, right, rightMark;
    try {
        middle = skin->getFilmStrip(m_bSmallStrip);
        left = skin->getFilmStripLeftEnd(m_bSmallStrip);
        leftMark = skin->getFilmStripLeftEndMark(m_bSmallStrip);
        right = skin->getFilmStripRightEnd(m_bSmallStrip);
        rightMark = skin->getFilmStripRightEndMark(m_bSmallStrip);
    } catch (...) {
        // The strip is drawn with its five pieces or not at all.
        return;
    }
    const wxBitmap& piece = *middle->getBitmap();
    // A piece without width would keep the tiling loop below from ever advancing.
    if (piece.GetWidth() <= 0) return;
    const wxSize client = GetClientSize();
    const int height = m_geometry.getLineHeight();
    const bool multi = isMultiLine();
    const int lines = getLineCount();
    const std::vector<CRowListGeometry::Line> table = multi ? m_geometry.getLines() : std::vector<CRowListGeometry::Line>();
    for (int i = 0; i < lines; ++i) {
        const int y = multi ? i * height - getScrollOffset() : 0;
        // Lines wholly above or below the window are skipped.
        if (y + height < 0 || y > client.GetHeight()) continue;
        const bool last = i == lines - 1;
        const double lineStart = multi && size_t(i) < table.size() ? table[size_t(i)].first : 0.0;
        // On a single line the horizontal shift sits in the time matrix. Wrapped lines start at a
        // fixed margin and scroll vertically, through y.
        const double x0 = multi ? double(kTimeMargin) : getTimeMatrix(true).m[12];
        const int ys = getRowTop(1) + 5 + y;
        // Where the tiles may stop. A single line follows the end of the pictures; the last of
        // several lines ends with its own part of them, provided the table covers each line. The
        // others run on to near the right side of the window.
        double xe;
        if (!multi)
            xe = end * getZoom() + x0;
        else if (last && int(table.size()) == lines)
            xe = (end - lineStart) * getZoom() + rightMark->getBitmap()->GetWidth();
        else
            xe = client.GetWidth() + x0 - m_geometry.getScrollBarThickness() - 60;
        const wxBitmap& head = *(i == 0 ? leftMark : left)->getBitmap();
        dc.DrawBitmap(head, int(x0) - head.GetWidth(), ys, true);
        int x = int(x0);
        // Tiles are drawn whole, up to one past the end, and x is left where the right end piece
        // goes. With x0 = 10, pieces of 100 and xe = 300, tiles stand at 10, 110, 210 and 310 and
        // the end piece at 410.
        for (; x < xe + piece.GetWidth(); x += piece.GetWidth()) dc.DrawBitmap(piece, x, ys, true);
        if (m_bShowSubtitleLabel && m_pSubtitleLabel && m_pSubtitleLabel->IsOk()) {
            const int band = m_pSubtitleRow->getHeight();
            dc.DrawBitmap(*m_pSubtitleLabel, int(x0) + 4,
                          getRowTop(3) + y + (band - m_pSubtitleLabel->GetHeight()) / 2, true);
        }
        dc.DrawBitmap(*(last ? rightMark : right)->getBitmap(), x, ys, true);
    }
}

void CTrackListBox::paintSnapGuides(wxDC& dc) {
    if (!isDragging()) return;
    const bool keyDown = m_keys.ControlDown() || m_keys.ShiftDown() || m_keys.AltDown();
    // A subtitle dragged without a key moves freely, so there is no snap target to show.
    if (!(m_drag.nRow == kPictureRow || (m_drag.nRow == kSubtitleRow && keyDown))) return;
    const auto topPicture = skinBitmap("strip_movie_marking_top.png");
    const auto bottomPicture = skinBitmap("strip_movie_marking_bottom.png");
    if (!topPicture || !bottomPicture) return;
    const wxBitmap* top = topPicture->getBitmap();
    const wxBitmap* bottom = bottomPicture->getBitmap();
    const double t = snapTime(positionToTime(m_mousePos.x, m_mousePos.y), m_drag.items.front()->getEndTime(), false);
    const int height = m_geometry.getLineHeight();
    // A time can have more than one position, so guides and markers are drawn at each of them.
    for (const wxPoint& p : timeToPositions(t)) {
        const int x = p.x - top->GetWidth() / 2;
        dc.DrawBitmap(*top, x, p.y + 20, true);
        dc.DrawBitmap(*bottom, x, height + p.y - 20, true);
    }
}

// A marker is hidden by its value: play and third markers show above 0, while the edit marker
// shows from 0 on, given that the list has content. The pen found in the device context is put
// back at the end.
void CTrackListBox::paintTimeMarkers(wxDC& dc) {
    CSkinManager* skin = CSkinManager::getInstance();
    const int height = m_geometry.getLineHeight();
    const wxPen previous = dc.GetPen();
    if (m_dPlayMarker > 0.0) {
        wxPen pen = previous;
        pen.SetColour(skin->getColour(5));
        for (const wxPoint& p : timeToPositions(m_dPlayMarker)) {
            dc.SetPen(pen);
            dc.DrawLine(p.x, p.y + 2, p.x, height + p.y);
            if (m_pPlayMarkerBitmap) dc.DrawBitmap(*m_pPlayMarkerBitmap->getBitmap(), p.x + 1, p.y + 3, true);
        }
    }
    if (m_dEditMarker >= 0.0 && m_bHasContent) {
        wxPen pen = previous;
        pen.SetColour(skin->getColour(6));
        for (const wxPoint& p : timeToPositions(m_dEditMarker)) {
            dc.SetPen(pen);
            dc.DrawLine(p.x, p.y + 1, p.x, height + p.y - 1);
            if (m_pEditMarkerBitmap) dc.DrawBitmap(*m_pEditMarkerBitmap->getBitmap(), p.x + 1, p.y + 2, true);
        }
    }
    if (m_dThirdMarker > 0.0) {
        dc.SetPen(*wxRED_PEN);
        for (const wxPoint& p : timeToPositions(m_dThirdMarker)) dc.DrawLine(p.x, p.y, p.x, height + p.y);
    }
    dc.SetPen(previous);
}

// Shows the time under the pointer, and only over the ruler with no press or drag in progress. The
// time is held at 0 for a pointer left of the start.
void CTrackListBox::paintPointerTime(wxDC& dc) {
    if (!m_bHasContent || !m_bMouseInside || m_pressed.pItem || isDragging() || m_mousePos == wxDefaultPosition)
        return;
    if (rowAt(m_mousePos.y) != kTimelineRow) return;
    const double t = std::max(positionToTime(m_mousePos.x, m_mousePos.y), 0.0);
    const std::unique_ptr<wxBitmap> label(makeTimeLabelBitmap(t));
    if (!label || !label->IsOk()) return;
    const wxSize boxed(label->GetWidth() + 8, label->GetHeight() + 8);
    // At 96 dots per inch the background keeps its own size; otherwise it is scaled to the label
    // with 4 pixels on each side.
    const bool natural = wxMemoryDC().GetPPI().GetWidth() == 96;
    const auto backgroundPicture = skinBitmap("timeline_marking_select.png", false, natural ? wxSize(-1, -1) : boxed);
    const wxBitmap* background = backgroundPicture ? backgroundPicture->getBitmap() : nullptr;
    const int height = m_geometry.getLineHeight();
    for (const wxPoint& p : timeToPositions(t)) {
        dc.SetPen(*wxRED_PEN);
        dc.DrawLine(p.x, p.y, p.x, height + p.y - 1);
        const int top = p.y + 3;
        // The box normally hangs left of the line. With a background 50 wide, a line at 60 puts it
        // at 10, while a line at 40 leaves no room and takes the mirrored picture on the right.
        if (background && p.x - background->GetWidth() > 2) {
            const int left = p.x - background->GetWidth();
            dc.DrawBitmap(*background, left, top, true);
            dc.DrawBitmap(*label, left + 4, top + (background->GetHeight() - label->GetHeight()) / 2, true);
        } else {
            // Too near the left edge: the label goes right of its line.
            if (const auto mirrored = skinBitmap("timeline_marking_select.png", true, boxed))
                dc.DrawBitmap(*mirrored->getBitmap(), p.x, top, true);
            dc.DrawBitmap(*label, p.x + 2, top + 4, true);
        }
    }
}

// Names the snap keys while a subtitle is dragged or resized, which is when snapTime and
// resizeStep heed them.
void CTrackListBox::paintKeyLegend(wxDC& dc) {
    const bool subtitleDrag = isDragging() && m_drag.nRow == kSubtitleRow;
    const bool subtitleResize = isResizing() && m_resize.nRow == kSubtitleRow;
    if (!subtitleDrag && !subtitleResize) return;
    const wxSize client = GetClientSize();
    // A bitmap cannot be made without a width.
    if (client.GetWidth() <= 0) return;
    constexpr int kHeight = 20;
    wxBitmap legend(client.GetWidth(), kHeight, 32);
    {
        // The inner block ends the memory context before the bitmap is converted, since the bitmap
        // must no longer be selected into it by then.
        wxMemoryDC mdc(legend);
        mdc.SetBackground(*wxRED_BRUSH);
        mdc.Clear();
        mdc.SetFont(*wxNORMAL_FONT);
        mdc.SetTextForeground(*wxWHITE);
        graphics::CSkinManager* keys = graphics::CSkinManager::getInstance();
        int x = 1;
        // Both helpers draw at x and answer the width used, and the caller moves x on. A key
        // picture that cannot be had is skipped with a width of 0.
        const auto image = [&](const char* name) {
            const wxBitmap* cap = keys->getBitmap(name, true);
            if (!cap || !cap->IsOk()) return 0;
            mdc.DrawBitmap(*cap, x, (kHeight - cap->GetHeight()) / 2, true);
            return cap->GetWidth();
        };
        const auto text = [&](const char* key, const char* fallback) {
            const wxString words = peru::localizeToWx(key, fallback);
            const wxSize extent = mdc.GetTextExtent(words);
            mdc.DrawText(words, x, (kHeight - extent.GetHeight()) / 2);
            return extent.GetWidth();
        };
        x += image("KEY_CONTROL") + 3;
        x += text("med.CTrackListBox.hint.snapstartpoint", "Snap to the starttime of an item") + 10;
        x += image("KEY_SHIFT") + 3;
        x += text("med.CTrackListBox.hint.snapeditmarking", "Snap to the current frame in editor") + 10;
        x += image("KEY_ALT") + 3;
        text("med.CTrackListBox.hint.snapsubtitle", "Snap to the startpoint of a subtitle");
    }
    wxImage translucent = legend.ConvertToImage();
    if (!translucent.HasAlpha()) translucent.InitAlpha();
    // One opacity for the whole bar, text included: 150 of 255, so the time line shows through.
    std::fill_n(translucent.GetAlpha(), size_t(translucent.GetWidth()) * size_t(translucent.GetHeight()),
                static_cast<unsigned char>(150));
    // With a single line the scroll bar lies along the bottom and the legend sits above it. At a
    // client height of 200 and a bar of 12, it starts at 168.
    const int bar = isMultiLine() ? 0 : m_geometry.getScrollBarThickness();
    dc.DrawBitmap(wxBitmap(translucent), 0, client.GetHeight() - bar - kHeight, true);
}

// The text shows whenever m_sEmptyText is set, without regard to m_bHasContent. It is fitted to
// the client width less 4 pixels on each side.
void CTrackListBox::paintEmptyText(wxDC& dc) {
    if (m_sEmptyText.empty()) return;
    const wxSize client = GetClientSize();
    const wxFont font = pointFont(20);
    const wxString fitted = graphics::CTextFitter(font).fitText(m_sEmptyText, client.GetWidth() - 8);
    const std::unique_ptr<wxBitmap> hint(makeOutlinedTextBitmap(font, 150, fitted));
    if (!hint || !hint->IsOk()) return;
    dc.DrawBitmap(*hint, (client.GetWidth() - hint->GetWidth()) / 2, (client.GetHeight() - hint->GetHeight()) / 2,
                  true);
}

// Shows which way the list scrolls by itself during a drag or resize: 1 is right, -1 left, 2 down
// and -2 up. The arrow is centred on that side, 1 pixel from the edge; another value draws
// nothing.
void CTrackListBox::paintScrollHints(wxDC& dc) {
    if (!isDragging() && !isResizing()) return;
    const wxSize client = GetClientSize();
    const int direction = getAutoScrollDirection();
    const char* name = direction == 1    ? "strip_arrows_right.png"
                       : direction == 2  ? "strip_arrows_bottom.png"
                       : direction == -2 ? "strip_arrows_top.png"
                       : direction == -1 ? "strip_arrows_left.png"
                                         : nullptr;
    const auto arrowPicture = name ? skinBitmap(name) : nullptr;
    if (!arrowPicture) return;
    const wxBitmap* arrow = arrowPicture->getBitmap();
    const int w = arrow->GetWidth(), h = arrow->GetHeight();
    if (direction == 1) dc.DrawBitmap(*arrow, client.GetWidth() - w - 1, (client.GetHeight() - h) / 2, true);
    if (direction == 2) dc.DrawBitmap(*arrow, (client.GetWidth() - w) / 2, client.GetHeight() - h - 1, true);
    if (direction == -2) dc.DrawBitmap(*arrow, (client.GetWidth() - w) / 2, 1, true);
    if (direction == -1) dc.DrawBitmap(*arrow, 1, (client.GetHeight() - h) / 2, true);
}

// ---- what a project load adds

peru::P<IPictureTrackItem> CTrackListBox::CProjectTrackList::addPictureItem(const wxFileName& file, double duration,
                                                                         double position) {
    // The lambda refers to this call's arguments by reference, which works because the call waits
    // for the result it returns. The methods below do the same.
    return callOnMainThread([&]() -> peru::P<IPictureTrackItem> {
        // Any negative position becomes the one value that stands for appending.
        const double start = position < 0.0 ? -1.0 : position;
        return m_list.addPictureItem(file, duration, start);
    });
}

// start is the in-point within the file and duration the longest stretch to take, not a place on
// the time line: clips are appended.
peru::P<IVideoClipTrackItem> CTrackListBox::CProjectTrackList::addVideoClipItem(
    const wxFileName& file, double start, double duration, reelforge::IDecoderProgress* progress) {
    return callOnMainThread(
        [&]() -> peru::P<IVideoClipTrackItem> { return m_list.addVideoClipItem(file, start, duration, progress); });
}

// Here duration is the clip's full length, not an upper limit, as there is no file to measure.
peru::P<IVideoClipTrackItem> CTrackListBox::CProjectTrackList::addMissingVideoClipItem(const wxFileName& file,
                                                                                     double start, double duration) {
    return callOnMainThread(
        [&]() -> peru::P<IVideoClipTrackItem> { return m_list.addMissingVideoClipItem(file, start, duration); });
}

// position is passed on unchanged; subtitles know no value for appending.
peru::P<ISubtitleTrackItem> CTrackListBox::CProjectTrackList::addSubtitleItem(graphics::CGraphicElement* element,
                                                                           double position, double duration) {
    return callOnMainThread(
        [&]() -> peru::P<ISubtitleTrackItem> { return m_list.addSubtitleItem(element, position, duration); });
}

peru::P<ISubtitleTrackItem> CTrackListBox::CProjectTrackList::addSubtitleItem(
    const std::vector<peru::P<graphics::CGraphicElement>>& elements, double position, double duration) {
    return callOnMainThread(
        [&]() -> peru::P<ISubtitleTrackItem> { return m_list.addSubtitleItem(elements, position, duration); });
}

}  // namespace med
