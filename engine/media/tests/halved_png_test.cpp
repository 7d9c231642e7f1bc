// PNGs read straight into half their size or less against FreeImage's reading followed
// by as many halvings, and the files left to FreeImage.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/SystemTestHelpers.h"
#include "engine/media/HalvedPng.h"
#include "engine/media/PictureReader.h"
#include "engine/media/PixelHalving.h"

namespace reelforge {
namespace {

// What a written file holds beyond its pixels.
struct SPngKind {
    // The tests fill these fields by position, so a field inserted or moved shifts the values
    // after it: {"gamma", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.45455} reaches gamma as the
    // fifth. The name also becomes the stem of the written file.
    const char* name;
    int colour = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    double gamma = 0.0;  // a gAMA chunk when above 0
    bool srgb = false;
    // Adds a tRNS chunk naming one colour, so an RGB file carries transparency without having an
    // alpha channel.
    bool transparentColour = false;
    bool exif = false;
    // The keyword of a text chunk; null writes none.
    const char* textKey = nullptr;
};

// Noise, so every 2 x 2 block's rounding counts.
uint8_t sample(uint32_t x, uint32_t y, uint32_t c) {
    // Unsigned products wrap without undefined behaviour, so a position gives the same byte in
    // every run and a failing picture can be made again.
    uint32_t v = x * 7919u + y * 104729u + c * 31337u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    // Bits 17 to 24 are taken because the low bits of a product depend only on the low bits of its
    // factors and would show a pattern.
    return uint8_t(v >> 17);
}

// A failed ASSERT returns from this function alone. The calling test goes on and fails at its own
// checks.
void writePng(const std::string& path, const SPngKind& kind, uint32_t width, uint32_t height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, kind.depth, kind.colour, kind.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // Eight-bit samples reach 255, so all 256 entries are needed; with a shorter palette some of
    // the noise would be indices outside it.
    if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i) palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
        png_set_PLTE(png, info, palette, 256);
    }
    if (kind.gamma > 0) png_set_gAMA(png, info, kind.gamma);
    if (kind.srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // The first member is a palette index and the last a grey level; an RGB picture uses the three
    // between, here the colour 10, 20, 30.
    png_color_16 transparent{0, 10, 20, 30, 0};
    if (kind.transparentColour) png_set_tRNS(png, info, nullptr, 0, &transparent);
    // An orientation of 6 (turned a quarter) in a little-endian block.
    png_byte exif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    if (kind.exif) png_set_eXIf_1(png, info, sizeof exif, exif);
    png_text text{};
    if (kind.textKey) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(kind.textKey);
        text.text = const_cast<char*>("something");
        png_set_text(png, info, &text, 1);
    }
    // Writes the chunks set so far, ahead of the image data. A new kind of chunk must therefore be
    // set above this call to be found before the pixels.
    png_write_info(png, info);
    const int channels = kind.colour == PNG_COLOR_TYPE_RGB         ? 3
                         : kind.colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : kind.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    // Holds for whole-byte depths: 64 RGB pixels take 192 bytes at 8 bits and 384 at 16. A depth
    // below 8 would give 0 here.
    const size_t rowBytes = size_t(width) * channels * (kind.depth / 8);
    std::vector<png_byte> pixels(rowBytes * height);
    // The byte's offset in the row stands in for x, so the channels of a pixel differ just as
    // neighbouring pixels do and c can stay 0.
    for (uint32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i) pixels[y * rowBytes + i] = sample(uint32_t(i), y, 0);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    // Given all rows at once, libpng makes the seven Adam7 passes itself, so interlaced files need
    // no loop of their own.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers; the tests open the file by its path straight
    // afterwards.
    std::fclose(file);
}

// FreeImage's reading of the file, halved `halvings` times by 2 x 2 means.
std::vector<uint8_t> halvedByFreeImage(const std::string& path, uint32_t halvings, uint32_t& width, uint32_t& height) {
    FIBITMAP* full = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    EXPECT_NE(full, nullptr);
    // ASSERT needs a void function, so a failed load is reported by EXPECT and ends here with no
    // rows, leaving width and height as the caller set them.
    if (!full) return {};
    EXPECT_EQ(FreeImage_GetBPP(full), 24u);
    width = FreeImage_GetWidth(full);
    height = FreeImage_GetHeight(full);
    // Rows are packed without padding, while FreeImage pads its scan lines to four bytes, hence
    // the copy row by row. Row 0 is the bottom one, as FreeImage stores it.
    std::vector<uint8_t> rows(size_t(width) * 3 * height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows.data() + size_t(y) * width * 3, FreeImage_GetScanLine(full, int(y)), size_t(width) * 3);
    FreeImage_Unload(full);
    // 104 x 72 becomes 52 x 36, 26 x 18, then 13 x 9. Pairing rows from the bottom gives the same
    // pairs as from the top only while the height is even, which holds before each of these
    // halvings.
    for (uint32_t i = 0; i < halvings; ++i) {
        std::vector<uint8_t> half(size_t(width / 2) * 3 * (height / 2));
        for (uint32_t y = 0; y < height / 2; ++y)
            halveRow<3>(rows.data() + size_t(2 * y) * width * 3, rows.data() + size_t(2 * y + 1) * width * 3,
                        half.data() + size_t(y) * (width / 2) * 3, width / 2);
        rows.swap(half);
        // The sizes change last, because the row offsets above still count in the unhalved width.
        width /= 2;
        height /= 2;
    }
    return rows;
}

