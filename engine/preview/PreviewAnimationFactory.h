// The animation factory the preview builds its entries with: the engine's XML animation
// factory that can decode plain video files straight to the preview's size (letterboxed),
// wrap slow sources in cache extractors writing "previewcache" files, and drop the 3D
// renderer's resources when an entry closes.
#pragma once

#include "engine/media/ClipFactory.h"
#include "engine/core/RendererFactory.h"
#include "engine/video/XMLAnimationFactory.h"
#include "engine/preview/PreviewInterfaces.h"
#include "engine/preview/PreviewVideoClips.h"

#include "base/object/Pointer.h"

#include <cstdint>
#include <string>

namespace reelforge {

// The next free cache file of the folder: "previewcache", at least four digits, ".m2v";
// the name is claimed (an empty file) so that no later call hands it out again.
std::string makePreviewCacheFileName(const std::string& folder);

class CPreviewAnimationFactory : public CAnimationFactory, public virtual IPreviewAnimationFactory {
public:
    // store: the decode-info store; baseURI resolves relative sources; cacheFolder receives
    // the cache files. Starts in mode 0.
    CPreviewAnimationFactory(CClipFactory* store, WindowHandle window, const char* baseURI,
                             const char* cacheFolder);
    ~CPreviewAnimationFactory() override;

    // Mode 0: clips through the store's clip factory; others through the preview clip factory.
    peru::P<IVideoClipFactory> getVideoClipFactory() override;

    void setMode(int32_t mode) override;
    void setInfile(const TiXmlElement* infile) override { CAnimationFactory::setInfile(infile); }
    void createCacheExtractor(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                              IAnimationExtractor* source, IAutoCacheListener* listener) override;
    void releaseResources() override;

    int32_t getMode() const { return m_nMode; }
    const std::string& getCacheFolder() const { return m_sCacheFolder; }
    IVideoClipFactory* getPreviewClipFactory() const { return m_pPreviewClips.get(); }

private:
    peru::P<CClipFactory> m_pStore;
    WindowHandle m_window;
    std::string m_sBaseURI;
    std::string m_sCacheFolder;
    peru::P<IVideoClipFactory> m_pPreviewClips;
    peru::P<IVideoClipFactory> m_pBridge;
    peru::P<IStreamDurationReader> m_pDurationReader;
    peru::P<IResourceStore> m_pM3DStore;
    int32_t m_nMode = 0;
};

}  // namespace reelforge
