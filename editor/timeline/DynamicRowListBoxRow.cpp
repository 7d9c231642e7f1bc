/*
 * Implements timed items and the row that holds them: painting, hit testing, time spans and zoom
 * notices. The row shifts the paint context to each item's start, and the item then maps a
 * rectangle from zero to its duration through that matrix, so painting and hitting use the same
 * geometry. Time windows stay in the row's own time and cull items before any pixel work. Painting
 * stops at the first item past the window, so items must be in start order. Span queries can be
 * frozen to a sorted copy, and items that depend on the zoom register with their list for one
 * notice at a time.
 */
#include "editor/timeline/DynamicRowListBoxRow.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <wx/brush.h>
#include <wx/pen.h>

#include "editor/timeline/DynamicRowListBox.h"

namespace med {

// A window shorter than kEmptyWindow counts as none, and callers then cull nothing. The absolute
// value lets a reversed window count too.
bool SRowPaintContext::hasWindow() const { return std::fabs(dVisibleEnd - dVisibleStart) >= kEmptyWindow; }

bool SRowPaintContext::isSelected(const CDynamicRowListBoxRowItem* item) const {
    for (const auto& selected : selection)
        if (selected.get() == item) return true;
    return false;
}

// Moves only the matrix; the visible window is copied unchanged and stays in row time. At 10
// pixels per second and no other offset, an item at 5 s gets a context whose local zero lies at
// pixel 50.
SRowPaintContext SRowPaintContext::shifted(double dt, double dy) const {
    SRowPaintContext copy = *this;
    graphics::multiplyMatrices(copy.matrix, graphics::makeTranslationMatrix(dt, dy), matrix);
    return copy;
}

// ---- zoom dependents

void CZoomDependents::add(CDynamicRowListBoxRowItem* item) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.insert(item);
}

void CZoomDependents::remove(CDynamicRowListBoxRowItem* item) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.erase(item);
}

void CZoomDependents::zoomChanged() {
    // Held throughout: an item going on another thread waits in remove.
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock is not recursive, so onZoomChanged must not register, unregister or destroy a
    // registered item on this thread; any of these would lock it again.
    for (CDynamicRowListBoxRowItem* item : m_items) item->onZoomChanged();
    // A registration lasts for one change. An item that still depends on the zoom has to call
    // dependOnZoom again.
    m_items.clear();
}

size_t CZoomDependents::size() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_items.size();
}

// ---- span table

CItemSpanTable::CItemSpanTable(std::vector<std::pair<double, double>> spans) : m_spans(std::move(spans)) {
    // The negated test also catches NaN, for which every comparison is false. One such span, or
    // one like 5 to 3, makes the whole table fall back to a full scan.
    for (const auto& [start, end] : m_spans)
        if (!(end >= start)) m_bIrregular = true;
    const auto earlier = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!m_bIrregular && !std::is_sorted(m_spans.begin(), m_spans.end(), earlier))
        std::stable_sort(m_spans.begin(), m_spans.end(), earlier);
}

// Finds the extent of the items lying wholly inside the window. For 0 to 10 with spans 1-3, 4-12
// and 6-8 the answer is 1 to 8, as 4-12 sticks out. The results start reversed so that the first
// match replaces both.
void CItemSpanTable::getItemSpan(double from, double to, double& first, double& last) const {
    first = to;
    last = from;
    const auto take = [&](const std::pair<double, double>& span) {
        if (span.first >= from && span.second <= to) {
            first = std::min(first, span.first);
            last = std::max(last, span.second);
        }
    };
    if (m_bIrregular) {
        for (const auto& span : m_spans) take(span);
    } else {
        // A whole item starts inside the window, as no item ends before it starts.
        auto it = std::lower_bound(m_spans.begin(), m_spans.end(), from,
                                   [](const auto& span, double t) { return span.first < t; });
        // Starts are sorted but ends are not, so only the start can stop the loop and take still
        // checks each end.
        for (; it != m_spans.end() && it->first <= to; ++it) take(*it);
    }
    // Reached when nothing fits or the only match has no length, such as 5-5; the whole window is
    // the answer then.
    if (last <= first) {
        first = from;
        last = to;
    }
}

