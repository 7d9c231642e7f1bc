// The editor's picture reader on pictures made by convert and tagged by exiftool, with
// convert as the judge of orientation; its fit, its copies and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "imaging/tests/ChildRun.h"
#include "imaging/tests/FaultFiles.h"
#include "imaging/tests/HeaderOnlyPictures.h"
#include "imaging/tests/MallocProbe.h"
#include "editor/media/FreeImageReader.h"
#include "editor/media/tests/PictureFiles.h"

using picturetest::CPictures;
using picturetest::Px;
using picturetest::SRgba;

namespace {

// Widens byte by byte, which is right for ASCII paths only: a UTF-8 sequence would come out as
// several wrong characters.
std::u16string wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// Makes the reader without loading, so that a test can set the rotation or the target size first
// and catch what load throws.
peru::P<freeimage::CFreeImageReader> readerFor(const std::string& path) {
    return peru::makeObject<freeimage::CFreeImageReader>(wide(path));
}

// The reader's pixels (blue, green, red, alpha) turned into red, green, blue, alpha.
SRgba copied(freeimage::IFreeImageReader& reader) {
    SRgba picture{reader.getWidth(), reader.getHeight(), {}};
    // The filler 0xCD makes pixels that copyPixels leaves unwritten stand out in the comparisons.
    picture.bytes.assign(size_t(picture.width) * picture.height * 4, 0xCD);
    reader.copyPixels(picture.bytes.data(), picture.width * 4);
    // Swaps the first and third byte of each pixel: 0, 0, 255, 255 as the reader writes red
    // becomes 255, 0, 0, 255.
    for (size_t i = 0; i < picture.bytes.size(); i += 4) std::swap(picture.bytes[i], picture.bytes[i + 2]);
    return picture;
}

// Compares the four channels, alpha included, and names the place and channel in the message.
void expectNear(const Px& actual, const Px& expected, int tolerance, const std::string& where) {
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << where << " channel " << k;
}

// One row of the orientation table: the tags exiftool writes, the extra rotation given to the
// reader in radians, and the size expected after turning.
struct SOrientationCase {
    const char* name;
    const char* tags;
    double rotation;
    int width, height;
    // convert's options giving the expected picture.
    const char* reference;
};

class OrientationTest : public ::testing::TestWithParam<SOrientationCase> {};

TEST_P(OrientationTest, LoadsTurnedAsConvertAutoOrientShowsIt) {
    const SOrientationCase& c = GetParam();
    // The case's name is part of the file name, so each row works on a picture of its own.
    const std::string file = CPictures::get().quadrantJpeg(std::string(c.name) + ".jpg", c.tags);
    auto reader = readerFor(file);
    reader->setRotation(c.rotation);
    reader->load();
    // Sizes are asserted, not just expected: the points below are computed from them and would lie
    // outside a picture of another size.
    ASSERT_EQ(reader->getWidth(), c.width);
    ASSERT_EQ(reader->getHeight(), c.height);
    const SRgba actual = copied(*reader);
    const SRgba expected = picturetest::readWithConvert(file, c.reference);
    ASSERT_EQ(expected.width, c.width);
    ASSERT_EQ(expected.height, c.height);
    // One point in each quadrant, three pixels in from the corners; for 300 x 400 these are 3,3
    // and 296,3 and 3,396 and 296,396. Four colours in four places tell the turns apart, and the
    // tolerance of 8 allows for JPEG losses.
    for (const auto& [x, y] : {std::pair{3, 3}, {c.width - 4, 3}, {3, c.height - 4}, {c.width - 4, c.height - 4}})
        expectNear(actual.at(x, y), expected.at(x, y), 8, "pixel " + std::to_string(x) + "," + std::to_string(y));
}

// Tags 6 and 8 are quarter turns, so 400 x 300 becomes 300 x 400; 3 and 1 keep the sides. In
// rightundone the extra rotation of acos(0), a quarter counter-clockwise, cancels the clockwise
// turn of tag 6, so the reference is the file as stored, with no option. The names become part of
// the test names, where gtest allows no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(
    Pictures, OrientationTest,
    ::testing::Values(SOrientationCase{"right", "-Orientation=6", 0.0, 300, 400, "-auto-orient"},
                      SOrientationCase{"upsidedown", "-Orientation=3", 0.0, 400, 300, "-auto-orient"},
                      SOrientationCase{"left", "-Orientation=8", 0.0, 300, 400, "-auto-orient"},
                      SOrientationCase{"rightundone", "-Orientation=6", std::acos(0.0), 400, 300, ""},
                      SOrientationCase{"normal", "-Orientation=1", 0.0, 400, 300, "-auto-orient"},
                      SOrientationCase{"untagged", "", 0.0, 400, 300, "-auto-orient"}),
    [](const auto& info) { return std::string(info.param.name); });

