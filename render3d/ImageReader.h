// Pictures for the renderer: readers that decode one file into 32-bit pixels (bytes
// blue, green, red, alpha; rows from the top), lockable images, and the error the
// readers raise for a file they cannot read.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/GpuResources.h"

namespace gdi {
class Bitmap;
}

namespace m3d {

// A picture that declares more pixels than this on a side is refused before anything is
// allocated for it.
constexpr uint32_t kMaxPictureSide = 16384;

class IImageReader : public virtual peru::IBase {
public:
    // Drops any earlier result first; raises CFileError when the file cannot be read.
    virtual bool load() = 0;
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    // Row r goes to destination + r x stride, width x 4 bytes of it.
    virtual void readPixels(uint8_t* destination, int32_t stride) = 0;
    virtual void unload() = 0;
};

// Pixels in ordinary memory, rows packed.
class CImage : public peru::CObject, public virtual ISurface {
public:
    CImage() = default;
    void lockPixels(uint8_t** pixels, int32_t* stride) override;
    void unlockPixels() override {}
    int32_t getWidth() const override { return m_nWidth; }
    int32_t getHeight() const override { return m_nHeight; }
    // Raises std::bad_alloc for a negative size or one whose bytes do not fit 32 bits.
    void setSize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<uint8_t[]> m_pPixels;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

class CFileError : public std::exception, public peru::CObject {
public:
    explicit CFileError(std::string path, std::string message = std::string())
        : m_sPath(std::move(path)), m_sMessage(std::move(message)) {}
    CFileError(const CFileError& other) : std::exception(other), peru::CObject(), m_sPath(other.m_sPath),
                                          m_sMessage(other.m_sMessage) {}
    const std::string& getPath() const { return m_sPath; }
    const std::string& getMessage() const { return m_sMessage; }

private:
    std::string m_sPath;
    std::string m_sMessage;
};

// PNG, MNG and JNG files through libmng. An MNG is played through at once, without
// waiting for its frame delays; the picture is the frame showing at the end.
class CPNGImageReader : public peru::CObject, public virtual IImageReader {
public:
    // A file that loops forever shows at most this many frames.
    static constexpr int32_t kMaxFrames = 1000;

    explicit CPNGImageReader(std::string path) : m_sPath(std::move(path)) {}
    ~CPNGImageReader() override { unload(); }
    bool load() override;
    int32_t getWidth() override { return m_nWidth; }
    int32_t getHeight() override { return m_nHeight; }
    void readPixels(uint8_t* destination, int32_t stride) override;
    void unload() override;

    // libmng's callbacks reach these.
    void setErrorText(const char* text) { m_sError = text ? text : ""; }
    bool allocateCanvas(uint32_t width, uint32_t height);
    uint8_t* getCanvasLine(uint32_t line) { return m_pCanvas.get() + size_t(line) * size_t(m_nStride); }

private:
    std::string m_sError;
    std::string m_sPath;
    struct SFree {
        void operator()(uint8_t* block) const noexcept;
    };
    // Zeroed on allocation; the system hands large blocks over untouched.
    std::unique_ptr<uint8_t[], SFree> m_pCanvas;
    int32_t m_nStride = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

// Windows bitmap files, through the drawing layer's bitmap loader.
class CBMPImageReader : public peru::CObject, public virtual IImageReader {
public:
    explicit CBMPImageReader(std::string path) : m_sPath(std::move(path)) {}
    ~CBMPImageReader() override { unload(); }
    bool load() override;
    int32_t getWidth() override { return m_nWidth; }
    int32_t getHeight() override { return m_nHeight; }
    void readPixels(uint8_t* destination, int32_t stride) override;
    void unload() override;

private:
    std::string m_sPath;
    gdi::Bitmap* m_hBitmap = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

// Copies a drawing-layer bitmap into 32-bit rows, top row first. Alpha mode 0 makes
// every pixel opaque; mode 1 turns the grey level into alpha over white; other modes
// leave the pixels as fetched.
void copyBitmapRows(uint8_t* destination, int32_t stride, gdi::Bitmap* bitmap, int32_t alphaMode);

}  // namespace m3d
