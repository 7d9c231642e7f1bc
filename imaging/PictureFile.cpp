#include "imaging/PictureFile.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cctype>
#include <cstring>
#include <fstream>
#include <climits>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace peru::gui {

namespace {

// Directories of real cameras hold a few dozen entries; the whole block is at most 64 KiB.
constexpr uint32_t kMaxEntries = 1024;
constexpr int kMaxDirectories = 64;
constexpr int kMaxDepth = 8;
// A thumbnail may carry an Exif block of its own, whose thumbnail FreeImage loads too.
constexpr int kMaxThumbnailNesting = 2;
// Dropping rounds before a JPEG whose segments keep joining into new ones loses all its metadata.
constexpr int kMaxCleaningRounds = 16;
// FreeImage compares up to this many bytes of a maker note against the makers' signatures.
constexpr uint64_t kMakerSignatureBytes = 22;

constexpr uint16_t kTagMake = 0x010F;
constexpr uint16_t kTagExifDirectory = 0x8769;
constexpr uint16_t kTagGpsDirectory = 0x8825;
constexpr uint16_t kTagInteropDirectory = 0xA005;
constexpr uint16_t kTagMakerNote = 0x927C;
constexpr uint16_t kTagThumbnailOffset = 0x0201;
constexpr uint16_t kTagThumbnailLength = 0x0202;
constexpr uint16_t kTagSubDirectories = 0x014A;
constexpr uint16_t kTagPhotoshop = 0x8649;
constexpr uint16_t kTagWidth = 256;
constexpr uint16_t kTagLength = 257;
constexpr uint16_t kTagBitsPerSample = 258;
constexpr uint16_t kTagSamplesPerPixel = 277;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;

// Who reads the directories: FreeImage's own Exif reader (an Exif block of a JPEG or a
// WebP), or libtiff (a TIFF file, whose metadata FreeImage then takes from libtiff).
enum class EReader { FreeImageExif, LibTiff };

// FreeImage's Exif reader knows the types up to DOUBLE; libtiff also knows IFD offsets
// and BigTIFF's 64-bit values.
unsigned typeWidth(uint16_t type, EReader reader) {
    static const unsigned widths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    const size_t known = reader == EReader::LibTiff ? std::size(widths) : 13;
    return type < known ? widths[type] : 0;
}

bool scanJpeg(const uint8_t* data, size_t size, int nesting, std::vector<uint8_t>* cleaned, bool& dropped);
bool dropStrayExif(const uint8_t* data, size_t size, int nesting, std::vector<uint8_t>* cleaned);
bool photoshopSafe(const uint8_t* data, size_t size, bool psdFile);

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

// One walk over a TIFF structure for both readers: the header, every directory and every
// value inside the data, no directory visited twice, a sane number of entries, and what
// the reader goes on to decode from it (an Exif block's thumbnail; a TIFF file's next
// directory, first sub-directory and Photoshop thumbnail).
class CTiffWalk {
public:
    CTiffWalk(const uint8_t* tiff, uint64_t length, bool bigEndian, bool bigTiff, EReader reader, int nesting)
        : m_pTiff(tiff), m_nLength(length), m_bBigEndian(bigEndian), m_bBigTiff(bigTiff), m_eReader(reader),
          m_nNesting(nesting) {}

    bool walk() {
        if (m_nLength < headerSize()) return false;
        const uint64_t first = readOffset(headerSize() - offsetSize());
        if (m_eReader == EReader::FreeImageExif) {
            findMake(first);
            if (!directory(first, false, false, 0)) return false;
            return thumbnail(first);
        }
        if (!directory(first, false, false, 0)) return false;
        // FreeImage loads the next directory as a thumbnail, with its metadata, when the
        // first names an Exif directory.
        const uint64_t next = first + countSize() + entrySize() * readCount(first);
        if (!fits(next, offsetSize())) return false;
        const uint64_t second = readOffset(next);
        if (second == 0 || second >= m_nLength) return true;
        if (hasTag(first, kTagExifDirectory) && declaresOversized(second)) return false;
        return directory(second, false, false, 0);
    }