// The column where red gives way to blue in a row of the turned picture.
double boundary(const SRgba& picture, int y) {
    for (int x = 1; x < picture.width; ++x) {
        const Px p = picture.at(x, y);
        // Blue stronger than red marks the crossing. Fully transparent pixels are passed over, so
        // an area without picture is not taken for blue.
        if (p[2] > p[0] && p[3] > 0) return x;
    }
    // No crossing in this row.
    return -1;
}

TEST(PictureReaderTest, ExtraRotationTurnsByWholeDegreesCutTowardZero) {
    // Left half red, right half blue: the boundary leans by the angle turned.
    const std::string file =
        CPictures::get().make("halves.png", "-size 200x300 xc:red xc:blue +append");
    auto reader = readerFor(file);
    // 0.5 radians are 28.65 degrees. Cut toward zero that is 28, while rounding would give 29; the
    // tolerance of 0.3 below keeps both 29 and the uncut angle out.
    reader->setRotation(0.5);
    reader->load();
    const SRgba picture = copied(*reader);
    // The halves together are 400 x 300. Turned by 28 degrees they need about 453 rows, so a
    // height still at 300 would mean that the canvas did not grow.
    ASSERT_GT(picture.height, 300);
    // Two rows 200 apart, evenly about the middle, where the boundary passes through the centre of
    // the turn.
    const int top = picture.height / 2 - 100, bottom = picture.height / 2 + 100;
    // At 28 degrees the difference is about 200 * tan(28), or 106 columns. One column more or less
    // moves the angle by some 0.22 degrees, still within the tolerance.
    const double dx = boundary(picture, bottom) - boundary(picture, top);
    // Counter-clockwise: the boundary's upper end moves left.
    const double degrees = std::atan(dx / (bottom - top)) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(degrees, 28.0, 0.3);
}

TEST(PictureReaderTest, PictureWithoutExifAnswersEmptyTextsAndNormalOrientation) {
    auto reader = readerFor(CPictures::get().make("bare.jpg", CPictures::quadrants() + " -strip"));
    reader->load();
    EXPECT_EQ(reader->getOrientation(), freeimage::kOrientationNormal);
    // EXPECT_STREQ tells null from empty, so a missing tag must give a real empty string.
    EXPECT_STREQ(reader->getDateTime(), "");
    EXPECT_STREQ(reader->getModel(), "");
}

TEST(PictureReaderTest, ExifTextsReadBackUnchanged) {
    // The inner single quotes keep each tag with its spaces together as one argument on the
    // command line.
    auto reader = readerFor(CPictures::get().quadrantJpeg(
        "dated.jpg", "'-IFD0:ModifyDate=2019:07:14 10:20:30' '-Model=Vistalume Test Camera'"));
    reader->load();
    EXPECT_STREQ(reader->getDateTime(), "2019:07:14 10:20:30");
    EXPECT_STREQ(reader->getModel(), "Vistalume Test Camera");
    // The texts belong to the reader and not to the loaded pixels, so unload must leave them
    // readable.
    reader->unload();
    EXPECT_STREQ(reader->getDateTime(), "2019:07:14 10:20:30");
}

