/*
 * Checks four kinds of viewport against matrices built independently with GLM or against numbers
 * worked out by hand. Viewports are constructed directly or read from XML through makeViewport.
 * The projection tests call setTarget first, because the target's size or texel sizes enter the
 * matrix, and then compare what getProjection fills in. The other tests cover texel sizes, depth
 * testing, the view transform and the errors raised for faulty XML.
 */
#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>

#include <string>

#include "engine/core/Error.h"
#include "engine/anim/Viewports.h"

namespace {

using namespace reelforge;
using ttm::TMatrix44f;

// Both sides are walked as 16 consecutive floats in GLM's column-major order, so the translation
// sits at indices 12 to 14. The checks are non-fatal, so one run reports every element that
// differs.
void expectFloatEqual(const TMatrix44f& actual, const glm::mat4& expected) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(actual[i], e[i]) << "index " << i;
}

// The document is destroyed on return, so the viewport must not keep pointers into the XML tree.
// No world check is passed here, so these tests may use any world name.
peru::P<CM3DViewport> viewportFrom(const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str());
    return makeViewport(document.RootElement());
}

TEST(Viewports, PerspectiveEqualsTheRightHandedProjection) {
    struct SCase {
        float fov;
        int32_t width, height;
    } const cases[] = {{90, 720, 576}, {45, 640, 480}, {30, 1024, 1024}, {120, 300, 700}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << " " << c.width << "x" << c.height);
        CM3DPerspectiveViewport viewport("w", c.fov);
        viewport.setTarget(c.width, c.height, 1.0f / c.width, 1.0f / c.height);
        TMatrix44f projection;
        viewport.getProjection(projection);
        // Without the casts 720 / 576 would be an integer division giving 1 instead of 1.25.
        const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
        // The angle is the vertical one and stays so for the portrait 300x700 target; GLM wants it
        // in radians. Depth runs from -1 to 1 between planes at 0.1 and 400.
        expectFloatEqual(projection, glm::perspectiveRH_NO(glm::radians(c.fov), aspect, 0.1f, 400.0f));
    }
}

TEST(Viewports, PerspectiveWithoutFieldOfViewIsNinetyDegrees) {
    auto viewport = viewportFrom(R"(<viewport world="w" name="v"><projection-transform>
        <perspective/></projection-transform></viewport>)");
    viewport->setTarget(720, 576, 1.0f / 720, 1.0f / 576);
    TMatrix44f projection;
    viewport->getProjection(projection);
    // At 90 degrees the vertical scale is 1 / tan(45) = 1, and the horizontal one is that divided
    // by the aspect 720 / 576 = 1.25, giving 0.8.
    EXPECT_NEAR(projection[5], 1.0f, 1e-6f);
    EXPECT_NEAR(projection[0], 1.0f / 1.25f, 1e-6f);
    EXPECT_EQ(projection[15], 0.0f);
}

TEST(Viewports, PixelPerspectiveShiftsBeforeProjecting) {
    CM3DPixelPerspectiveViewport viewport("w");
    // These differ from 1/400 and 1/200 on purpose of the check: a shift derived from the target
    // size instead of the texel sizes would fail.
    const float tw = 1.0f / 512, th = 1.0f / 256;
    viewport.setTarget(400, 200, tw, th);
    TMatrix44f projection;
    viewport.getProjection(projection);
    // The translation is the right-hand factor, so it moves the point before the projection
    // applies. Here it is (-1/512, 1/256 / 2, -0.5), the last from tw / th = 256 / 512.
    const glm::mat4 expected = glm::perspectiveRH_NO(glm::radians(90.0f), 2.0f, 0.1f, 400.0f) *
                               glm::translate(glm::mat4(1.0f), glm::vec3(-tw, tw, -tw / th));
    expectFloatEqual(projection, expected);
}

TEST(Viewports, OrthogonalIsNormalisedCoordinatesShiftedHalfAPixel) {
    CM3DOrthogonalViewport viewport("w");
    viewport.setTarget(320, 200, 1.0f / 320, 1.0f / 200);
    TMatrix44f projection;
    viewport.getProjection(projection);
    // Normalised coordinates span 2 across 320 pixels, so half a pixel is 1/320; the shift goes
    // left and up.
    expectFloatEqual(projection, glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f / 320, 1.0f / 200, 0.0f)));
}

