// Still pictures for the editor through FreeImage: one reader per file, turned upright
// after the EXIF orientation plus an extra rotation, widened to 32 bits and copied,
// fitted into an optional box with black borders, into a caller's buffer.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

struct FIBITMAP;

namespace freeimage {

class IError {
public:
    virtual void destroy() = 0;
    virtual int getCode() const = 0;
    virtual const char* getString() const = 0;

protected:
    ~IError() = default;
};

// Thrown by value; the message of the reader's errors is the picture's file URI.
class CError : public std::exception, public IError {
public:
    CError(int code, std::string message) : m_nCode(code), m_sMessage(std::move(message)) {}
    void destroy() override { delete this; }
    int getCode() const override { return m_nCode; }
    const char* getString() const override { return m_sMessage.c_str(); }
    const char* what() const noexcept override { return m_sMessage.c_str(); }

private:
    int m_nCode;
    std::string m_sMessage;
};

// Reader codes of the EXIF orientations that are turned at load.
enum EOrientation { kOrientationNormal = 1, kOrientationRight = 2, kOrientationUpsideDown = 3, kOrientationLeft = 4 };

class IFreeImageReader : public virtual peru::IBase {
public:
    // Raises CError and leaves no picture when the file cannot be read.
    virtual void load() = 0;
    // Radians, counter-clockwise positive, added to the EXIF turn by the next load.
    virtual void setRotation(double radians) = 0;
    // The target box when one is set, otherwise the loaded picture's size (0 without).
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    // 0 x 0 sets none. The fit is made at load.
    virtual void setTargetSize(int width, int height) = 0;
    // Without a target size: a JPEG may decode at a reduced scale whose larger side is
    // still at least this many pixels (0: full size). The picture is then that small.
    virtual void setDecodeSide(int pixels) = 0;
    // getWidth() x getHeight() pixels in blue, green, red, alpha order, top row first,
    // row y at buffer + y * stride (stride may be negative).
    virtual void copyPixels(uint8_t* buffer, int stride) = 0;
    virtual void unload() = 0;
    // The EXIF texts stay after unload; empty when the picture has none.
    virtual const char* getDateTime() = 0;
    virtual const char* getModel() = 0;
    virtual int getOrientation() = 0;
};

class CFreeImageReader : public peru::CObject, public virtual IFreeImageReader {
public:
    explicit CFreeImageReader(std::u16string path);
    ~CFreeImageReader() override;
    CFreeImageReader(const CFreeImageReader&) = delete;
    CFreeImageReader& operator=(const CFreeImageReader&) = delete;

    void load() override;
    void setRotation(double radians) override { m_dRotation = radians; }
    int getWidth() override;
    int getHeight() override;
    void setTargetSize(int width, int height) override;
    void setDecodeSide(int pixels) override { m_nDecodeSide = pixels; }
    void copyPixels(uint8_t* buffer, int stride) override;
    void unload() override;
    const char* getDateTime() override;
    const char* getModel() override;
    int getOrientation() override;

    int getFittedWidth() const { return m_nFittedWidth; }
    int getFittedHeight() const { return m_nFittedHeight; }
    int getOffsetX() const { return m_nOffsetX; }
    int getOffsetY() const { return m_nOffsetY; }
    bool isLoaded() const { return m_pPicture != nullptr; }

private:
    void readExif(FIBITMAP* bitmap);
    void computeFit();
    const char* textTag(const char* key);

    std::u16string m_sPath;
    std::map<std::string, std::string> m_textTags;
    std::map<std::string, int64_t> m_numberTags;
    FIBITMAP* m_pPicture = nullptr;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    int m_nFittedWidth = 0;
    int m_nFittedHeight = 0;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    double m_dRotation = 0.0;
    int m_nTargetWidth = 0;
    int m_nTargetHeight = 0;
    int m_nDecodeSide = 0;
    uint8_t m_nBorderAlpha = 255;
    int m_nFormat = -1;
    // The box the fit was made for at load; copyPixels writes no further.
    int m_nBoxWidth = 0;
    int m_nBoxHeight = 0;
};

peru::P<IFreeImageReader> createReader(const std::u16string& path);

// The path as UTF-8, and as a file URI in the base library's form ("file:///a%20b.jpg").
std::string toUtf8(const std::u16string& path);
std::string toFileUri(const std::u16string& path);

// The copies of the fitted picture, in FreeImage's bottom-up rows: nearest neighbour
// for a picture at its own size, bilinear otherwise. The last row and column come from
// the last source row and column.
void copyNearest(const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride, uint8_t* destination,
                 int x, int y, int width, int height, int destinationStride);
void copyBilinear(const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride, uint8_t* destination,
                  int x, int y, int width, int height, int destinationStride);

}  // namespace freeimage
