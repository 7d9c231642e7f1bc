// Where things are in the row list, without a window: time-to-pixel
// matrices, the scroll position, lines, rows, hit testing and the scroll
// bar's values for a client size. The list window owns one and feeds it
// sizes; tests drive it directly.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>

#include "editor/timeline/DynamicRowListBoxRow.h"

namespace med {

// Left margin of the time area, pixels.
constexpr int kTimeMargin = 20;

// The scroll position in content pixels: where the view should go and
// where it is shown. Shared with the thread that eases one toward the other.
class CScrollPosition {
public:
    std::atomic<int> target{0};
    std::atomic<double> current{0.0};
    std::atomic<bool> slow{false};

    void setBoth(int position) {
        target.store(position);
        current.store(double(position));
    }
    // Truncated toward zero.
    int shown() const { return int(current.load()); }
};

struct SScrollBarState {
    bool enabled = false;
    // False when the bar keeps whatever settings it had.
    bool apply = true;
    int position = 0;
    int thumbSize = 0;
    int range = 0;
    int pageSize = 0;
};

// What a list may answer its own way.
class IRowListMetrics {
public:
    virtual ~IRowListMetrics() = default;
    virtual double getTotalDuration() = 0;
    virtual void getLineRange(double from, double to, double& first, double& next) = 0;
};

class CRowListGeometry {
public:
    using Line = std::pair<double, double>;

    CRowListGeometry();

    // Null: the geometry's own answers.
    void setMetrics(IRowListMetrics* metrics) { m_pMetrics = metrics; }

    void addRow(peru::P<IDynamicRowListBoxRow> row);
    const std::vector<peru::P<IDynamicRowListBoxRow>>& getRows() const { return m_rows; }
    int getRowCount() const { return int(m_rows.size()); }
    void clearRows() { m_rows.clear(); }

    void setClientSize(const wxSize& size) { m_clientSize = size; }
    wxSize getClientSize() const { return m_clientSize; }
    // The width of a vertical bar or the height of a horizontal one.
    void setScrollBarThickness(int pixels) { m_nBarThickness = pixels; }
    int getScrollBarThickness() const { return m_nBarThickness; }

    void setZoom(double pixelsPerSecond) { m_dZoom = pixelsPerSecond; }
    double getZoom() const { return m_dZoom; }
    void setMultiLine(bool on);
    bool isMultiLine() const { return m_bMultiLine; }
    // The next reader counts the lines again.
    void invalidateLineCount() { m_nLineCount = -1; }

    // True for the outermost batch.
    bool beginUpdate() { return m_nUpdateDepth++ == 0; }
    bool endUpdate() { return --m_nUpdateDepth == 0; }
    bool isUpdating() const { return m_nUpdateDepth > 0; }
    int getUpdateDepth() const { return m_nUpdateDepth; }

    CScrollPosition& scrollPosition() { return *m_scroll; }
    const std::shared_ptr<CScrollPosition>& sharedScrollPosition() const { return m_scroll; }

    graphics::CMatrix getTimeMatrix(bool withOffset) const;
    int getScrollOffset() const;
    int getContentExtent();
    int getContentWidth() const;
    double getLineDuration() const;
    wxRect getContentRect() const;

    double getTotalDuration();
    void getLineRange(double from, double to, double& first, double& next);
    // Without a list's own answers: the rows' largest end, and the span of the
    // rows' whole items inside the window.
    double ownTotalDuration() const;
    void ownLineRange(double from, double to, double& first, double& next) const;

    int getLineHeight() const;
    int getLineCount();
    void computeLineRange(int n, double& first, double& next);
    void rebuildLines();
    // Rebuilt first when its size differs from the line count.
    std::vector<Line> getLines();
    int lineAt(int y, int& lineTop);
    int lineAt(int y) {
        int top = 0;
        return lineAt(y, top);
    }
    int rowAt(int y);
    int getRowTop(int n) const;
    double positionToTime(int x, int y);
    std::vector<wxPoint> timeToPositions(double t);
    peru::P<CDynamicRowListBoxRowItem> hitTest(int x, int y, int& offsetX, int& offsetY, int& index);

    // The row contexts painting uses, in painting order: row index and context.
    std::vector<std::pair<int, SRowPaintContext>> rowPaintContexts();

    // Ranges the bar for the client size, given where its thumb is, and keeps
    // the scroll position on a valid thumb position.
    SScrollBarState updateScrollBar(int thumbPosition);

private:
    // Shown position, truncated.
    int shownScroll() const { return m_scroll->shown(); }
    // The lines from time 0 on, each window starting where the last line ended.
    std::vector<Line> walkLines();
    int lineStep(double x, double d, double& next);

    IRowListMetrics* m_pMetrics = nullptr;
    std::vector<peru::P<IDynamicRowListBoxRow>> m_rows;
    wxSize m_clientSize{0, 0};
    int m_nBarThickness = 0;
    double m_dZoom = 1.0;
    bool m_bMultiLine = false;
    int m_nUpdateDepth = 0;
    int m_nLineCount = -1;
    std::vector<Line> m_lines;
    std::mutex m_lineLock;
    std::shared_ptr<CScrollPosition> m_scroll;
};

}  // namespace med
