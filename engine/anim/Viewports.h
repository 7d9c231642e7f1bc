// The cameras of an animation description: one world seen through a view
// matrix, with the projection computed for the current render target.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/Matrix.h"

namespace reelforge {

class CM3DViewport : public peru::CObject {
public:
    explicit CM3DViewport(std::string worldName);

    // Called before every pass: the target's size and the texel size of the
    // surface that holds it (a render texture may be larger than the target).
    virtual void setTarget(int32_t width, int32_t height, float texelWidth, float texelHeight);
    virtual void setViewTransform(const ttm::TMatrix44f& matrix);
    virtual void getProjection(ttm::TMatrix44f& matrix) = 0;
    virtual void getViewTransform(ttm::TMatrix44f& matrix);
    virtual float getTexelWidth();
    virtual float getTexelHeight();
    // Depth testing is on exactly when this answers false.
    virtual bool isZTestDisabled();

    std::string getWorldName() const { return m_sWorldName; }
    int32_t getTargetWidth() const noexcept { return m_nWidth; }
    int32_t getTargetHeight() const noexcept { return m_nHeight; }

protected:
    std::string m_sWorldName;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    float m_fTexelWidth = 0.0f;
    float m_fTexelHeight = 0.0f;
    ttm::TMatrix44f m_view = ttm::TMatrix44f::identity();
};

// Near plane 0.1, far plane 400; fov in degrees over the height.
class CM3DPerspectiveViewport : public CM3DViewport {
public:
    CM3DPerspectiveViewport(std::string worldName, float fov);

    void getProjection(ttm::TMatrix44f& matrix) override;
    bool isZTestDisabled() override { return m_bZTestDisabled; }
    virtual void setZTestDisabled(bool disabled) { m_bZTestDisabled = disabled; }

    float getFieldOfView() const noexcept { return m_fFov; }

protected:
    float m_fFov;
    bool m_bZTestDisabled = false;
};

// A 90 degree camera whose plane z = 0 maps texels onto target pixels.
class CM3DPixelPerspectiveViewport : public CM3DPerspectiveViewport {
public:
    explicit CM3DPixelPerspectiveViewport(std::string worldName);

    void getProjection(ttm::TMatrix44f& matrix) override;
};

// The 640 x 480 menu layout, (0, 0) top left to (1, 1) bottom right, one
// menu pixel per target pixel and centred on larger targets.
class CM3DMenuScreenViewport : public CM3DViewport {
public:
    explicit CM3DMenuScreenViewport(std::string worldName);

    void getProjection(ttm::TMatrix44f& matrix) override;
    float getTexelWidth() override;
    float getTexelHeight() override;
    bool isZTestDisabled() override { return true; }
};

// Normalised device coordinates, shifted by half a pixel.
class CM3DOrthogonalViewport : public CM3DViewport {
public:
    explicit CM3DOrthogonalViewport(std::string worldName);

    void getProjection(ttm::TMatrix44f& matrix) override;
    bool isZTestDisabled() override { return true; }
};

// The projection of a perspective camera for a target of width x height.
ttm::TMatrix44f makePerspectiveProjection(float fov, int32_t width, int32_t height) noexcept;
// The orthogonal base projection of a box width x height deep from near to far.
ttm::TMatrix44f makeOrthogonalProjection(float width, float height, float nearPlane, float farPlane) noexcept;

// A "viewport" element as its viewport: the kind from the first child of
// "projection-transform", the view from "view-transform", "ztest" "disable"
// on perspective kinds. hasWorld, when given, tells whether "world" names a
// world. Faults raise CError 0, 2 or 3 (and those of the transform reader).
peru::P<CM3DViewport> makeViewport(const TiXmlElement* element,
                                   const std::function<bool(const std::string&)>& hasWorld = {});

}  // namespace reelforge
