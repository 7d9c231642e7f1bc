// Thumbnails of picture files with their recording dates, on the calling thread and on
// a worker as the thumbnail resolver makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "imaging/tests/MallocProbe.h"
#include "editor/media/PictureThumbnail.h"
#include "editor/media/tests/PictureFiles.h"

using picturetest::CPictures;

namespace {

// 4000 x 3000, recorded on 14 July 2019 at 10:20:30.
std::string largeDatedPicture() {
    return CPictures::get().make("large.jpg", "-size 4000x3000 gradient:red-blue -quality 70",
                                 "'-IFD0:ModifyDate=2019:07:14 10:20:30'");
}

TEST(PictureThumbnailTest, BoxHeightIsTheTruncatedQuotientMadeEven) {
    EXPECT_EQ(med::thumbnailHeight(256, 16.0 / 9.0), 144);
    EXPECT_EQ(med::thumbnailHeight(256, 4.0 / 3.0), 192);
    EXPECT_EQ(med::thumbnailHeight(255, 16.0 / 9.0), 144);
    EXPECT_EQ(med::thumbnailHeight(160, 16.0 / 9.0), 90);
    EXPECT_EQ(med::thumbnailHeight(160, 1.3), 124);
}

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
    EXPECT_EQ(thumbnail.date.GetMonth(), wxDateTime::Jul);
    EXPECT_EQ(thumbnail.date.GetDay(), 14);
    EXPECT_EQ(thumbnail.date.GetHour(), 10);
    EXPECT_EQ(thumbnail.date.GetMinute(), 20);
    EXPECT_EQ(thumbnail.date.GetSecond(), 30);
}

TEST(PictureThumbnailTest, PictureWithoutDateHasAnInvalidDate) {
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
    EXPECT_EQ(thumbnail.image.GetWidth(), 68);
    EXPECT_EQ(thumbnail.image.GetHeight(), 90);
    // A quarter clockwise: the blue lower-left quadrant comes to the top left.
    EXPECT_GT(thumbnail.image.GetBlue(5, 5), 200);
    EXPECT_LT(thumbnail.image.GetRed(5, 5), 60);
}

// 4000 x 3000 shaded smoothly between four corners of their own colour, so that a wrong
// turn or a shifted fit shows, while no hard edge falls across the decoder's blocks.
std::string largeCornersPicture(const std::string& name, const std::string& tags = "") {
    return CPictures::get().make(
        name, "-size 4000x3000 xc: -sparse-color bilinear '0,0 red 3999,0 lime 0,2999 blue 3999,2999 yellow' -quality 90",
        tags);
}

// Peak signal to noise ratio of the image's colours against convert's pixels, in dB.
double psnr(const wxImage& image, const picturetest::SRgba& reference) {
    double squares = 0.0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const picturetest::Px p = reference.at(x, y);
            const int d[] = {image.GetRed(x, y) - p[0], image.GetGreen(x, y) - p[1], image.GetBlue(x, y) - p[2]};
            for (int v : d) squares += double(v) * v;
        }
    }
    const double mean = squares / (3.0 * image.GetWidth() * image.GetHeight());
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// A large JPEG is decoded at a reduced scale, never at its full size, and still looks
// like the whole picture shrunk: close to convert's full decode, turned upright and
// resized with its filter.
TEST(PictureThumbnailTest, LargeJpegIsDecodedSmallAndLooksLikeTheFullPictureShrunk) {
    struct {
        const char* name;
        const char* tags;
        int expectedWidth, expectedHeight;
    } const cases[] = {
        {"corners-large.jpg", "", 192, 144},
        {"corners-large-right.jpg", "-Orientation=6", 108, 144},
        {"corners-large-upside-down.jpg", "-Orientation=3", 192, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = largeCornersPicture(c.name, c.tags);
        med::SPictureThumbnail thumbnail;
        size_t largest = 0;
        {
            imaging_test::CMallocProbe probe;
            thumbnail = med::loadPictureThumbnail(file, 0.0, 256, 16.0 / 9.0);
            largest = probe.largest();
        }
        ASSERT_TRUE(thumbnail.image.IsOk());
        ASSERT_EQ(thumbnail.image.GetWidth(), c.expectedWidth);
        ASSERT_EQ(thumbnail.image.GetHeight(), c.expectedHeight);
        // A full decode takes three bytes a pixel in one block: 36 MB here.
        EXPECT_LT(largest, size_t(4000) * 3000) << "the picture was decoded at full size";
        const picturetest::SRgba reference = picturetest::readWithConvert(
            file, "-auto-orient -resize " + std::to_string(c.expectedWidth) + "x" +
                      std::to_string(c.expectedHeight) + "!");
        ASSERT_EQ(reference.width, c.expectedWidth);
        ASSERT_EQ(reference.height, c.expectedHeight);
        EXPECT_GT(psnr(thumbnail.image, reference), 30.0);
    }
}

TEST(PictureThumbnailTest, UnreadableFilesGiveNothingWithoutAnException) {
    CPictures& pictures = CPictures::get();
    const std::string truncated = pictures.path("thumb-truncated.jpg");
    ASSERT_TRUE(picturetest::run("head -c 300 '" + largeDatedPicture() + "' > '" + truncated + "'"));
    for (const std::string& file : {pictures.path("nothing-here.jpg"), truncated}) {
        med::SPictureThumbnail thumbnail;
        EXPECT_NO_THROW(thumbnail = med::loadPictureThumbnail(file, 0.0, 256, 16.0 / 9.0));
        EXPECT_FALSE(thumbnail.image.IsOk()) << file;
        EXPECT_FALSE(thumbnail.date.IsValid()) << file;
    }
}

TEST(PictureThumbnailTest, WorkerThreadMakesTheThumbnail) {
    const std::string file = largeDatedPicture();
    med::SPictureThumbnail thumbnail;
    std::thread worker([&] { thumbnail = med::loadPictureThumbnail(file, 0.0, 256, 16.0 / 9.0); });
    worker.join();
    ASSERT_TRUE(thumbnail.image.IsOk());
    EXPECT_EQ(thumbnail.image.GetWidth(), 192);
    EXPECT_EQ(thumbnail.image.GetHeight(), 144);
    EXPECT_TRUE(thumbnail.date.IsValid());
}

}  // namespace
