// The metadata check in front of FreeImage: JPEGs and WebPs made here with a hand-built
// Exif block, TIFF files with hand-built directories, whole and damaged in one way each,
// and the damaged files of every format kept as fixtures.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/SystemTestHelpers.h"
#include "imaging/PictureFile.h"
#include "imaging/tests/EmbeddedThumbnails.h"
#include "imaging/tests/HeaderOnlyPictures.h"
#include "imaging/tests/MallocProbe.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A JPEG of FreeImage's own, grey on the left, white on the right.
Bytes plainJpeg(int width, int height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x) std::memset(row + 3 * x, x < width / 2 ? 0x80 : 0xFF, 3);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, JPEG_QUALITYGOOD);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    Bytes jpeg(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return jpeg;
}

// The 40-pixel-wide picture of a whole block kept everything: the orientation
// (where the format carries it), the date taken and the 8-pixel thumbnail.
void expectWholeTags(FIBITMAP* bitmap, bool withOrientation) {
    EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
    FITAG* tag = nullptr;
    if (withOrientation) {
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag));
        EXPECT_EQ(*static_cast<const uint16_t*>(FreeImage_GetTagValue(tag)), 6);
    }
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_EXIF, bitmap, "DateTimeOriginal", &tag));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(tag)), "2020:01:02 03:04:05");
    FIBITMAP* thumbnail = FreeImage_GetThumbnail(bitmap);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(thumbnail), 8u);
}

// Little-endian TIFF with the layout below; the cases overwrite single fields of it.
//   0 header, first directory at 8
//   8 first directory: Orientation 6, Exif directory at 56, Make at 50; next directory 94
//  50 "Vista"
//  56 Exif directory: DateTimeOriginal at 74
//  74 "2020:01:02 03:04:05"
//  94 second directory: thumbnail at 124, its length
// 124 thumbnail JPEG
struct STiff {
    Bytes bytes;
    bool bigEndian = false;
    void put16(size_t at, uint16_t v) {
        if (bytes.size() < at + 2) bytes.resize(at + 2);
        bytes[at + (bigEndian ? 1 : 0)] = uint8_t(v);
        bytes[at + (bigEndian ? 0 : 1)] = uint8_t(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at + (bigEndian ? 2 : 0), uint16_t(v));
        put16(at + (bigEndian ? 0 : 2), uint16_t(v >> 16));
    }
    void entry(size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(at, tag);
        put16(at + 2, type);
        put32(at + 4, count);
        put32(at + 8, value);
    }
    void text(size_t at, const char* s) {
        const size_t n = std::strlen(s) + 1;
        if (bytes.size() < at + n) bytes.resize(at + n);
        std::memcpy(bytes.data() + at, s, n);
    }
};

constexpr size_t kOrientationEntry = 10, kExifEntry = 22, kMakeEntry = 34, kNextDirectory = 46;
constexpr size_t kExifDirectory = 56, kDateEntry = 58, kThumbnailDirectory = 94;

STiff wholeTiff() {
    STiff t;
    t.bytes = {'I', 'I', 0x2A, 0};
    t.put32(4, 8);
    t.put16(8, 3);
    t.entry(kOrientationEntry, 0x0112, 3, 1, 6);
    t.entry(kExifEntry, 0x8769, 4, 1, kExifDirectory);
    t.entry(kMakeEntry, 0x010F, 2, 6, 50);
    t.put32(kNextDirectory, kThumbnailDirectory);
    t.text(50, "Vista");
    t.put16(kExifDirectory, 1);
    t.entry(kDateEntry, 0x9003, 2, 20, 74);
    t.put32(70, 0);
    t.text(74, "2020:01:02 03:04:05");
    const Bytes thumbnail = plainJpeg(8, 8);
    t.put16(kThumbnailDirectory, 2);
    t.entry(96, 0x0201, 4, 1, 124);
    t.entry(108, 0x0202, 4, 1, uint32_t(thumbnail.size()));
    t.put32(120, 0);
    t.bytes.insert(t.bytes.end(), thumbnail.begin(), thumbnail.end());
    return t;
}

Bytes exifBlock(const STiff& tiff) {
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.bytes.begin(), tiff.bytes.end());
    return block;
}

// The picture with the block as an APP1 segment right after the start marker.
Bytes jpegWithExif(const Bytes& block, const Bytes& picture) {
    const size_t length = block.size() + 2;
    Bytes jpeg(picture.begin(), picture.begin() + 2);
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
    jpeg.insert(jpeg.end(), block.begin(), block.end());
    jpeg.insert(jpeg.end(), picture.begin() + 2, picture.end());
    return jpeg;
}

bool hasExifSegment(const Bytes& jpeg) {
    static const char kApp1[] = "\xFF\xE1";
    for (size_t i = 0; i + 10 <= jpeg.size(); ++i)
        if (std::memcmp(&jpeg[i], kApp1, 2) == 0 && std::memcmp(&jpeg[i + 4], "Exif\0\0", 6) == 0) return true;
    return false;
}

// A WebP of FreeImage's own, lossless, grey on the left, white on the right, with an
// extended header naming an Exif chunk, and that chunk.
Bytes webpWithExif(const Bytes& chunk, int width = 40, int height = 24) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x) std::memset(row + 3 * x, x < width / 2 ? 0x80 : 0xFF, 3);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_WEBP, bitmap, memory, WEBP_LOSSLESS);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    const Bytes simple(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    auto le32 = [](Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> 8 * i));
    };
    Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x08, 0, 0, 0};
    for (int side : {width, height}) webp.insert(webp.end(), {uint8_t(side - 1), uint8_t((side - 1) >> 8), 0});
    // The simple file's one image chunk.
    webp.insert(webp.end(), simple.begin() + 12, simple.end());
    webp.insert(webp.end(), {'E', 'X', 'I', 'F'});
    le32(webp, uint32_t(chunk.size()));
    webp.insert(webp.end(), chunk.begin(), chunk.end());
    if (chunk.size() % 2) webp.push_back(0);
    const uint32_t riff = uint32_t(webp.size() - 8);
    for (int i = 0; i < 4; ++i) webp[4 + i] = uint8_t(riff >> 8 * i);
    return webp;
}

bool hasExifChunk(const Bytes& webp) {
    for (size_t at = 12; at + 8 <= webp.size();) {
        if (std::memcmp(&webp[at], "EXIF", 4) == 0) return true;
        const size_t length = size_t(webp[at + 4]) | size_t(webp[at + 5]) << 8 | size_t(webp[at + 6]) << 16 |
                              size_t(webp[at + 7]) << 24;
        at += 8 + length + length % 2;
    }
    return false;
}