// The reader answers with codes of its own, not with the Exif numbers: tag 6 gives 2, and -1,
// matching nothing, falls back to 1, the normal orientation.
TEST(PictureReaderTest, SignedOrientationTagsAreSignExtended) {
    // -1 is no orientation of the table; 6 shows the signed tag is read at all.
    for (const auto& [value, code] : {std::pair{int16_t(-1), 1}, {int16_t(6), 2}}) {
        auto reader = readerFor(CPictures::get().signedOrientationJpeg(value));
        reader->load();
        EXPECT_EQ(reader->getOrientation(), code) << value;
    }
}

// The same reader loads the same path twice while the file behind it changes from tagged to bare.
// Tags missing from the second picture must be reset, not just overwritten when a new value turns
// up.
TEST(PictureReaderTest, ASecondLoadForgetsTheFirstPicturesExif) {
    CPictures& pictures = CPictures::get();
    const std::string file = pictures.path("reloaded.jpg");
    std::filesystem::copy_file(pictures.quadrantJpeg("tagged-for-reload.jpg", "-Orientation=6 '-IFD0:ModifyDate=2020:01:02 03:04:05'"),
                               file);
    auto reader = readerFor(file);
    reader->load();
    ASSERT_EQ(reader->getOrientation(), freeimage::kOrientationRight);
    ASSERT_STREQ(reader->getDateTime(), "2020:01:02 03:04:05");
    // Without the overwrite option copy_file reports an error when the target exists.
    std::filesystem::copy_file(pictures.make("bare-for-reload.jpg", CPictures::quadrants() + " -strip"), file,
                               std::filesystem::copy_options::overwrite_existing);
    reader->load();
    EXPECT_EQ(reader->getOrientation(), freeimage::kOrientationNormal);
    EXPECT_STREQ(reader->getDateTime(), "");
    // 400 x 300 shows that the old quarter turn is gone too; with it the sides would be swapped.
    EXPECT_EQ(reader->getWidth(), 400);
    EXPECT_EQ(reader->getHeight(), 300);
}

// Pictures whose Exif blocks point outside themselves, as the fuzzer found them: they
// open without their tags instead of crashing in FreeImage.
TEST(PictureReaderTest, DamagedExifBlocksOpenWithoutTheirTags) {
    struct SFixture {
        const char* name;
        int width, height;
    } const fixtures[] = {{"exif-directory-outside.jpg", 48, 16}, {"exif-entries-outside.jpg", 49, 528}};
    for (const auto& [name, w, h] : fixtures) {
        SCOPED_TRACE(name);
        const std::string path = std::string(PICTURE_FIXTURES) + "/" + name;
        // Goes through the factory function, where the other tests construct the reader class
        // directly.
        auto reader = freeimage::createReader(std::u16string(path.begin(), path.end()));
        reader->load();
        // The right size shows that the picture itself was decoded and only its tags were dropped.
        EXPECT_EQ(reader->getWidth(), w);
        EXPECT_EQ(reader->getHeight(), h);
        EXPECT_EQ(reader->getOrientation(), freeimage::kOrientationNormal);
        EXPECT_STREQ(reader->getModel(), "");
    }
}

