// The selection's handles: eight resize squares and the move square on the
// selection's box, and the round rotate handle on an arm from its centre.
// Each paints itself, is hit over its 8 x 8 pixel square, names its cursor
// and hint, and starts the drag that carries out a press on it. Where they
// go follows from the drag information of the selection.
#pragma once

#include <vector>

#include "graphics/editing/DragController.h"
#include "graphics/view/GraphicControls.h"

namespace graphics::components {

// 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre, 5 left, 6 top, 7 right,
// 8 bottom.
class CGraphicHandle : public CGraphicControl {
public:
    CGraphicHandle();

    // White, red while highlighted.
    void paint(const graphics::CPaintInfo& info) override;
    // The stock cursor the view shows over the handle; -1 for a number outside 0 to 8.
    int getHandleId() const override;
    wxString getHintText() const override;
    int getControlKind() const override { return 1; }
    bool hitTest(int x, int y, const graphics::CPaintInfo& info) const override;
    // The centre handle moves, the others resize.
    void createDragController(peru::P<CDragController>& controller, const peru::P<CDragInfos>& infos, int x, int y,
                              const graphics::CMatrix& matrix) override;

    void setHandleId(int number) { m_nNumber = number; }
    int getHandleNumber() const { return m_nNumber; }
    int getCursorId() const { return getHandleId(); }

private:
    int m_nNumber = 4;
};

class CGraphicHandleRotate : public CGraphicControl {
public:
    CGraphicHandleRotate();

    // The arm from the pivot, once one is set, and a circle of radius 4.
    void paint(const graphics::CPaintInfo& info) override;
    int getHandleId() const override { return wxCURSOR_HAND; }
    wxString getHintText() const override;
    int getControlKind() const override { return 0; }
    bool hitTest(int x, int y, const graphics::CPaintInfo& info) const override;
    void createDragController(peru::P<CDragController>& controller, const peru::P<CDragInfos>& infos, int x, int y,
                              const graphics::CMatrix& matrix) override;

    void setPivot(const graphics::CVector2D& pivot) {
        m_pivot = pivot;
        m_bPivotSet = true;
    }
    graphics::CVector2D getPivot() const { return m_pivot; }
    bool hasPivot() const { return m_bPivotSet; }
    int getCursorId() const { return getHandleId(); }

private:
    graphics::CVector2D m_pivot;
    bool m_bPivotSet = false;
};

// Where the handles of a selection go, in document units.
struct SHandlePlacement {
    // By handle number: the corners, the centre and the edge middles of the selection's box.
    graphics::CVector2D centres[9];
    // Off the axes only the corners and the centre show.
    bool visible[9] = {};
    // On an arm from the box's centre at the selection's angle.
    graphics::CVector2D rotatePosition;
    graphics::CVector2D pivot;
};

SHandlePlacement computeHandlePlacement(const CDragInfos& infos);

// Puts the handles (by number; fewer than nine are allowed) and the rotate handle, when there
// is one, as computeHandlePlacement says, then lets a running drag adjust the controls.
void placeHandles(const CDragInfos& infos, const std::vector<peru::P<CGraphicHandle>>& handles,
                  CGraphicHandleRotate* rotate, CDragController* running);

}  // namespace graphics::components
