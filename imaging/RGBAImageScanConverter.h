// Conversion between any two RGBA-family formats through one lookup table a
// channel, done lazily, once a row.
#pragma once

#include <cstdint>

#include "imaging/ImageScanConverter.h"

namespace peru {
namespace gui {

class CRGBAImageScanConverter : public CObject, public virtual IImageScan {
public:
    // Raises CCastError when the source's rows are not in an RGBA format,
    // CInvalidArgError for a null source, a format of no bits or a channel
    // wider than 16 bits (its table would not fit), and when the source's
    // rows are shorter than its rectangle says.
    CRGBAImageScanConverter(IImageScan* source, const IRGBAPixelFormat& format);
    ~CRGBAImageScanConverter() override;
    CRGBAImageScanConverter(const CRGBAImageScanConverter&) = delete;
    CRGBAImageScanConverter& operator=(const CRGBAImageScanConverter&) = delete;

    // Whether the layouts are ones this converter takes.
    static bool canConvert(const IRGBAPixelFormat& source, const IRGBAPixelFormat& destination);

    CRect getRect() const override { return m_pSource->getRect(); }
    P<IPixelFormat> getPixelFormat() const override;
    // Converts the current row on the first call after the row changed.
    uint8_t* getRowData(int32_t plane) override;
    int32_t getRowSize(int32_t plane) const override;
    int32_t getRowIndex() const override { return m_pSource->getRowIndex(); }
    bool nextRow() override;
    int32_t skipRows(int32_t count) override;
    int32_t rewind() override;

    // What the row workers read: out = OR of tables[i][(in >> sourceOffsets[i]) &
    // sourceMasks[i]] << destinationOffsets[i] over the four channels.
    struct SChannelMap {
        uint32_t destinationOffsets[4];
        uint32_t sourceOffsets[4];
        uint32_t sourceMasks[4];
        const uint32_t* tables[4];
    };
    using RowWorker = void (*)(const uint8_t* in, uint8_t* out, int32_t count, const SChannelMap& map);

private:
    void convertRow();

    P<IImageScan> m_pSource;
    P<CRGBAPixelFormat> m_pFormat;
    int32_t m_nPixelCount;
    int32_t m_nRowSize;
    uint8_t* m_pRow = nullptr;
    bool m_bConverted = false;
    int32_t m_nSourceBytesPerPixel;
    int32_t m_nDestinationBytesPerPixel;
    SChannelMap m_map{};
    // Channels of equal widths share one table; these are the ones to free.
    uint32_t* m_pOwnedTables[4] = {};
    RowWorker m_pWorker;
};

// Takes any two RGBA-family formats, equal ones included.
class CRGBAImageScanConverterFactory : public CObject, public virtual IImageScanConverterFactory {
public:
    P<IImageScan> tryCreateConverter(IImageScan* source, const IPixelFormat* format) override;
    P<IImageScan> createConverter(IImageScan* source, const IPixelFormat* format) override;
};

}  // namespace gui
}  // namespace peru
