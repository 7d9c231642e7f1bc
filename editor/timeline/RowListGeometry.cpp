/*
 * Maps between time and pixels for a stack of rows, drawn either as one line scrolled sideways or
 * as several lines scrolled vertically. In multi-line mode the total duration is cut into time
 * windows, each becoming a line that holds every row; hit testing, painting and the time
 * conversions work from those lines and one matrix. The line count and the lines are cached
 * separately. Adding a row or changing the zoom or client size refreshes neither, so rebuildLines
 * has to run afterwards, outside an update batch, before the lines match again. The scroll
 * position is shared state, read truncated to whole pixels.
 */
#include "editor/timeline/RowListGeometry.h"

#include <algorithm>
#include <cmath>

namespace med {

CRowListGeometry::CRowListGeometry() : m_scroll(std::make_shared<CScrollPosition>()) {}

void CRowListGeometry::addRow(peru::P<IDynamicRowListBoxRow> row) { m_rows.push_back(std::move(row)); }

void CRowListGeometry::setMultiLine(bool on) {
    m_nLineCount = -1;
    m_bMultiLine = on;
}

// Scrolling moves y in multi-line mode and x otherwise, while the left margin applies in both.
// With zoom 10 and scroll 30, a single line puts time 5 at 5 * 10 + 20 - 30 = 40 pixels.
graphics::CMatrix CRowListGeometry::getTimeMatrix(bool withOffset) const {
    graphics::CMatrix m = graphics::makeScaleMatrix(m_dZoom, 1.0);
    if (!withOffset) return m;
    const int s = shownScroll();
    if (m_bMultiLine) {
        m.m[12] = kTimeMargin;
        m.m[13] = -s;
    } else {
        m.m[12] = kTimeMargin - s;
    }
    return m;
}

int CRowListGeometry::getScrollOffset() const { return m_bMultiLine ? shownScroll() : shownScroll() - kTimeMargin; }

int CRowListGeometry::getContentExtent() { return int(m_dZoom * getTotalDuration()); }

// Multi-line mode reserves the vertical bar and a margin on both sides: a client width of 800 with
// a bar of 15 leaves 745 pixels, so at zoom 10 a line window is 74.5 seconds long.
int CRowListGeometry::getContentWidth() const {
    return m_bMultiLine ? m_clientSize.GetWidth() - m_nBarThickness - 2 * kTimeMargin : m_clientSize.GetWidth();
}

double CRowListGeometry::getLineDuration() const { return getContentWidth() / m_dZoom; }

wxRect CRowListGeometry::getContentRect() const {
    if (m_bMultiLine) return wxRect(kTimeMargin, 0, getContentWidth(), m_clientSize.GetHeight());
    return wxRect(0, 0, m_clientSize.GetWidth(), m_clientSize.GetHeight());
}

double CRowListGeometry::getTotalDuration() { return m_pMetrics ? m_pMetrics->getTotalDuration() : ownTotalDuration(); }

void CRowListGeometry::getLineRange(double from, double to, double& first, double& next) {
    if (m_pMetrics)
        m_pMetrics->getLineRange(from, to, first, next);
    else
        ownLineRange(from, to, first, next);
}

double CRowListGeometry::ownTotalDuration() const {
    double total = 0.0;
    for (const auto& row : m_rows) total = std::max(total, row->getEndTime());
    return total;
}

void CRowListGeometry::ownLineRange(double from, double to, double& first, double& next) const {
    bool found = false;
    // The range starts inside out, so that the first row with a whole item sets both ends through
    // min and max. For the window 0 to 10, rows answering 1 to 6 and 2 to 8 give 1 to 8.
    first = to;
    next = from;
    for (const auto& row : m_rows) {
        if (row->getItemCount() == 0) continue;
        double f = from, l = to;
        row->getItemSpan(from, to, f, l);
        // The window itself is the answer of a row without a whole item.
        if (f == from && l == to) continue;
        found = true;
        first = std::min(first, f);
        next = std::max(next, l);
    }
    // With no usable row answer the line is the whole window, which lets a walk cross a gap
    // without items.
    if (!found || !(next > from)) {
        first = from;
        next = to;
    }
}

int CRowListGeometry::getLineHeight() const {
    int height = 0;
    for (const auto& row : m_rows) height += row->getHeight();
    return height;
}

int CRowListGeometry::getRowTop(int n) const {
    int top = 0;
    for (int r = 0; r < n && r < int(m_rows.size()); ++r) top += m_rows[size_t(r)]->getHeight();
    return top;
}

namespace {

// The rows' spans stay as they are while the lines are walked.
class CFrozenSpans {
public:
    // Holds its own copy of the row list, so exactly the rows that were frozen are thawed, on
    // every way out of the scope.
    explicit CFrozenSpans(const std::vector<peru::P<IDynamicRowListBoxRow>>& rows) : m_rows(rows) {
        for (const auto& row : m_rows) row->freezeItemSpans();
    }
    ~CFrozenSpans() {
        for (const auto& row : m_rows) row->thawItemSpans();
    }
    CFrozenSpans(const CFrozenSpans&) = delete;
    CFrozenSpans& operator=(const CFrozenSpans&) = delete;

private:
    const std::vector<peru::P<IDynamicRowListBoxRow>> m_rows;
};

}  // namespace

// Each window starts where the previous line ended, not at a fixed step: with a window of 10
// seconds and a first line ending at 8, the second window is 8 to 18. A total of 0 gives no lines
// at all; otherwise there is at least one, since a line is stored before the check that may end
// the walk.
std::vector<CRowListGeometry::Line> CRowListGeometry::walkLines() {
    std::vector<Line> lines;
    const double total = getTotalDuration();
    const double d = getLineDuration();
    const CFrozenSpans frozen(m_rows);
    double x = 0.0;
    while (x < total) {
        double first = 0.0, next = 0.0;
        getLineRange(x, x + d, first, next);
        lines.emplace_back(first, next);
        // A step that does not move on (no room across, or an odd answer)
        // ends the walk instead of looping for ever.
        if (!(next > x)) break;
        x = next;
    }
    return lines;
}

int CRowListGeometry::getLineCount() {
    if (!m_bMultiLine) return 1;
    // Only counts from 1 up are taken from the cache; an empty list is walked again on each call.
    if (m_nLineCount >= 1) return m_nLineCount;
    m_nLineCount = int(walkLines().size());
    return m_nLineCount;
}

// Walks from time 0 to line n without the cached lines and without stopping at the total duration,
// so n past the last line still gets a range. A negative n gives 0 to 0.
void CRowListGeometry::computeLineRange(int n, double& first, double& next) {
    const double d = getLineDuration();
    const CFrozenSpans frozen(m_rows);
    double a = 0.0;
    first = next = 0.0;
    for (int i = 0; i <= n; ++i) {
        getLineRange(a, a + d, first, next);
        a = next;
    }
}

void CRowListGeometry::rebuildLines() {
    if (!m_bMultiLine || isUpdating()) return;
    // The mutex is not recursive and is held during the walk, so a metrics object asked for ranges
    // here must not call back into rebuildLines or getLines.
    std::lock_guard<std::mutex> lock(m_lineLock);
    std::vector<Line> lines = walkLines();
    m_nLineCount = int(lines.size());
    m_lines.swap(lines);
}

std::vector<CRowListGeometry::Line> CRowListGeometry::getLines() {
    // In single-line mode or during a batch the rebuild returns at once, so the result can be
    // shorter than the line count; callers check their index against its size.
    if (int(m_lines.size()) != getLineCount()) rebuildLines();
    return m_lines;
}

int CRowListGeometry::lineAt(int y, int& lineTop) {
    if (m_rows.empty()) return -1;
    const int yy = m_bMultiLine ? y + shownScroll() : y;
    const int h = getLineHeight();
    const int count = getLineCount();
    for (int i = 0; i <= count; ++i) {
        if (yy < i * h) {
            if (i == 0) return -1;
            lineTop = (i - 1) * h;
            return i - 1;
        }
    }
    return -1;
}

int CRowListGeometry::rowAt(int y) {
    int top = 0;
    if (lineAt(y, top) < 0) return -1;
    const int yy = m_bMultiLine ? y + shownScroll() : y;
    const int rel = yy - top;
    int bottom = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        bottom += m_rows[r]->getHeight();
        if (bottom >= rel) return int(r);
    }
    return -1;
}