// Photoshop's image resources with one JPEG thumbnail resource (id 1036) holding the bytes.
Bytes photoshopThumbnail(const Bytes& jpeg) {
    auto be32 = [](Bytes& b, uint32_t v) {
        for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> 8 * i));
    };
    Bytes block = {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0};
    be32(block, uint32_t(28 + jpeg.size()));
    // JPEG format, 8 x 8, 24 bits in one plane.
    for (uint32_t v : {1u, 8u, 8u, 24u, 192u, uint32_t(jpeg.size())}) be32(block, v);
    block.insert(block.end(), {0, 24, 0, 1});
    block.insert(block.end(), jpeg.begin(), jpeg.end());
    if (block.size() % 2) block.push_back(0);
    return block;
}

// A grey TIFF file of 40 x 24 pixels, 0x80 on the left and 0xFF on the right, in either
// byte order; the cases overwrite single fields of it.
//     0 header, first directory at ifd
//     8 pixels, one strip
//   968 Artist "Vistalume"
//   978 Exif directory: DateTimeOriginal at 996
//   996 "2020:01:02 03:04:05"
//  1016 Photoshop resources with a JPEG thumbnail
//   ifd first directory, 13 entries, no next directory
struct STiffFile {
    STiff t;
    size_t photoshop = 1016;
    size_t ifd = 0;
    size_t entry(int index) const { return ifd + 2 + 12 * size_t(index); }
    size_t next() const { return entry(13); }
};
constexpr int kArtistEntry = 10, kPhotoshopEntry = 11, kExifDirectoryEntry = 12;
constexpr size_t kTiffExifDirectory = 978;

STiffFile tiffFile(bool bigEndian, const Bytes& photoshop) {
    STiffFile f;
    STiff& t = f.t;
    t.bigEndian = bigEndian;
    t.bytes = bigEndian ? Bytes{'M', 'M', 0, 0x2A} : Bytes{'I', 'I', 0x2A, 0};
    t.bytes.resize(8);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) t.bytes.push_back(x < 20 ? 0x80 : 0xFF);
    t.text(968, "Vistalume");
    t.put16(kTiffExifDirectory, 1);
    t.entry(kTiffExifDirectory + 2, 0x9003, 2, 20, 996);
    t.put32(kTiffExifDirectory + 14, 0);
    t.text(996, "2020:01:02 03:04:05");
    t.bytes.insert(t.bytes.end(), photoshop.begin(), photoshop.end());
    f.ifd = t.bytes.size();
    t.put32(4, uint32_t(f.ifd));
    t.put16(f.ifd, 13);
    const uint32_t values[][4] = {{256, 3, 1, 40}, {257, 3, 1, 24}, {258, 3, 1, 8},  {259, 3, 1, 1},  {262, 3, 1, 1},
                                  {273, 4, 1, 8},  {274, 3, 1, 6},  {277, 3, 1, 1},  {278, 3, 1, 24}, {279, 4, 1, 960}};
    for (int i = 0; i < 10; ++i) {
        const auto& [tag, type, count, value] = values[i];
        // Short values sit in the first two bytes of the field.
        t.entry(f.entry(i), uint16_t(tag), uint16_t(type), count, type == 3 && bigEndian ? value << 16 : value);
    }
    t.entry(f.entry(kArtistEntry), 0x013B, 2, 10, 968);
    t.entry(f.entry(kPhotoshopEntry), 0x8649, 7, uint32_t(photoshop.size()), uint32_t(f.photoshop));
    t.entry(f.entry(kExifDirectoryEntry), 0x8769, 4, 1, uint32_t(kTiffExifDirectory));
    t.put32(f.next(), 0);
    return f;
}

STiffFile wholeTiffFile(bool bigEndian = false) { return tiffFile(bigEndian, photoshopThumbnail(plainJpeg(8, 8))); }

uint32_t pngCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// A PNG of FreeImage's own with an eXIf chunk and the same Exif as a text profile.
Bytes pngWithExif(const Bytes& tiff) {
    const Bytes plain = imaging_test::header_only::savedByFreeImage(FIF_PNG, 40, 24);
    auto chunk = [](Bytes& png, const char* type, const Bytes& body) {
        for (int i = 3; i >= 0; --i) png.push_back(uint8_t(body.size() >> 8 * i));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = pngCrc(png.data() + start, png.size() - start);
        for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> 8 * i));
    };
    // Without its IEND chunk, which comes last again.
    Bytes png(plain.begin(), plain.end() - 12);
    chunk(png, "eXIf", tiff);
    std::string text = std::string("Raw profile type exif") + '\0' + "\nexif\n" + std::to_string(tiff.size() + 6) +
                       "\n457869660000";
    for (uint8_t c : tiff) text += "0123456789abcdef"[c >> 4], text += "0123456789abcdef"[c & 15];
    chunk(png, "tEXt", Bytes(text.begin(), text.end()));
    png.insert(png.end(), plain.end() - 12, plain.end());
    return png;
}

// A PSD of FreeImage's own, 40 x 24, with the resources given in place of its own.
// A 40x24 RGB Photoshop file with the given image resources, written by hand:
// FreeImage's own PSD writer leaks a block on every save.
Bytes psdWithResources(const Bytes& resources) {
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 24, 0, 0, 0, 40, 0, 8, 0, 3};
    auto put32 = [&](size_t value) {
        for (int i = 3; i >= 0; --i) psd.push_back(uint8_t(value >> 8 * i));
    };
    put32(0);  // no colour mode data
    put32(resources.size());
    psd.insert(psd.end(), resources.begin(), resources.end());
    put32(0);  // no layers
    psd.insert(psd.end(), {0, 0});  // raw planes
    psd.insert(psd.end(), size_t(3 * 40 * 24), uint8_t(0x80));
    return psd;
}

// One image resource.
Bytes resource(uint16_t id, const Bytes& data) {
    Bytes r = {'8', 'B', 'I', 'M', uint8_t(id >> 8), uint8_t(id), 0, 0};
    for (int i = 3; i >= 0; --i) r.push_back(uint8_t(data.size() >> 8 * i));
    r.insert(r.end(), data.begin(), data.end());
    if (data.size() % 2) r.push_back(0);
    return r;
}

struct SDamage {
    const char* name;
    std::function<void(STiff&)> damage;
};

