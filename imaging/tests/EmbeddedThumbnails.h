// Small pictures carrying an embedded JPEG thumbnail that declares side x side pixels: a
// JPEG's Exif thumbnail, a TIFF's Photoshop block and a PSD's image resource. FreeImage
// decodes each such thumbnail whole, even in a header-only load.
#pragma once

#include "HeaderOnlyPictures.h"

namespace imaging_test {

namespace embedded {

using namespace header_only;

// A picture FreeImage writes as JPEG (grey or colour), small and plain.
inline Bytes smallJpeg(int width, int height, int bits) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, bits);
    if (bits == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    return savedByFreeImage(FIF_JPEG, bitmap, JPEG_QUALITYBAD | JPEG_BASELINE);
}

// A small colour JPEG whose frame header is rewritten to side x side.
inline Bytes jpegDeclaring(uint32_t side) {
    Bytes b = smallJpeg(8, 8, 24);
    for (size_t at = 2; at + 9 < b.size(); ++at) {
        if (b[at] == 0xFF && b[at + 1] == 0xC0) {
            b[at + 5] = uint8_t(side >> 8), b[at + 6] = uint8_t(side);
            b[at + 7] = uint8_t(side >> 8), b[at + 8] = uint8_t(side);
            break;
        }
    }
    return b;
}

// The Photoshop thumbnail resource (1036) holding that JPEG after its 28-byte header.
inline Bytes photoshopThumbnail(uint32_t side) {
    const Bytes jpeg = jpegDeclaring(side);
    Bytes data;
    big32(data, 1);  // JPEG
    big32(data, side), big32(data, side);
    big32(data, (side * 24 + 31) / 32 * 4);
    big32(data, (side * 24 + 31) / 32 * 4 * side);
    big32(data, uint32_t(jpeg.size()));
    big16(data, 24), big16(data, 1);
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    Bytes b;
    text(b, "8BIM");
    big16(b, 1036);
    b.insert(b.end(), {0, 0});  // an empty name, padded
    big32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (b.size() % 2) b.push_back(0);
    return b;
}

// A 16 x 16 grey TIFF, uncompressed, with the resource as its Photoshop block (tag 34377).
inline Bytes tiffWithPhotoshopThumbnail(uint32_t side) {
    const Bytes block = photoshopThumbnail(side);
    constexpr uint32_t kEntries = 10, kDirectory = 8;
    const uint32_t blockAt = kDirectory + 2 + 12 * kEntries + 4;
    const uint32_t pixelsAt = blockAt + uint32_t(block.size());
    Bytes b = {'I', 'I', 42, 0};
    little32(b, kDirectory);
    little16(b, kEntries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        little16(b, tag), little16(b, type), little32(b, count), little32(b, value);
    };
    entry(256, 3, 1, 16);
    entry(257, 3, 1, 16);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, 1);
    entry(278, 3, 1, 16);
    entry(279, 4, 1, 256);
    entry(34377, 7, uint32_t(block.size()), blockAt);
    little32(b, 0);
    b.insert(b.end(), block.begin(), block.end());
    b.resize(b.size() + 256, 0x80);
    return b;
}

