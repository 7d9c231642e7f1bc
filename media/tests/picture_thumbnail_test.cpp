// Thumbnails of picture files with their recording dates, on the calling thread and on
// a worker as the thumbnail resolver makes them.
#include <gtest/gtest.h>

#include <thread>

#include "media/PictureThumbnail.h"
#include "media/tests/PictureFiles.h"

using picturetest::CPictures;

namespace {

// 4000 x 3000, recorded on 14 July 2019 at 10:20:30.
std::string largeDatedPicture() {
    // The picture is 4:3, so in a 16:9 box its height is the limit. The inner single quotes hold
    // the tag together, as the date contains a space.
    return CPictures::get().make("large.jpg", "-size 4000x3000 gradient:red-blue -quality 70",
                                 "'-IFD0:ModifyDate=2019:07:14 10:20:30'");
}

// An odd quotient goes up to the next even number. 255 / (16/9) is 143.4, cut to 143 and raised to
// 144; 160 / 1.3 is 123.1, cut to 123 and raised to 124. 256 / (4/3) is 192 and stays.
TEST(PictureThumbnailTest, BoxHeightIsTheTruncatedQuotientMadeEven) {
    EXPECT_EQ(med::thumbnailHeight(256, 16.0 / 9.0), 144);
    EXPECT_EQ(med::thumbnailHeight(256, 4.0 / 3.0), 192);
    EXPECT_EQ(med::thumbnailHeight(255, 16.0 / 9.0), 144);
    EXPECT_EQ(med::thumbnailHeight(160, 16.0 / 9.0), 90);
    EXPECT_EQ(med::thumbnailHeight(160, 1.3), 124);
}

// The 4:3 picture keeps its shape. In the 256 x 144 box it becomes 192 x 144, as 144 * 4 / 3 is
// 192; in the 256 x 192 box it fills the whole. Width 255 also gives a box 144 high, so the result
// is again 192 x 144.
TEST(PictureThumbnailTest, PictureIsFittedIntoTheBoxOfTheAspect) {
    struct {
        int width;
        double aspect;
        int expectedWidth, expectedHeight;
    } const cases[] = {{256, 16.0 / 9.0, 192, 144}, {256, 4.0 / 3.0, 256, 192}, {255, 16.0 / 9.0, 192, 144}};
    for (const auto& c : cases) {
        const med::SPictureThumbnail thumbnail = med::loadPictureThumbnail(largeDatedPicture(), 0.0, c.width, c.aspect);
        ASSERT_TRUE(thumbnail.image.IsOk()) << c.width;
        EXPECT_EQ(thumbnail.image.GetWidth(), c.expectedWidth) << c.width << " " << c.aspect;
        EXPECT_EQ(thumbnail.image.GetHeight(), c.expectedHeight) << c.width << " " << c.aspect;
    }
}

TEST(PictureThumbnailTest, RecordingDateIsRead) {
    const med::SPictureThumbnail thumbnail = med::loadPictureThumbnail(largeDatedPicture(), 0.0, 256, 16.0 / 9.0);
    ASSERT_TRUE(thumbnail.date.IsValid());
    EXPECT_EQ(thumbnail.date.GetYear(), 2019);
    // wxDateTime counts months from Jan as 0, so the enumerator is compared and not the number 7.
    EXPECT_EQ(thumbnail.date.GetMonth(), wxDateTime::Jul);
    EXPECT_EQ(thumbnail.date.GetDay(), 14);
    EXPECT_EQ(thumbnail.date.GetHour(), 10);
    EXPECT_EQ(thumbnail.date.GetMinute(), 20);
    EXPECT_EQ(thumbnail.date.GetSecond(), 30);
}

TEST(PictureThumbnailTest, PictureWithoutDateHasAnInvalidDate) {
    // With -strip the file carries no metadata: the image still loads, and just the date stays
    // invalid.
    const std::string file = CPictures::get().make("undated.jpg", CPictures::quadrants() + " -strip");
    const med::SPictureThumbnail thumbnail = med::loadPictureThumbnail(file, 0.0, 160, 16.0 / 9.0);
    ASSERT_TRUE(thumbnail.image.IsOk());
    EXPECT_EQ(thumbnail.image.GetWidth(), 120);
    EXPECT_EQ(thumbnail.image.GetHeight(), 90);
    EXPECT_FALSE(thumbnail.date.IsValid());
}

TEST(PictureThumbnailTest, TurnedPictureIsFittedUpright) {
    const std::string file = CPictures::get().quadrantJpeg("thumb-right.jpg", "-Orientation=6");
    const med::SPictureThumbnail thumbnail = med::loadPictureThumbnail(file, 0.0, 160, 16.0 / 9.0);
    ASSERT_TRUE(thumbnail.image.IsOk());
    // Upright, the picture is taller than wide. The height of 90 limits it, and 90 * 3 / 4 is
    // 67.5, which comes out as 68.
    EXPECT_EQ(thumbnail.image.GetWidth(), 68);
    EXPECT_EQ(thumbnail.image.GetHeight(), 90);
    // A quarter clockwise: the blue lower-left quadrant comes to the top left.
    EXPECT_GT(thumbnail.image.GetBlue(5, 5), 200);
    // Limits instead of exact colours leave room for JPEG losses.
    EXPECT_LT(thumbnail.image.GetRed(5, 5), 60);
}

TEST(PictureThumbnailTest, UnreadableFilesGiveNothingWithoutAnException) {
    CPictures& pictures = CPictures::get();
    const std::string truncated = pictures.path("thumb-truncated.jpg");
    // The first 300 bytes start like a picture but end long before its image data is complete.
    ASSERT_TRUE(picturetest::run("head -c 300 '" + largeDatedPicture() + "' > '" + truncated + "'"));
    for (const std::string& file : {pictures.path("nothing-here.jpg"), truncated}) {
        // Declared outside the macro so that the result can be looked at after the call.
        med::SPictureThumbnail thumbnail;
        EXPECT_NO_THROW(thumbnail = med::loadPictureThumbnail(file, 0.0, 256, 16.0 / 9.0));
        EXPECT_FALSE(thumbnail.image.IsOk()) << file;
        EXPECT_FALSE(thumbnail.date.IsValid()) << file;
    }
}

TEST(PictureThumbnailTest, WorkerThreadMakesTheThumbnail) {
    const std::string file = largeDatedPicture();
    med::SPictureThumbnail thumbnail;
    // The worker writes through a reference, so the thumbnail may be read only after join().
    std::thread worker([&] { thumbnail = med::loadPictureThumbnail(file, 0.0, 256, 16.0 / 9.0); });
    worker.join();
    ASSERT_TRUE(thumbnail.image.IsOk());
    EXPECT_EQ(thumbnail.image.GetWidth(), 192);
    EXPECT_EQ(thumbnail.image.GetHeight(), 144);
    EXPECT_TRUE(thumbnail.date.IsValid());
}

}  // namespace
