// The Exif check in front of FreeImage: JPEGs made here with a hand-built Exif block,
// whole and damaged in one way each, and the damaged files the fuzzer found.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/tests/SystemTestHelpers.h"
#include "imaging/PictureFile.h"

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
    void put16(size_t at, uint16_t v) {
        if (bytes.size() < at + 2) bytes.resize(at + 2);
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, uint16_t(v));
        put16(at + 2, uint16_t(v >> 16));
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
    EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
    FITAG* tag = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag));
    EXPECT_EQ(*static_cast<const uint16_t*>(FreeImage_GetTagValue(tag)), 6);
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_EXIF, bitmap, "DateTimeOriginal", &tag));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(tag)), "2020:01:02 03:04:05");
    FIBITMAP* thumbnail = FreeImage_GetThumbnail(bitmap);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(thumbnail), 8u);
    FreeImage_Unload(bitmap);
}

// Each case breaks one thing FreeImage would follow without checking; the picture loads
// all the same, without the block.
TEST_F(PictureFileTest, DamagedBlocksAreDroppedAndThePictureKept) {
    struct SCase {
        const char* name;
        std::function<void(STiff&)> damage;
    } const cases[] = {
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
    const Bytes picture = plainJpeg(40, 24);
    for (const SCase& c : cases) {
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

}  // namespace