// The other formats FreeImage reads Exif from are checked the same way: a whole WebP or
// PSD Exif block turns the picture; damaged metadata, which FreeImage itself crashed on
// or whose directories are broken, leaves it unturned and untagged.
TEST(PictureReaderTest, MetadataOfEveryFormatIsCheckedBeforeFreeImageReadsIt) {
    struct SFixture {
        const char* name;
        int width, height, orientation;
    } const fixtures[] = {
        {"orientation-6.webp", 24, 40, freeimage::kOrientationRight},
        {"exif-empty.webp", 40, 24, freeimage::kOrientationNormal},
        {"exif-directory-outside.webp", 40, 24, freeimage::kOrientationNormal},
        {"photoshop-thumbnail-exif-outside.tif", 40, 24, freeimage::kOrientationNormal},
        {"exif-directory-outside.tif", 40, 24, freeimage::kOrientationNormal},
        {"exif-directory-outside.png", 40, 24, freeimage::kOrientationNormal},
        {"orientation-6.psd", 24, 40, freeimage::kOrientationRight},
        {"exif-directory-outside.psd", 40, 24, freeimage::kOrientationNormal},
        {"exif-second-resource-alone.psd", 40, 24, freeimage::kOrientationNormal},
    };
    // The two files expected to turn come out as 24 x 40, the others keep 40 x 24, so size and
    // orientation code must agree.
    for (const auto& [name, w, h, orientation] : fixtures) {
        SCOPED_TRACE(name);
        auto reader = readerFor(std::string(PICTURE_FIXTURES) + "/" + name);
        reader->load();
        ASSERT_EQ(reader->getWidth(), w);
        ASSERT_EQ(reader->getHeight(), h);
        EXPECT_EQ(reader->getOrientation(), orientation);
        EXPECT_STREQ(reader->getDateTime(), "");
        // Grey on the left, white on the right: turned a quarter clockwise, grey on top.
        const SRgba picture = copied(*reader);
        // The points lie a quarter in from opposite corners: 10,6 and 29,17 unturned, 6,10 and
        // 17,29 turned. The first is in both the left and the top half, the second in both the
        // right and the bottom half, so the same colours are right for either layout.
        expectNear(picture.at(w / 4, h / 4), Px{0x80, 0x80, 0x80, 0xFF}, 2, "grey part");
        expectNear(picture.at(w - 1 - w / 4, h - 1 - h / 4), Px{0xFF, 0xFF, 0xFF, 0xFF}, 2, "white part");
    }
}

TEST(PictureReaderTest, FormatsLoadAsThirtyTwoBitPixels) {
    CPictures& pictures = CPictures::get();
    const std::string gradient = "-size 40x30 gradient:white-black";
    // The list covers true colour, a colour table and 16-bit grey; each has to arrive as four
    // bytes a pixel with convert's values, within 2.
    for (const std::string& file :
         {pictures.make("rgb.png", CPictures::quadrants()), pictures.make("rgb.bmp", CPictures::quadrants(), "", "BMP3:"),
          pictures.make("palette.gif", CPictures::quadrants()),
          pictures.make("grey16.png", gradient + " -depth 16 -type Grayscale"),
          pictures.make("grey16-mid.png", "-size 40x30 gradient:gray25-gray75 -depth 16 -type Grayscale")}) {
        SCOPED_TRACE(file);
        auto reader = readerFor(file);
        reader->load();
        const SRgba actual = copied(*reader);
        const SRgba expected = picturetest::readWithConvert(file);
        ASSERT_EQ(actual.width, expected.width);
        ASSERT_EQ(actual.height, expected.height);
        for (const auto& [x, y] : {std::pair{0, 0}, {actual.width - 1, actual.height / 2}, {actual.width / 2, actual.height - 1}})
            expectNear(actual.at(x, y), expected.at(x, y), 2, std::to_string(x) + "," + std::to_string(y));
    }
    // Checks the test's own input: had convert written fewer bits, the 16-bit path would not have
    // been tried at all.
    EXPECT_EQ(peru_test::commandOutput("identify -format '%z' '" + pictures.path("grey16.png") + "'"), "16");
}

