/*
 * Keeps the editor's time line: a picture row, a subtitle row and a timeline row that is as long
 * as the picture row. Items enter through the add methods, directly or by way of
 * CProjectTrackList, which moves each call to the main thread. The resolver reports thumbnails and
 * failed pictures as events, which ProcessEvent passes to the items. The mouse handlers store the
 * modifier keys in m_keys before the base class acts, because dragging and resizing choose their
 * snap targets by them. m_bHasContent marks whether the list counts as empty for the cursor and
 * for clicks.
 */
#include "editor/TrackListBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/object/Cast.h"
#include "editor/MainThreadCall.h"
#include "editor/RivazAdozezApp.h"
#include "editor/SkinManager.h"
#include "media/EngineBinding.h"
#include "media/MovieInfo.h"
#include "media/ReelforgeHandler.h"

namespace med {

namespace {

// In seconds. snapAmong treats two times closer than this as the same, since times that went
// through additions seldom compare equal.
constexpr double kSameTime = 0.0001;

// An exception from the skin lookup gives the fallback, so a missing picture does not stop the
// list from being built.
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

// Both ends belong to the item. With items at 0 to 4 and 4 to 9, the time 4.0 lies in both.
bool contains(const CDynamicRowListBoxRowItem& item, double time) {
    return item.getStartTime() <= time && item.getEndTime() >= time;
}

}  // namespace

// Rows are addressed by their position in the list, as removeItemAt does through getRows(), so the
// order of the addRow calls must agree with kPictureRow and kSubtitleRow. The resolver is made
// before any item, because picture items and clips are constructed with it.
CTrackListBox::CTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener)
    : CDynamicRowListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "CDynamicRowListBox"),
      m_pMenuListener(menuListener) {
    m_geometry.setZoom(1.0);
    m_pResolver = peru::makeObject<CTrackListBoxVideoItemResolver>(this);
    SetMinSize(wxSize(-1, kMinHeight));
    m_mousePos = wxDefaultPosition;
    m_nEdgeWidth = skinWidth("strip_arrows_left.png", m_nEdgeWidth);
    m_pTimelineRow = peru::makeObject<CTrackListBoxTimelineRow>(this);
    m_pPictureRow = peru::makeObject<CDynamicRowListBoxRowImpl>();
    m_pPictureRow->setHeight(kPictureRowHeight);
    m_pPictureRow->setListBox(this);
    m_pSubtitleRow = peru::makeObject<CTrackListBoxSubtitleRow>();
    m_pSubtitleRow->setListBox(this);
    addRow(m_pTimelineRow);
    // Without the skin picture the height falls back to 0 and a gap of 5 remains.
    addRow(peru::makeObject<CDynamicRowListBoxRowSpacer>(skinHeight("strip_movie_top.png", 0) + 5));
    addRow(m_pPictureRow);
    addRow(peru::makeObject<CDynamicRowListBoxRowSpacer>(5));
    addRow(m_pSubtitleRow);
    addRow(peru::makeObject<CDynamicRowListBoxRowSpacer>(skinHeight("strip_movie_bottom.png", 0) + 5));
    // These two calls do what this class's updateScrollBar does, with the base version named
    // outright.
    m_pTimelineRow->setLength(m_pPictureRow->getEndTime());
    CDynamicRowListBox::updateScrollBar();
    setMultiLine(false);
}

CTrackListBox::~CTrackListBox() {
    // No thumbnail reaches a list that is gone.
    m_pResolver->setEventTarget(nullptr);
    m_pResolver->setFinishedHandler(nullptr);
    m_pResolver->clear();
}

// A negative start appends: when the row ends at 12.0, a picture of 5 seconds gets 12.0 to 17.0.
// The preview is requested once the item is in the row.
peru::P<CTrackListBoxPictureItem> CTrackListBox::addPictureItem(const wxFileName& file, double duration,
                                                                double start) {
    const double at = start >= 0.0 ? start : m_pPictureRow->getEndTime();
    auto item = peru::makeObject<CTrackListBoxPictureItem>(this, m_pResolver, m_pPictureRow.get(), file, at,
                                                           at + duration);
    m_pPictureRow->addItem(item);
    item->requestPreview();
    m_bHasContent = true;
    return item;
}