// The 640x480 menu area is centred without scaling, then shifted half a pixel left and up. On
// 720x576 the margins are (720 - 640) / 2 = 40 and (576 - 480) / 2 = 48, so the menu's top left
// lands at 39.5, 47.5.
TEST(Viewports, MenuScreenMapsMenuPixelsOntoTargetPixels) {
    struct SCase {
        int32_t width, height;
        float x, y;            // menu coordinates
        float pixelX, pixelY;  // where they land, from the target's top left
    } const cases[] = {
        {640, 480, 0.5f, 0.5f, 319.5f, 239.5f},
        {640, 480, 0.0f, 0.0f, -0.5f, -0.5f},
        {640, 480, 1.0f, 1.0f, 639.5f, 479.5f},
        {720, 576, 0.0f, 0.0f, 39.5f, 47.5f},
        {720, 576, 1.0f, 1.0f, 679.5f, 527.5f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " (" << c.x << ", " << c.y << ")");
        CM3DMenuScreenViewport viewport("menu");
        viewport.setTarget(c.width, c.height, 0.25f, 0.25f);
        TMatrix44f projection;
        viewport.getProjection(projection);
        const ttm::TVector4f p = projection * ttm::makeVector(c.x, c.y, 0.0f, 1.0f);
        EXPECT_NEAR((p[0] / p[3] + 1.0f) * 0.5f * c.width, c.pixelX, 1e-3f);
        // Normalised y points up while pixel rows count down, hence the flip that x does not need.
        EXPECT_NEAR((1.0f - p[1] / p[3]) * 0.5f * c.height, c.pixelY, 1e-3f);
    }
}

TEST(Viewports, TexelSizes) {
    CM3DMenuScreenViewport menu("m");
    CM3DOrthogonalViewport ortho("o");
    menu.setTarget(1024, 1024, 0.5f, 0.25f);
    ortho.setTarget(1024, 1024, 0.5f, 0.25f);
    // The menu viewport answers 1/640 and 1/480 whatever setTarget was given; the orthogonal one
    // hands back the target's values.
    EXPECT_FLOAT_EQ(menu.getTexelWidth(), 0.0015625f);
    EXPECT_FLOAT_EQ(menu.getTexelHeight(), 0.0020833334f);
    EXPECT_EQ(ortho.getTexelWidth(), 0.5f);
    EXPECT_EQ(ortho.getTexelHeight(), 0.25f);
}

// Only the exact lower-case "disable" turns depth testing off for the perspective kinds.
// Menu-screen and orthogonal have it off regardless, even with "enable".
TEST(Viewports, DepthTestingByKindAndZTest) {
    struct SCase {
        const char* kind;
        const char* ztest;
        bool disabled;
    } const cases[] = {
        {"<perspective fov=\"60\"/>", nullptr, false},
        {"<perspective/>", "disable", true},
        {"<perspective/>", "Disable", false},
        {"<pixel-perspective/>", nullptr, false},
        {"<pixel-perspective/>", "disable", true},
        {"<menu-screen/>", nullptr, true},
        {"<menu-screen/>", "enable", true},
        {"<orthogonal/>", nullptr, true},
        {"<orthogonal/>", "disable", true},
    };
    for (const SCase& c : cases) {
        std::string xml = "<viewport world=\"w\" name=\"v\"";
        if (c.ztest) xml += std::string(" ztest=\"") + c.ztest + "\"";
        xml += std::string("><projection-transform>") + c.kind + "</projection-transform></viewport>";
        SCOPED_TRACE(xml);
        EXPECT_EQ(viewportFrom(xml)->isZTestDisabled(), c.disabled);
    }
}

TEST(Viewports, ReaderTakesWorldAndViewTransform) {
    auto viewport = viewportFrom(R"(<viewport world="scene" name="cam"><projection-transform>
        <orthogonal/></projection-transform><view-transform><translate x="1"/><scale y="2"/>
        </view-transform></viewport>)");
    EXPECT_EQ(viewport->getWorldName(), "scene");
    TMatrix44f view;
    viewport->getViewTransform(view);
    // The point (1, 1) becomes (1 + 1, 1 * 2). The two steps act on different axes, so this result
    // does not depend on their order.
    const ttm::TVector4f p = view * ttm::makeVector(1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
}

// Code 2 goes with a missing attribute, 3 with a world the predicate rejects, and 0 with a missing
// or unknown projection element. The error's string names the attribute or the elements expected.
TEST(Viewports, ReaderFaults) {
    struct SCase {
        const char* xml;
        int32_t code;
        const char* name;
    } const cases[] = {
        {R"(<viewport name="v"><projection-transform><orthogonal/></projection-transform></viewport>)", 2, "world"},
        {R"(<viewport world="missing" name="v"><projection-transform><orthogonal/></projection-transform>
            </viewport>)", 3, "world"},
        {R"(<viewport world="w" name="v"/>)", 0, "projection-transform"},
        {R"(<viewport world="w" name="v"><projection-transform/></viewport>)", 0,
         "perspective/pixel-perspective/orthognal/menu-screen"},
        {R"(<viewport world="w" name="v"><projection-transform><fisheye/></projection-transform></viewport>)", 0,
         "perspective/pixel-perspective/orthognal/menu-screen"},
        {R"(<viewport world="w"><projection-transform><orthogonal/></projection-transform></viewport>)", 2, "name"},
    };
    auto hasWorld = [](const std::string& name) { return name == "w"; };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument document;
        document.Parse(c.xml);
        try {
            makeViewport(document.RootElement(), hasWorld);
            // Reached only if makeViewport did not throw; the failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), c.code);
            EXPECT_STREQ(error.getString(), c.name);
        }
    }
}

}  // namespace
