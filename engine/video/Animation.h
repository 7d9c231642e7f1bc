// The video side of the engine: animations (a clock of equally spaced frames)
// and their extractors (the frame pixels), with the factories that build them.
// Frames are 32-bit pixels, red in bits 16-23, green 8-15, blue 0-7, given as
// the first (top) row and a signed stride in bytes.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <plexo.h>

#include <cstdint>

class TiXmlElement;

namespace reelforge {

class IReelforgeContextInt;

class IAnimation : public virtual peru::IBase {
public:
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void rewind() = 0;
    // The flag asks decoder-based sources to land one second early.
    virtual void seek(double seconds, bool flag) = 0;
    // True when the next frame exists; the first call after open or rewind gives the first frame.
    virtual bool next() = 0;
    virtual double getTime() = 0;
    virtual double getFrameDuration() = 0;
    virtual double getDuration() = 0;
};

class IAnimationExtractor : public virtual IAnimation {
public:
    virtual int32_t getFrameWidth() = 0;
    virtual int32_t getFrameHeight() = 0;
    virtual int32_t getPixelAspectX() = 0;
    virtual int32_t getPixelAspectY() = 0;
    virtual int32_t getFrameRateNumerator() = 0;
    virtual int32_t getFrameRateDenominator() = 0;
    // Valid until releaseFrameBuffer or the next call of next.
    virtual void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) = 0;
    virtual void releaseFrameBuffer() {}
    // True when the frame getFrameBuffer gave last has the pixels of the one it gave
    // before: a caller holding a copy of that one may use it again instead of copying.
    virtual bool repeatsLastFrame() { return false; }
    // Where the source's own time 0 lies in its file, in seconds.
    virtual double getStartOffset() { return 0.0; }
    // Pictures a source takes in (a 3D transition's "direct-image-<index>" targets): the
    // caller hands each one frame-sized picture before asking for the frame.
    virtual int32_t getInputCount() { return 0; }
    virtual void setInputImage(int32_t index, const uint8_t* pixels, int32_t stride) {}
    // As setInputImage, naming the frame: two pictures of the same non-zero identity have
    // the same pixels, so a source holding that frame already need not read them again.
    // 0 names no frame.
    virtual void setInputFrame(int32_t index, const uint8_t* pixels, int32_t stride, uint64_t identity) {
        setInputImage(index, pixels, stride);
    }
    // A source that can feed a graph itself adds its nodes and answers its output.
    virtual bool connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) { return false; }
    // Called a while before the source is opened: it may start reading what open will
    // need on a thread of its own, so that open does not keep the caller waiting.
    virtual void prepare() {}
};

class IAnimationFactory : public virtual peru::IBase {
public:
    virtual void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                               int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                               int32_t pixelAspectY, const TiXmlElement* element) = 0;
};

class IResourceStore : public virtual peru::IBase {
public:
    virtual void releaseResources() = 0;
};

class IStreamDurationReader : public virtual peru::IBase {
public:
    virtual double getStreamDuration(const char* path, const char* streamName) = 0;
};

class IVideoClipFactory : public virtual peru::IBase {
public:
    // duration < 0: up to the end of the stream.
    virtual void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                 const char* path, int32_t width, int32_t height, int32_t rateNumerator,
                                 int32_t rateDenominator, double start, double duration, int32_t pixelAspectX,
                                 int32_t pixelAspectY) = 0;
    // As createVideoClip, with the decoder built in the given framework instance;
    // a factory that cannot do this leaves result null.
    virtual void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                        const char* path, int32_t width, int32_t height, int32_t rateNumerator,
                                        int32_t rateDenominator, double start, double duration,
                                        PlexoContext* framework, int32_t pixelAspectX, int32_t pixelAspectY) = 0;
    // True when the file's first video stream can seek.
    virtual bool isClipFlagSet(const char* path) = 0;
};

}  // namespace reelforge