double CRowListGeometry::positionToTime(int x, int y) {
    const std::vector<Line> lines = getLines();
    // The offset matrix inverted in doubles: the matrix helpers' inverse is
    // only float-exact, which puts whole seconds just below themselves.
    // A scale that cannot be inverted maps everything to 0.
    const graphics::CMatrix m = getTimeMatrix(true);
    double t = std::fabs(m_dZoom) < 0.0001 ? 0.0 : (x - m.m[12]) / m_dZoom;
    // The matrix knows nothing of lines, so the line's start is added: at zoom 10, x 120 is 10
    // seconds into the line, or 40 on a line starting at 30. Outside the lines the time stays
    // relative to the margin.
    const int line = lineAt(y);
    if (line >= 0 && line < int(lines.size()) && lines[size_t(line)].first >= 0.0) t += lines[size_t(line)].first;
    return t;
}

std::vector<wxPoint> CRowListGeometry::timeToPositions(double t) {
    std::vector<wxPoint> points;
    if (m_bMultiLine && getLineCount() >= 1) {
        const std::vector<Line> lines = getLines();
        const double half = (m_clientSize.GetWidth() / m_dZoom) / 2.0;
        const int h = getLineHeight();
        for (size_t i = 0; i < lines.size() && points.size() < 2; ++i) {
            const auto& [start, end] = lines[i];
            if (start - half <= t && t <= end + half)
                points.emplace_back(int(m_dZoom * (t - start) + kTimeMargin), int(i) * h - shownScroll());
        }
        return points;
    }
    const graphics::CVector2D p = graphics::transformPoint(getTimeMatrix(true), {t, 0.0});
    points.emplace_back(int(p.x), int(p.y));
    return points;
}