// Appends a clip at the end of the picture row, or returns null and leaves the list unchanged when
// the file cannot be used as video. maxLength caps the length if it is above 0: a clip of 30
// seconds with a maxLength of 12 takes up 12 seconds, while 0 keeps all 30.
peru::P<CTrackListBoxVideoClipItem> CTrackListBox::addVideoClipItem(const wxFileName& file, double startOffset,
                                                                    double maxLength,
                                                                    reelforge::IDecoderProgress* progress) {
    peru::P<CReelforgeHandlerMovieInfo> info =
        reelforgeHandler()->readMediaInfoEx(file.GetFullPath(), 64, 64, 0.0, 1, progress);
    // The duration test is written as a negation so that a value that is not a number is refused
    // too.
    if (!info || info->getVideoDecoder().empty() || !(info->getVideoDuration() > 0.0)) return nullptr;
    double length = info->getVideoDuration();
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

// All the elements go into one new document and form one subtitle item, laid out against the
// program's display area. A start of 3 and a duration of 4 give an item from 3 to 7.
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

void CTrackListBox::addSubtitleToRow(const peru::P<CTrackListBoxSubtitleItem>& item) {
    m_pSubtitleRow->addItem(item);
    m_bHasContent = true;
    Refresh();
}

void CTrackListBox::removeSubtitleFromRow(CTrackListBoxSubtitleItem* item) {
    m_pSubtitleRow->removeItem(item);
    Refresh();
}

// The selection is emptied first, so that it does not refer to items that have left their rows.
void CTrackListBox::clearAll() {
    m_bHasContent = false;
    m_selection.clear();
    m_pPictureRow->removeAllItems();
    m_pSubtitleRow->removeAllItems();
    rebuildLines();
    relayout();
    Refresh();
}

// Cuts the subtitles off at the given length. With a length of 20, an item from 18 to 25 ends at
// 20, one from 20 to 24 is removed, and one from 5 to 20 stays as it is.
void CTrackListBox::trimSubtitles(double length) {
    // Runs backwards because removing item i moves the later ones down by one index.
    for (int i = m_pSubtitleRow->getItemCount() - 1; i >= 0; --i) {
        const peru::P<CDynamicRowListBoxRowItem> item = m_pSubtitleRow->getItem(i);
        if (!(item->getEndTime() > length)) continue;
        if (item->getStartTime() >= length)
            removeItemAt(kSubtitleRow, i);
        else
            item->setEndTime(length);
    }
}

// Transitions are items of the picture row beside the pictures and clips, hence the cast. The
// first one that covers the time is returned, or null.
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

// Several items can be returned, for instance both neighbours at the time where they meet.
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

int CTrackListBox::countVideoClipItems() const {
    int count = 0;
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i)
        count += dynamic_cast<CTrackListBoxVideoClipItem*>(m_pPictureRow->getItem(i).get()) ? 1 : 0;
    return count;
}

// The size is tested first, which protects the access to m_selection[0] when nothing is selected.
bool CTrackListBox::isSinglePictureSelected() const {
    return m_selection.size() == 1 && dynamic_cast<CTrackListBoxPictureItem*>(m_selection[0].get());
}

bool CTrackListBox::isSingleVideoClipSelected() const {
    return m_selection.size() == 1 && dynamic_cast<CTrackListBoxVideoClipItem*>(m_selection[0].get());
}

bool CTrackListBox::isSingleSubtitleSelected() const {
    return m_selection.size() == 1 && dynamic_cast<CTrackListBoxSubtitleItem*>(m_selection[0].get());
}

// Index 0 is the play marker, 1 the edit marker and 2 the third. Another index changes no marker,
// and getTimeMarker answers -1.0 for it.
void CTrackListBox::setTimeMarker(int which, double time) {
    if (which == 0) m_dPlayMarker = time;
    if (which == 1) m_dEditMarker = time;
    if (which == 2) m_dThirdMarker = time;
    Refresh();
}

double CTrackListBox::getTimeMarker(int which) const {
    return which == 0 ? m_dPlayMarker : which == 1 ? m_dEditMarker : which == 2 ? m_dThirdMarker : -1.0;
}

