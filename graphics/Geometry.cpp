/*
 * Does the arithmetic for the vectors, rectangles, matrices and outlines of the graphic documents.
 * Matrices are stored column by column with the offset in m12 and m13, and transformPoint is the
 * single place where one is applied to a point; rectangles and polygons are carried through it
 * corner by corner. Products are formed in one routine whose first factor acts first, and the
 * transform stack depends on that order. Rectangle operations go through right and bottom edges
 * and turn the result back into a size.
 */
#include "graphics/Geometry.h"

#include <algorithm>
#include <cmath>

namespace graphics {

// --- CVector2D ---

double CVector2D::length() const { return std::sqrt(x * x + y * y); }

CVector2D CVector2D::normalized() const {
    const double l = length();
    // Keeps the division from blowing up on a vector of almost no length. (3, 4) has length 5 and
    // gives (0.6, 0.8).
    if (std::fabs(l) < 0.0001) return {};
    return {x / l, y / l};
}

// Compares each axis on its own, not the distance: a difference of 0.0009 on both axes counts as
// near although the points are about 0.0013 apart.
bool CVector2D::isNear(const CVector2D& v) const { return std::fabs(x - v.x) < 0.001 && std::fabs(y - v.y) < 0.001; }

CVector2D CVector2D::floor() const { return {std::floor(x), std::floor(y)}; }

// The result may be neither argument: (1, 5) and (3, 2) give (1, 2), and maxCorner gives (3, 5).
CVector2D CVector2D::minCorner(const CVector2D& a, const CVector2D& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}

CVector2D CVector2D::maxCorner(const CVector2D& a, const CVector2D& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Exact: the rotation matrix's cos(pi / 2) is not quite 0, which moves truncated pixels.
CVector2D CVector2D::rotateQuarterTurn(double x, double y) { return {-y, x}; }

double vectorLength(CVector2D v) { return v.length(); }

CVector2D normalizeVector(CVector2D v) { return v.normalized(); }

// --- CRect2D ---

void CRect2D::setCenterAndSize(double cx, double cy, double w, double h) {
    left = cx - w / 2;
    top = cy - h / 2;
    width = w;
    height = h;
}

void CRect2D::setCorners(double x1, double y1, double x2, double y2) {
    left = x1;
    top = y1;
    width = x2 - x1;
    height = y2 - y1;
}

void CRect2D::setCenter(double cx, double cy) {
    left = cx - width / 2;
    top = cy - height / 2;
}

CVector2D CRect2D::getCorner(int n) const {
    if (n == 0) return {left, top};
    if (n == 1) return {right(), bottom()};
    return getCenter();
}

namespace {

// Far beyond any canvas, and room left for the sums made of it.
constexpr double kLargestPixel = 1 << 29;

int saturatedPixel(double value) {
    // Must come before the clamp, which lets NaN through; converting NaN to int is undefined.
    if (std::isnan(value)) return 0;
    // Clamped before the conversion because a double beyond the int range has no defined result.
    // Floor, not truncation, takes -0.5 to -1.
    return int(std::clamp(std::floor(value), -kLargestPixel, kLargestPixel));
}

}  // namespace

// Position and size are rounded separately, so moving a rectangle does not change its pixel size:
// left 10.6 and width 5.2 give 10 and 6.
wxRect CRect2D::toPixelBounds() const {
    return {saturatedPixel(left), saturatedPixel(top), saturatedPixel(width) + 1, saturatedPixel(height) + 1};
}

// The comparison is strict, so with a tolerance of 0 a rectangle is not even near itself.
bool CRect2D::isNear(const CRect2D& r, double tolerance) const {
    return std::fabs(left - r.left) < tolerance && std::fabs(top - r.top) < tolerance &&
           std::fabs(width - r.width) < tolerance && std::fabs(height - r.height) < tolerance;
}

CRect2D CRect2D::intersection(const CRect2D& r) const {
    const double l = std::max(left, r.left), t = std::max(top, r.top);
    const double rr = std::min(right(), r.right()), b = std::min(bottom(), r.bottom());
    CRect2D result(l, t, rr - l, b - t);
    // A gap on one axis clears both sizes, which is what intersects tests. Spans 0 to 10 and 20 to
    // 25 would otherwise give a width of -10.
    if (result.width <= 0 || result.height <= 0) result.width = result.height = 0;
    return result;
}

bool CRect2D::intersects(const CRect2D& r) const {
    const CRect2D i = intersection(r);
    return i.width != 0 && i.height != 0;
}

void CRect2D::unite(const CRect2D& r) {
    // All four edges are worked out before the assignment, since right() and bottom() depend on
    // left and top. (0, 0, 10, 10) united with (20, 5, 10, 10) becomes (0, 0, 30, 15).
    const double l = std::min(left, r.left), t = std::min(top, r.top);
    const double rr = std::max(right(), r.right()), b = std::max(bottom(), r.bottom());
    *this = CRect2D(l, t, rr - l, b - t);
}

std::vector<CRect2D> CRect2D::subtract(const CRect2D& r) const {
    // L, T, R and B bound the overlap, and the pieces are cut around it, so the two rectangles are
    // expected to overlap. Taking (4, 4, 2, 2) from (0, 0, 10, 10) leaves four corners of 16 and
    // four bands of 8, together 96.
    const double L = std::max(left, r.left), T = std::max(top, r.top);
    const double R = std::min(right(), r.right()), B = std::min(bottom(), r.bottom());
    const double aRight = right(), aBottom = bottom();
    std::vector<CRect2D> pieces;
    // The strict tests leave out pieces of no size; if r covers this rectangle, the list is empty.
    if (top < T && left < L) pieces.emplace_back(left, top, L - left, T - top);
    if (top < T && R < aRight) pieces.emplace_back(R, top, aRight - R, T - top);
    if (B < aBottom && left < L) pieces.emplace_back(left, B, L - left, aBottom - B);
    if (B < aBottom && R < aRight) pieces.emplace_back(R, B, aRight - R, aBottom - B);
    // The bands span only the overlap, as the corners already cover the rest.
    if (top < T) pieces.emplace_back(L, top, R - L, T - top);
    if (B < aBottom) pieces.emplace_back(L, B, R - L, aBottom - B);
    if (left < L) pieces.emplace_back(left, T, L - left, B - T);
    if (R < aRight) pieces.emplace_back(R, T, aRight - R, B - T);
    return pieces;
}

// --- CMatrix ---

void CMatrix::setValues(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                        double a9, double a10, double a11, double a12, double a13, double a14, double a15,
                        double a16) {
    const double rows[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[4 * c + r] = rows[4 * r + c];
    }
}

bool CMatrix::isZero() const {
    // An exact test is enough to recognize the matrix invertMatrix returns on failure, as those
    // zeros are set and not computed.
    return std::all_of(std::begin(m), std::end(m), [](double v) { return v == 0.0; });
}

void copyMatrix(const CMatrix& from, CMatrix& to) { to = from; }

CMatrix makeIdentityMatrix() {
    CMatrix result;
    result.m[0] = result.m[5] = result.m[10] = result.m[15] = 1.0;
    return result;
}

CMatrix makeRotationMatrix(double angle) {
    CMatrix result;
    const double c = std::cos(angle), s = std::sin(angle);
    // A quarter turn takes (1, 0) to (0, 1), which is clockwise on screen because y grows
    // downwards.
    result.m[0] = c;
    result.m[4] = -s;
    result.m[1] = s;
    result.m[5] = c;
    result.m[10] = result.m[15] = 1.0;
    return result;
}

CMatrix rotationMatrix(double angle) { return makeRotationMatrix(angle); }

CMatrix makeScaleMatrix(double sx, double sy) {
    CMatrix result;
    result.m[0] = sx;
    result.m[5] = sy;
    // A new CMatrix is all zero; without these two ones the determinant would be 0 and the matrix
    // could not be inverted.
    result.m[10] = result.m[15] = 1.0;
    return result;
}

CMatrix makeTranslationMatrix(double tx, double ty) {
    CMatrix result = makeIdentityMatrix();
    result.m[12] = tx;
    result.m[13] = ty;
    return result;
}

CMatrix makeTranslationMatrixTo(const CVector2D& v) { return makeTranslationMatrix(v.x, v.y); }

void multiplyMatrixArrays(const double* a, const double* b, double* out) {
    // Gathered in a local array because out may be one of the factors, whose values are still
    // being read.
    double product[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            // With this storage order a acts first. Scaling by 2 as a and moving by 10 as b takes
            // x = 3 to 16; swapped, it gives 26.
            for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
            product[4 * i + j] = sum;
        }
    }
    std::copy(std::begin(product), std::end(product), out);
}

void multiplyMatrices(CMatrix& out, const CMatrix& a, const CMatrix& b) { multiplyMatrixArrays(a.m, b.m, out.m); }

void composeMatrices(CMatrix& out, const CMatrix& a, const CMatrix& b) { multiplyMatrixArrays(b.m, a.m, out.m); }

namespace {

// Rule of Sarrus over values rounded to single precision, summed in
// extended precision.
long double determinant3(const double v[9]) {
    long double f[9];
    // Entries that differ only beyond single precision, about seven digits, count as equal from
    // here on.
    for (int i = 0; i < 9; ++i) f[i] = static_cast<float>(v[i]);
    return f[0] * f[4] * f[8] + f[1] * f[5] * f[6] + f[2] * f[3] * f[7] - f[2] * f[4] * f[6] -
           f[0] * f[5] * f[7] - f[1] * f[3] * f[8];
}

}  // namespace

double matrixDeterminant(const CMatrix& m) {
    long double sum = 0.0L;
    // Expands along the first four stored entries with alternating signs; each minor leaves out
    // the entry's own column.
    for (int i = 0; i < 4; ++i) {
        double minor[9];
        int n = 0;
        for (int r = 1; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                if (c != i) minor[n++] = m.m[4 * r + c];
            }
        }
        const long double term = static_cast<long double>(m.m[i]) * determinant3(minor);
        sum += (i % 2 == 0) ? term : -term;
    }
    return static_cast<double>(sum);
}

