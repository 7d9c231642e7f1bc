// Plain value types of the graphic documents: vectors, rectangles, 4 x 4
// matrices, nine-point outlines, point lists, a transform stack and a
// two-colour gradient. Doubles, y growing downwards; angles in radians.
#pragma once

#include <deque>
#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace graphics {

class CPointList;

class CVector2D {
public:
    double x = 0.0;
    double y = 0.0;

    CVector2D() = default;
    CVector2D(double xValue, double yValue) : x(xValue), y(yValue) {}
    static CVector2D fromSize(const wxSize& size) { return {double(size.GetWidth()), double(size.GetHeight())}; }

    void clear() { x = y = 0.0; }
    void setZero() { clear(); }
    void setDifference(double x1, double y1, double x2, double y2) {
        x = x1 - x2;
        y = y1 - y2;
    }

    CVector2D add(const CVector2D& v) const { return {x + v.x, y + v.y}; }
    CVector2D subtract(const CVector2D& v) const { return {x - v.x, y - v.y}; }
    CVector2D multiply(const CVector2D& v) const { return {x * v.x, y * v.y}; }
    CVector2D divide(const CVector2D& v) const { return {x / v.x, y / v.y}; }
    CVector2D negate() const { return {-x, -y}; }
    CVector2D scale(double s) const { return {x * s, y * s}; }
    CVector2D addScalar(double s) const { return {x + s, y + s}; }
    CVector2D subtractScalar(double s) const { return {x - s, y - s}; }
    double length() const;
    // (0, 0) for a vector shorter than 0.0001.
    CVector2D normalized() const;
    bool isNear(const CVector2D& v) const;
    // Truncated toward zero.
    wxPoint toPoint() const { return {int(x), int(y)}; }
    CVector2D floor() const;

    static CVector2D minCorner(const CVector2D& a, const CVector2D& b);
    static CVector2D maxCorner(const CVector2D& a, const CVector2D& b);
    // Carried through makeRotationMatrix(pi / 2).
    static CVector2D rotateQuarterTurn(double x, double y);
};

double vectorLength(CVector2D v);
CVector2D normalizeVector(CVector2D v);

// Right is left + width and bottom is top + height; sizes may be negative
// where an operation says so.
class CRect2D {
public:
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;

    CRect2D() = default;
    CRect2D(double l, double t, double w, double h) : left(l), top(t), width(w), height(h) {}
    static CRect2D fromInts(int l, int t, int w, int h) { return {double(l), double(t), double(w), double(h)}; }

    void clear() { left = top = width = height = 0.0; }
    void clearValues() { clear(); }
    void setEmpty() { clear(); }
    void assign(const CRect2D& r) { *this = r; }

    double right() const { return left + width; }
    double bottom() const { return top + height; }

    void setCenterAndSize(double cx, double cy, double w, double h);
    // No reordering: the size may come out negative.
    void setCorners(double x1, double y1, double x2, double y2);
    void setCenter(double cx, double cy);
    void offset(double dx, double dy) {
        left += dx;
        top += dy;
    }
    CVector2D getSize() const { return {width, height}; }
    CVector2D getCenter() const { return {left + width / 2, top + height / 2}; }
    // 0 the top-left, 1 the bottom-right corner, anything else the centre.
    CVector2D getCorner(int n) const;
    // (floor left, floor top, floor width + 1, floor height + 1).
    wxRect toPixelBounds() const;
    bool contains(double x, double y) const { return left <= x && x < right() && top <= y && y < bottom(); }
    bool containsPoint(const CVector2D& v) const { return contains(v.x, v.y); }
    bool isNear(const CRect2D& r, double tolerance) const;
    bool isNearDefault(const CRect2D& r) const { return isNear(r, 0.001); }

    // Zero width and height when the two do not overlap.
    CRect2D intersection(const CRect2D& r) const;
    // Touching edges do not count.
    bool intersects(const CRect2D& r) const;
    // Grows this rectangle in place; an empty one still counts its corner.
    void unite(const CRect2D& r);
    // Corners first, then the bands above, below, left and right of r.
    std::vector<CRect2D> subtract(const CRect2D& r) const;
};

