/*
 * Moves the dragged elements live with the pointer, optionally snapping them to lines, and
 * prepares the same move as an operation. Start records the box and centres, and dragTo derives
 * each position from that record and stores the offset in the operation. Finish restores the
 * elements while the operation keeps its offset, so getOperation can still hand out the move.
 * Paint and the status text read the modifier keys afresh, independently of the last dragTo.
 */
#include "graphics/editing/DragMoveController.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/pen.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/CrispPixels.h"

namespace graphics::components {

namespace {

// A drag whose offset stays within this on both axes changed nothing.
constexpr double kNoMove = 0.01;

}  // namespace

CDragMoveController::CDragMoveController(CGraphicControl* source, CDragInfos* infos, int x, int y,
                                         const graphics::CMatrix& matrix)
    : CDragController(source, infos, x, y, matrix) {
    m_pOperation = peru::makeObject<COperationMove>(
        infos->getContainer().get(), peru::localizeToWx("graphics.CDragMoveController.Move", "Move"));
    // The elements are copied into the operation here, so the drag information must be filled
    // before the controller is built.
    for (int i = 0; i < infos->getCount(); ++i) m_pOperation->addElement(infos->getElement(i).get());
}

CDragMoveController::~CDragMoveController() = default;

void CDragMoveController::start() {
    m_startRect = m_pInfos->getBoundingRect();
    // Has to run before the first dragTo: with no recorded centres the loops there and in putBack
    // move nothing.
    m_startCenters.clear();
    for (int i = 0; i < m_pInfos->getCount(); ++i) m_startCenters.push_back(m_pInfos->getElement(i)->getCenter());
}

bool CDragMoveController::dragTo(int x, int y, const graphics::CMatrix& matrix) {
    CDocumentUpdate bracket(m_pInfos->getContainer().get());
    graphics::CVector2D point = graphics::transformPoint(graphics::invertMatrix(matrix), {double(x), double(y)});
    const graphics::CVector2D pointer(x, y);
    // Measured in pixels between two calls, so it does not depend on the zoom. A step of (3, 2) is
    // about 3.6 long and may snap; (4, 0) may not.
    const bool slow = pointer.subtract(m_lastPointer).length() < 4.0;
    m_lastPointer = pointer;

    // Built from the start box and the whole way since the press, not from the last step, so snaps
    // and rounding do not add up over a drag.
    graphics::CRect2D moved = m_startRect;
    moved.offset(point.x - m_startPoint.x, point.y - m_startPoint.y);

    int mask = 0;
    // Control wins over Alt when both are held. Shift has an effect only together with Control,
    // where it adds the centres of the other elements.
    if (slow && isDragKeyDown(EDragKey::Control))
        mask = isDragKeyDown(EDragKey::Shift) ? kSnapMaskAllCenters : kSnapMaskCenters;
    else if (slow && isDragKeyDown(EDragKey::Alt))
        mask = kSnapMaskEdges;
    if (mask != 0) {
        double dx = 0.0, dy = 0.0;
        if (m_pInfos->snapRect(mask, moved, snapThreshold(matrix), dx, dy, m_results)) {
            // The snap shifts the pointer position, so the offset below includes it: a press at x
            // = 10, a pointer at 60 and a dx of -1.5 give 48.5.
            point.x += dx;
            point.y += dy;
        }
    } else {
        // Without this the guides of the last snap would stay on screen after the key is released
        // or the pointer speeds up.
        m_results.clear();
    }

    graphics::CVector2D offset = point.subtract(m_startPoint);
    if (m_bBoundsSet) {
        // From the unsnapped box: a snap then only changes the guide lines.
        graphics::CVector2D corner(moved.left, moved.top);
        const double w = m_startRect.width, h = m_startRect.height;
        corner.x = std::max(corner.x, m_bounds.left);
        corner.y = std::max(corner.y, m_bounds.top);
        // Right and bottom are checked last and so win for a box larger than the bounds: with
        // bounds from 0 to 100 and a width of 120, left becomes 0 and then -20.
        if (corner.x + w > m_bounds.right()) corner.x = m_bounds.right() - w;
        if (corner.y + h > m_bounds.bottom()) corner.y = m_bounds.bottom() - h;
        offset = graphics::CVector2D(corner.x + w * 0.5, corner.y + h * 0.5).subtract(m_startRect.getCenter());
    }

    // The operation receives exactly the offset the elements get below, so making the move again
    // ends at the same place.
    m_pOperation->setOffset(offset);
    // The smaller count keeps both indexes valid if elements were added or removed since start.
    const size_t count = std::min(m_startCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) m_pInfos->getElement(int(i))->setCenter(m_startCenters[i].add(offset));
    return true;
}

void CDragMoveController::getOperation(peru::P<COperation>& operation) {
    const graphics::CVector2D offset = m_pOperation->getOffset();
    // Either axis is enough: (0.02, 0) is a move, (0.005, 0.005) is none.
    if (std::fabs(offset.x) > kNoMove || std::fabs(offset.y) > kNoMove)
        operation = m_pOperation.get();
    else
        operation = nullptr;
}

void CDragMoveController::putBack() {
    const size_t count = std::min(m_startCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) m_pInfos->getElement(int(i))->setCenter(m_startCenters[i]);
}

// The operation keeps its offset, so getOperation would still return a move after this; ask for it
// only after finish.
void CDragMoveController::cancel() { putBack(); }

void CDragMoveController::finish() { putBack(); }

void CDragMoveController::paint(const graphics::CPaintInfo& info) {
    paintSnapResults(info, m_results);
    // The dotted centre lines show every available target while Control is held, even when the
    // pointer is too fast to snap.
    if (!info.m_pDC || !isDragKeyDown(EDragKey::Control)) return;
    const peru::P<graphics::CGraphicContainer> document = m_pInfos->getContainer();
    if (!document) return;
    wxDC& dc = *info.m_pDC;
    const graphics::CCrispPixels crisp(dc);
    const bool withElements = isDragKeyDown(EDragKey::Shift);
    const graphics::CRect2D box = graphics::transformRect(info.m_matrix, document->getContentBox());
    const wxPen red(wxColour(255, 0, 0, 255), 1, wxPENSTYLE_DOT);
    const wxPen grey(wxColour(200, 200, 200, 255), 1, wxPENSTYLE_DOT);
    for (int i = 0; i < m_pInfos->getLineCount(); ++i) {
        const peru::P<CDragInfo> line = m_pInfos->getLine(i);
        const graphics::CVector2D q = graphics::transformPoint(info.m_matrix, line->getPoint());
        const int kind = line->getKind();
        // Compared for equality, which works because each built line carries a single kind. Edge
        // lines pass neither test and are skipped.
        const bool vertical = kind == kSnapControlCenterX || kind == kSnapPageCenterX ||
                              (withElements && kind == kSnapElementCenterX);
        const bool horizontal = kind == kSnapControlCenterY || kind == kSnapPageCenterY ||
                                (withElements && kind == kSnapElementCenterY);
        if (!vertical && !horizontal) continue;
        dc.SetPen((kind & kSnapMaskElementCenters) ? grey : red);
        // Each guide spans the whole content box, with the line's point supplying just the one
        // coordinate that matters.
        if (vertical)
            dc.DrawLine(int(q.x), int(box.top), int(q.x), int(box.top + box.height));
        else
            dc.DrawLine(int(box.left), int(q.y), int(box.left + box.width), int(q.y));
    }
}

wxString CDragMoveController::getStatusText() const {
    wxString text;
    const bool alt = isDragKeyDown(EDragKey::Alt);
    const bool control = isDragKeyDown(EDragKey::Control);
    // Hints name only keys that would add something now, and only if lines of that kind exist. The
    // hasLine calls build the line list if no snap has done so yet.
    if (!alt && !control) {
        if (m_pInfos->hasLine(kSnapMaskEdges)) {
            text += makeKeyHint("graphics.CDragMoveController.ArrangetoObjects", "%ALTKEY% Align to objects",
                                "ALTKEY", "KEY_ALT");
            text += " ";
        }
        if (m_pInfos->hasLine(kSnapMaskCenters)) {
            text += makeKeyHint("graphics.CDragMoveController.ArrangetoCenter", "%CONTROLKEY% Align to centers",
                                "CONTROLKEY", "KEY_CONTROL");
        }
    }
    if (control && !isDragKeyDown(EDragKey::Shift) && m_pInfos->hasLine(kSnapMaskElementCenters)) {
        if (!text.empty()) text += " ";
        text += makeKeyHint("graphics.CDragMoveController.ArrangeToElementCenters",
                            "%SHIFTKEY% Also align to object centers", "SHIFTKEY", "KEY_SHIFT");
    }
    return text;
}

}  // namespace graphics::components
