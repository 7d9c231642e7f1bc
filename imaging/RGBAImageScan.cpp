/*
 * Walks a rectangle of an RGBA image and hands out pointers straight into the image's pixels, so a
 * write through one changes the image. The constructor checks the rectangle and fixes the address
 * of its top row; nextRow, skipRows and rewind then move a row index and a byte offset in step.
 * The scan starts before its first row, so a caller has to move before getRowData gives anything
 * but null.
 */
#include "imaging/RGBAImageScan.h"

#include "base/object/Cast.h"
#include "base/object/Error.h"

namespace peru {
namespace gui {

namespace {

[[noreturn]] void throwBadArgument(const char* argument, const char* method) {
    throw CInvalidArgError(String(argument), String(method), nullptr, &typeid(CRGBAImageScan));
}

}  // namespace

CRGBAImageScan::CRGBAImageScan(IRGBAImage* image, const CRect* rect) : m_pImage(image) {
    if (!image) throwBadArgument("image", "CRGBAImageScan");
    P<IRGBAPixelFormat> format = image->getRGBAPixelFormat();
    // Formats never change, so the image's own one can be shared.
    if (CRGBAPixelFormat* own = tryCast<CRGBAPixelFormat>(format)) {
        m_pFormat = own;
    } else {
        m_pFormat = makeObject<CRGBAPixelFormat>(*format);
    }
    CSize size = image->getSize();
    m_rect = rect ? *rect : CRect(0, 0, size.width, size.height);
    // Rows outside the image would be read from memory that is not its own.
    if (m_rect.width < 0 || m_rect.height < 0 || m_rect.x < 0 || m_rect.y < 0 ||
        int64_t{m_rect.x} + m_rect.width > size.width || int64_t{m_rect.y} + m_rect.height > size.height) {
        throwBadArgument("rect", "CRGBAImageScan");
    }
    m_nBytesPerPixel = m_pFormat->getBytesPerPixel();
    m_nRowSize = m_rect.width * m_nBytesPerPixel;
    m_nStride = image->getStride();
    uint8_t* firstRow = image->getFirstRow();
    m_pTopRow = firstRow;
    // An empty rectangle may have y equal to the image height, so no address is worked out for it.
    if (firstRow && m_rect.height > 0) {
        m_pTopRow = firstRow + static_cast<ptrdiff_t>(m_nBytesPerPixel) * m_rect.x +
                    static_cast<ptrdiff_t>(m_nStride) * m_rect.y;
    }
    // One stride before the top row, to match index -1: the first nextRow brings it to 0. With a
    // stride of -400 it starts at 400.
    m_nRowOffset = -static_cast<ptrdiff_t>(m_nStride);
}

P<IPixelFormat> CRGBAImageScan::getPixelFormat() const { return P<IPixelFormat>(m_pFormat.get()); }

uint8_t* CRGBAImageScan::getRowData(int32_t plane) {
    if (plane != 0) throw CInvalidArgError(String(), String(), this);
    if (m_nRowIndex < 0 || !m_pTopRow) return nullptr;
    return m_pTopRow + m_nRowOffset;
}

int32_t CRGBAImageScan::getRowSize(int32_t plane) const {
    if (plane != 0) throw CInvalidArgError(String(), String(), this);
    return m_nRowSize;
}

bool CRGBAImageScan::nextRow() {
    if (m_nRowIndex + 1 >= m_rect.height) return false;
    ++m_nRowIndex;
    m_nRowOffset += m_nStride;
    return true;
}

int32_t CRGBAImageScan::skipRows(int32_t count) {
    if (count < 0) count = 0;
    // Stops on the last row: with 10 rows and index 7, a count of 5 becomes 2. The 64-bit sum
    // keeps a huge count from overflowing.
    if (int64_t{m_nRowIndex} + count >= m_rect.height) count = m_rect.height - m_nRowIndex - 1;
    m_nRowOffset += static_cast<ptrdiff_t>(count) * m_nStride;
    m_nRowIndex += count;
    return count;
}

int32_t CRGBAImageScan::rewind() {
    ptrdiff_t moved = static_cast<ptrdiff_t>(m_nStride) * (m_nRowIndex + 1);
    m_nRowOffset = -static_cast<ptrdiff_t>(m_nStride);
    m_nRowIndex = -1;
    return static_cast<int32_t>(moved);
}

}  // namespace gui
}  // namespace peru