// Finds the snap target nearest to t among the starts of the selectable items: at or after t when
// c is set, otherwise at or before it. The latest end in the row also counts once t has reached
// it. b is a time to leave out, such as the dragged item's own start. With starts 0, 5 and 10, a
// last end of 15 and c false, t = 12 gives 10 and t = 16 gives 15. Without a target, found is
// false and the result is 0.0.
double CTrackListBox::snapAmong(const IDynamicRowListBoxRow& row, double t, double b, bool c, bool& found) {
    double best = DBL_MAX, result = 0.0, latestEnd = 0.0;
    bool hasEnd = false;
    found = false;
    for (int i = 0; i < row.getItemCount(); ++i) {
        const auto item = row.getItem(i);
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
    // The end must be nearer than the best start, and it is left out as well when it coincides
    // with b.
    if (hasEnd && std::fabs(latestEnd - b) >= kSameTime && t - latestEnd >= 0.0 && t - latestEnd < best) {
        result = latestEnd;
        found = true;
    }
    return result;
}

// Row 0 stands for neither dragging nor resizing; snapTime then skips its snapping branches, as
// that row is neither of the two it tests.
int CTrackListBox::snappingRow() const {
    if (isDragging()) return m_drag.nRow;
    if (isResizing()) return m_resize.nRow;
    return 0;
}

// The picture row always snaps to its own items. In the subtitle row Ctrl snaps to the pictures,
// Alt to the other subtitles and Shift to the edit marker, tested in that order; without a key the
// time follows the pointer.
double CTrackListBox::snapTime(double t, double b, bool c) {
    const int row = snappingRow();
    bool found = false;
    // found is not passed on: without a target the time is 0.0, which endDrag takes as the front
    // of the row.
    if (row == kPictureRow) return snapAmong(*m_pPictureRow, t, b, c, found);
    if (row == kSubtitleRow) {
        if (m_keys.ControlDown()) return snapAmong(*m_pPictureRow, t, b, c, found);
        if (m_keys.AltDown()) return snapAmong(*m_pSubtitleRow, t, b, c, found);
        if (m_keys.ShiftDown()) return m_dEditMarker;
    }
    // The drag offset is in pixels and is divided by the zoom: 20 pixels at a zoom of 10 are 2.0
    // seconds. A zoom of 0 would divide by zero, so it counts as no offset.
    const double offset = isResizing() || getZoom() == 0.0 ? 0.0 : m_drag.ptOffset.x / getZoom();
    return std::max(t + offset, 0.0);
}

// The timeline gets its new length before the base class computes the scroll bar; relayout keeps
// the same order.
void CTrackListBox::updateScrollBar() {
    m_pTimelineRow->setLength(m_pPictureRow->getEndTime());
    CDynamicRowListBox::updateScrollBar();
}

void CTrackListBox::relayout() {
    m_pTimelineRow->setLength(m_pPictureRow->getEndTime());
    CDynamicRowListBox::relayout();
}

void CTrackListBox::deleteSelectedItems() {
    beginUpdate();
    // A copy, so that the items can still be reached after the base class has deleted them and
    // their pending thumbnails can be cancelled.
    const auto selected = m_selection;
    CDynamicRowListBox::deleteSelectedItems();
    for (const auto& item : selected)
        if (auto* video = dynamic_cast<CTrackListBoxVideoItem*>(item.get())) m_pResolver->cancel(video);
    m_bHasContent = m_pPictureRow->getItemCount() > 0;
    endUpdate();
}

// Cached bitmaps were drawn for the old scale and are dropped, and clips also ask for new
// thumbnails. An unchanged zoom returns early and spares that work.
void CTrackListBox::setZoom(double pixelsPerSecond) {
    if (pixelsPerSecond == getZoom()) return;
    CDynamicRowListBox::setZoom(pixelsPerSecond);
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) {
        const auto item = m_pPictureRow->getItem(i);
        if (auto* cached = dynamic_cast<ITrackListBoxCachedItem*>(item.get())) cached->clearCachedBitmap();
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get())) clip->requestRefresh();
    }
    Refresh();
}

// Takes the items of the picture row; subtitles are not selected.
void CTrackListBox::selectAll() {
    m_selection.clear();
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) m_selection.push_back(m_pPictureRow->getItem(i));
    Refresh();
}

// The picture row alone decides the length; a subtitle that reaches further does not extend it.
double CTrackListBox::getTotalDuration() { return m_pPictureRow->getEndTime(); }

void CTrackListBox::getLineRange(double from, double to, double& first, double& next) {
    m_pPictureRow->getItemSpan(from, to, first, next);
}

