// Animations around other animations: a plain forwarder, a resizer that stretches
// every frame to another size, and the still picture standing in for a missing file.
#pragma once

#include <vector>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/video/Animation.h"
#include "engine/core/Context.h"
#include "imaging/Image.h"

namespace reelforge {

class CAnimationWrapper : public peru::CObject, public virtual IAnimationExtractor {
public:
    explicit CAnimationWrapper(IAnimationExtractor* inner) : m_pInner(inner) {}
    void open() override { m_pInner->open(); }
    void close() override { m_pInner->close(); }
    void rewind() override { m_pInner->rewind(); }
    void seek(double seconds, bool flag) override { m_pInner->seek(seconds, flag); }
    bool next() override { return m_pInner->next(); }
    double getTime() override { return m_pInner->getTime(); }
    double getFrameDuration() override { return m_pInner->getFrameDuration(); }
    double getDuration() override { return m_pInner->getDuration(); }
    int32_t getFrameWidth() override { return m_pInner->getFrameWidth(); }
    int32_t getFrameHeight() override { return m_pInner->getFrameHeight(); }
    int32_t getPixelAspectX() override { return m_pInner->getPixelAspectX(); }
    int32_t getPixelAspectY() override { return m_pInner->getPixelAspectY(); }
    int32_t getFrameRateNumerator() override { return m_pInner->getFrameRateNumerator(); }
    int32_t getFrameRateDenominator() override { return m_pInner->getFrameRateDenominator(); }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override { m_pInner->getFrameBuffer(firstRow, stride); }
    void releaseFrameBuffer() override { m_pInner->releaseFrameBuffer(); }
    // Used on its own, the wrapper forwards these too.
    double getStartOffset() override { return m_pInner->getStartOffset(); }
    int32_t getInputCount() override { return m_pInner->getInputCount(); }
    void setInputImage(int32_t index, const uint8_t* pixels, int32_t stride) override {
        m_pInner->setInputImage(index, pixels, stride);
    }
    void setInputFrame(int32_t index, const uint8_t* pixels, int32_t stride, uint64_t identity) override {
        m_pInner->setInputFrame(index, pixels, stride, identity);
    }
    bool connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) override {
        return m_pInner->connectToGraph(graph, node, port);
    }

protected:
    peru::P<IAnimationExtractor> m_pInner;
};

// A frame source of the picture's own shape placed in a larger frame with black bars
// (letterbox or pillarbox); the inner frames are as large as the given rectangle.
class CLetterboxedAnimation : public CAnimationWrapper {
public:
    CLetterboxedAnimation(IAnimationExtractor* inner, int32_t width, int32_t height, int32_t left, int32_t top)
        : CAnimationWrapper(inner), m_nWidth(width), m_nHeight(height), m_nLeft(left), m_nTop(top) {}
    void close() override {
        m_pInner->close();
        m_frame.clear();
        m_frame.shrink_to_fit();
    }
    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    // The inner frame inside its bars; valid until the next call.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override {}
    // The bars are drawn here: the decoder cannot feed a graph of its own.
    bool connectToGraph(PlexoGraph*, PlexoID&, PlexoID&) override { return false; }

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nLeft;
    int32_t m_nTop;
    std::vector<uint32_t> m_frame;
};

// A clip asked for more time than its file holds, as one reaching under the
// transitions beside it: for lead seconds before the file's first frame it
// shows that frame, and after the file's last frame, up to the duration, the
// last one; a transition then mixes them with its neighbour instead of black.
// The frames handed out are copies kept here.
class CHeldEndsAnimation : public CAnimationWrapper {
public:
    // inner plays the clip from its first frame for duration - lead seconds;
    // available is how long the file holds frames from there (< 0: not known).
    CHeldEndsAnimation(IAnimationExtractor* inner, double lead, double duration, double available);
    void open() override { m_pInner->open(); }
    void close() override;
    void rewind() override;
    void seek(double seconds, bool flag) override;
    bool next() override;
    double getTime() override;
    double getDuration() override { return m_dDuration; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override {}
    bool repeatsLastFrame() override { return m_bRepeats; }
    double getStartOffset() override { return m_pInner->getStartOffset() - m_dLead; }
    // The graph would get the file's frames without the held ones.
    bool connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) override {
        return m_dLead <= 0.0 && m_pInner->connectToGraph(graph, node, port);
    }
    void prepare() override { m_pInner->prepare(); }

private:
    enum class EPhase { kLead, kFile, kTail, kEnded };
    void restart();
    void keepInnerFrame();
    // Whether the inner may run out within a look-back: its frames are then kept even
    // when stepped over, so that the last one is at hand.
    bool mayRunOut();