// Pictures with a colour table keep their colours when turned.
TEST(PictureReaderTest, PalettePicturesTurnWithTheirColours) {
    CPictures& pictures = CPictures::get();
    const std::string halves = "-size 100x150 xc:blue xc:orange +append";
    for (const std::string& file :
         {pictures.make("turn-1bit.png", "-size 64x48 xc:blue"), pictures.make("turn-2colour.png", halves, "", "PNG8:"),
          pictures.make("turn-palette.gif", CPictures::quadrants()),
          pictures.make("turn-palette.png", CPictures::quadrants(), "", "PNG8:"),
          pictures.make("turn-4bit.bmp", CPictures::quadrants() + " -colors 4", "", "BMP3:")}) {
        // acos(0) is a quarter turn in radians, so these are a quarter counter-clockwise, a
        // quarter clockwise and a half turn.
        for (const double turn : {std::acos(0.0), -std::acos(0.0), 2 * std::acos(0.0)}) {
            SCOPED_TRACE(file + " " + std::to_string(turn));
            auto reader = readerFor(file);
            reader->setRotation(turn);
            reader->load();
            const SRgba actual = copied(*reader);
            // convert turns clockwise for a positive angle.
            const int degrees = int(std::lround(-turn * 90.0 / std::acos(0.0)));
            const SRgba expected = picturetest::readWithConvert(file, "-rotate " + std::to_string(degrees));
            ASSERT_EQ(actual.width, expected.width);
            ASSERT_EQ(actual.height, expected.height);
            for (const auto& [x, y] : {std::pair{2, 2}, {actual.width - 3, 2}, {2, actual.height - 3},
                                       {actual.width - 3, actual.height - 3}})
                expectNear(actual.at(x, y), expected.at(x, y), 2, std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// Loads a 400 x 300 picture into a 100 x 100 target. A quarter of its size is 100 x 75, which
// leaves 25 rows; halved in whole numbers that puts 12 black rows above the picture and 13 below.
class FitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pReader = readerFor(CPictures::get().make("fit.png", CPictures::quadrants()));
        // The target is set before load here; a later test covers the opposite order.
        m_pReader->setTargetSize(100, 100);
        m_pReader->load();
    }
    // Rows 0-11 and 87-99 black; between them the picture, red and green on top.
    void expectLetterboxed(const std::vector<uint8_t>& rows, int rowOf0, int step) {
        // Reads a pixel by its place in the picture, wherever its row lies in memory. Top-down,
        // with rowOf0 0 and step 1, y 11 is row 11; bottom-up, with 99 and -1, it is row 88. A row
        // has 400 bytes, and the bytes are reordered to red, green, blue, alpha.
        auto at = [&](int x, int y) {
            const uint8_t* p = &rows[size_t(rowOf0 + y * step) * 400 + size_t(x) * 4];
            return Px{p[2], p[1], p[0], p[3]};
        };
        // These are the outermost and innermost rows of both bands, so a picture placed one row
        // too high or too low is noticed.
        for (int y : {0, 11, 87, 99})
            for (int x : {0, 50, 99}) EXPECT_EQ(at(x, y), (Px{0, 0, 0, 255})) << x << "," << y;
        // Rows 12 and 86 are the first and last of the picture. Columns 10 and 90 stay clear of
        // the middle, where scaling blends neighbouring colours.
        expectNear(at(10, 12), {255, 0, 0, 255}, 8, "top left");
        expectNear(at(90, 12), {0, 255, 0, 255}, 8, "top right");
        expectNear(at(10, 86), {0, 0, 255, 255}, 8, "bottom left");
        expectNear(at(90, 86), {255, 255, 0, 255}, 8, "bottom right");
    }
    peru::P<freeimage::CFreeImageReader> m_pReader;
};

TEST_F(FitTest, PictureIsFittedIntoTheTargetBetweenBlackBands) {
    EXPECT_EQ(m_pReader->getWidth(), 100);
    EXPECT_EQ(m_pReader->getHeight(), 100);
    EXPECT_EQ(m_pReader->getFittedWidth(), 100);
    EXPECT_EQ(m_pReader->getFittedHeight(), 75);
    EXPECT_EQ(m_pReader->getOffsetX(), 0);
    // Half of the 25 spare rows, cut to a whole number.
    EXPECT_EQ(m_pReader->getOffsetY(), 12);
    std::vector<uint8_t> rows(100 * 400, 0xCD);
    m_pReader->copyPixels(rows.data(), 400);
    expectLetterboxed(rows, 0, 1);
}

TEST_F(FitTest, NegativeStrideFillsTheBufferBottomUp) {
    std::vector<uint8_t> rows(100 * 400, 0xCD);
    // The pointer names the start of the last row in memory. The picture's top row goes there and
    // each following row 400 bytes lower, so the bottom row ends up at the start of the buffer.
    m_pReader->copyPixels(rows.data() + 99 * 400, -400);
    expectLetterboxed(rows, 99, -1);
}

// The picture is loaded at its full 400 x 300 and the target shrunk only afterwards. Copying by
// the loaded size would run far past a 100 x 100 buffer.
TEST_F(FitTest, TargetMadeSmallerAfterLoadWritesNothingPastTheBuffer) {
    auto reader = readerFor(CPictures::get().make("fit.png", CPictures::quadrants()));
    reader->load();
    reader->setTargetSize(100, 100);
    // The 64 extra bytes are a guard area that must keep its filler; what the picture looks like
    // is not checked here.
    std::vector<uint8_t> rows(100 * 400 + 64, 0xCD);
    reader->copyPixels(rows.data(), 400);
    for (size_t i = 100 * 400; i < rows.size(); ++i) ASSERT_EQ(rows[i], 0xCD) << i;
}

std::vector<uint32_t> randomPixels(int count) {
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint32_t> pixels(count);
    for (auto& p : pixels) p = random();
    return pixels;
}

TEST(PixelCopyTest, EqualSizesCopyEveryPixel) {
    const std::vector<uint32_t> source = randomPixels(7 * 5);
    // Both copies take source, width, height and stride, then target, offset, size and stride. At
    // equal sizes even the bilinear one has nothing to blend and must return the exact bits.
    for (auto copy : {&freeimage::copyNearest, &freeimage::copyBilinear}) {
        std::vector<uint32_t> out(7 * 5, 0);
        copy(reinterpret_cast<const uint8_t*>(source.data()), 7, 5, 28, reinterpret_cast<uint8_t*>(out.data()), 0,
             0, 7, 5, 28);
        EXPECT_EQ(out, source);
    }
}

// Stretching 5 x 3 to 13 x 7 moves a third of a source pixel for each target pixel. Lost fractions
// would add up and end on column 3 instead of 4, so the four corners are compared exactly.
TEST(PixelCopyTest, NearestStepsEndOnTheLastSourcePixel) {
    const std::vector<uint32_t> source = randomPixels(5 * 3);
    std::vector<uint32_t> out(13 * 7, 0);
    freeimage::copyNearest(reinterpret_cast<const uint8_t*>(source.data()), 5, 3, 20,
                           reinterpret_cast<uint8_t*>(out.data()), 0, 0, 13, 7, 52);
    EXPECT_EQ(out[0], source[0]);
    EXPECT_EQ(out[12], source[4]);
    EXPECT_EQ(out[6 * 13], source[2 * 5]);
    EXPECT_EQ(out[6 * 13 + 12], source[2 * 5 + 4]);
}

TEST(PixelCopyTest, NearestCopyOfAVeryWideSourceSpansIt) {
    // Each pixel holds its own column: the steps of 40000 columns need more than 32 bits.
    constexpr int kWidth = 40000;
    std::vector<uint32_t> source(size_t(kWidth) * 2);
    for (int x = 0; x < kWidth; ++x) source[x] = source[kWidth + x] = uint32_t(x);
    // The filler is no column number, so a pixel left unwritten fails the comparisons.
    std::vector<uint32_t> out(100 * 2, 0xFFFFFFFF);
    freeimage::copyNearest(reinterpret_cast<const uint8_t*>(source.data()), kWidth, 2, kWidth * 4,
                           reinterpret_cast<uint8_t*>(out.data()), 0, 0, 100, 2, 400);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(out[row * 100], 0u);
        EXPECT_EQ(out[row * 100 + 99], uint32_t(kWidth - 1));
        for (int x = 1; x < 100; ++x) {
            // Target column x should show source column x * 39999 / 99: column 1 lies at 404.04,
            // where 404 and 405 both pass. The tolerance of 1 leaves the way of rounding open.
            EXPECT_NEAR(double(out[row * 100 + x]), x * (kWidth - 1) / 99.0, 1.0) << x;
        }
    }
}

TEST(PixelCopyTest, BilinearLastColumnIsTheLastSourceColumn) {
    // One grey channel per pixel: 0, 100, 200 stretched to 7 columns and 2 rows.
    const std::vector<uint32_t> source = {0x00000000, 0x64646464, 0xC8C8C8C8};
    std::vector<uint32_t> out(7 * 2, 0);
    // The source has a single row, so the vertical step has no second row to blend with and both
    // target rows must equal it. Even steps across would give 0, 33, 67, 100, 133, 167, 200.
    freeimage::copyBilinear(reinterpret_cast<const uint8_t*>(source.data()), 3, 1, 12,
                            reinterpret_cast<uint8_t*>(out.data()), 0, 0, 7, 2, 28);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(out[row * 7], 0u);
        EXPECT_EQ(out[row * 7 + 6], 0xC8C8C8C8u);
        // The four bytes of a pixel are equal, so looking at the lowest is enough to see that the
        // values never fall.
        for (int x = 1; x < 7; ++x) EXPECT_GE(out[row * 7 + x] & 0xFF, out[row * 7 + x - 1] & 0xFF);
    }
}

