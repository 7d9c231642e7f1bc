/*
 * Wraps one animation in another that changes the frames or the timeline: stretching to a new
 * size, setting a picture between black bars, or holding the first and last frames beyond the
 * file's ends; a still picture covers the missing-file case. Each frame request pulls the inner
 * frame, copies or scales it into a buffer owned by the wrapper, and releases the inner one. The
 * held-ends clip is a state machine that next moves through lead, file, tail and end, while
 * getTime and getFrameBuffer answer according to the phase reached.
 */
#include "engine/video/AnimationDecorators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/media/PictureReader.h"

namespace reelforge {

void CAnimationResizer::allocate() {
    if (m_pBuffer) return;
    // The product is taken in 64 bits so that it cannot wrap before the test: 32768 x 32768 x 4 is
    // 2^32, one more than the limit, and is refused.
    const uint64_t bytes = uint64_t(uint32_t(std::max(m_nWidth, 0))) * uint64_t(uint32_t(std::max(m_nHeight, 0))) * 4u;
    if (m_nWidth <= 0 || m_nHeight <= 0 || bytes > UINT32_MAX) throw std::bad_alloc();
    m_pBuffer.reset(new uint8_t[size_t(bytes)]);
}

void CAnimationResizer::open() {
    m_pInner->open();
    allocate();
}

void CAnimationResizer::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    const uint8_t* source = nullptr;
    int32_t sourceStride = 0;
    m_pInner->getFrameBuffer(source, sourceStride);
    // close frees the buffer but leaves the inner animation running, so a frame may be asked for
    // without another open.
    allocate();
    scaleImageBilinear(source, m_pInner->getFrameWidth(), m_pInner->getFrameHeight(), sourceStride, m_pBuffer.get(), 0,
                       0, m_nWidth, m_nHeight, m_nWidth * 4);
    m_pInner->releaseFrameBuffer();
    firstRow = m_pBuffer.get();
    stride = m_nWidth * 4;
}

void CLetterboxedAnimation::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    const size_t pixels = size_t(std::max(m_nWidth, 0)) * size_t(std::max(m_nHeight, 0));
    // Bars stay as they are from frame to frame; only the picture is written again.
    if (m_frame.size() != pixels) m_frame.assign(pixels, 0xFF000000u);
    stride = m_nWidth * 4;
    firstRow = reinterpret_cast<const uint8_t*>(m_frame.data());
    const uint8_t* source = nullptr;
    int32_t sourceStride = 0;
    m_pInner->getFrameBuffer(source, sourceStride);
    // The picture is cut at the right and bottom edges, so the row copies stay inside m_frame. A
    // picture 800 rows high at top 140 in a 1080-row frame fills rows 140 to 939.
    const int32_t width = std::min(m_pInner->getFrameWidth(), m_nWidth - m_nLeft);
    const int32_t height = std::min(m_pInner->getFrameHeight(), m_nHeight - m_nTop);
    // With no source the frame keeps whatever was drawn before.
    if (source && width > 0 && height > 0 && m_nLeft >= 0 && m_nTop >= 0) {
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(&m_frame[size_t(m_nTop + y) * size_t(m_nWidth) + size_t(m_nLeft)],
                        source + ptrdiff_t(y) * sourceStride, size_t(width) * 4);
        }
    }
    m_pInner->releaseFrameBuffer();
}

namespace {

// Rounding of frame times.
constexpr double kTimeSlack = 1e-6;
// How far before the file's end a seek lands, so that stepping on to the
// moment passes the file's last frame.
constexpr double kLookBack = 1.0;

}  // namespace

CHeldEndsAnimation::CHeldEndsAnimation(IAnimationExtractor* inner, double lead, double duration, double available)
    : CAnimationWrapper(inner), m_dLead(std::max(lead, 0.0)), m_dDuration(duration), m_dAvailable(available) {
    restart();
}

// The two serials are left alone on purpose: the next copy gets a number not shown before, so a
// frame from before the restart is never reported as repeated.
void CHeldEndsAnimation::restart() {
    m_phase = m_dLead > kTimeSlack ? EPhase::kLead : EPhase::kFile;
    m_nLeadFrame = -1;
    m_dTime = 0.0;
    m_bInnerFresh = false;
    m_bKept = false;
    m_bRepeats = false;
}

void CHeldEndsAnimation::close() {
    m_pInner->close();
    restart();
    m_kept.clear();
    m_kept.shrink_to_fit();
    m_black.clear();
    m_black.shrink_to_fit();
}

void CHeldEndsAnimation::rewind() {
    m_pInner->rewind();
    restart();
}

bool CHeldEndsAnimation::mayRunOut() {
    // With 10 seconds available and frames of 0.04, copying starts at 8.96, just before the
    // earliest point where a seek near the end lands. With an unknown length, every frame counts
    // as possibly the last.
    return m_dAvailable < 0.0 || m_pInner->getTime() >= m_dAvailable - kLookBack - m_pInner->getFrameDuration();
}

void CHeldEndsAnimation::keepInnerFrame() {
    const int32_t width = std::max(m_pInner->getFrameWidth(), 0);
    const int32_t height = std::max(m_pInner->getFrameHeight(), 0);
    const uint8_t* source = nullptr;
    int32_t sourceStride = 0;
    m_pInner->getFrameBuffer(source, sourceStride);
    m_kept.resize(size_t(width) * size_t(height));
    m_nKeptWidth = width;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are packed top-down whatever the sign of the source stride, so the copy's stride is
        // simply width * 4.
        uint32_t* row = &m_kept[size_t(y) * size_t(width)];
        if (source) std::memcpy(row, source + ptrdiff_t(y) * sourceStride, size_t(width) * 4);
        else std::fill(row, row + width, 0u);
    }
    m_pInner->releaseFrameBuffer();
    m_bInnerFresh = false;
    m_bKept = true;
    ++m_nKeptSerial;
}

