// Textures and buffers as the scene sees them; the back end implements them.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace m3d {

// Texture format kinds.
constexpr int kFormatARGB = 0;  // 32-bit colour with alpha
constexpr int kFormatXRGB = 1;  // 32-bit colour without alpha
// Texture usage flags.
constexpr int kTextureDynamic = 1;
constexpr int kTextureRenderTarget = 2;
// Buffer usage kinds: this one is dynamic, any other static.
constexpr int kBufferDynamic = 2;

class IBaseTexture : public virtual peru::IBase {
public:
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
};

// Locks hand out the first texel of the top row; pitch and size may be null.
class ITextureAccessor : public virtual peru::IBase {
public:
    virtual void lockForReading(uint8_t** pixels, int32_t* pitch, int32_t* size) = 0;
    virtual void lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) = 0;
    // The previous contents may be discarded.
    virtual void lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) = 0;
    virtual void unlock() = 0;
};

class ITexture : public virtual IBaseTexture, public virtual ITextureAccessor {
public:
    virtual void create(int32_t width, int32_t height, int32_t levelCount, int32_t usageFlags,
                        int32_t formatKind) = 0;
    virtual int32_t getUsageFlags() const = 0;
    virtual int32_t getFormatKind() const = 0;
    virtual int32_t getLevelCount() const = 0;
};

class ICubeTexture : public virtual IBaseTexture {
public:
    virtual void create(int32_t edgeLength, int32_t formatKind, int32_t usageFlags, int32_t levelCount) = 0;
    virtual int32_t getUsageFlags() const = 0;
    virtual int32_t getFormatKind() const = 0;
    virtual int32_t getEdgeLength() const = 0;
    // Faces 0-5: +x, -x, +y, -y, +z, -z.
    virtual peru::P<ITextureAccessor> getFaceAccessor(int32_t face) = 0;
};

class IVertexBuffer : public virtual peru::IBase {
public:
    virtual void create(int32_t count, int32_t elementSize, int32_t usageKind) = 0;
    virtual int32_t getElementSize() const = 0;
    virtual int32_t getCount() const = 0;
    virtual void lock(void** data) = 0;
    // A dynamic buffer's previous contents are discarded.
    virtual void lockForWriting(void** data) = 0;
    virtual void unlock() = 0;
};

class IIndexBuffer : public virtual peru::IBase {
public:
    virtual void create(int32_t count, int32_t elementSize, int32_t usageKind) = 0;
    virtual int32_t getElementSize() const = 0;
    virtual int32_t getCount() const = 0;
    virtual void lock(void** data) = 0;
    virtual void lockForWriting(void** data) = 0;
    virtual void unlock() = 0;
};

// Pixels kept in memory: 32 bits each, blue, green, red, alpha, rows from the top.
class IImage : public virtual peru::IBase {
public:
    virtual void lockPixels(uint8_t** pixels, int32_t* pitch) = 0;
    virtual void unlockPixels() = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
};

class ISurface : public virtual IImage {
public:
    // New size and storage; the previous contents are lost.
    virtual void setSize(int32_t width, int32_t height) = 0;
};

}  // namespace m3d
