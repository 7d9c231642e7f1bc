#include <gtest/gtest.h>

#include <FreeImage.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/SystemTestHelpers.h"
#include "engine/core/Error.h"
#include "engine/media/PictureReader.h"
#include "engine/media/SharedPictures.h"
#include "engine/core/Utilities.h"
#include "imaging/FontWin32.h"
#include "imaging/tests/ChildRun.h"
#include "imaging/tests/FaultFiles.h"
#include "imaging/tests/HeaderOnlyPictures.h"
#include "imaging/tests/MallocProbe.h"
#include "platform/gdi/gdi.h"

using namespace reelforge;
using peru::makeObject;
using peru::P;

namespace {

using Px = std::array<uint8_t, 4>;

using TempFolder = peru_test::CTempFolder;

// Writes a 24-bit picture whose pixel (x, y), y from the top, is colour(x, y) as 0xRRGGBB.
template <class Colour>
void writePicture(const std::string& path, FREE_IMAGE_FORMAT format, int w, int h, Colour colour, int flags = 0) {
    FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            row[3 * x + FI_RGBA_RED] = BYTE(c >> 16);
            row[3 * x + FI_RGBA_GREEN] = BYTE(c >> 8);
            row[3 * x + FI_RGBA_BLUE] = BYTE(c);
        }
    }
    FreeImage_Save(format, bitmap, path.c_str(), flags);
    FreeImage_Unload(bitmap);
}

struct SPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    Px at(int32_t x, int32_t y) const {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

SPicture deliver(m3d::IImageReader& reader, uint8_t fill = 0xCD) {
    reader.load();
    SPicture picture{reader.getWidth(), reader.getHeight(), {}};
    picture.pixels.assign(size_t(picture.width) * picture.height * 4, fill);
    reader.readPixels(picture.pixels.data(), picture.width * 4);
    return picture;
}

bool isWhite(const Px& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool isDark(const Px& p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }

class PictureReader : public ::testing::Test {
protected:
    TempFolder folder;
};

}  // namespace

TEST_F(PictureReader, LargePictureIsLetterboxed) {
    const std::string path = folder.file("big.png");
    writePicture(path, FIF_PNG, 4000, 3000, [](int, int) { return 0xFF0000u; });
    auto reader = makeObject<CFreeImageImageReader>(path);
    reader->setTargetSize(720, 576);
    reader->setBorderAlpha(7);
    const SPicture picture = deliver(*reader);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 576);
    EXPECT_EQ(reader->getScaledWidth(), 720);
    EXPECT_EQ(reader->getScaledHeight(), 540);
    EXPECT_EQ(reader->getOffsetX(), 0);
    EXPECT_EQ(reader->getOffsetY(), 18);
    for (int32_t y = 0; y < 576; ++y) {
        const bool border = y < 18 || y >= 558;
        for (int32_t x : {0, 359, 719})
            EXPECT_EQ(picture.at(x, y), border ? (Px{0, 0, 0, 7}) : (Px{0, 0, 0xFF, 0xFF})) << x << "," << y;
    }
}

TEST_F(PictureReader, OddBordersLeaveNoRowUnwritten) {
    const std::string path = folder.file("strip.png");
    writePicture(path, FIF_PNG, 10, 3, [](int, int) { return 0x00FF00u; });
    auto reader = makeObject<CFreeImageImageReader>(path);
    reader->setTargetSize(10, 6);
    const SPicture picture = deliver(*reader);
    ASSERT_EQ(reader->getOffsetY(), 1);
    const Px border{0, 0, 0, 0xFF}, green{0, 0xFF, 0, 0xFF};
    const Px rows[6] = {border, green, green, green, border, border};
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(picture.at(5, y), rows[y]) << y;
}

TEST_F(PictureReader, TargetsAndMaximumSizes) {
    const std::string path = folder.file("small.png");
    writePicture(path, FIF_PNG, 40, 30, [](int, int) { return 0x123456u; });
    auto reader = makeObject<CFreeImageImageReader>(path);
    reader->setMaximumSize(1024, 1024);
    reader->setTargetSize(16, 9);
    EXPECT_EQ(reader->getWidth(), 1024);
    EXPECT_EQ(reader->getHeight(), 576);
    reader->setTargetSize(0, 9);
    EXPECT_EQ(reader->getWidth(), 0);
    // Without a target the picture's own size, held to the maximum.
    auto plain = makeObject<CFreeImageImageReader>(path);
    plain->setMaximumSize(20, 20);
    const SPicture picture = deliver(*plain);
    EXPECT_EQ(picture.width, 20);
    EXPECT_EQ(picture.height, 15);
    EXPECT_EQ(picture.at(19, 14), (Px{0x56, 0x34, 0x12, 0xFF}));
}

