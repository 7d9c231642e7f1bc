#include "engine/plugin/MpegAudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace reelforge {

namespace {

// The longest frame a header can describe: 144 x 160 kbit/s / 8000 Hz, plus padding.
constexpr size_t kLongestFrame = 2881;
constexpr size_t kBlockSize = 1 << 20;

struct SFrameHeader {
    int32_t length = 0;           // bytes, header included
    int32_t samples = 0;          // per channel
    int32_t sampleRate = 0;
    int32_t sideInfo = 0;         // layer III side information after the header
};

// Kilobits per second by [version is MPEG-1][layer - 1][index].
constexpr int16_t kBitrates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};
constexpr int32_t kSampleRates[3] = {44100, 48000, 32000};

bool parseHeader(const uint8_t* p, SFrameHeader& header) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    const int layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const int32_t bitrate = kBitrates[mpeg1 ? 1 : 0][layer - 1][bitrateIndex] * 1000;
    int32_t sampleRate = kSampleRates[rateIndex];
    if (version == 2) sampleRate /= 2;
    if (version == 0) sampleRate /= 4;
    const int padding = (p[2] >> 1) & 1;
    const bool mono = (p[3] >> 6) == 3;
    if (layer == 1) {
        header.samples = 384;
        header.length = (12 * bitrate / sampleRate + padding) * 4;
    } else if (layer == 2 || mpeg1) {
        header.samples = 1152;
        header.length = 144 * bitrate / sampleRate + padding;
    } else {
        header.samples = 576;
        header.length = 72 * bitrate / sampleRate + padding;
    }
    header.sampleRate = sampleRate;
    header.sideInfo = layer != 3 ? 0 : mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return header.length > 4;
}

uint32_t readBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Frames named by a "Xing" or "Info" header in the first frame; -1 when it has none.
int64_t readVbrFrameCount(const uint8_t* frame, const SFrameHeader& header) {
    const size_t at = 4 + size_t(header.sideInfo);
    if (header.sideInfo == 0 || at + 12 > size_t(header.length)) return -1;
    const uint8_t* tag = frame + at;
    const bool named = (tag[0] == 'X' && tag[1] == 'i' && tag[2] == 'n' && tag[3] == 'g') ||
                       (tag[0] == 'I' && tag[1] == 'n' && tag[2] == 'f' && tag[3] == 'o');
    if (!named) return -1;
    if ((readBigEndian32(tag + 4) & 1) == 0) return 0;  // no count: the tag frame itself is silent
    return readBigEndian32(tag + 8);
}

// Scans frames; view(position, wanted, available) answers the bytes from position on,
// at least min(wanted, size - position) of them.
template <class View>
int64_t scanFrames(size_t size, View&& view) {
    size_t available = 0;
    size_t at = 0;
    const uint8_t* tag = view(0, 10, available);
    // ID3v2: "ID3", version, flags, then a size of 4 x 7 bits.
    if (available >= 10 && tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3') {
        const size_t tagSize = (size_t(tag[6] & 0x7F) << 21) | (size_t(tag[7] & 0x7F) << 14) |
                               (size_t(tag[8] & 0x7F) << 7) | size_t(tag[9] & 0x7F);
        at = 10 + tagSize + ((tag[5] & 0x10) ? 10 : 0);
    }
    double seconds = 0.0;
    bool first = true;
    while (at + 4 <= size) {
        const uint8_t* bytes = view(at, kLongestFrame, available);
        if (available < 4) break;  // the file ended early
        SFrameHeader header;
        if (!parseHeader(bytes, header)) {
            if (available >= 3 && bytes[0] == 'T' && bytes[1] == 'A' && bytes[2] == 'G') break;
            ++at;  // lost sync: look for the next header
            continue;
        }
        if (first && size_t(header.length) <= available) {
            const int64_t frames = readVbrFrameCount(bytes, header);
            if (frames > 0) return int64_t(double(frames) * header.samples * 1000.0 / header.sampleRate);
            if (frames == 0) {
                first = false;
                at += size_t(header.length);
                continue;
            }
        }
        first = false;
        // A cut last frame still counts: decoders play what it holds.
        seconds += double(header.samples) / header.sampleRate;
        at += size_t(header.length);
    }
    return int64_t(seconds * 1000.0);
}

}  // namespace

int CMpegAudioFile::open(const std::string& path) {
    close();
    m_nFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_nFile < 0) return -1;
    struct stat status {};
    if (::fstat(m_nFile, &status) != 0 || !S_ISREG(status.st_mode)) {
        close();
        return -1;
    }
    m_nSize = size_t(status.st_size);
    return 0;
}

void CMpegAudioFile::close() {
    if (m_nFile >= 0) ::close(m_nFile);
    m_nFile = -1;
    m_nSize = 0;
}

int64_t CMpegAudioFile::readLengthMilliseconds() const {
    if (m_nFile < 0) return 0;
    // Read in blocks: files may be long, and one that shrinks while read just ends early.
    std::vector<uint8_t> block(kBlockSize);
    size_t blockStart = 0, blockLength = 0;
    auto view = [&](size_t position, size_t wanted, size_t& available) -> const uint8_t* {
        if (position < blockStart || position + std::min(wanted, m_nSize - position) > blockStart + blockLength) {
            blockStart = position;
            blockLength = 0;
            while (blockLength < block.size()) {
                const ssize_t n = ::pread(m_nFile, block.data() + blockLength, block.size() - blockLength,
                                          off_t(blockStart + blockLength));
                if (n <= 0) break;
                blockLength += size_t(n);
            }
        }
        available = blockStart + blockLength - position;
        return block.data() + (position - blockStart);
    };
    return scanFrames(m_nSize, view);
}

int64_t CMpegAudioFile::measureMilliseconds(const uint8_t* data, size_t size) {
    return scanFrames(size, [&](size_t position, size_t, size_t& available) {
        available = size - position;
        return data + position;
    });
}

}  // namespace reelforge
