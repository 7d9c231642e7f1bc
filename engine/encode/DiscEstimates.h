// What the application asks while planning a disc: format names, the longest menu movie, the
// bytes a disc needs, the expected quality and the temporary space of a production.
#pragma once

#include <cstdint>

namespace reelforge {

// "dvd" for 0, "minidvd" for 1, null otherwise.
const char* getFormatString(int32_t format);
// The plain sum of the first count durations; 0 for a count of 0 or less.
double sumDurations(const double* durations, int32_t count);
// ((count + 1) / 2 + 1) x 20 seconds.
double getMaxMenuMovieLength(int32_t count);
// The lowest rates over the total, with 10 % headroom.
int64_t getMinBytesNeeded(int32_t format, const double* durations, int32_t count);
// 0 at the lowest rates, 1 at the highest. Raises engine error 18 when even the lowest do not fit.
double getQuality(int32_t format, const double* durations, int32_t count, int64_t capacity);
// Both passes' files: the chosen rates over the total, x 2.1. Raises error 18 like getQuality.
int64_t getTempSpaceBytesNeeded(int32_t format, const double* durations, int32_t count, int64_t capacity);

}  // namespace reelforge