TEST_F(PictureReader, ExifOrientationTurnsThePicture) {
    const std::string path = folder.file("turned.jpg");
    // Left half white, right half black.
    writePicture(path, FIF_JPEG, 32, 16, [](int x, int) { return x < 16 ? 0xFFFFFFu : 0u; }, JPEG_QUALITYSUPERB);
    ASSERT_EQ(std::system(("exiftool -q -n -Orientation=6 -overwrite_original '" + path + "' >/dev/null 2>&1").c_str()),
              0);
    auto reader = makeObject<CFreeImageImageReader>(path);
    SPicture turned = deliver(*reader);
    ASSERT_EQ(turned.width, 16);
    ASSERT_EQ(turned.height, 32);
    // Turned clockwise: the left half is now on top.
    EXPECT_TRUE(isWhite(turned.at(8, 4)));
    EXPECT_TRUE(isDark(turned.at(8, 28)));
    reader->setRotation(std::numbers::pi / 2);
    reader->setTargetSize(0, 0);
    SPicture upright = deliver(*reader);
    ASSERT_EQ(upright.width, 32);
    ASSERT_EQ(upright.height, 16);
    EXPECT_TRUE(isWhite(upright.at(4, 8)));
    EXPECT_TRUE(isDark(upright.at(28, 8)));
}

// Frames of non-square pixels: the picture keeps the shape a viewer sees, so its bars
// are wider or narrower than with square pixels.
TEST_F(PictureReader, FitsByTheShapeTheFrameShows) {
    const std::string landscape = folder.file("landscape.png");
    const std::string portrait = folder.file("portrait.png");
    writePicture(landscape, FIF_PNG, 300, 200, [](int, int) { return 0xFFFFFFu; });
    writePicture(portrait, FIF_PNG, 200, 300, [](int, int) { return 0xFFFFFFu; });
    struct SCase {
        const std::string* path;
        int32_t width, height;
        double pixelAspect;
        int32_t scaledWidth, scaledHeight, left, top;
    } const cases[] = {
        {&landscape, 720, 576, 64.0 / 45.0, 607, 576, 56, 0},  // PAL 16:9: pillarbox
        {&landscape, 720, 576, 16.0 / 15.0, 720, 512, 0, 32},  // PAL 4:3: letterbox
        {&landscape, 720, 480, 32.0 / 27.0, 607, 480, 56, 0},  // NTSC 16:9
        {&portrait, 720, 576, 64.0 / 45.0, 270, 576, 225, 0},
        {&landscape, 720, 576, 1.0, 720, 480, 0, 48},          // square pixels as before
    };
    for (const auto& c : cases) {
        auto reader = makeObject<CFreeImageImageReader>(*c.path);
        reader->setTargetSize(c.width, c.height);
        reader->setTargetPixelAspect(c.pixelAspect);
        const SPicture picture = deliver(*reader);
        EXPECT_EQ(reader->getScaledWidth(), c.scaledWidth) << c.pixelAspect;
        EXPECT_EQ(reader->getScaledHeight(), c.scaledHeight) << c.pixelAspect;
        EXPECT_EQ(reader->getOffsetX(), c.left) << c.pixelAspect;
        EXPECT_EQ(reader->getOffsetY(), c.top) << c.pixelAspect;
        // The bars are black, the picture white, up to its edges.
        const int32_t midY = c.height / 2, midX = c.width / 2;
        if (c.left > 0) {
            EXPECT_TRUE(isDark(picture.at(c.left - 1, midY))) << c.pixelAspect;
            EXPECT_TRUE(isWhite(picture.at(c.left, midY))) << c.pixelAspect;
            EXPECT_TRUE(isWhite(picture.at(c.left + c.scaledWidth - 1, midY))) << c.pixelAspect;
            EXPECT_TRUE(isDark(picture.at(c.left + c.scaledWidth, midY))) << c.pixelAspect;
        }
        if (c.top > 0) {
            EXPECT_TRUE(isDark(picture.at(midX, c.top - 1))) << c.pixelAspect;
            EXPECT_TRUE(isWhite(picture.at(midX, c.top))) << c.pixelAspect;
            EXPECT_TRUE(isWhite(picture.at(midX, c.top + c.scaledHeight - 1))) << c.pixelAspect;
            EXPECT_TRUE(isDark(picture.at(midX, c.top + c.scaledHeight))) << c.pixelAspect;
        }
    }
}

double lumaOf(const Px& p) { return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]; }

