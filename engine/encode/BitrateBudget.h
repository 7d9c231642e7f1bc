// Video and audio bit rates (bit/s) that make a content fit the space of a disc.
// Disc formats: 0 DVD, 1 mini DVD.
#pragma once

#include <cstdint>

namespace reelforge {

class CError;

int64_t getMinVideoBitrate(int32_t format);
int64_t getMaxVideoBitrate(int32_t format);
int64_t getMinAudioBitrate(int32_t format);
int64_t returnConst320000(int32_t format);
int64_t getMaxAudioBitrate(int32_t format);

// 256000 below 288000, 320000 below 352000, else 384000.
int64_t quantizeAudioBitrate(int32_t format, int64_t candidate);
// Bytes of the multiplexed stream: the elementary streams plus 10 %.
int64_t bitratesToBytes(int32_t format, double seconds, int64_t videoBitrate, int64_t audioBitrate);
// The least capacity in bytes that holds the lowest rates for that long.
int64_t getMinimumBytes(int32_t format, double durationSeconds);
// Code 18, saying the running time, the bytes it needs and the capacity.
CError notEnoughSpace(int32_t format, int64_t availableBytes, double durationSeconds);
// availableBytes < 0: no limit. Raises code 18 when even the lowest rates do not fit.
void computeBitrates(int32_t format, int64_t availableBytes, double durationSeconds, int64_t& videoBitrate,
                     int64_t& audioBitrate);

}  // namespace reelforge
