// The frames a disc encodes go from B, G, R, X to 4:2:0 through libyuv: they must stay what
// swscale's bicubic conversion made of them, judged by PSNR on pictures of the kinds a
// slideshow shows: a still picture, a smooth gradient and a crossfade of two pictures.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "Scaler.h"

namespace {

using plexo::ffmpeg::PictureView;

struct Bgrx {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

struct Planes {
    Planes(int w, int h) : width(w), height(h) {
        strides[0] = w;
        strides[1] = strides[2] = (w + 1) / 2;
        const int ch = (h + 1) / 2;
        // A byte of margin on either side shows a write out of bounds.
        for (int i = 0; i < 3; ++i) bytes[i].assign(static_cast<size_t>(strides[i]) * (i ? ch : h) + 2, 0xa5);
        for (int i = 0; i < 3; ++i) data[i] = bytes[i].data() + 1;
    }
    int rows(int plane) const { return plane ? (height + 1) / 2 : height; }
    int columns(int plane) const { return plane ? (width + 1) / 2 : width; }
    bool marginsKept() const {
        for (const auto& b : bytes)
            if (b.front() != 0xa5 || b.back() != 0xa5) return false;
        return true;
    }
    int width, height;
    std::vector<uint8_t> bytes[3];
    uint8_t* data[4] = {};
    int strides[4] = {};
};

PictureView viewOf(const Bgrx& picture, AVPixelFormat format = AV_PIX_FMT_BGR0) {
    PictureView v;
    v.format = format;
    v.width = picture.width;
    v.height = picture.height;
    v.planes[0] = picture.pixels.data();
    v.strides[0] = picture.width * 4;
    return v;
}

// What the encoder's input conversion made of every frame before: swscale, bicubic.
Planes bySwscale(const Bgrx& picture) {
    Planes out(picture.width, picture.height);
    SwsContext* sws = sws_getContext(picture.width, picture.height, AV_PIX_FMT_BGR0, picture.width, picture.height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {picture.pixels.data()};
    const int srcStrides[4] = {picture.width * 4};
    sws_scale(sws, src, srcStrides, 0, picture.height, out.data, out.strides);
    sws_freeContext(sws);
    return out;
}

Planes byLibyuv(const Bgrx& picture) {
    Planes out(picture.width, picture.height);
    EXPECT_TRUE(plexo::ffmpeg::convertBgrxTo420(viewOf(picture), AV_PIX_FMT_YUV420P, picture.width, picture.height,
                                                out.data, out.strides));
    return out;
}

double squaredError(const Planes& a, const Planes& b, int plane) {
    double sum = 0;
    for (int y = 0; y < a.rows(plane); ++y)
        for (int x = 0; x < a.columns(plane); ++x) {
            const double d = a.data[plane][y * a.strides[plane] + x] - b.data[plane][y * b.strides[plane] + x];
            sum += d * d;
        }
    return sum;
}

double decibels(double squared, double samples) {
    return squared == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * samples / squared);
}

double psnr(const Planes& a, const Planes& b, int plane) {
    return decibels(squaredError(a, b, plane), static_cast<double>(a.rows(plane)) * a.columns(plane));
}

// Over every sample of the three planes, as ffmpeg's psnr filter gives a frame's.
double framePsnr(const Planes& a, const Planes& b) {
    double squared = 0, samples = 0;
    for (int plane = 0; plane < 3; ++plane) {
        squared += squaredError(a, b, plane);
        samples += static_cast<double>(a.rows(plane)) * a.columns(plane);
    }
    return decibels(squared, samples);
}

// A picture ffmpeg draws from a lavfi source graph, of the size the graph ends with.
Bgrx drawn(const std::string& graph, int width, int height) {
    media_test::TempDir dir;
    const std::string file = dir.path("picture.bgr0");
    bool ok = false;
    media_test::run("ffmpeg -nostdin -v error -y -f lavfi -i '" + graph + "' -frames:v 1 -f rawvideo -pix_fmt bgr0 '" +
                        file + "'",
                    &ok);
    Bgrx picture{width, height, {}};
    std::ifstream in(file, std::ios::binary);
    picture.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ok);
    EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(width) * height * 4);
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    return picture;
}

// ffmpeg's test card, hue turned by the given degrees.
Bgrx testCard(int width, int height, int hue) {
    return drawn("testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=1,hue=h=" +
                     std::to_string(hue),
                 width, height);
}

// A photo as a slideshow's frame holds it: a 3000 x 2000 card scaled down whole into a PAL frame.
Bgrx shownPhoto(int hue) {
    return drawn("testsrc2=size=3000x2000:rate=1,hue=h=" + std::to_string(hue) +
                     ",scale=720:480:flags=area,pad=720:576:0:48",
                 720, 576);
}