class FailureTest : public ::testing::Test {
protected:
    // Loads a file that must fail, then checks that the reader looks as if nothing had been
    // loaded: the size is the target's, the texts are empty, the orientation is normal and
    // copyPixels writes nothing.
    void expectFailure(const std::string& file, int targetWidth, int targetHeight) {
        auto reader = readerFor(file);
        reader->setTargetSize(targetWidth, targetHeight);
        try {
            reader->load();
            // ADD_FAILURE does not leave the function, so the state checks below still run.
            ADD_FAILURE() << "no error for " << file;
        } catch (const freeimage::CError& error) {
            EXPECT_EQ(error.getCode(), 0);
            EXPECT_EQ(std::string(error.getString()), "file://" + file);
        }
        EXPECT_FALSE(reader->isLoaded());
        EXPECT_EQ(reader->getWidth(), targetWidth);
        EXPECT_EQ(reader->getHeight(), targetHeight);
        EXPECT_STREQ(reader->getDateTime(), "");
        EXPECT_STREQ(reader->getModel(), "");
        EXPECT_EQ(reader->getOrientation(), 1);
        // Room for two rows of two pixels at a stride of 8. After a failed load the filler must
        // survive, whatever target size was set.
        std::vector<uint8_t> untouched(16, 0xCD);
        reader->copyPixels(untouched.data(), 8);
        EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xCD));
    }
};