    uint64_t firstDirectory() const { return readOffset(headerSize() - offsetSize()); }

    // Whether the directory at `at` declares a picture beyond exceedsPictureLimits as
    // libtiff reads it: width and length, and the tiles it decodes through, at bits a
    // sample times samples a pixel (at least the 32 bits FreeImage widens many kinds to).
    // Of a tag given twice libtiff keeps the first.
    bool declaresOversized(uint64_t at) const {
        if (!fits(at, countSize())) return false;
        const uint64_t count = readCount(at);
        std::map<uint16_t, uint64_t> values;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t entry = at + countSize() + entrySize() * i;
            if (!fits(entry, entrySize())) break;
            const uint16_t tag = read16(entry);
            if (tag != kTagWidth && tag != kTagLength && tag != kTagBitsPerSample && tag != kTagSamplesPerPixel &&
                tag != kTagTileWidth && tag != kTagTileLength)
                continue;
            uint64_t value = 0;
            if (firstValue(entry, value)) values.emplace(tag, value);
        }
        auto get = [&](uint16_t tag, uint64_t fallback) {
            const auto found = values.find(tag);
            return found == values.end() ? fallback : found->second;
        };
        const uint64_t samples = std::min<uint64_t>(get(kTagSamplesPerPixel, 1), 0xFFFF);
        const uint64_t bits = std::max<uint64_t>(std::min<uint64_t>(get(kTagBitsPerSample, 1), 0xFFFF) * samples, 32);
        const auto side = [](uint64_t v) { return int64_t(std::min<uint64_t>(v, uint64_t(INT64_MAX))); };
        return exceedsPictureLimits(side(get(kTagWidth, 0)), side(get(kTagLength, 0)), bits) ||
               exceedsPictureLimits(side(get(kTagTileWidth, 0)), side(get(kTagTileLength, 0)), bits);
    }

    // A copy of a TIFF file whose first directory holds only the entries that describe the
    // picture (and whose values lie inside the file), with no directory after it: libtiff
    // decodes the same picture and FreeImage finds no metadata to read. False when the
    // first directory cannot be read at all.
    bool pictureOnly(std::vector<uint8_t>& copy) const {
        copy.clear();
        const uint64_t first = readOffset(headerSize() - offsetSize());
        if (!fits(first, countSize())) return false;
        const uint64_t count = readCount(first);
        if (count > m_nLength || !fits(first + countSize(), entrySize() * count)) return false;
        std::vector<std::pair<uint16_t, uint64_t>> kept;
        std::set<uint16_t> tags;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t entry = first + countSize() + entrySize() * i;
            const uint16_t tag = read16(entry);
            const unsigned width = typeWidth(read16(entry + 2), EReader::LibTiff);
            if (!isPictureTag(tag) || width == 0 || !tags.insert(tag).second) continue;
            const uint64_t n = readValueCount(entry);
            if (n > m_nLength) continue;
            if (n * width > offsetSize() && !fits(readOffset(entry + valueAt()), n * width)) continue;
            kept.emplace_back(tag, entry);
        }
        if (kept.empty()) return false;
        std::sort(kept.begin(), kept.end());
        copy.assign(m_pTiff, m_pTiff + m_nLength);
        // Directories start on a word boundary.
        if (copy.size() % 2) copy.push_back(0);
        const uint64_t at = copy.size();
        if (!m_bBigTiff && at + 2 + 12 * kept.size() + 4 > 0xFFFFFFFFull) return false;
        put(copy, kept.size(), countSize());
        for (const auto& [tag, entry] : kept) copy.insert(copy.end(), m_pTiff + entry, m_pTiff + entry + entrySize());
        put(copy, 0, offsetSize());
        std::vector<uint8_t> offset;
        put(offset, at, offsetSize());
        std::copy(offset.begin(), offset.end(), copy.begin() + std::ptrdiff_t(headerSize() - offsetSize()));
        return true;
    }