// A 16 x 16 grey TIFF whose thumbnail is a directory of side x side grey pixels of its
// own: the next directory (which FreeImage reads when the first names an Exif directory)
// or the first sub-directory.
inline Bytes tiffWithThumbnailDirectory(uint32_t side, bool subDirectory) {
    constexpr uint32_t kEntries = 10, kThumbnailEntries = 9;
    const uint32_t thumbnailAt = 8 + 2 + 12 * kEntries + 4;
    const uint32_t exifAt = thumbnailAt + 2 + 12 * kThumbnailEntries + 4;
    const uint32_t pixelsAt = exifAt + 6;
    Bytes b = {'I', 'I', 42, 0};
    little32(b, 8);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        little16(b, tag), little16(b, type), little32(b, count), little32(b, value);
    };
    little16(b, kEntries);
    entry(256, 4, 1, 16);
    entry(257, 4, 1, 16);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 16);
    entry(279, 4, 1, 256);
    if (subDirectory) entry(330, 4, 1, thumbnailAt);
    else entry(34665, 4, 1, exifAt);
    little32(b, subDirectory ? 0 : thumbnailAt);
    little16(b, kThumbnailEntries);
    entry(254, 4, 1, 1);  // a reduced picture
    entry(256, 4, 1, side);
    entry(257, 4, 1, side);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, 1);
    entry(279, 4, 1, 256);
    little32(b, 0);
    little16(b, 0), little32(b, 0);  // the empty Exif directory
    b.resize(b.size() + 256, 0x80);
    return b;
}

// A 16 x 16 RGB PSD, rows run-length coded, with the resource in its image resources.
inline Bytes psdWithThumbnail(uint32_t side) {
    const Bytes block = photoshopThumbnail(side);
    Bytes b;
    text(b, "8BPS");
    big16(b, 1);
    b.resize(b.size() + 6);
    big16(b, 3), big32(b, 16), big32(b, 16), big16(b, 8), big16(b, 3);
    big32(b, 0);  // colour mode data
    big32(b, uint32_t(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    big32(b, 0);  // layers and masks
    big16(b, 1);  // PackBits rows
    for (int row = 0; row < 16 * 3; ++row) big16(b, 2);
    for (int row = 0; row < 16 * 3; ++row) b.insert(b.end(), {uint8_t(-15), 0x80});
    return b;
}

// A 16 x 16 JPEG whose Exif block's second directory names the thumbnail.
inline Bytes jpegWithExifThumbnail(uint32_t side) {
    const Bytes thumbnail = jpegDeclaring(side);
    Bytes tiff = {'I', 'I', 42, 0};
    little32(tiff, 8);
    little16(tiff, 1);
    little16(tiff, 0x0112), little16(tiff, 3), little32(tiff, 1), little32(tiff, 1);  // orientation
    little32(tiff, 26);
    little16(tiff, 3);
    little16(tiff, 0x0103), little16(tiff, 3), little32(tiff, 1), little32(tiff, 6);  // JPEG compressed
    little16(tiff, 0x0201), little16(tiff, 4), little32(tiff, 1), little32(tiff, 68);
    little16(tiff, 0x0202), little16(tiff, 4), little32(tiff, 1), little32(tiff, uint32_t(thumbnail.size()));
    little32(tiff, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    const Bytes picture = smallJpeg(16, 16, 24);
    Bytes b(picture.begin(), picture.begin() + 2);
    b.insert(b.end(), {0xFF, 0xE1});
    big16(b, uint32_t(2 + 6 + tiff.size()));
    text(b, std::string("Exif\0\0", 6));
    b.insert(b.end(), tiff.begin(), tiff.end());
    b.insert(b.end(), picture.begin() + 2, picture.end());
    return b;
}

}  // namespace embedded

// One picture for every way a thumbnail is embedded, each 16 x 16 itself, with a
// thumbnail of side x side.
inline std::vector<SHeaderOnlyPicture> embeddedThumbnailPictures(uint32_t side) {
    return {{"photoshop-thumbnail.tif", FIF_TIFF, embedded::tiffWithPhotoshopThumbnail(side)},
            {"photoshop-thumbnail.psd", FIF_PSD, embedded::psdWithThumbnail(side)},
            {"exif-thumbnail.jpg", FIF_JPEG, embedded::jpegWithExifThumbnail(side)},
            {"next-directory-thumbnail.tif", FIF_TIFF, embedded::tiffWithThumbnailDirectory(side, false)},
            {"sub-directory-thumbnail.tif", FIF_TIFF, embedded::tiffWithThumbnailDirectory(side, true)}};
}

}  // namespace imaging_test
