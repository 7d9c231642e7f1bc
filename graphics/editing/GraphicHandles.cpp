/*
 * Draws the handles around a selection, finds out whether the mouse is on one, and creates the
 * drag that a press on it starts. A handle's number links its position, its hint and its kind of
 * drag: 0 to 3 are the corners, 4 is the centre and 5 to 8 are the sides. Centres are kept in
 * document coordinates and pass through the paint matrix only for drawing and hit testing.
 * placeHandles moves all handles to the positions worked out from the drag infos and then lets a
 * running drag place its own controls.
 */
#include "graphics/editing/GraphicHandles.h"

#include <algorithm>
#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/CrispPixels.h"
#include "graphics/Helpers.h"
#include "graphics/editing/DragMoveController.h"
#include "graphics/editing/DragResizeController.h"
#include "graphics/editing/DragRotateController.h"

namespace graphics::components {

namespace {

// Measured in units of the device, since it is applied after the centre has been transformed.
// Handles therefore keep their size on screen at any zoom.
constexpr int kHandleSize = 8;

// Not hit-tested as an element; pressing starts a drag.
int handleFlags(int flags) {
    // Changes just these two bits and keeps all other flags the base constructor has set.
    return (flags & ~graphics::kGraphicFlagSelectable) | graphics::kGraphicFlagHandle;
}

void setHandlePenAndBrush(wxDC& dc, bool highlighted) {
    if (highlighted)
        dc.SetBrush(*wxRED_BRUSH);
    else
        dc.SetBrush(wxBrush(wxColour(255, 255, 255, 255), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
}

bool hitsHandleSquare(const graphics::CGraphicBase& handle, int x, int y, const graphics::CPaintInfo& info) {
    const graphics::CVector2D q = graphics::transformPoint(info.m_matrix, handle.getCenter()).floor();
    // Centres the square on the transformed point: a centre at (100, 50) gives a square that
    // starts at (96, 46) and is 8 wide and high. It has to match the rectangle drawn by paint, or
    // clicks would miss the visible handle.
    const graphics::CRect2D square(q.x - kHandleSize / 2, q.y - kHandleSize / 2, kHandleSize, kHandleSize);
    return square.contains(x, y);
}

}  // namespace

// --- the square handles ---

CGraphicHandle::CGraphicHandle() { setFlags(handleFlags(getFlags())); }

void CGraphicHandle::paint(const graphics::CPaintInfo& info) {
    if (!info.m_pDC) return;
    wxDC& dc = *info.m_pDC;
    const graphics::CCrispPixels crisp(dc);
    const graphics::CVector2D p = graphics::transformPoint(info.m_matrix, getCenter());
    setHandlePenAndBrush(dc, isHighlighted());
    dc.DrawRectangle(int(p.x - kHandleSize / 2), int(p.y - kHandleSize / 2), kHandleSize, kHandleSize);
}

int CGraphicHandle::getHandleId() const {
    // The resize drag shows the same cursors.
    return handleCursorId(m_nNumber);
}

// Corners resize in proportion and sides in one direction, and the texts say so. The centre
// handle, number 4, moves instead of resizing and falls to the default with an empty hint.
wxString CGraphicHandle::getHintText() const {
    switch (m_nNumber) {
        case 0:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeTopLeft", "Resize proportional from top left");
        case 1:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeTopRight", "Resize proportional from top right");
        case 2:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeBottomRight",
                                      "Resize proportional from bottom right");
        case 3:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeBottomLeft",
                                      "Resize proportionally from bottom left");
        case 5:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeLeft", "Resize from left");
        case 6:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeTop", "Resize from top");
        case 7:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeRight", "Resize from right");
        case 8:
            return peru::localizeToWx("graphics.CGraphicBase.ResizeBottom", "Resize from bottom");
        default:
            return wxString();
    }
}

bool CGraphicHandle::hitTest(int x, int y, const graphics::CPaintInfo& info) const {
    return hitsHandleSquare(*this, x, y, info);
}

void CGraphicHandle::createDragController(peru::P<CDragController>& controller, const peru::P<CDragInfos>& infos,
                                          int x, int y, const graphics::CMatrix& matrix) {
    // The centre handle moves the selection; every other number resizes it. The resize controller
    // is given the number because it has to know which corner or side is being pulled.
    if (m_nNumber == 4)
        controller = peru::makeObject<CDragMoveController>(this, infos.get(), x, y, matrix);
    else
        controller = peru::makeObject<CDragResizeController>(this, infos.get(), x, y, matrix, m_nNumber);
}

// --- the rotate handle ---

CGraphicHandleRotate::CGraphicHandleRotate() { setFlags(handleFlags(getFlags())); }

void CGraphicHandleRotate::paint(const graphics::CPaintInfo& info) {
    if (!info.m_pDC) return;
    wxDC& dc = *info.m_pDC;
    const graphics::CCrispPixels crisp(dc);
    setHandlePenAndBrush(dc, isHighlighted());
    const graphics::CVector2D c = graphics::transformPoint(info.m_matrix, getCenter());
    // The line to the pivot is drawn before the circle, so that the filled circle covers its end.
    // Until a pivot has been set there is no line.
    if (m_bPivotSet) {
        const graphics::CVector2D pivot = graphics::transformPoint(info.m_matrix, m_pivot);
        dc.DrawLine(int(pivot.x), int(pivot.y), int(c.x), int(c.y));
    }
    dc.DrawCircle(int(c.x), int(c.y), 4);
}

wxString CGraphicHandleRotate::getHintText() const {
    return peru::localizeToWx("graphics.CGraphicHandleRotate.Rotate", "Rotate");
}

bool CGraphicHandleRotate::hitTest(int x, int y, const graphics::CPaintInfo& info) const {
    // Uses the same square as the other handles although a circle is drawn, so a press just
    // outside the circle in a corner of the square also counts.
    return hitsHandleSquare(*this, x, y, info);
}

void CGraphicHandleRotate::createDragController(peru::P<CDragController>& controller,
                                                const peru::P<CDragInfos>& infos, int x, int y,
                                                const graphics::CMatrix& matrix) {
    controller = peru::makeObject<CDragRotateController>(this, infos.get(), x, y, matrix);
}

// --- placement ---

SHandlePlacement computeHandlePlacement(const CDragInfos& infos) {
    SHandlePlacement placement;
    const graphics::CRect2D box = infos.getBoundingRect();
    graphics::CPolygon points;
    // The polygon made from the box supplies the nine centres. Its point order has to agree with
    // the handle numbers used for hints and drags.
    points.setFromRect(box.left, box.top, box.width, box.height);
    const bool offAxis = infos.isOffAxis();
    for (int i = 0; i < 9; ++i) {
        placement.centres[i] = points.getPoint(i);
        // Corners and centre stay visible at any angle; the side handles 5 to 8 are hidden while
        // the selection is off axis.
        placement.visible[i] = i <= 4 || !offAxis;
    }
    // The arm is 60 percent of half the diagonal of a square on the shorter side. A box of 200 by
    // 100 gives 0.6 * 100 * 0.707, about 42.4.
    const double arm = 0.6 * std::min(box.width, box.height) * std::sqrt(2.0) / 2.0;
    const double angle = graphics::degreesToRadians(infos.getAngle());
    placement.pivot = box.getCenter();
    // At angle 0 the rotate handle lies to the right of the pivot, at 90 degrees in the direction
    // of growing y, so it follows the selection's rotation.
    placement.rotatePosition = {placement.pivot.x + arm * std::cos(angle), placement.pivot.y + arm * std::sin(angle)};
    return placement;
}

void placeHandles(const CDragInfos& infos, const std::vector<peru::P<CGraphicHandle>>& handles,
                  CGraphicHandleRotate* rotate, CDragController* running) {
    const SHandlePlacement placement = computeHandlePlacement(infos);
    // Bounded by the list and by the nine placements, so a shorter list is allowed and surplus
    // handles are left untouched.
    for (size_t i = 0; i < handles.size() && i < 9; ++i) {
        handles[i]->setCenter(placement.centres[i]);
        handles[i]->setVisible(placement.visible[i]);
    }
    if (rotate) {
        rotate->setCenter(placement.rotatePosition);
        rotate->setPivot(placement.pivot);
        rotate->setVisible(true);
    }
    // Comes last, so a running drag places its controls after the handles have received their
    // regular positions.
    if (running) running->placeControls();
}

}  // namespace graphics::components