private:
    // The entries libtiff needs to decode the picture; everything else is metadata.
    static bool isPictureTag(uint16_t tag) {
        static const std::set<uint16_t> kPicture = {
            254, 255, 256, 257, 258, 259, 262, 263, 266, 273, 274, 277, 278, 279, 280, 281, 282, 283, 284,
            290, 291, 292, 293, 296, 317, 318, 319, 320, 322, 323, 324, 325, 338, 339, 340, 341, 347, 512,
            513, 514, 515, 517, 518, 519, 520, 521, 529, 530, 531, 532, 32995, 32996, 32997, 32998, 34675, 37439};
        return kPicture.count(tag) != 0;
    }

    uint64_t headerSize() const { return m_bBigTiff ? 16 : 8; }
    uint64_t offsetSize() const { return m_bBigTiff ? 8 : 4; }
    uint64_t countSize() const { return m_bBigTiff ? 8 : 2; }
    uint64_t entrySize() const { return m_bBigTiff ? 20 : 12; }
    // Where an entry's value (or its offset) sits.
    uint64_t valueAt() const { return m_bBigTiff ? 12 : 8; }

    uint16_t read16(uint64_t at) const {
        const uint8_t* p = m_pTiff + at;
        return m_bBigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t read32(uint64_t at) const {
        const uint8_t* p = m_pTiff + at;
        return m_bBigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    uint64_t read64(uint64_t at) const {
        const uint64_t a = read32(at), b = read32(at + 4);
        return m_bBigEndian ? a << 32 | b : b << 32 | a;
    }
    uint64_t readOffset(uint64_t at) const { return m_bBigTiff ? read64(at) : read32(at); }
    uint64_t readCount(uint64_t at) const { return m_bBigTiff ? read64(at) : read16(at); }
    uint64_t readValueCount(uint64_t entry) const { return m_bBigTiff ? read64(entry + 4) : read32(entry + 4); }

    // An entry's first value as a whole number, for the integer types libtiff reads sizes as.
    bool firstValue(uint64_t entry, uint64_t& value) const {
        const uint16_t type = read16(entry + 2);
        if (type != 1 && type != 3 && type != 4 && type != 6 && type != 8 && type != 9 && type != 16 && type != 17)
            return false;
        const unsigned width = typeWidth(type, EReader::LibTiff);
        const uint64_t n = readValueCount(entry);
        if (n == 0) return false;
        uint64_t at = entry + valueAt();
        if (n > offsetSize() / width) {
            at = readOffset(entry + valueAt());
            if (!fits(at, width)) return false;
        }
        value = width == 1 ? m_pTiff[at] : width == 2 ? read16(at) : width == 4 ? read32(at) : read64(at);
        return true;
    }

    bool hasTag(uint64_t at, uint16_t tag) const {
        if (!fits(at, countSize())) return false;
        const uint64_t count = readCount(at);
        for (uint64_t i = 0; i < count && fits(at + countSize() + entrySize() * i, entrySize()); ++i)
            if (read16(at + countSize() + entrySize() * i) == tag) return true;
        return false;
    }
    void put(std::vector<uint8_t>& out, uint64_t value, uint64_t bytes) const {
        for (uint64_t i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> 8 * (m_bBigEndian ? bytes - 1 - i : i)));
    }
    bool fits(uint64_t at, uint64_t bytes) const { return at <= m_nLength && bytes <= m_nLength - at; }

    // FreeImage picks the maker note's layout by the camera maker it has read so far, so
    // the note is checked as the maker named in the first directory would have it and as
    // no maker at all.
    void findMake(uint64_t first) {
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
        if (!fits(at, countSize())) return false;
        const uint64_t count = readCount(at);
        // FreeImage leaves out a maker's directory that runs past the block, but it reads
        // up to two bytes too far before it finds out.
        if (maker && !fits(at, 12ull * count)) return true;
        if ((!maker && count > kMaxEntries) || !fits(at + countSize(), entrySize() * count)) return false;
        const bool exif = m_eReader == EReader::FreeImageExif;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t entry = at + countSize() + entrySize() * i;
            const uint16_t tag = read16(entry);
            const unsigned width = typeWidth(read16(entry + 2), m_eReader);
            // FreeImage stops reading a directory at an unknown type.
            if (width == 0) return maker;
            const uint64_t n = readValueCount(entry);
            if (n > m_nLength) {
                if (maker) continue;
                return false;
            }
            const uint64_t bytes = n * width;
            uint64_t value = entry + valueAt();
            if (bytes > offsetSize()) {
                value = readOffset(entry + valueAt());
                // A maker's own offsets may count from its note; FreeImage skips those values.
                if (!fits(value, bytes)) {
                    if (maker) continue;
                    return false;
                }
            }
            if (canon && width < 2 && isCanonArrayTag(tag)) return false;
            if (tag == kTagExifDirectory || tag == kTagGpsDirectory || tag == kTagInteropDirectory) {
                const uint64_t target = m_bBigTiff && width == 8 ? read64(value) : read32(value);
                if (!directory(target, false, false, depth + 1)) return false;
            } else if (exif && tag == kTagMakerNote) {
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
            } else if (!exif && tag == kTagSubDirectories && n > 0) {
                // FreeImage loads the first one as a thumbnail when there is no next directory.
                const uint64_t target = m_bBigTiff && width == 8 ? read64(value) : read32(value);
                if (declaresOversized(target) || !directory(target, false, false, depth + 1)) return false;
            } else if (!exif && tag == kTagPhotoshop) {
                if (!photoshopSafe(m_pTiff + value, size_t(bytes), false)) return false;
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
    bool thumbnail(uint64_t first) {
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
        if (declaresOversizedPicture(FIF_JPEG, m_pTiff + offset, size_t(length))) return false;
        bool dropped = false;
        scanJpeg(m_pTiff + offset, size_t(length), m_nNesting + 1, nullptr, dropped);
        return !dropped && !dropStrayExif(m_pTiff + offset, size_t(length), m_nNesting + 1, nullptr);
    }

    const uint8_t* m_pTiff;
    uint64_t m_nLength;
    bool m_bBigEndian;
    bool m_bBigTiff;
    EReader m_eReader;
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
    return CTiffWalk(tiff, length, bigEndian, false, EReader::FreeImageExif, nesting).walk();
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
        // Only a 0xFF can start one: the bytes up to the next are skipped at once.
        const auto* mark = static_cast<const uint8_t*>(std::memchr(data + at, 0xFF, size - 4 - sizeof kSignature - at + 1));
        if (!mark) break;
        at = size_t(mark - data);
        if (data[at + 1] != 0xE1) continue;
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

uint32_t readBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A PSD's Exif resource is the block without "Exif\0\0", walked the same way.
bool rawExifSafe(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<uint8_t> block(kSignature, kSignature + sizeof kSignature);
    block.insert(block.end(), data, data + size);
    return exifBlockSafe(block.data(), block.size(), 0);
}

// Photoshop image resources as FreeImage reads them, for a TIFF's thumbnail or a PSD
// file: resource by resource, four bytes at a time past anything that is no resource. It
// trusts the sizes of the structures it reads, decodes a JPEG thumbnail, Exif and all,
// to the end of the block and then goes on 28 bytes before the resource's end, and
// allocates raw thumbnails by their header without a check. A PSD's Exif resources it
// walks too, and it asserts that the second one never comes alone.
bool photoshopSafe(const uint8_t* data, size_t size, bool psdFile) {
    constexpr size_t kThumbnailHeader = 28;
    bool exif1 = false, exif3 = false;
    size_t at = 0;
    while (at < size) {
        // FreeImage stops at an odd position, and at the end of the data.
        if (size - at < 4 || at % 2) break;
        if (!startsWith(data + at, "8BIM", 4)) {
            at += 4;
            continue;
        }
        size_t p = at + 4;
        if (size - p < 3) return false;
        const unsigned id = unsigned(data[p] << 8 | data[p + 1]);
        const size_t name = data[p + 2];
        p += 3 + name + (name % 2 ? 0 : 1);
        if (p > size || size - p < 4) return false;
        const uint32_t length = readBig32(data + p);
        p += 4;
        if (length > 0x7FFFFFFEu) return false;
        const size_t padded = length + (length % 2);
        if (padded > size - p) return false;
        size_t expected = 0;  // the bytes FreeImage reads whatever the size says
        switch (id) {
            case 1000: return false;
            case 1005: expected = 16; break;
            case 1007: expected = 14; break;
            case 1034: case 1046: case 1047: expected = 2; break;
            case 1037: expected = 4; break;
            case 1033:
            case 1036: {
                if (padded < 2 * kThumbnailHeader || readBig32(data + p) != 1) return false;
                const size_t jpeg = p + kThumbnailHeader;
                if (declaresOversizedPicture(FIF_JPEG, data + jpeg, size - jpeg)) return false;
                if (dropStrayExif(data + jpeg, size - jpeg, 0, nullptr)) return false;
                at = p + padded - kThumbnailHeader;
                continue;
            }
            case 1058:
            case 1059:
                if (!psdFile || padded == 0) break;
                if (!rawExifSafe(data + p, padded)) return false;
                (id == 1058 ? exif1 : exif3) = true;
                break;
            default: break;
        }
        if (padded > 0 && expected != 0 && padded != expected) return false;
        at = p + padded;
    }
    return !exif3 || exif1;
}

// The byte order and classic or BigTIFF form of a TIFF file; false for anything else.
bool tiffHeader(const uint8_t* data, size_t size, bool& bigEndian, bool& bigTiff) {
    if (size < 8) return false;
    if (startsWith(data, "II", 2)) bigEndian = false;
    else if (startsWith(data, "MM", 2)) bigEndian = true;
    else return false;
    const unsigned version = bigEndian ? unsigned(data[2] << 8 | data[3]) : unsigned(data[3] << 8 | data[2]);
    if (version == 42) {
        bigTiff = false;
        return true;
    }
    // BigTIFF names its offset size, 8, followed by a zero.
    static const uint8_t kBigLittle[] = {8, 0, 0, 0}, kBigBig[] = {0, 8, 0, 0};
    bigTiff = true;
    return version == 43 && size >= 16 && std::memcmp(data + 4, bigEndian ? kBigBig : kBigLittle, 4) == 0;
}

uint32_t readLittle32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// FreeImage compares an EXIF chunk's first six bytes with "Exif\0\0" before anything else,
// even when the chunk is shorter, and takes an empty one for a null pointer.
bool webpExifSafe(const uint8_t* data, size_t size) { return size >= 6 && exifBlockSafe(data, size, 0); }

// The picture alone: the JPEG's segments and scans as libjpeg reads them up to the end
// marker, without stray bytes, comments and APPn segments, and nothing after the end.
// Exif signatures still spelled out inside the tables kept are broken, so that no walk
// over the bytes takes them for a block.
std::vector<uint8_t> withoutMetadata(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(data, data + 2);
    size_t at = 2;
    while (at < size) {
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) break;
        const uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0xD8) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            out.insert(out.end(), {0xFF, marker});
            continue;
        }
        if (marker == 0xD9) {
            out.insert(out.end(), {0xFF, marker});
            break;
        }
        if (size - at < 2) break;
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2 || length > size - at) break;
        const size_t end = at + length;
        const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!metadata) {
            out.insert(out.end(), {0xFF, marker});
            out.insert(out.end(), data + at, data + end);
        }
        at = end;
        if (marker != 0xDA) continue;
        // Entropy-coded data runs to the next marker that is no stuffing and no restart.
        size_t scan = at;
        while (scan < size) {
            if (data[scan] == 0xFF && scan + 1 < size && data[scan + 1] != 0x00 && data[scan + 1] != 0xFF &&
                (data[scan + 1] < 0xD0 || data[scan + 1] > 0xD7))
                break;
            ++scan;
        }
        out.insert(out.end(), data + at, data + scan);
        at = scan;
    }
    static const uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    for (size_t i = 0; i + 4 + sizeof kSignature <= out.size(); ++i)
        if (out[i] == 0xFF && out[i + 1] == 0xE1 && std::memcmp(&out[i + 4], kSignature, sizeof kSignature) == 0)
            out[i + 4] = 'e';
    return out;
}

}  // namespace

