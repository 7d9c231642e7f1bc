/*
 * Converts between disc capacity in bytes and bit rates per second, allowing for the overhead of
 * the multiplexed stream. computeBitrates turns the capacity into a total rate, lowers audio in
 * steps and gives video the rest. The format changes only the highest video rate.
 */
#include "engine/encode/BitrateBudget.h"

#include "engine/core/Error.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace reelforge {

namespace {

// Byte sizes are multiplied by this and computeBitrates divides by it; both must use the same
// factor or the minimum would not match its check.
constexpr double kStreamOverhead = 1.1;

// Casting a double outside the range of int64_t is undefined, so such values are clamped first and
// NaN becomes 0.
int64_t truncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

int64_t getMinimumBytes(int32_t format, double durationSeconds) {
    // The least capacity that passes the check below: the lowest rates with their overhead,
    // rounded up to a whole byte.
    const double bytes = static_cast<double>(getMinVideoBitrate(format) + getMinAudioBitrate(format)) *
                         durationSeconds * 0.125 * kStreamOverhead;
    // Rounding down could leave computeBitrates with a total just under 1256000, which it rejects.
    return truncateToInt64(std::ceil(bytes));
}

CError notEnoughSpace(int32_t format, int64_t availableBytes, double durationSeconds) {
    char what[256];
    std::snprintf(what, sizeof what,
                  "NotEnoughSpaceAvailable: %.3f s of video and sound need at least %lld bytes; the capacity is "
                  "%lld bytes",
                  durationSeconds, static_cast<long long>(getMinimumBytes(format, durationSeconds)),
                  static_cast<long long>(availableBytes));
    return CError(18, 0, nullptr, nullptr, what, nullptr);
}

int64_t getMinVideoBitrate(int32_t) { return 1000000; }
// The spans in computeBitrates are this rate minus the minimum and must change with it.
int64_t getMaxVideoBitrate(int32_t format) { return format == 1 ? 3000000 : 6000000; }
int64_t getMinAudioBitrate(int32_t) { return 256000; }
int64_t returnConst320000(int32_t) { return 320000; }
int64_t getMaxAudioBitrate(int32_t) { return 384000; }

// The bounds lie midway between the steps, and a candidate on a bound goes up.
int64_t quantizeAudioBitrate(int32_t, int64_t candidate) {
    if (candidate < 288000) return 256000;
    if (candidate < 352000) return 320000;
    return 384000;
}

int64_t bitratesToBytes(int32_t, double seconds, int64_t videoBitrate, int64_t audioBitrate) {
    double bits = static_cast<double>(videoBitrate + audioBitrate) * seconds;
    return truncateToInt64(bits * 0.125 * kStreamOverhead);
}

// When this throws, both outputs keep their old values.
void computeBitrates(int32_t format, int64_t availableBytes, double durationSeconds, int64_t& videoBitrate,
                     int64_t& audioBitrate) {
    const int64_t maxVideo = getMaxVideoBitrate(format);
    const int64_t maxAudio = getMaxAudioBitrate(format);
    if (availableBytes < 0) {
        videoBitrate = maxVideo;
        audioBitrate = maxAudio;
        return;
    }
    int64_t total = maxVideo + maxAudio;
    // Without a positive duration the total stays at the two maxima, so both are returned.
    if (durationSeconds > 0) {
        total = truncateToInt64(static_cast<double>(availableBytes) * 8.0 / durationSeconds / kStreamOverhead);
    }
    int64_t video = maxVideo;
    int64_t audio = maxAudio;
    int64_t excess = maxVideo + maxAudio - total;
    if (excess >= 0) {
        // Video span: lowest to highest video rate; 128000: lowest to highest audio rate.
        double span = format == 1 ? 2000000.0 : 5000000.0;
        // For format 0 and a total of 4000000, excess is 2384000 and cut 61030; the candidate
        // 322970 becomes 320000 and video gets 3680000.
        int64_t cut = truncateToInt64(static_cast<double>(excess) * (128000.0 / span));
        audio = quantizeAudioBitrate(format, maxAudio - cut);
        video = total - audio;
        // A total of 1200000 leaves video 944000; the minima need 1256000, so this throws.
        if (audio < getMinAudioBitrate(format) || video < getMinVideoBitrate(format)) {
            audio = getMinAudioBitrate(format);
            video = getMinVideoBitrate(format);
            if (total < audio + video) throw CError(18, 0, static_cast<const char*>(nullptr));
        }
    }
    videoBitrate = video;
    audioBitrate = audio;
}

}  // namespace reelforge
