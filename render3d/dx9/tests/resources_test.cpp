/*
 * Exercises textures, cube textures, index buffers and vertex buffers through create, lock and
 * unlock. Dynamic and render-target textures keep a copy in system memory next to the device
 * texture, while a texture made with no usage flags has none. A write to a dynamic texture goes
 * into the copy and is uploaded at unlock, so the tests reset the counters and read the number of
 * texture updates to tell whether an upload took place. Locking needs a successful create first;
 * otherwise it throws.
 */
#include "Dx9TestSupport.h"

namespace m3d::dx9 {
namespace {

using test::Rig;

class m3dDx9Resources : public ::testing::Test {
protected:
    Rig rig{4, 4};
};

TEST_F(m3dDx9Resources, ManagedTextureHasNoCopyAndUploadsNothing) {
    peru::P<ITexture> texture = rig.device->createTexture();
    texture->create(3, 2, 1, 0, kFormatARGB);
    auto* dx = peru::tryCast<CTexture>(texture.get());
    ASSERT_NE(dx, nullptr);
    EXPECT_NE(dx->getD3DTexture(), nullptr);
    EXPECT_EQ(dx->getSystemMemoryCopy(), nullptr);
    EXPECT_EQ(texture->getWidth(), 3);
    EXPECT_EQ(texture->getHeight(), 2);
    rig.d3d->resetCounters();
    uint8_t* pixels = nullptr;
    int32_t pitch = 0, size = 0;
    texture->lockForWriting(&pixels, &pitch, &size);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GE(pitch, 3 * 4);
    // The size covers whole rows, padding included: the pitch times the height of 2.
    EXPECT_EQ(size, pitch * 2);
    texture->unlock();
    EXPECT_EQ(rig.counters().of(gpu9::Call::updateTexture), 0u);
}

TEST_F(m3dDx9Resources, DynamicTextureWritesThroughItsCopy) {
    peru::P<ITexture> texture = rig.device->createTexture();
    texture->create(5, 3, 1, kTextureDynamic, kFormatXRGB);
    auto* dx = peru::tryCast<CTexture>(texture.get());
    ASSERT_NE(dx->getSystemMemoryCopy(), nullptr);
    EXPECT_EQ(texture->getUsageFlags(), kTextureDynamic);
    EXPECT_EQ(texture->getFormatKind(), kFormatXRGB);
    EXPECT_EQ(texture->getLevelCount(), 1);
    rig.d3d->resetCounters();
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    texture->lockForWriting(&pixels, &pitch, nullptr);
    EXPECT_GE(pitch, 5 * 4);
    texture->unlock();
    // The upload belongs to the unlock after a write. The count keeps adding up from here: a read
    // lock leaves it at 1, and a read-and-write lock takes it to 2.
    EXPECT_EQ(rig.counters().of(gpu9::Call::updateTexture), 1u);
    // Reading back is no reason to upload.
    texture->lockForReading(&pixels, nullptr, nullptr);
    texture->unlock();
    EXPECT_EQ(rig.counters().of(gpu9::Call::updateTexture), 1u);
    texture->lockForReadingAndWriting(&pixels, nullptr, nullptr);
    texture->unlock();
    EXPECT_EQ(rig.counters().of(gpu9::Call::updateTexture), 2u);
}

TEST_F(m3dDx9Resources, SecondCreateReplacesBothTextures) {
    peru::P<ITexture> texture = rig.device->createTexture();
    texture->create(4, 4, 1, kTextureDynamic, kFormatARGB);
    auto* dx = peru::tryCast<CTexture>(texture.get());
    // Holding the old textures keeps their memory in use, so a new one cannot land at the same
    // address and compare equal by accident.
    const std::shared_ptr<gpu9::Texture> gpu = dx->getD3DTexture(), copy = dx->getSystemMemoryCopy();
    texture->create(8, 2, 1, kTextureRenderTarget, kFormatARGB);
    EXPECT_NE(dx->getD3DTexture(), gpu);
    EXPECT_NE(dx->getSystemMemoryCopy(), copy);
    ASSERT_NE(dx->getSystemMemoryCopy(), nullptr);
    gpu9::SurfaceDesc desc;
    ASSERT_EQ(dx->getD3DTexture()->describeLevel(0, desc), gpu9::ok);
    EXPECT_EQ(desc.width, 8u);
    EXPECT_EQ(desc.height, 2u);
    EXPECT_TRUE(desc.usage & gpu9::usage::renderTarget);
    // With no usage flags the copy made by the earlier create has to go, or later locks could
    // still write to it.
    texture->create(2, 2, 1, 0, kFormatARGB);
    EXPECT_EQ(dx->getSystemMemoryCopy(), nullptr);
}

TEST_F(m3dDx9Resources, UnknownFormatKindIsRefused) {
    peru::P<ITexture> texture = rig.device->createTexture();
    // The refused create leaves the object without a device texture, so the lock below has nothing
    // to lock and throws as well.
    EXPECT_THROW(texture->create(4, 4, 1, 0, 7), CError);
    auto* dx = peru::tryCast<CTexture>(texture.get());
    EXPECT_EQ(dx->getD3DTexture(), nullptr);
    uint8_t* pixels = nullptr;
    EXPECT_THROW(texture->lockForWriting(&pixels, nullptr, nullptr), CError);
}

TEST_F(m3dDx9Resources, RenderTargetReadsTheLastPicture) {
    peru::P<ITexture> texture = rig.device->createTexture();
    texture->create(4, 2, 1, kTextureRenderTarget, kFormatARGB);
    auto* dx = peru::tryCast<CTexture>(texture.get());
    std::shared_ptr<gpu9::Surface> level;
    ASSERT_EQ(dx->getD3DTexture()->surfaceLevel(0, level), gpu9::ok);
    ASSERT_EQ(rig.d3d->setRenderTarget(0, level), gpu9::ok);
    ASSERT_EQ(rig.d3d->setDepthStencil(nullptr), gpu9::ok);
    // Two rounds with different colours: the second fails if a read lock hands back the copy
    // fetched in the first instead of the current picture.
    for (uint32_t colour : {0xFF102030u, 0x80C0D0E0u}) {
        ASSERT_EQ(rig.d3d->clear(gpu9::clearFlag::target, colour, 1.0f, 0), gpu9::ok);
        rig.d3d->resetCounters();
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        texture->lockForReading(&pixels, &pitch, nullptr);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                uint32_t texel = 0;
                std::memcpy(&texel, pixels + y * pitch + x * 4, 4);
                EXPECT_EQ(texel, colour) << x << "," << y;
            }
        texture->unlock();
        // Data flows from the target to the copy here; a read must not send it back up.
        EXPECT_EQ(rig.counters().of(gpu9::Call::updateTexture), 0u);
    }
}

// Counts its own end, to show that the cube and its accessors are freed.
class CCountedCube : public CCubeTexture {
public:
    // The counter is not owned and has to outlive the cube, because the destructor writes to it.
    CCountedCube(std::shared_ptr<gpu9::Device> device, int* destroyed) : CCubeTexture(std::move(device)), m_p(destroyed) {}
    ~CCountedCube() override { ++*m_p; }

private:
    int* m_p;
};

TEST_F(m3dDx9Resources, CubeFacesLockTheirOwnFaces) {
    peru::P<ICubeTexture> cube = rig.device->createCubeTexture();
    cube->create(4, kFormatARGB, kTextureDynamic, 1);
    EXPECT_EQ(cube->getWidth(), 4);
    EXPECT_EQ(cube->getHeight(), 4);
    EXPECT_EQ(cube->getEdgeLength(), 4);
    // Every face gets its own byte, 0x10 to 0x15, through an accessor that is dropped at the end
    // of the round. If two accessors shared a face, the later value would overwrite the earlier
    // one and the second loop would see it.
    for (int face = 0; face < 6; ++face) {
        peru::P<ITextureAccessor> accessor = cube->getFaceAccessor(face);
        uint8_t* pixels = nullptr;
        int32_t pitch = 0, size = 0;
        accessor->lockForWriting(&pixels, &pitch, &size);
        EXPECT_EQ(size, pitch * 4);
        std::memset(pixels, 0x10 + face, size_t(size));
        accessor->unlock();
    }
    // The writes above are left out of the count, so that the zero below speaks for the read locks
    // alone.
    rig.d3d->resetCounters();
    for (int face = 0; face < 6; ++face) {
        peru::P<ITextureAccessor> accessor = cube->getFaceAccessor(face);
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        accessor->lockForReading(&pixels, &pitch, nullptr);
        EXPECT_EQ(pixels[0], 0x10 + face);
        // The last byte of the face: row 3, and within it byte 4 * 4 - 1 = 15.
        EXPECT_EQ(pixels[3 * pitch + 15], 0x10 + face);
        accessor->unlock();
    }
    EXPECT_EQ(rig.counters().of(gpu9::Call::updateTexture), 0u);
    EXPECT_THROW(cube->getFaceAccessor(6), CError);
    EXPECT_THROW(cube->getFaceAccessor(-1), CError);
}

TEST_F(m3dDx9Resources, CubeAndAccessorsAreFreedByTheLastHolder) {
    int destroyed = 0;
    {
        peru::P<CCountedCube> cube = peru::makeObject<CCountedCube>(rig.d3d, &destroyed);
        cube->create(2, kFormatARGB, 0, 1);
        peru::P<ITextureAccessor> accessor = cube->getFaceAccessor(3);
        // Drops the test's own reference. The accessor still holds the cube, so the lock that
        // follows must work.
        cube.reset();
        EXPECT_EQ(destroyed, 0) << "the accessor keeps its cube";
        uint8_t* pixels = nullptr;
        accessor->lockForWriting(&pixels, nullptr, nullptr);
        accessor->unlock();
    }
    EXPECT_EQ(destroyed, 1);
    {
        peru::P<CCountedCube> cube = peru::makeObject<CCountedCube>(rig.d3d, &destroyed);
        // Accessors are asked for and dropped at once. If the cube and its accessors held strong
        // references to each other, the cube would survive this block and the count would stay at
        // 1.
        for (int face = 0; face < 6; ++face) cube->getFaceAccessor(face);
    }
    EXPECT_EQ(destroyed, 2);
}

struct SIndexCase {
    int32_t elementSize;
    gpu9::Format format;
};

// Only an element size of 4 gives 32-bit indices; the others, 1 and 8 included, give 16-bit ones.
// The byte size still follows the element size asked for, so 6 elements of 8 make 48 bytes.
TEST_F(m3dDx9Resources, IndexWidthFollowsTheElementSize) {
    const SIndexCase cases[] = {{2, gpu9::Format::index16}, {4, gpu9::Format::index32}, {1, gpu9::Format::index16},
                                {8, gpu9::Format::index16}};
    for (const SIndexCase& c : cases) {
        peru::P<IIndexBuffer> buffer = rig.device->createIndexBuffer();
        buffer->create(6, c.elementSize, kBufferDynamic);
        auto* dx = peru::tryCast<CIndexBuffer>(buffer.get());
        ASSERT_NE(dx->getD3DBuffer(), nullptr);
        EXPECT_EQ(dx->getD3DBuffer()->format(), c.format) << c.elementSize;
        EXPECT_EQ(dx->getD3DBuffer()->size(), uint32_t(6 * c.elementSize));
        EXPECT_EQ(buffer->getCount(), 6);
        EXPECT_EQ(buffer->getElementSize(), c.elementSize);
    }
}

TEST_F(m3dDx9Resources, BuffersKeepWhatIsWritten) {
    for (int32_t usage : {0, kBufferDynamic}) {
        peru::P<IVertexBuffer> buffer = rig.device->createVertexBuffer();
        buffer->create(3, 12, usage);
        void* data = nullptr;
        buffer->lockForWriting(&data);
        // Three elements of 12 bytes are 36 bytes; the check below reads the last one, at offset
        // 35.
        std::memset(data, 0x5A, 36);
        buffer->unlock();
        buffer->lock(&data);
        EXPECT_EQ(static_cast<uint8_t*>(data)[35], 0x5A);
        buffer->unlock();
    }
}

TEST_F(m3dDx9Resources, BadBufferSizesAreRefused) {
    peru::P<IVertexBuffer> buffer = rig.device->createVertexBuffer();
    EXPECT_THROW(buffer->create(0, 12, 0), CError);
    EXPECT_THROW(buffer->create(-1, 12, 0), CError);
    // The product is close to 2 to the power of 62, so a size computed in 32 bits would wrap round
    // to a small number and pass.
    EXPECT_THROW(buffer->create(0x7FFFFFFF, 0x7FFFFFFF, 0), CError);
    void* data = nullptr;
    // None of the refused calls may leave a buffer behind, so there is still nothing to lock.
    EXPECT_THROW(buffer->lock(&data), CError);
}

}  // namespace
}  // namespace m3d::dx9