TEST_F(FailureTest, UnknownExtensionFailsEvenForAValidPicture) {
    const std::string file = CPictures::get().path("x.unknownext");
    // The content is a whole JPEG with a date tag. The reader must refuse it for its extension,
    // and the empty date checked afterwards shows that no tag was kept.
    std::filesystem::copy_file(CPictures::get().quadrantJpeg("known.jpg", "'-IFD0:ModifyDate=2019:07:14 10:20:30'"), file);
    expectFailure(file, 0, 0);
}

TEST_F(FailureTest, MissingAndTruncatedFilesFail) {
    CPictures& pictures = CPictures::get();
    const std::string whole = pictures.quadrantJpeg("whole.jpg", "'-IFD0:ModifyDate=2019:07:14 10:20:30'");
    const std::string truncated = pictures.path("truncated.jpg");
    // Keeps the first 300 bytes, so the file begins as a JPEG but breaks off early.
    ASSERT_TRUE(picturetest::run("head -c 300 '" + whole + "' > '" + truncated + "'"));
    for (const std::string& file : {pictures.path("missing.jpg"), truncated}) {
        SCOPED_TRACE(file);
        // Once without a target, where the size must be 0 x 0, and once with one, where it must be
        // 50 x 40.
        expectFailure(file, 0, 0);
        expectFailure(file, 50, 40);
    }
}

// Files of the formats FreeImage reads no header of alone, declaring 65535 pixels a side:
// the reader's error, and nothing near the picture's size is asked for.
TEST_F(FailureTest, HeadersFreeImageCannotReadAloneAreCheckedBeforeDecoding) {
    for (const imaging_test::SHeaderOnlyPicture& p : imaging_test::headerOnlyPictures(65535, 65535)) {
        SCOPED_TRACE(p.name);
        const std::string file = CPictures::get().path(p.name);
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before the reader opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
        // Created after the file is written, so that the largest request it reports belongs to the
        // load and the checks on it.
        imaging_test::CMallocProbe probe;
        expectFailure(file, 0, 0);
        // The limit is 64 MiB, while 65535 x 65535 pixels of four bytes would take about 17 GB.
        EXPECT_LT(probe.largest(), size_t(64) << 20);
    }
}

