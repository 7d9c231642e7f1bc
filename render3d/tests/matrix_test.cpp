/*
 * Checks the 4x4 float matrix functions and the matrix stack built on them, with GLM as the
 * independent reference where results are rounded. The layout tests come first, because the
 * comparisons with GLM rest on both sides storing columns one after another. The products, look-at
 * matrices and inverses that follow are compared element by element. The stack tests use exact
 * equality on small whole numbers that float represents without rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "base/object/Error.h"
#include "render3d/Matrix.h"
#include "render3d/MatrixStack.h"

namespace {

using ttm::TMatrix44f;
using ttm::TVector4f;

// The 16 floats are taken over in order, without a transpose, since both types are column-major.
glm::mat4 toGlm(const TMatrix44f& m) { return glm::make_mat4(m.data()); }

// The tolerance is relative for entries above 1 in size and absolute below: with 1e-6, an expected
// 50 may be off by 5e-5, an expected 0.01 by 1e-6.
void expectNear(const TMatrix44f& actual, const glm::mat4& expected, float tolerance) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) {
        const float scale = std::max(1.0f, std::fabs(e[i]));
        EXPECT_NEAR(actual[i], e[i], tolerance * scale) << "index " << i;
    }
}

// The fourth component is 1, so translations act on the result.
TVector4f point(float x, float y, float z) { return ttm::makeVector(x, y, z, 1.0f); }

TEST(MatrixStorage, ElementRowColumnIsColumnMajorIndex) {
    // The tens digit is the row and the units digit the column, so a swapped index shows in the
    // value: m(1, 2) = 12 must be found at 4 * 2 + 1 = 9.
    TMatrix44f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = static_cast<float>(10 * r + c);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[4 * c + r], 10 * r + c);
}

TEST(MatrixStorage, TranslationSitsInTheLastColumn) {
    const TMatrix44f t = ttm::makeTranslation(1, 2, 3);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i], expected[i]) << i;
    const TVector4f moved = t * point(10, 20, 30);
    EXPECT_EQ(moved[0], 11);
    EXPECT_EQ(moved[1], 22);
    EXPECT_EQ(moved[2], 33);
    EXPECT_EQ(moved[3], 1);
}

TEST(MatrixStorage, RowOrderInitializerAndUnitRow) {
    TMatrix44f m = ttm::makeFromRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // k counts along the rows: k = 6 is row 1, column 2, and has to land at index 9.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m[4 * (k % 4) + k / 4], k);
    // Row 3 held 12, 13, 14, 15 and becomes 0, 0, 0, 1.
    ttm::setUnitRow(m, 3, 3);
    EXPECT_EQ(m(3, 0), 0);
    EXPECT_EQ(m(3, 3), 1);
    const TMatrix44f t = ttm::transpose(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), m(c, r));
}

TEST(MatrixProduct, MatchesTheStandardProduct) {
    // A fixed seed, so a failing run can be repeated with the same matrices.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    TMatrix44f a, b;
    for (int i = 0; i < 16; ++i) {
        a[i] = value(random);
        b[i] = value(random);
    }
    expectNear(a * b, toGlm(a) * toGlm(b), 1e-6f);
}

TEST(MatrixProduct, SumsInOrderRoundingEachPartialSumToFloat) {
    // In float, 1e8 + 1 is 1e8: summed k = 0, 1, 2, 3 the 1 is lost and the
    // element is 0; any other order or a wider sum would give 1.
    TMatrix44f a = ttm::makeFromRows({1e8f, 1, -1e8f, 0});
    TMatrix44f b;
    b(0, 0) = 1;
    b(1, 0) = 1;
    b(2, 0) = 1;
    // Neighbouring floats near 1e8 are 8 apart, so adding 1 changes nothing there. The second
    // product has the same terms with the two large ones side by side; they cancel first and the 1
    // survives.
    EXPECT_EQ((a * b)(0, 0), 0.0f);
    const TMatrix44f c = ttm::makeFromRows({1e8f, -1e8f, 1, 0});
    EXPECT_EQ((c * b)(0, 0), 1.0f);
}

// multiply puts its argument on the right of the current matrix and saves the old one, which is
// why two calls leave a saved count of 2. The opposite order would move the point to 1 * 2 + 1 = 3
// instead of 4.
TEST(MatrixStack, MultiplyComposesSoThePointMovesByTheLastFirst) {
    m3d::CMatrixStack stack;
    const TMatrix44f a = ttm::makeScale(2, 2, 2);
    const TMatrix44f b = ttm::makeTranslation(1, 0, 0);
    stack.multiply(a);
    stack.multiply(b);
    EXPECT_EQ(stack.getMatrix(), a * b);
    // B first (1 + 1), then A (x 2).
    EXPECT_EQ((stack.getMatrix() * point(1, 0, 0))[0], 4.0f);
    EXPECT_EQ(stack.getSavedCount(), 2u);
}

TEST(MatrixStack, PopRestoresTheSavedMatrix) {
    m3d::CMatrixStack stack;
    const TMatrix44f t = ttm::makeTranslation(1, 2, 3);
    stack.multiply(t);
    EXPECT_EQ(stack.getMatrix(), t);
    stack.pop();
    EXPECT_EQ(stack.getMatrix(), TMatrix44f::identity());
    EXPECT_EQ(stack.getSavedCount(), 0u);
    // With nothing saved, pop must throw before it touches the current matrix.
    EXPECT_THROW(stack.pop(), peru::CInvalidObjectStateError);
    EXPECT_EQ(stack.getMatrix(), TMatrix44f::identity());
}

TEST(MatrixStack, ResetDropsEverythingSaved) {
    m3d::CMatrixStack stack;
    stack.multiply(ttm::makeTranslation(1, 2, 3));
    stack.multiply(ttm::makeScale(2, 3, 4));
    stack.reset();
    EXPECT_EQ(stack.getMatrix(), TMatrix44f::identity());
    EXPECT_EQ(stack.getSavedCount(), 0u);
    const TMatrix44f m = ttm::makeScale(5, 6, 7);
    // The product equals m only if reset really went back to the identity.
    stack.multiply(m);
    EXPECT_EQ(stack.getMatrix(), m);
}

TEST(MatrixStack, MultiplyByItself) {
    m3d::CMatrixStack stack;
    stack.multiply(ttm::makeTranslation(1, 0, 0));
    // The argument is the stack being changed, so its matrix has to be read completely before the
    // result replaces it.
    stack.multiply(stack);
    EXPECT_EQ(stack.getMatrix(), ttm::makeTranslation(2, 0, 0));
}

// Eye at the origin, looking down -z with y up, is the view space itself, so nothing is left to
// transform.
TEST(LookAt, StandardCameraIsTheIdentity) {
    EXPECT_EQ(ttm::makeLookAtMatrix(point(0, 0, 0), point(0, 0, -1), ttm::makeVector(0, 1, 0)),
              TMatrix44f::identity());
}

TEST(LookAt, EqualsTheRightHandedLookAt) {
    struct SCase {
        float eye[3], target[3], up[3];
    };
    // The up vectors need not be unit length or at right angles to the view; the last case is
    // neither.
    const SCase cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
        {{3, 2, 1}, {-1, 0.5f, 2}, {0, 1, 0}},
        {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}},      // along -x
        {{-2, 1, 0}, {4, 1, 0}, {0, 0, 1}},     // along +x, z up
        {{1, 10, 1}, {0, 0, 0}, {0.3f, 0.2f, 1}},
    };
    for (const SCase& c : cases) {
        const TMatrix44f ours = ttm::makeLookAtMatrix(point(c.eye[0], c.eye[1], c.eye[2]),
                                                      point(c.target[0], c.target[1], c.target[2]),
                                                      ttm::makeVector(c.up[0], c.up[1], c.up[2]));
        const glm::mat4 theirs =
            glm::lookAtRH(glm::vec3(c.eye[0], c.eye[1], c.eye[2]), glm::vec3(c.target[0], c.target[1], c.target[2]),
                          glm::vec3(c.up[0], c.up[1], c.up[2]));
        SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << "," << c.eye[2]);
        const float* e = glm::value_ptr(theirs);
        // The bound is absolute. For the eye at (1, 10, 1) the depth offset is about -10.1, where
        // floats lie 9.5e-7 apart, so barely one rounding step is allowed.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], e[i], 1e-6f) << "index " << i;
    }
}

TEST(Inverse, MatchesGlmOnRandomRegularMatrices) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    int tested = 0;
    while (tested < 200) {
        TMatrix44f m;
        for (int i = 0; i < 16; ++i) m[i] = value(random);
        // Nearly singular matrices would magnify rounding past the tolerance. Skipped ones are not
        // counted, so 200 are still compared.
        if (std::fabs(glm::determinant(toGlm(m))) < 0.05f) continue;  // keep them well conditioned
        SCOPED_TRACE(tested);
        expectNear(ttm::inverse(m), glm::inverse(toGlm(m)), 1e-5f);
        ++tested;
    }
}

TEST(Inverse, ZeroOnTheDiagonalIsNoObstacle) {
    // A quarter turn about z has zeros at (0, 0) and (1, 1). Elimination that divides by the
    // diagonal without exchanging rows would fail on it.
    const TMatrix44f rotateZ = ttm::makeFromRows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    expectNear(ttm::inverse(rotateZ), glm::inverse(toGlm(rotateZ)), 1e-6f);
    const TMatrix44f view = ttm::makeLookAtMatrix(point(5, 1, 0), point(0, 1, 0), ttm::makeVector(0, 1, 0));
    // Makes sure the view matrix really has the zero this test is about.
    ASSERT_EQ(view(0, 0), 0.0f);
    const TMatrix44f inverse = ttm::inverse(view);
    expectNear(inverse, glm::inverse(toGlm(view)), 1e-5f);
    // The camera sits at the eye.
    const TVector4f eye = inverse * point(0, 0, 0);
    EXPECT_NEAR(eye[0], 5.0f, 1e-5f);
    EXPECT_NEAR(eye[1], 1.0f, 1e-5f);
    EXPECT_NEAR(eye[2], 0.0f, 1e-5f);
}

TEST(Inverse, SingularMatrixThrowsAndLeavesTheDestination) {
    // Besides a default matrix and a scale that flattens y, there is one whose second row is twice
    // the first, with no zero row to give it away, and one with a NaN. Comparisons with NaN are
    // false, so a check that only looks for a pivot equal to 0 would let it pass.
    const TMatrix44f singular[] = {
        TMatrix44f(),
        ttm::makeScale(1, 0, 1),
        ttm::makeFromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}),
        ttm::makeFromRows({NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
    };
    for (const TMatrix44f& m : singular) {
        TMatrix44f destination = ttm::makeTranslation(7, 8, 9);
        EXPECT_THROW(ttm::invert(m, destination), ttm::CNotInvertable);
        // The result may reach the destination only once the inversion has succeeded.
        EXPECT_EQ(destination, ttm::makeTranslation(7, 8, 9));
    }
}

TEST(Inverse, InPlace) {
    TMatrix44f m = ttm::makeTranslation(1, 2, 3) * ttm::makeScale(2, 4, 8);
    // A copy is needed because source and destination are the same object. The scales are powers
    // of two, so their reciprocals are exact.
    const TMatrix44f original = m;
    ttm::invert(m, m);
    expectNear(m * original, glm::mat4(1.0f), 1e-6f);
}

}  // namespace
