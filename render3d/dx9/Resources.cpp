/*
 * Creates textures, cube textures and buffers on the device and gives callers memory to read or
 * fill. A texture that is dynamic or a render target lives in GPU memory with a twin in system
 * memory: locks work on the twin, and unlocking after a write uploads it. Other textures are
 * managed and locked directly. The mode stored by a lock decides what the next unlock does, so a
 * lock must be closed before the same texture or face is locked again. create has to come first,
 * since locks throw invalidCall while there is no resource.
 */
#include "render3d/dx9/Resources.h"

#include <limits>

namespace m3d::dx9 {

namespace {

// A kind other than the two known ones throws before anything is created on the device.
gpu9::Format formatOfKind(int32_t kind) {
    if (kind == kFormatARGB) return gpu9::Format::argb8;
    if (kind == kFormatXRGB) return gpu9::Format::xrgb8;
    throw CError(gpu9::invalidCall);
}

// The two flags are independent and may be combined; with neither set the result is 0, which goes
// with the managed pool in the create methods.
uint32_t usageOfFlags(int32_t flags) {
    uint32_t usage = 0;
    if (flags & kTextureDynamic) usage |= gpu9::usage::dynamic;
    if (flags & kTextureRenderTarget) usage |= gpu9::usage::renderTarget;
    return usage;
}

// Null out-pointers are skipped. The size counts whole rows as laid out in memory, padding
// included: a pitch of 512 and a height of 10 give 5120 bytes however narrow the picture is, so
// callers must step from row to row by the pitch.
void report(const gpu9::LockedRect& rect, uint32_t height, uint8_t** pixels, int32_t* pitch, int32_t* size) {
    if (pixels) *pixels = static_cast<uint8_t*>(rect.bits);
    if (pitch) *pitch = rect.pitch;
    if (size) *size = rect.pitch * static_cast<int32_t>(height);
}

// Bytes of count elements, refused when they do not fit the device's 32-bit sizes.
uint32_t bufferBytes(int32_t count, int32_t elementSize) {
    // Checked before the casts below, where a negative number would turn into a huge unsigned one.
    if (count <= 0 || elementSize <= 0) throw CError(gpu9::invalidCall);
    // Widened before multiplying: 70000 elements of 70000 bytes make 4900000000, which is refused,
    // while a 32-bit product would wrap to 605032704 and pass.
    const uint64_t bytes = uint64_t(count) * uint64_t(elementSize);
    if (bytes > std::numeric_limits<uint32_t>::max()) throw CError(gpu9::invalidCall);
    return static_cast<uint32_t>(bytes);
}

}  // namespace

// ---- CTexture ----

CTexture::CTexture(std::shared_ptr<gpu9::Device> device) : m_pDevice(std::move(device)) {}
CTexture::~CTexture() = default;

// Calling it again replaces the texture. The old one is dropped first, so after a refused format
// or size the object holds no texture and locking it throws.
void CTexture::create(int32_t width, int32_t height, int32_t levelCount, int32_t usageFlags, int32_t formatKind) {
    m_pTexture.reset();
    m_pSystemCopy.reset();
    const uint32_t usage = usageOfFlags(usageFlags);
    const gpu9::Format format = formatOfKind(formatKind);
    // Direct3D 9 allows neither dynamic textures nor render targets in the managed pool, so either
    // flag moves the texture to GPU memory and calls for a system copy to lock.
    const bool defaultPool = (usageFlags & (kTextureDynamic | kTextureRenderTarget)) != 0;
    m_nUsageFlags = usageFlags;
    m_nFormatKind = formatKind;
    m_nWidth = width;
    m_nHeight = height;
    m_nLevelCount = levelCount;
    if (width <= 0 || height <= 0) throw CError(gpu9::invalidCall);
    std::shared_ptr<gpu9::Texture> texture;
    check(m_pDevice->createTexture(uint32_t(width), uint32_t(height), 1, usage, format,
                                   defaultPool ? gpu9::Pool::gpu : gpu9::Pool::managed, texture));
    // Stored only after check has passed, so a failed creation leaves the member null.
    m_pTexture = std::move(texture);
    if (defaultPool) {
        std::shared_ptr<gpu9::Texture> copy;
        check(m_pDevice->createTexture(uint32_t(width), uint32_t(height), 0, gpu9::usage::dynamic, format,
                                       gpu9::Pool::systemMemory, copy));
        m_pSystemCopy = std::move(copy);
    }
}

// Brings what the GPU has drawn into the system copy. Both textures must exist, which the callers
// test; create gave them the same size and format, as the device requires for this transfer.
void CTexture::copyRenderTarget() {
    std::shared_ptr<gpu9::Surface> from, to;
    check(m_pTexture->surfaceLevel(0, from));
    check(m_pSystemCopy->surfaceLevel(0, to));
    check(m_pDevice->readRenderTarget(*from, *to));
}

void CTexture::lockTarget(uint32_t flags, uint8_t** pixels, int32_t* pitch, int32_t* size) {
    // The system copy comes first where there is one; a managed texture is locked itself. unlock
    // repeats this choice and must keep matching it.
    gpu9::Texture* target = m_pSystemCopy ? m_pSystemCopy.get() : m_pTexture.get();
    if (!target) throw CError(gpu9::invalidCall);
    gpu9::LockedRect rect;
    check(target->lockRect(0, rect, flags));
    report(rect, uint32_t(m_nHeight), pixels, pitch, size);
}

void CTexture::lockForReading(uint8_t** pixels, int32_t* pitch, int32_t* size) {
    m_nLockMode = kLockRead;
    // Drawing changes only the GPU texture, so without this step the caller would read stale
    // pixels from the system copy. A texture that is merely dynamic skips it, because writes
    // through these locks pass through the copy anyway.
    if ((m_nUsageFlags & kTextureRenderTarget) && m_pSystemCopy) copyRenderTarget();
    lockTarget(0, pixels, pitch, size);
}

void CTexture::lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) {
    m_nLockMode = kLockReadWrite;
    // The caller may change just some pixels, and unlock uploads from the copy, so the copy must
    // hold the drawn picture first.
    if ((m_nUsageFlags & kTextureRenderTarget) && m_pSystemCopy) copyRenderTarget();
    lockTarget(0, pixels, pitch, size);
}