// Each case breaks one thing FreeImage would follow without checking.
const std::vector<SDamage>& damagedBlocks() {
    static const std::vector<SDamage> cases = {
        {"unknown byte order", [](STiff& t) { t.bytes[1] = 'M'; }},
        {"first directory past the end", [](STiff& t) { t.put32(4, uint32_t(t.bytes.size()) - 1); }},
        {"absurd entry count", [](STiff& t) { t.put16(8, 0xF000); }},
        {"value outside the block", [](STiff& t) { t.put32(kMakeEntry + 8, 0xFFFFFF00u); }},
        {"count overflowing the value size", [](STiff& t) { t.put32(kMakeEntry + 4, 0x80000001u); }},
        {"unknown value type", [](STiff& t) { t.put16(kOrientationEntry + 2, 99); }},
        {"sub-directory past the end", [](STiff& t) { t.put32(kExifEntry + 8, uint32_t(t.bytes.size()) - 3); }},
        {"directories in a loop", [](STiff& t) { t.entry(kDateEntry, 0x8769, 4, 1, 8); }},
        {"next directory pointer cut off", [](STiff& t) { t.bytes.resize(kNextDirectory + 2); }},
        {"thumbnail wrapping round", [](STiff& t) {
             t.put32(96 + 8, 0xFFFFFF00u);
             t.put32(108 + 8, 0x200);
         }},
        {"thumbnail with a damaged block of its own", [](STiff& t) {
             STiff inner = wholeTiff();
             inner.put32(4, 0x7FFFFFFF);
             const Bytes thumbnail = jpegWithExif(exifBlock(inner), plainJpeg(8, 8));
             t.bytes.resize(124);
             t.bytes.insert(t.bytes.end(), thumbnail.begin(), thumbnail.end());
             t.put32(108 + 8, uint32_t(thumbnail.size()));
         }},
        {"maker note directory past the end", [](STiff& t) {
             // A Fujifilm note names its directory's offset from the note itself.
             t.put32(kNextDirectory, 0);
             t.bytes.resize(104);
             t.text(74, "FUJIFILM");
             t.put32(82, 100);
             t.entry(kDateEntry, 0x927C, 7, 30, 74);
         }},
    };
    return cases;
}

class PictureFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FreeImage_Initialise(FALSE); }
    peru_test::CTempFolder folder;

    // Loads the bytes as a file through the check and answers the picture's size and
    // whether it kept the Orientation tag.
    void load(const Bytes& jpeg, unsigned& width, unsigned& height, bool& tagged) {
        const std::string path = folder / "p.jpg";
        writeFile(path, jpeg);
        FIBITMAP* bitmap = peru::gui::loadPicture(FIF_JPEG, path, 0);
        ASSERT_NE(bitmap, nullptr);
        width = FreeImage_GetWidth(bitmap);
        height = FreeImage_GetHeight(bitmap);
        FITAG* tag = nullptr;
        tagged = FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) && tag;
        FreeImage_Unload(bitmap);
    }
};

TEST_F(PictureFileTest, WholeBlockIsKeptWithItsTagsAndThumbnail) {
    const Bytes picture = plainJpeg(40, 24);
    const Bytes jpeg = jpegWithExif(exifBlock(wholeTiff()), picture);
    const Bytes block = exifBlock(wholeTiff());
    EXPECT_TRUE(peru::gui::isExifBlockSafe(block.data(), block.size()));
    Bytes cleaned;
    EXPECT_FALSE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
    EXPECT_TRUE(cleaned.empty());

    const std::string path = folder / "whole.jpg";
    writeFile(path, jpeg);
    FIBITMAP* bitmap = peru::gui::loadPicture(FIF_JPEG, path, 0);
    ASSERT_NE(bitmap, nullptr);
    expectWholeTags(bitmap, true);
    FreeImage_Unload(bitmap);
}

// The picture loads all the same, without the block.
TEST_F(PictureFileTest, DamagedBlocksAreDroppedAndThePictureKept) {
    const Bytes picture = plainJpeg(40, 24);
    for (const SDamage& c : damagedBlocks()) {
        SCOPED_TRACE(c.name);
        STiff tiff = wholeTiff();
        c.damage(tiff);
        const Bytes block = exifBlock(tiff);
        EXPECT_FALSE(peru::gui::isExifBlockSafe(block.data(), block.size()));
        const Bytes jpeg = jpegWithExif(block, picture);
        Bytes cleaned;
        ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
        EXPECT_FALSE(hasExifSegment(cleaned));
        EXPECT_EQ(cleaned.size(), picture.size());
        unsigned width = 0, height = 0;
        bool tagged = true;
        load(jpeg, width, height, tagged);
        EXPECT_EQ(width, 40u);
        EXPECT_EQ(height, 24u);
        EXPECT_FALSE(tagged);
    }
}

TEST_F(PictureFileTest, StrayBytesBeforeADamagedBlockDoNotHideIt) {
    STiff tiff = wholeTiff();
    tiff.put32(4, 0xFFFF0000u);
    const Bytes picture = plainJpeg(40, 24);
    Bytes jpeg = jpegWithExif(exifBlock(tiff), picture);
    // libjpeg skips bytes that are no marker; the walk must as well.
    jpeg.insert(jpeg.begin() + 2, {0x00, 0x12, 0x34});
    Bytes cleaned;
    ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
    EXPECT_FALSE(hasExifSegment(cleaned));
}

TEST_F(PictureFileTest, ACleanedCopyNeedsNoSecondCleaning) {
    STiff tiff = wholeTiff();
    tiff.put32(4, 0xFFFF0000u);
    const Bytes bad = jpegWithExif(exifBlock(tiff), plainJpeg(8, 8));
    const Bytes segment(bad.begin() + 2, bad.begin() + 4 + (size_t(bad[4]) << 8 | bad[5]));
    // A fill byte, the damaged segment, then stray bytes that read as a second damaged
    // Exif segment once the fill byte stands right before them.
    Bytes jpeg = {0xFF, 0xD8, 0xFF};
    jpeg.insert(jpeg.end(), segment.begin(), segment.end());
    jpeg.insert(jpeg.end(), segment.begin() + 1, segment.end());
    const Bytes picture = plainJpeg(16, 16);
    jpeg.insert(jpeg.end(), picture.begin() + 2, picture.end());
    Bytes cleaned, again;
    ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
    EXPECT_FALSE(peru::gui::dropUnsafeExif(cleaned.data(), cleaned.size(), again));
}

TEST_F(PictureFileTest, ExifSegmentCutOffByTheEndOfTheFileIsDropped) {
    const Bytes block = exifBlock(wholeTiff());
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00};
    jpeg.insert(jpeg.end(), block.begin(), block.end());
    Bytes cleaned;
    ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
    EXPECT_EQ(cleaned, (Bytes{0xFF, 0xD8}));
    const std::string path = folder / "cut.jpg";
    writeFile(path, jpeg);
    EXPECT_EQ(peru::gui::loadPicture(FIF_JPEG, path, 0), nullptr);
}

TEST_F(PictureFileTest, OtherSegmentsAndFormatsPassUnchanged) {
    Bytes cleaned;
    const Bytes picture = plainJpeg(16, 16);
    EXPECT_FALSE(peru::gui::dropUnsafeExif(picture.data(), picture.size(), cleaned));
    const Bytes png = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(peru::gui::dropUnsafeExif(png.data(), png.size(), cleaned));
    // An APP1 that is no Exif block (XMP, say) is FreeImage's to read.
    const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/'};
    EXPECT_TRUE(peru::gui::isExifBlockSafe(xmp.data(), xmp.size()));
    EXPECT_FALSE(peru::gui::dropUnsafeExif(jpegWithExif(xmp, picture).data(), jpegWithExif(xmp, picture).size(), cleaned));
}

