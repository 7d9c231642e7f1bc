/*
 * Exercises the resource store with real files in a scratch folder and a render device that keeps
 * textures and buffers in memory, where their bytes can be read. A test writes its files, creates
 * a store on the folder, attaches the device and asks for resources by name. What the device
 * recorded, such as shader loads and texture size requests, then shows what the store did. Asking
 * twice for one name and comparing the pointers shows which resources are shared.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "render3d/FontCache.h"
#include "render3d/ResourceStore.h"
#include "render3d/tests/MemoryRenderDevice.h"

namespace m3d {
namespace {

namespace fs = std::filesystem;
using test::CMemoryBuffer;
using test::CMemoryRenderDevice;
using test::CMemoryTexture;

// A folder of its own for each test, removed afterwards.
class CScratch {
public:
    // Must run inside a test, since current_test_info() is null otherwise; as a fixture member it
    // does. The process id and test name keep parallel runs apart, and leftovers under the same
    // name are removed first.
    CScratch() {
        m_path = fs::temp_directory_path() /
                 ("m3d_store_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~CScratch() { fs::remove_all(m_path); }
    // Ends in a slash because the tests join it directly with relative names.
    std::string folder() const { return m_path.string() + "/"; }
    // Creates the folders in between, so a name such as fx/blur.psh works. The stream closes
    // within its statement, so the file is complete when its path is returned.
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path file = m_path / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

private:
    fs::path m_path;
};

// A store that records every existence check.
class CProbingStore : public CResourceStore {
public:
    using CResourceStore::CResourceStore;
    std::vector<std::string> m_probes;

protected:
    // Records the path and then asks the real file system, so lookups behave as in the base class
    // while their order becomes visible.
    bool exists(const std::string& path) override {
        m_probes.push_back(path);
        return CResourceStore::exists(path);
    }
};

// Writes a width x height BMP of one colour (bytes B, G, R), bottom-up rows.
std::string bmpBytes(int width, int height, uint8_t blue = 0, uint8_t green = 0, uint8_t red = 255) {
    // Rows are padded to four bytes: width 6 gives 18 bytes of pixels and 20 per row.
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t imageBytes = uint32_t(rowBytes * height);
    // Zero filling takes care of the row padding and of the header fields that are not set below.
    std::string out(54 + imageBytes, '\0');
    // Copies the number in the machine's byte order, so the header comes out right on
    // little-endian machines, as BMP requires.
    auto put32 = [&out](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    auto put16 = [&out](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char* p = &out[54 + size_t(y) * rowBytes + size_t(x) * 3];
            p[0] = char(blue);
            p[1] = char(green);
            p[2] = char(red);
        }
    return out;
}

// The fixture is built anew for each test, so files and the device's records never carry over.
class m3dResourceStore : public ::testing::Test {
protected:
    CScratch scratch;
    peru::P<CMemoryRenderDevice> device = peru::makeObject<CMemoryRenderDevice>();
};

TEST_F(m3dResourceStore, SearchFoldersAndLookupOrder) {
    // Without a folder the program's own folder is searched after the current one.
    auto plain = peru::makeObject<CResourceStore>();
    ASSERT_EQ(plain->getSearchFolders().size(), 2u);
    EXPECT_EQ(plain->getSearchFolders()[0], "");
    EXPECT_EQ(plain->getSearchFolders()[1].back(), '/');

    auto store = peru::makeObject<CProbingStore>("/res/");
    store->setRenderDevice(device.get());
    try {
        store->getPixelShader("fx/blur", false);
        FAIL() << "no such shader";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.getPath(), "fx/blur");
    }
    // The extension is the outer loop: .psh is tried in both folders before .cpsh is tried at all.
    // With a folder given, the search covers it and the current folder. The error carries the name
    // as asked for, not one of the paths tried.
    const std::vector<std::string> expected{"/res/fx/blur.psh", "fx/blur.psh", "/res/fx/blur.cpsh", "fx/blur.cpsh"};
    EXPECT_EQ(store->m_probes, expected);

    // Only '/' separates; a backslash is part of the name.
    EXPECT_EQ(CResourceStore::toLocalPath("shaders\\x"), "shaders\\x");
}

TEST_F(m3dResourceStore, FileNamesBypassTheSearchFolders) {
    const std::string path = scratch.write("x/y.psh", "void main() {}");
    auto store = peru::makeObject<CProbingStore>(scratch.folder());
    // The path already begins with a slash, so the name has three after the colon.
    EXPECT_EQ(CResourceStore::toLocalPath("file://" + path), path);
    EXPECT_EQ(CResourceStore::toLocalPath("file://" + scratch.folder() + "a%20b"), scratch.folder() + "a b");
    EXPECT_EQ(store->resolvePath("file://" + path), path);
    const std::vector<std::string> probes{path};
    // Exactly one check, of the path itself. It has to be compared here, before the calls below
    // add their own probes.
    EXPECT_EQ(store->m_probes, probes);
    // A missing file gives an empty string from resolvePath, not an exception.
    EXPECT_EQ(store->resolvePath("file://" + scratch.folder() + "none"), "");
    EXPECT_EQ(store->resolvePath("x/y.psh"), path);
}

TEST_F(m3dResourceStore, ShadersAreLoadedOnceAndShared) {
    scratch.write("fx/blur.psh", "pixel");
    scratch.write("fx/plain.cvsh", "vertex");
    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(device.get());
    peru::P<IPixelShader> first = store->getPixelShader("fx/blur", false);
    peru::P<IPixelShader> second = store->getPixelShader("fx/blur", false);
    EXPECT_EQ(first.get(), second.get());
    ASSERT_EQ(device->m_loads.size(), 1u);
    EXPECT_EQ(device->m_loads[0], scratch.folder() + "fx/blur.psh");

    // A reload reads the file again into the same shader object.
    EXPECT_EQ(store->getPixelShader("fx/blur", true).get(), first.get());
    EXPECT_EQ(device->m_loads.size(), 2u);

    scratch.write("fx/sharp.cpsh", "pixel");
    peru::P<IShaderProgram> a = store->getShaderProgram("fx/plain", "fx/blur", false);
    peru::P<IShaderProgram> b = store->getShaderProgram("fx/plain", "fx/sharp", false);
    // Programs are told apart by the pair of names, while the vertex shader behind both is one
    // object.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getVertexShader().get(), b->getVertexShader().get());
    EXPECT_EQ(a->getPixelShader().get(), first.get());
    EXPECT_EQ(store->getShaderProgram("fx/plain", "fx/blur", false).get(), a.get());
    // blur twice, plain once, sharp once.
    EXPECT_EQ(device->m_loads.size(), 4u);
}

TEST_F(m3dResourceStore, TextureSizes) {
    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(device.get());
    // asked is the size the store requests from the device, outW and outH the device's answer.
    // With flags 0 the store asks for 300 x 200 and the device itself makes that 512 x 256. With
    // 3, both flags, rounding gives 512 x 256 and squaring 512 x 512. Squaring comes after the
    // maximum, so a limit of 128 x 64 ends as 128 x 128. A maximum of 128 x 0 has no effect: both
    // values must be set.
    struct Case {
        int32_t w, h, maxW, maxH, flags, outW, outH;
        std::pair<uint32_t, uint32_t> asked;
    } cases[] = {
        {300, 200, 0, 0, 3, 512, 512, {512, 512}},
        {300, 200, 0, 0, 0, 512, 256, {300, 200}},
        {300, 200, 0, 0, kSizeSquare, 512, 512, {300, 300}},
        {300, 200, 128, 64, kSizePowerOfTwo, 128, 64, {128, 64}},
        {300, 200, 128, 64, 3, 128, 128, {128, 128}},
        {300, 200, 128, 0, kSizePowerOfTwo, 512, 256, {512, 256}},
    };
    for (const Case& c : cases) {
        device->m_sizeRequests.clear();
        int32_t w = 0, h = 0;
        store->computeTextureSize(c.w, c.h, c.maxW, c.maxH, c.flags, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " flags " << c.flags;
        ASSERT_EQ(device->m_sizeRequests.size(), 1u);
        EXPECT_EQ(device->m_sizeRequests[0], c.asked);
    }
}

TEST_F(m3dResourceStore, TexturesFromPictures) {
    const std::string path = scratch.write("red.bmp", bmpBytes(6, 4));
    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(device.get());
    peru::P<IImageReader> reader = CResourceStore::createImageReader(path);
    peru::P<CVirtualTexture> texture = store->getTexture(reader.get(), "red", 0, false, 0, 0);
    // The virtual texture reports the picture's size, 6 x 4, while the texture behind it is
    // rounded up to 8 x 4.
    EXPECT_EQ(texture->getWidth(), 6);
    EXPECT_EQ(texture->getHeight(), 4);
    peru::P<IBaseTexture> base = texture->getTexture();
    auto* memory = peru::tryCast<CMemoryTexture>(base.get());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->m_nWidth, 8);
    EXPECT_EQ(memory->m_nHeight, 4);
    EXPECT_EQ(memory->m_pixels[2], 255);  // red
    EXPECT_EQ(store->getTexture(reader.get(), "red", 0, false, 0, 0).get(), texture.get());

    // A maximum below the picture: the picture is scaled into the texture, never past it.
    const std::string big = scratch.write("big.bmp", bmpBytes(40, 20));
    peru::P<IImageReader> bigReader = CResourceStore::createImageReader(big);
    peru::P<CVirtualTexture> small = store->getTexture(bigReader.get(), "big", 0, false, 16, 16);
    peru::P<IBaseTexture> smallBase = small->getTexture();
    EXPECT_EQ(smallBase->getWidth(), 16);
    EXPECT_EQ(smallBase->getHeight(), 16);
    // 40 x 20 is scaled by 0.4 to 16 x 8, which keeps its proportions and leaves the lower half of
    // the 16 x 16 texture unused.
    EXPECT_EQ(small->getWidth(), 16);
    EXPECT_EQ(small->getHeight(), 8);
    auto* smallMemory = peru::tryCast<CMemoryTexture>(smallBase.get());
    // The red byte of the last picture pixel, x = 15 in row 7, and then that of the first pixel in
    // row 8, below the picture, which must still be 0.
    EXPECT_EQ(smallMemory->m_pixels[(7 * 16 + 15) * 4 + 2], 255);
    EXPECT_EQ(smallMemory->m_pixels[(8 * 16) * 4 + 2], 0);

    peru::P<IImage> image = CResourceStore::loadImage(path);
    EXPECT_EQ(image->getWidth(), 6);
    EXPECT_EQ(image->getHeight(), 4);
}

TEST_F(m3dResourceStore, ImageReadersByExtension) {
    // No such file exists, so creating a reader goes by the name alone.
    EXPECT_TRUE(peru::tryCast<CBMPImageReader>(CResourceStore::createImageReader("/a/b.bmp").get()));
    EXPECT_TRUE(peru::tryCast<CPNGImageReader>(CResourceStore::createImageReader("/a/b.png").get()));
    // The extension must be in lower case. /a.bmp/b.bmp is refused although it ends in .bmp, so a
    // dot in a folder name counts as well.
    for (const char* refused : {"/a/b.BMP", "/a.bmp/b.bmp", "/a/b.jpg", "/a/b"})
        EXPECT_THROW(CResourceStore::createImageReader(refused), CFileError) << refused;
    const std::vector<std::string> extensions{".png", ".bmp"};
    EXPECT_EQ(CResourceStore::getImageExtensions(), extensions);
}

TEST_F(m3dResourceStore, CubeMaps) {
    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(device.get());
    for (const char* face : {"px", "nx", "py", "ny", "pz", "nz"}) scratch.write(std::string("sky/") + face + ".bmp", bmpBytes(4, 4));
    peru::P<CVirtualTexture> sky = store->getCubeTexture("sky", 0, false, 0, 0);
    EXPECT_EQ(sky->getWidth(), 4);
    // A bare pointer: the P returned by getTexture ends with this statement, and the lines below
    // rely on sky keeping the cube alive.
    auto* cube = peru::tryCast<test::CMemoryCube>(sky->getTexture().get());
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->m_nEdge, 4);
    // The last face has pixels too, so the loading did not stop early.
    EXPECT_EQ(cube->m_faces[5]->m_pixels[2], 255);

    // Only the nx side differs from the 8 x 8 others. At 8 x 4 it is both oblong and unlike its
    // neighbours, and the message has to be the one about being square, so that check comes before
    // the comparison between sides.
    struct Case {
        const char* nx;
        const char* message;
    } cases[] = {
        {"mixed", "All Cube Map Sides must have the same width and height!"},
        {"oblong", "Cube Map Sides must be of equal width and height!"},
    };
    for (const Case& c : cases) {
        const std::string name = c.nx;
        for (const char* face : {"px", "py", "ny", "pz", "nz"}) scratch.write(name + "/" + face + ".bmp", bmpBytes(8, 8));
        scratch.write(name + "/nx.bmp", name == "mixed" ? bmpBytes(4, 4) : bmpBytes(8, 4));
        try {
            store->getCubeTexture(name, 0, false, 0, 0);
            FAIL() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(store->getCubeTexture("nothing", 0, false, 0, 0), CFileError);
}

TEST_F(m3dResourceStore, RectangleStreams) {
    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(device.get());
    // Reads the buffer back as floats, four bytes each. The buffer must come from the memory
    // device, as the cast result is used unchecked.
    auto floats = [](IVertexBuffer* buffer) {
        auto* memory = peru::tryCast<CMemoryBuffer>(buffer);
        std::vector<float> out;
        for (size_t i = 0; i < memory->m_data.size() / 4; ++i) out.push_back(memory->at<float>(i));
        return out;
    };
    peru::P<IVertexBuffer> vertices = store->getRectStream("rect.vertex", false);
    // Four corners of x, y, z in the order right bottom, left bottom, right top, left top. The
    // other streams follow the same order, one element per corner.
    EXPECT_EQ(floats(vertices.get()), (std::vector<float>{1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0}));
    EXPECT_EQ(vertices->getElementSize(), 12);
    EXPECT_EQ(store->getRectStream("rect.vertex", false).get(), vertices.get());
    EXPECT_EQ(floats(store->getRectStream("rect.normal", false).get()),
              (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    peru::P<IVertexBuffer> texCoords = store->getRectStream("rect.texcoord[width=0.500000;height=0.250000]", false);
    // Width goes to the right corners and height to the bottom ones, so the second coordinate
    // grows downwards. Without parameters both are 1.
    EXPECT_EQ(floats(texCoords.get()), (std::vector<float>{0.5f, 0.25f, 0, 0.25f, 0.5f, 0, 0, 0}));
    EXPECT_EQ(texCoords->getElementSize(), 8);
    EXPECT_EQ(floats(store->getRectStream("rect.texcoord", false).get()), (std::vector<float>{1, 1, 0, 1, 1, 0, 0, 0}));
    peru::P<IVertexBuffer> colours = store->getRectStream("rect.color.rgba[alpha=0.5]", false);
    auto* memory = peru::tryCast<CMemoryBuffer>(colours.get());
    // Four corners of four bytes, all 128: half of 255 is 127.5, and the alpha value goes into the
    // colour bytes as well.
    EXPECT_EQ(memory->m_data, std::vector<uint8_t>(16, 128));
    EXPECT_EQ(colours->getElementSize(), 4);
    // An unknown name, or a texcoord with only one of its two parameters, gives a null pointer
    // instead of an exception.
    EXPECT_FALSE(store->getRectStream("rect.unknown", false));
    EXPECT_FALSE(store->getRectStream("rect.texcoord[width=1]", false));
}

TEST_F(m3dResourceStore, FontDescriptions) {
    struct Case {
        std::u16string description;
        std::u16string face;
        int32_t height, weight;
    } cases[] = {
        {u"Arial[size=20;weight=700]", u"Arial", -27, 700},
        {u"Arial", u"Arial", -16, 400},
        {u"Liberation Serif[weight=300]", u"Liberation Serif", -16, 300},
        {u"Arial[size=9]", u"Arial", -12, 400},
    };
    for (const Case& c : cases) {
        std::u16string face;
        int32_t size = 0, weight = 0;
        parseFontDescription(c.description, face, size, weight);
        const gdi::FontDescription font = makeFontDescription(face, size, weight, 96);
        EXPECT_EQ(face, c.face);
        EXPECT_EQ(font.height, c.height);
        EXPECT_EQ(font.weight, c.weight);
        EXPECT_EQ(font.outputPrecision, 7);
        EXPECT_EQ(font.quality, 4);
        EXPECT_EQ(font.charSet, 1);
    }
    // Faces longer than the logical font holds are cut, not overrun.
    const gdi::FontDescription cut = makeFontDescription(std::u16string(40, u'x'), 12, 400, 96);
    // The face name array has 32 places, one of them for the terminating zero, so 31 of the 40
    // letters remain.
    EXPECT_EQ(std::u16string(cut.faceName), std::u16string(31, u'x'));

    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(device.get());
    peru::P<CFontCache> cache = store->getFont(u"Arial[size=20;weight=700]", false);
    // The same -27 as in the table, so the store also works with 96 pixels per inch here.
    EXPECT_EQ(cache->getFontDescription().height, -27);
    EXPECT_EQ(cache->getTexture()->getWidth(), 512);
    EXPECT_EQ(cache->getTexture()->getUsageFlags(), kTextureDynamic);
    EXPECT_EQ(store->getFont(u"Arial[size=20;weight=700]", false).get(), cache.get());
}

TEST_F(m3dResourceStore, TextFilesKeepTheirBytes) {
    // Seven characters are written out and the eighth byte is the literal's own terminator. The
    // explicit length keeps the zero in the middle from ending the string, and the line ends must
    // come back untranslated.
    const std::string bytes("a\r\nb\0c\n", 8);
    const std::string path = scratch.write("t.txt", bytes);
    EXPECT_EQ(readTextFile(path), bytes);
    EXPECT_THROW(readTextFile(scratch.folder() + "missing"), CFileError);
}

}  // namespace
}  // namespace m3d