// Closes the gap an item leaves, except in the subtitle row, where items keep their times. With
// items at 0 to 4, 4 to 9 and 9 to 12, removing the second moves the third to 4 to 7. The index
// must be valid, since the item is used without a test.
void CTrackListBox::removeItemAt(int row, int index) {
    const auto& rows = getRows();
    if (row != kSubtitleRow && row >= 0 && row < int(rows.size())) {
        const peru::P<IDynamicRowListBoxRow> owner = rows[size_t(row)];
        const peru::P<CDynamicRowListBoxRowItem> item = owner->getItem(index);
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get())) m_pResolver->cancel(clip);
        const double start = item->getStartTime();
        const double length = item->getDuration();
        for (int i = 0; i < owner->getItemCount(); ++i) {
            const auto other = owner->getItem(i);
            if (other->getStartTime() > start) {
                other->setStartTime(other->getStartTime() - length);
                other->setEndTime(other->getEndTime() - length);
            }
        }
        // The item is still in the row here, as the base class removes it below, so content
        // remains only if the count is above 1.
        if (dynamic_cast<CTrackListBoxVideoItem*>(item.get())) m_bHasContent = owner->getItemCount() > 1;
    }
    CDynamicRowListBox::removeItemAt(row, index);
}

// Drops the dragged items. In the picture row they are put into a new order and the whole row is
// laid out again; in the subtitle row they are moved in time together. A cancelled drag goes
// straight to the base class.
void CTrackListBox::endDrag(bool cancelled) {
    if (!cancelled && isDragging()) {
        std::vector<peru::P<CDynamicRowListBoxRowItem>> dragged = m_drag.items;
        std::stable_sort(dragged.begin(), dragged.end(),
                         [](const auto& a, const auto& b) { return a->getStartTime() < b->getStartTime(); });
        // The drop time is worked out for the earliest dragged item, whose own start is not a
        // target. snapTime reads m_drag, so the base class may end the drag only after this.
        const double drop = snapTime(positionToTime(m_mousePos.x, m_mousePos.y), dragged.front()->getStartTime(), false);
        if (m_drag.nRow == kPictureRow) {
            const auto isDragged = [&](const CDynamicRowListBoxRowItem* item) {
                return std::any_of(dragged.begin(), dragged.end(), [item](const auto& d) { return d.get() == item; });
            };
            std::vector<peru::P<CDynamicRowListBoxRowItem>> order;
            size_t insertAt = 0;
            bool anyBefore = false;
            // Builds the order without the dragged items and notes the place behind the last item
            // that ends by the drop time. With A at 0 to 4, B at 5 to 9 and C at 10 to 14,
            // dropping A at 10 sets insertAt to 1, behind B, and gives B, A, C. Items of other
            // kinds are not collected and leave the row with removeAllItems.
            for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) {
                const auto item = m_pPictureRow->getItem(i);
                if (!dynamic_cast<CTrackListBoxVideoItem*>(item.get())) continue;
                if (!isDragged(item.get())) order.push_back(item);
                if (item->getEndTime() <= drop) {
                    insertAt = order.size();
                    anyBefore = true;
                }
            }
            if (drop == 0.0)
                insertAt = 0;
            else if (!anyBefore)
                insertAt = order.size();
            order.insert(order.begin() + std::ptrdiff_t(insertAt), dragged.begin(), dragged.end());
            m_pPictureRow->removeAllItems();
            double position = 0.0;
            for (const auto& item : order) {
                const double length = item->getDuration();
                item->setStartTime(position);
                item->setEndTime(position + length);
                m_pPictureRow->addItem(item);
                // One second stays free after each item: B, A and C of 4 seconds each start at 0,
                // 5 and 10.
                position += length + 1.0;
            }
            m_pPictureRow->sortItems();
        } else if (m_drag.nRow == kSubtitleRow) {
            // All dragged subtitles move by the same amount: with starts 6 and 9 and a drop at 2,
            // the shift is -4 and they start at 2 and 5. The first is the earliest, so no other
            // one can land before the drop.
            const double shift = drop - dragged.front()->getStartTime();
            for (const auto& item : dragged) {
                const double length = item->getDuration();
                item->setStartTime(item->getStartTime() + shift);
                item->setEndTime(item->getStartTime() + length);
            }
            // The moved subtitles may now overlap others, so the lanes are worked out again.
            m_pSubtitleRow->assignLanes();
        }
    }
    CDynamicRowListBox::endDrag(cancelled);
}