// ---- item

CDynamicRowListBoxRowItem::~CDynamicRowListBoxRowItem() {
    if (m_pZoomDependents) m_pZoomDependents->remove(this);
}

void CDynamicRowListBoxRowItem::dependOnZoom() {
    CDynamicRowListBox* list = m_pRow ? m_pRow->getListBox() : nullptr;
    if (!list) return;
    const std::shared_ptr<CZoomDependents>& dependents = list->getZoomDependents();
    // Painted in another list before: only this list's zoom counts now.
    if (m_pZoomDependents && m_pZoomDependents != dependents) m_pZoomDependents->remove(this);
    m_pZoomDependents = dependents;
    // Repeated even when the list is the same, because zoomChanged empties the set.
    m_pZoomDependents->add(this);
}

// Locked together with isDetached, so the flag can be set on one thread and read on another.
void CDynamicRowListBoxRowItem::markDetached() {
    wxCriticalSectionLocker locker(m_lock);
    m_bDetached = true;
}

bool CDynamicRowListBoxRowItem::isDetached() const {
    wxCriticalSectionLocker locker(m_lock);
    return m_bDetached;
}

// Expects a context already shifted to this item's start; with the row's own context each item
// would land at the row's beginning. Without a row the height is 0.
graphics::CRect2D CDynamicRowListBoxRowItem::getPixelRect(const SRowPaintContext& context) const {
    const int height = m_pRow ? m_pRow->getHeight() : 0;
    return graphics::transformRect(context.matrix, graphics::CRect2D(0.0, 0.0, getDuration(), double(height)));
}

wxRect CDynamicRowListBoxRowItem::getPixelBounds(const SRowPaintContext& context) const {
    const graphics::CRect2D r = getPixelRect(context);
    // Position and size are cut to whole pixels separately, so the right edge can fall short: left
    // 10.6 and width 5.6 give 10 and 5, ending at 15 although the true edge is 16.2.
    return wxRect(int(r.left), int(r.top), int(r.width), int(r.height));
}

bool CDynamicRowListBoxRowItem::hitTest(int x, int y, const SRowPaintContext& context) {
    if (!m_bSelectable || !m_bVisible) return false;
    // An empty window culls nothing, as in painting.
    if (context.hasWindow() && (context.dVisibleStart > m_dEnd || context.dVisibleEnd < m_dStart)) return false;
    const wxRect r = getPixelBounds(context);
    // Both borders are excluded: with x 10 and width 5 only 11 to 14 hit, and an item one pixel
    // wide cannot be hit.
    return r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height;
}

// Returns -1 at the start edge, 1 at the end edge and 0 elsewhere. For left 100 and width 50, x
// 104 gives -1, 145 gives 0 and 146 gives 1. Positions outside the item are not rejected, so ask
// only after a hit.
int CDynamicRowListBoxRowItem::hitEdge(int x, int, const SRowPaintContext& context) {
    const graphics::CRect2D r = getPixelRect(context);
    // Below 10 pixels the two 5-pixel zones would overlap, so such an item has no edges.
    if (r.width < 10.0) return 0;
    if (x - r.left < 5.0) return -1;
    if (r.right() - x < 5.0) return 1;
    return 0;
}

void CDynamicRowListBoxRowItem::paint(wxDC& dc, const SRowPaintContext& context) {
    if (!m_bVisible) return;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxGREEN_BRUSH);
    dc.DrawRectangle(getPixelBounds(context));
}

void CDynamicRowListBoxRowItem::paintSelection(wxDC& dc, const SRowPaintContext& context) {
    if (!m_bVisible) return;
    if (context.pHighlight.get() != this && !context.isSelected(this)) return;
    const wxRect r = getPixelBounds(context);
    // One less than the size, so the outline stays on the item's last pixels. Each line starts
    // where the previous one ended, since DrawLine may leave out its end point.
    const int x = r.x, y = r.y, w = r.width - 1, h = r.height - 1;
    dc.SetPen(*wxRED_PEN);
    dc.DrawLine(x, y, x + w, y);
    dc.DrawLine(x + w, y, x + w, y + h);
    dc.DrawLine(x + w, y + h, x, y + h);
    dc.DrawLine(x, y + h, x, y);
}

