// Bilinear resizing of a scan, row by row, in fixed point: two source rows
// are touched per output row and the upper one is kept.
#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace peru {
namespace gui {

class CScalingImageScan : public CObject, public virtual IImageScan {
public:
    // A source of the target size is passed through unchanged. Otherwise its
    // rows are worked on as 8-bit channels (24 or 32 bits a pixel), through a
    // converter of the process-wide manager when they are in another layout.
    // Raises CInvalidArgError for a null source or a negative target size,
    // CImageConversionError when no converter fits.
    CScalingImageScan(IImageScan* source, const CSize& targetSize);
    ~CScalingImageScan() override;
    CScalingImageScan(const CScalingImageScan&) = delete;
    CScalingImageScan& operator=(const CScalingImageScan&) = delete;

    CRect getRect() const override { return CRect(0, 0, m_nTargetWidth, m_nTargetHeight); }
    P<IPixelFormat> getPixelFormat() const override;
    uint8_t* getRowData(int32_t plane) override;
    int32_t getRowSize(int32_t plane) const override;
    int32_t getRowIndex() const override;
    bool nextRow() override;
    int32_t skipRows(int32_t count) override;
    int32_t rewind() override;

private:
    void computeRow();
    void seekSource(int32_t row);

    P<IImageScan> m_pSource;
    int32_t m_nTargetWidth;
    int32_t m_nTargetHeight;
    int32_t m_nSourceWidth;
    int32_t m_nSourceHeight;
    P<IRGBAPixelFormat> m_pFormat;
    int32_t m_nBytesPerPixel = 0;
    int32_t m_nRow = -1;
    int32_t m_nCachedSourceRow = -1;
    uint8_t* m_pUpperRow = nullptr;
    uint8_t* m_pOutputRow = nullptr;
    bool m_bComputed = false;
    bool m_bScaling;
};

}  // namespace gui
}  // namespace peru
