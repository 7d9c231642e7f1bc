// Picture files made by hand of little more than a header declaring width x height
// pixels, one for each format whose header FreeImage cannot read without decoding (or
// without decoding the thumbnails it embeds): a decoder that believes one allocates for
// the whole picture before it reads a pixel.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imaging_test {

struct SHeaderOnlyPicture {
    std::string name;  // with the extension FreeImage knows the format by
    FREE_IMAGE_FORMAT format;
    std::vector<uint8_t> bytes;
};

namespace header_only {

using Bytes = std::vector<uint8_t>;

inline void little16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void little32(Bytes& b, uint32_t v) { little16(b, v), little16(b, v >> 16); }
inline void big16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void big32(Bytes& b, uint32_t v) { big16(b, v >> 16), big16(b, v); }
inline void text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

inline uint32_t crc(const Bytes& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline void chunk(Bytes& b, const char* type, const Bytes& body) {
    big32(b, uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    b.insert(b.end(), typed.begin(), typed.end());
    big32(b, crc(typed));
}

// A screen of screenWidth x screenHeight holding one frame of width x height, two colours.
inline Bytes gif(uint32_t screenWidth, uint32_t screenHeight, uint32_t width, uint32_t height) {
    Bytes b;
    text(b, "GIF89a");
    little16(b, screenWidth), little16(b, screenHeight);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    b.push_back(0x2C);
    little16(b, 0), little16(b, 0), little16(b, width), little16(b, height);
    // No local colour table; code size 2; one pixel, then the end code.
    b.insert(b.end(), {0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    return b;
}

// The bytes FreeImage writes for that picture in that format; the picture is unloaded.
inline Bytes savedByFreeImage(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(format, bitmap, memory, flags);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    Bytes b(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return b;
}

// A black picture of that size as FreeImage writes it in that format.
inline Bytes savedByFreeImage(FREE_IMAGE_FORMAT format, int width, int height) {
    return savedByFreeImage(format, FreeImage_Allocate(width, height, 24), 0);
}

// A JPEG 2000 code stream or file of FreeImage's own, its size fields rewritten.
inline Bytes jpeg2000(FREE_IMAGE_FORMAT format, uint32_t width, uint32_t height) {
    Bytes b = savedByFreeImage(format, 64, 64);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    for (size_t at = 0; at + 32 < b.size(); ++at) {
        if (format == FIF_JP2 && b[at] == 'i' && b[at + 1] == 'h' && b[at + 2] == 'd' && b[at + 3] == 'r')
            put(at + 4, height), put(at + 8, width);
        // The size marker: image size, then offsets, then the tile size.
        if (b[at] == 0xFF && b[at + 1] == 0x51) {
            put(at + 6, width), put(at + 10, height), put(at + 22, width), put(at + 26, height);
            break;
        }
    }
    return b;
}

// A PNG header of that depth and colour type, an empty picture after it.
inline Bytes png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    big32(header, width), big32(header, height);
    header.insert(header.end(), {depth, colourType, 0, 0, 0});
    chunk(b, "IHDR", header);
    chunk(b, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk(b, "IEND", {});
    return b;
}

// A little-endian TIFF directory of that many samples a pixel and bits a sample, one
// strip of 16 bytes.
inline Bytes tiff(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples) {
    Bytes b = {'I', 'I', 42, 0};
    little32(b, 8);
    constexpr uint32_t kEntries = 9;
    const uint32_t stripAt = 8 + 2 + 12 * kEntries + 4;
    little16(b, kEntries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        little16(b, tag), little16(b, type), little32(b, count), little32(b, value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, samples >= 3 ? 2 : 1);
    entry(273, 4, 1, stripAt);
    entry(277, 3, 1, samples);
    entry(278, 4, 1, height);
    entry(279, 4, 1, 16);
    little32(b, 0);
    b.resize(b.size() + 16);
    return b;
}

// A PSD header of that many channels at that depth, RGB, raw rows cut off.
inline Bytes psd(uint32_t width, uint32_t height, uint16_t channels, uint16_t depth) {
    Bytes b;
    text(b, "8BPS");
    big16(b, 1);
    b.resize(b.size() + 6);
    big16(b, channels), big32(b, height), big32(b, width), big16(b, depth), big16(b, 3);
    big32(b, 0), big32(b, 0), big32(b, 0);
    big16(b, 0);
    b.resize(b.size() + 16);
    return b;
}

// An extended WebP whose canvas is width x height, holding a 1 x 1 lossless frame.
inline Bytes webp(uint32_t width, uint32_t height) {
    Bytes b;
    text(b, "RIFF");
    little32(b, 0);
    text(b, "WEBPVP8X");
    little32(b, 10);
    b.insert(b.end(), {0, 0, 0, 0});
    for (uint32_t side : {width - 1, height - 1}) b.insert(b.end(), {uint8_t(side), uint8_t(side >> 8), uint8_t(side >> 16)});
    text(b, "VP8L");
    little32(b, 6);
    b.insert(b.end(), {0x2F, 0, 0, 0, 0, 0});
    const uint32_t riff = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> 8 * i);
    return b;
}

}  // namespace header_only

// One file a format, each declaring width x height pixels.
inline std::vector<SHeaderOnlyPicture> headerOnlyPictures(uint32_t width, uint32_t height) {
    using namespace header_only;
    std::vector<SHeaderOnlyPicture> pictures;

    pictures.push_back({"picture.gif", FIF_GIF, gif(width, height, width, height)});
    pictures.push_back({"frame.gif", FIF_GIF, gif(1, 1, width, height)});

    Bytes iff;
    {
        Bytes form;
        text(form, "ILBMBMHD");
        big32(form, 20);
        big16(form, width), big16(form, height);
        form.insert(form.end(), {0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 1, 1});
        big16(form, width), big16(form, height);
        text(form, "BODY");
        big32(form, 16);
        form.resize(form.size() + 16);
        text(iff, "FORM");
        big32(iff, uint32_t(form.size()));
        iff.insert(iff.end(), form.begin(), form.end());
    }
    pictures.push_back({"picture.iff", FIF_IFF, iff});

    Bytes mng = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    {
        Bytes header;
        big32(header, width), big32(header, height);
        header.resize(28);
        chunk(mng, "MHDR", header);
        Bytes png;
        big32(png, width), big32(png, height);
        png.insert(png.end(), {8, 6, 0, 0, 0});
        chunk(mng, "IHDR", png);
        // An empty zlib stream.
        chunk(mng, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
        chunk(mng, "IEND", {});
        chunk(mng, "MEND", {});
    }
    pictures.push_back({"picture.mng", FIF_MNG, mng});

    Bytes wbmp = {0, 0};
    for (uint32_t side : {width, height}) {
        Bytes digits;
        for (uint32_t v = side; v; v >>= 7) digits.insert(digits.begin(), uint8_t((v & 0x7F) | (digits.empty() ? 0 : 0x80)));
        wbmp.insert(wbmp.end(), digits.begin(), digits.end());
    }
    wbmp.resize(wbmp.size() + 16);
    pictures.push_back({"picture.wbmp", FIF_WBMP, wbmp});

    Bytes xbm;
    text(xbm, "#define p_width " + std::to_string(width) + "\n#define p_height " + std::to_string(height) +
                  "\nstatic char p_bits[] = {\n0x00, 0x00 };\n");
    pictures.push_back({"picture.xbm", FIF_XBM, xbm});

    Bytes dds;
    text(dds, "DDS ");
    little32(dds, 124), little32(dds, 0x1007), little32(dds, height), little32(dds, width);
    dds.resize(76);
    little32(dds, 32), little32(dds, 0x41), little32(dds, 0), little32(dds, 32);
    little32(dds, 0xFF0000), little32(dds, 0xFF00), little32(dds, 0xFF), little32(dds, 0xFF000000u);
    little32(dds, 0x1000);
    dds.resize(128 + 16);
    pictures.push_back({"picture.dds", FIF_DDS, dds});

    Bytes sgi;
    big16(sgi, 474);
    sgi.insert(sgi.end(), {0, 1});
    big16(sgi, 3), big16(sgi, width), big16(sgi, height), big16(sgi, 3);
    big32(sgi, 0), big32(sgi, 255);
    sgi.resize(512 + 16);
    pictures.push_back({"picture.sgi", FIF_SGI, sgi});

    // Version 2: the header command, then a packed bitmap of two colours.
    Bytes pict(512, 0);
    big16(pict, 0);
    big16(pict, 0), big16(pict, 0), big16(pict, 8), big16(pict, 8);
    big16(pict, 0x0011), big16(pict, 0x02FF), big16(pict, 0x0C00), big16(pict, 0xFFFE);
    pict.resize(pict.size() + 22);
    big16(pict, 0x0098), big16(pict, 8);
    for (int rect = 0; rect < 3; ++rect) big16(pict, 0), big16(pict, 0), big16(pict, height), big16(pict, width);
    big16(pict, 0);
    pict.resize(pict.size() + 64);
    big16(pict, 0x00FF);
    pictures.push_back({"picture.pct", FIF_PICT, pict});

    pictures.push_back({"picture.tif", FIF_TIFF, tiff(width, height, 8, 3)});
    pictures.push_back({"picture.psd", FIF_PSD, psd(width, height, 3, 8)});
    pictures.push_back({"picture.webp", FIF_WEBP, webp(width, height)});
    pictures.push_back({"picture.j2k", FIF_J2K, jpeg2000(FIF_J2K, width, height)});
    pictures.push_back({"picture.jp2", FIF_JP2, jpeg2000(FIF_JP2, width, height)});
    return pictures;
}

}  // namespace imaging_test
