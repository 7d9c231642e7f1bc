// The plain scan of an RGBA image: rows handed out in place, no copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Image.h"

namespace peru {
namespace gui {

class CRGBAImageScan : public CObject, public virtual IImageScan {
public:
    // rect null: the whole image. A rectangle that is not inside the image
    // raises CInvalidArgError.
    CRGBAImageScan(IRGBAImage* image, const CRect* rect);

    CRect getRect() const override { return m_rect; }
    P<IPixelFormat> getPixelFormat() const override;
    uint8_t* getRowData(int32_t plane) override;
    int32_t getRowSize(int32_t plane) const override;
    int32_t getRowIndex() const override { return m_nRowIndex; }
    bool nextRow() override;
    int32_t skipRows(int32_t count) override;
    int32_t rewind() override;

private:
    P<IRGBAImage> m_pImage;
    CRect m_rect;
    P<CRGBAPixelFormat> m_pFormat;
    int32_t m_nBytesPerPixel;
    // The rectangle's top row; the current row is m_nRowOffset bytes from it.
    uint8_t* m_pTopRow;
    ptrdiff_t m_nRowOffset;
    int32_t m_nRowIndex = -1;
    int32_t m_nRowSize;
    int32_t m_nStride;
};

}  // namespace gui
}  // namespace peru
