// Turns the selected elements about the centre of their common box as the
// pointer goes round it. Alt, Control or Shift snap the angle to 15, 45 or
// 90 degree steps within 5 degrees of one, shown on a small red scale.
#pragma once

#include <vector>

#include "graphics/editing/DragController.h"

namespace graphics::components {

class CDragRotateController : public CDragController {
public:
    CDragRotateController(CGraphicControl* source, CDragInfos* infos, int x, int y, const graphics::CMatrix& matrix);
    ~CDragRotateController() override;

    // A pointer right on the centre has no direction: the step changes nothing.
    bool dragTo(int x, int y, const graphics::CMatrix& matrix) override;
    // Shows only the source control, on the arm at the current angle.
    bool placeControls() override;
    // "Rotate": the turn of all elements, then a move of each centre; null before any step.
    void getOperation(peru::P<COperation>& operation) override;
    void start() override;
    void cancel() override;
    void finish() override;
    void paint(const graphics::CPaintInfo& info) override;
    int getCursorId() const override { return 6; }
    bool usesDragImage() const override { return false; }
    wxString getStatusText() const override;

    // Degrees; -1 before the first step.
    double getCurrentAngle() const { return m_dCurrentAngle; }
    double getStartAngle() const { return m_dStartAngle; }
    // Degrees; -1 when the last step did not snap.
    double getSnappedAngle() const { return m_dSnappedAngle; }
    // Radians; -1 when no snap key was held at the last step.
    double getSnapStep() const { return m_dSnapStep; }
    double getArmLength() const { return m_dArmLength; }
    // The centre everything turns about.
    graphics::CVector2D getPivot() const;
    // The scale's label of a tick at that angle: whole degrees from 0 to 359.
    static int scaleLabel(double radians);

private:
    void putBack();
    // Turns about the pivot by the angle in degrees.
    graphics::CMatrix turnAboutPivot(double degrees) const;

    std::vector<double> m_startRotations;
    std::vector<graphics::CVector2D> m_startCenters;
    double m_dStartAngle;
    double m_dSnappedAngle = -1.0;
    double m_dSnapStep = -1.0;
    double m_dCurrentAngle = -1.0;
    double m_dArmLength;
};

}  // namespace graphics::components