// Stripes of one pixel reduced four to five times become their average, not a beat
// pattern; a hard edge stays within the pixels the reduction itself blends.
TEST_F(PictureReader, ReducesWithoutAliasingAndKeepsEdges) {
    const std::string stripes = folder.file("stripes.png");
    writePicture(stripes, FIF_PNG, 3000, 2000, [](int x, int y) { return ((x + y / 1000) & 1) ? 0xFFFFFFu : 0u; });
    const std::string rows = folder.file("rows.png");
    writePicture(rows, FIF_PNG, 3000, 2000, [](int, int y) { return (y & 1) ? 0xFFFFFFu : 0u; });
    for (const std::string* path : {&stripes, &rows}) {
        auto reader = makeObject<CFreeImageImageReader>(*path);
        reader->setTargetSize(720, 576);
        reader->setTargetPixelAspect(64.0 / 45.0);
        const SPicture picture = deliver(*reader);
        ASSERT_EQ(reader->getScaledWidth(), 607);
        double sum = 0.0, squares = 0.0;
        int count = 0;
        for (int32_t y = 4; y < 572; ++y) {
            for (int32_t x = 56 + 4; x < 56 + 607 - 4; ++x) {
                const double luma = lumaOf(picture.at(x, y));
                sum += luma;
                squares += luma * luma;
                ++count;
            }
        }
        const double mean = sum / count;
        const double deviation = std::sqrt(std::max(squares / count - mean * mean, 0.0));
        EXPECT_NEAR(mean, 127.5, 6.0) << *path;
        EXPECT_LE(deviation, 8.0) << *path;
        // Delivered twice, the reduced picture is the same.
        const SPicture again = deliver(*reader);
        EXPECT_EQ(again.pixels, picture.pixels) << *path;
    }

    const std::string edge = folder.file("edge.png");
    writePicture(edge, FIF_PNG, 3000, 2000, [](int x, int) { return x < 1500 ? 0xFFFFFFu : 0u; });
    auto reader = makeObject<CFreeImageImageReader>(edge);
    reader->setTargetSize(720, 480);
    const SPicture picture = deliver(*reader);
    // 3000 columns into 720: the edge falls at column 360; only pixels within a
    // reduction's reach of it are grey.
    int grey = 0;
    for (int32_t x = 0; x < 720; ++x) {
        const double luma = lumaOf(picture.at(x, 240));
        if (luma > 20 && luma < 235) ++grey;
        if (x < 357) {
            EXPECT_GT(luma, 235) << x;
        }
        if (x > 362) {
            EXPECT_LT(luma, 20) << x;
        }
    }
    EXPECT_LE(grey, 4);
}

TEST_F(PictureReader, MissingFileGivesThePlaceholder) {
    const std::string path = folder.file("gone/holiday.jpg");
    auto reader = makeObject<CFreeImageImageReader>(path);
    reader->setTargetSize(720, 576);
    const SPicture picture = deliver(*reader);
    EXPECT_TRUE(reader->showsPlaceholder());
    EXPECT_EQ(reader->getScaledWidth(), 720);
    EXPECT_EQ(reader->getScaledHeight(), 405);
    EXPECT_EQ(reader->getOffsetY(), 85);
    EXPECT_EQ(picture.at(100, 10), (Px{0, 0, 0, 0xFF}));
    // White text in the upper half ("File not found") and the lower half (the name).
    int upper = 0, lower = 0;
    for (int32_t y = 85; y < 85 + 405; ++y)
        for (int32_t x = 0; x < 720; ++x)
            if (picture.at(x, y) == Px{0xFF, 0xFF, 0xFF, 0xFF}) (y < 85 + 202 ? upper : lower)++;
    EXPECT_GT(upper, 200);
    EXPECT_GT(lower, 200);
}

TEST_F(PictureReader, ThreeAndFourBytePicturesReduceAlike) {
    // The same colours stored with and without an opaque alpha channel, reduced to
    // several sizes and shapes: the deliveries are byte for byte the same. The even
    // source is many times some targets' size, so it is halved on the way.
    auto colour = [](int x, int y) { return uint32_t((x * 7 + y) & 0xFF) << 16 | uint32_t((x ^ y) & 0xFF) << 8 | uint32_t(y * 3 & 0xFF); };
    const struct {
        int32_t width, height;
    } sources[] = {{301, 199}, {600, 400}};
    for (const auto& source : sources) {
        const std::string name = std::to_string(source.width);
        const std::string three = folder.file(name + "-three.png");
        const std::string four = folder.file(name + "-four.png");
        writePicture(three, FIF_PNG, source.width, source.height, colour);
        FIBITMAP* narrow = FreeImage_Load(FIF_PNG, three.c_str(), 0);
        ASSERT_NE(narrow, nullptr);
        ASSERT_EQ(FreeImage_GetBPP(narrow), 24u);
        FIBITMAP* wide = FreeImage_ConvertTo32Bits(narrow);
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, wide, four.c_str(), 0));
        FreeImage_Unload(wide);
        FreeImage_Unload(narrow);
        const struct {
            int32_t width, height;
            double pixelAspect;
        } cases[] = {{720, 576, 16.0 / 15.0}, {97, 64, 1.0}, {50, 120, 1.0}, {301, 199, 1.0}, {640, 480, 1.0}};
        for (const auto& c : cases) {
            SPicture pictures[2];
            for (int i = 0; i < 2; ++i) {
                auto reader = makeObject<CFreeImageImageReader>(i == 0 ? three : four);
                reader->setTargetSize(c.width, c.height);
                reader->setTargetPixelAspect(c.pixelAspect);
                pictures[i] = deliver(*reader);
            }
            ASSERT_EQ(pictures[0].width, c.width);
            EXPECT_TRUE(pictures[0].pixels == pictures[1].pixels) << name << ": " << c.width << "x" << c.height;
        }
    }
}

