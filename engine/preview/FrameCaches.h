// Frame caches for slow animations: the caching extractor passes an animation through
// and encodes every frame it delivers into an MPEG-2 video file; the auto cache plays
// the source that way once and the finished file from then on.
#pragma once

#include "engine/video/AnimationDecorators.h"
#include "engine/encode/AnimationPushEncoder.h"
#include "engine/preview/AutoCache.h"
#include "engine/core/Context.h"

#include "base/object/Pointer.h"

#include <plexo.h>

#include <cstdint>
#include <string>

namespace reelforge {

class CCachingExtractor : public CAnimationWrapper {
public:
    // framework: where the encoder's graph is built; fileName: the cache file (path or
    // file URI), written aside and put in place once whole.
    CCachingExtractor(PlexoContext* framework, const std::string& fileName, IAnimationExtractor* source);
    ~CCachingExtractor() override;
    CCachingExtractor(const CCachingExtractor&) = delete;
    CCachingExtractor& operator=(const CCachingExtractor&) = delete;

    void open() override;
    // Ends the file with what was written so far.
    void close() override;
    // Starts the source and the file over.
    void rewind() override;
    // At the end of the source the file is complete.
    bool next() override;
    // The source frame held since the last next.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    // The held frame goes with the following next, rewind or close.
    void releaseFrameBuffer() override {}
    double getStartOffset() override { return 0.0; }
    int32_t getInputCount() override { return 0; }
    void setInputImage(int32_t, const uint8_t*, int32_t) override {}
    bool connectToGraph(PlexoGraph*, PlexoID&, PlexoID&) override { return false; }

    const std::string& getFileName() const { return m_sFileName; }

private:
    class CFrameView;
    void releaseHeldFrame();

    peru::P<CAnimationPushEncoder> m_pEncoder;
    std::string m_sFileName;
    const uint8_t* m_pFramePixels = nullptr;
    int32_t m_nFrameStride = 0;
    bool m_bOpened = false;
};

class CAutoCacheExtractor : public CAnimationWrapper, public virtual IAutoCacheAnimationExtractor {
public:
    CAutoCacheExtractor(IReelforgeContextInt* context, PlexoContext* framework, const std::string& fileName,
                        IAnimationExtractor* source, IVideoClipFactory* videoClipFactory,
                        IAutoCacheListener* listener);
    // Removes the cache file.
    ~CAutoCacheExtractor() override;
    CAutoCacheExtractor(const CAutoCacheExtractor&) = delete;
    CAutoCacheExtractor& operator=(const CAutoCacheExtractor&) = delete;

    // An auto cache over a file of its own in the folder ("previewcache<n>.m2v", the name
    // claimed at once).
    static peru::P<CAutoCacheExtractor> createInFolder(IReelforgeContextInt* context, PlexoContext* framework,
                                                       const std::string& folder, IAnimationExtractor* source,
                                                       IVideoClipFactory* videoClipFactory,
                                                       IAutoCacheListener* listener);

    // Caches again from the source.
    void open() override;
    void close() override;
    void rewind() override;
    // The first pass ends false when the source ends; after a rewind the frames come from
    // the cache file.
    bool next() override;
    int32_t getInputCount() override { return 0; }
    void setInputImage(int32_t, const uint8_t*, int32_t) override {}
    bool connectToGraph(PlexoGraph*, PlexoID&, PlexoID&) override { return false; }
    bool isCaching() override { return m_pInner.get() == m_pCachingExtractor.get(); }

    const std::string& getFileName() const { return m_sFileName; }

private:
    bool m_bOpened = false;
    peru::P<IVideoClipFactory> m_pVideoClipFactory;
    peru::P<IAnimationExtractor> m_pCachingExtractor;
    peru::P<IAnimationExtractor> m_pCachedClip;
    std::string m_sFileName;
    peru::P<IAutoCacheListener> m_pListener;
    peru::P<IReelforgeContextInt> m_pContext;
};

}  // namespace reelforge
