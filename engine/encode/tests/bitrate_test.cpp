/*
 * Pins down the bitrate budget: its limits, how a given space is split between video and audio,
 * the error when space runs short, and the way back from rates to bytes. The expected figures
 * include a 10 % surcharge on the space.
 */
#include "engine/encode/BitrateBudget.h"
#include "engine/core/Error.h"

#include <gtest/gtest.h>

namespace reelforge {
namespace {

// Format 7 yields the same video maximum as format 0, while format 1 has a lower one.
TEST(BitrateBudgetTest, Constants) {
    EXPECT_EQ(getMinVideoBitrate(0), 1000000);
    EXPECT_EQ(getMaxVideoBitrate(0), 6000000);
    EXPECT_EQ(getMaxVideoBitrate(1), 3000000);
    EXPECT_EQ(getMaxVideoBitrate(7), 6000000);
    EXPECT_EQ(getMinAudioBitrate(1), 256000);
    EXPECT_EQ(returnConst320000(0), 320000);
    EXPECT_EQ(getMaxAudioBitrate(1), 384000);
}

TEST(BitrateBudgetTest, RatesThatFitTheSpace) {
    struct SCase {
        int32_t format;
        int64_t bytes;
        double seconds;
        int64_t video, audio;
    };
    // A size of -1, or a duration of zero or less, gives the highest rates. For 2000000000 bytes
    // over 3600 seconds, 16000000000 bits / 3600 / 1.1 is 4040404 bit/s, and 320000 for audio
    // leaves 3720404 for video.
    const SCase cases[] = {
        {0, -1, 3600, 6000000, 384000},
        {0, -1, 0, 6000000, 384000},
        {1, -1, 3600, 3000000, 384000},
        {0, 4700000000, 3600, 6000000, 384000},
        {0, 2000000000, 3600, 3720404, 320000},
        {1, 700000000, 3600, 1158141, 256000},
        {0, 1000, 0, 6000000, 384000},
        {0, 1000, -5, 6000000, 384000},
        // Just enough for the lowest rates: 1256000 bit/s over one second plus 10 %.
        {0, 172700, 1, 1000000, 256000},
    };
    for (const SCase& c : cases) {
        int64_t video = 0, audio = 0;
        computeBitrates(c.format, c.bytes, c.seconds, video, audio);
        EXPECT_EQ(video, c.video) << c.format << " " << c.bytes << " " << c.seconds;
        EXPECT_EQ(audio, c.audio) << c.format << " " << c.bytes << " " << c.seconds;
    }
}

TEST(BitrateBudgetTest, TooLittleSpaceRaisesCode18) {
    // 500000000 bytes allow about 1010101 bit/s over the hour, below the lowest sum of 1256000.
    // Zero bytes means no space, unlike -1 above.
    for (int64_t bytes : {int64_t{500000000}, int64_t{0}}) {
        int64_t video = 0, audio = 0;
        try {
            computeBitrates(0, bytes, 3600, video, audio);
            ADD_FAILURE() << bytes;
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 18);
            EXPECT_STREQ(error.getWhat(), "NotEnoughSpaceAvailable");
        }
    }
}

TEST(BitrateBudgetTest, BytesAndAudioSteps) {
    // 6384000 bit/s for 60 seconds are 47880000 bytes, and 10 % more makes 52668000.
    EXPECT_EQ(bitratesToBytes(0, 60, 6000000, 384000), 52668000);
    EXPECT_EQ(bitratesToBytes(1, 3600, 0, 0), 0);
    EXPECT_EQ(bitratesToBytes(0, 7200, 1000000, 0), 2 * bitratesToBytes(0, 3600, 1000000, 0));
    struct SCase {
        int64_t candidate, quantized;
    };
    // The steps change halfway, at 288000 and 352000, where the halfway value itself goes up.
    // Candidates outside the range end at 256000 or 384000.
    const SCase steps[] = {{287999, 256000}, {288000, 320000}, {351999, 320000},
                           {352000, 384000}, {-5, 256000},     {10000000, 384000}};
    for (const SCase& s : steps) EXPECT_EQ(quantizeAudioBitrate(0, s.candidate), s.quantized) << s.candidate;
}

}  // namespace
}  // namespace reelforge
