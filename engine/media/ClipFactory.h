// The decode-info store as the rest of the engine sees it: video and audio
// clips over the chosen decoders, and stream properties from the store. The
// two wrappers give one clip a framework context of its own, so that it can be
// read on a thread of its own.
#pragma once

#include "engine/video/Animation.h"
#include "engine/video/AnimationDecorators.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/media/DecoderFactory.h"

namespace reelforge {

class IAudioClipFactory : public virtual peru::IBase {
public:
    // duration < 0: up to the end of the stream. The engine context is not used.
    virtual void createAudioClip(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context, const char* path,
                                 double start, double duration, int32_t sampleRate) = 0;
    // A null framework context does what createAudioClip does.
    virtual void createAudioClipInGraph(peru::P<IAudioExtractor>& result, PlexoContext* framework, const char* path,
                                        double start, double duration, int32_t sampleRate) = 0;
    // The answer of isClipFlagSet: the file's video can seek.
    virtual bool isAudioClipFlagSet(const char* path) = 0;
};

class IStreamInfoReader : public virtual IStreamDurationReader {
public:
    virtual bool isStreamExpected(const char* path, const char* streamName) = 0;
    virtual double getStreamStartTime(const char* path, const char* streamName) = 0;
};

class CClipFactory : public CDecoderFactory,
                     public virtual IVideoClipFactory,
                     public virtual IStreamInfoReader,
                     public virtual IAudioClipFactory {
public:
    CClipFactory() = default;

    double getStreamDuration(const char* path, const char* streamName) override;
    bool isStreamExpected(const char* path, const char* streamName) override;
    double getStreamStartTime(const char* path, const char* streamName) override;

    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, const char* path,
                         int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator, double start,
                         double duration, int32_t pixelAspectX, int32_t pixelAspectY) override;
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                const char* path, int32_t width, int32_t height, int32_t rateNumerator,
                                int32_t rateDenominator, double start, double duration, PlexoContext* framework,
                                int32_t pixelAspectX, int32_t pixelAspectY) override;
    bool isClipFlagSet(const char* path) override;

    void createAudioClip(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context, const char* path,
                         double start, double duration, int32_t sampleRate) override;
    void createAudioClipInGraph(peru::P<IAudioExtractor>& result, PlexoContext* framework, const char* path,
                                double start, double duration, int32_t sampleRate) override;
    bool isAudioClipFlagSet(const char* path) override;
};

// Forwards to the clip it made, which lives in this wrapper's framework context.
class CClipFactoryVideoExtractor : public CAnimationWrapper {
public:
    CClipFactoryVideoExtractor();
    ~CClipFactoryVideoExtractor() override;
    CClipFactoryVideoExtractor(const CClipFactoryVideoExtractor&) = delete;
    CClipFactoryVideoExtractor& operator=(const CClipFactoryVideoExtractor&) = delete;

    // Makes the clip in this wrapper's framework context and hands out the wrapper.
    virtual void createClip(peru::P<IAnimationExtractor>& result, IVideoClipFactory& factory,
                            IReelforgeContextInt* context, const char* path, int32_t width, int32_t height,
                            int32_t rateNumerator, int32_t rateDenominator, double start, double duration,
                            int32_t pixelAspectX, int32_t pixelAspectY);

    PlexoContext* getContext() const { return m_pContext; }

private:
    PlexoContext* m_pContext = nullptr;
};

class CClipFactoryAudioExtractor : public peru::CObject, public virtual IAudioExtractor {
public:
    CClipFactoryAudioExtractor();
    ~CClipFactoryAudioExtractor() override;
    CClipFactoryAudioExtractor(const CClipFactoryAudioExtractor&) = delete;
    CClipFactoryAudioExtractor& operator=(const CClipFactoryAudioExtractor&) = delete;

    void createClip(peru::P<IAudioExtractor>& result, IAudioClipFactory& factory, const char* path, double start,
                    double duration, int32_t sampleRate);
    // Holds an extractor made elsewhere, typically inside getContext().
    void setInner(IAudioExtractor* inner) { m_pInner = inner; }

    void open() override { m_pInner->open(); }
    void close() override { m_pInner->close(); }
    bool next() override { return m_pInner->next(); }
    void reset() override { m_pInner->reset(); }
    void seek(double seconds) override { m_pInner->seek(seconds); }
    double getTime() override { return m_pInner->getTime(); }
    double getChunkDuration() override { return m_pInner->getChunkDuration(); }
    int32_t getChunkSampleCount() override { return m_pInner->getChunkSampleCount(); }
    int32_t getChunkSize() override { return m_pInner->getChunkSize(); }
    int32_t getChannels() override { return m_pInner->getChannels(); }
    int32_t getSampleRate() override { return m_pInner->getSampleRate(); }
    double getDuration() override { return m_pInner->getDuration(); }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override { return m_pInner->getChunk(chunk); }
    void* getOptionalInterface() override { return m_pInner->getOptionalInterface(); }

    PlexoContext* getContext() const { return m_pContext; }

private:
    peru::P<IAudioExtractor> m_pInner;
    PlexoContext* m_pContext = nullptr;
};

}  // namespace reelforge
