/*
 * Rotates the selected elements as the pointer circles the centre of their box. The constructor
 * fixes the start angle and the arm length, start() records rotations and centres, and dragTo()
 * works out the pointer's angle, snaps it if a key is held and sets the elements from the recorded
 * values plus the difference. placeControls() and paint() show the angle kept in m_dCurrentAngle.
 * finish() puts the start back, after which getOperation() builds the same turn as an operation;
 * it reads the present centres, so it needs that order.
 */
#include "graphics/editing/DragRotateController.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/CrispPixels.h"
#include "graphics/Helpers.h"
#include "graphics/SimpleElements.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// How near a multiple of the step the angle snaps, in degrees.
constexpr double kSnapZone = 5.0;

// Angle 0 points along positive x and a quarter turn along positive y, which is downwards in the
// default axes of a wxDC.
graphics::CVector2D onCircle(const graphics::CVector2D& centre, double radius, double radians) {
    return {centre.x + radius * std::cos(radians), centre.y + radius * std::sin(radians)};
}

}  // namespace

// The arm length is the distance from the box centre to the point where the drag began, so the
// control keeps that distance all the way round.
CDragRotateController::CDragRotateController(CGraphicControl* source, CDragInfos* infos, int x, int y,
                                             const graphics::CMatrix& matrix)
    : CDragController(source, infos, x, y, matrix),
      m_dStartAngle(infos->getAngle()),
      m_dArmLength(infos->getBoundingRect().getCenter().subtract(m_startPoint).length()) {}

CDragRotateController::~CDragRotateController() = default;

graphics::CVector2D CDragRotateController::getPivot() const { return m_pInfos->getBoundingRect().getCenter(); }

// The pushes are in reverse of the order in which a point meets them: the pivot goes to the
// origin, the turn happens there, and the pivot goes back. In another order the elements would
// swing about some other point.
graphics::CMatrix CDragRotateController::turnAboutPivot(double degrees) const {
    const graphics::CVector2D pivot = getPivot();
    graphics::CTransformStack stack;
    stack.pushTransform(graphics::makeTranslationMatrix(pivot.x, pivot.y));
    stack.pushTransform(graphics::rotationMatrix(graphics::degreesToRadians(degrees)));
    stack.pushTransform(graphics::makeTranslationMatrix(-pivot.x, -pivot.y));
    return stack.getMatrix();
}

void CDragRotateController::start() {
    m_startRotations.clear();
    m_startCenters.clear();
    for (int i = 0; i < m_pInfos->getCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(i);
        m_startRotations.push_back(element->getRotation());
        m_startCenters.push_back(element->getCenter());
    }
}

// The centre is set after the rotation, here as in dragTo(), so the centre given is the one that
// stays.
void CDragRotateController::putBack() {
    const size_t count = std::min(m_startCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(int(i));
        element->setRotation(m_startRotations[i]);
        element->setCenter(m_startCenters[i]);
    }
}

void CDragRotateController::cancel() { putBack(); }

void CDragRotateController::finish() { putBack(); }

bool CDragRotateController::placeControls() {
    for (const auto& control : m_controls) control->setVisible(control == m_pSource);
    if (!m_pSource) return true;
    // The value -1 marks that no step has been taken; until then the start angle places the
    // control.
    const double angle = m_dCurrentAngle > -1.0 ? m_dCurrentAngle : m_dStartAngle;
    m_pSource->setCenter(onCircle(getPivot(), m_dArmLength, graphics::degreesToRadians(angle)));
    return true;
}

