/*
 * Feeds small XML fragments to applyTransforms and judges the resulting matrix by where it sends
 * points, or by its sixteen numbers. A helper wraps the fragment in a root element, runs it onto a
 * fresh matrix stack and hands back the matrix; a point with a w of 1 is then sent through it and
 * compared. The cases cover the order of composition, defaults, matrix and lookat text with the
 * codes of their errors, and last the form that writes to a scene node, which needs a fake device.
 */
#include <gtest/gtest.h>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Error.h"
#include "engine/anim/Transforms.h"
#include "render3d/WorldNode.h"
#include "render3d/tests/FakeRenderDevice.h"

namespace {

using reelforge::applyTransforms;
using reelforge::CError;
using ttm::TMatrix44f;

// root points into document, so it is good only while this object lives.
struct SParsed {
    TiXmlDocument document;
    const TiXmlElement* root = nullptr;
    explicit SParsed(const std::string& xml) {
        document.Parse(xml.c_str());
        root = document.RootElement();
    }
};

ttm::TVector4f transformPoint(const TMatrix44f& m, float x, float y, float z) {
    return m * ttm::makeVector(x, y, z, 1.0f);
}

// Errors from applyTransforms pass straight through, which the refusal cases rely on.
TMatrix44f compose(const std::string& children) {
    SParsed xml("<transforms>" + children + "</transforms>");
    m3d::CMatrixStack stack;
    applyTransforms(xml.root, stack);
    return stack.getMatrix();
}

// w is held to 1 as well, so a matrix with a wrong bottom row fails even when x, y and z are
// right.
void expectPoint(const ttm::TVector4f& p, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(p[0], x, tolerance);
    EXPECT_NEAR(p[1], y, tolerance);
    EXPECT_NEAR(p[2], z, tolerance);
    EXPECT_NEAR(p[3], 1.0f, tolerance);
}

TEST(Transforms, RotationsTurnCounterClockwiseAboutTheirAxis) {
    expectPoint(transformPoint(compose(R"(<rotate-z angle="90"/>)"), 1, 0, 0), 0, 1, 0);
    expectPoint(transformPoint(compose(R"(<rotate-x angle="90"/>)"), 0, 1, 0), 0, 0, 1);
    expectPoint(transformPoint(compose(R"(<rotate-y angle="90"/>)"), 0, 0, 1), 1, 0, 0);
    // Without an angle the rotation leaves the point where it is.
    expectPoint(transformPoint(compose(R"(<rotate-z/>)"), 3, 4, 5), 3, 4, 5);
}

TEST(Transforms, TheLastListedActsFirst) {
    // Here x = 1 is doubled to 2 and then moved to 12; in the other order it is moved to 11 and
    // then doubled to 22.
    expectPoint(transformPoint(compose(R"(<translate x="10"/><scale x="2"/>)"), 1, 0, 0), 12, 0, 0);
    expectPoint(transformPoint(compose(R"(<scale x="2"/><translate x="10"/>)"), 1, 0, 0), 22, 0, 0);
}

TEST(Transforms, AttributesDefaultWhenAbsentAndCountAsZeroWhenNotNumbers) {
    // Text that is no number makes the x scale 0, so 5 becomes 0, while the absent y and z keep a
    // scale of 1.
    expectPoint(transformPoint(compose(R"(<scale x="abc"/>)"), 5, 6, 7), 0, 6, 7);
    expectPoint(transformPoint(compose(R"(<scale y="3"/>)"), 5, 6, 7), 5, 18, 7);
    expectPoint(transformPoint(compose(R"(<translate y="-2" z="x"/>)"), 1, 1, 1), 1, -1, 1);
}

TEST(Transforms, OtherElementsAreSkipped) {
    EXPECT_EQ(compose(R"(<linear-animate length="2"/><comment/>)"), TMatrix44f::identity());
    // An unknown element in between does not end the walk: both moves count, 1 + 2 = 3.
    expectPoint(transformPoint(compose(R"(<translate x="1"/><whatever/><translate x="2"/>)"), 0, 0, 0), 3, 0, 0);
}

TEST(Transforms, MatrixTextIsReadRowByRow) {
    std::string numbers;
    for (int n = 0; n < 16; ++n) numbers += std::to_string(n) + (n % 4 == 3 ? "\n" : " ");
    const TMatrix44f m = compose("<matrix>" + numbers + "</matrix>");
    // Number n of the text belongs to row n / 4 and column n % 4, while the matrix is indexed
    // column by column: n = 3 is found at index 12.
    for (int n = 0; n < 16; ++n) EXPECT_EQ(m[n / 4 + 4 * (n % 4)], static_cast<float>(n)) << n;
    // The fourth number of the text is the translation along x.
    expectPoint(transformPoint(compose("<matrix>1 0 0 7  0 1 0 0  0 0 1 0  0 0 0 1</matrix>"), 1, 2, 3), 8, 2, 3);
}

TEST(Transforms, BadMatrixTextIsRefused) {
    // Code 3 stands for a wrong count, 12 for no text and 13 for a word that is not wholly a
    // number, as 1.5.6. A seventeenth word counts as one too many before it is looked at as a
    // number, so "end" gives 3 and not 13.
    struct SCase {
        const char* text;
        int32_t code;
        const char* name;
    } const cases[] = {
        {"<matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15</matrix>", 3, "16 values needed"},
        {"<matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17</matrix>", 3, "only 16 values allowed"},
        {"<matrix/>", 12, "matrix data"},
        {"<matrix>1 2 3 4 5 6 seven 8 9 10 11 12 13 14 15 16</matrix>", 13, "double"},
        {"<matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 1.5.6</matrix>", 13, "double"},
        {"<matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 end</matrix>", 3, "only 16 values allowed"},
        {"<matrix>  1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 +16e0  </matrix>", 0, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            compose(c.text);
            // A null name marks the row that must be accepted.
            if (c.name) ADD_FAILURE() << "accepted";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), c.code);
            EXPECT_STREQ(error.getString(), c.name);
        }
    }
}