// ---- row

void CDynamicRowListBoxRowImpl::removeItemAt(int index) { m_items.erase(m_items.begin() + index); }

// Looks at each visible item because the last one to start need not be the last to end. A row
// without visible items gives 0.
double CDynamicRowListBoxRowImpl::getEndTime() const {
    double end = 0.0;
    for (const auto& item : m_items)
        if (item->isVisible()) end = std::max(end, item->getEndTime());
    return end;
}

void CDynamicRowListBoxRowImpl::freezeItemSpans() {
    // Freezes nest: only the first takes the copy, and item changes made after it do not show in
    // getItemSpan until the last thaw.
    if (m_nFreezes++ > 0) return;
    std::vector<std::pair<double, double>> spans;
    spans.reserve(m_items.size());
    for (const auto& item : m_items) spans.emplace_back(item->getStartTime(), item->getEndTime());
    m_pFrozenSpans = std::make_unique<CItemSpanTable>(std::move(spans));
}

void CDynamicRowListBoxRowImpl::thawItemSpans() {
    // A thaw without a freeze is ignored; after two freezes the copy goes at the second thaw.
    if (m_nFreezes == 0 || --m_nFreezes > 0) return;
    m_pFrozenSpans.reset();
}

void CDynamicRowListBoxRowImpl::getItemSpan(double from, double to, double& first, double& last) const {
    if (m_pFrozenSpans) {
        m_pFrozenSpans->getItemSpan(from, to, first, last);
        return;
    }
    // Same rule as CItemSpanTable, so frozen and live answers agree while the items are unchanged.
    // Keep the two in step.
    first = to;
    last = from;
    for (const auto& item : m_items) {
        if (item->getStartTime() >= from && item->getEndTime() <= to) {
            first = std::min(first, item->getStartTime());
            last = std::max(last, item->getEndTime());
        }
    }
    if (last <= first) {
        first = from;
        last = to;
    }
}