bool isExifBlockSafe(const uint8_t* data, size_t size) { return exifBlockSafe(data, size, 0); }

bool dropUnsafeExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned) {
    cleaned.clear();
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    // The data is walked where it is; a copy is made only once something is dropped.
    std::vector<uint8_t> current;
    const uint8_t* bytes = data;
    size_t length = size;
    const auto take = [&](std::vector<uint8_t>& next) {
        current.swap(next);
        bytes = current.data();
        length = current.size();
    };
    bool changed = false;
    // Dropping a segment joins the bytes around it, which may spell another one: again
    // until nothing changes. Bytes that still spell new ones after a few rounds are made
    // to; the picture is kept without any of its metadata then.
    for (int round = 0;; ++round) {
        std::vector<uint8_t> next;
        bool dropped = false;
        scanJpeg(bytes, length, 0, &next, dropped);
        if (dropped) take(next);
        next.clear();
        const bool stray = dropStrayExif(bytes, length, 0, &next);
        if (stray) take(next);
        if (!dropped && !stray) break;
        changed = true;
        if (round == kMaxCleaningRounds) {
            current = withoutMetadata(data, size);
            break;
        }
    }
    if (changed) cleaned.swap(current);
    return changed;
}

bool dropUnsafeTiffMetadata(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned) {
    cleaned.clear();
    bool bigEndian = false, bigTiff = false;
    if (!tiffHeader(data, size, bigEndian, bigTiff)) return false;
    if (CTiffWalk(data, size, bigEndian, bigTiff, EReader::LibTiff, 0).walk()) return false;
    CTiffWalk(data, size, bigEndian, bigTiff, EReader::LibTiff, 0).pictureOnly(cleaned);
    return true;
}

