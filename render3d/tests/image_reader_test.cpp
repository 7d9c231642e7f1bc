/*
 * Tests the picture readers for PNG, JNG, MNG and BMP against ImageMagick, whose convert program
 * makes input files and decodes them a second time into raw BGRA bytes for comparison. A fixture
 * test puts a file into its own folder, gives the path to a reader and calls load before it asks
 * for sizes or pixels. Files that convert will not make, such as those around the size limit, are
 * assembled byte by byte by the helpers further down. The last tests check copyBitmapRows, CImage
 * and CFileError on their own, without files.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro, Clang through __has_feature. The second check is
// nested because a preprocessor without __has_feature could not parse its call on the #elif line.
#define VL_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_SANITIZED_HEAP 1
#endif
#endif
#ifdef VL_SANITIZED_HEAP
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC ships the runtime's counter without its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif
#endif

#include "base/tests/SystemTestHelpers.h"
#include "platform/gdi/gdi.h"
#include "render3d/ImageReader.h"

using namespace m3d;
using peru::P;
using peru::makeObject;

namespace {

using TempFolder = peru_test::CTempFolder;

// Returns what the command prints. A pipe that cannot be opened, or a command that prints nothing,
// gives an empty string, which expectNear then reports as a size mismatch.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Reads in binary, so no byte is translated; a file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so a reader
// started on the next line sees all the bytes.
void writeAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), std::streamsize(data.size()));
}

// The picture as the reader delivers it, rows packed.
std::string decode(IImageReader& reader) {
    // Load must come first: width and height, which size the buffer, are taken from the loaded
    // picture.
    reader.load();
    std::string pixels(size_t(reader.getWidth()) * reader.getHeight() * 4, '\0');
    reader.readPixels(reinterpret_cast<uint8_t*>(pixels.data()), reader.getWidth() * 4);
    return pixels;
}

// Compares byte by byte and reports only the largest difference, so a bad picture gives one
// failure instead of thousands. The ASSERT on the sizes leaves this helper only; the calling test
// runs on.
void expectNear(const std::string& actual, const std::string& expected, int tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    int worst = 0;
    // Pixels are four bytes with alpha last, so i | 3 is the alpha byte of the pixel that holds
    // byte i: for i = 4, 5, 6 or 7 it is 7.
    for (size_t i = 0; i < actual.size(); ++i) {
        // The colour of a fully transparent pixel is nobody's business.
        if (uint8_t(expected[i | 3]) == 0 && uint8_t(actual[i | 3]) == 0) continue;
        worst = std::max(worst, std::abs(int(uint8_t(actual[i])) - int(uint8_t(expected[i]))));
    }
    EXPECT_LE(worst, tolerance);
}

class ImageReaders : public ::testing::Test {
protected:
    TempFolder folder;
    // Runs convert and returns the path of the new file. The arguments must not be empty, since
    // their last character is looked at. A failure is recorded with EXPECT, because ASSERT cannot
    // be used in a function that returns a value.
    std::string make(const std::string& name, const std::string& convertArguments) {
        const std::string path = folder.file(name);
        // A trailing format prefix such as PNG32: has to touch the path, giving
        // PNG32:'/dir/one.png'; otherwise a space separates the two and the extension selects the
        // format.
        const char* gap = convertArguments.back() == ':' ? "" : " ";
        EXPECT_EQ(std::system(("convert " + convertArguments + gap + "'" + path + "' 2>/dev/null").c_str()), 0)
            << name;
        return path;
    }
    std::string reference(const std::string& path) { return run("convert '" + path + "' -depth 8 bgra:- 2>/dev/null"); }
};

}  // namespace

TEST_F(ImageReaders, OnePixelPngLeavesTheRestOfEachRowAlone) {
    const std::string path = make("one.png", "-size 1x1 xc:'rgba(200,100,50,0.5)' -strip PNG32:");
    auto reader = makeObject<CPNGImageReader>(path);
    reader->load();
    ASSERT_EQ(reader->getWidth(), 1);
    ASSERT_EQ(reader->getHeight(), 1);
    // The stride of 12 is wider than the 4 bytes of the one pixel. Bytes 4 to 11 must keep the
    // 0xAB filling, which shows that the reader writes pixels only and not whole strides.
    std::vector<uint8_t> buffer(12, 0xAB);
    reader->readPixels(buffer.data(), 12);
    const std::string expected = reference(path);
    ASSERT_EQ(expected.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], uint8_t(expected[i]));
    for (int i = 4; i < 12; ++i) EXPECT_EQ(buffer[i], 0xAB);
}

TEST_F(ImageReaders, PixelsMatchImageMagick) {
    // The files carry no gamma or chromaticity chunks: libmng corrects colours after them
    // (through its colour management), ImageMagick's raw output does not.
    struct Case {
        const char* name;
        const char* arguments;
        bool png;
        // Largest difference allowed per byte. The JNG gets 3 because its colours are
        // JPEG-compressed and two decoders may round differently; the lossless files must match
        // exactly.
        int tolerance;
    } cases[] = {
        {"grad.png", "-size 17x9 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -strip PNG32:", true, 0},
        {"grey.png", "-size 5x4 gradient:white-black -colorspace Gray -strip", true, 0},
        {"photo.jng", "-size 16x16 plasma:fractal -seed 1 -strip", true, 3},
        {"bmp24.bmp", "-size 7x3 gradient:yellow-navy -type TrueColor BMP3:", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make(c.name, c.arguments);
        // Both arms are converted to P<IImageReader>, since the conditional operator needs one
        // common type.
        P<IImageReader> reader = c.png ? P<IImageReader>(makeObject<CPNGImageReader>(path))
                                       : P<IImageReader>(makeObject<CBMPImageReader>(path));
        const std::string pixels = decode(*reader);
        expectNear(pixels, reference(path), c.tolerance);
        // Loading again gives the same picture.
        EXPECT_EQ(decode(*reader), pixels);
        if (!c.png) {
            // A 24-bit bitmap stores no alpha, so the reader has to fill in 255 for each pixel.
            for (size_t i = 3; i < pixels.size(); i += 4) EXPECT_EQ(uint8_t(pixels[i]), 255);
        }
    }
}

// Red, lime and blue frames are loaded, and the result must be blue. With endless looping the load
// still has to return, so the reader cannot wait for the animation to finish.
TEST_F(ImageReaders, AnimationsEndOnTheirLastFrame) {
    for (const char* loop : {"1", "0"}) {  // 0: loops for ever
        SCOPED_TRACE(loop);
        const std::string path = make(std::string("anim") + loop + ".mng",
                                      std::string("-delay 100 -loop ") + loop + " -size 4x3 xc:red xc:lime xc:blue");
        auto reader = makeObject<CPNGImageReader>(path);
        EXPECT_EQ(decode(*reader), run("convert -size 4x3 xc:blue -alpha set -depth 8 bgra:-"));
    }
}

TEST_F(ImageReaders, MissingFilesNameTheirPath) {
    const std::string path = folder.file("none.png");
    // Both readers have to report a missing file alike: the path as given, an empty message, and a
    // width that stays 0. Creating the reader must not throw, as that happens outside the try
    // block.
    for (P<IImageReader> reader : {P<IImageReader>(makeObject<CPNGImageReader>(path)),
                                   P<IImageReader>(makeObject<CBMPImageReader>(path))}) {
        try {
            reader->load();
            ADD_FAILURE() << "no error";
        } catch (const CFileError& error) {
            EXPECT_EQ(error.getPath(), path);
            EXPECT_EQ(error.getMessage(), "");
        }
        EXPECT_EQ(reader->getWidth(), 0);
    }
}

TEST_F(ImageReaders, TruncatedPngFailsAndTheReaderStaysUsable) {
    const std::string path = make("big.png", "-size 64x64 plasma:fractal -seed 3 PNG24:");
    const std::string whole = readAll(path);
    // The same reader object sees first half a file and then the whole one under the same path.
    // That works only if load opens the file anew and a failed load leaves no state that hinders
    // the next.
    writeAll(path, whole.substr(0, whole.size() / 2));
    auto reader = makeObject<CPNGImageReader>(path);
    EXPECT_THROW(reader->load(), CFileError);
    EXPECT_EQ(reader->getWidth(), 0);
    EXPECT_EQ(reader->getHeight(), 0);
    writeAll(path, whole);
    EXPECT_EQ(decode(*reader).size(), 64u * 64u * 4u);
}

TEST_F(ImageReaders, DamagedFilesEndInFileErrorsOnly) {
    struct Case {
        const char* name;
        const char* arguments;
        bool png;
    } cases[] = {
        {"d.png", "-size 20x10 plasma:fractal -seed 5 PNG32:", true},
        {"d.mng", "-delay 10 -size 6x6 xc:red xc:blue", true},
        {"d.jng", "-size 12x12 plasma:fractal -seed 6", true},
        {"d.bmp", "-size 9x5 gradient:red-green -type TrueColor BMP3:", false},
    };
    for (const Case& c : cases) {
        const std::string path = make(c.name, c.arguments);
        const std::string whole = readAll(path);
        // Cut short at several places; damaged chunk bytes are left to the picture reader's
        // test, since some make libmng build canvases of gigabytes here.
        std::vector<std::string> variants = {"", whole.substr(0, 8), whole.substr(0, whole.size() / 2),
                                             whole.substr(0, whole.size() - 7)};
        // The cuts leave nothing, just the 8 bytes of a PNG-family signature, half the file, or
        // all but 7 bytes. In a PNG-family file the last cut falls inside the closing 12-byte
        // chunk.
        for (const std::string& data : variants) {
            writeAll(path, data);
            P<IImageReader> reader = c.png ? P<IImageReader>(makeObject<CPNGImageReader>(path))
                                           : P<IImageReader>(makeObject<CBMPImageReader>(path));
            // Either outcome passes, a loaded picture or one of the two caught exceptions. Another
            // exception type would escape and fail the test.
            try {
                reader->load();
                // The pictures made here have at most 200 pixels. The bound keeps a damaged size
                // from asking the test itself for a huge buffer.
                if (uint64_t(reader->getWidth()) * reader->getHeight() <= 4096) {
                    // The 4 spare bytes keep the vector non-empty, so data() points to storage
                    // even for a picture of size 0.
                    std::vector<uint8_t> pixels(size_t(reader->getWidth()) * reader->getHeight() * 4 + 4);
                    reader->readPixels(pixels.data(), reader->getWidth() * 4);
                }
            } catch (const CFileError&) {
            } catch (const std::bad_alloc&) {
            }
        }
    }
}

// Bytes the heap holds for the program.
size_t heapInUse() {
#ifdef VL_SANITIZED_HEAP
    // AddressSanitizer puts its own allocator in place of malloc, so the C library's statistics
    // would not describe the program's blocks.
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A JNG cut off in its pixels makes libmng give up in mid-row, when it keeps its row
// buffers past its own clean-up: the reader frees them, and loading such a file again and
// again leaves the heap as it was.
TEST_F(ImageReaders, DamagedJngLeavesNothingBehind) {
    const std::string path = make("cut.jng", "-size 12x12 plasma:fractal -seed 6");
    const std::string whole = readAll(path);
    for (const size_t cut : {whole.size() / 2, whole.size() - 7}) {
        SCOPED_TRACE(cut);
        writeAll(path, whole.substr(0, cut));
        auto load = [&] {
            P<IImageReader> reader = makeObject<CPNGImageReader>(path);
            try {
                reader->load();
            } catch (const CFileError&) {
            }
        };
        // One load before measuring, so that whatever is allocated once and then kept does not
        // count as growth.
        load();
        const size_t before = heapInUse();
        // The allocator's own caches of freed blocks stay under the slack; 96 bytes a
        // load, a thousand times, do not.
        for (int i = 0; i < 1000; ++i) load();
        // A loss of 96 bytes a load would add 96,000 bytes over the loop, well past the 32,768
        // allowed.
        EXPECT_LT(heapInUse(), before + 32768);
    }
}

// A chunk of a PNG-family stream with its CRC.
std::string chunk(const std::string& type, const std::string& body) {
    // Most significant byte first, as PNG-family files store numbers; each cast to char keeps the
    // low eight bits.
    auto big = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The checksum covers type and body but not the length, and the length counts the body alone.
    // A chunk with an empty body is thus 12 bytes long.
    const std::string covered = type + body;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : covered) {
        crc ^= c;
        // One step of the bitwise CRC-32. 0u - (crc & 1u) is all ones when the low bit is set and
        // 0 otherwise, so the polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return big(uint32_t(body.size())) + covered + big(crc ^ 0xFFFFFFFFu);
}

// The 8 bytes that open IHDR, MHDR and JHDR bodies. sizes(16385, 1) gives 00 00 40 01 00 00 00 01.
std::string sizes(uint32_t width, uint32_t height) {
    std::string out;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift);
    return out;
}

// An opaque red RGBA PNG whose pixel data sits in stored (uncompressed) deflate blocks.
std::string redPng(uint32_t width, uint32_t height) {
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row begins with its filter byte; 0 means the bytes are stored unfiltered.
        raw += '\0';
        // The explicit length matters: without it the string would end at the first zero byte.
        for (uint32_t x = 0; x < width; ++x) raw += std::string("\xFF\x00\x00\xFF", 4);
    }
    std::string z("\x78\x01", 2);
    // A stored block holds at most 65,535 bytes because its length field has 16 bits.
    // redPng(16384, 1) has 1 + 65,536 raw bytes and so needs two blocks, of 65,535 and 2 bytes.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The block header: 1 marks the last block, then come the length and its complement, both
        // low byte first.
        z += char(at + n == raw.size() ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
    }
    // The Adler-32 checksum that closes a zlib stream. It runs over the raw rows, not over the
    // block headers, and is stored high byte first.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = (b << 16) | a;
    z += std::string{char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", sizes(width, height) + std::string("\x08\x06\0\0\0", 5)) +
           chunk("IDAT", z) + chunk("IEND", "");
}

// A 24-bit red Windows bitmap, rows bottom-up and padded to four bytes.
std::string redBmp(uint32_t width, uint32_t height) {
    auto little = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // Rounds the row up to a multiple of four: width 1 gives 3 bytes and a stride of 4, width
    // 16385 gives 49,155 and 49,156.
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    std::string row(stride, '\0');
    // Pixels are stored blue, green, red, so red is the third byte.
    for (uint32_t x = 0; x < width; ++x) row[x * 3 + 2] = char(0xFF);
    std::string pixels;
    for (uint32_t y = 0; y < height; ++y) pixels += row;
    // The pixels start at 54, after a 14-byte file header and a 40-byte information header; both
    // the file size and the pixel offset depend on that sum.
    return "BM" + little(54 + uint32_t(pixels.size())) + little(0) + little(54) + little(40) + little(width) +
           little(height) + std::string("\x01\x00\x18\x00", 4) + little(0) + little(uint32_t(pixels.size())) +
           little(2835) + little(2835) + little(0) + little(0) + pixels;
}

// The limit holds for each side by itself, not for the area: 16385 x 1 is refused as well as 60000
// x 60000. In inner.mng the outer header is modest and only the embedded picture is too tall, so
// checking the outer size would not be enough.
TEST_F(ImageReaders, PicturesDeclaringMoreThan16384PixelsOnASideAreRefused) {
    const std::string png = "\x89PNG\r\n\x1a\n";
    const std::string mng = "\x8aMNG\r\n\x1a\n";
    const std::string jng = "\x8bJNG\r\n\x1a\n";
    const std::string ihdrTail("\x08\x06\x00\x00\x00", 5);
    const std::string mhdrTail(20, '\0');
    const std::string jhdrTail("\x0a\x08\x08\x00\x08\x00\x00\x00", 8);
    struct SCase {
        const char* name;
        std::string data;
    } const cases[] = {
        {"huge.png", png + chunk("IHDR", sizes(60000, 60000) + ihdrTail) + chunk("IEND", "")},
        {"wide.png", png + chunk("IHDR", sizes(16385, 1) + ihdrTail) + chunk("IEND", "")},
        {"tall.png", png + chunk("IHDR", sizes(1, 16385) + ihdrTail) + chunk("IEND", "")},
        {"frame.mng", mng + chunk("MHDR", sizes(30000, 30000) + mhdrTail) + chunk("MEND", "")},
        {"inner.mng", mng + chunk("MHDR", sizes(16, 16) + mhdrTail) +
                          chunk("IHDR", sizes(16, 1u << 20) + ihdrTail) + chunk("IEND", "") + chunk("MEND", "")},
        {"huge.jng", jng + chunk("JHDR", sizes(20000, 8) + jhdrTail) + chunk("IEND", "")},
    };
    for (const SCase& c : cases) {
        const std::string path = folder.file(c.name);
        writeAll(path, c.data);
        auto reader = makeObject<CPNGImageReader>(path);
        try {
            reader->load();
            ADD_FAILURE() << c.name << " loaded";
        } catch (const CFileError& error) {
            EXPECT_EQ(error.getPath(), path);
            // These files carry no pixel data, so an error alone would prove little. The message
            // has to contain 16384, which ties the refusal to the limit.
            EXPECT_NE(error.getMessage().find("16384"), std::string::npos) << c.name << ": " << error.getMessage();
        }
        EXPECT_EQ(reader->getWidth(), 0) << c.name;
    }
    // Whole files at the limit and one beyond it (the picture tools refuse to make them).
    const std::string edgePng = folder.file("edge.png");
    // Exactly 16384 must still load, so the comparison has to let the limit itself through.
    writeAll(edgePng, redPng(16384, 1));
    EXPECT_EQ(decode(*makeObject<CPNGImageReader>(edgePng)).size(), 16384u * 4u);
    const std::string beyondPng = folder.file("beyond.png");
    writeAll(beyondPng, redPng(1, 16385));
    EXPECT_THROW(makeObject<CPNGImageReader>(beyondPng)->load(), CFileError);
    const std::string edgeBmp = folder.file("edge.bmp");
    writeAll(edgeBmp, redBmp(1, 16384));
    EXPECT_EQ(decode(*makeObject<CBMPImageReader>(edgeBmp)).size(), 16384u * 4u);
    const std::string beyondBmp = folder.file("beyond.bmp");
    writeAll(beyondBmp, redBmp(16385, 1));
    EXPECT_THROW(makeObject<CBMPImageReader>(beyondBmp)->load(), CFileError);
}

// Four pixels go through each mode. Mode 0 keeps the colours and sets alpha to 255. Mode 1 makes
// the colours white and turns the old colour into alpha: 30, 60, 90 becomes 60 and 1, 2, 3 becomes
// 2. Mode 7, neither 0 nor 1, copies all four bytes unchanged.
TEST(CopyBitmapRows, AlphaModes) {
    void* bits = nullptr;
    gdi::Bitmap* bitmap = gdi::createBitmap(2, 2, &bits);
    ASSERT_NE(bitmap, nullptr);
    auto* p = static_cast<uint8_t*>(bits);
    const uint8_t source[16] = {0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0x00, 30, 60, 90, 0x00, 1, 2, 3, 0x00};
    std::copy(std::begin(source), std::end(source), p);
    uint8_t out[2 * 12];
    struct Case {
        int mode;
        uint8_t expected[16];
    } cases[] = {
        {0, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 30, 60, 90, 0xFF, 1, 2, 3, 0xFF}},
        {1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 60, 0xFF, 0xFF, 0xFF, 2}},
        {7, {0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0x00, 30, 60, 90, 0x00, 1, 2, 3, 0x00}},
    };
    for (const Case& c : cases) {
        // Refilled for each mode, so bytes left by the previous case cannot satisfy this one.
        std::fill(std::begin(out), std::end(out), 0xEE);
        copyBitmapRows(out, 12, bitmap, c.mode);
        for (int row = 0; row < 2; ++row) {
            // The output rows are 12 bytes apart but the expected ones only 8; the 4 bytes between
            // them must keep the 0xEE filling.
            for (int i = 0; i < 8; ++i) EXPECT_EQ(out[row * 12 + i], c.expected[row * 8 + i]) << c.mode;
            for (int i = 8; i < 12; ++i) EXPECT_EQ(out[row * 12 + i], 0xEE);
        }
    }
    gdi::deleteObject(bitmap);
}

TEST(Image, SizesAndStrides) {
    auto image = makeObject<CImage>();
    // A deliberately odd start value: finding nullptr afterwards shows that lockPixels wrote it
    // for an image without a size.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    int32_t stride = -1;
    image->lockPixels(&pixels, &stride);
    EXPECT_EQ(pixels, nullptr);
    image->setSize(3, 2);
    image->lockPixels(&pixels, &stride);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(image->getWidth(), 3);
    EXPECT_EQ(image->getHeight(), 2);
    // 65536 x 65536 is 2^32 pixels, which becomes 0 in 32-bit arithmetic. The size must be worked
    // out wider or checked, or the call would succeed with an empty buffer.
    EXPECT_THROW(image->setSize(65536, 65536), std::bad_alloc);
}

// Throwing an exception or catching it by value may copy it, so a copy has to carry both strings.
TEST(FileError, CopiesKeepPathAndMessage) {
    const CFileError error("/a/b.png", "bad chunk");
    const CFileError copy(error);
    EXPECT_EQ(copy.getPath(), "/a/b.png");
    EXPECT_EQ(copy.getMessage(), "bad chunk");
}
