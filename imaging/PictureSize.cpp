// The sizes picture files declare, read from their headers before any decoder allocates
// for them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/PictureFile.h"

namespace peru::gui {

namespace {

// Decoders that keep at most 32 bits a pixel are held by the side rule alone.
bool tooLarge(int64_t width, int64_t height, uint64_t bitsPerPixel = 32) {
    return exceedsPictureLimits(width, height, bitsPerPixel);
}

uint32_t little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t little32(const uint8_t* p) { return little16(p) | little16(p + 2) << 16; }
uint32_t big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t big32(const uint8_t* p) { return big16(p) << 16 | big16(p + 2); }

bool startsWith(const uint8_t* data, size_t size, const char* text, size_t n) {
    return size >= n && std::memcmp(data, text, n) == 0;
}

// The frame headers before the first scan, walked as libjpeg walks them: stray bytes
// between segments are skipped.
bool jpegTooLarge(const uint8_t* d, size_t n) {
    if (n < 2 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t at = 2;
    while (at < n) {
        while (at < n && d[at] != 0xFF) ++at;
        while (at < n && d[at] == 0xFF) ++at;
        if (at >= n) return false;
        const uint8_t marker = d[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
        if (n - at < 2) return false;
        const size_t length = big16(d + at);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Grey, colour or CMYK: one to four bytes a pixel.
        const uint64_t bits = length >= 8 && n - at >= 8 ? 8u * std::clamp<uint64_t>(d[at + 7], 1, 4) : 32;
        if (frame && length >= 7 && n - at >= 7 && tooLarge(big16(d + at + 5), big16(d + at + 3), bits)) return true;
        if (length < 2) return false;
        at += length;
    }
    return false;
}

// FreeImage keeps a PNG's samples as they are, 16 bits too, and widens grey with alpha to
// colour with alpha.
bool pngTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "\x89PNG\r\n\x1a\n", 8) || n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    uint64_t bits = 64;
    if (n >= 26) {
        static const uint8_t kSamples[] = {1, 1, 3, 1, 4, 1, 4};
        bits = uint64_t(std::max<uint8_t>(d[24], 8)) * (d[25] < sizeof kSamples ? kSamples[d[25]] : 4);
    }
    return tooLarge(big32(d + 16), big32(d + 20), bits);
}

// Up to four of the channels at their depth: FreeImage merges the rest away.
bool psdTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "8BPS", 4) || n < 24) return false;
    const uint64_t channels = std::clamp<uint64_t>(big16(d + 12), 1, 4);
    return tooLarge(big32(d + 18), big32(d + 14), channels * std::max<uint32_t>(big16(d + 22), 1));
}

// The sides of a TGA's header.
bool tgaTooLarge(const uint8_t* d, size_t n) { return n >= 18 && tooLarge(little16(d + 12), little16(d + 14)); }

// The first icon, which FreeImage loads: a PNG, or a bitmap whose header counts the mask
// rows in its height.
bool icoTooLarge(const uint8_t* d, size_t n) {
    if (n < 22 || little16(d) != 0 || little16(d + 2) != 1 || little16(d + 4) == 0) return false;
    const size_t offset = little32(d + 18);
    if (offset > n) return false;
    if (pngTooLarge(d + offset, n - offset)) return true;
    if (n - offset < 16) return false;
    const int64_t width = int32_t(little32(d + offset + 4)), height = int32_t(little32(d + offset + 8)) / 2;
    return tooLarge(width, height, little16(d + offset + 14));
}

// The canvas of an extended WebP, and the frame of its first picture chunk.
bool webpTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "RIFF", 4) || n < 12 || std::memcmp(d + 8, "WEBP", 4) != 0) return false;
    for (size_t at = 12; n - at >= 8;) {
        const uint8_t* type = d + at;
        const uint8_t* body = d + at + 8;
        const size_t available = n - at - 8;
        if (std::memcmp(type, "VP8X", 4) == 0 && available >= 10) {
            const uint32_t width = 1 + (little32(body + 4) & 0xFFFFFF), height = 1 + (little32(body + 6) >> 8);
            if (tooLarge(width, height)) return true;
        } else if (std::memcmp(type, "VP8 ", 4) == 0) {
            return available >= 10 && tooLarge(little16(body + 6) & 0x3FFF, little16(body + 8) & 0x3FFF);
        } else if (std::memcmp(type, "VP8L", 4) == 0) {
            if (available < 5) return false;
            const uint32_t bits = little32(body + 1);
            return tooLarge(1 + (bits & 0x3FFF), 1 + ((bits >> 14) & 0x3FFF));
        }
        const size_t length = little32(d + at + 4);
        if (length > available) return false;
        at += 8 + length + (length & 1);
        if (at > n) return false;
    }
    return false;
}

