// Reads another frame source ahead on a worker thread: each frame is copied
// into a slot of a ring of frame buffers and queued for the consumer, who
// finds decoded and rendered frames waiting. A frame the source repeats takes
// no slot: it is queued as the slot of the frame before it. For an encoder the
// slots can hold the frames as 4:2:0 planes, converted on the worker.
#pragma once

#include "engine/video/Animation.h"
#include "engine/core/CriticalSection.h"
#include "engine/core/Error.h"

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "base/win32/Thread.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace reelforge {

// Gives back a read-ahead ring: one from the heap, or one mapped on its own (`mapped` bytes).
struct SFrameRingRelease {
    size_t mapped = 0;
    void operator()(uint8_t* ring) const;
};

// The ring in front of an encoder. A still picture repeats its slot, so a few slots hold the
// frames queued ahead of a transition; each slot more is a frame's memory to fault in and a
// frame pushed out of the cache before the encoder reads it.
constexpr int32_t kEncoderRingSlots = 9;

class CBufferedVideoExtractor : public peru::CObject, public virtual IAnimationExtractor {
public:
    // A queued frame: a ring slot and its time, or the error that ended the worker.
    class CBufferedImage : public peru::CObject {
    public:
        CBufferedImage(const uint8_t* pixels, int32_t slot, double time) : m_pPixels(pixels), m_nSlot(slot), m_dTime(time) {}
        explicit CBufferedImage(const CError& error) : m_bHasError(true), m_error(error) {}

        const uint8_t* getPixels() const { return m_pPixels; }
        int32_t getSlot() const { return m_nSlot; }
        bool hasError() const { return m_bHasError; }
        const CError& getError() const { return m_error; }
        double getTime() const { return m_dTime; }

    private:
        const uint8_t* m_pPixels = nullptr;  // in the ring, not owned
        int32_t m_nSlot = -1;
        bool m_bHasError = false;
        CError m_error;
        double m_dTime = 0.0;
    };

    // framesAhead frames are read ahead, in a ring of ringSlots frames; with 0, 2 x framesAhead + 1,
    // which no consumer can fill. A smaller ring holds back a frame until its slot is free.
    CBufferedVideoExtractor(IAnimationExtractor* inner, int32_t framesAhead, int32_t ringSlots = 0);
    ~CBufferedVideoExtractor() override;
    CBufferedVideoExtractor(const CBufferedVideoExtractor&) = delete;
    CBufferedVideoExtractor& operator=(const CBufferedVideoExtractor&) = delete;

    void open() override;
    void close() override;
    void rewind() override;
    void seek(double seconds, bool flag) override;
    bool next() override;
    double getTime() override;
    double getFrameDuration() override { return m_pInner->getFrameDuration(); }
    double getDuration() override { return m_pInner->getDuration(); }

    int32_t getFrameWidth() override { return m_pInner->getFrameWidth(); }
    int32_t getFrameHeight() override { return m_pInner->getFrameHeight(); }
    int32_t getPixelAspectX() override { return m_pInner->getPixelAspectX(); }
    int32_t getPixelAspectY() override { return m_pInner->getPixelAspectY(); }
    int32_t getFrameRateNumerator() override { return m_pInner->getFrameRateNumerator(); }
    int32_t getFrameRateDenominator() override { return m_pInner->getFrameRateDenominator(); }
    // Rows top-down, width x 4 bytes apart; with planar output the luma rows, width bytes
    // apart, and the two chroma planes after them.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override {}
    // The current frame is the one before it again, queued as the same slot.
    bool repeatsLastFrame() override;
    double getStartOffset() override { return m_pInner->getStartOffset(); }
    int32_t getInputCount() override { return 0; }
    void setInputImage(int32_t, const uint8_t*, int32_t) override {}

    // True while the consumer's next would wait: the worker runs and has queued nothing yet.
    bool isBuffering();

    // Frames as 4:2:0 planes (Y, then U and V at half width and height, rows without gaps,
    // BT.601 studio range) converted by the worker, so that an encoder's thread has no
    // conversion left to do. Only for even sides; set before the worker starts (ignored
    // while it runs).
    void setPlanarOutput(bool planar);
    bool hasPlanarOutput() const { return m_bPlanar; }
    size_t getPlanarFrameBytes() const;

    struct SSharedRing;
    // The current frame handed on by reference: until this goes, on whichever thread, the
    // worker leaves its slot alone, and its pixels stay valid even past the extractor.
    class CLentFrame {
    public:
        CLentFrame(std::shared_ptr<SSharedRing> ring, int32_t slot, const uint8_t* pixels);
        ~CLentFrame();
        CLentFrame(const CLentFrame&) = delete;
        CLentFrame& operator=(const CLentFrame&) = delete;
        const uint8_t* getPixels() const { return m_pPixels; }

    private:
        std::shared_ptr<SSharedRing> m_pRing;
        int32_t m_nSlot;
        const uint8_t* m_pPixels;
    };
    // Null when no frame is current, or when so much of the ring is lent that the worker
    // would run short of slots: the caller then copies the frame.
    std::unique_ptr<CLentFrame> lendCurrentFrame();

    using Ring = std::unique_ptr<uint8_t[], SFrameRingRelease>;

    int32_t getRingSize() const { return m_nRingSize; }
    int32_t getFramesAhead() const { return m_nFramesAhead; }

private:
    void startWorker(int32_t position);
    void stopWorker();
    void clearQueue();
    void run();
    void queueImage(const peru::P<CBufferedImage>& image);
    void queueError(const CError& error);
    // Null when a stop came while the frame waited for its slot.
    peru::P<CBufferedImage> readFrame();
    bool slotInUse(int32_t slot) const;  // under the lock
    // A frame of 32-bit rows (none: black) as 4:2:0 planes in a slot.
    void writePlanes(const uint8_t* source, int32_t stride, uint8_t* slot) const;

    ccr::CCriticalSection m_lock;
    peru::P<IAnimationExtractor> m_pInner;
    // The ring's pixels and the count of each slot's frames lent out.
    std::shared_ptr<SSharedRing> m_pRing;
    int32_t m_nRingPosition = 0;
    // The slot of the worker's last copied frame; -1 before the first one. Worker only.
    int32_t m_nLastSlot = -1;
    int32_t m_nRingSize = 0;
    int32_t m_nFramesAhead = 0;
    int32_t m_nLowWater = 0;
    bool m_bStarted = false;
    peru::P<peru::IThread> m_pWorker;
    peru::P<peru::ISignal> m_pPause;
    peru::P<peru::ISignal> m_pStop;
    peru::P<peru::ISignal> m_pFinished;
    peru::P<peru::ISignal> m_pFrameQueued;
    peru::P<peru::ISignal> m_pEnoughQueued;
    peru::P<peru::ISignal> m_pEnded;
    // Auto-reset: set by the consumer on every frame taken.
    peru::P<peru::ISignal> m_pTaken;
    std::deque<peru::P<CBufferedImage>> m_queue;
    peru::P<CBufferedImage> m_pCurrent;
    bool m_bCurrentRepeats = false;
    // Fixed at construction: the worker reads them without the lock.
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Changed only while no worker runs.
    bool m_bPlanar = false;
};

}  // namespace reelforge
