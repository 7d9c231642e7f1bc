// Still pictures through FreeImage: turned upright after EXIF and an extra rotation,
// fitted into a target size keeping their displayed shape and delivered letterboxed,
// reduced with an averaging filter so fine detail does not turn into a pattern; a missing
// or unreadable file gives the built-in "File not found" picture instead. With the
// engine's fixed-point pixel scalers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/ImageReader.h"
#include "imaging/Fit.h"
#include "imaging/Image.h"
#include "imaging/PixelCopy.h"
#include "render3d/ImageReader.h"

struct FIBITMAP;
namespace gdi {
class Bitmap;
}

namespace reelforge {

class CPictureShare;

class CFreeImageImageReader : public peru::CObject, public virtual m3d::IImageReader {
public:
    explicit CFreeImageImageReader(std::string path);
    ~CFreeImageImageReader() override;
    CFreeImageImageReader(const CFreeImageImageReader&) = delete;
    CFreeImageImageReader& operator=(const CFreeImageImageReader&) = delete;

    // Never raises: what cannot be read becomes the placeholder.
    bool load() override;
    // The picture alone, without the placeholder (which draws text and so belongs to
    // the thread that renders): false where it cannot be read. Safe on any thread
    // while no other call is made on this reader.
    bool decode();
    bool isDecoded() const { return m_pBitmap || m_pReduced; }
    int32_t getWidth() override;
    int32_t getHeight() override;
    // targetHeight rows of targetWidth pixels, stride bytes apart.
    void readPixels(uint8_t* destination, int32_t stride) override;
    void unload() override;
    // Radians, counter-clockwise positive.
    virtual void setRotation(double radians) { m_dRotation = radians; }

    void setTargetSize(int32_t width, int32_t height);
    void setMaximumSize(int32_t width, int32_t height);
    int32_t getMaximumWidth() const { return m_nMaximumWidth; }
    int32_t getMaximumHeight() const { return m_nMaximumHeight; }
    void setBorderAlpha(uint8_t alpha) { m_nBorderAlpha = alpha; }
    // Width over height of one target pixel as displayed (a DVD frame's are not
    // square); the picture keeps its displayed shape. Set before load.
    void setTargetPixelAspect(double aspect) { m_dTargetPixelAspect = aspect > 0.0 ? aspect : 1.0; }
    // The pictures of the job the reader works for, to take from and to add to; none:
    // every picture is decoded from its file.
    void setPictureShare(std::shared_ptr<CPictureShare> share) { m_pPictures = std::move(share); }
    const std::shared_ptr<CPictureShare>& getPictureShare() const { return m_pPictures; }

    int32_t getScaledWidth() const { return m_nScaledWidth; }
    int32_t getScaledHeight() const { return m_nScaledHeight; }
    int32_t getOffsetX() const { return m_nOffsetX; }
    int32_t getOffsetY() const { return m_nOffsetY; }
    bool showsPlaceholder() const { return bool(m_pPlaceholder); }
    const std::string& getPath() const { return m_sPath; }

private:
    // decode without the pictures shared between the sources of one job.
    bool decodeFile();
    void computeLayout();
    // The source's sides and where it lands in the target.
    void layoutFor(int32_t sourceWidth, int32_t sourceHeight);
    // Takes the reduced three-byte picture as the one delivered, widened to four bytes;
    // lets the source go.
    bool keepReduced(FIBITMAP* reduced, FIBITMAP* source);
    // The picture at its fitted size, made once when that is smaller than the picture.
    FIBITMAP* getReducedBitmap();

    std::string m_sPath;
    FIBITMAP* m_pBitmap = nullptr;
    FIBITMAP* m_pReduced = nullptr;
    double m_dTargetPixelAspect = 1.0;
    int32_t m_nSourceWidth = 0;
    int32_t m_nSourceHeight = 0;
    int32_t m_nScaledWidth = 0;
    int32_t m_nScaledHeight = 0;
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
    double m_dRotation = 0.0;
    int32_t m_nTargetWidth = 0;
    int32_t m_nTargetHeight = 0;
    uint8_t m_nBorderAlpha = 255;
    int32_t m_nMaximumWidth = 0;
    int32_t m_nMaximumHeight = 0;
    peru::P<peru::gui::IRGBAImage> m_pPlaceholder;
    int32_t m_nPlaceholderWidth = 1920;
    int32_t m_nPlaceholderHeight = 1080;
    std::shared_ptr<CPictureShare> m_pPictures;
};

// The reader as handed to the application.
class CImageReaderBridge : public peru::CObject, public virtual IImageReader {
public:
    explicit CImageReaderBridge(const std::string& path);
    bool load() override { return m_pReader->load(); }
    void setRotation(double radians) override { m_pReader->setRotation(radians); }
    int32_t getWidth() override { return m_pReader->getWidth(); }
    int32_t getHeight() override { return m_pReader->getHeight(); }
    void readPixels(uint8_t* destination, int32_t stride) override { m_pReader->readPixels(destination, stride); }
    void unload() override { m_pReader->unload(); }

private:
    peru::P<CFreeImageImageReader> m_pReader;
};

// The largest size of aspect width : height inside the box, sides rounded.
void fitSizeIntoBox(int32_t boxWidth, int32_t boxHeight, int32_t width, int32_t height, int32_t& outWidth,
                    int32_t& outHeight);
// Fits a source with pixel aspect into a box: offsets and size.
void fitKeepingAspect(int32_t width, int32_t height, double pixelAspect, int32_t boxWidth, int32_t boxHeight,
                      int32_t& offsetX, int32_t& offsetY, int32_t& outWidth, int32_t& outHeight);

// The fixed-point pixel scalers, shared with the editor's picture reader.
using peru::gui::scaleImageBilinear;
using peru::gui::scaleImageBilinearRGB;
using peru::gui::scaleImageNearest;

// A box-sized top-down 32-bit bitmap holding the source fitted into it (the rest 0).
gdi::Bitmap* makeFittedBitmap(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                              int32_t boxWidth, int32_t boxHeight);

// The "File not found" picture naming the file (after its last '/'), width x height.
peru::P<peru::gui::IRGBAImage> makeFileNotFoundImage(const std::string& path, int32_t width, int32_t height);

}  // namespace reelforge