bool invertMatrixChecked(const CMatrix& m, CMatrix& out) {
    const double d = matrixDeterminant(m);
    // The determinant of a scale is sx times sy, so a scale of 0.005 both ways, with 0.000025, is
    // refused.
    if (std::fabs(d) < 0.0001) return false;
    CMatrix result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            CMatrix minor;
            int r3 = 0;
            for (int r = 0; r < 4; ++r) {
                if (r == i) continue;
                int c3 = 0;
                for (int c = 0; c < 4; ++c) {
                    if (c == j) continue;
                    minor.m[4 * r3 + c3] = m.m[4 * r + c];
                    ++c3;
                }
                ++r3;
            }
            // The 3 x 3 minor sits in the top left of a zero matrix; this one in the corner makes
            // the 4 x 4 determinant equal to the minor's.
            minor.m[15] = 1.0;
            const double cofactor = ((i + j) % 2 == 0 ? 1.0 : -1.0) * matrixDeterminant(minor);
            // The swapped indexes transpose the cofactors, as an inverse requires. Values are
            // rounded to single precision, so going there and back is close but not exact.
            result.m[4 * j + i] = static_cast<float>(cofactor / d);
        }
    }
    // Written only at the end, so out may be m itself.
    out = result;
    return true;
}

CMatrix invertMatrix(const CMatrix& m) {
    CMatrix result;
    // The zero matrix carries every point to (0, 0), so callers should test isZero before using
    // the result.
    if (!invertMatrixChecked(m, result)) return CMatrix();
    return result;
}

