/*
 * Builds the cameras of an animation from their XML elements and computes their projection
 * matrices. makeViewport chooses the class from the projection element, then stores the view
 * matrix and the depth-test switch in the new object. Projections are not cached: getProjection
 * works from the sizes last given to setTarget. That call must therefore come first, since the
 * sizes start at zero and the perspective and menu kinds divide by them. In matrix products the
 * rightmost factor acts on a point first.
 */
#include "engine/anim/Viewports.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/Error.h"
#include "engine/anim/Transforms.h"
#include "render3d/MatrixStack.h"

namespace reelforge {

namespace {

constexpr float kNear = 0.1f;
constexpr float kFar = 400.0f;
constexpr double kPi = 3.141592653589793;

}  // namespace

ttm::TMatrix44f makePerspectiveProjection(float fov, int32_t width, int32_t height) noexcept {
    const float half = fov * 0.5f;
    const float r = static_cast<float>(static_cast<double>(half) / 180.0 * kPi);
    // The cotangent of half the angle: 90 degrees gives 1, and on a 640 x 480 target m[0] becomes
    // 0.75 and m[5] stays 1. The angle must lie between 0 and 180, as the sine is zero at 0.
    const float d = std::cos(r) / std::sin(r);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    ttm::TMatrix44f m;
    m[0] = d / aspect;
    m[5] = d;
    // Together with m[14] this maps z = -0.1 to depth -1 and z = -400 to depth 1 after division by
    // w, which m[11] makes equal to -z. m[15] is not set here and has to be zero for that.
    m[10] = -(kFar + kNear) / (kFar - kNear);
    m[11] = -1.0f;
    m[14] = -(2.0f * kFar * kNear) / (kFar - kNear);
    return m;
}

ttm::TMatrix44f makeOrthogonalProjection(float width, float height, float nearPlane, float farPlane) noexcept {
    ttm::TMatrix44f m;
    m[0] = 2.0f / width;
    // A negative height turns the y axis over, which the menu viewport uses to have y grow
    // downwards.
    m[5] = 2.0f / height;
    m[10] = 1.0f / (farPlane - nearPlane);
    m[14] = -2.0f * nearPlane / (farPlane - nearPlane);
    m[15] = 1.0f;
    return m;
}

CM3DViewport::CM3DViewport(std::string worldName) : m_sWorldName(std::move(worldName)) {}

void CM3DViewport::setTarget(int32_t width, int32_t height, float texelWidth, float texelHeight) {
    m_nWidth = width;
    m_nHeight = height;
    m_fTexelWidth = texelWidth;
    m_fTexelHeight = texelHeight;
}

void CM3DViewport::setViewTransform(const ttm::TMatrix44f& matrix) { m_view = matrix; }

void CM3DViewport::getViewTransform(ttm::TMatrix44f& matrix) { matrix = m_view; }

float CM3DViewport::getTexelWidth() { return m_fTexelWidth; }

float CM3DViewport::getTexelHeight() { return m_fTexelHeight; }

bool CM3DViewport::isZTestDisabled() { return false; }

CM3DPerspectiveViewport::CM3DPerspectiveViewport(std::string worldName, float fov)
    : CM3DViewport(std::move(worldName)), m_fFov(fov) {}

void CM3DPerspectiveViewport::getProjection(ttm::TMatrix44f& matrix) {
    matrix = makePerspectiveProjection(m_fFov, m_nWidth, m_nHeight);
}

CM3DPixelPerspectiveViewport::CM3DPixelPerspectiveViewport(std::string worldName)
    : CM3DPerspectiveViewport(std::move(worldName), 90.0f) {}

void CM3DPixelPerspectiveViewport::getProjection(ttm::TMatrix44f& matrix) {
    // On a surface as large as the target, z moves by -height/width, -0.75 for 640 x 480, where 90
    // degrees show x from -1 to 1 and y from -0.75 to 0.75. A pixel is then two texel widths in
    // both directions, so x and y both shift by one texel width, half a pixel.
    const ttm::TMatrix44f shift = ttm::makeTranslation(-m_fTexelWidth, m_fTexelWidth, -m_fTexelWidth / m_fTexelHeight);
    // The shift moves points before the projection does.
    matrix = makePerspectiveProjection(90.0f, m_nWidth, m_nHeight) * shift;
}

CM3DMenuScreenViewport::CM3DMenuScreenViewport(std::string worldName) : CM3DViewport(std::move(worldName)) {}

void CM3DMenuScreenViewport::getProjection(ttm::TMatrix44f& matrix) {
    const ttm::TMatrix44f base = makeOrthogonalProjection(1.0f, -1.0f, 0.0f, 1.0f);
    // Keeps the menu at its own pixel size: on 1280 x 960 both factors are 0.5 and the layout
    // fills the middle half of each axis.
    const ttm::TMatrix44f scale =
        ttm::makeScale(640.0f / static_cast<float>(m_nWidth), 480.0f / static_cast<float>(m_nHeight), 1.0f);
    const ttm::TMatrix44f centre = ttm::makeTranslation(-0.5f, -0.5f, 0.0f);
    const ttm::TMatrix44f halfPixel = ttm::makeTranslation(-0.5f / 640.0f, -0.5f / 480.0f, 0.0f);
    // A point moves by the half-pixel shift first, the base projection last.
    matrix = base * scale * centre * halfPixel;
}

// Texels are those of the fixed layout, so the values passed to setTarget have no effect here.
float CM3DMenuScreenViewport::getTexelWidth() { return 1.0f / 640.0f; }

float CM3DMenuScreenViewport::getTexelHeight() { return 1.0f / 480.0f; }

CM3DOrthogonalViewport::CM3DOrthogonalViewport(std::string worldName) : CM3DViewport(std::move(worldName)) {}

void CM3DOrthogonalViewport::getProjection(ttm::TMatrix44f& matrix) {
    // The base below leaves x and y unscaled, and the range -1 to 1 is two units wide, so one
    // texel is half a pixel when surface and target are the same size.
    const ttm::TMatrix44f shift = ttm::makeTranslation(-m_fTexelWidth, m_fTexelHeight, 0.0f);
    matrix = makeOrthogonalProjection(2.0f, 2.0f, 0.0f, 1.0f) * shift;
}

peru::P<CM3DViewport> makeViewport(const TiXmlElement* element,
                                   const std::function<bool(const std::string&)>& hasWorld) {
    const char* world = element->Attribute("world");
    if (!world) throw CError(2, element, "world");
    // With no hasWorld function any world name is accepted unchecked.
    if (hasWorld && !hasWorld(world)) throw CError(3, element, "world");
    const TiXmlElement* projection = element->FirstChildElement("projection-transform");
    if (!projection) throw CError(0, element, "projection-transform");
    const TiXmlElement* kind = projection->FirstChildElement();
    peru::P<CM3DViewport> viewport;
    CM3DPerspectiveViewport* perspective = nullptr;
    const std::string name = kind ? kind->ValueStr() : std::string();
    if (name == "perspective") {
        double fov = 90.0;
        // A missing or malformed angle falls back to 90 degrees without an error.
        if (kind->QueryDoubleAttribute("fov", &fov) != TIXML_SUCCESS) fov = 90.0;
        auto made = peru::makeObject<CM3DPerspectiveViewport>(world, static_cast<float>(fov));
        // A second, non-owning pointer to the same object, needed because setZTestDisabled is
        // declared only on the perspective class. It stays null for the other kinds, which ignore
        // "ztest".
        perspective = made.get();
        viewport = made;
    } else if (name == "pixel-perspective") {
        auto made = peru::makeObject<CM3DPixelPerspectiveViewport>(world);
        perspective = made.get();
        viewport = made;
    } else if (name == "orthogonal") {
        viewport = peru::makeObject<CM3DOrthogonalViewport>(world);
    } else if (name == "menu-screen") {
        viewport = peru::makeObject<CM3DMenuScreenViewport>(world);
    } else {
        throw CError(0, projection, "perspective/pixel-perspective/orthognal/menu-screen");
    }
    if (const TiXmlElement* view = element->FirstChildElement("view-transform")) {
        m3d::CMatrixStack stack;
        applyTransforms(view, stack);
        viewport->setViewTransform(stack.getMatrix());
    }
    // The name is required but not stored in the viewport.
    if (!element->Attribute("name")) throw CError(2, element, "name");
    const char* ztest = element->Attribute("ztest");
    if (perspective && ztest && std::strcmp(ztest, "disable") == 0) perspective->setZTestDisabled(true);
    return viewport;
}

}  // namespace reelforge