// The inputs on which FreeImage_Load itself crashed.
TEST_F(PictureFileTest, DamagedFilesFromTheFuzzerLoadWithoutTheirBlocks) {
    struct SFixture {
        const char* name;
        unsigned width, height;
    } const fixtures[] = {{"exif-directory-outside.jpg", 48, 16}, {"exif-entries-outside.jpg", 49, 528}};
    for (const auto& [name, w, h] : fixtures) {
        SCOPED_TRACE(name);
        const Bytes jpeg = readFile(std::string(PICTURE_FIXTURES) + "/" + name);
        ASSERT_FALSE(jpeg.empty());
        Bytes cleaned;
        ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
        EXPECT_FALSE(hasExifSegment(cleaned));
        unsigned width = 0, height = 0;
        bool tagged = true;
        load(jpeg, width, height, tagged);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_FALSE(tagged);
    }
}

// An unknown marker libjpeg reads past, then an Exif block FreeImage crashed on: found
// however the segments chain.
TEST_F(PictureFileTest, DamagedBlockBehindAnUnknownMarkerIsFoundToo) {
    const Bytes jpeg = readFile(std::string(PICTURE_FIXTURES) + "/exif-behind-unknown-marker.jpg");
    ASSERT_FALSE(jpeg.empty());
    Bytes cleaned, again;
    ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
    EXPECT_FALSE(hasExifSegment(cleaned));
    EXPECT_FALSE(peru::gui::dropUnsafeExif(cleaned.data(), cleaned.size(), again));
    const std::string path = folder / "unknown-marker.jpg";
    writeFile(path, jpeg);
    if (FIBITMAP* bitmap = peru::gui::loadPicture(FIF_JPEG, path, 0)) FreeImage_Unload(bitmap);
}

// Damaged Exif segments whose dropping joins the bytes around them into new ones, round
// after round, as the fuzzer found them: the copy is final all the same.
TEST_F(PictureFileTest, SegmentsThatKeepJoiningStillGiveAFinalCopy) {
    const Bytes jpeg = readFile(std::string(PICTURE_FIXTURES) + "/exif-segments-joining-again.jpg");
    ASSERT_FALSE(jpeg.empty());
    Bytes cleaned, again;
    ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
    EXPECT_FALSE(peru::gui::dropUnsafeExif(cleaned.data(), cleaned.size(), again));
    const std::string path = folder / "joining.jpg";
    writeFile(path, jpeg);
    if (FIBITMAP* bitmap = peru::gui::loadPicture(FIF_JPEG, path, 0)) FreeImage_Unload(bitmap);
}

// Damaged Exif segments nested so that each dropping round uncovers the next one, behind
// the picture's end: a few rounds clean them and keep the whole block; past the rounds
// the picture is kept without any metadata. Either copy is final and loads.
TEST_F(PictureFileTest, SegmentsUncoveredRoundAfterRoundNeverCostThePicture) {
    const Bytes picture = plainJpeg(40, 24);
    const Bytes whole = jpegWithExif(exifBlock(wholeTiff()), picture);
    struct SCase {
        int depth;
        bool tagged;
    } const cases[] = {{4, true}, {40, false}};
    for (const auto& [depth, tagged] : cases) {
        SCOPED_TRACE(depth);
        // Each layer is an APP1 header whose "Exif" starts only after the layer inside it.
        const Bytes layer = {0xFF, 0xE1, 0x00, 0x0A};
        const Bytes block = {'E', 'x', 'i', 'f', 0, 0, 0, 0};
        Bytes nest = layer;
        nest.insert(nest.end(), block.begin(), block.end());
        for (int i = 1; i < depth; ++i) {
            Bytes outer = layer;
            outer.insert(outer.end(), nest.begin(), nest.end());
            outer.insert(outer.end(), block.begin(), block.end());
            nest.swap(outer);
        }
        Bytes jpeg = whole;
        jpeg.insert(jpeg.end(), nest.begin(), nest.end());
        Bytes cleaned, again;
        ASSERT_TRUE(peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned));
        EXPECT_FALSE(peru::gui::dropUnsafeExif(cleaned.data(), cleaned.size(), again));
        EXPECT_EQ(hasExifSegment(cleaned), tagged);
        unsigned width = 0, height = 0;
        bool hasOrientation = !tagged;
        load(jpeg, width, height, hasOrientation);
        EXPECT_EQ(width, 40u);
        EXPECT_EQ(height, 24u);
        EXPECT_EQ(hasOrientation, tagged);
    }
}

// Every header is read as its decoder reads it: 16384 pixels on a side are taken, one
// more is not, whichever side it is, from the bytes and from a file alike; a refused
// picture of an offered format never reaches its decoder through the checked load.
TEST_F(PictureFileTest, DeclaredSizesBeyondTheLimitAreReadFromEveryHeader) {
    struct SSize {
        uint32_t width, height;
        bool refused;
    } const sizes[] = {{16384, 16384, false}, {16385, 8, true}, {8, 16385, true}, {65535, 65535, true}};
    for (const auto& [w, h, refused] : sizes) {
        for (const imaging_test::SHeaderOnlyPicture& p : imaging_test::headerOnlyPictures(w, h)) {
            SCOPED_TRACE(p.name + " " + std::to_string(w) + " x " + std::to_string(h));
            EXPECT_EQ(peru::gui::declaresOversizedPicture(p.format, p.bytes.data(), p.bytes.size()), refused);
            const std::string path = folder / p.name;
            writeFile(path, p.bytes);
            EXPECT_EQ(peru::gui::declaresOversizedPicture(p.format, path), refused);
            if (refused && peru::gui::isOfferedPictureFormat(p.format)) {
                EXPECT_EQ(peru::gui::loadPictureWithinLimits(p.format, path, 0), nullptr);
            }
        }
    }
}