Bgrx gradient(int width, int height) {
    Bgrx picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(255 * x / (width - 1));
            p[1] = static_cast<uint8_t>(255 * y / (height - 1));
            p[2] = static_cast<uint8_t>(255 - 255 * (x + y) / (width + height - 2));
            p[3] = 0;  // the renderer's X byte is not alpha: whatever it holds changes nothing
        }
    return picture;
}

Bgrx crossfade(const Bgrx& a, const Bgrx& b, double t) {
    Bgrx mixed = a;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        mixed.pixels[i] = static_cast<uint8_t>(std::lround(a.pixels[i] * (1 - t) + b.pixels[i] * t));
    return mixed;
}

struct Case {
    const char* name;
    Bgrx picture;
    double least;  // dB, the whole frame
};

TEST(FrameConversion, StaysWithinPsnrOfSwscalesForStillsGradientsAndCrossfades) {
    const Bgrx shown = shownPhoto(0);
    const Bgrx other = shownPhoto(135);
    const Case cases[] = {
        {"still picture", shown, 45.0},
        // Hard coloured edges at full size: the two chroma filters differ most there.
        {"sharp test card", testCard(720, 576, 90), 45.0},
        {"gradient", gradient(720, 576), 45.0},
        {"crossfade", crossfade(shown, other, 0.4), 40.0},
    };
    for (const Case& c : cases) {
        const Planes fast = byLibyuv(c.picture);
        const Planes general = bySwscale(c.picture);
        EXPECT_TRUE(fast.marginsKept()) << c.name;
        const double db = framePsnr(fast, general);
        EXPECT_GE(db, c.least) << c.name;
        std::printf("%s: %.1f dB (Y %.1f, U %.1f, V %.1f)\n", c.name, db, psnr(fast, general, 0),
                    psnr(fast, general, 1), psnr(fast, general, 2));
        // No plane strays far where the frame as a whole stays close.
        for (int plane = 0; plane < 3; ++plane) EXPECT_GE(psnr(fast, general, plane), 40.0) << c.name << ", plane " << plane;
    }
}

TEST(FrameConversion, TheScalerTakesTheFastWayOnlyForSameSize420) {
    const Bgrx picture = testCard(64, 48, 0);
    const Planes fast = byLibyuv(picture);
    plexo::ffmpeg::Scaler scaler(-1);
    Planes scaled(64, 48);
    scaler.scale(viewOf(picture), AV_PIX_FMT_YUV420P, 64, 48, scaled.data, scaled.strides);
    for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(psnr(fast, scaled, plane), 99.0) << "plane " << plane;

    // Pictures that call their fourth byte alpha take the same way.
    Planes fromAlpha(64, 48);
    ASSERT_TRUE(plexo::ffmpeg::convertBgrxTo420(viewOf(picture, AV_PIX_FMT_BGRA), AV_PIX_FMT_YUV420P, 64, 48,
                                                fromAlpha.data, fromAlpha.strides));
    for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(psnr(fast, fromAlpha, plane), 99.0);

    Planes other(32, 24);
    EXPECT_FALSE(plexo::ffmpeg::convertBgrxTo420(viewOf(picture), AV_PIX_FMT_YUV420P, 32, 24, other.data,
                                                 other.strides))
        << "a size change is swscale's";
    EXPECT_FALSE(plexo::ffmpeg::convertBgrxTo420(viewOf(picture, AV_PIX_FMT_RGB0), AV_PIX_FMT_YUV420P, 64, 48,
                                                 other.data, other.strides))
        << "R, G, B order is swscale's";
    EXPECT_FALSE(plexo::ffmpeg::convertBgrxTo420(viewOf(picture), AV_PIX_FMT_YUV422P, 64, 48, other.data,
                                                 other.strides))
        << "another target format is swscale's";
    // At an odd side swscale's chroma differs from a 2 x 2 mean all over the plane (35 dB):
    // such pictures keep its conversion, margins untouched.
    const Bgrx odd = gradient(63, 47);
    Planes oddPlanes(63, 47);
    EXPECT_FALSE(plexo::ffmpeg::convertBgrxTo420(viewOf(odd), AV_PIX_FMT_YUV420P, 63, 47, oddPlanes.data,
                                                 oddPlanes.strides));
    EXPECT_TRUE(oddPlanes.marginsKept());
    scaler.scale(viewOf(odd), AV_PIX_FMT_YUV420P, 63, 47, oddPlanes.data, oddPlanes.strides);
    const Planes general = bySwscale(odd);
    for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(psnr(general, oddPlanes, plane), 99.0) << "plane " << plane;
}

}  // namespace