void CTexture::lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) {
    m_nLockMode = kLockWrite;
    // No picture is fetched back here, even for a render target, and a dynamic texture is locked
    // with discard. The caller must therefore write the pixels it needs and not rely on the old
    // ones.
    lockTarget((m_nUsageFlags & kTextureDynamic) ? gpu9::lockFlag::discard : 0, pixels, pitch, size);
}

void CTexture::unlock() {
    gpu9::Texture* target = m_pSystemCopy ? m_pSystemCopy.get() : m_pTexture.get();
    if (!target) throw CError(gpu9::invalidCall);
    check(target->unlockRect(0));
    // After a read the two textures already agree and nothing is uploaded. A managed texture has
    // no system copy, and the runtime moves its data to the GPU itself.
    if ((m_nLockMode == kLockWrite || m_nLockMode == kLockReadWrite) && m_pSystemCopy) {
        check(m_pTexture->addDirtyRect());
        check(m_pDevice->updateTexture(*m_pSystemCopy, *m_pTexture));
    }
}

// ---- CCubeTexture ----

CCubeTexture::CCubeTexture(std::shared_ptr<gpu9::Device> device) : m_pDevice(std::move(device)) {}
CCubeTexture::~CCubeTexture() = default;

// The rules for pool and system copy are those of CTexture::create, but the level count is passed
// on to both textures. Zero is allowed and asks Direct3D for the full mip chain; a negative count
// is refused, as -1 would become 4294967295 in the cast.
void CCubeTexture::create(int32_t edgeLength, int32_t formatKind, int32_t usageFlags, int32_t levelCount) {
    m_pTexture.reset();
    m_pSystemCopy.reset();
    const uint32_t usage = usageOfFlags(usageFlags);
    const gpu9::Format format = formatOfKind(formatKind);
    const bool defaultPool = (usageFlags & (kTextureDynamic | kTextureRenderTarget)) != 0;
    m_nUsageFlags = usageFlags;
    m_nFormatKind = formatKind;
    m_nEdgeLength = edgeLength;
    if (edgeLength <= 0 || levelCount < 0) throw CError(gpu9::invalidCall);
    std::shared_ptr<gpu9::CubeTexture> texture;
    check(m_pDevice->createCubeTexture(uint32_t(edgeLength), uint32_t(levelCount), usage, format,
                                       defaultPool ? gpu9::Pool::gpu : gpu9::Pool::managed, texture));
    m_pTexture = std::move(texture);
    if (defaultPool) {
        std::shared_ptr<gpu9::CubeTexture> copy;
        check(m_pDevice->createCubeTexture(uint32_t(edgeLength), uint32_t(levelCount), gpu9::usage::dynamic, format,
                                           gpu9::Pool::systemMemory, copy));
        m_pSystemCopy = std::move(copy);
    }
}