// Headers inside the side rule whose samples of 16 or 32 bits would decode to more than a
// gibibyte are refused too; everything up to a gibibyte is taken, from the bytes and from
// a file alike.
TEST_F(PictureFileTest, DecodedSizesBeyondAGibibyteAreRefused) {
    using namespace imaging_test::header_only;
    struct SCase {
        const char* name;
        FREE_IMAGE_FORMAT format;
        Bytes bytes;
        bool refused;
    } const cases[] = {
        {"p.png", FIF_PNG, png(16384, 16384, 8, 6), false},
        {"p.png", FIF_PNG, png(16384, 16384, 16, 6), true},
        {"p.png", FIF_PNG, png(11585, 11585, 16, 6), false},
        {"p.png", FIF_PNG, png(11586, 11586, 16, 6), true},
        {"p.png", FIF_PNG, png(16384, 16384, 16, 0), false},
        {"p.png", FIF_PNG, png(16384, 16384, 16, 2), true},
        {"p.tif", FIF_TIFF, tiff(16384, 16384, 8, 4), false},
        {"p.tif", FIF_TIFF, tiff(16384, 16384, 16, 3), true},
        {"p.tif", FIF_TIFF, tiff(16384, 16384, 32, 1), false},
        {"p.tif", FIF_TIFF, tiff(16384, 8, 32, 4), false},
        {"p.psd", FIF_PSD, psd(16384, 16384, 4, 8), false},
        {"p.psd", FIF_PSD, psd(16384, 16384, 3, 16), true},
        {"p.psd", FIF_PSD, psd(16384, 16384, 1, 32), false},
        {"p.psd", FIF_PSD, psd(16384, 16384, 2, 32), true},
        {"png16-rgba-16384x16384.png", FIF_PNG, readFile(std::string(PICTURE_FIXTURES) + "/faults/png16-rgba-16384x16384.png"), true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(&c - cases));
        EXPECT_EQ(peru::gui::declaresOversizedPicture(c.format, c.bytes.data(), c.bytes.size()), c.refused);
        const std::string path = folder / c.name;
        writeFile(path, c.bytes);
        EXPECT_EQ(peru::gui::declaresOversizedPicture(c.format, path), c.refused);
    }
    EXPECT_FALSE(peru::gui::exceedsPictureLimits(16384, 16384, 32));
    EXPECT_TRUE(peru::gui::exceedsPictureLimits(16384, 16384, 33));
    EXPECT_TRUE(peru::gui::exceedsPictureLimits(16385, 1, 1));
    EXPECT_TRUE(peru::gui::exceedsPictureLimits(1, -16385, 1));
    EXPECT_FALSE(peru::gui::exceedsPictureLimits(16384, 12206, 40));
}

// Pictures of 16 x 16 pixels with an embedded thumbnail in every place FreeImage decodes
// one from, even while it reads a header only: a thumbnail beyond 16384 pixels a side is
// dropped as a damaged one is, and neither the size check nor the load asks for anything
// near its size; the picture loads. A thumbnail inside the limit stays.
TEST_F(PictureFileTest, OversizedEmbeddedThumbnailsAreDroppedUndecoded) {
    for (const uint32_t side : {16385u, 30000u, 64u}) {
        for (const imaging_test::SHeaderOnlyPicture& p : imaging_test::embeddedThumbnailPictures(side)) {
            SCOPED_TRACE(p.name + " " + std::to_string(side));
            const std::string path = folder / p.name;
            writeFile(path, p.bytes);
            imaging_test::CMallocProbe probe;
            EXPECT_FALSE(peru::gui::declaresOversizedPicture(p.format, path));
            EXPECT_LT(probe.largest(), size_t(1) << 20);
            FIBITMAP* bitmap = peru::gui::loadPicture(p.format, path, 0);
            EXPECT_LT(probe.largest(), size_t(1) << 20);
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(FreeImage_GetWidth(bitmap), 16u);
            EXPECT_EQ(FreeImage_GetHeight(bitmap), 16u);
            FIBITMAP* thumbnail = FreeImage_GetThumbnail(bitmap);
            EXPECT_EQ(thumbnail != nullptr, side == 64u);
            FreeImage_Unload(bitmap);
        }
    }
}

// PSD, TGA and ICO files whose structures FreeImage's decoders trust without checking:
// whole ones pass and load, damaged ones are refused before FreeImage sees them (it crashed
// on the damaged PSD, and reads or writes past its buffers on the others).
TEST_F(PictureFileTest, DamagedPsdTgaAndIcoStructuresAreRefusedBeforeDecoding) {
    using namespace imaging_test::header_only;
    // A 4 x 2 grey PSD whose rows are the given PackBits bytes.
    auto psd = [](const std::vector<Bytes>& rows) {
        Bytes b;
        text(b, "8BPS");
        big16(b, 1);
        b.resize(b.size() + 6);
        big16(b, 1), big32(b, 2), big32(b, 4), big16(b, 8), big16(b, 1);
        big32(b, 0), big32(b, 0), big32(b, 0);
        big16(b, 1);
        for (const Bytes& row : rows) big16(b, uint32_t(row.size()));
        for (const Bytes& row : rows) b.insert(b.end(), row.begin(), row.end());
        return b;
    };
    // A 4 x 2 colour TGA of the given kind, its pixels as given, and a footer naming an
    // extension area at `extension` (none for 0).
    auto tga = [](uint8_t type, const Bytes& pixels, uint32_t extension = 0) {
        Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        little16(b, 4), little16(b, 2);
        b.insert(b.end(), {24, 0x20});
        b.insert(b.end(), pixels.begin(), pixels.end());
        if (extension) {
            little32(b, extension), little32(b, 0);
            text(b, std::string("TRUEVISION-XFILE.\0", 18));
        }
        return b;
    };
    const Bytes packed = {0x83, 0x10, 0x20, 0x30, 0x83, 0x40, 0x50, 0x60};
    Bytes raw(4 * 2 * 3, 0x80);
    auto ico = [](int32_t width, int32_t height, uint16_t bits, uint32_t offset, uint32_t length) {
        Bytes b = {0, 0, 1, 0, 1, 0, uint8_t(width), uint8_t(height), 0, 0, 1, 0};
        little16(b, bits), little32(b, length), little32(b, offset);
        little32(b, 40), little32(b, uint32_t(width)), little32(b, uint32_t(height * 2));
        little16(b, 1), little16(b, bits);
        b.resize(b.size() + 24 + (bits <= 8 ? 4u << bits : 0));
        b.resize(b.size() + size_t(std::abs(height)) * ((size_t(width) * bits + 31) / 32 * 4 + (size_t(width) + 31) / 32 * 4));
        return b;
    };
    const uint32_t iconBytes = uint32_t(ico(4, 2, 32, 22, 0).size() - 22);
    struct SCase {
        const char* name;
        FREE_IMAGE_FORMAT format;
        Bytes bytes;
        bool safe;
    } const cases[] = {
        {"whole.psd", FIF_PSD, psd({{0xFD, 0x40}, {0x03, 1, 2, 3, 4}}), true},
        {"run past the line.psd", FIF_PSD, psd({{0xFC, 0x40}, {0x03, 1, 2, 3, 4}}), false},
        {"literal past the line.psd", FIF_PSD, psd({{0xFD, 0x40}, {0x04, 1, 2, 3, 4, 5}}), false},
        {"literal past its row.psd", FIF_PSD, psd({{0xFD, 0x40}, {0x03, 1, 2}}), false},
        {"rows past the end.psd", FIF_PSD, [&] { Bytes b = psd({{0xFD, 0x40}, {0x03, 1, 2, 3, 4}}); b.resize(b.size() - 1); return b; }(), false},
        {"psd-rle-104.psd", FIF_PSD, readFile(std::string(PICTURE_FIXTURES) + "/faults/psd-rle-104.psd"), false},
        {"whole.tga", FIF_TARGA, tga(10, packed), true},
        {"raw.tga", FIF_TARGA, tga(2, raw), true},
        {"packets beyond the picture.tga", FIF_TARGA, tga(10, {0x83, 0x10, 0x20, 0x30, 0x84, 0x40, 0x50, 0x60}), false},
        {"packets cut off.tga", FIF_TARGA, tga(10, {0x83, 0x10, 0x20, 0x30, 0x03, 0x40, 0x50, 0x60}), false},
        {"extension area past the end.tga", FIF_TARGA, tga(2, raw, 4000), false},
        {"mapped without a map.tga", FIF_TARGA, tga(1, raw), false},
        {"whole.ico", FIF_ICO, ico(4, 2, 32, 22, iconBytes), true},
        {"entry past the end.ico", FIF_ICO, ico(4, 2, 32, 5632, iconBytes), false},
        {"negative height.ico", FIF_ICO, ico(4, -2, 32, 22, iconBytes), false},
        {"two bits a pixel.ico", FIF_ICO, ico(4, 2, 2, 22, iconBytes), false},
        {"pixels past the entry.ico", FIF_ICO, ico(4, 2, 32, 22, iconBytes - 1), false},
        {"ico-entry-past-end-103.ico", FIF_ICO, readFile(std::string(PICTURE_FIXTURES) + "/faults/ico-entry-past-end-103.ico"), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peru::gui::isStructureSafe(c.format, c.bytes.data(), c.bytes.size()), c.safe);
        const std::string path = folder / (std::string("p") + std::strchr(c.name, '.'));
        writeFile(path, c.bytes);
        FIBITMAP* bitmap = peru::gui::loadPicture(c.format, path, 0);
        EXPECT_EQ(bitmap != nullptr, c.safe);
        if (bitmap) {
            EXPECT_EQ(FreeImage_GetWidth(bitmap), 4u);
            EXPECT_EQ(FreeImage_GetHeight(bitmap), 2u);
            FreeImage_Unload(bitmap);
        }
    }
}

