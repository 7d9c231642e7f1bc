// Moves the selected elements with the pointer. While Alt or Control is
// held and the pointer moves slowly, the selection's box snaps to edges or
// centres of the other elements, the controls and the page, and the
// matches are drawn as red guide lines and frames.
#pragma once

#include <vector>

#include "graphics/editing/DragController.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

class CDragMoveController : public CDragController {
public:
    CDragMoveController(CGraphicControl* source, CDragInfos* infos, int x, int y, const graphics::CMatrix& matrix);
    ~CDragMoveController() override;

    bool dragTo(int x, int y, const graphics::CMatrix& matrix) override;
    // The move by the final offset, named "Move"; null for a drag that ends where it began.
    void getOperation(peru::P<COperation>& operation) override;
    void start() override;
    void cancel() override;
    void finish() override;
    void paint(const graphics::CPaintInfo& info) override;
    int getCursorId() const override { return 6; }
    bool usesDragImage() const override { return true; }
    wxString getStatusText() const override;

    const DragResults& getResults() const { return m_results; }
    graphics::CRect2D getStartRect() const { return m_startRect; }
    graphics::CVector2D getOffset() const { return m_pOperation->getOffset(); }

private:
    void putBack();

    peru::P<COperationMove> m_pOperation;
    std::vector<graphics::CVector2D> m_startCenters;
    graphics::CRect2D m_startRect;
    DragResults m_results;
    // Pixels; a match is looked for only while the pointer moves less than 4 pixels a step.
    graphics::CVector2D m_lastPointer;
};

}  // namespace graphics::components