CVector2D transformPoint(const CMatrix& m, const CVector2D& v) {
    const double* a = m.m;
    // m8 and m9 act as a further offset, as if z were 1; the matrix makers above leave them 0.
    return {a[0] * v.x + a[4] * v.y + a[8] + a[12], a[1] * v.x + a[5] * v.y + a[9] + a[13]};
}

CRect2D transformRect(const CMatrix& m, const CRect2D& r) {
    const CVector2D p = transformPoint(m, {r.left, r.top});
    const CVector2D q = transformPoint(m, {r.right(), r.bottom()});
    CRect2D result;
    // Mirroring x takes (0, 0, 10, 10) to left 0 and width -10, which code using the result has to
    // expect.
    result.setCorners(p.x, p.y, q.x, q.y);
    return result;
}

// --- CPolygon ---

int CPolygon::validCount() const { return std::clamp(count, 0, kMaxPoints); }

void CPolygon::assign(const CPolygon& p, int pointCount) {
    // Copies all nine slots even when pointCount is smaller.
    std::copy(std::begin(p.x), std::end(p.x), x);
    std::copy(std::begin(p.y), std::end(p.y), y);
    count = pointCount;
}

void CPolygon::setFromCenterAndSize(double cx, double cy, double w, double h, int pointCount) {
    setFromRect(cx - w / 2, cy - h / 2, w, h, pointCount);
}