// The formats graphic documents embed, their frames and a GIF's screen, read from the
// bytes alone.
TEST_F(PictureFileTest, EmbeddedFormatsAndGifScreensAreReadFromTheBytes) {
    using namespace imaging_test::header_only;
    auto jpeg = [](uint32_t w, uint32_t h) {
        Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC2, 0x00, 0x11, 0x08};
        big16(b, h), big16(b, w);
        b.insert(b.end(), {0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9});
        return b;
    };
    auto png = [](uint32_t w, uint32_t h) {
        Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        big32(b, w), big32(b, h);
        b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
        return b;
    };
    auto bmp = [](uint32_t w, uint32_t h) {
        Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
        little32(b, w), little32(b, h);
        b.insert(b.end(), {1, 0, 24, 0});
        b.resize(54);
        return b;
    };
    struct SCase {
        const char* name;
        FREE_IMAGE_FORMAT format;
        Bytes bytes;
        bool refused;
    } const cases[] = {
        {"jpeg", FIF_JPEG, jpeg(16384, 16384), false},
        {"jpeg", FIF_JPEG, jpeg(26000, 26000), true},
        {"png", FIF_PNG, png(16384, 1), false},
        {"png", FIF_PNG, png(1, 16385), true},
        {"bmp", FIF_BMP, bmp(16384, 16384), false},
        {"bmp upside down", FIF_BMP, bmp(8, uint32_t(-16385)), true},
        {"gif screen", FIF_GIF, gif(16385, 1, 1, 1), true},
        {"gif frame", FIF_GIF, gif(1, 1, 1, 16385), true},
        {"no gif", FIF_GIF, jpeg(26000, 26000), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peru::gui::declaresOversizedPicture(c.format, c.bytes.data(), c.bytes.size()), c.refused);
    }
}

// Damaged metadata in every format FreeImage reads Exif from, as FreeImage itself crashed
// on it or as a sibling of such a file: the picture loads without the metadata.
TEST_F(PictureFileTest, DamagedMetadataOfEveryFormatLoadsWithoutIt) {
    struct SFixture {
        const char* name;
        FREE_IMAGE_FORMAT format;
    } const fixtures[] = {
        {"exif-empty.webp", FIF_WEBP},
        {"exif-directory-outside.webp", FIF_WEBP},
        {"photoshop-thumbnail-exif-outside.tif", FIF_TIFF},
        {"photoshop-raw-thumbnail.tif", FIF_TIFF},
        {"exif-directory-outside.tif", FIF_TIFF},
        {"exif-directory-outside.png", FIF_PNG},
        {"exif-directory-outside.psd", FIF_PSD},
        {"exif-second-resource-alone.psd", FIF_PSD},
    };
    for (const auto& [name, format] : fixtures) {
        SCOPED_TRACE(name);
        FIBITMAP* bitmap = peru::gui::loadPicture(format, std::string(PICTURE_FIXTURES) + "/" + name, 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
        EXPECT_EQ(FreeImage_GetHeight(bitmap), 24u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap), 0u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, bitmap), 0u);
        EXPECT_EQ(FreeImage_GetThumbnail(bitmap), nullptr);
        FreeImage_Unload(bitmap);
    }
    for (const auto& [name, format] : {std::pair{"orientation-6.webp", FIF_WEBP}, {"orientation-6.psd", FIF_PSD}}) {
        SCOPED_TRACE(name);
        FIBITMAP* turned = peru::gui::loadPicture(format, std::string(PICTURE_FIXTURES) + "/" + name, 0);
        ASSERT_NE(turned, nullptr);
        FITAG* tag = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, turned, "Orientation", &tag));
        EXPECT_EQ(*static_cast<const uint16_t*>(FreeImage_GetTagValue(tag)), 6);
        FreeImage_Unload(turned);
    }
}

TEST_F(PictureFileTest, WholeWebpExifIsKeptWithItsTagsAndThumbnail) {
    const Bytes webp = webpWithExif(exifBlock(wholeTiff()));
    Bytes cleaned;
    EXPECT_FALSE(peru::gui::dropUnsafeWebpExif(webp.data(), webp.size(), cleaned));
    EXPECT_TRUE(cleaned.empty());
    const std::string path = folder / "whole.webp";
    writeFile(path, webp);
    FIBITMAP* bitmap = peru::gui::loadPicture(FIF_WEBP, path, 0);
    ASSERT_NE(bitmap, nullptr);
    expectWholeTags(bitmap, true);
    FreeImage_Unload(bitmap);
}

