// Images and image scans: the raster model every image consumer works with.
#pragma once

#include <cstdint>

#include "base/container/Rect.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "imaging/Geometry.h"
#include "imaging/PixelFormat.h"

namespace peru {
namespace gui {

class IImageScanConverterFactory;

// A forward cursor over the rows of a rectangle of an image. A new scan
// stands before its first row (index -1). Plane is always 0: every format
// here has one plane; any other raises CInvalidArgError.
class IImageScan : public virtual IBase {
public:
    virtual CRect getRect() const = 0;
    virtual P<IPixelFormat> getPixelFormat() const = 0;
    // The current row's first pixel; null before the first row.
    virtual uint8_t* getRowData(int32_t plane) = 0;
    virtual int32_t getRowSize(int32_t plane) const = 0;
    virtual int32_t getRowIndex() const = 0;
    // False at the last row; the cursor then stays where it is.
    virtual bool nextRow() = 0;
    // Moves up to count rows forward, never past the last row; the rows moved.
    virtual int32_t skipRows(int32_t count) = 0;
    virtual int32_t rewind() = 0;
};

class IImage : public virtual IBase {
public:
    virtual CSize getSize() const = 0;
    virtual bool isOpaque() const = 0;
    virtual P<IPixelFormat> getPixelFormat() const = 0;
    // Rows of rect (null: the whole image) in format, through a converter
    // when the image's own format differs: from factory when given, else from
    // the process-wide converter manager. The flag is accepted and unused.
    // The try form answers null where the other raises CImageConversionError.
    virtual P<IImageScan> tryCreateScan(const IPixelFormat* format, const CRect* rect, bool flag,
                                        IImageScanConverterFactory* factory) = 0;
    virtual P<IImageScan> createScan(const IPixelFormat* format, const CRect* rect, bool flag,
                                     IImageScanConverterFactory* factory) = 0;
    // Two slots that keep any object alive as long as the image (a drawing
    // surface keeps the bitmap that owns the pixel memory here). The image
    // never calls them.
    virtual void setAttachment(IBase* object) = 0;
    virtual P<IBase> getAttachment() const = 0;
    virtual void setSecondAttachment(IBase* object) = 0;
    virtual P<IBase> getSecondAttachment() const = 0;
};

class IRGBAImage : public virtual IImage {
public:
    virtual P<IRGBAPixelFormat> getRGBAPixelFormat() const = 0;
    virtual uint8_t* getBuffer() = 0;
    virtual const uint8_t* getBuffer() const = 0;
    virtual int32_t getBufferSize() const = 0;
    // Colour in COLORREF layout (red in the low byte); opacity 0 to 1.
    virtual void fill(const uint32_t& colour, double opacity) = 0;
    virtual void setAlpha(double opacity) = 0;
    virtual uint8_t* getFirstRow() = 0;
    virtual const uint8_t* getFirstRow() const = 0;
    virtual void setOpaque(bool opaque) = 0;
    virtual bool updateOpaque() = 0;
    virtual int32_t getStride() const = 0;
    virtual void flipHorizontal() = 0;
    virtual int32_t flipVertical() = 0;
};

}  // namespace gui
}  // namespace peru
