// The four-byte header of an MPEG audio frame.
#pragma once

#include <cstdint>

namespace dms {

class CMPAHeader {
public:
    // Decodes the header at p (four bytes); on failure the values stay as
    // they were. Free-format frames (bit-rate index 0) have no length to
    // derive and are refused.
    bool parse(const uint8_t* p);

    // Bytes of a frame by the header's rules, header included.
    static int32_t frameLength(int layer, int lsf, int32_t kbps, int32_t sampleRate, int padding);
    static int32_t bitRateKbps(int lsf, int layer, int index);
    static int32_t sampleRateOf(int versionClass, int index);

    int32_t frameBytes = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitRate = 0;
    int32_t layer = 0;
};

}  // namespace dms