// Packs the rows in the order halvedByFreeImage uses, so the two can be compared directly. The
// padding matters here: a row of 13 pixels has 39 bytes but takes 40 in the bitmap.
std::vector<uint8_t> rowsOf(FIBITMAP* picture) {
    const uint32_t width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
    std::vector<uint8_t> rows(size_t(width) * 3 * height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows.data() + size_t(y) * width * 3, FreeImage_GetScanLine(picture, int(y)), size_t(width) * 3);
    return rows;
}

class HalvedPng : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FreeImage_Initialise(); }
    // gtest builds a new fixture for each test, so files of the same name in different tests do
    // not meet.
    peru_test::CTempFolder folder;
};

TEST_F(HalvedPng, GivesFreeImagesPixelsHalved) {
    // Gamma, sRGB and plain text chunks must not turn a file away; whatever FreeImage makes of
    // them has to show in the halved pixels too.
    const SPngKind kinds[] = {{"plain"},
                              {"gamma", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.45455},
                              {"linear", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 1.0},
                              {"srgb", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.0, true},
                              {"comment", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.0, false, false, false, "Comment"}};
    for (const SPngKind& kind : kinds) {
        const std::string path = folder.path() + "/" + kind.name + ".png";
        writePng(path, kind, 104, 72);
        for (uint32_t halvings : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(kind.name) + ", halved " + std::to_string(halvings) + " times");
            uint32_t seenWidth = 0, seenHeight = 0;
            // The callback receives the full size from the header and answers with the number of
            // halvings wanted.
            FIBITMAP* half = loadHalvedPng(path, [&](uint32_t w, uint32_t h) {
                seenWidth = w;
                seenHeight = h;
                return halvings;
            });
            ASSERT_NE(half, nullptr);
            EXPECT_EQ(seenWidth, 104u);
            EXPECT_EQ(seenHeight, 72u);
            uint32_t width = 0, height = 0;
            const std::vector<uint8_t> expected = halvedByFreeImage(path, halvings, width, height);
            EXPECT_EQ(FreeImage_GetWidth(half), width);
            EXPECT_EQ(FreeImage_GetHeight(half), height);
            EXPECT_EQ(FreeImage_GetBPP(half), 24u);
            // Compared inside EXPECT_TRUE so that a mismatch does not print both vectors; one
            // halving alone leaves 52 * 36 * 3 = 5616 bytes.
            EXPECT_TRUE(rowsOf(half) == expected);
            FreeImage_Unload(half);
        }
    }
}