TEST(Transforms, LookAtEqualsTheRightHandedLookAt) {
    struct SCase {
        glm::vec3 eye, at, up;
    } const cases[] = {
        {{1, 2, 3}, {0, 0, 0}, {0, 1, 0}},
        {{-4, 0.5f, 10}, {2, 1, -3}, {0, 0, 1}},
        {{0, 0, 5}, {0, 0, 0}, {1, 1, 0}},
    };
    for (const SCase& c : cases) {
        char xml[256];
        // The up vector is written with a fourth number and the others with three, so both
        // permitted lengths are read. %g keeps six significant digits; case values with more would
        // reach glm and the parser as different numbers.
        std::snprintf(xml, sizeof xml, "<lookat><eye>%g %g %g</eye><at>%g %g %g</at><up>%g %g %g 0</up></lookat>",
                      c.eye.x, c.eye.y, c.eye.z, c.at.x, c.at.y, c.at.z, c.up.x, c.up.y, c.up.z);
        SCOPED_TRACE(xml);
        const TMatrix44f m = compose(xml);
        const glm::mat4 lookAt = glm::lookAtRH(c.eye, c.at, c.up);
        const float* expected = glm::value_ptr(lookAt);
        // Components that cancel out may differ from zero by an ulp of the other terms.
        for (int i = 0; i < 16; ++i) {
            // The tolerance grows with the entry: 1e-6 up to a magnitude of 1, 1e-5 at 10.
            EXPECT_NEAR(m[i], expected[i], 1e-6f * std::max(1.0f, std::fabs(expected[i]))) << "index " << i;
        }
    }
}

TEST(Transforms, LookAtDefaultsLookDownMinusZ) {
    EXPECT_EQ(compose("<lookat/>"), TMatrix44f::identity());
}

TEST(Transforms, LookAtVectorsNeedThreeOrFourNumbers) {
    for (const char* text : {"<lookat><eye>1 2</eye></lookat>", "<lookat><up>0 1 0 0 0</up></lookat>"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(compose(text), CError);
    }
    try {
        compose("<lookat><at>1 x 2</at></lookat>");
        ADD_FAILURE() << "accepted";
    } catch (const CError& error) {
        // A bad word gives the same code as in matrix text.
        EXPECT_EQ(error.getCode(), 13);
    }
}

TEST(Transforms, NodePlacementTakesTheTransforms) {
    auto device = peru::makeObject<m3d::test::CFakeRenderDevice>();
    auto tree = peru::makeObject<m3d::CWorldTree>(device.get());
    auto node = peru::makeObject<m3d::CWorldNodeContainer>(device.get(), tree.get());
    SParsed first(R"(<transforms><translate x="10"/></transforms>)");
    SParsed second(R"(<transforms><scale x="2"/></transforms>)");
    // The second call adds to the node's local transform instead of replacing it, and acts first
    // on a point: 1 is scaled to 2, then moved to 12. The animated transform is left alone.
    applyTransforms(first.root, node.get());
    applyTransforms(second.root, node.get());
    expectPoint(transformPoint(node->getLocalTransform()->getMatrix(), 1, 0, 0), 12, 0, 0);
    EXPECT_EQ(node->getAnimatedTransform()->getMatrix(), TMatrix44f::identity());
}

}  // namespace
