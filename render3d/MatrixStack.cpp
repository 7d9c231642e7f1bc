#include "render3d/MatrixStack.h"

#include "base/object/Error.h"

namespace m3d {

CMatrixStack::CMatrixStack() : ttm::TMatrix44f(ttm::TMatrix44f::identity()) {}

void CMatrixStack::multiply(const ttm::TMatrix44f& m) {
    m_saved.push_back(getMatrix());
    // m may be this stack itself: the product is taken from the saved copy.
    const ttm::TMatrix44f product = m_saved.back() * m;
    static_cast<ttm::TMatrix44f&>(*this) = product;
}

void CMatrixStack::pop() {
    if (m_saved.empty()) throw peru::CInvalidObjectStateError(peru::String("nothing saved to pop"), this);
    static_cast<ttm::TMatrix44f&>(*this) = m_saved.back();
    m_saved.pop_back();
}

void CMatrixStack::reset() {
    m_saved.clear();
    static_cast<ttm::TMatrix44f&>(*this) = ttm::TMatrix44f::identity();
}

}  // namespace m3d