// The blocks JPEG drops, and chunks too short for the comparison FreeImage makes, go from
// a WebP the same way: the chunk leaves, the header's Exif flag with it.
TEST_F(PictureFileTest, DamagedWebpExifChunksAreDroppedAndThePictureKept) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    for (const SDamage& c : damagedBlocks()) {
        STiff tiff = wholeTiff();
        c.damage(tiff);
        chunks.emplace_back(c.name, exifBlock(tiff));
    }
    chunks.emplace_back("empty chunk", Bytes{});
    chunks.emplace_back("signature cut short", Bytes{'E', 'x', 'i', 'f', 0});
    chunks.emplace_back("header cut short", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'});
    for (const auto& [name, chunk] : chunks) {
        SCOPED_TRACE(name);
        const Bytes webp = webpWithExif(chunk);
        Bytes cleaned, again;
        ASSERT_TRUE(peru::gui::dropUnsafeWebpExif(webp.data(), webp.size(), cleaned));
        EXPECT_FALSE(hasExifChunk(cleaned));
        EXPECT_EQ(cleaned[20] & 0x08, 0);
        EXPECT_EQ(size_t(cleaned[4] | cleaned[5] << 8 | cleaned[6] << 16 | cleaned[7] << 24), cleaned.size() - 8);
        EXPECT_FALSE(peru::gui::dropUnsafeWebpExif(cleaned.data(), cleaned.size(), again));
        const std::string path = folder / "p.webp";
        writeFile(path, webp);
        FIBITMAP* bitmap = peru::gui::loadPicture(FIF_WEBP, path, 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap), 0u);
        FreeImage_Unload(bitmap);
    }
    // A chunk cut off by the end of the file goes with everything after its start.
    Bytes cut = webpWithExif(exifBlock(wholeTiff()));
    cut.resize(cut.size() - 20);
    Bytes cleaned;
    ASSERT_TRUE(peru::gui::dropUnsafeWebpExif(cut.data(), cut.size(), cleaned));
    EXPECT_FALSE(hasExifChunk(cleaned));
    EXPECT_EQ(cleaned.size(), webpWithExif(Bytes{}).size() - 8);
}

// A TIFF's own metadata FreeImage takes from libtiff, except for the Photoshop block's
// thumbnail, which it decodes as a JPEG with its Exif segment: all of it is kept when the
// directories are whole, in either byte order.
TEST_F(PictureFileTest, WholeTiffKeepsItsMetadataAndThumbnail) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const Bytes tiff = wholeTiffFile(bigEndian).t.bytes;
        Bytes cleaned;
        EXPECT_FALSE(peru::gui::dropUnsafeTiffMetadata(tiff.data(), tiff.size(), cleaned));
        EXPECT_TRUE(cleaned.empty());
        const std::string path = folder / "whole.tif";
        writeFile(path, tiff);
        FIBITMAP* bitmap = peru::gui::loadPicture(FIF_TIFF, path, 0);
        ASSERT_NE(bitmap, nullptr);
        expectWholeTags(bitmap, false);
        FreeImage_Unload(bitmap);
    }
}

// Each case breaks one thing of a TIFF's directories or of its Photoshop thumbnail: the
// picture loads from a fresh first directory with its own entries only, its pixels the
// same, its metadata gone. Without a readable first directory nothing loads.
TEST_F(PictureFileTest, DamagedTiffLoadsFromItsPictureEntriesAlone) {
    struct SCase {
        const char* name;
        std::function<void(STiffFile&)> damage;
        bool refused = false;
    } const cases[] = {
        {"Exif directory past the end", [](STiffFile& f) { f.t.put32(f.entry(kExifDirectoryEntry) + 8, uint32_t(f.t.bytes.size()) - 1); }},
        {"directories in a loop", [](STiffFile& f) { f.t.put32(f.entry(kExifDirectoryEntry) + 8, uint32_t(f.ifd)); }},
        {"next directory in a loop", [](STiffFile& f) { f.t.put32(f.next(), uint32_t(f.ifd)); }},
        {"value outside the file", [](STiffFile& f) { f.t.put32(f.entry(kArtistEntry) + 8, 0xFFFFFF00u); }},
        {"count overflowing the value size", [](STiffFile& f) { f.t.put32(f.entry(kArtistEntry) + 4, 0x80000001u); }},
        {"unknown value type", [](STiffFile& f) { f.t.put16(f.entry(kArtistEntry) + 2, 99); }},
        {"sub-directory past the end", [](STiffFile& f) { f.t.entry(f.entry(kArtistEntry), 0x014A, 4, 1, 0x7FFFFFF0u); }},
        {"Exif directory entries past the end", [](STiffFile& f) { f.t.put16(kTiffExifDirectory, 0x0F00); }},
        {"Photoshop thumbnail with a damaged Exif block", [](STiffFile& f) {
             STiff damaged = wholeTiff();
             damaged.put32(kMakeEntry + 8, 0xFFFFFF00u);
             const Bytes block = photoshopThumbnail(jpegWithExif(exifBlock(damaged), plainJpeg(8, 8)));
             f = tiffFile(false, block);
         }},
        {"Photoshop thumbnail of raw pixels, too many to allocate", [](STiffFile& f) {
             // Format 0, 100000 x 100000.
             const size_t header = f.photoshop + 12;
             f.t.bytes[header + 3] = 0;
             for (size_t side : {header + 4, header + 8}) {
                 f.t.bytes[side + 1] = 0x01, f.t.bytes[side + 2] = 0x86, f.t.bytes[side + 3] = 0xA0;
             }
         }},
        {"Photoshop block ending inside the thumbnail's Exif segment", [](STiffFile& f) {
             f.t.put32(f.entry(kPhotoshopEntry) + 4, 8 + 4 + 28 + 2 + 4 + 20);
         }},
        {"first directory cut off", [](STiffFile& f) { f.t.bytes.resize(f.entry(5)); }, true},
        {"absurd entry count", [](STiffFile& f) { f.t.put16(f.ifd, 0xF000); }, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        STiffFile f = tiffFile(false, photoshopThumbnail(jpegWithExif(exifBlock(wholeTiff()), plainJpeg(8, 8))));
        c.damage(f);
        const Bytes& tiff = f.t.bytes;
        Bytes cleaned, again;
        ASSERT_TRUE(peru::gui::dropUnsafeTiffMetadata(tiff.data(), tiff.size(), cleaned));
        const std::string path = folder / "p.tif";
        writeFile(path, tiff);
        FIBITMAP* bitmap = peru::gui::loadPicture(FIF_TIFF, path, 0);
        if (c.refused) {
            EXPECT_TRUE(cleaned.empty());
            EXPECT_EQ(bitmap, nullptr);
            if (bitmap) FreeImage_Unload(bitmap);
            continue;
        }
        EXPECT_FALSE(peru::gui::dropUnsafeTiffMetadata(cleaned.data(), cleaned.size(), again));
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(FreeImage_GetWidth(bitmap), 40u);
        ASSERT_EQ(FreeImage_GetHeight(bitmap), 24u);
        const BYTE* row = FreeImage_GetScanLine(bitmap, 12);
        EXPECT_EQ(row[5], 0x80);
        EXPECT_EQ(row[35], 0xFF);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, bitmap), 0u);
        EXPECT_EQ(FreeImage_GetThumbnail(bitmap), nullptr);
        FreeImage_Unload(bitmap);
    }
}