// A picture halved before the tent is reduced keeps flat areas exact and comes out
// close to the tent alone: each halving is a plain 2 x 2 mean.
TEST_F(PictureReader, HalvingOnTheWayKeepsColoursAndShapes) {
    const std::string path = folder.file("quarters.png");
    // Four flat quarters with a soft ramp across the lower ones.
    writePicture(path, FIF_PNG, 2400, 1600, [](int x, int y) {
        if (y < 800) return x < 1200 ? 0xC08040u : 0x2060A0u;
        const uint32_t ramp = uint32_t(x * 255 / 2399);
        return ramp << 16 | ramp << 8 | ramp;
    });
    auto reader = makeObject<CFreeImageImageReader>(path);
    reader->setTargetSize(300, 200);
    const SPicture picture = deliver(*reader);
    ASSERT_EQ(reader->getScaledWidth(), 300);
    ASSERT_EQ(reader->getScaledHeight(), 200);
    EXPECT_EQ(picture.at(40, 40), (Px{0x40, 0x80, 0xC0, 0xFF}));
    EXPECT_EQ(picture.at(260, 40), (Px{0xA0, 0x60, 0x20, 0xFF}));
    for (int32_t x = 10; x < 290; x += 20) {
        const double want = (x + 0.5) * 2400.0 / 300.0 * 255.0 / 2399.0;
        EXPECT_NEAR(picture.at(x, 160)[1], want, 1.5) << x;
    }
}

TEST_F(PictureReader, DecodedOnAnotherThreadDeliversTheSamePicture) {
    const std::string path = folder.file("ahead.png");
    writePicture(path, FIF_PNG, 900, 600, [](int x, int y) { return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF); });
    auto plain = makeObject<CFreeImageImageReader>(path);
    plain->setTargetSize(720, 576);
    const SPicture expected = deliver(*plain);

    auto ahead = makeObject<CFreeImageImageReader>(path);
    ahead->setTargetSize(720, 576);
    bool decoded = false;
    std::thread worker([&] { decoded = ahead->decode(); });
    worker.join();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(ahead->isDecoded());
    SPicture picture{ahead->getWidth(), ahead->getHeight(), {}};
    picture.pixels.assign(size_t(picture.width) * picture.height * 4, 0xCD);
    ahead->readPixels(picture.pixels.data(), picture.width * 4);
    EXPECT_TRUE(picture.pixels == expected.pixels);
    ahead->unload();
    EXPECT_FALSE(ahead->isDecoded());

    // What cannot be decoded is left for load, which draws the placeholder.
    auto missing = makeObject<CFreeImageImageReader>(folder.file("gone.png"));
    missing->setTargetSize(720, 576);
    EXPECT_FALSE(missing->decode());
    EXPECT_FALSE(missing->isDecoded());
    EXPECT_FALSE(missing->showsPlaceholder());
    missing->load();
    EXPECT_TRUE(missing->showsPlaceholder());
}

TEST(FileNotFoundImage, NamesTheFileAfterItsLastSlash) {
    // The name alone is drawn: a long folder does not shrink the text.
    auto a = makeFileNotFoundImage("/a/b.png", 400, 200);
    auto b = makeFileNotFoundImage("/" + std::string(200, 'x') + "/b.png", 400, 200);
    ASSERT_EQ(a->getSize().width, 400);
    EXPECT_EQ(std::memcmp(a->getFirstRow(), b->getFirstRow(), size_t(400) * 200 * 4), 0);
    // Tiny surfaces still work.
    EXPECT_NO_THROW(makeFileNotFoundImage("x", 8, 8));
}

TEST_F(PictureReader, BridgeForwardsToTheReader) {
    const std::string path = folder.file("b.png");
    writePicture(path, FIF_PNG, 3, 2, [](int, int) { return 0x0000FFu; });
    P<IImageReader> bridge = makeObject<CImageReaderBridge>(path);
    bridge->load();
    EXPECT_EQ(bridge->getWidth(), 3);
    EXPECT_EQ(bridge->getHeight(), 2);
    std::vector<uint8_t> pixels(24);
    bridge->readPixels(pixels.data(), 12);
    EXPECT_EQ(pixels[0], 0xFF);
    bridge->unload();
}

TEST_F(PictureReader, DamagedFilesGiveAPictureOrThePlaceholder) {
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
    } cases[] = {{"d.png", FIF_PNG}, {"d.jpg", FIF_JPEG}, {"d.bmp", FIF_BMP}};
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        writePicture(path, c.format, 24, 16, [](int x, int y) { return uint32_t(x * 10) << 8 | uint32_t(y * 15); });
        std::ifstream in(path, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> variants = {"", whole.substr(0, 10), whole.substr(0, whole.size() / 2)};
        for (size_t at = 2; at < whole.size(); at += 1 + whole.size() / 19) {
            std::string damaged = whole;
            for (size_t i = at; i < std::min(whole.size(), at + 3); ++i) damaged[i] = char(0xFF);
            variants.push_back(damaged);
        }
        for (const std::string& data : variants) {
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), std::streamsize(data.size()));
            auto reader = makeObject<CFreeImageImageReader>(path);
            reader->setTargetSize(48, 32);
            const SPicture picture = deliver(*reader);
            EXPECT_EQ(picture.width, 48);
        }
    }
}

