// Small helpers shared by the imaging tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "imaging/ImageScanConverter.h"
#include "imaging/RGBAImage.h"

namespace imaging_test {

using peru::makeObject;
using peru::P;
using peru::gui::CRGBAImage;
using peru::gui::CRGBAPixelFormat;
using peru::gui::CSize;

// Layouts the tests use: bits per pixel, then size and shift of red, green, blue and alpha.
inline const CRGBAPixelFormat kRGBA(32, 8, 0, 8, 8, 8, 16, 8, 24);
inline const CRGBAPixelFormat kBGRA(32, 8, 16, 8, 8, 8, 0, 8, 24);
inline const CRGBAPixelFormat kBGRX(32, 8, 16, 8, 8, 8, 0, 0, 24);
inline const CRGBAPixelFormat kRGB24(24, 8, 0, 8, 8, 8, 16, 0, 0);
inline const CRGBAPixelFormat kRGB565(16, 5, 11, 6, 5, 5, 0, 0, 0);
inline const CRGBAPixelFormat kRGB5551(16, 5, 10, 5, 5, 5, 0, 1, 15);
inline const CRGBAPixelFormat kRGB332(8, 3, 5, 3, 2, 2, 0, 0, 0);
inline const CRGBAPixelFormat kGrey(8, 8, 0, 8, 0, 8, 0, 0, 0);

// An image of the given format whose packed rows hold bytes, top row first.
inline P<CRGBAImage> imageOf(const CRGBAPixelFormat& format, int32_t width, int32_t height,
                             const std::vector<uint8_t>& bytes) {
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{width, height}, format);
    if (!bytes.empty()) std::memcpy(image->getBuffer(), bytes.data(), bytes.size());
    return image;
}

// The bytes of the current row of a scan.
inline std::vector<uint8_t> rowBytes(peru::gui::IImageScan& scan) {
    const uint8_t* data = scan.getRowData(0);
    return std::vector<uint8_t>(data, data + scan.getRowSize(0));
}

// A format that is not of the RGBA family.
class CPlanarFormat : public peru::CObject, public virtual peru::gui::IPixelFormat {
public:
    peru::String toString() const override { return peru::String("planar test format"); }
};

// Passes a scan through and counts the row reads that reach it.
class CCountingScan : public peru::CObject, public virtual peru::gui::IImageScan {
public:
    explicit CCountingScan(peru::gui::IImageScan* inner) : m_pInner(inner) {}
    peru::CRect getRect() const override { return m_pInner->getRect(); }
    P<peru::gui::IPixelFormat> getPixelFormat() const override { return m_pInner->getPixelFormat(); }
    uint8_t* getRowData(int32_t plane) override {
        ++rowReads;
        maxRowRead = std::max(maxRowRead, m_pInner->getRowIndex());
        return m_pInner->getRowData(plane);
    }
    int32_t getRowSize(int32_t plane) const override { return m_pInner->getRowSize(plane); }
    int32_t getRowIndex() const override { return m_pInner->getRowIndex(); }
    bool nextRow() override { return m_pInner->nextRow(); }
    int32_t skipRows(int32_t count) override { return m_pInner->skipRows(count); }
    int32_t rewind() override { return m_pInner->rewind(); }

    int rowReads = 0;
    int32_t maxRowRead = -1;

private:
    P<peru::gui::IImageScan> m_pInner;
};

}  // namespace imaging_test
