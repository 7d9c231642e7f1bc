// Textures, cube textures and buffers on the device; locks hide where the memory lives.
#pragma once

#include <memory>

#include "gpu9.h"
#include "render3d/GpuResources.h"
#include "render3d/dx9/Error.h"

namespace m3d::dx9 {

// Lock modes: which access the last lock asked for, so that unlock knows whether to upload.
constexpr int kLockWrite = 1;
constexpr int kLockRead = 2;
// Although 3 is 1 and 2 combined, the modes are compared as whole values and not tested bit by
// bit.
constexpr int kLockReadWrite = 3;

// A flat texture with room for one open lock at a time, because it remembers a single lock mode.
// Whether a system copy exists depends on the usage flags given to create, and callers of the lock
// methods need not know.
class CTexture : public peru::CObject, public ITexture {
public:
    // Makes nothing on the device yet; until create succeeds the texture pointer is null.
    explicit CTexture(std::shared_ptr<gpu9::Device> device);
    ~CTexture() override;

    int32_t getWidth() const override { return m_nWidth; }
    int32_t getHeight() const override { return m_nHeight; }
    // The pointer handed out stays usable until unlock. An out-parameter the caller does not need
    // may be null.
    void lockForReading(uint8_t** pixels, int32_t* pitch, int32_t* size) override;
    void lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) override;
    void lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) override;
    void unlock() override;
    // The order of the last three numbers differs from CCubeTexture::create, which takes format,
    // usage, levels. They share one type, so the compiler will not notice a mix-up.
    void create(int32_t width, int32_t height, int32_t levelCount, int32_t usageFlags, int32_t formatKind) override;
    int32_t getUsageFlags() const override { return m_nUsageFlags; }
    int32_t getFormatKind() const override { return m_nFormatKind; }
    int32_t getLevelCount() const override { return m_nLevelCount; }

    // create puts a new object here, so a pointer kept from before still holds the old texture
    // alive and should be fetched again.
    const std::shared_ptr<gpu9::Texture>& getD3DTexture() const noexcept { return m_pTexture; }
    // Null for managed textures, which are locked directly.
    const std::shared_ptr<gpu9::Texture>& getSystemMemoryCopy() const noexcept { return m_pSystemCopy; }

private:
    void lockTarget(uint32_t flags, uint8_t** pixels, int32_t* pitch, int32_t* size);
    // Needs both textures and leaves the result in the system copy.
    void copyRenderTarget();

    std::shared_ptr<gpu9::Device> m_pDevice;
    // Starts as reading, so no upload is due before the first lock for writing.
    int m_nLockMode = kLockRead;
    int32_t m_nUsageFlags = 0, m_nFormatKind = 0, m_nWidth = 0, m_nHeight = 0, m_nLevelCount = 0;
    std::shared_ptr<gpu9::Texture> m_pTexture;
    std::shared_ptr<gpu9::Texture> m_pSystemCopy;
};

// The cube keeps no accessors: each one handed out holds the cube, so the last holder frees all.
class CCubeTexture : public peru::CObject, public ICubeTexture {
public:
    // Gives one face of the cube the lock interface of a flat texture. It stores no lock state
    // itself and passes its face number to the cube.
    class CTextureAccessorBridge : public peru::CObject, public ITextureAccessor {
    public:
        CTextureAccessorBridge(CCubeTexture* cube, int32_t face) : m_pCube(cube), m_nFace(face) {}
        void lockForReading(uint8_t** pixels, int32_t* pitch, int32_t* size) override;
        void lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) override;
        void lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) override;
        void unlock() override;

    private:
        peru::P<CCubeTexture> m_pCube;
        int32_t m_nFace;
    };

    explicit CCubeTexture(std::shared_ptr<gpu9::Device> device);
    ~CCubeTexture() override;

    int32_t getWidth() const override { return m_nEdgeLength; }
    int32_t getHeight() const override { return m_nEdgeLength; }
    void create(int32_t edgeLength, int32_t formatKind, int32_t usageFlags, int32_t levelCount) override;
    int32_t getUsageFlags() const override { return m_nUsageFlags; }
    int32_t getFormatKind() const override { return m_nFormatKind; }
    int32_t getEdgeLength() const override { return m_nEdgeLength; }
    peru::P<ITextureAccessor> getFaceAccessor(int32_t face) override;

    const std::shared_ptr<gpu9::CubeTexture>& getD3DTexture() const noexcept { return m_pTexture; }
    const std::shared_ptr<gpu9::CubeTexture>& getSystemMemoryCopy() const noexcept { return m_pSystemCopy; }