// Needs start order. The search stops with two candidates left, so the result may be one early:
// for starts 0, 2, 4, 6 and t 7 it returns 2, not 3. An empty row gives 0, which is no valid
// index.
int CDynamicRowListBoxRowImpl::findPaintStart(double t) const {
    if (t == 0.0) return 0;
    int lo = 0;
    int hi = int(m_items.size());
    while (hi - lo > 2) {
        const int mid = lo + (hi - lo) / 2;
        if (t < m_items[size_t(mid)]->getStartTime())
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void CDynamicRowListBoxRowImpl::paint(wxDC& dc, const SRowPaintContext& context) {
    const bool noCull = !context.hasWindow();
    const double ws = context.dVisibleStart;
    const double we = context.dVisibleEnd;
    // For a window of 10 to 20, an item from 20 to 25 meets it but one from 5 to 10 does not; the
    // last clause catches 5 to 25, which covers the whole window.
    const auto meets = [ws, we](double s, double e) {
        return (s >= ws && s <= we) || (e > ws && e <= we) || (s <= ws && e >= we);
    };
    // Every item from the first is compared, not only those from
    // findPaintStart on: where items overlap, a long item before that start
    // can still reach into the window. Only items that meet it are painted,
    // and only they are held by reference (painting an item may drop it from
    // the row): a long project costs no copy of all its items per line.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    for (const auto& item : m_items) {
        if (!noCull) {
            // Correct only in start order: an item placed after one that starts beyond the window
            // is not reached.
            if (item->getStartTime() > we) break;
            if (!meets(item->getStartTime(), item->getEndTime())) continue;
        }
        items.push_back(item);
    }
    peru::P<CDynamicRowListBoxRowItem> highlight;
    SRowPaintContext highlightContext;
    std::vector<std::pair<peru::P<CDynamicRowListBoxRowItem>, SRowPaintContext>> selected;
    for (const auto& item : items) {
        const double s = item->getStartTime();
        const SRowPaintContext itemContext = context.shifted(s, 0.0);
        item->paint(dc, itemContext);
        // Checked before the selection, so an item that is both gets one outline.
        if (item == context.pHighlight) {
            highlight = item;
            highlightContext = itemContext;
        } else if (context.isSelected(item.get())) {
            selected.emplace_back(item, itemContext);
        }
    }
    // Outlines come after all the bodies, or a neighbour painted later would cover them.
    if (highlight) highlight->paintSelection(dc, highlightContext);
    for (auto& entry : selected) entry.first->paintSelection(dc, entry.second);
}

peru::P<CDynamicRowListBoxRowItem> CDynamicRowListBoxRowImpl::hitTest(const SRowPaintContext& context, int x, int y,
                                                                     int& offsetX, int& offsetY, int& index) {
    int best = INT_MIN;
    peru::P<CDynamicRowListBoxRowItem> result;
    SRowPaintContext resultContext;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const auto& item = m_items[i];
        SRowPaintContext itemContext = context.shifted(item->getStartTime(), 0.0);
        // The highest layer wins, and on a tie the later item, which is also the one painted on
        // top.
        if (item->hitTest(x, y, itemContext) && item->getLayer() >= best) {
            result = item;
            best = item->getLayer();
            index = int(i);
            resultContext = std::move(itemContext);
        }
    }
    // On a miss the three outputs keep their old values, so check the returned pointer first. An
    // item drawn at 100 and hit at 130 gives offsetX -30; adding it to the mouse position yields
    // the item's left again.
    if (result) {
        const graphics::CVector2D p = graphics::transformPoint(resultContext.matrix, {0.0, 0.0});
        offsetX = int(p.x) - x;
        offsetY = int(p.y) - y;
    }
    return result;
}

// Only flags the items; they stay in the row.
void CDynamicRowListBoxRowImpl::detachItems() {
    for (const auto& item : m_items) item->markDetached();
}

// Appends without sorting, so call sortItems afterwards if the new item does not start last.
void CDynamicRowListBoxRowImpl::addItem(peru::P<CDynamicRowListBoxRowItem> item) { m_items.push_back(std::move(item)); }

int CDynamicRowListBoxRowImpl::indexOf(const CDynamicRowListBoxRowItem* item) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item) return int(i);
    return -1;
}

void CDynamicRowListBoxRowImpl::removeItem(const CDynamicRowListBoxRowItem* item) {
    const int index = indexOf(item);
    if (index >= 0) m_items.erase(m_items.begin() + index);
}

// The new item takes the old one's index whatever its start time. If the old item is absent,
// nothing happens.
void CDynamicRowListBoxRowImpl::replaceItem(const CDynamicRowListBoxRowItem* oldItem,
                                            peru::P<CDynamicRowListBoxRowItem> newItem) {
    const int index = indexOf(oldItem);
    if (index >= 0) m_items[size_t(index)] = std::move(newItem);
}

void CDynamicRowListBoxRowImpl::sortItems() {
    // Not a stable sort, so items with equal starts may change places, and with them their paint
    // order.
    std::sort(m_items.begin(), m_items.end(),
              [](const auto& a, const auto& b) { return a->getStartTime() < b->getStartTime(); });
}

void CDynamicRowListBoxRowImpl::moveItemToFirst(const CDynamicRowListBoxRowItem* item) {
    const int index = indexOf(item);
    // The others keep their order: moving C in A B C D gives C A B D. Index 0 is already in place
    // and -1 means absent.
    if (index > 0) std::rotate(m_items.begin(), m_items.begin() + index, m_items.begin() + index + 1);
}

void CDynamicRowListBoxRowImpl::moveItemToLast(const CDynamicRowListBoxRowItem* item) {
    const int index = indexOf(item);
    // The mirror case: moving B in A B C D gives A C D B.
    if (index >= 0) std::rotate(m_items.begin() + index, m_items.begin() + index + 1, m_items.end());
}

}  // namespace med