// Left half dark, right half light, in each of the sample kinds scanners and tools write;
// none may come out as the placeholder, and whole-range kinds keep their levels.
TEST_F(PictureReader, PicturesOfEverySampleKindAreRead) {
    constexpr int w = 16, h = 8;
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        FREE_IMAGE_TYPE type;
        bool levelsKept; // else only darker on the left
    } cases[] = {{"grey16.png", FIF_PNG, FIT_UINT16, true},  {"grey16.tif", FIF_TIFF, FIT_UINT16, true},
                 {"rgb16.png", FIF_PNG, FIT_RGB16, true},     {"rgba16.png", FIF_PNG, FIT_RGBA16, true},
                 {"float.tif", FIF_TIFF, FIT_FLOAT, false},   {"grey8.png", FIF_PNG, FIT_BITMAP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FIBITMAP* bitmap = c.type == FIT_BITMAP ? FreeImage_Allocate(w, h, 8) : FreeImage_AllocateT(c.type, w, h);
        ASSERT_NE(bitmap, nullptr);
        if (c.type == FIT_BITMAP)
            for (int i = 0; i < 256; ++i) {
                RGBQUAD& q = FreeImage_GetPalette(bitmap)[i];
                q.rgbRed = q.rgbGreen = q.rgbBlue = BYTE(i);
            }
        for (int y = 0; y < h; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < w; ++x) {
                const bool light = x >= w / 2;
                const uint16_t level = light ? 0xC0C0 : 0x4040;
                switch (c.type) {
                    case FIT_UINT16: reinterpret_cast<uint16_t*>(row)[x] = level; break;
                    case FIT_RGB16: reinterpret_cast<FIRGB16*>(row)[x] = {level, level, level}; break;
                    case FIT_RGBA16: reinterpret_cast<FIRGBA16*>(row)[x] = {level, level, level, 0xFFFF}; break;
                    case FIT_FLOAT: reinterpret_cast<float*>(row)[x] = light ? 0.75f : 0.25f; break;
                    default: row[x] = BYTE(level >> 8); break;
                }
            }
        }
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(FreeImage_Save(c.format, bitmap, path.c_str(), 0));
        FreeImage_Unload(bitmap);
        auto reader = makeObject<CFreeImageImageReader>(path);
        reader->setTargetSize(w, h);
        const SPicture picture = deliver(*reader);
        ASSERT_EQ(picture.width, w);
        ASSERT_EQ(picture.height, h);
        const Px dark = picture.at(1, h / 2), light = picture.at(w - 2, h / 2);
        if (c.levelsKept) {
            EXPECT_EQ(dark, (Px{0x40, 0x40, 0x40, 0xFF}));
            EXPECT_EQ(light, (Px{0xC0, 0xC0, 0xC0, 0xFF}));
        } else {
            EXPECT_LT(dark[1] + 64, int(light[1]));
            EXPECT_EQ(dark[0], dark[2]);
        }
    }
}

TEST_F(PictureReader, PicturesDeclaringMoreThan16384PixelsOnASideGiveThePlaceholder) {
    struct SCase {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int w, h;
        bool refused;
    } const cases[] = {
        {"wide.png", FIF_PNG, 16385, 1, true},  {"tall.jpg", FIF_JPEG, 8, 16385, true},
        {"edge.png", FIF_PNG, 16384, 1, false}, {"edge.jpg", FIF_JPEG, 16384, 8, false},
        {"tall.bmp", FIF_BMP, 1, 16385, true},
    };
    for (const SCase& c : cases) {
        const std::string path = folder.file(c.name);
        writePicture(path, c.format, c.w, c.h, [](int, int) { return 0x00FF00u; });
        auto reader = makeObject<CFreeImageImageReader>(path);
        reader->setTargetSize(64, 32);
        deliver(*reader);
        EXPECT_EQ(reader->showsPlaceholder(), c.refused) << c.name;
    }
    // A crafted header asking for 60000 x 60000 pixels: refused from the header alone.
    auto big = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
    jpeg += std::string{char(60000 >> 8), char(60000 & 0xFF), char(60000 >> 8), char(60000 & 0xFF)};
    jpeg += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
    std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    png += big(60000) + big(60000) + std::string("\x08\x06\x00\x00\x00", 5) + big(0) + std::string(12, '\0');
    for (const auto& [name, data] : {std::pair{"crafted.jpg", jpeg}, std::pair{"crafted.png", png}}) {
        const std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        auto reader = makeObject<CFreeImageImageReader>(path);
        reader->setTargetSize(64, 32);
        deliver(*reader);
        EXPECT_TRUE(reader->showsPlaceholder()) << name;
    }
}

// Files of the formats FreeImage reads no header of alone, declaring 65535 pixels a side:
// refused from their own headers, so nothing near the picture's size is asked for.
TEST_F(PictureReader, HeadersFreeImageCannotReadAloneAreCheckedBeforeDecoding) {
    for (const imaging_test::SHeaderOnlyPicture& p : imaging_test::headerOnlyPictures(65535, 65535)) {
        SCOPED_TRACE(p.name);
        const std::string path = folder.file(p.name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
        auto reader = makeObject<CFreeImageImageReader>(path);
        reader->setTargetSize(64, 32);
        imaging_test::CMallocProbe probe;
        EXPECT_FALSE(reader->decode());
        EXPECT_LT(probe.largest(), size_t(64) << 20);
    }
}

// Every fault file under the reader, each in a child process of its own: the reader's
// error (the placeholder) or the picture, never a crash or a hang, and no block near a
// decoded gigabyte asked for. Those with an oversized thumbnail give their 16 x 16 picture.
TEST_F(PictureReader, FaultFilesGiveAnErrorOrThePictureNeverACrashOrAHang) {
    for (const auto& [name, loads] : imaging_test::kFaultFiles) {
        SCOPED_TRACE(name);
        const std::string picture = loads ? "16 x 16" : "none";
        const std::string path = std::string(PICTURE_FIXTURES) + "/faults/" + name;
        const imaging_test::SChildRun run = imaging_test::runInChild([&] {
            imaging_test::CMallocProbe probe;
            auto reader = makeObject<CFreeImageImageReader>(path);
            const bool decoded = reader->decode();
            const std::string answer =
                decoded ? std::to_string(reader->getWidth()) + " x " + std::to_string(reader->getHeight()) : "none";
            return answer + (probe.largest() < (size_t(64) << 20) ? "" : ", " + std::to_string(probe.largest()) + " bytes asked");
        });
        EXPECT_FALSE(run.hung);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.answer, picture);
    }
}

