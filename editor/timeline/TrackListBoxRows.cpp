/*
 * Turns the time line's scroll and zoom matrix into ruler ticks, and keeps overlapping subtitles
 * apart by lane numbers. The ruler's paint inverts the matrix to find the second at the left edge,
 * gets ticks and labels from the static marks, and maps them back to pixels. The subtitle row
 * leaves storing and painting to its base class and recomputes the lanes after a change of the
 * list. Lanes follow from the items' order and times at that moment, so a later change of times
 * needs another assignLanes.
 */
#include "editor/timeline/TrackListBoxRows.h"

#include <wx/dcmemory.h>

#include "base/object/Cast.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/TimeLabel.h"

namespace med {

// ---- ruler

CTrackListBoxTimelineRow::CTrackListBoxTimelineRow(CDynamicRowListBox* list) : m_pList(list) {}

CTrackListBoxTimelineRow::~CTrackListBoxTimelineRow() = default;

int CTrackListBoxTimelineRow::getHeight() const {
    wxMemoryDC dc;
    // Multiplies before dividing, since 24 / 96 is 0 in whole numbers: 144 dots per inch give 144
    // * 24 / 96 = 36.
    return dc.GetPPI().GetWidth() * 24 / 96;
}

std::vector<SRulerMark> CTrackListBoxTimelineRow::marks(double first, double duration, double zoom) {
    std::vector<SRulerMark> result;
    const double z = zoom;
    for (int j = int(first - 10); j < int(first) + duration + 10; ++j) {
        int tick = 0;
        bool label = false;
        // The first matching branch wins, so 120 is handled as a multiple of 60. The steps after
        // the chain can only lengthen a tick or add a label. At zoom 1, second 30 gets tick 4 and
        // second 15 gets tick 3, both without a label; at zoom 10, second 7 gets tick 2.
        if (j % 600 == 0) {
            tick = 10;
            label = true;
        } else if (j % 300 == 0) {
            tick = 8;
            label = z >= 0.3;
        } else if (j % 60 == 0) {
            tick = z >= 0.2 ? 6 : 0;
            label = z >= 1;
        } else if (j % 30 == 0) {
            tick = z >= 0.5 ? 4 : 0;
            label = z >= 5;
        } else if (j % 10 == 0) {
            tick = z >= 1 ? 3 : 0;
            label = z >= 10;
        }
        if (j % 5 == 0) {
            if (z >= 1) tick = std::max(tick, 3);
            label = label || z >= 20;
        } else if (z >= 10) {
            tick = std::max(tick, 2);
        }
        if (tick > 0 || label) result.push_back({j, tick, label});
    }
    return result;
}

void CTrackListBoxTimelineRow::paint(wxDC& dc, const SRowPaintContext& context) {
    const int width = m_pList ? m_pList->GetClientSize().GetWidth() : 0;
    const int height = getHeight();
    const int top = int(graphics::transformPoint(context.matrix, {0.0, 0.0}).y);
    const wxRect& content = context.rcContent;
    if (top + height < content.y || content.y + content.height < top) return;
    if (width <= 0) return;
    // The scaled picture is kept between paints and made anew when the list's client width
    // changes; without the file a blank image takes its place.
    if (!m_pBackground || m_pBackground->GetWidth() != width) {
        m_pBackground.reset();
        const wxFileName path = CSkinManager::getInstance()->getFilePath("timelinerow_background.png");
        wxImage image;
        if (path.FileExists() && image.LoadFile(path.GetFullPath())) {
            image.Rescale(width, height, wxIMAGE_QUALITY_NORMAL);
        } else {
            image.Create(width, height);
        }
        m_pBackground = std::make_unique<wxBitmap>(image);
    }
    dc.DrawBitmap(*m_pBackground, 0, top);
    dc.SetPen(*wxWHITE_PEN);
    const int base = top + height - 1;
    dc.DrawLine(0, base, width, base);
    const double zoom = context.matrix.m[0];
    if (zoom <= 0.0) return;
    // The zoom is checked first, as a matrix without scale has no inverse. An 800 pixel wide list
    // at zoom 2 asks for 400 seconds from here.
    const double first = graphics::transformPoint(graphics::invertMatrix(context.matrix), {0.0, 0.0}).x;
    dc.SetTextForeground(*wxWHITE);
    for (const SRulerMark& mark : marks(first, width / zoom, zoom)) {
        const int x = int(graphics::transformPoint(context.matrix, {double(mark.second), 0.0}).x);
        if (mark.tick > 0) dc.DrawLine(x, base, x, base - mark.tick);
        if (mark.label) drawTimeText(dc, x, top + 4, true, mark.second);
    }
}

// ---- subtitle row

CTrackListBoxSubtitleRow::CTrackListBoxSubtitleRow() { setHeight(kHeight); }

void CTrackListBoxSubtitleRow::addItem(peru::P<CDynamicRowListBoxRowItem> item) {
    CDynamicRowListBoxRowImpl::addItem(std::move(item));
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeItem(const CDynamicRowListBoxRowItem* item) {
    CDynamicRowListBoxRowImpl::removeItem(item);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeAllItems() {
    CDynamicRowListBoxRowImpl::removeAllItems();
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeItemAt(int index) {
    CDynamicRowListBoxRowImpl::removeItemAt(index);
    assignLanes();
}

void CTrackListBoxSubtitleRow::paint(wxDC& dc, const SRowPaintContext& context) {
    // An empty window: every subtitle paints and clips itself.
    SRowPaintContext all = context;
    all.dVisibleStart = all.dVisibleEnd = 0.0;
    CDynamicRowListBoxRowImpl::paint(dc, all);
}

peru::P<CTrackListBoxSubtitleItem> CTrackListBoxSubtitleRow::getSubtitleItem(int index) const {
    return peru::cast<CTrackListBoxSubtitleItem>(getItem(index));
}

void CTrackListBoxSubtitleRow::clearEditingMarks() {
    for (int i = 0; i < getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxSubtitleItem*>(getItem(i).get())) item->setEditing(false);
}

void CTrackListBoxSubtitleRow::assignLanes() {
    std::vector<CTrackListBoxSubtitleItem*> items;
    for (int i = 0; i < getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxSubtitleItem*>(getItem(i).get())) items.push_back(item);
    // kLanes marks an item as not placed yet: it matches none of the lanes 0 to 3, so lanes left
    // from an earlier run block nobody.
    for (auto* item : items) item->setLane(kLanes);
    const auto overlap = [](const CTrackListBoxSubtitleItem* a, const CTrackListBoxSubtitleItem* b) {
        return b->getStartTime() <= a->getEndTime() && a->getStartTime() <= b->getEndTime();
    };
    // Each item takes the lowest lane free of overlaps, and the scan restarts after a step up
    // because items already passed may sit in the next lane. For 0-5, 3-8 and 6-9 the lanes are 0,
    // 1 and 0. Touching ends count as overlap.
    for (auto* item : items) {
        int lane = 0;
        for (size_t j = 0; j < items.size();) {
            if (items[j] != item && items[j]->getLane() == lane && overlap(item, items[j])) {
                ++lane;
                j = 0;
            } else {
                ++j;
            }
        }
        item->setLane(lane % kLanes);
    }
}

}  // namespace med
