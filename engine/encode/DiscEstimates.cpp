/*
 * Answers planning questions about a disc from a list of durations. The size estimates multiply
 * the summed seconds by a bit rate and divide by eight to get bytes. The minimum size takes the
 * lowest rates directly, while quality and temporary space first let computeBitrates choose rates
 * for the capacity. No state is kept between calls.
 */
#include "engine/encode/DiscEstimates.h"

#include "engine/encode/BitrateBudget.h"

#include <cmath>
#include <limits>

namespace reelforge {

namespace {

// Casting a double outside the int64_t range is undefined, so huge values are clamped first and
// NaN becomes 0. The limit 9.2e18 lies just below 2^63, about 9.223e18.
int64_t truncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Every format but mini DVD is planned as a DVD.
int32_t plannedFormat(int32_t format) { return format == 1 ? 1 : 0; }

}  // namespace

const char* getFormatString(int32_t format) {
    switch (format) {
    case 0: return "dvd";
    case 1: return "minidvd";
    default: return nullptr;
    }
}

double sumDurations(const double* durations, int32_t count) {
    double total = 0.0;
    if (!durations) return total;
    for (int32_t i = 0; i < count; ++i) total += durations[i];
    return total;
}

// The halving is integer division, so counts pair up: 3 and 4 both give 60 seconds.
double getMaxMenuMovieLength(int32_t count) { return ((count + 1) / 2 + 1) * 20.0; }

int64_t getMinBytesNeeded(int32_t format, const double* durations, int32_t count) {
    const double total = sumDurations(durations, count);
    return truncateToInt64(static_cast<double>(getMinVideoBitrate(format) + getMinAudioBitrate(format)) * total /
                           8.0 * 1.1);
}

double getQuality(int32_t format, const double* durations, int32_t count, int64_t capacity) {
    const int32_t planned = plannedFormat(format);
    int64_t video = 0, audio = 0;
    computeBitrates(planned, capacity, sumDurations(durations, count), video, audio);
    const double minVideo = static_cast<double>(getMinVideoBitrate(planned));
    const double minAudio = static_cast<double>(getMinAudioBitrate(planned));
    // Averages where the two rates lie within their ranges: video halfway up and audio at its
    // minimum give 0.25.
    return 0.5 * ((static_cast<double>(video) - minVideo) / (getMaxVideoBitrate(planned) - minVideo) +
                  (static_cast<double>(audio) - minAudio) / (getMaxAudioBitrate(planned) - minAudio));
}

int64_t getTempSpaceBytesNeeded(int32_t format, const double* durations, int32_t count, int64_t capacity) {
    const int32_t planned = plannedFormat(format);
    const double total = sumDurations(durations, count);
    int64_t video = 0, audio = 0;
    computeBitrates(planned, capacity, total, video, audio);
    return truncateToInt64(static_cast<double>(video + audio) * total / 8.0 * 2.1);
}

}  // namespace reelforge