peru::P<CDynamicRowListBoxRowItem> CRowListGeometry::hitTest(int x, int y, int& offsetX, int& offsetY, int& index) {
    if (isUpdating()) return nullptr;
    SRowPaintContext base;
    base.matrix = getTimeMatrix(true);
    base.rcContent = getContentRect();
    int top = 0;
    double shift = 0.0;
    if (m_bMultiLine) {
        const int line = lineAt(y, top);
        if (line < 0) return nullptr;
        const std::vector<Line> lines = getLines();
        if (line < int(lines.size())) {
            base.dVisibleStart = lines[size_t(line)].first;
            base.dVisibleEnd = lines[size_t(line)].second;
            // Moving back by the line's start puts that time at the left margin, as on the first
            // line.
            shift = -lines[size_t(line)].first;
        }
    } else {
        base.dVisibleStart = positionToTime(0, 0);
        base.dVisibleEnd = base.dVisibleStart + getLineDuration();
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const SRowPaintContext context = base.shifted(shift, double(top + getRowTop(int(r))));
        peru::P<CDynamicRowListBoxRowItem> item = m_rows[r]->hitTest(context, x, y, offsetX, offsetY, index);
        if (item) return item;
    }
    return nullptr;
}

std::vector<std::pair<int, SRowPaintContext>> CRowListGeometry::rowPaintContexts() {
    std::vector<std::pair<int, SRowPaintContext>> contexts;
    if (m_rows.empty()) return contexts;
    SRowPaintContext base;
    base.matrix = getTimeMatrix(true);
    base.rcContent = getContentRect();
    if (!m_bMultiLine) {
        // The visible window is left at 0 to 0 here, which counts as empty.
        for (size_t r = 0; r < m_rows.size(); ++r)
            contexts.emplace_back(int(r), base.shifted(0.0, double(getRowTop(int(r)))));
        return contexts;
    }
    const std::vector<Line> lines = getLines();
    const int count = getLineCount();
    const int h = getLineHeight();
    const int scroll = shownScroll();
    for (int i = 0; i < count && i < int(lines.size()); ++i) {
        // Lines wholly above or below the client area are left out: a repaint
        // costs what is shown, however long the project.
        if (h > 0 && (i + 1) * h - scroll <= 0) continue;
        if (h > 0 && i * h - scroll >= m_clientSize.GetHeight()) break;
        const auto& [start, end] = lines[size_t(i)];
        for (size_t r = 0; r < m_rows.size(); ++r) {
            SRowPaintContext context = base.shifted(-start, double(i * h + getRowTop(int(r))));
            context.dVisibleStart = start;
            context.dVisibleEnd = end;
            contexts.emplace_back(int(r), std::move(context));
        }
    }
    return contexts;
}

SScrollBarState CRowListGeometry::updateScrollBar(int thumbPosition) {
    SScrollBarState state;
    const int w = m_clientSize.GetWidth();
    const int hc = m_clientSize.GetHeight();
    if (!m_bMultiLine) {
        const int extent = getContentExtent();
        state.enabled = extent + 2 * kTimeMargin > w;
        if (!state.enabled) {
            m_scroll->setBoth(0);
            return state;
        }
        // An extent of 1000 in a width of 800 gives a range of 1060 and a last position of 260,
        // where the content ends at pixel 760.
        state.range = extent + 3 * kTimeMargin;
        state.thumbSize = state.pageSize = w;
        // The view stays on a position the thumb can take.
        const int last = std::max(0, state.range - w);
        state.position = std::clamp(thumbPosition, 0, last);
        // A valid thumb leaves the scroll position alone, so easing toward a reachable target goes
        // on; both values are set only when the thumb or the target lies past the end.
        if (state.position < thumbPosition || m_scroll->target.load() > last) m_scroll->setBoth(state.position);
        return state;
    }
    const int total = getLineCount() * getLineHeight();
    state.enabled = total > hc;
    if (!state.enabled) {
        state.apply = false;
        m_scroll->setBoth(0);
        return state;
    }
    state.range = total;
    state.thumbSize = state.pageSize = hc;
    state.position = std::clamp(thumbPosition, 0, std::max(0, total - hc));
    // Unlike the single line, this sets target and shown position together every time, so the view
    // jumps to the thumb.
    m_scroll->setBoth(state.position);
    return state;
}

}  // namespace med
