// The engine's "media-info" answer as canned texts, and engine bitmaps as
// images: byte order, a missing bitmap, and a bitmap smaller than asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/WXReelforgeImage.h"

namespace {

// Short media-info texts and small hand-made pixel buffers go in, and the parsed fields or raw
// image bytes that come out are compared with fixed values. Each SCase row pairs one text and an
// asked thumbnail size with what every checked getter of the movie info must return. The later
// tests call the parser directly for locale, null and length, then build CWXReelforgeImage objects
// and compare them through bytes(). Nothing is shared between tests but this constant text.
const std::string kFull =
    "<media-info><video width=\"640\" height=\"360\" duration=\"12.500000\"/><audio duration=\"4.25\"/>"
    "<decodeinfo-video decoder=\"v\" dll=\"ffmpeg05\" seek-supported=\"1\" width=\"640\" height=\"352\" "
    "aspect-ratio=\"16:9\"/><decodeinfo-audio decoder=\"a\" dll=\"wmf\" seek-supported=\"1\"/></media-info>";

struct SCase {
    const char* name;
    std::string text;
    // The asked size stands in for a video size that cannot be read. With 80 x 45 asked, width
    // "abc" gives 80 while the readable height 120 stays; "not_xml" gives back its 7 x 5.
    int width, height;  // asked thumbnail size
    int videoWidth, videoHeight, decodedWidth, decodedHeight;
    double videoDuration, audioDuration;
    // True needs a video decoder that can seek and no audio decoder that denies it: "2" on the
    // video alone is enough, a "0" on the audio turns it off, and audio alone is not seekable.
    bool seekable;
    std::string videoDecoder, module, audioDecoder, aspect;
};

class AnswerTest : public ::testing::TestWithParam<SCase> {};

TEST_P(AnswerTest, FieldsOfTheAnswer) {
    const SCase& c = GetParam();
    const med::CReelforgeHandlerMovieInfo info(c.text.c_str(), nullptr, c.width, c.height);
    EXPECT_EQ(info.getVideoWidth(), c.videoWidth);
    EXPECT_EQ(info.getVideoHeight(), c.videoHeight);
    // The decoder's own size is kept apart from the video element's: "full" has 640 x 352 here
    // against 640 x 360 above, so mixing up the two sources fails.
    EXPECT_EQ(info.getVideoSize(), std::make_pair(c.decodedWidth, c.decodedHeight));
    EXPECT_DOUBLE_EQ(info.getVideoDuration(), c.videoDuration);
    EXPECT_DOUBLE_EQ(info.getAudioDuration(), c.audioDuration);
    EXPECT_EQ(info.isSeekable(), c.seekable);
    EXPECT_EQ(info.getVideoDecoder(), c.videoDecoder);
    EXPECT_EQ(info.getVideoDecoderModule(), c.module);
    EXPECT_EQ(info.getAudioDecoder(), c.audioDecoder);
    EXPECT_EQ(info.getAspectRatioText(), c.aspect);
}

// The lambda at the end names each test after its case, so case names must be unique and hold only
// letters, digits and underscores, or GoogleTest refuses them.
INSTANTIATE_TEST_SUITE_P(
    CannedTexts, AnswerTest,
    ::testing::Values(
        SCase{"full", kFull, 80, 45, 640, 360, 640, 352, 12.5, 4.25, true, "v", "ffmpeg05", "a", "16:9"},
        SCase{"width_not_a_number",
              "<media-info><video width=\"abc\" height=\"120\" duration=\"1\"/></media-info>", 80, 45, 80, 120, 0, 0,
              1.0, 0.0, false, "", "", "", ""},
        SCase{"audio_cannot_seek",
              "<media-info><decodeinfo-video decoder=\"v\" seek-supported=\"1\"/>"
              "<decodeinfo-audio decoder=\"a\" seek-supported=\"0\"/></media-info>",
              0, 0, 0, 0, 0, 0, 0.0, 0.0, false, "v", "", "a", ""},
        SCase{"video_alone_seeks", "<media-info><decodeinfo-video decoder=\"v\" seek-supported=\"2\"/></media-info>", 0,
              0, 0, 0, 0, 0, 0.0, 0.0, true, "v", "", "", ""},
        SCase{"sound_alone", "<media-info><decodeinfo-audio decoder=\"a\" seek-supported=\"1\"/></media-info>", 0, 0,
              0, 0, 0, 0, 0.0, 0.0, false, "", "", "a", ""},
        SCase{"other_root", "<other>" + kFull + "</other>", 0, 0, 0, 0, 0, 0, 0.0, 0.0, false, "", "", "", ""},
        SCase{"not_xml", "media-info", 7, 5, 7, 5, 0, 0, 0.0, 0.0, false, "", "", "", ""},
        SCase{"empty", "", 0, 0, 0, 0, 0, 0, 0.0, 0.0, false, "", "", "", ""},
        SCase{"first_child_counts",
              "<media-info><audio duration=\"2\"/><audio duration=\"9\"/></media-info>", 0, 0, 0, 0, 0, 0, 0.0, 2.0,
              false, "", "", "", ""}),
    [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

TEST(AnswerLocaleTest, DecimalPointUnderACommaLocale) {
    vltest::CCommaLocale comma;
    // If the comma locale could not be set, the numbers below would parse correctly for the wrong
    // reason, so the test stops here.
    ASSERT_TRUE(comma.active());
    const med::SMovieInfoFields fields = med::parseMediaInfoText(kFull.c_str(), kFull.size());
    // A conversion that follows the locale would stop at the point and give 12 instead of 12.5.
    EXPECT_DOUBLE_EQ(fields.videoDuration, 12.5);
    EXPECT_DOUBLE_EQ(fields.audioDuration, 4.25);
}

TEST(AnswerParseTest, NullTextAndBytesAfterTheEnd) {
    // A null text is answered with default fields even though the length claims 5 bytes.
    EXPECT_EQ(med::parseMediaInfoText(nullptr, 5).videoWidth, 0);
    // Only the given length is read.
    const std::string text = kFull + "garbage";
    EXPECT_EQ(med::parseMediaInfoText(text.c_str(), kFull.size()).videoWidth, 640);
}

// wxImage stores three bytes per pixel without row padding, so a 2 x 1 image gives 6 bytes. The
// image must be valid, since its data is read without a check.
std::vector<unsigned char> bytes(const wxImage& image) {
    const unsigned char* data = image.GetData();
    return std::vector<unsigned char>(data, data + image.GetWidth() * image.GetHeight() * 3);
}

TEST(EngineImageTest, BlueGreenRedBecomeRedGreenBlue) {
    // The engine's pixels take four bytes each; the fourth has no place in the image. The first
    // pixel 10, 20, 30 must come out as 30, 20, 10.
    std::vector<uint8_t> pixels = {10, 20, 30, 0, 40, 50, 60, 0};
    SReelforgeBitmapInfo bitmap{2, 1, 8, 0, pixels.data()};
    const med::CWXReelforgeImage image(&bitmap, 2, 1);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(bytes(image), (std::vector<unsigned char>{30, 20, 10, 60, 50, 40}));
}

TEST(EngineImageTest, NoBitmapIsBlackOfTheAskedSize) {
    const med::CWXReelforgeImage image(nullptr, 4, 3);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 3);
    // 4 x 3 pixels of three bytes make 36 zero bytes.
    EXPECT_EQ(bytes(image), std::vector<unsigned char>(36, 0));
    EXPECT_FALSE(med::CWXReelforgeImage(nullptr, 0, 3).IsOk());
    // An answer's size is no licence to allocate gigabytes.
    EXPECT_FALSE(med::CWXReelforgeImage(nullptr, 16385, 2).IsOk());
    EXPECT_FALSE(med::CWXReelforgeImage(nullptr, 2, 2000000000).IsOk());
    // 16384 is still accepted as a side and 16385 above is not, which pins the limit from both
    // sides.
    EXPECT_TRUE(med::CWXReelforgeImage(nullptr, 16384, 1).IsOk());
}

TEST(EngineImageTest, SmallerBitmapFillsOnlyItsOwnPixels) {
    // 2 x 2 pixels in rows of 12 bytes, in a buffer that ends where they do.
    std::vector<uint8_t> pixels(12 + 8);
    // Every byte gets its own value, so a wrong offset shows up. Row 1 starts at offset 12 with
    // 13, 14, 15, which must come out as 15, 14, 13.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    // The copy has exactly 20 bytes, 12 for the first row and 8 for the last, which has no
    // padding. A reader that takes whole 12-byte rows would run past the allocation, where a
    // memory checker can notice it.
    auto* exact = new uint8_t[pixels.size()];
    std::memcpy(exact, pixels.data(), pixels.size());
    SReelforgeBitmapInfo bitmap{2, 2, 12, 0, exact};
    const med::CWXReelforgeImage image(&bitmap, 3, 3);
    // Freed before the image is looked at: the image must hold its own copy of the pixels.
    delete[] exact;
    ASSERT_TRUE(image.IsOk());
    const std::vector<unsigned char> expected = {3,  2,  1,  7,  6,  5,  0, 0, 0,   // row 0
                                                 15, 14, 13, 19, 18, 17, 0, 0, 0,   // row 1
                                                 0,  0,  0,  0,  0,  0,  0, 0, 0};  // row 2
    EXPECT_EQ(bytes(image), expected);
}

TEST(EngineImageTest, RowStepShorterThanARowIsNotRead) {
    std::vector<uint8_t> pixels(8, 200);
    // Two pixels need 8 bytes, but the row step says 4. The expected image is black, so none of
    // the 200s may reach it.
    SReelforgeBitmapInfo bitmap{2, 2, 4, 0, pixels.data()};
    const med::CWXReelforgeImage image(&bitmap, 2, 2);
    EXPECT_EQ(bytes(image), std::vector<unsigned char>(12, 0));
}

}  // namespace