private:
    // face must be 0 to 5, as getFaceAccessor guarantees for the accessors it makes.
    void lockFace(int32_t face, int mode, uint32_t flags, uint8_t** pixels, int32_t* pitch, int32_t* size);
    void unlockFace(int32_t face);

    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::CubeTexture> m_pTexture;
    std::shared_ptr<gpu9::CubeTexture> m_pSystemCopy;
    int32_t m_nEdgeLength = 0;
    // One mode per face, indexed by face number; unlockFace uploads only after a mode that writes.
    int m_anLockModes[6] = {kLockRead, kLockRead, kLockRead, kLockRead, kLockRead, kLockRead};
    int32_t m_nUsageFlags = 0, m_nFormatKind = 0;
};

// What vertex and index buffers share: the GPU buffer, its size and its locks.
template <class TInterface, class TGpu>
class TGpuBuffer : public peru::CObject, public TInterface {
public:
    // Holds no GPU buffer until the derived class's create has run.
    explicit TGpuBuffer(std::shared_ptr<gpu9::Device> device) : m_pDevice(std::move(device)) {}

    int32_t getElementSize() const override { return m_nElementSize; }
    int32_t getCount() const override { return m_nCount; }
    // Asks for no discard, so this is the lock for changing part of a buffer while keeping the
    // rest.
    void lock(void** data) override { lockWith(0, data); }
    // A dynamic buffer is written whole: its old contents may go.
    void lockForWriting(void** data) override {
        lockWith(m_nUsageKind == kBufferDynamic ? gpu9::lockFlag::discard : 0, data);
    }
    void unlock() override {
        if (!m_pBuffer) throw CError(gpu9::invalidCall);
        check(m_pBuffer->unlock());
    }

    const std::shared_ptr<TGpu>& getD3DBuffer() const noexcept { return m_pBuffer; }

protected:
    // The first step of create: drops the old buffer and records the new shape. The usage kind
    // must be stored here because lockForWriting later chooses its flag by it.
    void forget(int32_t count, int32_t elementSize, int32_t usageKind) {
        m_pBuffer.reset();
        m_nUsageKind = usageKind;
        m_nCount = count;
        m_nElementSize = elementSize;
    }

    // Shared ownership keeps the device alive as long as a buffer made on it.
    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<TGpu> m_pBuffer;
    int32_t m_nUsageKind = 0, m_nCount = 0, m_nElementSize = 0;

private:
    void lockWith(uint32_t flags, void** data) {
        if (!m_pBuffer) throw CError(gpu9::invalidCall);
        // The address goes through a local, so the caller's pointer is untouched when the lock
        // fails.
        void* p = nullptr;
        check(m_pBuffer->lock(p, flags));
        if (data) *data = p;
    }
};

// Adds only creation to the shared base, since the device call differs from that for indices.
class CVertexBuffer : public TGpuBuffer<IVertexBuffer, gpu9::VertexBuffer> {
public:
    using TGpuBuffer::TGpuBuffer;
    void create(int32_t count, int32_t elementSize, int32_t usageKind) override;
};

// Creation here also has to derive the index format from the element size.
class CIndexBuffer : public TGpuBuffer<IIndexBuffer, gpu9::IndexBuffer> {
public:
    using TGpuBuffer::TGpuBuffer;
    void create(int32_t count, int32_t elementSize, int32_t usageKind) override;
};

}  // namespace m3d::dx9
