#include "imaging/PictureFile.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace peru::gui {

namespace {

// Directories of real cameras hold a few dozen entries; the whole block is at most 64 KiB.
constexpr uint32_t kMaxEntries = 1024;
constexpr int kMaxDirectories = 64;
constexpr int kMaxDepth = 8;
// A thumbnail may carry an Exif block of its own, whose thumbnail FreeImage loads too.
constexpr int kMaxThumbnailNesting = 2;
// FreeImage compares up to this many bytes of a maker note against the makers' signatures.
constexpr uint64_t kMakerSignatureBytes = 22;

constexpr uint16_t kTagMake = 0x010F;
constexpr uint16_t kTagExifDirectory = 0x8769;
constexpr uint16_t kTagGpsDirectory = 0x8825;
constexpr uint16_t kTagInteropDirectory = 0xA005;
constexpr uint16_t kTagMakerNote = 0x927C;
constexpr uint16_t kTagThumbnailOffset = 0x0201;
constexpr uint16_t kTagThumbnailLength = 0x0202;

unsigned typeWidth(uint16_t type) {
    static const unsigned widths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(widths) ? widths[type] : 0;
}

bool scanJpeg(const uint8_t* data, size_t size, int nesting, std::vector<uint8_t>* cleaned, bool& dropped);
bool dropStrayExif(const uint8_t* data, size_t size, int nesting, std::vector<uint8_t>* cleaned);

// Where FreeImage looks for a maker note's directory: none, or an offset from the note.
struct SMakerDirectory {
    bool present = false;
    uint64_t offset = 0;
    bool canon = false;
};

bool startsWith(const uint8_t* p, const char* text, size_t n) { return std::memcmp(p, text, n) == 0; }

bool makeIs(const std::string& make, const char* name) {
    const size_t n = std::strlen(name);
    if (make.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(make[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

class CExifWalk {
public:
    CExifWalk(const uint8_t* tiff, uint64_t length, bool bigEndian, int nesting)
        : m_pTiff(tiff), m_nLength(length), m_bBigEndian(bigEndian), m_nNesting(nesting) {}

    bool walk() {
        if (m_nLength < 8) return false;
        const uint32_t first = read32(4);
        findMake(first);
        if (!directory(first, false, false, 0)) return false;
        return thumbnail(first);
    }

private:
    uint16_t read16(uint64_t at) const {
        const uint8_t* p = m_pTiff + at;
        return m_bBigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t read32(uint64_t at) const {
        const uint8_t* p = m_pTiff + at;
        return m_bBigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    bool fits(uint64_t at, uint64_t bytes) const { return at <= m_nLength && bytes <= m_nLength - at; }

    // FreeImage picks the maker note's layout by the camera maker it has read so far, so
    // the note is checked as the maker named in the first directory would have it and as
    // no maker at all.
    void findMake(uint32_t first) {
        if (!fits(first, 2)) return;
        const uint32_t count = read16(first);
        for (uint32_t i = 0; i < count && fits(first + 2 + 12ull * i, 12); ++i) {
            const uint64_t entry = first + 2 + 12ull * i;
            if (read16(entry) != kTagMake || read16(entry + 2) != 2) continue;
            const uint32_t n = read32(entry + 4);
            const uint64_t at = n <= 4 ? entry + 8 : read32(entry + 8);
            if (!fits(at, n)) return;
            const char* text = reinterpret_cast<const char*>(m_pTiff + at);
            m_sMake.assign(text, strnlen(text, n));
            return;
        }
    }

    bool directory(uint64_t at, bool maker, bool canon, int depth) {
        if (depth > kMaxDepth || ++m_nDirectories > kMaxDirectories) return false;
        if (!m_visited.insert(at).second) return false;
        if (!fits(at, 2)) return false;
        const uint32_t count = read16(at);
        // FreeImage leaves out a maker's directory that runs past the block, but it reads
        // up to two bytes too far before it finds out.
        if (maker && !fits(at, 12ull * count)) return true;
        if ((!maker && count > kMaxEntries) || !fits(at + 2, 12ull * count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = at + 2 + 12ull * i;
            const uint16_t tag = read16(entry);
            const unsigned width = typeWidth(read16(entry + 2));
            // FreeImage stops reading a directory at an unknown type.
            if (width == 0) return maker;
            const uint64_t bytes = uint64_t(read32(entry + 4)) * width;
            uint64_t value = entry + 8;
            if (bytes > 4) {
                value = read32(entry + 8);
                // A maker's own offsets may count from its note; FreeImage skips those values.
                if (!fits(value, bytes)) {
                    if (maker) continue;
                    return false;
                }
            }
            if (canon && width < 2 && isCanonArrayTag(tag)) return false;
            if (tag == kTagExifDirectory || tag == kTagGpsDirectory || tag == kTagInteropDirectory) {
                if (!directory(read32(value), false, false, depth + 1)) return false;
            } else if (tag == kTagMakerNote) {
                if (!fits(value, kMakerSignatureBytes)) return false;
                const SMakerDirectory named = makerDirectory(m_pTiff + value, bytes, m_sMake);
                const SMakerDirectory unnamed = makerDirectory(m_pTiff + value, bytes, std::string());
                for (const SMakerDirectory* note : {&named, &unnamed}) {
                    if (!note->present || note->offset >= m_nLength) continue;
                    // Both readings may name the same directory.
                    if (note == &unnamed && named.present && named.offset == unnamed.offset &&
                        named.canon == unnamed.canon)
                        continue;
                    if (!directory(value + note->offset, true, note->canon, depth + 1)) return false;
                }
            }
        }
        return true;
    }

    static bool isCanonArrayTag(uint16_t tag) {
        return tag == 0x01 || tag == 0x02 || tag == 0x04 || tag == 0x12 || tag == 0xA0 || tag == 0xE0;
    }

    SMakerDirectory makerDirectory(const uint8_t* p, uint64_t length, const std::string& make) const {
        SMakerDirectory d;
        auto at = [&](uint64_t offset) {
            d.present = true;
            d.offset = offset;
        };
        auto sig = [&](const char* text, size_t n) { return length >= n && startsWith(p, text, n); };
        if (sig("OLYMP\x00\x01", 7) || sig("OLYMP\x00\x02", 7) || sig("EPSON", 5) || sig("AGFA", 4)) {
            at(8);
        } else if (sig("OLYMPUS\x00\x49\x49\x03\x00", 12)) {
        } else if (sig("Nikon", 5)) {
            if (p[6] == 1) at(8);
            else if (p[6] == 2) at(18);
        } else if (makeIs(make, "NIKON")) {
            at(0);
        } else if (makeIs(make, "Canon")) {
            at(0);
            d.canon = true;
        } else if (makeIs(make, "Casio")) {
            at(sig("QVC\x00\x00\x00", 6) ? 6 : 0);
        } else if (sig("FUJIFILM", 8) || makeIs(make, "Fujifilm")) {
            at(read32(uint64_t(p - m_pTiff) + 8));
        } else if (sig("KYOCERA            \x00\x00\x00", 22)) {
            at(22);
        } else if (makeIs(make, "Minolta")) {
            at(0);
        } else if (sig("Panasonic\x00\x00\x00", 12)) {
            at(12);
        } else if (makeIs(make, "LEICA")) {
        } else if (makeIs(make, "Pentax") || makeIs(make, "Asahi")) {
            at(sig("AOC\x00", 4) ? 6 : 0);
        } else if (sig("SONY CAM \x00\x00\x00", 12) || sig("SONY DSC \x00\x00\x00", 12)) {
            at(12);
        } else if (sig("SIGMA\x00\x00\x00", 8) || sig("FOVEON\x00\x00", 8)) {
            at(10);
        } else if (makeIs(make, "Apple")) {
            if (sig("Apple iOS", 9)) at(14);
        }
        return d;
    }

    // The directory after the first one describes the thumbnail FreeImage decodes as well.
    bool thumbnail(uint32_t first) {
        const uint64_t next = first + 2 + 12ull * read16(first);
        if (!fits(next, 4)) return false;
        const uint32_t second = read32(next);
        if (second == 0 || second >= m_nLength) return true;
        if (!fits(second, 2)) return false;
        const uint32_t count = read16(second);
        if (count > kMaxEntries || !fits(second + 2, 12ull * count)) return false;
        uint64_t offset = 0, length = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = second + 2 + 12ull * i;
            if (read16(entry) == kTagThumbnailOffset) offset = read32(entry + 8);
            if (read16(entry) == kTagThumbnailLength) length = read32(entry + 8);
        }
        if (offset == 0 || length == 0) return true;
        if (!fits(offset, length)) return false;
        if (m_nNesting >= kMaxThumbnailNesting) return false;
        bool dropped = false;
        scanJpeg(m_pTiff + offset, size_t(length), m_nNesting + 1, nullptr, dropped);
        return !dropped && !dropStrayExif(m_pTiff + offset, size_t(length), m_nNesting + 1, nullptr);
    }

    const uint8_t* m_pTiff;
    uint64_t m_nLength;
    bool m_bBigEndian;
    int m_nNesting;
    int m_nDirectories = 0;
    std::set<uint64_t> m_visited;
    std::string m_sMake;
};

bool exifBlockSafe(const uint8_t* data, size_t size, int nesting) {
    static const uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return true;
    const uint8_t* tiff = data + sizeof kSignature;
    const size_t length = size - sizeof kSignature;
    if (length < 8) return false;
    bool bigEndian;
    if (startsWith(tiff, "II\x2A\x00", 4)) bigEndian = false;
    else if (startsWith(tiff, "MM\x00\x2A", 4)) bigEndian = true;
    else return false;
    return CExifWalk(tiff, length, bigEndian, nesting).walk();
}

// Walks the segments before the first scan the way libjpeg reads them (stray bytes
// between segments are skipped). With cleaned, copies the data without the unsafe Exif
// segments; dropped tells whether one was found. Answers false for data that is no JPEG.
bool scanJpeg(const uint8_t* data, size_t size, int nesting, std::vector<uint8_t>* cleaned, bool& dropped) {
    dropped = false;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t copied = 0;  // data before this is in cleaned
    size_t at = 2;
    auto drop = [&](size_t from, size_t to) {
        if (cleaned) cleaned->insert(cleaned->end(), data + copied, data + from);
        copied = to;
        dropped = true;
    };
    while (at < size) {
        while (at < size && data[at] != 0xFF) ++at;
        // A dropped segment takes its fill bytes along: left behind, they could join the
        // stray bytes after it into a marker libjpeg would read.
        const size_t start = at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) break;
        const uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) break;
        if (size - at < 2) break;
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2) break;
        const bool app1 = marker == 0xE1;
        if (length > size - at) {
            // A cut-off segment: libjpeg would read past the end of the file into made-up bytes.
            if (app1) drop(start, size);
            break;
        }
        if (app1 && !exifBlockSafe(data + at + 2, length - 2, nesting)) drop(start, at + length);
        at += length;
    }
    if (cleaned && dropped) cleaned->insert(cleaned->end(), data + copied, data + size);
    return true;
}

// libjpeg finds its way past damaged segments in ways the walk above does not follow, so
// every place the bytes spell an Exif segment is checked as well. Entropy-coded data never
// holds them: a 0xFF there is always followed by 0x00 or a restart marker.
bool dropStrayExif(const uint8_t* data, size_t size, int nesting, std::vector<uint8_t>* cleaned) {
    static const uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    bool dropped = false;
    size_t copied = 0;
    for (size_t at = 0; at + 4 + sizeof kSignature <= size; ++at) {
        if (data[at] != 0xFF || data[at + 1] != 0xE1) continue;
        if (std::memcmp(data + at + 4, kSignature, sizeof kSignature) != 0) continue;
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        const bool cut = length < 2 || length > size - at - 2;
        if (!cut && exifBlockSafe(data + at + 4, length - 2, nesting)) continue;
        size_t start = at;
        while (start > copied && data[start - 1] == 0xFF) --start;
        if (cleaned) cleaned->insert(cleaned->end(), data + copied, data + start);
        dropped = true;
        copied = cut ? size : at + 2 + length;
        if (!cleaned) return true;
        at = copied - 1;
    }
    if (cleaned && dropped) cleaned->insert(cleaned->end(), data + copied, data + size);
    return dropped;
}

}  // namespace

bool isExifBlockSafe(const uint8_t* data, size_t size) { return exifBlockSafe(data, size, 0); }

bool dropUnsafeExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned) {
    cleaned.clear();
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::vector<uint8_t> current(data, data + size);
    bool changed = false;
    // Dropping a segment joins the bytes around it, which may spell another one: again
    // until nothing changes, a few rounds at most.
    for (int round = 0; round < 8; ++round) {
        std::vector<uint8_t> next;
        bool dropped = false;
        scanJpeg(current.data(), current.size(), 0, &next, dropped);
        if (dropped) current.swap(next);
        next.clear();
        const bool stray = dropStrayExif(current.data(), current.size(), 0, &next);
        if (stray) current.swap(next);
        if (!dropped && !stray) break;
        changed = true;
    }
    if (changed) cleaned.swap(current);
    return changed;
}

FIBITMAP* loadPicture(FREE_IMAGE_FORMAT format, const std::string& path, int flags) {
    if (format != FIF_JPEG) return FreeImage_Load(format, path.c_str(), flags);
    // The bytes checked are the bytes decoded: the file is read once.
    std::ifstream file(path, std::ios::binary);
    if (!file) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return nullptr;
    std::vector<uint8_t> cleaned;
    std::vector<uint8_t>& picture = dropUnsafeExif(bytes.data(), bytes.size(), cleaned) ? cleaned : bytes;
    if (picture.empty()) return nullptr;
    FIMEMORY* memory = FreeImage_OpenMemory(picture.data(), DWORD(picture.size()));
    if (!memory) return nullptr;
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_JPEG, memory, flags);
    FreeImage_CloseMemory(memory);
    return bitmap;
}

}  // namespace peru::gui