bool CDragRotateController::dragTo(int x, int y, const graphics::CMatrix& matrix) {
    const graphics::CVector2D pivot = getPivot();
    // Judged in pixels: carried back into the document, the centre's own pixel is off by rounding
    // and would point anywhere.
    const graphics::CVector2D pointer(x, y);
    if (graphics::transformPoint(matrix, pivot).subtract(pointer).length() < 1e-6) return false;
    const graphics::CVector2D p = graphics::transformPoint(graphics::invertMatrix(matrix), pointer);
    // Equal coordinates after the conversion would also leave the pointer without a direction.
    if (p.x == pivot.x && p.y == pivot.y) return false;

    // Alt wins over Control, and Control over Shift, when several are held.
    double step = 0.0;
    if (isDragKeyDown(EDragKey::Alt))
        step = 15.0;
    else if (isDragKeyDown(EDragKey::Control))
        step = 45.0;
    else if (isDragKeyDown(EDragKey::Shift))
        step = 90.0;
    // Reset at each step, so that after the key is released the next step removes the scale and
    // the thick line.
    m_dSnappedAngle = -1.0;
    m_dSnapStep = step > 0.0 ? graphics::degreesToRadians(step) : -1.0;

    double angle = graphics::radiansToDegrees(graphics::pointAngle(pivot, p));
    while (angle >= 360.0) angle -= 360.0;
    m_dCurrentAngle = angle;
    if (step > 0.0) {
        // With a step of 15, an angle of 32 gives q = 2, below = 30 and d = 2, so it snaps down to
        // 30. At 43 d is 13, more than 15 - 5, so it snaps up to 45. At 38 d is 8 and the angle
        // stays free.
        const double q = std::floor(std::trunc(angle) / step);
        const double below = q * step;
        const double d = angle - below;
        if (d < kSnapZone) {
            m_dCurrentAngle = m_dSnappedAngle = below;
        } else if (d > step - kSnapZone) {
            m_dCurrentAngle = m_dSnappedAngle = (q + 1.0) * step;
        }
    }
    // Taken before the wrap below. From a start of 10, a snap up to 360 turns by 350, while
    // m_dCurrentAngle becomes 0.
    const double delta = m_dCurrentAngle - m_dStartAngle;
    // A snap up to 360 keeps the turn but stores 0.
    while (m_dCurrentAngle >= 360.0) m_dCurrentAngle -= 360.0;

    const graphics::CMatrix turn = turnAboutPivot(delta);
    const size_t count = std::min(m_startCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(int(i));
        // Set from the recorded start, not from the present rotation, so that repeated steps do
        // not pile up. Turning the centres as well keeps the arrangement of the elements.
        element->setRotation(m_startRotations[i] + delta);
        element->setCenter(graphics::transformPoint(turn, m_startCenters[i]));
    }
    return true;
}

void CDragRotateController::getOperation(peru::P<COperation>& operation) {
    operation = nullptr;
    if (m_dCurrentAngle < 0.0) return;
    // After a wrap to 0 this differs by a full circle from the turn dragTo() applied, -10 here
    // against 350 there, and the elements end up facing the same way.
    const double delta = m_dCurrentAngle - m_dStartAngle;
    const wxString name = peru::localizeToWx("graphics.CDragRotateController.Rotate", "Rotate");
    graphics::CGraphicContainer* document = m_pInfos->getContainer().get();
    auto stack = peru::makeObject<COperationStackElement>(document, name);
    // The rotation is the same for the whole selection, so the stack carries its elements. The
    // moves below differ, so each has its own element and offset.
    for (int i = 0; i < m_pInfos->getCount(); ++i) stack->addElement(m_pInfos->getElement(i).get());
    const graphics::CMatrix turn = turnAboutPivot(delta);
    stack->addOperation(peru::makeObject<COperationRotate>(document, name, delta).get(), true);
    for (int i = 0; i < m_pInfos->getCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(i);
        // finish() has put the centres back, so this is the start centre. Before that call the
        // turn would be applied a second time.
        const graphics::CVector2D center = element->getCenter();
        auto move = peru::makeObject<COperationMove>(document, wxString());
        move->addElement(element.get());
        move->setOffset(graphics::transformPoint(turn, center).subtract(center));
        stack->addOperation(move.get(), false);
    }
    operation = stack.get();
}