namespace detail {

bool tiffDeclaresOversizedPicture(const uint8_t* data, size_t size) {
    bool bigEndian = false, bigTiff = false;
    if (!data || !tiffHeader(data, size, bigEndian, bigTiff)) return false;
    const CTiffWalk walk(data, size, bigEndian, bigTiff, EReader::LibTiff, 0);
    return walk.declaresOversized(walk.firstDirectory());
}

}  // namespace detail

bool dropUnsafeWebpExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned) {
    cleaned.clear();
    if (size < 12 || !startsWith(data, "RIFF", 4) || !startsWith(data + 8, "WEBP", 4)) return false;
    // The chunks are walked to the end of the data, past a RIFF size that may end them sooner.
    std::vector<std::pair<size_t, size_t>> dropped;
    size_t kept = 0;
    for (size_t at = 12; at < size && size - at >= 8;) {
        const bool exif = startsWith(data + at, "EXIF", 4);
        const uint64_t length = readLittle32(data + at + 4);
        const uint64_t end = at + 8 + length + (length & 1);
        if (length > size - at - 8) {
            if (exif) dropped.emplace_back(at, size);
            break;
        }
        if (exif && !webpExifSafe(data + at + 8, size_t(length))) dropped.emplace_back(at, size_t(std::min<uint64_t>(end, size)));
        else if (exif) ++kept;
        at = size_t(std::min<uint64_t>(end, size));
    }
    if (dropped.empty()) return false;
    const uint64_t riffEnd = 8 + uint64_t(readLittle32(data + 4));
    uint64_t removed = 0;
    size_t copied = 0;
    for (const auto& [from, to] : dropped) {
        cleaned.insert(cleaned.end(), data + copied, data + from);
        copied = to;
        if (from < riffEnd) removed += std::min<uint64_t>(to, riffEnd) - from;
    }
    cleaned.insert(cleaned.end(), data + copied, data + size);
    const uint32_t riff = uint32_t(riffEnd - 8 - removed);
    for (int i = 0; i < 4; ++i) cleaned[4 + i] = uint8_t(riff >> 8 * i);
    // The extended header's flag must match the chunks, or libwebp refuses the file.
    if (kept == 0 && cleaned.size() > 20 && startsWith(cleaned.data() + 12, "VP8X", 4)) cleaned[20] &= uint8_t(~0x08);
    return true;
}