// A height below zero only turns the rows round.
bool bmpTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "BM", 2) || n < 26) return false;
    if (little32(d + 14) == 12) return tooLarge(little16(d + 18), little16(d + 20));
    return tooLarge(int32_t(little32(d + 18)), int32_t(little32(d + 22)));
}

// The logical screen and every image descriptor, found as the decoder indexes the
// frames: colour tables and sub-blocks skipped, up to the trailer or a block it does
// not know.
bool gifTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "GIF87a", 6) && !startsWith(d, n, "GIF89a", 6)) return false;
    if (n < 13) return false;
    if (tooLarge(little16(d + 6), little16(d + 8))) return true;
    size_t at = 13;
    if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
    while (at < n) {
        const uint8_t block = d[at++];
        if (block == 0x2C) {
            if (n - at < 9) return false;
            if (tooLarge(little16(d + at + 4), little16(d + at + 6))) return true;
            const uint8_t flags = d[at + 8];
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            ++at;  // the code size
        } else if (block == 0x21) {
            ++at;  // the extension's label
        } else {
            return false;
        }
        while (at < n && d[at] != 0) at += 1u + d[at];
        ++at;
    }
    return false;
}

// Every bitmap header of an IFF picture.
bool iffTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "FORM", 4) || n < 12) return false;
    for (size_t at = 12; n - at >= 8;) {
        const size_t length = big32(d + at + 4);
        if (std::memcmp(d + at, "BMHD", 4) == 0 && length >= 4 && n - at - 8 >= 4 &&
            tooLarge(big16(d + at + 8), big16(d + at + 10)))
            return true;
        if (length > n - at - 8) return false;
        at += 8 + length + (length & 1);
        if (at > n) return false;
    }
    return false;
}

// The frame size of an MNG, every PNG and JNG header inside it or a JNG, and the JPEG a
// JNG's data chunks join into.
bool mngTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "\x8aMNG\r\n\x1a\n", 8) && !startsWith(d, n, "\x8bJNG\r\n\x1a\n", 8)) return false;
    std::vector<uint8_t> jpeg;
    for (size_t at = 8; n - at >= 8;) {
        const size_t length = big32(d + at);
        const uint8_t* type = d + at + 4;
        const uint8_t* body = d + at + 8;
        const size_t available = std::min(length, n - at - 8);
        const bool header = std::memcmp(type, "MHDR", 4) == 0 || std::memcmp(type, "IHDR", 4) == 0 ||
                            std::memcmp(type, "JHDR", 4) == 0;
        if (header && available >= 8 && tooLarge(big32(body), big32(body + 4))) return true;
        if (std::memcmp(type, "JDAT", 4) == 0) jpeg.insert(jpeg.end(), body, body + available);
        if (length > n - at - 8 || n - at - 8 - length < 4) break;
        at += 12 + length;
    }
    return jpegTooLarge(jpeg.data(), jpeg.size());
}

// WBMP numbers: seven bits a byte, the high bit saying that another byte follows.
uint32_t wbmpNumber(const uint8_t* d, size_t n, size_t& at) {
    uint32_t value = 0;
    while (at < n) {
        const uint8_t b = d[at++];
        value += b & 0x7F;
        if (!(b & 0x80)) break;
        value <<= 7;
    }
    return value;
}

// The decoder keeps sixteen bits of each side.
bool wbmpTooLarge(const uint8_t* d, size_t n) {
    size_t at = 0;
    if (n < 2 || (wbmpNumber(d, n, at) & 0xFFFF) != 0 || at >= n) return false;
    if (d[at++] & 0x80) return true;
    const uint32_t width = wbmpNumber(d, n, at) & 0xFFFF;
    const uint32_t height = wbmpNumber(d, n, at) & 0xFFFF;
    return tooLarge(width, height);
}

