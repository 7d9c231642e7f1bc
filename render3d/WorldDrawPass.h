// Walks a world tree depth first, sets the scene matrices and draws the leaves.
#pragma once

#include <utility>
#include <vector>

#include "render3d/MatrixStack.h"
#include "render3d/WorldNode.h"

namespace m3d {

class CWorldDrawPass {
public:
    CWorldDrawPass() = default;
    virtual ~CWorldDrawPass() = default;

    // Sets the view inverse (CNotInvertable for a singular view) and the
    // view projection, then draws every leaf below the tree with its world
    // matrices. outputParams, when given, is copied into each leaf.
    void draw(CWorldTree& tree, const IOutputParams* outputParams);

protected:
    // An extra scale (sx, sy, 0) for a leaf, such as a line of text.
    virtual bool getLeafScale(CWorldNode& leaf, float& sx, float& sy) { return false; }

private:
    void drawLeaf(CWorldNode& leaf, const IOutputParams* outputParams);

    CMatrixStack m_stack;
    std::vector<std::pair<peru::P<IWorldNodeContainer>, peru::P<IWorldNodeEnum>>> m_path;
    ttm::TMatrix44f m_view;
    ttm::TMatrix44f m_viewProjection;
    peru::P<IMatrixVariable> m_pWorld;
    peru::P<IMatrixVariable> m_pWorldView;
    peru::P<IMatrixVariable> m_pWorldViewProjection;
};

}  // namespace m3d