// Every fault file under the reader, each in a child process of its own: the reader's
// error or the picture, never a crash or a hang, and no block near a decoded gigabyte
// asked for. Those with an oversized thumbnail give their 16 x 16 picture.
TEST(FaultFileTest, FaultFilesGiveAnErrorOrThePictureNeverACrashOrAHang) {
    // The table says for each file whether it loads, which decides the answer expected from the
    // child.
    for (const auto& [name, loads] : imaging_test::kFaultFiles) {
        SCOPED_TRACE(name);
        const std::string picture = loads ? "16 x 16" : "error";
        const std::string path = std::string(PICTURE_FIXTURES) + "/faults/" + name;
        // The child sends back one string. An oversized memory request is appended to it, so the
        // single comparison below checks the result and the memory together.
        const imaging_test::SChildRun run = imaging_test::runInChild([&] {
            imaging_test::CMallocProbe probe;
            auto reader = readerFor(path);
            std::string answer;
            try {
                reader->load();
                answer = std::to_string(reader->getWidth()) + " x " + std::to_string(reader->getHeight());
            } catch (const freeimage::CError&) {
                answer = "error";
            }
            return answer + (probe.largest() < (size_t(64) << 20) ? "" : ", " + std::to_string(probe.largest()) + " bytes asked");
        });
        EXPECT_FALSE(run.hung);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.answer, picture);
    }
}

// libtiff reports the Exif tags FreeImage asks it about and it does not know as errors,
// through the process-wide handler wx's TIFF support installs: read as a picture, a plain
// TIFF must not put an error before the user.
TEST(LibraryMessageTest, TiffPicturesLogNoLibraryErrors) {
    // A log target that collects messages for the test. The wx levels grow as severity falls, so
    // this comparison keeps warnings, errors and fatal errors and drops the rest.
    class CErrors : public wxLog {
    public:
        std::vector<std::string> texts;

    protected:
        void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
            if (level <= wxLOG_Warning) texts.push_back(text.utf8_string());
        }
    };
    // Comes before the load because it brings in the TIFF support whose message handler is under
    // test.
    wxInitAllImageHandlers();
    auto* errors = new CErrors;
    wxLog* previous = wxLog::SetActiveTarget(errors);
    const std::string file = CPictures::get().make("plain.tif", "-size 40x30 gradient:red-blue");
    auto reader = readerFor(file);
    reader->load();
    EXPECT_EQ(reader->getWidth(), 40);
    // Messages may wait in wx's buffers, so they are flushed to the collector before its list is
    // read.
    wxLog::FlushActive();
    EXPECT_EQ(errors->texts, std::vector<std::string>());
    // SetActiveTarget returns the target it replaces, here the collector. It is deleted only once
    // the previous target is active again, so wx never holds a deleted one.
    delete wxLog::SetActiveTarget(previous);
}

TEST(FileUriTest, PathsBecomeFileUrisOfTheBaseLibrary) {
    // The third slash is the beginning of the absolute path, not part of the prefix.
    EXPECT_EQ(freeimage::toFileUri(u"/home/u/x.unknownext"), "file:///home/u/x.unknownext");
    EXPECT_EQ(freeimage::toFileUri(u"/home/u/a b.jpg"), "file:///home/u/a%20b.jpg");
    // The accented letter U+00E9 takes two bytes in UTF-8, C3 A9; toUtf8 gives them as they are,
    // without the escapes of a URI.
    EXPECT_EQ(freeimage::toUtf8(u"/tmp/\u00e9t\u00e9.jpg"), "/tmp/\xc3\xa9t\xc3\xa9.jpg");
}

}  // namespace