// Carries (x, y) to (m0 x + m4 y + m8 + m12, m1 x + m5 y + m9 + m13).
class CMatrix {
public:
    double m[16] = {};

    // All zero, not the identity.
    CMatrix() = default;
    void assign(const CMatrix& other) { *this = other; }
    // Arguments row by row: a1 .. a4 go to m0, m4, m8, m12, and so on.
    void setValues(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                   double a10, double a11, double a12, double a13, double a14, double a15, double a16);
    bool isZero() const;
};

void copyMatrix(const CMatrix& from, CMatrix& to);
CMatrix makeIdentityMatrix();
CMatrix makeRotationMatrix(double angle);
CMatrix rotationMatrix(double angle);
CMatrix makeScaleMatrix(double sx, double sy);
CMatrix makeTranslationMatrix(double tx, double ty);
CMatrix makeTranslationMatrixTo(const CVector2D& v);
inline double getMatrixScaleX(const CMatrix& m) { return m.m[0]; }
inline double getMatrixScaleY(const CMatrix& m) { return m.m[5]; }
// out may be a or b. A point carried through out goes through a, then b.
void multiplyMatrixArrays(const double* a, const double* b, double* out);
// a acts first, then b.
void multiplyMatrices(CMatrix& out, const CMatrix& a, const CMatrix& b);
// b acts first, then a.
void composeMatrices(CMatrix& out, const CMatrix& a, const CMatrix& b);
double matrixDeterminant(const CMatrix& m);
// False, with out untouched, when the determinant is within 0.0001 of 0.
bool invertMatrixChecked(const CMatrix& m, CMatrix& out);
// The all-zero matrix when m is not invertible.
CMatrix invertMatrix(const CMatrix& m);
CVector2D transformPoint(const CMatrix& m, const CVector2D& v);

// The outline of a possibly turned box: 0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left, 4 centre, 5 left, 6 top, 7 right and
// 8 bottom middle.
class CPolygon {
public:
    static constexpr int kMaxPoints = 9;
    double x[kMaxPoints] = {};
    double y[kMaxPoints] = {};
    int count = 9;

    explicit CPolygon(int pointCount = 9) : count(pointCount) {}
    void assign(const CPolygon& p, int pointCount);
    void setFromCenterAndSize(double cx, double cy, double w, double h, int pointCount = 9);
    void setFromRect(double l, double t, double w, double h, int pointCount = 9);
    int getCount() const { return count; }
    CVector2D getPoint(int i) const { return {x[i], y[i]}; }
    void setPoint(int i, const CVector2D& v) {
        x[i] = v.x;
        y[i] = v.y;
    }
    void offset(double dx, double dy);
    // Over points 0 .. 4 whatever the count.
    CRect2D getBoundingRect() const;
    // Points 0, 1, 2, 3 and 0 again.
    CPointList toClosedPointList() const;

private:
    int validCount() const;
};

// Outline points ready for wx line drawing.
class CPointList {
public:
    static constexpr int kCapacity = 20;
    CVector2D points[kCapacity];
    wxPoint devicePoints[kCapacity];
    int count = 0;

    CPointList() { clear(); }
    void clear();
    // Ignored once the list is full.
    void addPoint(const CVector2D& v);
    int getCount() const { return count; }
};

// Only the top-left and bottom-right corners are carried: exact for scale
// and translation, a negative size for a mirroring matrix.
CRect2D transformRect(const CMatrix& m, const CRect2D& r);
CPolygon transformPolygon(const CMatrix& m, const CPolygon& p);

class CTransformStack {
public:
    CTransformStack() : m_current(makeIdentityMatrix()) {}
    void reset();
    // The pushed transform acts first, the earlier ones after it.
    void pushTransform(const CMatrix& m);
    const CMatrix& getMatrix() const { return m_current; }

private:
    CMatrix m_current;
    std::deque<CMatrix> m_saved;
};

class CGradient {
public:
    wxColour start;
    wxColour end;
    bool valid = false;
    int mode = 0;

    CGradient() = default;
    CGradient(const wxColour& startColour, const wxColour& endColour, int gradientMode)
        : start(startColour), end(endColour), valid(true), mode(gradientMode) {}
};

}  // namespace graphics
