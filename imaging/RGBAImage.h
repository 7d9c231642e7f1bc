// The one concrete image: a rectangle of packed pixels in an RGBA-family
// format, in its own memory or in the caller's.
#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace peru {
namespace gui {

class CRGBAImage : public CObject, public virtual IRGBAImage {
public:
    // Stride 0 packs the rows (bytes per pixel x width); a negative stride
    // stores them bottom-up. The new memory is uninitialised.
    CRGBAImage(const CSize& size, const IRGBAPixelFormat& format, int32_t stride = 0);
    // Wraps buffer (null: allocates as above), freed with the image only
    // when owns is true.
    CRGBAImage(uint8_t* buffer, const CSize& size, const IRGBAPixelFormat& format, int32_t stride,
               bool owns);
    // Both raise CInvalidArgError, before anything is allocated, for a
    // negative size, a format of no bits, a stride shorter than a row, or a
    // buffer larger than an int can count.
    ~CRGBAImage() override;
    CRGBAImage(const CRGBAImage&) = delete;
    CRGBAImage& operator=(const CRGBAImage&) = delete;

    CSize getSize() const override { return CSize{m_nWidth, m_nHeight}; }
    bool isOpaque() const override { return m_bOpaque; }
    P<IPixelFormat> getPixelFormat() const override;
    P<IImageScan> tryCreateScan(const IPixelFormat* format, const CRect* rect, bool flag,
                                IImageScanConverterFactory* factory) override;
    P<IImageScan> createScan(const IPixelFormat* format, const CRect* rect, bool flag,
                             IImageScanConverterFactory* factory) override;
    void setAttachment(IBase* object) override { m_pAttachment = object; }
    P<IBase> getAttachment() const override { return m_pAttachment; }
    void setSecondAttachment(IBase* object) override { m_pSecondAttachment = object; }
    P<IBase> getSecondAttachment() const override { return m_pSecondAttachment; }

    P<IRGBAPixelFormat> getRGBAPixelFormat() const override;
    uint8_t* getBuffer() override { return m_pBuffer; }
    const uint8_t* getBuffer() const override { return m_pBuffer; }
    int32_t getBufferSize() const override { return m_nBufferSize; }
    void fill(const uint32_t& colour, double opacity) override;
    void setAlpha(double opacity) override;
    uint8_t* getFirstRow() override { return m_pFirstRow; }
    const uint8_t* getFirstRow() const override { return m_pFirstRow; }
    void setOpaque(bool opaque) override { m_bOpaque = opaque; }
    bool updateOpaque() override;
    int32_t getStride() const override { return m_nStride; }
    void flipHorizontal() override;
    int32_t flipVertical() override;

    const CRGBAPixelFormat& getFormat() const { return *m_pFormat; }
    int32_t getBytesPerPixel() const { return m_nBytesPerPixel; }

private:
    void setUp(uint8_t* buffer, const CSize& size, const IRGBAPixelFormat& format, int32_t stride,
               bool owns);
    P<IImageScan> makeScan(const IPixelFormat* format, const CRect* rect,
                           IImageScanConverterFactory* factory, bool raise);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Shared with callers of getPixelFormat: formats never change.
    P<CRGBAPixelFormat> m_pFormat;
    int32_t m_nBytesPerPixel = 0;
    uint8_t* m_pBuffer = nullptr;
    int32_t m_nBufferSize = 0;
    bool m_bOwnsBuffer = false;
    uint8_t* m_pFirstRow = nullptr;
    int32_t m_nStride = 0;
    bool m_bOpaque = false;
    P<IBase> m_pAttachment;
    P<IBase> m_pSecondAttachment;
};

}  // namespace gui
}  // namespace peru
