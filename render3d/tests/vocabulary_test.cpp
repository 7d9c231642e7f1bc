/*
 * Checks the small helpers and value types used for drawing: rounding to a power of two, unpacking
 * colours, stream names, the view onto a texture and the clear settings. Stream names are
 * recognised by address and not by text, so a caller has to pass one of the constants or a pointer
 * from getTextureStreamName.
 */
#include <gtest/gtest.h>

#include <string>

#include "render3d/GpuResources.h"
#include "render3d/Vocabulary.h"

namespace {

// Zero and negative values give 1, and exact powers of two stay as they are. The result is
// unsigned because the largest input, 0x7FFFFFFF, rounds up to 0x80000000, which an int32_t cannot
// hold.
TEST(NextPowerOfTwo, RoundsUp) {
    const struct {
        int32_t value;
        uint32_t expected;
    } cases[] = {{1, 1},       {2, 2},       {3, 4},           {512, 512},       {513, 1024},
                 {720, 1024},  {0, 1},       {-5, 1},          {1 << 29, 1u << 29}, {(1 << 29) + 1, 1u << 30},
                 {1 << 30, 1u << 30},        {0x7FFFFFFF, 0x80000000u}};
    for (const auto& c : cases) EXPECT_EQ(m3d::nextPowerOfTwo(c.value), c.expected) << c.value;
}

TEST(ColourToFloat4, LowestByteFirst) {
    // The lowest byte, 0x80, becomes element 0 as 128 / 255 = 0.50196, and the highest, 0xFF,
    // becomes element 3 as 1. In the second colour the byte 0x33 gives 51 / 255 = 0.2.
    const auto f = m3d::colourToFloat4(0xFF000080u);
    EXPECT_NEAR(f[0], 0.50196f, 1e-5f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 1.0f);
    const auto g = m3d::colourToFloat4(0x00FF3300u);
    EXPECT_EQ(g[0], 0.0f);
    EXPECT_NEAR(g[1], 0.2f, 1e-6f);
    EXPECT_EQ(g[2], 1.0f);
    EXPECT_EQ(g[3], 0.0f);
}

TEST(StreamNames, ComponentCountsByConstant) {
    const struct {
        const char* name;
        int count;
    } cases[] = {{m3d::kStreamXYZ, 3}, {m3d::kStreamNormal, 3}, {m3d::kStreamXYZW, 4},
                 {m3d::kStreamColor, 1}, {nullptr, 0}, {"vertex.whatever", 0}};
    // Null and unknown names count 0 components, and a colour stream counts 1, not 4.
    for (const auto& c : cases) EXPECT_EQ(m3d::getStreamComponentCount(c.name), c.count);
    for (int i = 0; i < m3d::kTextureStreamCount; ++i) {
        const char* name = m3d::getTextureStreamName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), "vertex.texture[" + std::to_string(i) + "]");
        EXPECT_EQ(m3d::getStreamComponentCount(name), 2);
        EXPECT_FALSE(m3d::isColorStream(name));
    }
    EXPECT_TRUE(m3d::isColorStream(m3d::kStreamColor));
}

TEST(StreamNames, SameTextElsewhereIsNoStreamName) {
    // Copies in writable buffers: their addresses differ from the constants'.
    char xyz[] = "vertex.xyz";
    char colour[] = "vertex.color[0].rgba";
    char texture[] = "vertex.texture[0]";
    // Shows that the text is equal, so the zero counts below can only come from the different
    // address.
    EXPECT_EQ(std::string(m3d::kStreamXYZ), xyz);
    EXPECT_EQ(m3d::getStreamComponentCount(xyz), 0);
    EXPECT_EQ(m3d::getStreamComponentCount(texture), 0);
    EXPECT_FALSE(m3d::isColorStream(colour));
}

TEST(StreamNames, TextureNameOutsideTheStages) {
    EXPECT_EQ(m3d::getTextureStreamName(8), nullptr);
    EXPECT_EQ(m3d::getTextureStreamName(-1), nullptr);
    // Asking twice must give the same address, since the address is what identifies the stream.
    EXPECT_EQ(m3d::getTextureStreamName(7), m3d::getTextureStreamName(7));
}

// Its size, 256 by 128, differs from the 200 by 100 given to the view, so the view's reported size
// can only be its own rectangle.
class CTestTexture : public m3d::IBaseTexture, public peru::CObject {
public:
    int32_t getWidth() const override { return 256; }
    int32_t getHeight() const override { return 128; }
};

TEST(VirtualTexture, HoldsItsTexture) {
    peru::P<CTestTexture> texture = peru::makeObject<CTestTexture>();
    {
        // The view holds a reference for as long as it lives: the count is 2 inside this block and
        // falls back to 1 once the view is gone.
        peru::P<m3d::CVirtualTexture> view = peru::makeObject<m3d::CVirtualTexture>(texture.get(), 1, 2, 200, 100);
        EXPECT_EQ(texture->getRefCount(), 2);
        EXPECT_EQ(view->getTexture().get(), texture.get());
        EXPECT_EQ(view->getLeft(), 1);
        EXPECT_EQ(view->getTop(), 2);
        EXPECT_EQ(view->getWidth(), 200);
        EXPECT_EQ(view->getHeight(), 100);
    }
    EXPECT_EQ(texture->getRefCount(), 1);
    m3d::CVirtualTexture empty;
    EXPECT_FALSE(empty.getTexture());
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
}

TEST(ClearInstructions, Defaults) {
    // The two flags are separate bits that combine to 3. Colour and depth are not passed, so they
    // keep their defaults, zeros and 1.
    m3d::CClearInstructions clear(m3d::CClearInstructions::kClearColour | m3d::CClearInstructions::kClearDepth);
    EXPECT_EQ(clear.m_nFlags, 3u);
    for (float c : clear.m_afColour) EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(clear.m_dDepth, 1.0);
}

}  // namespace
