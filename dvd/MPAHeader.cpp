/*
 * Decodes the four-byte header of an MPEG audio frame and works out the frame's length in bytes.
 * parse() checks the bit fields first, then looks up sample and bit rate in two tables and feeds
 * them to frameLength(). The lookups can also be called on their own and do not check their
 * indexes.
 */
#include "dvd/MPAHeader.h"

namespace dms {

namespace {

// kbit/s by [lsf][layer - 1][index]; MPEG-2 and 2.5 share the lsf row.
constexpr int16_t kBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};

constexpr int32_t kSampleRates[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};

}  // namespace

int32_t CMPAHeader::bitRateKbps(int lsf, int layer, int index) { return kBitRates[lsf][layer - 1][index]; }

int32_t CMPAHeader::sampleRateOf(int versionClass, int index) { return kSampleRates[versionClass][index]; }

int32_t CMPAHeader::frameLength(int layer, int lsf, int32_t kbps, int32_t sampleRate, int padding) {
    if (layer == 1) {
        int32_t slots = kbps * 12000 / sampleRate + ((padding && sampleRate == 44100) ? 1 : 0);
        return slots * 4;
    }
    // Layer II frames hold 1152 samples in every version; only Layer III halves them
    // to 576 in MPEG-2 and 2.5.
    const bool halved = layer == 3 && lsf;
    return kbps * 144000 / (halved ? sampleRate * 2 : sampleRate) + padding;
}

bool CMPAHeader::parse(const uint8_t* p) {
    uint32_t h = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    uint32_t sync = h >> 21;
    int bitA = (h >> 20) & 1;
    int bitB = (h >> 19) & 1;
    int layerCode = (h >> 17) & 3;
    int rateIndex = (h >> 12) & 15;
    int srIndex = (h >> 10) & 3;
    int padding = (h >> 9) & 1;
    int mode = (h >> 6) & 3;
    // These checks keep the table indexes in range: layer code 0 would mean layer 4, and rate
    // index 15 and sample-rate index 3 have no column.
    if (sync != 0x7FF || layerCode == 0 || (bitA == 0 && bitB == 1) || rateIndex == 15 || srIndex == 3)
        return false;
    if (rateIndex == 0) return false;
    int newLayer = 4 - layerCode;
    int lsf = bitB == 0 ? 1 : 0;
    // 0 is MPEG-1, 1 is MPEG-2 and 2 is MPEG-2.5, matching the rows of kSampleRates.
    int versionClass = lsf + (bitA == 0 ? 1 : 0);
    int32_t rate = sampleRateOf(versionClass, srIndex);
    int32_t kbps = bitRateKbps(lsf, newLayer, rateIndex);
    layer = newLayer;
    channels = mode == 3 ? 1 : 2;
    sampleRate = rate;
    bitRate = kbps * 1000;
    frameBytes = frameLength(newLayer, lsf, kbps, rate, padding);
    return true;
}

}  // namespace dms
