/*
 * Finds the lines that a dragged point or box can align with, draws the matches, and supplies the
 * common part of the drag controllers. CDragInfos gathers the dragged elements and, at the first
 * query, turns the page, the unselected elements and the controls into one list of lines. The snap
 * methods run points through that list with a separate best offset per axis. They hand back the
 * offsets to add and the CDragResult objects that paintSnapResults draws later. Container and
 * controls must be set before the first query, because the list is built once and not refreshed.
 */
#include "graphics/editing/DragController.h"

#include <cmath>
#include <utility>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/CrispPixels.h"
#include "graphics/GraphicShape.h"
#include "graphics/SimpleElements.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"

namespace graphics::components {

namespace {

// Returned by reference, so that setDragKeyReader replaces the very object isDragKeyDown asks. As
// a local static it exists from the first call on, whichever caller comes first.
DragKeyReader& installedKeyReader() {
    static DragKeyReader reader;
    return reader;
}

// Offsets closer than this are the same line.
constexpr double kSameOffset = 0.0001;
constexpr int kEdgeKinds =
    kSnapElementEdgeX | kSnapElementEdgeY | kSnapControlEdgeX | kSnapControlEdgeY | kSnapPageEdgeX | kSnapPageEdgeY;

// One axis of a search: the offset to beat and the results that share it.
struct SAxisSearch {
    // Signed: added to the dragged coordinate it lands on the line. The distance beside it is its
    // absolute value and must change with it.
    double bestOffset;
    double bestDistance;

    // The limit enters as if it were a match already found, so one comparison serves both the
    // threshold and the best so far.
    explicit SAxisSearch(double best) : bestOffset(best), bestDistance(std::fabs(best)) {}

