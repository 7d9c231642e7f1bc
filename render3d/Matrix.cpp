/*
 * Builds and combines 4x4 float matrices and vectors: products, transpose, inverse, scale,
 * translation and viewing matrices. Elements are addressed as (row, column), while setRowOrder
 * translates values listed row by row into the column-major array. Vectors are columns, so in a
 * product a * b the transform b acts first. makeLookAtMatrix sits on top of the vector helpers and
 * the row writers. Failure is reported by exception in the inversion alone; the other functions
 * are noexcept and let infinities and NaN pass through.
 */
#include "render3d/Matrix.h"

#include <cmath>
#include <utility>

namespace ttm {

const char* CNotInvertable::what() const noexcept { return "matrix is not invertible"; }

TVector4f makeVector(float x, float y, float z, float w) noexcept {
    TVector4f v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
    return v;
}

TVector3f makeVector(float x, float y, float z) noexcept {
    TVector3f v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

TMatrix44f operator*(const TMatrix44f& a, const TMatrix44f& b) noexcept {
    TMatrix44f m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float s = a(r, 0) * b(0, c);
            s = s + a(r, 1) * b(1, c);
            s = s + a(r, 2) * b(2, c);
            s = s + a(r, 3) * b(3, c);
            m(r, c) = s;
        }
    }
    return m;
}

TVector4f operator*(const TMatrix44f& a, const TVector4f& v) noexcept {
    TVector4f out;
    for (int r = 0; r < 4; ++r) {
        float s = a(r, 0) * v[0];
        s = s + a(r, 1) * v[1];
        s = s + a(r, 2) * v[2];
        s = s + a(r, 3) * v[3];
        out[r] = s;
    }
    return out;
}

TMatrix44f transpose(const TMatrix44f& m) noexcept {
    TMatrix44f t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t(r, c) = m(c, r);
    return t;
}

// Forward elimination turns a into an upper triangle while inv, starting as the identity, receives
// the same row operations. The backward pass then clears what is above the diagonal, which leaves
// the inverse in inv.
void invert(const TMatrix44f& source, TMatrix44f& destination) {
    float a[4][4];
    float inv[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = source(r, c);
            inv[r][c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int col = 0; col < 4; ++col) {
        // The largest remaining pivot keeps a zero on the diagonal of a
        // regular matrix (a camera looking along x) from failing.
        int best = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[best][col])) best = r;
        // Written as a negated comparison so that a NaN pivot is rejected along with a zero one.
        if (!(std::fabs(a[best][col]) > 0.0f)) throw CNotInvertable();
        if (best != col) {
            std::swap(a[best], a[col]);
            std::swap(inv[best], inv[col]);
        }
        const float pivot = a[col][col];
        for (int r = col + 1; r < 4; ++r) {
            const float f = a[r][col] / pivot;
            if (f == 0.0f) continue;
            // Starts at col because entries below the diagonal are not needed again; inv has no
            // such pattern and needs all four columns.
            for (int k = col; k < 4; ++k) a[r][k] -= f * a[col][k];
            for (int k = 0; k < 4; ++k) inv[r][k] -= f * inv[col][k];
        }
    }
    // Runs from the last column up, so row col of inv is final before it is subtracted from the
    // rows above. The array a needs no update here, since each entry above the diagonal is read
    // just once.
    for (int col = 3; col >= 0; --col) {
        const float pivot = a[col][col];
        for (int k = 0; k < 4; ++k) inv[col][k] /= pivot;
        for (int r = 0; r < col; ++r) {
            const float f = a[r][col];
            if (f == 0.0f) continue;
            for (int k = 0; k < 4; ++k) inv[r][k] -= f * inv[col][k];
        }
    }
    // A tiny pivot can overflow the division. Testing every element before the first write is what
    // keeps destination intact on failure.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(inv[r][c])) throw CNotInvertable();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) destination(r, c) = inv[r][c];
}

TMatrix44f inverse(const TMatrix44f& m) {
    TMatrix44f result;
    invert(m, result);
    return result;
}

TMatrix44f makeScale(float x, float y, float z) noexcept {
    TMatrix44f m;
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    m(3, 3) = 1.0f;
    return m;
}

TMatrix44f makeTranslation(float x, float y, float z) noexcept {
    TMatrix44f m = TMatrix44f::identity();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// Value k belongs to row k / 4 and column k % 4. For k = 6 that is row 1, column 2, stored at 4 *
// 2 + 1 = 9. A shorter list leaves the remaining elements of m as they were.
void setRowOrder(TMatrix44f& m, std::initializer_list<float> values) noexcept {
    int k = 0;
    for (float v : values) {
        if (k == 16) break;
        m[4 * (k % 4) + k / 4] = v;
        ++k;
    }
}

TMatrix44f makeFromRows(std::initializer_list<float> values) noexcept {
    TMatrix44f m;
    setRowOrder(m, values);
    return m;
}

void setUnitRow(TMatrix44f& m, int row, int unit) noexcept {
    for (int c = 0; c < 4; ++c) m(row, c) = c == unit ? 1.0f : 0.0f;
}

float dot(const TVector4f& a, const TVector4f& b) noexcept {
    float s = a[0] * b[0];
    s = s + a[1] * b[1];
    s = s + a[2] * b[2];
    s = s + a[3] * b[3];
    return s;
}

// Divides by the length over all four components, w included, so v must not be zero: 0 / 0 would
// give NaN.
TVector4f normalize(const TVector4f& v) noexcept {
    const float length = std::sqrt(dot(v, v));
    return makeVector(v[0] / length, v[1] / length, v[2] / length, v[3] / length);
}

TVector4f cross(const TVector4f& a, const TVector4f& b) noexcept {
    return makeVector(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f);
}

// Needs eye and target to differ and to carry the same w, so that z is a pure direction, and up
// must not be parallel to the line of sight. With eye (0, 0, 5, 1), target (0, 0, 0, 1) and up (0,
// 1, 0) the axes come out as the unit x, y and z.
TMatrix44f makeLookAtMatrix(const TVector4f& eye, const TVector4f& target, const TVector3f& up) noexcept {
    const TVector4f z = normalize(makeVector(eye[0] - target[0], eye[1] - target[1], eye[2] - target[2],
                                             eye[3] - target[3]));
    const TVector4f x = normalize(cross(makeVector(up[0], up[1], up[2], 0.0f), z));
    // Needs no normalizing: z and x are already perpendicular unit vectors.
    const TVector4f y = cross(z, x);
    TMatrix44f m;
    // The last column moves eye to the origin; in the example above row 2 ends in -5.
    setRowOrder(m, {x[0], x[1], x[2], -dot(x, eye),
                    y[0], y[1], y[2], -dot(y, eye),
                    z[0], z[1], z[2], -dot(z, eye)});
    setUnitRow(m, 3, 3);
    return m;
}

}  // namespace ttm
