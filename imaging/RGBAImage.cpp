/*
 * Keeps a picture of 1 to 4 bytes a pixel in a buffer that it allocates, takes over or borrows.
 * Both constructors run setUp, which validates the geometry and points m_pFirstRow at the top row;
 * the pixel operations start there and step by the signed m_nStride, so rows stored upwards need
 * no separate code. A null m_pFirstRow means there are no pixels. Filling, setting alpha and
 * scanning also maintain the opaque state, and scans in a foreign format are put behind a
 * converter.
 */
#include "imaging/RGBAImage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "imaging/ImageScanConverter.h"
#include "imaging/RGBAImageScan.h"

namespace peru {
namespace gui {

namespace {

[[noreturn]] void throwBadArgument(const char* argument, const char* method, const IBase* object) {
    throw CInvalidArgError(String(argument), String(method), object, &typeid(CRGBAImage));
}

// Opacities outside 0..1 (NaN too) would carry into the neighbouring channels.
double clampOpacity(double opacity) {
    if (!(opacity > 0.0)) return 0.0;
    return opacity > 1.0 ? 1.0 : opacity;
}

// Expects an opacity already clamped to 0..1. The level is truncated: 8 alpha bits at offset 24
// with opacity 0.5 give 127.5, so 127, or 0x7F000000. A format without alpha gives 0. The 64-bit
// steps keep a 32-bit channel from overflowing.
uint32_t alphaValue(const CRGBAPixelFormat& format, double opacity) {
    uint64_t maxAlpha = (uint64_t{1} << format.getAlphaBits()) - 1;
    auto alpha = static_cast<uint64_t>(static_cast<double>(maxAlpha) * opacity);
    return static_cast<uint32_t>(alpha << format.getAlphaOffset());
}

// The low n bytes of value, little-endian.
void splitBytes(uint32_t value, uint8_t (&bytes)[4]) {
    for (int j = 0; j < 4; ++j) bytes[j] = static_cast<uint8_t>(value >> (8 * j));
}

template <int N>
void fillRow(uint8_t* row, int32_t width, const uint8_t* pixel) {
    for (int32_t x = 0; x < width; ++x, row += N) std::memcpy(row, pixel, N);
}

// Builds the value byte by byte, so it reads exactly N bytes and gives the same result at any
// alignment or host byte order.
template <int N>
uint32_t readPixel(const uint8_t* p) {
    uint32_t value = 0;
    for (int j = 0; j < N; ++j) value |= uint32_t{p[j]} << (8 * j);
    return value;
}

// A pixel counts as opaque when all its alpha bits are set. The scan stops at the first one that
// is not, and an empty area counts as opaque.
template <int N>
bool allOpaque(const uint8_t* firstRow, int32_t stride, int32_t width, int32_t height, uint32_t mask) {
    const uint8_t* row = firstRow;
    for (int32_t y = 0; y < height; ++y, row += stride) {
        const uint8_t* p = row;
        for (int32_t x = 0; x < width; ++x, p += N) {
            if ((readPixel<N>(p) & mask) != mask) return false;
        }
    }
    return true;
}

// Swaps pixels from both ends towards the middle. With width 5 the pairs are 0 and 4, then 1 and
// 3, and pixel 2 stays; padding after the row is not touched.
template <int N>
void mirrorRows(uint8_t* firstRow, int32_t stride, int32_t width, int32_t height) {
    uint8_t* row = firstRow;
    for (int32_t y = 0; y < height; ++y, row += stride) {
        uint8_t* left = row;
        uint8_t* right = row + static_cast<ptrdiff_t>(width - 1) * N;
        for (int32_t x = 0; x < width / 2; ++x, left += N, right -= N) {
            uint8_t tmp[N];
            std::memcpy(tmp, left, N);
            std::memcpy(left, right, N);
            std::memcpy(right, tmp, N);
        }
    }
}

}  // namespace

CRGBAImage::CRGBAImage(const CSize& size, const IRGBAPixelFormat& format, int32_t stride) {
    setUp(nullptr, size, format, stride, true);
}

// With owns set, the buffer is released by delete[], so it has to come from new[]. If the checks
// raise, it has not been touched and still belongs to the caller. A null buffer makes the image
// allocate its own, whatever owns says.
CRGBAImage::CRGBAImage(uint8_t* buffer, const CSize& size, const IRGBAPixelFormat& format,
                       int32_t stride, bool owns) {
    setUp(buffer, size, format, stride, owns);
}

void CRGBAImage::setUp(uint8_t* buffer, const CSize& size, const IRGBAPixelFormat& format,
                       int32_t stride, bool owns) {
    // Everything is checked before the first allocation.
    if (size.width < 0 || size.height < 0) throwBadArgument("size", "CRGBAImage", nullptr);
    int32_t bitsPerPixel = format.getBitsPerPixel();
    if (bitsPerPixel < 1 || bitsPerPixel > 32) throwBadArgument("format", "CRGBAImage", nullptr);
    int32_t bytesPerPixel = (bitsPerPixel + 7) / 8;
    // Computed in 64 bits, since four bytes a pixel times a large width can pass the 32-bit range
    // before the test sees it.
    int64_t rowBytes = int64_t{bytesPerPixel} * size.width;
    if (rowBytes > INT32_MAX) throwBadArgument("size", "CRGBAImage", nullptr);
    // Stride 0 asks for rows without padding: 10 pixels of 3 bytes step by 30. A negative stride
    // stores the top row last in memory.
    int64_t step = stride == 0 ? rowBytes : stride;
    int64_t absStep = step < 0 ? -step : step;
    // A shorter step would make neighbouring rows overlap.
    if (absStep < rowBytes) throwBadArgument("stride", "CRGBAImage", nullptr);
    int64_t bufferSize = absStep * size.height;
    if (bufferSize > INT32_MAX) throwBadArgument("size", "CRGBAImage", nullptr);

    // The image keeps its own copy, so it does not depend on the lifetime of the caller's format.
    m_pFormat = makeObject<CRGBAPixelFormat>(format);
    m_nWidth = size.width;
    m_nHeight = size.height;
    m_nBytesPerPixel = bytesPerPixel;
    m_nStride = static_cast<int32_t>(step);
    m_nBufferSize = static_cast<int32_t>(bufferSize);
    if (m_nBufferSize == 0) {
        // The image does not take a buffer it has no use for, whoever owns it.
        m_pBuffer = nullptr;
        m_bOwnsBuffer = false;
        // Ownership was handed over, so the unused buffer is freed now; the destructor will find
        // nothing to free.
        if (buffer && owns) delete[] buffer;
    } else if (buffer) {
        m_pBuffer = buffer;
        m_bOwnsBuffer = owns;
    } else {
        // The new bytes are not initialised; pixels are undefined until something writes them.
        m_pBuffer = new uint8_t[static_cast<size_t>(m_nBufferSize)];
        m_bOwnsBuffer = true;
    }
    // The pixels are not examined here; updateOpaque does that on request.
    m_bOpaque = false;
    if (!m_pBuffer) {
        m_pFirstRow = nullptr;
    } else if (m_nStride >= 0) {
        m_pFirstRow = m_pBuffer;
    } else {
        // With 3 rows and stride -40 the buffer has 120 bytes and the top row starts at byte 80;
        // two steps of -40 end at byte 0.
        m_pFirstRow = m_pBuffer + absStep * (m_nHeight - 1);
    }
}

CRGBAImage::~CRGBAImage() {
    // A borrowed buffer stays with its owner, who must keep it alive as long as the image uses it.
    if (m_bOwnsBuffer) delete[] m_pBuffer;
    m_pSecondAttachment.reset();
    m_pAttachment.reset();
}

P<IPixelFormat> CRGBAImage::getPixelFormat() const { return P<IPixelFormat>(m_pFormat.get()); }

P<IRGBAPixelFormat> CRGBAImage::getRGBAPixelFormat() const { return P<IRGBAPixelFormat>(m_pFormat.get()); }

// Both public scan methods end here and differ just in raise, which picks the converter call that
// creates or the one that tries. A null factory falls back to the shared converter manager.
P<IImageScan> CRGBAImage::makeScan(const IPixelFormat* format, const CRect* rect,
                                   IImageScanConverterFactory* factory, bool raise) {
    P<IImageScan> scan = makeObject<CRGBAImageScan>(this, rect);
    // No format asks for the image's own.
    if (!format || m_pFormat->equals(format)) return scan;
    P<IImageScanConverterFactory> converters(factory);
    if (!converters) converters = getImageScanConverterManager();
    return raise ? converters->createConverter(scan.get(), format)
                 : converters->tryCreateConverter(scan.get(), format);
}

P<IImageScan> CRGBAImage::tryCreateScan(const IPixelFormat* format, const CRect* rect, bool,
                                        IImageScanConverterFactory* factory) {
    return makeScan(format, rect, factory, false);
}

P<IImageScan> CRGBAImage::createScan(const IPixelFormat* format, const CRect* rect, bool,
                                     IImageScanConverterFactory* factory) {
    return makeScan(format, rect, factory, true);
}

// Takes red from the low byte of the colour, then green and blue; its top byte is ignored, as
// alpha comes from the opacity.
void CRGBAImage::fill(const uint32_t& colour, double opacity) {
    opacity = clampOpacity(opacity);
    const CRGBAPixelFormat& format = *m_pFormat;
    uint32_t value = alphaValue(format, opacity);
    for (int32_t c = kRed; c <= kBlue; ++c) {
        uint32_t byte = (colour >> (8 * c)) & 0xFF;
        int32_t bits = format.getChannelBits(c);
        // Fits an 8-bit level to the channel's width: 255 becomes 31 in 5 bits and 1020 in 10
        // bits. A channel of 0 bits shifts the byte away entirely and adds nothing.
        uint32_t level = bits <= 8 ? byte >> (8 - bits) : byte << (bits - 8);
        value |= (level << format.getChannelOffset(c)) & format.getChannelMask(c);
    }
    if (m_pFirstRow && m_nWidth > 0 && m_nHeight > 0) {
        uint8_t pixel[4];
        splitBytes(value, pixel);
        switch (m_nBytesPerPixel) {
            case 4: fillRow<4>(m_pFirstRow, m_nWidth, pixel); break;
            case 3: fillRow<3>(m_pFirstRow, m_nWidth, pixel); break;
            case 2: fillRow<2>(m_pFirstRow, m_nWidth, pixel); break;
            default: fillRow<1>(m_pFirstRow, m_nWidth, pixel); break;
        }
        // The other rows copy the first; padding between rows is left alone.
        size_t rowBytes = static_cast<size_t>(m_nWidth) * m_nBytesPerPixel;
        uint8_t* row = m_pFirstRow;
        for (int32_t y = 1; y < m_nHeight; ++y) {
            row += m_nStride;
            std::memcpy(row, m_pFirstRow, rowBytes);
        }
    }
    // The clamp turns anything above 1 into exactly 1.0, so comparing for equality is enough.
    setOpaque(opacity == 1.0);
}

// Splits the alpha mask and value into bytes first, so the pixel loop can skip bytes without
// alpha. With 8 bits at offset 24 that leaves byte 3.
void CRGBAImage::setAlpha(double opacity) {
    opacity = clampOpacity(opacity);
    const CRGBAPixelFormat& format = *m_pFormat;
    uint8_t maskBytes[4];
    uint8_t valueBytes[4];
    splitBytes(format.getChannelMask(kAlpha), maskBytes);
    splitBytes(alphaValue(format, opacity), valueBytes);
    // Only the bytes that hold alpha bits are touched.
    int byteIndex[4];
    int count = 0;
    for (int j = 0; j < m_nBytesPerPixel; ++j) {
        if (maskBytes[j]) byteIndex[count++] = j;
    }
    if (m_pFirstRow && count > 0) {
        uint8_t* row = m_pFirstRow;
        for (int32_t y = 0; y < m_nHeight; ++y, row += m_nStride) {
            uint8_t* p = row;
            for (int32_t x = 0; x < m_nWidth; ++x, p += m_nBytesPerPixel) {
                for (int k = 0; k < count; ++k) {
                    int j = byteIndex[k];
                    // A byte may hold alpha and colour together: with 1 alpha bit at offset 15,
                    // byte 1 has mask 0x80 and its other seven bits are kept.
                    p[j] = static_cast<uint8_t>((p[j] & ~maskBytes[j]) | (valueBytes[j] & maskBytes[j]));
                }
            }
        }
    }
    setOpaque(opacity == 1.0);
}

// Recomputes the flag from the pixels. Without alpha bits or without pixels the answer is true and
// no scan is made.
bool CRGBAImage::updateOpaque() {
    m_bOpaque = true;
    uint32_t mask = m_pFormat->getChannelMask(kAlpha);
    if (mask == 0 || !m_pFirstRow) return true;
    switch (m_nBytesPerPixel) {
        case 4: m_bOpaque = allOpaque<4>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight, mask); break;
        case 3: m_bOpaque = allOpaque<3>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight, mask); break;
        case 2: m_bOpaque = allOpaque<2>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight, mask); break;
        default: m_bOpaque = allOpaque<1>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight, mask); break;
    }
    return m_bOpaque;
}

void CRGBAImage::flipHorizontal() {
    if (!m_pFirstRow) return;
    switch (m_nBytesPerPixel) {
        case 4: mirrorRows<4>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight); break;
        case 3: mirrorRows<3>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight); break;
        case 2: mirrorRows<2>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight); break;
        default: mirrorRows<1>(m_pFirstRow, m_nStride, m_nWidth, m_nHeight); break;
    }
}

// Moves no pixels: the first row becomes the last and the stride changes sign. With 3 rows and
// stride 40 the start moves on by 80 bytes and the stride becomes -40; a second call restores
// both. m_pBuffer stays put, since the destructor frees through it. A row pointer or stride read
// earlier describes the old order, so callers need the returned stride.
int32_t CRGBAImage::flipVertical() {
    if (m_pFirstRow && m_nHeight > 0) m_pFirstRow += static_cast<ptrdiff_t>(m_nStride) * (m_nHeight - 1);
    m_nStride = -m_nStride;
    return m_nStride;
}

}  // namespace gui
}  // namespace peru
