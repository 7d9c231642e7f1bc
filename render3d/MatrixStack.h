// The current matrix plus the matrices saved under it.
#pragma once

#include <cstddef>
#include <deque>

#include "base/object/Base.h"
#include "render3d/Matrix.h"

namespace m3d {

class CMatrixStack : public ttm::TMatrix44f,
                     public ttm::TMatrixParam<ttm::TMatrix44f, 0>,
                     public gl::TOpenGLMatrixArray<float, 4, 4>,
                     public peru::CObject {
public:
    CMatrixStack();

    // Saves the current matrix and right-multiplies it by m: the transforms of
    // a node path compose from the root down.
    void multiply(const ttm::TMatrix44f& m);
    // Restores the most recently saved matrix. Raises
    // peru::CInvalidObjectStateError when nothing is saved.
    void pop();
    // Identity, nothing saved.
    void reset();

    const ttm::TMatrix44f& getMatrix() const noexcept { return *this; }
    const ttm::TMatrix44f& getOperand() const noexcept override { return *this; }
    std::size_t getSavedCount() const noexcept { return m_saved.size(); }

private:
    std::deque<ttm::TMatrix44f> m_saved;
};

}  // namespace m3d