bool dropUnsafePsdResources(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned) {
    cleaned.clear();
    // The header, then the colour mode data and the image resources, each after its length.
    constexpr size_t kHeader = 26;
    if (size < kHeader + 4 || !startsWith(data, "8BPS", 4)) return false;
    const size_t colours = readBig32(data + kHeader);
    if (colours > size - kHeader - 4 || size - kHeader - 4 - colours < 4) return false;
    const size_t start = kHeader + 4 + colours + 4;
    const size_t length = readBig32(data + start - 4);
    const bool cut = length > size - start;
    if (!cut && photoshopSafe(data + start, length, true)) return false;
    cleaned.assign(data, data + start);
    std::fill(cleaned.end() - 4, cleaned.end(), uint8_t(0));
    if (!cut) cleaned.insert(cleaned.end(), data + start + length, data + size);
    return true;
}

bool dropUnsafeMetadata(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned) {
    switch (format) {
        case FIF_JPEG: return dropUnsafeExif(data, size, cleaned);
        case FIF_TIFF: return dropUnsafeTiffMetadata(data, size, cleaned);
        case FIF_WEBP: return dropUnsafeWebpExif(data, size, cleaned);
        case FIF_PSD: return dropUnsafePsdResources(data, size, cleaned);
        default: cleaned.clear(); return false;
    }
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff size = file.tellg();
    if (size < 0) return false;
    bytes.resize(size_t(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        bytes.clear();
        return false;
    }
    // A file that grew meanwhile is read to its end.
    std::copy(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), std::back_inserter(bytes));
    return !file.bad();
}