    // Accepts an offset that is nearer than the best or equal to it, and tells the caller to add
    // its result. With a best of 2, an offset of 0.5 empties the list and becomes the best;
    // another 0.5 is then listed beside it. The tie test compares signed values: at a best of 0.5,
    // an offset of -0.5 is refused, since one shift cannot reach both lines.
    bool take(double offset, DragResults& results) {
        const bool tie = std::fabs(offset - bestOffset) < kSameOffset;
        if (!tie && !(std::fabs(offset) < bestDistance)) return false;
        if (!tie) results.clear();
        bestOffset = offset;
        bestDistance = std::fabs(offset);
        return true;
    }
};

peru::P<CDragResult> makeResult(const CDragInfo& line, const graphics::CVector2D& to) {
    auto result = peru::makeObject<CDragResult>();
    result->setElement(line.getElement().get());
    result->setKind(line.getKind());
    result->setFrom(line.getPoint());
    result->setTo(to);
    return result;
}

}  // namespace

bool isDragKeyDown(EDragKey key) {
    // An empty std::function tests false, which is how the keyboard becomes the fallback.
    if (const DragKeyReader& reader = installedKeyReader()) return reader(key);
    switch (key) {
        case EDragKey::Alt:
            return graphics::isAltDown();
        case EDragKey::Control:
            return graphics::isControlDown();
        case EDragKey::Shift:
            return graphics::isShiftDown();
    }
    return false;
}

void setDragKeyReader(DragKeyReader reader) { installedKeyReader() = std::move(reader); }

wxString makeKeyHint(const char* id, const char* defaultText, const wxString& placeholder,
                     const wxString& keyName) {
    return graphics::formatPlaceholder(peru::localizeToWx(id, defaultText), placeholder,
                                       graphics::CSkinManager::makeImageKey(keyName));
}

double snapThreshold(const graphics::CMatrix& matrix) {
    // The sum of both scales is twice their average, hence the factor 2 below. At 200 percent the
    // sum is 4 and 4 / 4 * 2 gives 2 document units, which are 4 pixels on the screen.
    const double scale = graphics::getMatrixScaleX(matrix) + graphics::getMatrixScaleY(matrix);
    // A degenerate view would make every line of the page match.
    if (!(scale > 0.0)) return 0.0;
    return 4.0 / scale * 2.0;
}

// --- results ---

void CDragResult::paint(const graphics::CPaintInfo& info) const {
    // The points are kept in document units and transformed at each paint, so a guide follows a
    // changed zoom or scroll position.
    if ((m_nKind & kEdgeKinds) == 0 || !info.m_pDC) return;
    wxDC& dc = *info.m_pDC;
    const graphics::CCrispPixels crisp(dc);
    const graphics::CVector2D from = graphics::transformPoint(info.m_matrix, m_from);
    const graphics::CVector2D to = graphics::transformPoint(info.m_matrix, m_to);
    dc.SetPen(*wxRED_PEN);
    dc.DrawLine(int(from.x), int(from.y), int(to.x), int(to.y));
}

void paintSnapResults(const graphics::CPaintInfo& info, const DragResults& results) {
    for (const auto& result : results) {
        result->paint(info);
        const peru::P<graphics::CGraphicElement> element = result->getElement();
        // Lines of the page and of controls carry no element and get no frame. A centre match of
        // an element gets its frame here although its result draws no line.
        if (!element || element->hasTag("background") || !info.m_pDC) continue;
        const wxRect frame = graphics::transformRect(info.m_matrix, element->getBoundingRect()).toPixelBounds();
        wxDC& dc = *info.m_pDC;
        const graphics::CCrispPixels crisp(dc);
        dc.SetPen(wxPen(wxColour(255, 0, 0, 255), 3, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(frame.x, frame.y, frame.width, frame.height);
    }
}

// --- drag information ---

CDragInfos::CDragInfos() = default;
CDragInfos::~CDragInfos() = default;

void CDragInfos::clear() { m_elements.clear(); }

void CDragInfos::add(graphics::CGraphicElement* element) {
    // The first element overwrites the rectangle and angle that clear leaves behind; without this
    // case a reused object would unite with the old box.
    if (m_elements.empty()) {
        m_boundingRect = element->getBoundingRect();
        m_dAngle = element->getRotation();
    } else {
        m_boundingRect.unite(element->getBoundingRect());
        // Once the angles differ the value stays 0: elements at 30, 45 and 30 degrees give 30,
        // then 0, and the third differs from 0 and sets 0 again.
        if (std::fabs(element->getRotation() - m_dAngle) >= kSameOffset) m_dAngle = 0.0;
    }
    m_elements.emplace_back(element);
}

bool CDragInfos::isOffAxis() const { return !graphics::isMultipleOf90(m_dAngle); }

int CDragInfos::getLineCount() {
    if (!m_bLinesBuilt) buildLines();
    return static_cast<int>(m_lines.size());
}

peru::P<CDragInfo> CDragInfos::getLine(int index) {
    if (!m_bLinesBuilt) buildLines();
    // An index out of range, negative ones included, makes at() throw std::out_of_range.
    return m_lines.at(size_t(index));
}

bool CDragInfos::hasLine(int mask) {
    if (!m_bLinesBuilt) buildLines();
    for (const auto& line : m_lines) {
        if (line->getKind() & mask) return true;
    }
    return false;
}

void CDragInfos::addLineAt(const graphics::CVector2D& point, int kind, graphics::CGraphicElement* element) {
    auto line = peru::makeObject<CDragInfo>();
    line->setPoint(point);
    line->setKind(kind);
    line->setElement(element);
    m_lines.push_back(line);
}

void CDragInfos::buildLines() {
    // Set before the work, and lines that came in through addLine stay in front of those appended
    // here.
    m_bLinesBuilt = true;
    if (m_pContainer) {
        if (m_pContainer->hasContentBox()) {
            const graphics::CRect2D box = m_pContainer->getContentBox();
            addLineAt(box.getCenter(), kSnapPageCenterX, nullptr);
            addLineAt(box.getCenter(), kSnapPageCenterY, nullptr);
            graphics::CPolygon outline;
            outline.setFromRect(box.left, box.top, box.width, box.height);
            // Two opposite corners are enough for all four sides: a box from (0, 0) to (100, 50)
            // yields vertical lines at 0 and 100 and horizontal lines at 0 and 50.
            for (int corner : {0, 2}) {
                addLineAt(outline.getPoint(corner), kSnapPageEdgeX, nullptr);
                addLineAt(outline.getPoint(corner), kSnapPageEdgeY, nullptr);
            }
        }
        for (int i = 0; i < m_pContainer->getCount(); ++i) {
            graphics::CGraphicElement* element = peru::tryCast<graphics::CGraphicElement>(m_pContainer->getEntry(i));
            // Selected elements are left out, otherwise the selection would find its own starting
            // position as a match. Entries that are not graphic elements are skipped too.
            if (!element || element->isSelected()) continue;
            const graphics::CPolygon outline = element->getOutline();
            const graphics::CVector2D center = element->getBoundingRect().getCenter();
            addLineAt(outline.getPoint(0), kSnapElementEdgeX, element);
            addLineAt(outline.getPoint(0), kSnapElementEdgeY, element);
            addLineAt(center, kSnapElementCenterX, element);
            addLineAt(center, kSnapElementCenterY, element);
            addLineAt(outline.getPoint(2), kSnapElementEdgeX, element);
            addLineAt(outline.getPoint(2), kSnapElementEdgeY, element);
            if (element->getType() != graphics::kGraphicShape) continue;
            auto* shape = peru::cast<graphics::CGraphicShape>(static_cast<const peru::IBase*>(element));
            // A free-form shape also offers each point of its outline as an edge, since its
            // visible contour need not touch the corners of its box.
            if (shape->getShapeType() != graphics::kShapeFreeForm) continue;
            std::vector<graphics::CVector2D> points;
            shape->getFreeFormOutline(points);
            for (const graphics::CVector2D& point : points) {
                addLineAt(point, kSnapElementEdgeX, element);
                addLineAt(point, kSnapElementEdgeY, element);
            }
        }
    }
    if (m_pControls) {
        for (int i = 0; i < m_pControls->getCount(); ++i) {
            const peru::P<graphics::CGraphicBase>& control = m_pControls->getEntry(i);
            const graphics::CPolygon outline = control->getOutline();
            const graphics::CVector2D center = control->getBoundingRect().getCenter();
            addLineAt(center, kSnapControlCenterX, nullptr);
            addLineAt(center, kSnapControlCenterY, nullptr);
            for (int corner : {0, 2}) {
                addLineAt(outline.getPoint(corner), kSnapControlEdgeX, nullptr);
                addLineAt(outline.getPoint(corner), kSnapControlEdgeY, nullptr);
            }
        }
    }
}

// Can be called repeatedly with the same bests and lists, so that several points compete for one
// match. An offset is written only when its axis matches, so the caller has to set both to 0
// first.
bool CDragInfos::snapPoint(int mask, double x, double y, double& bestX, double& bestY, double& offsetX,
                           double& offsetY, DragResults& resultsX, DragResults& resultsY) {
    if (!m_bLinesBuilt) buildLines();
    SAxisSearch searchX(bestX), searchY(bestY);
    bool matched = false;
    for (const auto& line : m_lines) {
        const int kind = line->getKind();
        if ((kind & mask) == 0) continue;
        const graphics::CVector2D point = line->getPoint();
        // The offset is line minus point: a line at x = 10 and a point at x = 11 give -1. The
        // result keeps the point's own y, as the other axis may still shift.
        if ((kind & kSnapKindsX) && searchX.take(point.x - x, resultsX)) {
            offsetX = searchX.bestOffset;
            resultsX.push_back(makeResult(*line, {point.x, y}));
            matched = true;
        }
        if ((kind & kSnapKindsY) && searchY.take(point.y - y, resultsY)) {
            offsetY = searchY.bestOffset;
            resultsY.push_back(makeResult(*line, {x, point.y}));
            matched = true;
        }
    }
    bestX = searchX.bestOffset;
    bestY = searchY.bestOffset;
    return matched;
}

bool CDragInfos::snapSinglePoint(int mask, const graphics::CVector2D& point, double threshold, double& offsetX,
                                 double& offsetY, DragResults& results) {
    results.clear();
    offsetX = offsetY = 0.0;
    // With a threshold of 0 only lines that already coincide with the point, within kSameOffset,
    // can match.
    double bestX = threshold, bestY = threshold;
    DragResults resultsX, resultsY;
    const bool matched = snapPoint(mask, point.x, point.y, bestX, bestY, offsetX, offsetY, resultsX, resultsY);
    results.insert(results.end(), resultsX.begin(), resultsX.end());
    results.insert(results.end(), resultsY.begin(), resultsY.end());
    return matched;
}

bool CDragInfos::snapRect(int mask, const graphics::CRect2D& rect, double threshold, double& offsetX,
                          double& offsetY, DragResults& results) {
    results.clear();
    offsetX = offsetY = 0.0;
    double bestX = threshold, bestY = threshold;
    DragResults resultsX, resultsY;
    bool matched = false;
    // Bests and lists are carried from one point to the next. If the first point matches at 1.5
    // and the second at 0.5, the first result is dropped; a third at 0.5 joins the list. The box
    // therefore gets one shift per axis that suits every listed match.
    for (int corner : {0, 1, 2}) {
        const graphics::CVector2D point = rect.getCorner(corner);
        if (snapPoint(mask, point.x, point.y, bestX, bestY, offsetX, offsetY, resultsX, resultsY)) matched = true;
    }
    results.insert(results.end(), resultsX.begin(), resultsX.end());
    results.insert(results.end(), resultsY.begin(), resultsY.end());
    return matched;
}

// --- controller ---

CDragController::CDragController(CGraphicControl* source, CDragInfos* infos, int x, int y,
                                 const graphics::CMatrix& matrix)
    : m_pSource(source),
      m_startPoint(graphics::transformPoint(graphics::invertMatrix(matrix), {double(x), double(y)})),
      m_pInfos(infos) {}

CDragController::~CDragController() = default;

void CDragController::paint(const graphics::CPaintInfo&) {}

void CDragController::setBounds(const graphics::CRect2D& bounds) {
    // The flag records that bounds were given, so a rectangle with all zeros still counts as a
    // limit.
    m_bounds = bounds;
    m_bBoundsSet = true;
}

}  // namespace graphics::components
