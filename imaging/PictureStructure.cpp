// The structures FreeImage 3.18's PSD, TGA and ICO decoders trust without checking,
// walked before they see the bytes.
#include <algorithm>
#include <cstring>

#include "imaging/PictureFile.h"

namespace peru::gui {

namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// A reader over the bytes that fails, and stays failed, instead of reading past them.
class CCursor {
public:
    CCursor(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    bool ok() const { return m_bOk; }
    size_t at() const { return m_nAt; }
    size_t left() const { return m_bOk ? m_nSize - m_nAt : 0; }
    const uint8_t* here() const { return m_pData + m_nAt; }
    bool skip(uint64_t bytes) {
        if (!m_bOk || bytes > m_nSize - m_nAt) return m_bOk = false;
        m_nAt += size_t(bytes);
        return true;
    }
    uint64_t big(unsigned bytes) {
        if (!m_bOk || bytes > m_nSize - m_nAt) {
            m_bOk = false;
            return 0;
        }
        const uint8_t* p = m_pData + m_nAt;
        m_nAt += bytes;
        return bytes == 2 ? be16(p) : bytes == 4 ? be32(p) : be64(p);
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
    bool m_bOk = true;
};

// One PackBits row: it must unpack inside its own bytes and into at most `rowBytes`.
// FreeImage bounds neither side, and a row that overruns its line makes it set a negative
// number of bytes.
bool packBitsRowFits(const uint8_t* row, size_t length, uint64_t rowBytes) {
    uint64_t written = 0;
    for (size_t at = 0; at < length;) {
        const uint8_t header = row[at++];
        if (header < 128) {
            const size_t count = size_t(header) + 1;
            if (count > length - at) return false;
            at += count;
            written += count;
        } else if (header > 128) {
            if (at >= length) return false;
            ++at;
            written += 257 - header;
        }
        if (written > rowBytes) return false;
    }
    return true;
}

// PSD (and PSB): the sections before the picture lie inside the file, and a run-length
// coded picture's row table and every row in it fit, as above.
bool psdSafe(const uint8_t* data, size_t size) {
    CCursor c(data, size);
    if (size < 26 || std::memcmp(data, "8BPS", 4) != 0) return false;
    c.skip(4);
    const uint64_t version = c.big(2);
    if (version != 1 && version != 2) return false;
    c.skip(6);
    const uint64_t channels = c.big(2), height = c.big(4), width = c.big(4), depth = c.big(2);
    c.skip(2);
    if (channels < 1 || channels > 56 || width < 1 || height < 1) return false;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return false;
    c.skip(c.big(4));                      // colour mode data
    c.skip(c.big(4));                      // image resources
    c.skip(c.big(version == 2 ? 8 : 4));   // layers and masks
    const uint64_t compression = c.big(2);
    if (!c.ok()) return false;
    if (compression == 0) return true;
    if (compression != 1) return false;
    const unsigned countBytes = version == 2 ? 4 : 2;
    const uint64_t rows = channels * height;
    if (rows > c.left() / countBytes) return false;
    const uint8_t* counts = c.here();
    c.skip(rows * countBytes);
    const uint64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    for (uint64_t row = 0; row < rows; ++row) {
        const uint8_t* p = counts + row * countBytes;
        const uint64_t length = countBytes == 4 ? be32(p) : be16(p);
        if (length > c.left() || !packBitsRowFits(c.here(), size_t(length), rowBytes)) return false;
        c.skip(length);
    }
    return true;
}

// TGA: the kinds FreeImage decodes, the colour map inside its 256 entries, a run-length
// picture's packets all there and covering no more than the picture, with more bytes a
// row than a pixel takes (its cache reads a pixel from a buffer of that size), and a
// version 2 footer's extension area and postage stamp inside the file.
bool tgaSafe(const uint8_t* d, size_t n) {
    if (n < 18) return false;
    const unsigned idLength = d[0], mapType = d[1], type = d[2];
    const unsigned mapFirst = le16(d + 3), mapLength = le16(d + 5), mapBits = d[7];
    const uint64_t width = le16(d + 12), height = le16(d + 14);
    const unsigned depth = d[16];
    if (width == 0 || height == 0 || mapType > 1) return false;
    const bool mapped = type == 1 || type == 9, colour = type == 2 || type == 10, grey = type == 3 || type == 11;
    if (mapped && (mapType != 1 || depth != 8)) return false;
    if (colour && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    if (grey && depth != 8) return false;
    if (!mapped && !colour && !grey) return false;
    uint64_t mapBytes = 0;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
        if (mapFirst + mapLength > 256) return false;
        mapBytes = uint64_t(mapLength) * ((mapBits + 7) / 8);
    }
    const uint64_t pixels = 18 + idLength + mapBytes;
    if (pixels > n) return false;
    const uint64_t pixelBytes = (depth + 7) / 8;
    // A version 2 file ends in its footer, whose extension area may name a postage stamp.
    static const char kSignature[] = "TRUEVISION-XFILE.";
    if (n >= 26 + pixels && std::memcmp(d + n - 18, kSignature, 18) == 0) {
        const uint64_t extension = le32(d + n - 26);
        if (extension != 0) {
            constexpr uint64_t kExtensionSize = 495;
            if (extension < pixels || extension > n - 26 || n - 26 - extension < kExtensionSize) return false;
            if (le16(d + extension) != kExtensionSize) return false;
            const uint64_t stamp = le32(d + extension + 478);
            if (stamp != 0) {
                if (stamp < pixels || stamp > n - 26 || n - 26 - stamp < 2) return false;
                const uint64_t stampBytes = uint64_t(d[stamp]) * d[stamp + 1] * pixelBytes;
                if (stampBytes > n - 26 - stamp - 2) return false;
            }
        }
    }
    if (type < 9) return true;
    if ((n - pixels) / height <= pixelBytes) return false;
    const uint64_t total = width * height;
    uint64_t done = 0;
    size_t at = size_t(pixels);
    while (done < total) {
        if (at >= n) return false;
        const uint8_t header = d[at++];
        const uint64_t count = (header & 0x7F) + 1;
        if (count > total - done) return false;
        const uint64_t bytes = header & 0x80 ? pixelBytes : count * pixelBytes;
        if (bytes > n - at) return false;
        at += size_t(bytes);
        done += count;
    }
    return true;
}

// ICO: the directory and the first icon, which FreeImage loads, inside the file, and a
// bitmap icon's header of a kind it sizes right: positive sides (it takes the absolute
// value of its own copy but not of the caller's) and a depth it has a bitmap for.
bool icoSafe(const uint8_t* d, size_t n) {
    if (n < 6 || le16(d) != 0 || le16(d + 2) != 1) return false;
    const uint64_t count = le16(d + 4);
    if (count == 0 || n - 6 < count * 16) return false;
    const uint64_t length = le32(d + 6 + 8), offset = le32(d + 6 + 12);
    if (offset > n || length > n - offset) return false;
    const uint8_t* icon = d + offset;
    if (length >= 8 && std::memcmp(icon, "\x89PNG\r\n\x1a\n", 8) == 0) return true;
    if (length < 40) return false;
    const int64_t width = int32_t(le32(icon + 4)), height = int32_t(le32(icon + 8)) / 2;
    const unsigned bits = le16(icon + 14);
    if (width <= 0 || height <= 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (exceedsPictureLimits(width, height, bits)) return false;
    const auto rowBytes = [&](uint64_t depth) { return (uint64_t(width) * depth + 31) / 32 * 4; };
    const uint64_t palette = bits <= 8 ? (uint64_t(1) << bits) * 4 : 0;
    const uint64_t needed = 40 + palette + uint64_t(height) * (rowBytes(bits) + rowBytes(1));
    return needed <= length;
}

}  // namespace

bool isStructureSafe(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size) {
    if (!data) return false;
    switch (format) {
        case FIF_PSD: return psdSafe(data, size);
        case FIF_TARGA: return tgaSafe(data, size);
        case FIF_ICO: return icoSafe(data, size);
        default: return true;
    }
}

}  // namespace peru::gui