// Moves the dragged edge during a resize: picks a time from the pointer or a snap target, then
// holds it within the limits. A limit that is not above 0, as both are without a listener, does
// not apply.
void CTrackListBox::resizeStep() {
    if (!m_resize.pItem) return;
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
        // Ctrl wins over Alt: the subtitle row is searched only when Ctrl is up.
        const IDynamicRowListBoxRow& among =
            row == kSubtitleRow && !m_keys.ControlDown() ? static_cast<IDynamicRowListBoxRow&>(*m_pSubtitleRow)
                                                         : static_cast<IDynamicRowListBoxRow&>(*m_pPictureRow);
        // An end edge looks for a start at or after the pointer, a start edge for one at or before
        // it. The -1.0 leaves out no item, as it is not a start on the time line.
        const double snapped = snapAmong(among, pointer, -1.0, endEdge, found);
        if (found) t = snapped;
    } else if (row == kSubtitleRow && m_keys.ShiftDown()) {
        t = m_dEditMarker;
    }
    CDynamicRowListBoxRowItem* item = m_resize.pItem.get();
    if (!endEdge) {
        const double end = item->getEndTime();
        // The start keeps at least one second before the end and does not go below 0. With an end
        // of 10, a minimum of 3 and a maximum of 6, a pointer at 9.5 gives 9, then 7; a pointer at
        // 1 gives 4.
        t = std::max(std::min(t, end - 1.0), 0.0);
        if (minDuration > 0) t = std::min(t, end - minDuration);
        if (maxDuration > 0) t = std::max(t, end - maxDuration);
        item->setStartTime(t);
    } else {
        const double start = item->getStartTime();
        // The end stays at least one second after the start. With a start of 2, a total of 15 and
        // a maximum of 8, a pointer at 20 gives 15, then 10.
        t = std::max(t, start + 1.0);
        t = std::min(t, getTotalDuration());
        if (maxDuration > 0) t = std::min(t, start + maxDuration);
        if (minDuration > 0) t = std::max(t, start + minDuration);
        item->setEndTime(t);
    }
}

void CTrackListBox::endResize(bool cancelled) {
    // Decided before the base class ends the resize, because it depends on m_resize.
    const bool subtitle = !cancelled && m_resize.pItem && m_resize.nRow == kSubtitleRow;
    CDynamicRowListBox::endResize(cancelled);
    if (subtitle) m_pSubtitleRow->assignLanes();
}

void CTrackListBox::onMouseMove(wxMouseEvent& event) {
    // Must come before the base handler, since snapTime and resizeStep read the keys from m_keys.
    m_keys = event;
    CDynamicRowListBox::onMouseMove(event);
    if (!m_bHasContent) {
        // Set after the base handler, so that the hand replaces a cursor chosen there.
        // m_stockCursor is kept in step with it.
        SetCursor(wxCursor(wxCURSOR_HAND));
        m_stockCursor = wxCURSOR_HAND;
    }
}

void CTrackListBox::onLeftDown(wxMouseEvent& event) {
    m_keys = event;
    CDynamicRowListBox::onLeftDown(event);
    if (!m_bHasContent && m_pEmptyClickListener) m_pEmptyClickListener->onEmptyClick(this);
}

// Takes the resolver's two events by their id and then by their type, so that a different event
// with the same id still reaches the base class. Either event may come without an item, and then
// nothing is changed.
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
                // The name is recorded while the item is still in the list; removeItem follows.
                m_pResolver->addFailedName(item->getFile().GetFullName());
                removeItem(item.get());
            }
            return true;
        }
    }
    return CDynamicRowListBox::ProcessEvent(event);
}

// ---- what a project load adds

peru::P<IPictureTrackItem> CTrackListBox::CProjectTrackList::addPictureItem(const wxFileName& file, double duration,
                                                                         double position) {
    // The lambda captures by reference, which works because callOnMainThread hands back the
    // lambda's result and so has to wait for it. Any negative position becomes -1.0, which means
    // append.
    return callOnMainThread([&]() -> peru::P<IPictureTrackItem> {
        const double start = position < 0.0 ? -1.0 : position;
        return m_list.addPictureItem(file, duration, start);
    });
}

peru::P<IVideoClipTrackItem> CTrackListBox::CProjectTrackList::addVideoClipItem(
    const wxFileName& file, double start, double duration, reelforge::IDecoderProgress* progress) {
    // start and duration arrive as startOffset and maxLength, that is, as the in point and the cap
    // on the length; the clip itself goes to the end of the row. The result is null for a file
    // that cannot be used.
    return callOnMainThread(
        [&]() -> peru::P<IVideoClipTrackItem> { return m_list.addVideoClipItem(file, start, duration, progress); });
}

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
