// Turns an engine job element into a playable 3D animation: one ".m3danim" file
// ("src") or an "m3danim-sequence" of them. All animations of one factory share
// its 3D back end, its render device and its mutex.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/video/Animation.h"
#include "engine/core/RendererFactory.h"
#include "render3d/RenderDevice.h"
#include "render3d/ResourceStore.h"

namespace peru {
class IMutex;
}

namespace reelforge {

class CM3DAnimationFactory : public peru::CObject,
                             public virtual IAnimationFactory,
                             public virtual IResourceStore {
public:
    // window null: the engine's focus window. The engine's adapter choice picks the
    // renderer; a choice that yields none raises CError 22. The renderer itself is made
    // when something is first drawn: a show its animations compute needs none.
    // baseFolder is a URI text.
    CM3DAnimationFactory(IVideoClipFactory* clipFactory, IStreamDurationReader* durationReader, WindowHandle window,
                         const std::string& baseFolder);
    ~CM3DAnimationFactory() override;

    // A CM3DAnimation for an element with "src", a CM3DAnimationSequence for one whose
    // first child element is "m3danim-sequence"; anything else raises CError 17.
    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                       int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                       int32_t pixelAspectY, const TiXmlElement* element) override;

    // Detaches the shared display context from the device and drops what the
    // factory's store caches.
    void releaseResources() override;

    const std::string& getBaseFolder() const noexcept { return m_sBaseFolder; }
    // Both make the renderer when it is not made yet.
    m3d::IFactory* getBackEnd() const;
    m3d::IRenderDevice* getRenderDevice() const;
    // Whether the renderer has been made.
    bool hasRenderer() const noexcept;
    peru::IMutex* getMutex() const noexcept { return m_pMutex.get(); }
    m3d::CResourceStore* getResourceStore() const noexcept { return m_pStore.get(); }

    // The renderer all animations of the factory share, made once on first use.
    struct SRenderer;

private:
    std::string m_sBaseFolder;
    peru::P<IVideoClipFactory> m_pClipFactory;
    peru::P<IStreamDurationReader> m_pDurationReader;
    peru::P<peru::IMutex> m_pMutex;
    peru::P<m3d::CResourceStore> m_pStore;
    // Shared with the animations, which may outlive the factory.
    std::shared_ptr<SRenderer> m_pRenderer;
};

}  // namespace reelforge