    double m_dLead;
    double m_dDuration;
    double m_dAvailable;
    EPhase m_phase = EPhase::kFile;
    // Frames shown of the lead so far, less one.
    int64_t m_nLeadFrame = -1;
    // The time of the frame shown, in the lead, the tail and at the end.
    double m_dTime = 0.0;
    // The inner stands on a frame not copied yet.
    bool m_bInnerFresh = false;
    std::vector<uint32_t> m_kept;
    std::vector<uint32_t> m_black;
    int32_t m_nKeptWidth = 0;
    bool m_bKept = false;
    uint64_t m_nKeptSerial = 0;
    uint64_t m_nShownSerial = 0;
    bool m_bRepeats = false;
};

class CAnimationResizer : public peru::CObject, public virtual IAnimationExtractor {
public:
    CAnimationResizer(IAnimationExtractor* inner, int32_t width, int32_t height)
        : m_pInner(inner), m_nWidth(width), m_nHeight(height) {}
    // Allocates the frame buffer; std::bad_alloc when its bytes do not fit 32 bits.
    void open() override;
    // Frees the buffer; the inner animation stays open.
    void close() override { m_pBuffer.reset(); }
    void rewind() override { m_pInner->rewind(); }
    void seek(double seconds, bool flag) override { m_pInner->seek(seconds, flag); }
    bool next() override { return m_pInner->next(); }
    double getTime() override { return m_pInner->getTime(); }
    double getFrameDuration() override { return m_pInner->getFrameDuration(); }
    double getDuration() override { return m_pInner->getDuration(); }
    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return m_pInner->getPixelAspectX(); }
    int32_t getPixelAspectY() override { return m_pInner->getPixelAspectY(); }
    int32_t getFrameRateNumerator() override { return m_pInner->getFrameRateNumerator(); }
    int32_t getFrameRateDenominator() override { return m_pInner->getFrameRateDenominator(); }
    // The inner frame stretched to the whole buffer; valid until the next call.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override { m_pInner->releaseFrameBuffer(); }
    double getStartOffset() override { return m_pInner->getStartOffset(); }

    bool hasBuffer() const { return bool(m_pBuffer); }

private:
    void allocate();

    peru::P<IAnimationExtractor> m_pInner;
    int32_t m_nWidth;
    int32_t m_nHeight;
    std::unique_ptr<uint8_t[]> m_pBuffer;
};

class CFileNotFoundAnimationExtractor : public peru::CObject, public virtual IAnimationExtractor {
public:
    CFileNotFoundAnimationExtractor(IReelforgeContextInt* context, int32_t width, int32_t height,
                                    int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                                    int32_t pixelAspectY, double duration, const std::string& path);
    ~CFileNotFoundAnimationExtractor() override;
    void open() override { m_nFrame = 0; }
    void close() override {}
    void rewind() override { m_nFrame = 0; }
    void seek(double seconds, bool) override { m_nFrame = int64_t(seconds / getFrameDuration()); }
    bool next() override {
        ++m_nFrame;
        return getTime() < m_dDuration;
    }
    double getTime() override { return double(m_nFrame) * m_nRateDenominator / m_nRateNumerator; }
    double getFrameDuration() override { return double(m_nRateDenominator) / m_nRateNumerator; }
    double getDuration() override { return m_dDuration; }
    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return m_nPixelAspectX; }
    int32_t getPixelAspectY() override { return m_nPixelAspectY; }
    int32_t getFrameRateNumerator() override { return m_nRateNumerator; }
    int32_t getFrameRateDenominator() override { return m_nRateDenominator; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;

private:
    peru::P<IReelforgeContextInt> m_pContext;  // kept, not used
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nRateNumerator;
    int32_t m_nRateDenominator;
    int32_t m_nPixelAspectX;
    int32_t m_nPixelAspectY;
    int64_t m_nFrame = 0;
    double m_dDuration;
    std::string m_sPath;
    peru::P<peru::gui::IRGBAImage> m_pPicture;
};

}  // namespace reelforge
