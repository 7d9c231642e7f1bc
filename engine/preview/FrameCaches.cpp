/*
 * Passes a source animation through while encoding it to a file, then plays the finished file
 * instead. CAutoCacheExtractor keeps both stages behind m_pInner: it starts as the caching
 * extractor and becomes the video clip when the source ends, and isCaching tells the stage by
 * comparing those pointers. While caching, next fetches a source frame, holds it, and has the
 * encoder read that same held frame back through CFrameView. A held frame must be given back
 * before the source moves, rewinds or closes.
 */
#include "engine/preview/FrameCaches.h"

#include "engine/core/Utilities.h"

#include <unistd.h>

namespace reelforge {

// What the encoder reads its frames through. It does not hold the caching extractor:
// that one holds the encoder.
class CCachingExtractor::CFrameView : public peru::CObject, public virtual IAnimationExtractor {
public:
    explicit CFrameView(CCachingExtractor* owner) : m_pOwner(owner) {}
    void open() override {}
    void close() override {}
    void rewind() override {}
    void seek(double, bool) override {}
    // The encoder cannot move the source through this view: the owner advances it and pushes the
    // frames.
    bool next() override { return false; }
    double getTime() override { return m_pOwner->getTime(); }
    double getFrameDuration() override { return m_pOwner->getFrameDuration(); }
    double getDuration() override { return m_pOwner->getDuration(); }
    int32_t getFrameWidth() override { return m_pOwner->getFrameWidth(); }
    int32_t getFrameHeight() override { return m_pOwner->getFrameHeight(); }
    int32_t getPixelAspectX() override { return m_pOwner->getPixelAspectX(); }
    int32_t getPixelAspectY() override { return m_pOwner->getPixelAspectY(); }
    int32_t getFrameRateNumerator() override { return m_pOwner->getFrameRateNumerator(); }
    int32_t getFrameRateDenominator() override { return m_pOwner->getFrameRateDenominator(); }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        m_pOwner->getFrameBuffer(firstRow, stride);
    }

private:
    // Not a counted reference, so the view must not be used once the caching extractor is gone.
    CCachingExtractor* m_pOwner;
};

// ---- caching extractor -----------------------------------------------------------------

CCachingExtractor::CCachingExtractor(PlexoContext* framework, const std::string& fileName,
                                     IAnimationExtractor* source)
    : CAnimationWrapper(source), m_sFileName(fileName) {
    m_pEncoder = peru::makeObject<CAnimationPushEncoder>(framework, fileName, peru::makeObject<CFrameView>(this).get());
}

CCachingExtractor::~CCachingExtractor() {
    try {
        // Giving the frame back calls into the source, which may throw, and an exception must not
        // leave a destructor.
        releaseHeldFrame();
    } catch (...) {
    }
}

void CCachingExtractor::releaseHeldFrame() {
    if (!m_pFramePixels) return;
    // Cleared before the call, so that a release that throws is not tried a second time.
    m_pFramePixels = nullptr;
    m_nFrameStride = 0;
    m_pInner->releaseFrameBuffer();
}

void CCachingExtractor::open() {
    if (m_bOpened) return;
    m_pInner->open();
    m_bOpened = true;
    m_pEncoder->start();
}

void CCachingExtractor::close() {
    releaseHeldFrame();
    m_pInner->close();
    m_bOpened = false;
    m_pEncoder->stop();
}

void CCachingExtractor::rewind() {
    releaseHeldFrame();
    m_pInner->rewind();
    // The encoder is restarted along with the source, so frames of the new pass do not follow
    // those of the broken-off one.
    m_pEncoder->stop();
    m_pEncoder->start();
}

bool CCachingExtractor::next() {
    releaseHeldFrame();
    // Lets a caller begin with next; once open, this does nothing.
    open();
    if (!m_pInner->next()) {
        m_pEncoder->stop();
        return false;
    }
    // The frame must be in the members before pushFrame, because the encoder reads it from there
    // through the view. It stays held afterwards so the caller can read the same pixels.
    m_pInner->getFrameBuffer(m_pFramePixels, m_nFrameStride);
    m_pEncoder->pushFrame();
    return true;
}

void CCachingExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    firstRow = m_pFramePixels;
    stride = m_nFrameStride;
}

// ---- auto cache ------------------------------------------------------------------------

CAutoCacheExtractor::CAutoCacheExtractor(IReelforgeContextInt* context, PlexoContext* framework,
                                         const std::string& fileName, IAnimationExtractor* source,
                                         IVideoClipFactory* videoClipFactory, IAutoCacheListener* listener)
    : CAnimationWrapper(nullptr),
      m_pVideoClipFactory(videoClipFactory),
      m_sFileName(fileName),
      m_pListener(listener),
      m_pContext(context) {
    m_pCachingExtractor = peru::makeObject<CCachingExtractor>(framework, fileName, source);
    m_pInner = m_pCachingExtractor;
}

CAutoCacheExtractor::~CAutoCacheExtractor() {
    // The encoder would still put a file it is writing in place when it goes: end it first.
    m_pCachedClip = nullptr;
    // While caching, this and m_pCachingExtractor refer to the same object, so both must let go
    // before the file is removed.
    m_pInner = nullptr;
    m_pCachingExtractor = nullptr;
    const std::string path = fileURIToPath(m_sFileName);
    // A file that cannot be removed is left behind.
    if (!path.empty()) ::unlink(path.c_str());
}

peru::P<CAutoCacheExtractor> CAutoCacheExtractor::createInFolder(IReelforgeContextInt* context,
                                                                 PlexoContext* framework, const std::string& folder,
                                                                 IAnimationExtractor* source,
                                                                 IVideoClipFactory* videoClipFactory,
                                                                 IAutoCacheListener* listener) {
    const std::string name = makeUniqueFileName(folder, "previewcache", ".m2v");
    try {
        // If the constructor throws, the object's destructor does not run, so the claimed file has
        // to be removed here.
        return peru::makeObject<CAutoCacheExtractor>(context, framework, name, source, videoClipFactory, listener);
    } catch (...) {
        ::unlink(fileURIToPath(name).c_str());
        throw;
    }
}

void CAutoCacheExtractor::open() {
    // next comes through here for every frame; without this check it would switch back to the
    // source each time.
    if (m_bOpened) return;
    m_bOpened = true;
    // A cached clip stays referenced but is no longer played.
    m_pInner = m_pCachingExtractor;
    m_pInner->open();
    if (m_pListener) m_pListener->onCacheState(isCaching());
}

void CAutoCacheExtractor::close() {
    m_bOpened = false;
    m_pCachingExtractor->close();
    if (m_pCachedClip) m_pCachedClip->close();
    if (m_pListener) m_pListener->onCacheFinished();
    m_pCachedClip = nullptr;
}

void CAutoCacheExtractor::rewind() {
    m_pInner->rewind();
    if (m_pListener) m_pListener->onCacheState(isCaching());
}

bool CAutoCacheExtractor::next() {
    open();
    if (m_pInner->next()) {
        if (isCaching() && m_pListener) {
            // A fraction of the whole: 2.5 s into a 10 s source reports 0.25.
            m_pListener->onCacheProgress(m_pCachingExtractor->getTime() / m_pCachingExtractor->getDuration());
        }
        return true;
    }
    // The end of the clip is an ordinary end; the switch below belongs to the end of the source.
    if (!isCaching()) return false;
    // The source ended: the cache file is complete.
    IAnimationExtractor& source = *m_pCachingExtractor;
    source.close();
    if (m_pListener) m_pListener->onCacheFinished();
    peru::P<IAnimationExtractor> clip;
    m_pVideoClipFactory->createVideoClip(clip, m_pContext.get(), m_sFileName.c_str(), source.getFrameWidth(),
                                         source.getFrameHeight(), source.getFrameRateNumerator(),
                                         source.getFrameRateDenominator(), 0.0, source.getDuration(), 1, 1);
    m_pCachedClip = clip;
    m_pInner = clip;
    // m_bOpened stays true, so after a rewind next reads from this clip instead of open returning
    // to the source.
    m_pInner->open();
    return false;
}

}  // namespace reelforge
