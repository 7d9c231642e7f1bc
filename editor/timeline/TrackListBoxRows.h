// The time line's own rows: the time ruler at the top, which holds no items
// and draws the ticks and labels of the shown time span, and the subtitle
// row, whose overlapping subtitles are spread over four lanes.
#pragma once

#include <memory>
#include <vector>

#include <wx/bitmap.h>

#include "editor/timeline/DynamicRowListBoxRow.h"
#include "editor/timeline/TrackListBoxItems.h"

namespace med {

// One whole second of the ruler: the longest tick drawn there (0 for none)
// and whether it gets a label.
struct SRulerMark {
    int second;
    int tick;
    bool label;
    bool operator==(const SRulerMark& other) const {
        return second == other.second && tick == other.tick && label == other.label;
    }
};

class CTrackListBoxTimelineRow : public peru::CObject, public IDynamicRowListBoxRow {
public:
    explicit CTrackListBoxTimelineRow(CDynamicRowListBox* list);
    ~CTrackListBoxTimelineRow() override;

    // The marks of the seconds around a span from first lasting duration,
    // at zoom pixels a second.
    static std::vector<SRulerMark> marks(double first, double duration, double zoom);

    void setLength(double seconds) { m_dLength = seconds; }
    bool hasBackground() const { return bool(m_pBackground); }

    int getItemCount() const override { return 0; }
    peru::P<CDynamicRowListBoxRowItem> getItem(int) const override { return nullptr; }
    void removeItemAt(int) override {}
    CDynamicRowListBox* getListBox() const override { return m_pList; }
    void setListBox(CDynamicRowListBox*) override {}
    // 24 pixels at 96 dots per inch, more on finer screens.
    int getHeight() const override;
    double getEndTime() const override { return m_dLength; }
    void getItemSpan(double from, double to, double& first, double& last) const override {
        first = from;
        last = to;
    }
    void paint(wxDC& dc, const SRowPaintContext& context) override;
    peru::P<CDynamicRowListBoxRowItem> hitTest(const SRowPaintContext&, int, int, int&, int&, int&) override {
        return nullptr;
    }
    void detachItems() override {}

private:
    double m_dLength = 0.0;
    CDynamicRowListBox* m_pList;
    std::unique_ptr<wxBitmap> m_pBackground;
};

class CTrackListBoxSubtitleRow : public CDynamicRowListBoxRowImpl {
public:
    static constexpr int kHeight = 36;
    static constexpr int kLanes = 4;

    CTrackListBoxSubtitleRow();

    void addItem(peru::P<CDynamicRowListBoxRowItem> item) override;
    void removeItem(const CDynamicRowListBoxRowItem* item) override;
    void removeAllItems() override;
    void removeItemAt(int index) override;
    // Subtitles stay attached: the subtitle editor may still hold them.
    void detachItems() override {}
    void paint(wxDC& dc, const SRowPaintContext& context) override;

    // Raises peru::CCastError for an item of another kind.
    peru::P<CTrackListBoxSubtitleItem> getSubtitleItem(int index) const;
    void clearEditingMarks();
    void assignLanes();
};

}  // namespace med
