// Resizes the selected elements by one of the eight resize handles: a
// corner scales the selection's box proportionally about the opposite
// corner, an edge moves one side. Every element is scaled and moved with
// the box. Alt snaps the pointer to edges, Control keeps the box centred.
#pragma once

#include <vector>

#include "graphics/editing/DragController.h"

namespace graphics::components {

// The stock cursor of a handle number: 20 for 0 and 2, 18 for 1 and 3, 6 for 4, 21 for 5 and
// 7, 19 for 6 and 8, -1 otherwise.
int handleCursorId(int handle);

class CDragResizeController : public CDragController {
public:
    // handle: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre, 5 left,
    // 6 top, 7 right, 8 bottom.
    CDragResizeController(CGraphicControl* source, CDragInfos* infos, int x, int y, const graphics::CMatrix& matrix,
                          int handle);
    ~CDragResizeController() override;

    // A box of 5 units or less on either side is refused: the elements stay as the last
    // accepted step left them.
    bool dragTo(int x, int y, const graphics::CMatrix& matrix) override;
    // "Resize": per element a move and a resize of its unturned size; null until a step
    // was accepted.
    void getOperation(peru::P<COperation>& operation) override;
    void start() override;
    void cancel() override;
    void finish() override;
    void paint(const graphics::CPaintInfo& info) override;
    int getCursorId() const override { return handleCursorId(m_nHandle); }
    bool usesDragImage() const override { return false; }
    wxString getStatusText() const override;

    int getHandleNumber() const { return m_nHandle; }
    const DragResults& getResults() const { return m_results; }

private:
    // The edges the pointer may snap to with this handle.
    int snapMask() const;
    void putBack();

    std::vector<graphics::CVector2D> m_startCenters;
    std::vector<graphics::CVector2D> m_startExtents;
    std::vector<graphics::CVector2D> m_startSizes;
    std::vector<graphics::CVector2D> m_newCenters;
    std::vector<graphics::CVector2D> m_newSizes;
    DragResults m_results;
    int m_nHandle;
    graphics::CRect2D m_startRect;
};

}  // namespace graphics::components
