/*
 * Checks the plane geometry behind the drawing code by feeding small hand-made values through it
 * and comparing the results, exactly or within a tolerance. Vectors and rectangles are tested on
 * their own. Matrices are judged mostly by where they send a point, so a change in storage order
 * or product order shows up as a moved point. Polygons and point lists come last and build on
 * both. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Geometry.h"
#include "graphics/Helpers.h"

using namespace graphics;

namespace {

// Compares the stored width and height, not right and bottom edges, so a rectangle with a negative
// size has to match sign and all.
void expectRect(const CRect2D& r, double l, double t, double w, double h) {
    EXPECT_DOUBLE_EQ(r.left, l);
    EXPECT_DOUBLE_EQ(r.top, t);
    EXPECT_DOUBLE_EQ(r.width, w);
    EXPECT_DOUBLE_EQ(r.height, h);
}

}  // namespace

TEST(GraphicsVector, ArithmeticAndRounding) {
    const CVector2D a(3, 4), b(1, 2);
    EXPECT_DOUBLE_EQ(a.subtract(b).x, 2);
    EXPECT_DOUBLE_EQ(a.divide(b).y, 2);
    EXPECT_DOUBLE_EQ(a.length(), 5);
    EXPECT_TRUE(a.normalized().isNear({0.6, 0.8}));
    // A vector this short has no usable direction: the result is the zero vector, where a plain
    // division by the length would give (1, 0).
    EXPECT_TRUE(CVector2D(0.00005, 0).normalized().isNear({0, 0}));
    // toPoint cuts towards zero, so -1.7 becomes -1, while floor goes down to -2. The two differ
    // for negative coordinates.
    EXPECT_EQ(CVector2D(-1.7, 2.7).toPoint(), wxPoint(-1, 2));
    EXPECT_TRUE(CVector2D(-1.7, 2.7).floor().isNear({-2, 2}));
    EXPECT_TRUE(CVector2D::rotateQuarterTurn(1, 2).isNear({-2, 1}));
    EXPECT_FALSE(CVector2D(0, 0).isNear({0.001, 0}));
}

TEST(GraphicsRect, ContainsAndPixelBounds) {
    const CRect2D r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(0, 0));
    // The right edge is exclusive: x = 10 equals left + width and is already outside, while the
    // left and top edges belong to the rectangle.
    EXPECT_FALSE(r.contains(10, 5));
    // The bounds grow outwards to whole pixels. Horizontally 1.5 .. 3.5 becomes 1 .. 4, width 3;
    // vertically -0.5 .. 2.7 becomes -1 .. 3, height 4.
    EXPECT_EQ(CRect2D(1.5, -0.5, 2.0, 3.2).toPixelBounds(), wxRect(1, -1, 3, 4));
    CRect2D corners;
    corners.setCorners(10, 10, 4, 6);
    // The first corner stays the origin, so the size is 4 - 10 = -6 by 6 - 10 = -4 and is not
    // normalised.
    expectRect(corners, 10, 10, -6, -4);
    EXPECT_TRUE(CRect2D(0, 0, 1, 1).isNearDefault({0.0009, 0, 1, 1}));
    EXPECT_FALSE(CRect2D(0, 0, 1, 1).isNearDefault({0.001, 0, 1, 1}));
}

TEST(GraphicsRect, IntersectionAndUnion) {
    const CRect2D a(0, 0, 10, 10);
    // Rectangles that merely share an edge do not intersect.
    EXPECT_FALSE(a.intersects({10, 0, 5, 5}));
    EXPECT_TRUE(a.intersects({9, 9, 5, 5}));
    expectRect(a.intersection({5, -5, 10, 10}), 5, 0, 5, 5);
    // Without an overlap the size is clamped to zero instead of turning negative.
    expectRect(a.intersection({20, 20, 1, 1}), 20, 20, 0, 0);
    // An empty rectangle still counts as the point (0, 0) in a union, so the result reaches from
    // there to (7, 7) and is not just the added rectangle.
    CRect2D grown(0, 0, 0, 0);
    grown.unite({5, 5, 2, 2});
    expectRect(grown, 0, 0, 7, 7);
}

TEST(GraphicsRect, SubtractGivesCornersThenBands) {
    // The hole covers x 2 .. 6 and y 3 .. 8. The order of the pieces is fixed: top left, top
    // right, bottom left and bottom right corners, then the top, bottom, left and right bands.
    const std::vector<CRect2D> pieces = CRect2D(0, 0, 10, 10).subtract({2, 3, 4, 5});
    ASSERT_EQ(pieces.size(), 8u);
    expectRect(pieces[0], 0, 0, 2, 3);
    expectRect(pieces[1], 6, 0, 4, 3);
    expectRect(pieces[2], 0, 8, 2, 2);
    expectRect(pieces[3], 6, 8, 4, 2);
    expectRect(pieces[4], 2, 0, 4, 3);
    expectRect(pieces[5], 2, 8, 4, 2);
    expectRect(pieces[6], 0, 3, 2, 5);
    expectRect(pieces[7], 6, 3, 4, 5);
    double area = 0;
    for (const CRect2D& piece : pieces) area += piece.width * piece.height;
    EXPECT_DOUBLE_EQ(area, 100 - 20);
    // A hole larger than the rectangle leaves no pieces at all, not pieces of zero or negative
    // size.
    EXPECT_TRUE(CRect2D(0, 0, 10, 10).subtract({-1, -1, 12, 12}).empty());
}

TEST(GraphicsMatrix, PointsThroughBuiltMatrices) {
    EXPECT_TRUE(transformPoint(makeRotationMatrix(M_PI / 2), {1, 0}).isNear({0, 1}));
    EXPECT_TRUE(transformPoint(makeTranslationMatrix(5, -2), {1, 1}).isNear({6, -1}));
    EXPECT_TRUE(CMatrix().isZero());
    CMatrix rows;
    rows.setValues(1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    // setValues takes the numbers row by row while m holds them column by column, so the fourth
    // argument, the x translation, lands in m[12].
    EXPECT_EQ(rows.m[12], 7);
    EXPECT_EQ(rows.m[13], 8);
    EXPECT_TRUE(transformPoint(rows, {0, 0}).isNear({7, 8}));
}

TEST(GraphicsMatrix, ProductOrder) {
    CMatrix scaleThenMove, moveThenScale;
    multiplyMatrices(scaleThenMove, makeScaleMatrix(2, 2), makeTranslationMatrix(10, 0));
    composeMatrices(moveThenScale, makeScaleMatrix(2, 2), makeTranslationMatrix(10, 0));
    // multiplyMatrices applies its first factor first: (1, 1) is scaled to (2, 2), then moved to
    // (12, 2).
    EXPECT_TRUE(transformPoint(scaleThenMove, {1, 1}).isNear({12, 2}));
    // composeMatrices applies the last one first: (1, 1) is moved to (11, 1), then scaled to (22,
    // 2).
    EXPECT_TRUE(transformPoint(moveThenScale, {1, 1}).isNear({22, 2}));
    // The result may be one of the inputs.
    CMatrix m = makeScaleMatrix(2, 3);
    // The expected point needs the scaling first: (1, 1) goes to (2, 3), then to (3, 4). The other
    // order would give (4, 6). As m.m is read and written in one call, the product must not
    // overwrite entries it still has to read.
    multiplyMatrixArrays(m.m, makeTranslationMatrix(1, 1).m, m.m);
    EXPECT_TRUE(transformPoint(m, {1, 1}).isNear({3, 4}));
}

TEST(GraphicsMatrix, TransformStackAppliesTheLastPushFirst) {
    CTransformStack stack;
    stack.pushTransform(makeScaleMatrix(2, 2));
    stack.pushTransform(makeTranslationMatrix(10, 0));
    EXPECT_TRUE(transformPoint(stack.getMatrix(), {1, 1}).isNear({22, 2}));
    stack.reset();
    stack.pushTransform(makeTranslationMatrix(10, 0));
    stack.pushTransform(makeScaleMatrix(2, 2));
    EXPECT_TRUE(transformPoint(stack.getMatrix(), {1, 1}).isNear({12, 2}));
}

TEST(GraphicsMatrix, InverseInSinglePrecision) {
    const CMatrix inverse = invertMatrix(makeScaleMatrix(3, 3));
    // This is the float nearest to 1/3, widened to double. An inverse computed in double precision
    // would fail the exact comparison.
    EXPECT_EQ(inverse.m[0], 0.3333333432674408);
    EXPECT_EQ(inverse.m[5], 0.3333333432674408);
    EXPECT_EQ(inverse.m[15], 1.0);

    CTransformStack stack;
    stack.pushTransform(makeTranslationMatrix(40, -7));
    stack.pushTransform(makeRotationMatrix(0.7));
    stack.pushTransform(makeScaleMatrix(2, 0.5));
    const CMatrix m = stack.getMatrix();
    const CVector2D p = transformPoint(m, {3, 9});
    const CVector2D back = transformPoint(invertMatrix(m), p);
    // The way there and back passes through the single-precision inverse, hence a tolerance far
    // wider than double rounding needs.
    EXPECT_NEAR(back.x, 3, 1e-4);
    EXPECT_NEAR(back.y, 9, 1e-4);
}

TEST(GraphicsMatrix, NearlySingularIsNotInvertible) {
    const CMatrix m = makeScaleMatrix(0.00005, 1);
    EXPECT_NEAR(matrixDeterminant(m), 0.00005, 1e-9);
    // Starts out with recognisable contents, so that a failed inversion writing into its output
    // would be noticed.
    CMatrix out = makeTranslationMatrix(1, 2);
    EXPECT_FALSE(invertMatrixChecked(m, out));
    EXPECT_EQ(out.m[12], 1);  // untouched
    // The unchecked form reports failure through its result, an all-zero matrix, which callers can
    // detect with isZero.
    EXPECT_TRUE(invertMatrix(m).isZero());
    EXPECT_TRUE(invertMatrix(CMatrix()).isZero());
}

TEST(GraphicsMatrix, RectsThroughMatricesKeepTheirCornerOrder) {
    CMatrix mirror = makeIdentityMatrix();
    mirror.m[0] = -1;
    // The corner (0, 0) stays and (10, 5) goes to (-10, 5), so the width becomes -10. Sorting the
    // corners would hide that the content is mirrored.
    expectRect(transformRect(mirror, {0, 0, 10, 5}), 0, 0, -10, 5);
    expectRect(transformRect(makeScaleMatrix(2, 3), {1, 1, 10, 5}), 2, 3, 20, 15);
}

TEST(GraphicsPolygon, BoxPointsAndBounds) {
    CPolygon box;
    box.setFromCenterAndSize(5, 5, 4, 2);
    // The order is the four corners from the top left round by the top right, then the centre,
    // then the middles of the left, top, right and bottom sides.
    const double xs[9] = {3, 7, 7, 3, 5, 3, 5, 7, 5};
    const double ys[9] = {4, 4, 6, 6, 5, 5, 4, 5, 6};
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(box.x[i], xs[i]) << i;
        EXPECT_DOUBLE_EQ(box.y[i], ys[i]) << i;
    }

    CPolygon square;
    square.setFromCenterAndSize(0, 0, 2, 2);
    const CRect2D bounds = transformPolygon(makeRotationMatrix(M_PI / 4), square).getBoundingRect();
    // The corners of the 2 x 2 square lie sqrt(2) from its centre. An eighth of a turn puts them
    // on the axes, so the box is 2 * sqrt(2) wide.
    EXPECT_NEAR(bounds.width, 2 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(bounds.left, -std::sqrt(2.0), 1e-12);

    // Points 5 .. 8 never count, whatever the count says.
    CPolygon partial(5);
    partial.setFromRect(0, 0, 2, 2, 5);
    partial.x[6] = 100;
    expectRect(partial.getBoundingRect(), 0, 0, 2, 2);

    const CPointList closed = box.toClosedPointList();
    // Four corners plus the first one repeated; the centre and the side middles are left out.
    ASSERT_EQ(closed.getCount(), 5);
    EXPECT_EQ(closed.devicePoints[4], closed.devicePoints[0]);
}

TEST(GraphicsPointList, StopsAtItsCapacity) {
    CPointList list;
    // Points beyond the capacity are dropped silently. The coordinates are cut towards zero: the
    // fourth point (3.9, -3.9) is stored as (3, -3).
    for (int i = 0; i < 25; ++i) list.addPoint({i + 0.9, -i - 0.9});
    EXPECT_EQ(list.getCount(), CPointList::kCapacity);
    EXPECT_EQ(list.devicePoints[3], wxPoint(3, -3));
}

TEST(GraphicsHelperNumbers, HelperConversions) {
    EXPECT_DOUBLE_EQ(radiansToDegrees(degreesToRadians(90)), 90);
    EXPECT_TRUE(isNearZero(-0.00001, 0.0001));
    EXPECT_FALSE(isNearZero(0.0001, 0.0001));
    // The first argument is the box, the second the size to shrink. The smaller ratio wins:
    // min(100 / 400, 100 / 200) = 0.25 gives 100 x 50.
    EXPECT_TRUE(scaleToFit({100, 100}, {400, 200}).isNear({100, 50}));
}