// Pictures whose Exif blocks point outside themselves, in a JPEG, a WebP, a PSD or a
// TIFF's Photoshop thumbnail, and a PSD's lone second Exif resource: FreeImage's own
// reading of them crashes, so they load without their tags and keep their pixels; so do
// their siblings with broken directories.
TEST_F(PictureReader, DamagedExifBlocksLoadThePictureWithoutItsTags) {
    struct SFixture {
        const char* name;
        int width, height;
    } const fixtures[] = {{"exif-directory-outside.jpg", 48, 16},
                          {"exif-entries-outside.jpg", 49, 528},
                          {"exif-empty.webp", 40, 24},
                          {"exif-directory-outside.webp", 40, 24},
                          {"photoshop-thumbnail-exif-outside.tif", 40, 24},
                          {"exif-directory-outside.tif", 40, 24},
                          {"exif-directory-outside.png", 40, 24},
                          {"exif-directory-outside.psd", 40, 24},
                          {"exif-second-resource-alone.psd", 40, 24}};
    for (const auto& [name, w, h] : fixtures) {
        SCOPED_TRACE(name);
        auto reader = makeObject<CFreeImageImageReader>(std::string(PICTURE_FIXTURES) + "/" + name);
        const SPicture picture = deliver(*reader);
        EXPECT_FALSE(reader->showsPlaceholder());
        EXPECT_EQ(picture.width, w);
        EXPECT_EQ(picture.height, h);
    }
}

