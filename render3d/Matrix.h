// Small fixed-size matrices: column vectors, column-major storage, single precision.
#pragma once

#include <exception>
#include <initializer_list>

namespace m3d::gl {

// Storage policy: element (r, c) lives at index c * R + r, the order OpenGL and
// the shader constants expect, so the floats can be handed on unchanged.
template <class T, int R, int C>
struct TOpenGLMatrixArray {
    static constexpr int index(int row, int column) noexcept { return column * R + row; }
};

}  // namespace m3d::gl

namespace ttm {

class CNotInvertable : public std::exception {
public:
    const char* what() const noexcept override;
};

template <class T, int R, int C, class S = m3d::gl::TOpenGLMatrixArray<T, R, C>>
class TMatrix {
public:
    using Storage = S;
    static constexpr int kRows = R;
    static constexpr int kColumns = C;
    static constexpr int kSize = R * C;

    T& operator()(int row, int column) noexcept { return m_a[S::index(row, column)]; }
    const T& operator()(int row, int column) const noexcept { return m_a[S::index(row, column)]; }
    T& operator[](int i) noexcept { return m_a[i]; }
    const T& operator[](int i) const noexcept { return m_a[i]; }
    T* data() noexcept { return m_a; }
    const T* data() const noexcept { return m_a; }

    bool operator==(const TMatrix& other) const noexcept {
        for (int i = 0; i < kSize; ++i)
            if (!(m_a[i] == other.m_a[i])) return false;
        return true;
    }

    static TMatrix identity() noexcept {
        static_assert(R == C, "identity of a square matrix only");
        TMatrix m;
        for (int i = 0; i < R; ++i) m(i, i) = T(1);
        return m;
    }

private:
    T m_a[kSize]{};
};

using TMatrix44f = TMatrix<float, 4, 4>;
using TVector4f = TMatrix<float, 4, 1>;
using TVector3f = TMatrix<float, 3, 1>;

// The operand wrapper of product expressions: anything that stands for a
// matrix operand (a matrix stack above all) hands out the matrix it holds.
template <class M, int I>
class TMatrixParam {
public:
    virtual ~TMatrixParam() = default;
    virtual const M& getOperand() const noexcept = 0;
};

TVector4f makeVector(float x, float y, float z, float w) noexcept;
TVector3f makeVector(float x, float y, float z) noexcept;

// Products sum k = 0..3 in order, rounding each partial sum to float.
TMatrix44f operator*(const TMatrix44f& a, const TMatrix44f& b) noexcept;
TVector4f operator*(const TMatrix44f& a, const TVector4f& v) noexcept;

TMatrix44f transpose(const TMatrix44f& m) noexcept;
// Gauss-Jordan with partial pivoting. A singular matrix (or one whose inverse
// is not finite) raises CNotInvertable and leaves destination untouched;
// source and destination may be the same matrix.
void invert(const TMatrix44f& source, TMatrix44f& destination);
TMatrix44f inverse(const TMatrix44f& m);

TMatrix44f makeScale(float x, float y, float z) noexcept;
TMatrix44f makeTranslation(float x, float y, float z) noexcept;

// Writes up to 16 values in reading order: row 0 left to right, then row 1...
void setRowOrder(TMatrix44f& m, std::initializer_list<float> values) noexcept;
TMatrix44f makeFromRows(std::initializer_list<float> values) noexcept;
// Writes the unit row e_unit (1 at column unit, 0 elsewhere) into row.
void setUnitRow(TMatrix44f& m, int row, int unit) noexcept;

TVector4f normalize(const TVector4f& v) noexcept;
float dot(const TVector4f& a, const TVector4f& b) noexcept;
// Cross product of the spatial parts; w of the result is 0.
TVector4f cross(const TVector4f& a, const TVector4f& b) noexcept;

// Right-handed viewing matrix; the camera looks along its own -z axis.
TMatrix44f makeLookAtMatrix(const TVector4f& eye, const TVector4f& target, const TVector3f& up) noexcept;

}  // namespace ttm