void CDragRotateController::paint(const graphics::CPaintInfo& info) {
    if (!info.m_pDC) return;
    wxDC& dc = *info.m_pDC;
    const graphics::CCrispPixels crisp(dc);
    const graphics::CRect2D box = graphics::transformRect(info.m_matrix, m_pInfos->getBoundingRect());
    // Half the diagonal of a square on the box's shorter side, in pixels: a 100 by 60 box gives 60
    // * 1.414 / 2, about 42.
    const double radius = std::min(box.width, box.height) * std::sqrt(2.0) / 2.0;
    const graphics::CVector2D c = graphics::transformPoint(info.m_matrix, getPivot()).floor();
    // Without a source control the arm shrinks to a point at the centre.
    const graphics::CVector2D h =
        m_pSource ? graphics::transformPoint(info.m_matrix, m_pSource->getCenter()).floor() : c;
    if (m_dSnappedAngle > -1.0)
        dc.SetPen(wxPen(wxColour(255, 0, 0, 255), 3, wxPENSTYLE_SOLID));
    else
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawLine(int(c.x), int(c.y), int(h.x), int(h.y));
    if (!(m_dSnapStep > 0.0)) return;

    double current = graphics::degreesToRadians(m_dCurrentAngle);
    while (current > kTwoPi) current -= kTwoPi;
    // The scale covers only the surroundings of the current angle. At 50 degrees with a step of
    // 15, g is 3, so the ticks run from 15 up towards 75.
    const double g = std::trunc(current / m_dSnapStep);
    const double from = (g - 2.0) * m_dSnapStep, to = (g + 2.0) * m_dSnapStep;
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    dc.SetTextForeground(wxColour(255, 0, 0, 255));
    graphics::CVector2D lastLabel(0, 0);
    const wxPen tickPen(wxColour(255, 0, 0, 255), 2, wxPENSTYLE_SOLID);
    for (double t = from; t < to; t += m_dSnapStep) {
        dc.SetPen(tickPen);
        const graphics::CVector2D inner = onCircle(c, 0.2 * radius, t), outer = onCircle(c, 0.4 * radius, t);
        dc.DrawLine(int(inner.x), int(inner.y), int(outer.x), int(outer.y));
        // Small boxes get ticks without numbers.
        if (!(radius > 50.0)) continue;
        const graphics::CVector2D label = onCircle(c, 0.55 * radius, t);
        // A label that would start within 20 pixels of the last one drawn is left out, so that the
        // numbers do not overlap.
        if (label.subtract(lastLabel).length() > 20.0) {
            dc.DrawText(wxString::Format("%d", scaleLabel(t)), int(label.x), int(label.y));
            lastLabel = label;
        }
    }
}

int CDragRotateController::scaleLabel(double radians) {
    // Rounded: the ticks are sums of steps, a hair off their whole degree.
    const long degrees = std::lround(graphics::radiansToDegrees(radians));
    // The remainder keeps the sign of a negative value in C++, hence the added 360: -30 gives 330,
    // and 360 gives 0. The scale reaches below 0 when the current angle is close to it.
    return static_cast<int>(((degrees % 360) + 360) % 360);
}

wxString CDragRotateController::getStatusText() const {
    // Any one of the keys removes all three hints, unlike the resize hints, which go one by one.
    if (isDragKeyDown(EDragKey::Alt) || isDragKeyDown(EDragKey::Control) || isDragKeyDown(EDragKey::Shift))
        return wxString();
    wxString text;
    text += makeKeyHint("graphics.CDragRotateController.SnapTo15Degrees", "%ALTKEY% Snap to 15 degree", "ALTKEY",
                        "KEY_ALT");
    text += " ";
    text += makeKeyHint("graphics.CDragRotateController.SnapTo45Degrees", "%CONTROLKEY% Snap to 45 degree",
                        "CONTROLKEY", "KEY_CONTROL");
    text += " ";
    text += makeKeyHint("graphics.CDragRotateController.SnapTo90Degrees", "%SHIFTKEY% Snap to 90 degree", "SHIFTKEY",
                        "KEY_SHIFT");
    text += " ";
    return text;
}

}  // namespace graphics::components