// A WebP's or a PSD's Exif block passes the check and turns the picture: grey on the
// left before, on top after a quarter clockwise.
TEST_F(PictureReader, WebpAndPsdExifOrientationTurnsThePicture) {
    for (const char* name : {"orientation-6.webp", "orientation-6.psd"}) {
        SCOPED_TRACE(name);
        auto reader = makeObject<CFreeImageImageReader>(std::string(PICTURE_FIXTURES) + "/" + name);
        const SPicture turned = deliver(*reader);
        ASSERT_EQ(turned.width, 24);
        ASSERT_EQ(turned.height, 40);
        EXPECT_EQ(turned.at(12, 4), (Px{0x80, 0x80, 0x80, 0xFF}));
        EXPECT_EQ(turned.at(12, 36), (Px{0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

TEST(PixelScalers, NearestAndBilinearEdges) {
    const uint32_t row[2] = {0x11223344u, 0x55667788u};
    uint32_t out[4] = {};
    scaleImageNearest(reinterpret_cast<const uint8_t*>(row), 2, 1, 8, reinterpret_cast<uint8_t*>(out), 0, 0, 4, 1, 16);
    for (uint32_t v : out) EXPECT_EQ(v, row[0]);

    std::vector<uint32_t> uniform(7 * 5, 0x80C0FF20u);
    std::vector<uint32_t> big(13 * 11, 0);
    scaleImageBilinear(reinterpret_cast<const uint8_t*>(uniform.data()), 7, 5, 28,
                       reinterpret_cast<uint8_t*>(big.data()), 0, 0, 13, 11, 52);
    for (uint32_t v : big) EXPECT_EQ(v, 0x80C0FF20u);

    // A height of one samples the first row; the RGB form keeps the fourth byte.
    const uint32_t column[2] = {0x01020304u, 0xAABBCCDDu};
    uint32_t one[3] = {0xEE000000u, 0xEE000000u, 0xEE000000u};
    scaleImageBilinearRGB(reinterpret_cast<const uint8_t*>(column), 1, 2, 4, reinterpret_cast<uint8_t*>(one), 0, 0, 3,
                          1, 12);
    for (uint32_t v : one) EXPECT_EQ(v, 0xEE020304u);
}

TEST(PixelScalers, SameSizeBilinearCopiesIntoPlace) {
    // Same size is the transitions' every-frame case; the picture must land unchanged at
    // its offset and leave the rest of the target alone.
    const int32_t w = 9, h = 4;
    std::vector<uint32_t> source(size_t(w) * h);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 2654435761u);
    const int32_t tw = 12, th = 6;
    std::vector<uint32_t> target(size_t(tw) * th, 0xDEADBEEFu);
    scaleImageBilinear(reinterpret_cast<const uint8_t*>(source.data()), w, h, w * 4,
                       reinterpret_cast<uint8_t*>(target.data()), 2, 1, w, h, tw * 4);
    for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x) {
            const bool inside = x >= 2 && x < 2 + w && y >= 1 && y < 1 + h;
            EXPECT_EQ(target[size_t(y) * tw + x], inside ? source[size_t(y - 1) * w + (x - 2)] : 0xDEADBEEFu)
                << x << "," << y;
        }
}

TEST(PixelScalers, SameSizeNearestCopiesIntoPlaceEitherWayUp) {
    // The reduced picture is handed to its texture this way, bottom row first.
    const int32_t w = 7, h = 5, tw = 10, th = 8;
    std::vector<uint32_t> source(size_t(w) * h);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 2246822519u + 1);
    for (bool upward : {false, true}) {
        std::vector<uint32_t> target(size_t(tw) * th, 0xDEADBEEFu);
        uint8_t* base = reinterpret_cast<uint8_t*>(target.data());
        // Upward: the destination begins at the picture's last row and steps back.
        uint8_t* first = upward ? base + ptrdiff_t(2 + h - 1) * tw * 4 : base + ptrdiff_t(2) * tw * 4;
        scaleImageNearest(reinterpret_cast<const uint8_t*>(source.data()), w, h, w * 4, first, 3, 0, w, h,
                          upward ? -tw * 4 : tw * 4);
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                const bool inside = x >= 3 && x < 3 + w && y >= 2 && y < 2 + h;
                const int32_t row = upward ? h - 1 - (y - 2) : y - 2;
                EXPECT_EQ(target[size_t(y) * tw + x], inside ? source[size_t(row) * w + (x - 3)] : 0xDEADBEEFu)
                    << upward << ": " << x << "," << y;
            }
    }
}

TEST(PixelScalers, BilinearColourChannelsMatchTheRGBForm) {
    // The 32-bit form takes a vector path; the RGB form is plain arithmetic on the same
    // weights, so their colour bytes must agree exactly, up and down in size.
    const int32_t w = 37, h = 23;
    std::vector<uint32_t> source(size_t(w) * h);
    uint32_t seed = 12345;
    for (auto& v : source) v = seed = seed * 1103515245u + 12345u;
    for (auto [tw, th] : {std::pair{101, 61}, std::pair{19, 7}, std::pair{37, 50}, std::pair{2, 2}}) {
        std::vector<uint32_t> full(size_t(tw) * th, 0), rgb(size_t(tw) * th, 0);
        scaleImageBilinear(reinterpret_cast<const uint8_t*>(source.data()), w, h, w * 4,
                           reinterpret_cast<uint8_t*>(full.data()), 0, 0, tw, th, tw * 4);
        scaleImageBilinearRGB(reinterpret_cast<const uint8_t*>(source.data()), w, h, w * 4,
                              reinterpret_cast<uint8_t*>(rgb.data()), 0, 0, tw, th, tw * 4);
        for (size_t i = 0; i < full.size(); ++i) ASSERT_EQ(full[i] & 0xFFFFFFu, rgb[i]) << tw << "x" << th << " @" << i;
    }
}

TEST(PixelScalers, Fitting) {
    int32_t w = 0, h = 0, x = 0, y = 0;
    fitSizeIntoBox(1024, 1024, 16, 9, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
    fitKeepingAspect(400, 300, 1.0, 200, 200, x, y, w, h);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{0, 25, 200, 150}));
    fitKeepingAspect(300, 400, 1.0, 200, 200, x, y, w, h);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{25, 0, 150, 200}));
    std::vector<uint32_t> red(4 * 2, 0xFFFF0000u);
    gdi::Bitmap* bitmap = makeFittedBitmap(reinterpret_cast<const uint8_t*>(red.data()), 16, 4, 2, 8, 8);
    gdi::BitmapInfo info;
    ASSERT_TRUE(gdi::getObject(bitmap, &info));
    const auto* pixels = static_cast<const uint32_t*>(info.bits);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[4 * 8 + 4], 0xFFFF0000u);
    gdi::deleteObject(bitmap);
}

TEST(DrawingObjects, BitmapsFontsAndTheFactory) {
    void* bits = nullptr;
    gdi::Bitmap* bitmap = createDIBSection32(nullptr, 5, 3, &bits);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(bits)[5 * 3 * 4 - 1], 0);
    gdi::deleteObject(bitmap);
    try {
        createDIBSection32(nullptr, 0, 3, &bits);
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 9);
    }
    gdi::FontDescription description;
    description.height = -20;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), description.faceName);
    gdi::Font* font = createFontForDisplay(description);
    ASSERT_NE(font, nullptr);
    gdi::deleteObject(font);
    description.height = 100000;
    EXPECT_EQ(createFontForDisplay(description), nullptr);

    peru::gui::win32::CFontFactory* factory = getFontFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(getFontFactory(), factory);
    EXPECT_NE(factory->createFont(peru::String("Arial"), 12, 0, -1, peru::gui::SFontOptions{}).get(), nullptr);
}