TEST_F(HalvedPng, LeavesOtherFilesToFreeImage) {
    struct SCase {
        SPngKind kind;
        uint32_t width = 64, height = 48;
    };
    const SCase cases[] = {
        {{"alpha", PNG_COLOR_TYPE_RGB_ALPHA}},
        {{"grey", PNG_COLOR_TYPE_GRAY}},
        {{"palette", PNG_COLOR_TYPE_PALETTE}},
        {{"sixteen bits", PNG_COLOR_TYPE_RGB, 16}},
        {{"interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7}},
        {{"transparent colour", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.0, false, true}},
        {{"exif", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.0, false, false, true}},
        {{"exif as text", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 0.0, false, false, false,
          "Raw profile type exif"}},
        {{"odd width"}, 65, 48},
        {{"odd height"}, 64, 47},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind.name);
        const std::string path = folder.path() + "/" + c.kind.name + ".png";
        writePng(path, c.kind, c.width, c.height);
        // Shows that these files are refused before the callback runs. The odd sizes belong here
        // as well, since they cannot be halved evenly even once.
        bool asked = false;
        EXPECT_EQ(loadHalvedPng(path,
                                [&](uint32_t, uint32_t) {
                                    asked = true;
                                    return 1u;
                                }),
                  nullptr);
        EXPECT_FALSE(asked);
    }
    const std::string plain = folder.path() + "/plain.png";
    writePng(plain, {"plain"}, 64, 48);
    // No halving asked for also gives null, which leaves the whole picture to the ordinary
    // reading.
    EXPECT_EQ(loadHalvedPng(plain, [](uint32_t, uint32_t) { return 0u; }), nullptr);
    // 48 halves evenly four times, not five; no picture halves forty times.
    EXPECT_EQ(loadHalvedPng(plain, [](uint32_t, uint32_t) { return 5u; }), nullptr);
    // Forty is more than the bits of a 32-bit size, so this also covers a count that could not
    // serve as a shift.
    EXPECT_EQ(loadHalvedPng(plain, [](uint32_t, uint32_t) { return 40u; }), nullptr);
    // Four halvings divide by 16: 64 x 48 gives 4 x 3. The odd 3 is allowed because nothing is
    // halved after it.
    FIBITMAP* sixteenth = loadHalvedPng(plain, [](uint32_t, uint32_t) { return 4u; });
    ASSERT_NE(sixteenth, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(sixteenth), 4u);
    EXPECT_EQ(FreeImage_GetHeight(sixteenth), 3u);
    FreeImage_Unload(sixteenth);
    EXPECT_EQ(loadHalvedPng(folder.path() + "/missing.png", [](uint32_t, uint32_t) { return 1u; }), nullptr);
}

TEST_F(HalvedPng, DamagedFilesGiveNothing) {
    const std::string plain = folder.path() + "/plain.png";
    // Noise hardly compresses, so nearly the whole file is image data and its middle byte lies in
    // the pixels.
    writePng(plain, {"plain"}, 200, 120);
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct SDamage {
        const char* name;
        std::string bytes;
    };
    std::string flipped = bytes;
    // XOR with a nonzero mask is certain to change the byte, and PNG's checksums then no longer
    // match.
    flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x55);
    // Twenty bytes end inside the header chunk: 8 of signature, 8 of length and type, and 4 of
    // width, with the height gone.
    const SDamage damages[] = {{"cut in the pixels", bytes.substr(0, bytes.size() / 2)},
                               {"cut in the header", bytes.substr(0, 20)},
                               {"a byte changed in the pixels", flipped},
                               {"no PNG", "GIF89a and then some more bytes"},
                               {"empty", ""}};
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string path = folder.path() + "/damaged.png";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the load below.
        std::ofstream(path, std::ios::binary) << damage.bytes;
        // Two halvings suit 200 x 120, giving 50 x 30, so null here comes from the damage and not
        // from the count.
        EXPECT_EQ(loadHalvedPng(path, [](uint32_t, uint32_t) { return 2u; }), nullptr);
    }
}

// A PNG read halved gives the reader's picture a PNG read whole would: the same pixels
// come out of a BMP of the same picture, which is always read whole.
TEST_F(HalvedPng, TheReaderDeliversWhatTheWholeFileWouldGive) {
    const std::string png = folder.path() + "/show.png";
    writePng(png, {"plain"}, 640, 360);
    FIBITMAP* whole = FreeImage_Load(FIF_PNG, png.c_str(), 0);
    ASSERT_NE(whole, nullptr);
    const std::string bmp = folder.path() + "/show.bmp";
    // The BMP is saved from FreeImage's own reading of the PNG and loses nothing, so both files
    // hold the same pixels.
    ASSERT_TRUE(FreeImage_Save(FIF_BMP, whole, bmp.c_str(), 0));
    FreeImage_Unload(whole);
    struct SFit {
        int32_t width, height;
    };
    // Halved once, twice, three times (then an odd side), and not at all (under three times
    // smaller).
    for (const SFit fit : {SFit{160, 90}, SFit{100, 75}, SFit{48, 27}, SFit{300, 200}}) {
        SCOPED_TRACE(std::to_string(fit.width) + "x" + std::to_string(fit.height));
        std::vector<uint8_t> delivered[2];
        const std::string* paths[2] = {&png, &bmp};
        for (int i = 0; i < 2; ++i) {
            auto reader = peru::makeObject<CFreeImageImageReader>(*paths[i]);
            // The target has to be known before load, as the number of halvings depends on it.
            reader->setTargetSize(fit.width, fit.height);
            reader->load();
            ASSERT_EQ(reader->getWidth(), fit.width);
            // Both buffers start with the same fill, so a difference can only come from what
            // readPixels wrote.
            delivered[i].assign(size_t(fit.width) * fit.height * 4, 0xCD);
            reader->readPixels(delivered[i].data(), fit.width * 4);
        }
        EXPECT_TRUE(delivered[0] == delivered[1]);
    }
}

}  // namespace
}  // namespace reelforge