FIBITMAP* convertTo32Bits(FIBITMAP* bitmap) {
    if (!bitmap) return nullptr;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    if (type == FIT_BITMAP || type == FIT_RGB16 || type == FIT_RGBA16) return FreeImage_ConvertTo32Bits(bitmap);
    FIBITMAP* standard = nullptr;
    if (type == FIT_UINT16) {
        // Linear scaling would stretch the picture's own darkest and lightest to black
        // and white.
        const uint32_t width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
        standard = FreeImage_Allocate(int(width), int(height), 8);
        if (!standard) return nullptr;
        RGBQUAD* palette = FreeImage_GetPalette(standard);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        for (uint32_t y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(bitmap, int(y)));
            BYTE* out = FreeImage_GetScanLine(standard, int(y));
            for (uint32_t x = 0; x < width; ++x) out[x] = BYTE(in[x] >> 8);
        }
    } else {
        standard = FreeImage_ConvertToStandardType(bitmap, TRUE);
        if (!standard) return nullptr;
    }
    FIBITMAP* wide = FreeImage_ConvertTo32Bits(standard);
    FreeImage_Unload(standard);
    return wide;
}

namespace {

// FreeImage asks libtiff about every Exif tag it knows, and libtiff reports each one it
// does not know as an error through its process-wide handlers, which wx's TIFF support
// sets to error boxes: every TIFF picture would put dozens before the user. The handlers
// are emptied before each TIFF is decoded, in the libtiff FreeImage loaded.
void silenceLibTiff() {
    using Handler = void (*)(const char*, const char*, va_list);
    using Setter = Handler (*)(Handler);
    struct SSetters {
        Setter error = nullptr, warning = nullptr;
    };
    static const SSetters setters = [] {
        SSetters found;
        if (void* library = dlopen("libtiff.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
            found.error = reinterpret_cast<Setter>(dlsym(library, "TIFFSetErrorHandler"));
            found.warning = reinterpret_cast<Setter>(dlsym(library, "TIFFSetWarningHandler"));
        }
        return found;
    }();
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (setters.error) setters.error(nullptr);
    if (setters.warning) setters.warning(nullptr);
}

}  // namespace

namespace {

FIBITMAP* decodeChecked(FREE_IMAGE_FORMAT format, const std::string& path, int flags, bool checkSize) {
    // The bytes checked are the bytes decoded: the file is read once.
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes) || bytes.size() > 0xFFFFFFFFull) return nullptr;
    if (checkSize && declaresOversizedPicture(format, bytes.data(), bytes.size())) return nullptr;
    if (!isStructureSafe(format, bytes.data(), bytes.size())) return nullptr;
    std::vector<uint8_t> cleaned;
    std::vector<uint8_t>& picture = dropUnsafeMetadata(format, bytes.data(), bytes.size(), cleaned) ? cleaned : bytes;
    if (picture.empty()) return nullptr;
    FIMEMORY* memory = FreeImage_OpenMemory(picture.data(), DWORD(picture.size()));
    if (!memory) return nullptr;
    if (format == FIF_TIFF) silenceLibTiff();
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, flags);
    FreeImage_CloseMemory(memory);
    return bitmap;
}

}  // namespace

