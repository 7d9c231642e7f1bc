#include "engine/video/AnimationDecorators.h"

#include <algorithm>
#include <new>

#include "engine/media/PictureReader.h"

namespace reelforge {

void CAnimationResizer::allocate() {
    if (m_pBuffer) return;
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
    allocate();
    scaleImageBilinear(source, m_pInner->getFrameWidth(), m_pInner->getFrameHeight(), sourceStride, m_pBuffer.get(), 0,
                       0, m_nWidth, m_nHeight, m_nWidth * 4);
    m_pInner->releaseFrameBuffer();
    firstRow = m_pBuffer.get();
    stride = m_nWidth * 4;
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

void CFileNotFoundAnimationExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    firstRow = m_pPicture->getFirstRow();
    stride = m_nWidth * 4;
}

}  // namespace reelforge