// The "#define name_width N" and "_height" lines before the bits.
bool xbmTooLarge(const uint8_t* d, size_t n) {
    const std::string text(reinterpret_cast<const char*>(d), std::min<size_t>(n, 65536));
    const size_t end = std::min(text.find('{'), text.size());
    for (size_t at = text.find("#define"); at < end; at = text.find("#define", at + 1)) {
        const size_t line = std::min(text.find('\n', at), end);
        std::string definition = text.substr(at, line - at);
        definition.erase(definition.find_last_not_of(" \t\r") + 1);
        if (definition.find("width") == std::string::npos && definition.find("height") == std::string::npos) continue;
        const size_t digits = definition.find_last_not_of("0123456789");
        if (digits == std::string::npos || digits + 1 >= definition.size()) continue;
        const std::string number = definition.substr(digits + 1);
        if (number.size() > 9 || std::atol(number.c_str()) > long(kMaxPictureSide)) return true;
    }
    return false;
}

bool ddsTooLarge(const uint8_t* d, size_t n) {
    if (!startsWith(d, n, "DDS ", 4) || n < 20) return false;
    return tooLarge(little32(d + 16), little32(d + 12));
}

bool sgiTooLarge(const uint8_t* d, size_t n) {
    if (n < 10 || big16(d) != 474) return false;
    return tooLarge(big16(d + 6), big16(d + 8));
}

// The image area of a JPEG 2000 code stream, from its size marker.
bool j2kTooLarge(const uint8_t* d, size_t n) {
    if (n < 24 || big16(d) != 0xFF4F || big16(d + 2) != 0xFF51) return false;
    const int64_t width = int64_t(big32(d + 8)) - big32(d + 16);
    const int64_t height = int64_t(big32(d + 12)) - big32(d + 20);
    return tooLarge(width, height);
}

// The boxes of a JPEG 2000 file: the header's size and the code stream's.
bool jp2TooLarge(const uint8_t* d, size_t n, int depth = 0) {
    for (size_t at = 0; n - at >= 8;) {
        uint64_t length = big32(d + at);
        size_t header = 8;
        if (length == 1) {
            if (n - at < 16) return false;
            length = uint64_t(big32(d + at + 8)) << 32 | big32(d + at + 12);
            header = 16;
        } else if (length == 0) {
            length = n - at;
        }
        if (length < header) return false;
        const uint8_t* type = d + at + 4;
        const uint8_t* body = d + at + header;
        const size_t available = size_t(std::min<uint64_t>(length, n - at) - header);
        if (std::memcmp(type, "ihdr", 4) == 0 && available >= 8 && tooLarge(big32(body + 4), big32(body))) return true;
        if (std::memcmp(type, "jp2c", 4) == 0 && j2kTooLarge(body, available)) return true;
        if (std::memcmp(type, "jp2h", 4) == 0 && depth == 0 && jp2TooLarge(body, available, depth + 1)) return true;
        if (length > n - at) return false;
        at += size_t(length);
    }
    return false;
}