peru::P<ITextureAccessor> CCubeTexture::getFaceAccessor(int32_t face) {
    // The one range check for faces: lockFace and unlockFace index the array of lock modes with
    // this number unchecked.
    if (face < 0 || face > 5) throw CError(gpu9::invalidCall);
    // A new accessor is made on each call. Accessors of the same face share that face's lock mode,
    // which lives in the cube.
    return peru::makeObject<CTextureAccessorBridge>(this, face);
}

void CCubeTexture::lockFace(int32_t face, int mode, uint32_t flags, uint8_t** pixels, int32_t* pitch, int32_t* size) {
    gpu9::CubeTexture* target = m_pSystemCopy ? m_pSystemCopy.get() : m_pTexture.get();
    if (!target) throw CError(gpu9::invalidCall);
    // Kept per face, so one face can be open for reading while another is being written.
    m_anLockModes[face] = mode;
    gpu9::LockedRect rect;
    check(target->lockRect(gpu9::CubeFace(face), 0, rect, flags));
    report(rect, uint32_t(m_nEdgeLength), pixels, pitch, size);
}

void CCubeTexture::unlockFace(int32_t face) {
    gpu9::CubeTexture* target = m_pSystemCopy ? m_pSystemCopy.get() : m_pTexture.get();
    if (!target) throw CError(gpu9::invalidCall);
    check(target->unlockRect(gpu9::CubeFace(face), 0));
    // The mode left by this face's last lock, whichever accessor made it.
    const int mode = m_anLockModes[face];
    if ((mode == kLockWrite || mode == kLockReadWrite) && m_pSystemCopy) {
        check(m_pTexture->addDirtyRect(gpu9::CubeFace(face)));
        check(m_pDevice->updateTexture(*m_pSystemCopy, *m_pTexture));
    }
}

void CCubeTexture::CTextureAccessorBridge::lockForReading(uint8_t** pixels, int32_t* pitch, int32_t* size) {
    // Reading leaves nothing to upload: the face counts as read-only again once locked.
    m_pCube->lockFace(m_nFace, kLockReadWrite, 0, pixels, pitch, size);
    m_pCube->m_anLockModes[m_nFace] = kLockRead;
}

void CCubeTexture::CTextureAccessorBridge::lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) {
    m_pCube->lockFace(m_nFace, kLockReadWrite, 0, pixels, pitch, size);
}

void CCubeTexture::CTextureAccessorBridge::lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) {
    // The same choice as for flat textures: discard lets the old pixels of a dynamic cube go, so
    // the face has to be written anew.
    const uint32_t flags = (m_pCube->m_nUsageFlags & kTextureDynamic) ? gpu9::lockFlag::discard : 0;
    m_pCube->lockFace(m_nFace, kLockWrite, flags, pixels, pitch, size);
}

void CCubeTexture::CTextureAccessorBridge::unlock() { m_pCube->unlockFace(m_nFace); }

// ---- buffers ----

void CVertexBuffer::create(int32_t count, int32_t elementSize, int32_t usageKind) {
    // Runs before the size check, so a create that throws leaves no buffer behind and later locks
    // throw instead of reaching the old one.
    forget(count, elementSize, usageKind);
    const bool dynamic = usageKind == kBufferDynamic;
    std::shared_ptr<gpu9::VertexBuffer> buffer;
    check(m_pDevice->createVertexBuffer(bufferBytes(count, elementSize), dynamic ? gpu9::usage::dynamic : 0,
                                        dynamic ? gpu9::Pool::systemMemory : gpu9::Pool::managed, buffer));
    m_pBuffer = std::move(buffer);
}

void CIndexBuffer::create(int32_t count, int32_t elementSize, int32_t usageKind) {
    forget(count, elementSize, usageKind);
    const bool dynamic = usageKind == kBufferDynamic;
    std::shared_ptr<gpu9::IndexBuffer> buffer;
    // An element size of 4 selects 32-bit indices and other sizes 16-bit ones, so callers should
    // pass 2 or 4.
    check(m_pDevice->createIndexBuffer(bufferBytes(count, elementSize), dynamic ? gpu9::usage::dynamic : 0,
                                       elementSize == 4 ? gpu9::Format::index32 : gpu9::Format::index16,
                                       dynamic ? gpu9::Pool::systemMemory : gpu9::Pool::managed, buffer));
    m_pBuffer = std::move(buffer);
}

}  // namespace m3d::dx9
