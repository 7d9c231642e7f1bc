// Transform elements of an animation description ("translate", "scale",
// "rotate-x", "rotate-y", "rotate-z", "matrix", "lookat") as matrices, and
// their composition onto a node's placement or a matrix stack.
//
// Matrices are indexed by storage position; applying T to a matrix M gives
// the product that moves a point by T before M (ttm's M * T).
#pragma once

#include <tinyxml.h>

#include "render3d/Matrix.h"
#include "render3d/MatrixStack.h"

namespace m3d {
class IWorldNode;
}

namespace reelforge {

ttm::TMatrix44f makeRotationX(float degrees) noexcept;
ttm::TMatrix44f makeRotationY(float degrees) noexcept;
ttm::TMatrix44f makeRotationZ(float degrees) noexcept;

// The matrix of one transform element. False, with matrix untouched, for an
// element that names no transform. A bad "matrix" raises CError 3, 12 or 13.
bool readTransform(const TiXmlElement* element, ttm::TMatrix44f& matrix);

// Every child element of element in document order, each applied before
// what the target holds already, so the last one listed acts first.
void applyTransforms(const TiXmlElement* element, m3d::CMatrixStack& target);
// The same onto the node's placement transform.
void applyTransforms(const TiXmlElement* element, m3d::IWorldNode* node);

}  // namespace reelforge