// A PICT's drawing commands, skipped as FreeImage skips them, up to the first bitmap or
// JPEG it decodes: the size of that one is what it allocates. Version 1 commands take a
// byte, version 2 commands a word on a word boundary.
class CPictWalk {
public:
    CPictWalk(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

    bool tooLarge() {
        m_nAt = 512 + 2 + 8;
        while (m_nAt < m_nSize && m_pData[m_nAt] == 0) ++m_nAt;
        if (!byte(0x11)) return false;
        const int version = read8();
        if (version == 2 && read8() != 0xFF) return false;
        // Each command moves on, or the decoder gives up; a jump back is never a real file's.
        while (m_bOk) {
            const size_t before = m_nAt;
            unsigned opcode = 0;
            if (version == 1 || m_nAt % 2) opcode = read8();
            if (version == 2) opcode = read16();
            if (!m_bOk || opcode == 0xFF || opcode == 0xFFFF) return false;
            if (opcode < 0xA2) {
                switch (opcode) {
                    case 0x01: {
                        const unsigned length = read16();
                        skip(int64_t(length) - 2);
                        break;
                    }
                    case 0x12: case 0x13: case 0x14:
                        if (!skipPattern()) return false;
                        break;
                    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
                        skipPolygon();
                        break;
                    case 0x90: case 0x91: case 0x98: case 0x99: {
                        const unsigned rowBytes = read16();
                        const int64_t top = read16(), left = read16(), bottom = read16(), right = read16();
                        if (!m_bOk) return false;
                        // A 1-bit bitmap's sides are kept in sixteen bits.
                        if (!(rowBytes & 0x8000))
                            return gui::tooLarge((right - left) & 0xFFFF, (bottom - top) & 0xFFFF);
                        return gui::tooLarge(right - left, bottom - top);
                    }
                    case 0x9A: {
                        skip(6);
                        const int64_t top = read16(), left = read16(), bottom = read16(), right = read16();
                        return m_bOk && gui::tooLarge(right - left, bottom - top);
                    }
                    case 0xA1:
                        read16();
                        skip(read16());
                        break;
                    default:
                        skip(commandLength(opcode));
                        break;
                }
            } else if (opcode == 0x0C00) {
                skip(24);
            } else if (opcode == 0x8200) {
                const size_t length = read32();
                for (size_t i = 0; m_bOk && i < length; ++i, ++m_nAt) {
                    if (m_nAt + 1 >= m_nSize) return false;
                    if (m_pData[m_nAt] == 0xFF && m_pData[m_nAt + 1] == 0xD8)
                        return jpegTooLarge(m_pData + m_nAt, m_nSize - m_nAt);
                }
                return false;
            } else if (opcode >= 0xA2 && opcode <= 0xAF) {
                skip(read16());
            } else if ((opcode >= 0xB0 && opcode <= 0xCF) || (opcode >= 0x8000 && opcode <= 0x80FF)) {
            } else if ((opcode >= 0xD0 && opcode <= 0xFE) || opcode >= 8100) {
                // FreeImage compares with 8100 in decimal, so this takes most of the words too.
                skip(int32_t(read32()));
            } else if (opcode >= 0x100 && opcode <= 0x7FFF) {
                skip((opcode >> 7) & 0xFF);
            } else {
                return false;
            }
            if (m_nAt == before) return false;
            if (m_nAt < before) return true;
        }
        return false;
    }

private:
    // The data lengths of the commands below 0xA2 that carry no structure of their own;
    // -1: a word giving the length follows.
    static int64_t fixedLength(unsigned opcode) {
        static const signed char kLengths[0xA2] = {
            0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,          // 0x00
            8, 1, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,          // 0x10
            8, 4, 6, 2, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1,  // 0x20
            8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,          // 0x30
            8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,          // 0x40
            8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,          // 0x50
            12, 12, 12, 12, 12, 12, 12, 12, 4, 4, 4, 4, 4, 4, 4, 4,  // 0x60
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // 0x70
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // 0x80
            0, 0, -1, -1, -1, -1, -1, -1, 0, 0, 0, -1, -1, -1, -1, -1,  // 0x90
            2, 0};
        return kLengths[opcode];
    }

    int64_t commandLength(unsigned opcode) {
        const int64_t length = fixedLength(opcode);
        return length >= 0 ? length : int64_t(read16());
    }

    // A colour pattern: a plain one, or a pixel map with its colour table and rows.
    bool skipPattern() {
        const unsigned type = read16();
        if (type == 2) {
            skip(13);
            return m_bOk;
        }
        if (type != 1) return false;
        skip(8);
        unsigned rowBytes = read16();
        const int64_t top = read16(), left = read16(), bottom = read16(), right = read16();
        skip(18);
        const unsigned pixelSize = read16();
        skip(16);
        // The colour table.
        skip(6);
        const unsigned colours = (read16() + 1) & 0xFFFF;
        skip(int64_t(colours) * 8);
        const int64_t height = bottom - top, width = right - left;
        if (pixelSize <= 8) rowBytes &= 0x7FFF;
        unsigned pixelWidth = unsigned(width) & 0xFFFF;
        if (pixelSize == 16) pixelWidth = (pixelWidth * 2) & 0xFFFF;
        if (rowBytes == 0) rowBytes = pixelWidth;
        if (rowBytes < 8) {
            skip(int64_t(rowBytes) * height);
        } else {
            for (int64_t row = 0; m_bOk && row < height; ++row) skip(rowBytes > 250 ? read16() : read8());
        }
        return m_bOk;
    }

    void skipPolygon() { skip((read16() - 2) & 0xFFFF); }

    bool byte(uint8_t expected) { return read8() == expected && m_bOk; }
    unsigned read8() {
        if (m_nAt >= m_nSize) {
            m_bOk = false;
            return 0;
        }
        return m_pData[m_nAt++];
    }
    unsigned read16() {
        const unsigned high = read8();
        return high << 8 | read8();
    }
    size_t read32() {
        const size_t high = read16();
        return high << 16 | read16();
    }
    void skip(int64_t bytes) {
        if (!m_bOk) return;
        if (bytes < 0 && uint64_t(-bytes) > m_nAt) {
            m_bOk = false;
            return;
        }
        m_nAt = size_t(int64_t(m_nAt) + bytes);
        if (m_nAt > m_nSize) m_bOk = false;
    }

    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
    bool m_bOk = true;
};

// The formats whose header FreeImage cannot read alone, reads without the size its
// decoder then allocates (a JNG's JPEG), or reads only together with the thumbnails it
// decodes whole (JPEG, TIFF, PSD, WebP); the rest of those offered for pictures.
bool readHere(FREE_IMAGE_FORMAT format) {
    switch (format) {
        case FIF_GIF: case FIF_IFF: case FIF_MNG: case FIF_JNG: case FIF_WBMP: case FIF_XBM: case FIF_DDS:
        case FIF_SGI: case FIF_J2K: case FIF_JP2: case FIF_PICT: case FIF_JPEG: case FIF_TIFF: case FIF_PSD:
        case FIF_WEBP: case FIF_PNG: case FIF_BMP: case FIF_TARGA: case FIF_ICO:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool exceedsPictureLimits(int64_t width, int64_t height, uint64_t bitsPerPixel) {
    const uint64_t w = uint64_t(std::llabs(width)), h = uint64_t(std::llabs(height));
    if (w > kMaxPictureSide || h > kMaxPictureSide) return true;
    // Sides within the limit and at most 2^32 bits a pixel keep this inside 64 bits.
    const uint64_t rowBytes = (w * std::min<uint64_t>(bitsPerPixel, uint64_t(1) << 32) + 31) / 32 * 4;
    return rowBytes * h > kMaxPictureBytes;
}

bool declaresOversizedPicture(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size) {
    if (!data) return false;
    switch (format) {
        case FIF_JPEG: return jpegTooLarge(data, size);
        case FIF_PNG: return pngTooLarge(data, size);
        case FIF_BMP: return bmpTooLarge(data, size);
        case FIF_GIF: return gifTooLarge(data, size);
        case FIF_IFF: return iffTooLarge(data, size);
        case FIF_MNG: case FIF_JNG: return mngTooLarge(data, size);
        case FIF_WBMP: return wbmpTooLarge(data, size);
        case FIF_XBM: return xbmTooLarge(data, size);
        case FIF_DDS: return ddsTooLarge(data, size);
        case FIF_SGI: return sgiTooLarge(data, size);
        case FIF_J2K: return j2kTooLarge(data, size);
        case FIF_JP2: return jp2TooLarge(data, size);
        case FIF_PICT: return CPictWalk(data, size).tooLarge();
        case FIF_TIFF: return detail::tiffDeclaresOversizedPicture(data, size);
        case FIF_PSD: return psdTooLarge(data, size);
        case FIF_WEBP: return webpTooLarge(data, size);
        case FIF_TARGA: return tgaTooLarge(data, size);
        case FIF_ICO: return icoTooLarge(data, size);
        default: return false;
    }
}

bool declaresOversizedPicture(FREE_IMAGE_FORMAT format, const std::string& path) {
    if (readHere(format)) {
        std::vector<uint8_t> bytes;
        if (!readFileBytes(path, bytes)) return false;
        return declaresOversizedPicture(format, bytes.data(), bytes.size());
    }
    if (format == FIF_EXR) return true;
    FIBITMAP* header = loadPictureHeader(format, path);
    if (!header) return false;
    const bool oversized = FreeImage_GetWidth(header) > kMaxPictureSide || FreeImage_GetHeight(header) > kMaxPictureSide;
    FreeImage_Unload(header);
    return oversized;
}

}  // namespace peru::gui
