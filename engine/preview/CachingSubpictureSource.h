// A menu's highlight pictures rendered once and replayed from memory: the first pass
// keeps every picture zlib-compressed with its times, later passes decompress them in
// turn. The partner stands in for the menu's picture extractor and ends the caching when
// the picture animation ends first.
#pragma once

#include "engine/video/AnimationDecorators.h"
#include "engine/preview/AutoCache.h"
#include "engine/encode/SubpictureSource.h"

#include <cstdint>
#include <vector>

namespace reelforge {

class CCachingSubpictureSource : public CSubpictureSource {
public:
    struct SCachedPicture {
        uint8_t* data;  // compressed, C heap
        uint32_t size;
        double frameDuration;
        double time;
    };

    CCachingSubpictureSource(IAnimationExtractor* animation, const TiXmlElement* element);
    ~CCachingSubpictureSource() override;
    CCachingSubpictureSource(const CCachingSubpictureSource&) = delete;
    CCachingSubpictureSource& operator=(const CCachingSubpictureSource&) = delete;

    // Opening and closing start over with an empty cache.
    void open() override;
    void close() override;

    // While replaying: back to the first stored picture.
    void rewind() override;
    // Renders and stores the next picture, or while replaying decompresses it; a zlib
    // failure raises code 23 with zlib's result.
    bool renderNext() override;
    double getFrameDuration() override;
    double getTime() override;

    // From now on the pictures come from the cache.
    virtual void finishCaching();
    virtual bool isCaching() { return !m_bReplaying; }

    // The stored pictures, in rendering order.
    std::vector<SCachedPicture>& getCachedPictures() { return m_cache; }

private:
    void clearCache();

    int32_t m_nCursor = -1;
    bool m_bReplaying = false;
    std::vector<SCachedPicture> m_cache;
};

class CCachingSubpictureSourcePartnerExtractor : public CAnimationWrapper,
                                                 public virtual IAutoCacheAnimationExtractor {
public:
    CCachingSubpictureSourcePartnerExtractor(IAnimationExtractor* inner, CCachingSubpictureSource* subpictureSource)
        : CAnimationWrapper(inner), m_pSubpictureSource(subpictureSource) {}

    // At the end of the picture animation the highlights replay what they stored.
    bool next() override;
    int32_t getInputCount() override { return 0; }
    void setInputImage(int32_t, const uint8_t*, int32_t) override {}
    bool connectToGraph(PlexoGraph*, PlexoID&, PlexoID&) override { return false; }
    // The highlights, or an auto cache inside the picture extractor, still cache.
    bool isCaching() override;

private:
    peru::P<CCachingSubpictureSource> m_pSubpictureSource;
};

}  // namespace reelforge
