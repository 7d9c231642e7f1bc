/*
 * Scales the rows of another scan to a target size with bilinear blending, one target row at a
 * time. When the sizes already match, the calls go straight to the source. Otherwise the
 * constructor settles on a format of whole-byte channels, putting a converter before the source if
 * need be; moves then change only the target row number, and getRowData computes the row on
 * demand. computeRow copies the upper source row, because fetching the lower one moves the source
 * on and may overwrite its buffer.
 */
#include "imaging/ScalingImageScan.h"

#include <algorithm>
#include <cstring>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "imaging/ImageScanConverter.h"

namespace peru {
namespace gui {

namespace {

// Two such weights multiplied add 22 bits, and 255 * 2048 * 2048 = 1069547520 still fits in a
// uint32_t. More weight bits would overflow the sums below.
constexpr uint32_t kOne = 2048;        // 11-bit weights
constexpr int64_t kStepOne = 1 << 20;  // 12.20 source positions
constexpr uint32_t kFractionMask = (1u << 20) - 1;

[[noreturn]] void throwBadArgument(const char* argument) {
    throw CInvalidArgError(String(argument), String("CScalingImageScan"), nullptr, &typeid(CScalingImageScan));
}

// Rows whose channels are whole bytes can be worked on byte by byte.
bool isByteLayout(const IRGBAPixelFormat& format) {
    const int32_t bitsPerPixel = format.getBitsPerPixel();
    if (bitsPerPixel != 32 && bitsPerPixel != 24) return false;
    for (int32_t c = kRed; c <= kAlpha; ++c) {
        const int32_t bits = format.getChannelBits(c);
        // Alpha may be missing, but the colours may not. Channel order is of no concern, since
        // each byte is blended only with the same byte of other pixels.
        if (c == kAlpha && bits == 0) continue;
        const int32_t offset = format.getChannelOffset(c);
        if (bits != 8 || offset % 8 != 0 || offset + 8 > bitsPerPixel) return false;
    }
    return true;
}

// For a source one pixel wide: there is no right neighbour, so the one pixel is blended vertically
// and repeated. Upper 100 and lower 200 with w = 512 give (100 * 1536 + 200 * 512) >> 11 = 125.
template <int N>
void blendColumn(const uint8_t* upper, const uint8_t* lower, uint32_t w, uint8_t* out, int32_t count) {
    const uint32_t u = kOne - w;
    for (int32_t x = 0; x < count; ++x, out += N) {
        for (int c = 0; c < N; ++c) out[c] = static_cast<uint8_t>((upper[c] * u + lower[c] * w) >> 11);
    }
}

// Needs a source at least two pixels wide, since the loop reads the pixel to the right of left.
template <int N>
void interpolateRow(const uint8_t* upper, const uint8_t* lower, uint32_t w, uint8_t* out,
                    int32_t sourceWidth, int32_t targetWidth) {
    const uint32_t u = kOne - w;
    // Maps the first and last target pixels to the first and last source pixels: from 3 to 5
    // pixels the step is 2 * 2^20 / 4, half a pixel. Rounding down keeps positions inside the loop
    // short of the last source pixel, so the right neighbour stays within the row.
    const int64_t step = targetWidth > 1 ? (int64_t{sourceWidth} * kStepOne - kStepOne) / (targetWidth - 1) : 0;
    uint32_t leftWeight = kOne;
    uint32_t rightWeight = 0;
    uint64_t fraction = 0;
    int64_t left = 0;
    for (int32_t x = 0; x < targetWidth - 1; ++x, out += N) {
        const uint8_t* ul = upper + left * N;
        const uint8_t* ll = lower + left * N;
        for (int c = 0; c < N; ++c) {
            const uint32_t vLeft = ul[c] * u + ll[c] * w;
            const uint32_t vRight = ul[N + c] * u + ll[N + c] * w;
            out[c] = static_cast<uint8_t>((vLeft * leftWeight + vRight * rightWeight) >> 22);
        }
        fraction += static_cast<uint64_t>(step);
        if (fraction >= static_cast<uint64_t>(kStepOne)) {
            // Carries whole pixels into left, possibly several at once when shrinking: from 9 to 3
            // pixels it advances by 4.
            left += static_cast<int64_t>(fraction >> 20);
            fraction &= kFractionMask;
        }
        // Cuts the 20-bit fraction to an 11-bit weight: half a pixel, 524288, becomes 1024.
        rightWeight = static_cast<uint32_t>(fraction >> 9);
        leftWeight = kOne - rightWeight;
    }
    // The last pixel leans on the last source pixel, whatever the rounding.
    const uint8_t* ul = upper + left * N;
    // left can already be the last source pixel here, so left + 1 might lie outside the row. For a
    // target one pixel wide the loop has not run, and the starting weights pick the first source
    // pixel.
    const uint8_t* ll = lower + left * N;
    const uint8_t* ur = upper + static_cast<ptrdiff_t>(sourceWidth - 1) * N;
    const uint8_t* lr = lower + static_cast<ptrdiff_t>(sourceWidth - 1) * N;
    for (int c = 0; c < N; ++c) {
        const uint32_t vLeft = ul[c] * u + ll[c] * w;
        const uint32_t vRight = ur[c] * u + lr[c] * w;
        out[c] = static_cast<uint8_t>((vLeft * leftWeight + vRight * rightWeight) >> 22);
    }
}

}  // namespace

CScalingImageScan::CScalingImageScan(IImageScan* source, const CSize& targetSize)
    : m_pSource(source), m_nTargetWidth(targetSize.width), m_nTargetHeight(targetSize.height) {
    if (!source) throwBadArgument("source");
    if (targetSize.width < 0 || targetSize.height < 0) throwBadArgument("targetSize");
    const CRect sourceRect = source->getRect();
    m_nSourceWidth = std::max(sourceRect.width, 0);
    m_nSourceHeight = std::max(sourceRect.height, 0);
    m_bScaling = m_nSourceWidth != m_nTargetWidth || m_nSourceHeight != m_nTargetHeight;
    // No format or buffers are set up in this case, so the methods must test m_bScaling before
    // they use them.
    if (!m_bScaling) return;

    P<IPixelFormat> sourceFormat = source->getPixelFormat();
    IRGBAPixelFormat* rgba = tryCast<IRGBAPixelFormat>(sourceFormat);
    if (rgba && isByteLayout(*rgba)) {
        m_pFormat = rgba;
    } else {
        // Only a source known to have no alpha goes to three bytes; anything else is converted
        // with alpha, so that none is lost.
        if (rgba && rgba->getAlphaBits() == 0) {
            m_pFormat = CRGBAPixelFormat::createRGB24();
        } else {
            m_pFormat = CRGBAPixelFormat::createRGBAOrder();
        }
        // From here on m_pSource is the converter, so seeking, row sizes and row data all go
        // through it.
        m_pSource = getImageScanConverterManager()->createConverter(source, m_pFormat.get());
    }
    m_nBytesPerPixel = m_pFormat->getBitsPerPixel() / 8;
    // Rows are read whole; a source handing out less would be overrun.
    if (int64_t{m_pSource->getRowSize(0)} < int64_t{m_nSourceWidth} * m_nBytesPerPixel) throwBadArgument("source");

    const size_t outputBytes = static_cast<size_t>(m_nTargetWidth) * m_nBytesPerPixel;
    const size_t upperBytes = static_cast<size_t>(m_nSourceWidth) * m_nBytesPerPixel;
    // Zeroed: rows of an empty source are never computed.
    if (outputBytes) m_pOutputRow = new uint8_t[outputBytes]();
    try {
        if (upperBytes) m_pUpperRow = new uint8_t[upperBytes]();
    } catch (...) {
        // The destructor will not run after a throw here, so the first buffer is freed by hand.
        delete[] m_pOutputRow;
        throw;
    }
}

CScalingImageScan::~CScalingImageScan() {
    delete[] m_pUpperRow;
    delete[] m_pOutputRow;
}

P<IPixelFormat> CScalingImageScan::getPixelFormat() const {
    if (!m_bScaling) return m_pSource->getPixelFormat();
    return P<IPixelFormat>(m_pFormat.get());
}

// Scans move forward only, so an earlier row is reached by rewinding to index -1 and skipping: row
// 4 then takes a skip of 5. The index has to be read after the rewind.
void CScalingImageScan::seekSource(int32_t row) {
    if (row < m_pSource->getRowIndex()) m_pSource->rewind();
    const int32_t index = m_pSource->getRowIndex();
    if (index < row) m_pSource->skipRows(row - index);
}

void CScalingImageScan::computeRow() {
    // Set before the early return too: an empty source leaves the zeroed row as it is and is not
    // tried again on each call.
    m_bComputed = true;
    if (m_nRow < 0 || m_nSourceWidth < 1 || m_nSourceHeight < 1 || m_nTargetWidth < 1 || m_nTargetHeight < 1) {
        return;
    }
    // Spreads the target rows from the first source row to the last: from 3 rows to 5, row 3 falls
    // at 3 * 2 / 4 = 1.5, halfway between rows 1 and 2. A single target row takes source row 0,
    // which also avoids dividing by zero.
    const double position = m_nTargetHeight == 1 ? 0.0
                                                 : static_cast<double>(m_nRow) * (m_nSourceHeight - 1) /
                                                       (m_nTargetHeight - 1);
    const auto upperIndex = static_cast<int32_t>(position);
    const size_t sourceRowBytes = static_cast<size_t>(m_nSourceWidth) * m_nBytesPerPixel;
    // When enlarging, several target rows share an upper row. Keeping it spares a rewind, as the
    // source has usually moved on to the lower row.
    if (upperIndex != m_nCachedSourceRow) {
        seekSource(upperIndex);
        const uint8_t* data = m_pSource->getRowData(0);
        if (data) {
            std::memcpy(m_pUpperRow, data, sourceRowBytes);
        } else {
            std::memset(m_pUpperRow, 0, sourceRowBytes);
        }
        m_nCachedSourceRow = upperIndex;
    }
    const double fraction = position - upperIndex;
    const uint8_t* lower = m_pUpperRow;
    // On a whole position, such as the last target row, no lower row is fetched, so none is asked
    // for below the image. lower then equals the upper row and w has no effect.
    if (fraction > 0.001) {
        seekSource(upperIndex + 1);
        // Used in place without a copy, as the source does not move again before the blend is
        // done.
        if (const uint8_t* data = m_pSource->getRowData(0)) lower = data;
    }
    const auto w = static_cast<uint32_t>(fraction * kOne);
    if (m_nBytesPerPixel == 4) {
        if (m_nSourceWidth == 1) {
            blendColumn<4>(m_pUpperRow, lower, w, m_pOutputRow, m_nTargetWidth);
        } else {
            interpolateRow<4>(m_pUpperRow, lower, w, m_pOutputRow, m_nSourceWidth, m_nTargetWidth);
        }
    } else {
        if (m_nSourceWidth == 1) {
            blendColumn<3>(m_pUpperRow, lower, w, m_pOutputRow, m_nTargetWidth);
        } else {
            interpolateRow<3>(m_pUpperRow, lower, w, m_pOutputRow, m_nSourceWidth, m_nTargetWidth);
        }
    }
}

uint8_t* CScalingImageScan::getRowData(int32_t plane) {
    if (!m_bScaling) return m_pSource->getRowData(plane);
    if (plane != 0) throw CInvalidArgError(String(), String(), this);
    if (!m_bComputed) computeRow();
    return m_pOutputRow;
}

int32_t CScalingImageScan::getRowSize(int32_t plane) const {
    if (!m_bScaling) return m_pSource->getRowSize(plane);
    if (plane != 0) throw CInvalidArgError(String(), String(), this);
    return m_nTargetWidth * m_nBytesPerPixel;
}

int32_t CScalingImageScan::getRowIndex() const {
    return m_bScaling ? m_nRow : m_pSource->getRowIndex();
}

bool CScalingImageScan::nextRow() {
    if (!m_bScaling) return m_pSource->nextRow();
    if (m_nRow + 1 >= m_nTargetHeight) return false;
    // The source stays where it is until the row's data is wanted, so rows passed over cost no
    // blending.
    ++m_nRow;
    m_bComputed = false;
    return true;
}

int32_t CScalingImageScan::skipRows(int32_t count) {
    if (!m_bScaling) return m_pSource->skipRows(count);
    int64_t moved = std::min<int64_t>(count, int64_t{m_nTargetHeight} - m_nRow);
    if (moved < 0) moved = 0;
    m_nRow += static_cast<int32_t>(moved);
    m_bComputed = false;
    return static_cast<int32_t>(moved);
}

int32_t CScalingImageScan::rewind() {
    if (!m_bScaling) return m_pSource->rewind();
    m_nRow = -1;
    // Makes the next computation fetch its upper row anew. The source is not rewound here;
    // seekSource does that when the wanted row lies behind it.
    m_nCachedSourceRow = -1;
    m_bComputed = false;
    return -1;
}

}  // namespace gui
}  // namespace peru