FIBITMAP* loadPicture(FREE_IMAGE_FORMAT format, const std::string& path, int flags) {
    // Every caller, also one that asks FreeImage for the format: the other decoders were
    // never checked against damaged files (some never end, some crash).
    if (!isOfferedPictureFormat(format)) return nullptr;
    return decodeChecked(format, path, flags, false);
}

FIBITMAP* loadPictureWithinLimits(FREE_IMAGE_FORMAT format, const std::string& path, int flags) {
    // Every offered format's size is read from its bytes, as declaresOversizedPicture
    // reads it from the file.
    if (!isOfferedPictureFormat(format)) return nullptr;
    return decodeChecked(format, path, flags, true);
}

FIBITMAP* loadPictureHeader(FREE_IMAGE_FORMAT format, const std::string& path) {
    if (!FreeImage_FIFSupportsNoPixels(format)) return nullptr;
    return decodeChecked(format, path, FIF_LOAD_NOPIXELS, false);
}

namespace {

bool equalIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

void ensureFreeImage() {
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    });
}

bool isOfferedPictureFormat(FREE_IMAGE_FORMAT format) {
    switch (format) {
        case FIF_JPEG: case FIF_PNG: case FIF_BMP: case FIF_GIF: case FIF_TIFF: case FIF_WEBP: case FIF_PSD:
        case FIF_TARGA: case FIF_ICO:
            return true;
        default:
            return false;
    }
}

FREE_IMAGE_FORMAT pictureFormatFromFileName(const std::string& path) {
    const FREE_IMAGE_FORMAT format = formatFromFileName(path);
    return isOfferedPictureFormat(format) ? format : FIF_UNKNOWN;
}

FREE_IMAGE_FORMAT formatFromFileName(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(i);
        if (FreeImage_IsPluginEnabled(format) != 1) continue;
        const char* name = FreeImage_GetFormatFromFIF(format);
        if (name && equalIgnoringCase(name, std::strlen(name), extension.data(), extension.size())) return format;
        // The list's comma-separated entries, empty ones skipped as strtok skips them.
        const char* list = FreeImage_GetFIFExtensionList(format);
        for (const char* entry = list; entry && *entry;) {
            const char* end = std::strchr(entry, ',');
            const size_t length = end ? size_t(end - entry) : std::strlen(entry);
            if (length > 0 && equalIgnoringCase(entry, length, extension.data(), extension.size())) return format;
            entry = end ? end + 1 : entry + length;
        }
    }
    return FIF_UNKNOWN;
}

}  // namespace peru::gui