// The two passes of a file read each picture through two sources of one job: the
// second takes the picture the first fitted, only while two sources of the job hold
// it, only for the same file unchanged and the same fitting, and nothing stays after
// the last source goes.
TEST_F(PictureReader, SourcesOfOneJobShareTheirFittedPictures) {
    const std::string path = folder.file("shared.png");
    writePicture(path, FIF_PNG, 400, 300, [](int x, int y) { return uint32_t(x * 613 + y * 7919) & 0xFFFFFFu; });
    auto read = [&](const std::shared_ptr<CPictureShare>& share, int32_t width, int32_t height,
                    double rotation = 0.0) {
        auto reader = makeObject<CFreeImageImageReader>(path);
        reader->setTargetSize(width, height);
        reader->setRotation(rotation);
        reader->setPictureShare(share);
        return deliver(*reader);
    };
    const SPicture alone = read(nullptr, 90, 50);
    const uint64_t hits = getSharedPictureHits();
    {
        // One source of a job: nothing is kept.
        auto only = sharePicturesOfJob("<job a/>");
        read(only, 90, 50);
        EXPECT_EQ(getSharedPictureBytes(), 0u);
        auto other = sharePicturesOfJob("<job b/>");
        read(other, 90, 50);
        EXPECT_EQ(getSharedPictureBytes(), 0u);
    }
    {
        auto first = sharePicturesOfJob("<job/>");
        auto second = sharePicturesOfJob("<job/>");
        const SPicture kept = read(first, 90, 50);
        // The picture at its fitted size, 66 x 50, without the bars.
        const size_t keptBytes = size_t(66) * 50 * 4;
        EXPECT_EQ(getSharedPictureBytes(), keptBytes);
        first = nullptr;  // the first pass is over; the second still reads
        const struct {
            const char* what;
            int32_t width, height;
            double rotation;
            bool shared;
        } cases[] = {
            {"the same fitting", 90, 50, 0.0, true},
            {"another size", 60, 50, 0.0, false},
            {"turned", 90, 50, std::numbers::pi / 2, false},
        };
        for (const auto& item : cases) {
            SCOPED_TRACE(item.what);
            const uint64_t before = getSharedPictureHits();
            const SPicture picture = read(second, item.width, item.height, item.rotation);
            EXPECT_EQ(getSharedPictureHits() - before, item.shared ? 1u : 0u);
            if (item.shared) {
                EXPECT_EQ(picture.pixels, alone.pixels);
                EXPECT_EQ(kept.pixels, alone.pixels);
            }
        }
        // Nothing more is kept once the job is read by one source alone.
        EXPECT_EQ(getSharedPictureBytes(), keptBytes);

        // A file changed between the passes is read again, and what was kept for it goes.
        writePicture(path, FIF_PNG, 400, 300, [](int, int) { return 0x00FF00u; });
        const uint64_t before = getSharedPictureHits();
        const SPicture changed = read(second, 90, 50);
        EXPECT_EQ(getSharedPictureHits(), before);
        EXPECT_EQ(changed.at(45, 25), (Px{0, 0xFF, 0, 0xFF}));
        EXPECT_EQ(getSharedPictureBytes(), 0u);
    }
    EXPECT_EQ(getSharedPictureBytes(), 0u);
    EXPECT_GT(getSharedPictureHits(), hits);
}

// Two jobs running at once, two sources each, fit the same picture the same way: each
// keeps its own copy and takes only its own, a reader of no job takes none, and a
// finished job's pictures go with it while the other's stay.
TEST_F(PictureReader, JobsDoNotSeeEachOthersPictures) {
    const std::string path = folder.file("two jobs.png");
    writePicture(path, FIF_PNG, 400, 300, [](int x, int y) { return uint32_t(x * 31 + y * 977) & 0xFFFFFFu; });
    auto read = [&](const std::shared_ptr<CPictureShare>& share) {
        auto reader = makeObject<CFreeImageImageReader>(path);
        reader->setTargetSize(90, 50);
        reader->setPictureShare(share);
        const uint64_t before = getSharedPictureHits();
        deliver(*reader);
        return getSharedPictureHits() - before;
    };
    const size_t keptBytes = size_t(66) * 50 * 4;
    auto firstOfA = sharePicturesOfJob("<job a/>");
    auto secondOfA = sharePicturesOfJob("<job a/>");
    auto firstOfB = sharePicturesOfJob("<job b/>");
    auto secondOfB = sharePicturesOfJob("<job b/>");
    EXPECT_EQ(read(firstOfA), 0u);
    EXPECT_EQ(firstOfA->keptBytes(), keptBytes);
    EXPECT_EQ(firstOfB->keptBytes(), 0u);
    EXPECT_EQ(read(secondOfB), 0u) << "job b does not take job a's picture";
    EXPECT_EQ(secondOfB->keptBytes(), keptBytes);
    EXPECT_EQ(read(nullptr), 0u) << "a reader of no job takes none";
    EXPECT_EQ(read(secondOfA), 1u);
    EXPECT_EQ(getSharedPictureBytes(), 2 * keptBytes);

    firstOfA = nullptr;
    secondOfA = nullptr;
    EXPECT_EQ(getSharedPictureBytes(), keptBytes) << "job a's picture goes with its last source";
    EXPECT_EQ(read(firstOfB), 1u);
    // A new job of the same text starts empty.
    auto again = sharePicturesOfJob("<job a/>");
    EXPECT_EQ(again->keptBytes(), 0u);
    EXPECT_EQ(read(again), 0u);
    firstOfB = nullptr;
    secondOfB = nullptr;
    again = nullptr;
    EXPECT_EQ(getSharedPictureBytes(), 0u);
}