void CPolygon::setFromRect(double l, double t, double w, double h, int pointCount) {
    const double r = l + w, b = t + h, mx = l + w / 2, my = t + h / 2;
    const double xs[9] = {l, r, r, l, mx, l, mx, r, mx};
    const double ys[9] = {t, t, b, b, my, my, t, my, b};
    std::copy(std::begin(xs), std::end(xs), x);
    std::copy(std::begin(ys), std::end(ys), y);
    count = pointCount;
}

void CPolygon::offset(double dx, double dy) {
    // count is public and stored unchecked; validCount keeps the loop within the arrays, so a
    // count of 12 moves nine points and a negative one none.
    for (int i = 0; i < validCount(); ++i) {
        x[i] += dx;
        y[i] += dy;
    }
}

CRect2D CPolygon::getBoundingRect() const {
    double minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
    // The first four points are enough for a turned box too, because the edge middles lie between
    // the corners.
    for (int i = 1; i < 5; ++i) {
        minX = std::min(minX, x[i]);
        maxX = std::max(maxX, x[i]);
        minY = std::min(minY, y[i]);
        maxY = std::max(maxY, y[i]);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

CPointList CPolygon::toClosedPointList() const {
    CPointList list;
    for (int i : {0, 1, 2, 3, 0}) list.addPoint(getPoint(i));
    return list;
}

CPolygon transformPolygon(const CMatrix& m, const CPolygon& p) {
    // The result has a count of 9 whatever p has; points beyond those of p stay (0, 0).
    CPolygon result(9);
    const int n = std::clamp(p.count, 0, CPolygon::kMaxPoints);
    for (int i = 0; i < n; ++i) result.setPoint(i, transformPoint(m, p.getPoint(i)));
    return result;
}

// --- CPointList ---

void CPointList::clear() {
    for (int i = 0; i < kCapacity; ++i) {
        points[i] = CVector2D();
        devicePoints[i] = wxPoint(0, 0);
    }
    count = 0;
}

void CPointList::addPoint(const CVector2D& v) {
    if (count >= kCapacity) return;
    points[count] = v;
    // Both arrays are filled at the same index. The device copy is truncated, so 2.7 becomes 2 and
    // -2.7 becomes -2.
    devicePoints[count] = v.toPoint();
    ++count;
}

// --- CTransformStack ---

void CTransformStack::reset() {
    m_saved.clear();
    m_current = makeIdentityMatrix();
}

void CTransformStack::pushTransform(const CMatrix& m) {
    m_saved.push_back(m_current);
    // The earlier product is read from the saved copy while m_current is overwritten. After
    // pushing a move by 10 and then a scale of 2, x = 3 becomes 6 and then 16.
    multiplyMatrixArrays(m.m, m_saved.back().m, m_current.m);
}

}  // namespace graphics