void CHeldEndsAnimation::seek(double seconds, bool flag) {
    const double frame = m_pInner->getFrameDuration();
    restart();
    if (m_phase == EPhase::kLead && seconds < m_dLead - kTimeSlack) {
        m_pInner->rewind();
        // One frame short, because next adds one: seeking to 0.08 with frames of 0.04 stores 1,
        // and the following next shows frame 2 at 0.08. The slack keeps a quotient just below a
        // whole number from losing a frame.
        if (frame > 0.0) m_nLeadFrame = std::max<int64_t>(int64_t(std::floor(seconds / frame + kTimeSlack)) - 1, -1);
        m_dTime = double(std::max<int64_t>(m_nLeadFrame, 0)) * frame;
        return;
    }
    m_phase = EPhase::kFile;
    double target = seconds - m_dLead;
    // Near or past the file's end the clip steps on from a little before it.
    if (m_dAvailable < 0.0) target -= kLookBack;
    else if (target > m_dAvailable - kLookBack) target = m_dAvailable - kLookBack;
    m_pInner->seek(std::max(target, 0.0), flag);
}

bool CHeldEndsAnimation::next() {
    const double frame = m_pInner->getFrameDuration();
    switch (m_phase) {
        case EPhase::kLead:
            // The inner is stepped only once in the lead; later lead frames reuse the copy. With a
            // lead of 0.12 and frames of 0.04, the fourth frame falls on 0.12 and enters the file
            // phase, the inner still on its first frame.
            if (!m_bKept) {
                if (!m_pInner->next()) {
                    m_phase = EPhase::kEnded;
                    return false;
                }
                keepInnerFrame();
            }
            ++m_nLeadFrame;
            m_dTime = double(m_nLeadFrame) * frame;
            // The file's first frame in its own place: the file plays on from there.
            if (m_dTime >= m_dLead - kTimeSlack) m_phase = EPhase::kFile;
            return true;
        case EPhase::kFile: {
            // Must come before the inner moves on, since its next call invalidates the frame, and
            // after a failed step there would be nothing left to hold.
            if (m_bInnerFresh && mayRunOut()) keepInnerFrame();
            const double before = getTime();
            if (m_pInner->next()) {
                m_bInnerFresh = true;
                return true;
            }
            m_bInnerFresh = false;
            // Outside the file phase getTime answers from m_dTime, so the last frame's time is
            // saved before the phase changes.
            m_dTime = before;
            // Ended where it was asked to, or nothing to hold.
            if (m_dDuration < 0.0 || !m_bKept || before >= m_dDuration - kTimeSlack) {
                m_phase = EPhase::kEnded;
                return false;
            }
            m_phase = EPhase::kTail;
            m_dTime = before + frame;
            return true;
        }
        case EPhase::kTail:
            if (m_dTime >= m_dDuration - kTimeSlack) {
                m_phase = EPhase::kEnded;
                return false;
            }
            m_dTime += frame;
            return true;
        case EPhase::kEnded:
            break;
    }
    return false;
}

double CHeldEndsAnimation::getTime() {
    if (m_phase == EPhase::kFile) return m_dLead + m_pInner->getTime();
    return m_dTime;
}

void CHeldEndsAnimation::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    if (m_phase == EPhase::kFile && m_bInnerFresh) keepInnerFrame();
    if (!m_bKept) {
        // Nothing read yet: a black picture of the frame's size.
        const int32_t width = std::max(m_pInner->getFrameWidth(), 0);
        m_black.assign(size_t(width) * size_t(std::max(m_pInner->getFrameHeight(), 0)), 0u);
        m_bRepeats = false;
        // Copies are numbered from 1, so 0 matches none of them and the first real frame after
        // black is not taken for a repeat.
        m_nShownSerial = 0;
        firstRow = reinterpret_cast<const uint8_t*>(m_black.data());
        stride = width * 4;
        return;
    }
    // Equal serials mean no new copy was made since the last request, as throughout the lead and
    // the tail.
    m_bRepeats = m_nShownSerial == m_nKeptSerial;
    m_nShownSerial = m_nKeptSerial;
    firstRow = reinterpret_cast<const uint8_t*>(m_kept.data());
    stride = m_nKeptWidth * 4;
}

CFileNotFoundAnimationExtractor::CFileNotFoundAnimationExtractor(IReelforgeContextInt* context, int32_t width,
                                                                 int32_t height, int32_t rateNumerator,
                                                                 int32_t rateDenominator, int32_t pixelAspectX,
                                                                 int32_t pixelAspectY, double duration,
                                                                 const std::string& path)
    : m_pContext(context), m_nWidth(width), m_nHeight(height), m_nRateNumerator(rateNumerator),
      m_nRateDenominator(rateDenominator), m_nPixelAspectX(pixelAspectX), m_nPixelAspectY(pixelAspectY),
      m_dDuration(duration), m_sPath(path), m_pPicture(makeFileNotFoundImage(path, width, height)) {}

CFileNotFoundAnimationExtractor::~CFileNotFoundAnimationExtractor() = default;

// The picture is made once in the constructor and serves for every time; its rows are taken to be
// m_nWidth pixels wide without padding.
void CFileNotFoundAnimationExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    firstRow = m_pPicture->getFirstRow();
    stride = m_nWidth * 4;
}

}  // namespace reelforge