// FreeImage reads neither a PNG's eXIf chunk nor its text profiles as Exif: a PNG passes
// unchanged and loads, however damaged the Exif it carries.
TEST_F(PictureFileTest, PngExifIsLeftToFreeImage) {
    STiff damaged = wholeTiff();
    damaged.put32(4, 0x7FFFFFFF);
    for (const Bytes& tiff : {wholeTiff().bytes, damaged.bytes}) {
        const Bytes png = pngWithExif(tiff);
        Bytes cleaned;
        EXPECT_FALSE(peru::gui::dropUnsafeMetadata(FIF_PNG, png.data(), png.size(), cleaned));
        const std::string path = folder / "p.png";
        writeFile(path, png);
        FIBITMAP* bitmap = peru::gui::loadPicture(FIF_PNG, path, 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap), 0u);
        FreeImage_Unload(bitmap);
    }
}

// A PSD's Exif resource is a TIFF structure FreeImage walks as it walks a JPEG's block:
// kept whole, its resources section emptied when the structure is damaged, when the
// second Exif resource comes alone (FreeImage asserts it never does) or when the section
// runs past the file.
TEST_F(PictureFileTest, PsdResourcesAreKeptWholeOrLeftOut) {
    const Bytes whole = psdWithResources(resource(1058, wholeTiff().bytes));
    Bytes cleaned;
    EXPECT_FALSE(peru::gui::dropUnsafePsdResources(whole.data(), whole.size(), cleaned));
    const std::string path = folder / "p.psd";
    writeFile(path, whole);
    FIBITMAP* tagged = peru::gui::loadPicture(FIF_PSD, path, 0);
    ASSERT_NE(tagged, nullptr);
    FITAG* tag = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, tagged, "Orientation", &tag));
    EXPECT_EQ(*static_cast<const uint16_t*>(FreeImage_GetTagValue(tag)), 6);
    FreeImage_Unload(tagged);

    std::vector<std::pair<std::string, Bytes>> files;
    for (const SDamage& c : damagedBlocks()) {
        STiff tiff = wholeTiff();
        c.damage(tiff);
        files.emplace_back(c.name, psdWithResources(resource(1058, tiff.bytes)));
    }
    files.emplace_back("second Exif resource alone", psdWithResources(resource(1059, wholeTiff().bytes)));
    Bytes cut = psdWithResources(resource(1058, wholeTiff().bytes));
    cut[30] = 0x7F;
    files.emplace_back("resources past the end", cut);
    for (const auto& [name, psd] : files) {
        SCOPED_TRACE(name);
        Bytes again;
        ASSERT_TRUE(peru::gui::dropUnsafePsdResources(psd.data(), psd.size(), cleaned));
        EXPECT_EQ(Bytes(cleaned.begin() + 26, cleaned.begin() + 34), Bytes(8, 0));
        EXPECT_FALSE(peru::gui::dropUnsafePsdResources(cleaned.data(), cleaned.size(), again));
        writeFile(path, psd);
        FIBITMAP* bitmap = peru::gui::loadPicture(FIF_PSD, path, 0);
        if (name == "resources past the end") {
            EXPECT_EQ(bitmap, nullptr);
        } else {
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
            EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap), 0u);
        }
        if (bitmap) FreeImage_Unload(bitmap);
    }
}

// The format from a file's name answers as FreeImage's own lookup does, for every
// extension of every format in any case, and keeps answering so on several threads at once.
// A format the program does not offer is not decoded whoever names it: its decoder was
// never checked against damaged files. The offered ones still load.
TEST_F(PictureFileTest, OnlyOfferedFormatsAreDecodedWhoeverNamesTheFormat) {
    struct SCase {
        FREE_IMAGE_FORMAT format;
        const char* name;
        bool offered;
    } const cases[] = {{FIF_PPM, "p.ppm", false}, {FIF_PGM, "p.pgm", false}, {FIF_XPM, "p.xpm", false},
                       {FIF_PNG, "p.png", true},  {FIF_BMP, "p.bmp", true}};
    FIBITMAP* bitmap = FreeImage_Allocate(16, 8, 24);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        FIBITMAP* saved = c.format == FIF_PGM ? FreeImage_ConvertToGreyscale(bitmap) : FreeImage_Clone(bitmap);
        ASSERT_TRUE(FreeImage_Save(c.format, saved, path.c_str(), 0));
        FreeImage_Unload(saved);
        EXPECT_EQ(peru::gui::isOfferedPictureFormat(c.format), c.offered);
        FIBITMAP* loaded = peru::gui::loadPicture(c.format, path, 0);
        EXPECT_EQ(loaded != nullptr, c.offered);
        if (loaded) FreeImage_Unload(loaded);
        FIBITMAP* checked = peru::gui::loadPictureWithinLimits(c.format, path, 0);
        EXPECT_EQ(checked != nullptr, c.offered);
        if (checked) {
            EXPECT_EQ(FreeImage_GetWidth(checked), 16u);
            EXPECT_EQ(FreeImage_GetHeight(checked), 8u);
            FreeImage_Unload(checked);
        }
    }
    FreeImage_Unload(bitmap);
}

TEST(FormatFromFileName, AnswersAsFreeImageAlsoOnSeveralThreadsAtOnce) {
    std::vector<std::pair<std::string, FREE_IMAGE_FORMAT>> names = {
        {"/pictures/holiday.JPG", FIF_JPEG}, {"a.tiff", FIF_TIFF}, {"dir.png/picture", FIF_UNKNOWN},
        {"no-extension", FIF_UNKNOWN},       {"notes.txt", FIF_UNKNOWN}, {"trailing.", FIF_UNKNOWN},
        {"x.Png", FIF_PNG},                  {"x.gif", FIF_GIF},
    };
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(i);
        std::string list = FreeImage_GetFIFExtensionList(format) ? FreeImage_GetFIFExtensionList(format) : "";
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(',', start), list.size());
            const std::string extension = list.substr(start, end - start);
            if (!extension.empty()) {
                std::string upper = extension;
                for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                for (const std::string& e : {extension, upper})
                    names.emplace_back("p." + e, FreeImage_GetFIFFromFilename(("p." + e).c_str()));
            }
            start = end + 1;
        }
        names.emplace_back(std::string("q.") + FreeImage_GetFormatFromFIF(format),
                           FreeImage_GetFIFFromFilename((std::string("q.") + FreeImage_GetFormatFromFIF(format)).c_str()));
    }
    for (const auto& [name, format] : names) {
        EXPECT_EQ(FreeImage_GetFIFFromFilename(name.c_str()), format) << name;
        EXPECT_EQ(peru::gui::formatFromFileName(name), format) << name;
    }
    // Unknown names walk every format's list: the longest look-ups, the most overlap.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&names, &wrong, t] {
            for (int round = 0; round < 1000; ++round)
                for (const auto& [name, format] : names)
                    if (peru::gui::formatFromFileName(name) != format) ++wrong[t];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

}  // namespace
