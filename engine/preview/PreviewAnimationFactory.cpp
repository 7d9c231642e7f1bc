/*
 * Builds the preview's animations on top of the general animation factory and chooses, by mode,
 * which clip factory decodes the video. The 3D factory gets its clips and durations through a
 * bridge and a reader that point back to this object, so the constructor makes those two first,
 * and the destructor detaches the 3D factory before they go.
 */
#include "engine/preview/PreviewAnimationFactory.h"

#include "engine/core/Error.h"
#include "engine/preview/FrameCaches.h"
#include "engine/core/Utilities.h"
#include "engine/anim/M3DAnimationFactory.h"

namespace reelforge {

std::string makePreviewCacheFileName(const std::string& folder) {
    return makeUniqueFileName(folder, "previewcache", ".m2v");
}

// ---- CPreviewAnimationFactory --------------------------------------------------------------

CPreviewAnimationFactory::CPreviewAnimationFactory(CClipFactory* store, WindowHandle window, const char* baseURI,
                                                   const char* cacheFolder)
    : CAnimationFactory(store, nullptr, baseURI),
      m_pStore(store),
      m_window(window),
      m_sBaseURI(baseURI ? baseURI : ""),
      m_sCacheFolder(cacheFolder ? cacheFolder : "") {
    m_pPreviewClips = peru::makeObject<CPreviewVideoClipFactory>(store);
    m_pBridge = peru::makeObject<CVideoClipAnimationFactoryBridge>(this);
    m_pDurationReader = peru::makeObject<CAnimationDurationReader>(this);
    // Comes last, as it hands the bridge and the reader to the first 3D factory.
    setMode(0);
}

CPreviewAnimationFactory::~CPreviewAnimationFactory() {
    // The 3D factory holds the bridge and the reader, which point back here.
    setM3DAnimationFactory(nullptr);
    setResourceStore(nullptr);
    m_pM3DStore = nullptr;
}

peru::P<IVideoClipFactory> CPreviewAnimationFactory::getVideoClipFactory() {
    return m_nMode != 0 ? m_pPreviewClips : CAnimationFactory::getVideoClipFactory();
}

void CPreviewAnimationFactory::setMode(int32_t mode) {
    m_nMode = mode;
    // Each change of mode makes a new 3D factory, which takes the old one's place in all three
    // holders.
    auto m3d = peru::makeObject<CM3DAnimationFactory>(m_pBridge.get(), m_pDurationReader.get(), m_window, m_sBaseURI);
    setM3DAnimationFactory(m3d.get());
    setResourceStore(m3d.get());
    m_pM3DStore = m3d;
}

void CPreviewAnimationFactory::createCacheExtractor(peru::P<IAnimationExtractor>& result,
                                                    IReelforgeContextInt* context, IAnimationExtractor* source,
                                                    IAutoCacheListener* listener) {
    const std::string fileName = makePreviewCacheFileName(m_sCacheFolder);
    // Names the base class's clip factory explicitly, so the cache gets the store's factory even
    // when the mode selects the preview clips.
    result = peru::makeObject<CAutoCacheExtractor>(context, m_pStore->getContext(), fileName, source,
                                                   CAnimationFactory::getVideoClipFactory().get(), listener);
}

void CPreviewAnimationFactory::releaseResources() {
    if (m_pM3DStore) m_pM3DStore->releaseResources();
}

}  // namespace reelforge
