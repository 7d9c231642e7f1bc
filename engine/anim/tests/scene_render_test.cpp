// Animation scenes drawn offscreen on both adapters and judged by the
// pixels read back (bytes blue, green, red, alpha; row 0 on top).
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/core/Trace.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/tests/DescriptionFolder.h"
#include "engine/media/SharedPictures.h"
#include "base/object/Cast.h"
#include "render3d/Matrix.h"
#include "render3d/RenderContext.h"
#include "render3d/dx9/Factory.h"

namespace {

using reelforge::CError;
using reelforge::CM3DAnimation;

// Runs the action and passes only when it throws a CError with this code and string. The failure
// added after a normal return is not fatal, so the calling test carries on with its next case.
// Errors of other types are not caught here and end the test.
void expectError(const std::function<void()>& action, int32_t code, const std::string& name) {
    try {
        action();
        ADD_FAILURE() << "no error, expected code " << code << " " << name;
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), code) << error.getXML();
        EXPECT_EQ(std::string(error.getString()), name) << error.getXML();
    }
}

// Copies the image into a packed vector in which pixel x, y sits at y * width + x, whatever pitch
// the surface has. On a little-endian machine the bytes blue, green, red, alpha read as one number
// of the form 0xAARRGGBB, which is how the tests write their colours.
std::vector<uint32_t> readBack(m3d::IImage& image) {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    image.lockPixels(&pixels, &pitch);
    std::vector<uint32_t> out;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            uint32_t p = 0;
            // Rows start pitch bytes apart, which may be more than width * 4, so the offset must
            // not be worked out from the width. The copy through memcpy asks for no alignment of
            // the source.
            std::memcpy(&p, pixels + y * pitch + x * 4, 4);
            out.push_back(p);
        }
    // The pointer from lockPixels is used only between the two calls, so the copy has to be
    // finished by here.
    image.unlockPixels();
    return out;
}

// A 24-bit picture of n x n pixels, white where x + y is even, else black.
void writeChecker(const std::string& path, int32_t n) {
    // Rows of a BMP are padded to a multiple of 4 bytes. With n = 30 the pixels take 90 bytes and
    // the row (90 + 3) & ~3 = 92; with n = 16 the 48 bytes need no padding.
    const int32_t row = (n * 3 + 3) & ~3;
    // The pixels follow a 14-byte file header and a 40-byte info header, 54 bytes in all.
    const int32_t size = 54 + row * n;
    // Everything not set below stays zero, which covers the row padding and the compression field,
    // where 0 means uncompressed.
    std::vector<uint8_t> file(size_t(size), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(size));
    // Offset 10 holds where the pixels begin and offset 14 the size of the info header. Width and
    // height follow at 18 and 22; a positive height is what makes the rows run bottom up.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(n));
    put32(22, uint32_t(n));
    file[26] = 1;
    file[28] = 24;
    for (int32_t y = 0; y < n; ++y) {
        // Rows are stored bottom up.
        uint8_t* line = &file[54 + size_t(n - 1 - y) * row];
        // All three channels get the same value, so the picture looks the same whichever order the
        // channels are read in.
        for (int32_t x = 0; x < n; ++x) std::memset(line + x * 3, (x + y) % 2 == 0 ? 0xFF : 0x00, 3);
    }
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(size));
}

// Pixels of the top left width x height corner (of a frame stride pixels wide) that
// differ from the expected opaque grey level. The device draws a sub-pixel step
// above the pixel grid, which filtered sampling may turn into one step of 255;
// anything more is a misplaced texel.
int countMisplaced(const std::vector<uint32_t>& pixels, int stride, int width, int height,
                   const std::function<int(int, int)>& level) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The index uses the stride of the whole frame, so a corner smaller than the frame can
            // be judged on its own.
            const uint32_t p = pixels[size_t(y) * size_t(stride) + size_t(x)];
            // Alpha may be one step below opaque, as the colour channels may be one step off. For
            // a level of 0x80 a pixel passes with channels from 0x7F to 0x81 and alpha 0xFE or
            // 0xFF.
            bool near = (p >> 24) >= 0xFE;
            for (int channel = 0; channel < 3; ++channel) {
                near = near && std::abs(int((p >> (8 * channel)) & 0xFF) - level(x, y)) <= 1;
            }
            // The counter moves only for misplaced pixels. The first eight are reported one by one
            // and the rest are merely counted, so a wholly wrong frame does not flood the log.
            if (!near && wrong++ < 8) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << p;
        }
    return wrong;
}

// The same rule as in writeChecker, so with one texel to a pixel it gives the level expected at x,
// y.
int checker(int x, int y) { return (x + y) % 2 == 0 ? 0xFF : 0x00; }

// The viewport v shows the world w, so a description using this text has to define a world of that
// name.
const char* const kSimpleViewports =
    "<viewports><viewport name='v' world='w'><projection-transform><orthogonal/></projection-transform>"
    "</viewport></viewports>";

// Each test runs once for every adapter: parameter 0 takes the default factory and 1 the software
// one. The folder that write and m_sFolder refer to comes from the base class.
class SceneRender : public reelforge::test::DescriptionFolder, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        DescriptionFolder::SetUp();
        // Unset before the factory is created, so that nothing the factory starts can find an X
        // display through this variable.
        unsetenv("DISPLAY");
        m_pBackEnd = GetParam() == 0 ? m3d::dx9::createFactory(nullptr) : m3d::dx9::createSoftwareFactory(nullptr);
        m_pDevice = m_pBackEnd->createRenderDevice();
    }

    // Writes the body as a two-second description and builds an animation on it that the caller
    // still has to open. Every call uses the same file name, so a test that needs its description
    // to stay must write its own file. The parameter document is local and gone on return, so its
    // root element is valid only while the animation is constructed.
    peru::P<CM3DAnimation> make(const std::string& body, int32_t width = 8, int32_t height = 8,
                                reelforge::IReelforgeContextInt* context = nullptr, const std::string& parameters = "") {
        const std::string path = write("scene.m3danim", "<m3danim length='2'>" + body + "</m3danim>");
        TiXmlDocument document;
        if (!parameters.empty()) document.Parse(parameters.c_str());
        return peru::makeObject<CM3DAnimation>(context, nullptr, nullptr, m_pBackEnd.get(), m_pDevice.get(), nullptr,
                                               path, width, height, 25, 1, 1, 1,
                                               parameters.empty() ? nullptr : document.RootElement());
    }
    // Draws the ordinary instruction list once at time 0 and returns the frame. The animation must
    // be open, and the time is set before the instructions run because shaders may read it. A test
    // that needs another time makes these calls itself.
    std::vector<uint32_t> frame(CM3DAnimation& anim) {
        anim.setTimeVariables(0.0);
        anim.executeRenderInstructions(anim.getRenderInstructions());
        return readBack(*anim.getFrameImage());
    }

    // Members are destroyed in reverse order, so the device declared after the factory is released
    // before it.
    peru::P<m3d::dx9::IFactory> m_pBackEnd;
    peru::P<m3d::IRenderDevice> m_pDevice;
};

// The colour without alpha digits shows that a six-digit value is cleared with alpha 0, not
// opaque.
TEST_P(SceneRender, ClearsReadBackByteForByte) {
    struct SCase {
        const char* colour;
        uint32_t pixel;
    } cases[] = {{"#ff000000", 0xFF000000u}, {"#000000", 0x00000000u}, {"#ff102030", 0xFF102030u}};
    for (const SCase& item : cases) {
        auto anim = make(std::string("<worlds><world name='w'/></worlds>") + kSimpleViewports +
                         "<render-instructions><render-to buffer='back' viewport='v' clear-color='" + item.colour +
                         "'/></render-instructions>");
        anim->open();
        const std::vector<uint32_t> pixels = frame(*anim);
        // The default frame of make is 8 x 8, hence 64 pixels. The check is fatal because
        // pixels[0] is read further down.
        ASSERT_EQ(pixels.size(), 64u);
        for (uint32_t p : pixels) ASSERT_EQ(p, item.pixel) << item.colour;
        uint8_t bytes[4];
        std::memcpy(bytes, &pixels[0], 4);
        // Only this colour has four different bytes, so only here would swapped channels show. The
        // number 0xFF102030 has to lie in memory as 30 20 10 FF.
        if (item.pixel == 0xFF102030u) {
            EXPECT_EQ(bytes[0], 0x30);
            EXPECT_EQ(bytes[1], 0x20);
            EXPECT_EQ(bytes[2], 0x10);
            EXPECT_EQ(bytes[3], 0xFF);
        }
    }
}

// Targets named direct-image... are sized by the engine: 1024 without a context, otherwise the
// smaller of the two limits, here 576 out of 720 and 576. The third case shows that their size
// attribute is ignored. Other names take their size attribute, or 512 when there is none.
TEST_P(SceneRender, RenderTargetSizes) {
    // Made outside the loop because the cases hold bare pointers to it and every animation built
    // from them needs it alive.
    auto limited = peru::makeObject<reelforge::CReelforgeContext>(0);
    limited->setSizeLimitX(720);
    limited->setSizeLimitY(576);
    struct SCase {
        const char* target;
        reelforge::IReelforgeContextInt* context;
        int32_t size;
    } cases[] = {
        {"<render-target texture='direct-image0'/>", nullptr, 1024},
        {"<render-target texture='direct-image0'/>", limited.get(), 576},
        {"<render-target texture='direct-image-anything' size='64'/>", limited.get(), 576},
        {"<render-target texture='t' size='300'/>", nullptr, 300},
        {"<render-target texture='t'/>", limited.get(), 512},
    };
    for (const SCase& item : cases) {
        auto anim = make(std::string("<render-targets>") + item.target + "</render-targets>" +
                             "<worlds><world name='w'/></worlds>" + kSimpleViewports +
                             "<render-instructions><render-to buffer='back' viewport='v'/></render-instructions>",
                         8, 8, item.context);
        anim->open();
        // The name is picked out of the case's own text, since findRenderTarget looks a target up
        // by name.
        const char* name = std::strstr(item.target, "direct-image-anything") ? "direct-image-anything"
                           : std::strstr(item.target, "direct-image0")        ? "direct-image0"
                                                                              : "t";
        m3d::ITextureDisplayContext* target = anim->findRenderTarget(name);
        ASSERT_TRUE(target) << item.target;
        EXPECT_EQ(target->getSurface()->getWidth(), item.size) << item.target;
        EXPECT_EQ(target->getSurface()->getHeight(), item.size) << item.target;
        // Of the names used here only the direct images begin with d, and each description holds
        // one target, so the count is 1 or 0.
        EXPECT_EQ(anim->getDirectImageCount(), name[0] == 'd' ? 1 : 0);
    }
}

TEST_P(SceneRender, WhatAPassDrawsIntoATargetStays) {
    // The initial list paints the target; the frame's passes draw into it
    // without clearing and show it on the frame.
    auto anim = make(
        "<render-targets><render-target texture='t' size='8' initial-color='#ff0000ff'/></render-targets>"
        "<worlds><world name='w'/><world name='show'><rect><texture render-target='t'/></rect></world></worlds>"
        "<viewports><viewport name='v' world='w'><projection-transform><orthogonal/></projection-transform></viewport>"
        "<viewport name='s' world='show'><projection-transform><orthogonal/></projection-transform></viewport>"
        "</viewports>"
        "<initial-render-instructions><render-to texture='t' viewport='v' clear-color='#ff00ff00'/>"
        "</initial-render-instructions>"
        "<render-instructions><render-to texture='t' viewport='v'/>"
        "<render-to buffer='back' texture='t' viewport='s' clear-color='#ff000000'/></render-instructions>");
    // Opening runs the initial instructions, so the target is already green, and no longer its
    // initial blue, before the first frame is drawn.
    anim->open();
    // The second round is the one that proves the point: by then the pass without a clear colour
    // has run over the target once and must have left it green. The world w is empty, so nothing
    // else is drawn there.
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint32_t> target = readBack(*anim->findRenderTarget("t")->getSurface());
        for (uint32_t p : target) ASSERT_EQ(p, 0xFF00FF00u);
        const std::vector<uint32_t> pixels = frame(*anim);
        // "buffer" wins over "texture": the rect lands on the frame.
        for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF00FF00u) << "frame " << i;
    }
}

// Viewport B is never drawn, yet its variables have to be set by the pass through A. A follows the
// 16 x 8 frame, while the menu screen keeps its 640 x 480 whatever the size of the frame.
TEST_P(SceneRender, EveryPassSetsThePixelSizesOfAllViewports) {
    auto anim = make(
        "<worlds><world name='w'/></worlds>"
        "<viewports><viewport name='A' world='w'><projection-transform><orthogonal/></projection-transform></viewport>"
        "<viewport name='B' world='w'><projection-transform><menu-screen/></projection-transform></viewport>"
        "</viewports><render-instructions><render-to buffer='back' viewport='A'/></render-instructions>",
        16, 8);
    anim->open();
    // The pixels do not matter here; the call is needed because running a pass is what sets the
    // variables read below.
    frame(*anim);
    peru::P<m3d::IVariables> variables = anim->findWorld("w")->getNodeVariables();
    EXPECT_EQ(*variables->getFloat("pixelWidth_A")->getValue(), 1.0f / 16.0f);
    EXPECT_EQ(*variables->getFloat("pixelHeight_A")->getValue(), 1.0f / 8.0f);
    EXPECT_EQ(*variables->getFloat("pixelWidth_B")->getValue(), 1.0f / 640.0f);
    EXPECT_EQ(*variables->getFloat("pixelHeight_B")->getValue(), 1.0f / 480.0f);
    // The name without a suffix belongs to the viewport being drawn, which is A, so it gives 1/16
    // and not 1/640.
    EXPECT_EQ(*variables->getFloat("pixelWidth")->getValue(), 1.0f / 16.0f);
}

// The codes follow one pattern in this table: 0 for an element that is absent or unknown, 2 for an
// absent attribute, 3 for an attribute whose value is not accepted. The string names the element
// or attribute, or lists what would have been accepted.
TEST_P(SceneRender, InstructionAndViewportFaultsLeaveTheAnimationClosed) {
    const std::string worlds = "<worlds><world name='w'/></worlds>";
    struct SCase {
        std::string body;
        int32_t code;
        const char* name;
    } cases[] = {
        {worlds + kSimpleViewports + "<render-instructions><render-to buffer='front' viewport='v'/></render-instructions>",
         3, "buffer"},
        {worlds + kSimpleViewports + "<render-instructions><render-to buffer='back' viewport='x'/></render-instructions>",
         3, "viewport"},
        {worlds + kSimpleViewports + "<render-instructions><render-to buffer='back'/></render-instructions>", 2,
         "viewport"},
        {worlds + kSimpleViewports + "<render-instructions><render-to viewport='v'/></render-instructions>", 2,
         "buffer/texture"},
        {worlds + kSimpleViewports + "<render-instructions><render-to texture='none' viewport='v'/></render-instructions>",
         3, "texture"},
        {worlds + kSimpleViewports + "<render-instructions/>", 0, "render-to"},
        {worlds + kSimpleViewports, 0, "render-instructions"},
        {worlds + kSimpleViewports +
             "<render-instructions><render-to buffer='back' viewport='v' clear-color='red'/></render-instructions>",
         3, "#<hex-value>"},
        {worlds + "<viewports><viewport name='v' world='w'><projection-transform><fisheye/></projection-transform>"
                  "</viewport></viewports>",
         0, "perspective/pixel-perspective/orthognal/menu-screen"},
        {worlds + "<viewports><viewport name='v' world='x'><projection-transform><orthogonal/>"
                  "</projection-transform></viewport></viewports>",
         3, "world"},
        {worlds + "<viewports/>", 0, "viewport"},
        {worlds, 0, "viewports"},
        {"<render-targets><render-target size='4'/></render-targets>" + worlds, 2, "texture"},
        {"<render-targets><render-target texture='t' initial-color='#zz'/></render-targets>" + worlds, 3,
         "#<hex-value>"},
        {"<worlds><world name='w'><grid><texture/></grid></world></worlds>", 2,
         "static-src/video-clip/render-target/static-cube-src/perlin-static"},
        {"<worlds><world name='w'><grid><texture render-target='none'/></grid></world></worlds>", 3, "render-target"},
        {"<worlds><world name='w'><grid><texture video-clip='none'/></grid></world></worlds>", 3, "video-clip"},
        {"<worlds><world name='w'><grid><texture static-src='missing.png'/></grid></world></worlds>", 3,
         "static-src"},
        {"<worlds><world name='w'><grid><texture perlin-static='n'/><shader vertexshader='a.vsh'/></grid></world>"
         "</worlds>",
         2, "pixelshader"},
    };
    for (const SCase& item : cases) {
        SCOPED_TRACE(item.body);
        auto anim = make(item.body);
        // The body is well-formed in every case, so the error is expected from open and make stays
        // outside the lambda.
        expectError([&] { anim->open(); }, item.code, item.name);
        EXPECT_FALSE(anim->isOpen());
        // Whatever open had built before it met the fault has to be released again, so the worlds,
        // buffers and display context are all gone, not just the open flag.
        EXPECT_EQ(anim->getWorlds().size(), 0u);
        EXPECT_EQ(anim->getVertexBufferCount(), 0u);
        EXPECT_EQ(anim->getWorldContainerCount(), 0u);
        EXPECT_FALSE(anim->getDisplayContext());
    }
}

// Inverting such a matrix without exchanging rows would divide by zero, so this guards the inverse
// view as well as the drawing.
TEST_P(SceneRender, ATurnedCameraStillDraws) {
    // A view turned 90 degrees about y has zeros on its diagonal.
    auto anim = make(
        "<worlds><world name='w'/></worlds><viewports><viewport name='v' world='w'>"
        "<projection-transform><perspective/></projection-transform>"
        "<view-transform><rotate-y angle='90'/></view-transform></viewport></viewports>"
        "<render-instructions><render-to buffer='back' viewport='v' clear-color='#ff0000ff'/></render-instructions>");
    anim->open();
    // The world is empty, so the corner pixel shows the clear colour if the pass ran at all.
    EXPECT_EQ(frame(*anim)[0], 0xFF0000FFu);
    const ttm::TMatrix44f view = *anim->findWorld("w")->getNodeVariables()->getMatrix("ViewTransform")->getValue();
    const ttm::TMatrix44f inverse = *anim->findWorld("w")->getNodeVariables()->getMatrix("ViewInverseTransform")->getValue();
    const ttm::TMatrix44f product = view * inverse;
    const ttm::TMatrix44f identity = ttm::TMatrix44f::identity();
    // The sine and cosine of 90 degrees are rounded in floats, so the product only comes close to
    // the identity.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], identity[i], 1e-5) << i;
}

// A 16 x 16 picture on a 16 x 16 frame puts one texel on each pixel. Neighbours are black and
// white, so a shift by half a pixel would turn the whole frame grey and be counted everywhere.
TEST_P(SceneRender, CheckerboardThroughAPixelPerspectiveViewport) {
    writeChecker(m_sFolder + "checker.bmp", 16);
    auto anim = make(
        "<worlds><world name='w'><rect><texture static-src='checker.bmp'/></rect></world></worlds>"
        "<viewports><viewport name='v' world='w'><projection-transform><pixel-perspective/></projection-transform>"
        "</viewport></viewports>"
        "<render-instructions><render-to buffer='back' viewport='v' clear-color='#ff808080' clear-depth='1'/>"
        "</render-instructions>",
        16, 16);
    anim->open();
    // The grey clear colour is neither 0 nor 255 within one step, so a pixel the rect fails to
    // cover counts as misplaced too.
    EXPECT_EQ(countMisplaced(frame(*anim), 16, 16, 16, checker), 0);
}

TEST_P(SceneRender, PointFilteredTexturesKeepHardTexelEdges) {
    writeChecker(m_sFolder + "checker.bmp", 4);
    // Each texel covers 4 x 4 pixels: only a filtered texture blends neighbours at its edges.
    const struct {
        // The case without the attribute must behave like filter='linear', which makes filtering
        // the default.
        const char* attribute;
        bool hard;
    } cases[] = {{"", false}, {" filter='linear'", false}, {" filter='point'", true}};
    for (const auto& c : cases) {
        auto anim = make(std::string("<worlds><world name='w'><rect><texture static-src='checker.bmp'") +
                             c.attribute + "/></rect></world></worlds>" + kSimpleViewports +
                             "<render-instructions><render-to buffer='back' viewport='v' clear-color='#ff808080'/>"
                             "</render-instructions>",
                         16, 16);
        anim->open();
        const std::vector<uint32_t> pixels = frame(*anim);
        int between = 0;
        // The picture is grey, so the blue byte alone tells whether a pixel lies between black and
        // white. The comparison adds 1 or 0.
        for (uint32_t p : pixels) between += (p & 0xFF) != 0x00 && (p & 0xFF) != 0xFF;
        if (c.hard) {
            EXPECT_EQ(between, 0) << c.attribute;
            // Integer division turns a pixel into its texel: pixel 5, 2 belongs to texel 1, 0,
            // where 1 + 0 is odd, so black is expected.
            EXPECT_EQ(countMisplaced(pixels, 16, 16, 16, [](int x, int y) { return checker(x / 4, y / 4); }), 0);
        } else {
            // More than 16 of the 256 pixels must be blended; the exact number is left open
            // because it depends on how the adapter filters.
            EXPECT_GT(between, 16) << c.attribute;
        }
    }
    // An unknown filter is refused and not replaced by the default. Making and opening both happen
    // inside the lambda, so the error may come from either.
    expectError([&] {
        make("<worlds><world name='w'><rect><texture static-src='checker.bmp' filter='cubic'/></rect></world>"
             "</worlds>" + std::string(kSimpleViewports) +
             "<render-instructions><render-to buffer='back' viewport='v'/></render-instructions>")->open();
    }, 3, "filter");
}

TEST_P(SceneRender, CheckerboardThroughAMenuScreenViewport) {
    // The menu's axes run from 0 to 1 here: 0.0234375 is 15/640 and 0.03125 is 15/480. The scale
    // is applied first although the translation is written first. So x = -1 lands on 0 and x = 1
    // on 30/640, while the negative y scale puts y = 1 at the top edge and y = -1 at 30/480.
    writeChecker(m_sFolder + "checker.bmp", 30);
    // The rect spans -1..1 with y up: scaled to 30 pixels of the menu's 640 x 480, turned
    // the menu's way up and moved to the top left.
    auto anim = make(
        "<worlds><world name='w'><rect><texture static-src='checker.bmp'/><transforms>"
        "<translate x='0.0234375' y='0.03125'/><scale x='0.0234375' y='-0.03125'/></transforms></rect></world>"
        "</worlds>"
        "<viewports><viewport name='v' world='w'><projection-transform><menu-screen/></projection-transform>"
        "</viewport></viewports>"
        "<render-instructions><render-to buffer='back' viewport='v' clear-color='#ff808080'/></render-instructions>",
        640, 480);
    anim->open();
    // The corner judged is two pixels larger than the picture each way, so a rect drawn too large
    // is caught as well: columns and rows 30 and 31 must still show the clear grey.
    EXPECT_EQ(countMisplaced(frame(*anim), 640, 32, 32,
                             [](int x, int y) { return x >= 30 || y >= 30 ? 0x80 : checker(x, y); }),
              0);
}

TEST_P(SceneRender, ModelShadersReadTheirVariablesAsUniforms) {
    // This shader ignores the viewport's transforms. It lays the model's x and z over the screen
    // at twice their size, so a mesh reaching 0.5 each way fills it, at one fixed depth.
    write("flat.vsh", R"(#version 450 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position.x * 2.0, -position.z * 2.0, 0.5, 1.0); }
)");
    // The uniforms carry the names of the engine's variables, and each goes into a colour channel
    // of its own, so one pixel shows all three values.
    write("flat.psh", R"(#version 450 core
layout(location = 4) uniform float level;
layout(location = 5) uniform float time_0_X;
layout(location = 6) uniform float tex0RectRight;
layout(location = 0) out vec4 result;
void main() { result = vec4(level, time_0_X, tex0RectRight, 1.0); }
)");
    // Red from the model's variable, green from the frame's time, blue from the
    // stage variable of a 16 x 16 noise texture (1.0).
    auto anim = make(
        "<worlds><world name='w'><grid><texture perlin-static='n'/><shader vertexshader='flat.vsh' "
        "pixelshader='flat.psh'><float name='level' value='0.2'/></shader></grid>"
        "<grid><texture perlin-static='n'/><shader vertexshader='flat.vsh' pixelshader='flat.psh'>"
        "<float name='level' value='0'/></shader></grid>"
        "</world></worlds>" +
        std::string(kSimpleViewports) +
        "<render-instructions><render-to buffer='back' viewport='v' clear-color='#ff000000'/></render-instructions>");
    anim->open();
    // The helper frame would set the time to 0, so the steps are written out here with a time that
    // can be told from an unset uniform.
    anim->setTimeVariables(0.4);
    anim->executeRenderInstructions(anim->getRenderInstructions());
    // A red of 51, which is 0.2 * 255, would mean that the second grid was drawn with the level of
    // the first.
    const std::vector<uint32_t> pixels = readBack(*anim->getFrameImage());
    // The second grid draws on top with its own "level" of 0.
    // Byte 0 is blue (1.0), byte 2 red (0).
    EXPECT_EQ(pixels[0] & 0xFF00FFu, 0x0000FFu);
    // Green is the time: 0.4 * 255 = 102, with one step allowed for rounding.
    EXPECT_NEAR(int((pixels[0] >> 8) & 0xFF), 102, 1);
    // Both models share one program.
    m3d::CWorldTree* world = anim->findWorld("w");
    // The models are not direct children of the world. Its first child is a container, and the
    // grids are the children of that.
    auto top = world->getChildren()->next();
    peru::P<m3d::IWorldNodeEnum> models = peru::tryCast<m3d::IWorldNodeContainer>(top.get())->getChildren();
    // Each call of next moves the enumeration on, so these two lines must stay in this order to
    // give the first and then the second grid.
    auto first = peru::tryCast<m3d::CRenderContext>(models->next()->getRenderContext().get());
    auto second = peru::tryCast<m3d::CRenderContext>(models->next()->getRenderContext().get());
    ASSERT_TRUE(first && second);
    // Checked before the comparison, because two models without any program would compare equal as
    // well.
    EXPECT_TRUE(first->getShaderProgram());
    EXPECT_EQ(first->getShaderProgram().get(), second->getShaderProgram().get());
}

// Noise textures are shared by name alone. The second grid asks for 'a' with another field width
// and still gets the first texture, so three grids leave only two trace lines.
TEST_P(SceneRender, NoiseTexturesAreSizedAndShared) {
    std::vector<std::string> lines;
    // The sink copies every line, because a string_view need not outlive the call. It refers to
    // the local vector, so it must not stay installed beyond this test.
    reelforge::TraceSink previous =
        reelforge::setTraceSink([&](std::string_view line) { lines.emplace_back(line); });
    auto anim = make(
        "<worlds><world name='w'><grid><texture perlin-static='a'/></grid>"
        "<grid><texture perlin-static='a' field-width='100'/></grid>"
        "<grid><texture perlin-static='b' fields-horz='3' field-width='20' blur-radius='1'/></grid></world></worlds>" +
        std::string(kSimpleViewports) +
        "<render-instructions><render-to buffer='back' viewport='v'/></render-instructions>");
    anim->open();
    // Restored before the first fatal check, which would otherwise leave the test early with the
    // sink still pointing at the vector.
    reelforge::setTraceSink(previous);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CM3DAnimation::getTexture: sizexsize = 16x16\n");
    // For 'b' the description asks for 3 fields of 20, which is 60, and the texture comes out at
    // 64.
    EXPECT_EQ(lines[1], "CM3DAnimation::getTexture: sizexsize = 64x64\n");
    TiXmlElement texture("texture");
    texture.SetAttribute("perlin-static", "a");
    peru::P<m3d::CVirtualTexture> first = anim->createTexture(&texture);
    EXPECT_EQ(first->getWidth(), 16);
    texture.SetAttribute("field-width", "300");
    // The width of 300 is not looked at: the name 'a' is known, so the same object as before is
    // returned.
    EXPECT_EQ(anim->createTexture(&texture).get(), first.get());
}

// A picture reader that is kept for inspection.
class CRecordingAnimation : public CM3DAnimation {
public:
    using CM3DAnimation::CM3DAnimation;
    // Builds the reader through the base class, so its settings are the real ones, and keeps a
    // reference for the test. Only the latest reader is kept.
    peru::P<reelforge::CFreeImageImageReader> makePictureReader(const std::string& path) override {
        m_pReader = CM3DAnimation::makePictureReader(path);
        return m_pReader;
    }
    // Null until the animation has asked for a picture, so the tests check it before use.
    peru::P<reelforge::CFreeImageImageReader> m_pReader;
};

// The frame is 720 x 576, so 'screen-width-2x' gives 1440. A request of 1024 under a limit of 512
// is cut to 512 and reaches the reader as its maximum. Without a requested size the picture keeps
// its own 16 pixels, and a width without a height counts as no request.
TEST_P(SceneRender, PictureSizesAndLimits) {
    writeChecker(m_sFolder + "checker.bmp", 16);
    auto limited = peru::makeObject<reelforge::CReelforgeContext>(0);
    limited->setSizeLimitX(512);
    limited->setSizeLimitY(512);
    struct SCase {
        const char* attributes;
        reelforge::IReelforgeContextInt* context;
        int32_t targetWidth;
        int32_t maximum;
    } cases[] = {
        {"width='screen-width-2x' height='screen-height'", nullptr, 1440, 0},
        {"width='1024' height='1024'", limited.get(), 512, 512},
        {"", limited.get(), 16, 0},
        {"width='screen-width'", nullptr, 16, 0},
    };
    for (const SCase& item : cases) {
        const std::string path = write("pic.m3danim", "<m3danim length='1'/>");
        auto anim = peru::makeObject<CRecordingAnimation>(item.context, nullptr, nullptr, m_pBackEnd.get(),
                                                          m_pDevice.get(), nullptr, path, 720, 576, 25, 1, 1, 1,
                                                          nullptr);
        TiXmlDocument document;
        document.Parse((std::string("<texture static-src='checker.bmp' ") + item.attributes + "/>").c_str());
        // The animation is never opened: createTexture works on the bare element, so the empty
        // description is enough.
        peru::P<m3d::CVirtualTexture> texture = anim->createTexture(document.RootElement());
        ASSERT_TRUE(anim->m_pReader);
        EXPECT_EQ(anim->m_pReader->getMaximumWidth(), item.maximum) << item.attributes;
        EXPECT_EQ(anim->m_pReader->getMaximumHeight(), item.maximum) << item.attributes;
        EXPECT_EQ(anim->m_pReader->getWidth(), item.targetWidth) << item.attributes;
    }
}

// A job's pictures reach every picture reader its animations make, through the
// context and its copies; an animation without a context shares none.
TEST_P(SceneRender, PictureReadersAreHandedTheirJobsPictures) {
    writeChecker(m_sFolder + "checker.bmp", 16);
    auto context = peru::makeObject<reelforge::CReelforgeContext>(0);
    const std::shared_ptr<reelforge::CPictureShare> share = reelforge::sharePicturesOfJob("<scene/>");
    context->setPictureShare(share);
    // The share must be the same object in a copied context, not an equal one, as shared pointers
    // compare by address.
    EXPECT_EQ(reelforge::CReelforgeContext(*context).getPictureShare(), share);
    // Both casts are needed, since the list can only be formed from elements of one type and
    // nullptr has its own.
    for (reelforge::IReelforgeContextInt* item : {static_cast<reelforge::IReelforgeContextInt*>(context.get()),
                                                   static_cast<reelforge::IReelforgeContextInt*>(nullptr)}) {
        const std::string path = write("pic.m3danim", "<m3danim length='1'/>");
        auto anim = peru::makeObject<CRecordingAnimation>(item, nullptr, nullptr, m_pBackEnd.get(), m_pDevice.get(),
                                                          nullptr, path, 720, 576, 25, 1, 1, 1, nullptr);
        TiXmlDocument document;
        document.Parse("<texture static-src='checker.bmp'/>");
        peru::P<m3d::CVirtualTexture> texture = anim->createTexture(document.RootElement());
        ASSERT_TRUE(anim->m_pReader);
        EXPECT_EQ(anim->m_pReader->getPictureShare(), item ? share : nullptr);
    }
}

// A picture reader counted and kept for inspection.
class CCountingAnimation : public CM3DAnimation {
public:
    using CM3DAnimation::CM3DAnimation;
    // Counts each reader the animation makes, which is how the test below sees whether a picture
    // was read again.
    peru::P<reelforge::CFreeImageImageReader> makePictureReader(const std::string& path) override {
        ++m_nReaders;
        return CM3DAnimation::makePictureReader(path);
    }
    int m_nReaders = 0;
};

TEST_P(SceneRender, PicturesPreparedAheadDrawAsReadOnOpen) {
    writeChecker(m_sFolder + "checker.bmp", 16);
    // The picture is named by $first, which is filled in from the parameter of that name, so one
    // description serves good and broken pictures alike.
    const std::string body =
        "<worlds><world name='w'><rect><texture static-src='$first' width='screen-width' height='screen-height'/>"
        "</rect></world></worlds>"
        "<viewports><viewport name='v' world='w'><projection-transform><pixel-perspective/></projection-transform>"
        "</viewport></viewports>"
        "<render-instructions><render-to buffer='back' viewport='v' clear-color='#ff808080' clear-depth='1'/>"
        "</render-instructions>";
    const std::string path = write("scene.m3danim", "<m3danim length='2'>" + body + "</m3danim>");
    // Hides the fixture's make, because these animations must count their readers and all share
    // the one file written above.
    auto make = [&](const char* picture) {
        TiXmlDocument parameters;
        parameters.Parse((std::string("<video><uri name='first' value='") + picture + "'/></video>").c_str());
        return peru::makeObject<CCountingAnimation>(nullptr, nullptr, nullptr, m_pBackEnd.get(), m_pDevice.get(),
                                                    nullptr, path, 16, 16, 25, 1, 1, 1, parameters.RootElement());
    };
    auto plain = make("checker.bmp");
    plain->open();
    const std::vector<uint32_t> expected = frame(*plain);
    // The unprepared frame is checked itself first, so that the comparisons below are made against
    // a correct picture and not merely a repeated one.
    ASSERT_EQ(countMisplaced(expected, 16, 16, 16, checker), 0);

    // Every sequence starts with prepare and ends with open; they differ in what happens in
    // between.
    enum Steps { kPrepare, kPrepareTwice, kPrepareCloseAndPrepare, kCloseUnopened };
    for (Steps steps : {kPrepare, kPrepareTwice, kPrepareCloseAndPrepare, kCloseUnopened}) {
        auto anim = make("checker.bmp");
        anim->prepare();
        if (steps == kPrepareTwice) anim->prepare();
        // Closing an animation that was only prepared drops its reader, so the picture has to be
        // read anew, either by the next prepare or by open itself.
        if (steps == kPrepareCloseAndPrepare || steps == kCloseUnopened) anim->close();
        if (steps == kPrepareCloseAndPrepare) anim->prepare();
        anim->open();
        EXPECT_EQ(frame(*anim), expected) << steps;
        // Open takes over the reader prepared ahead; closing drops it.
        const int readers = steps == kPrepare || steps == kPrepareTwice ? 1 : 2;
        // Traced: prepare makes one reader and a second prepare adds none, which gives 1. After a
        // close the next prepare or open makes another, which gives 2.
        EXPECT_EQ(anim->m_nReaders, readers) << steps;
        // Prepared again while open, nothing more is read.
        anim->prepare();
        EXPECT_EQ(anim->m_nReaders, readers) << steps;
    }

    // A picture that cannot be read fails open as it does unprepared, its message naming
    // the file and why; the animation prepared and never opened goes without waiting on
    // anything.
    {
        FIBITMAP* checkerboard = FreeImage_Load(FIF_BMP, (m_sFolder + "checker.bmp").c_str(), 0);
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, checkerboard, (m_sFolder + "whole.png").c_str(), 0));
        FreeImage_Unload(checkerboard);
        std::ifstream in(m_sFolder + "whole.png", std::ios::binary);
        // The extra parentheses keep the line from being parsed as the declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Half the file keeps the start of a real PNG but loses the rest of its data, so it is
        // found and opened and fails only in decoding.
        write("cut.png", bytes.substr(0, bytes.size() / 2));
    }
    struct SUnreadable {
        const char* name;
        const char* cause;
    };
    for (const SUnreadable unreadable : {SUnreadable{"missing.png", "No such file or directory"},
                                         SUnreadable{"cut.png", "damaged, or not a picture the program can read"}}) {
        // The same checks run with and without prepare, so a failure met ahead of time has to
        // surface from open in the same form.
        for (const bool prepared : {true, false}) {
            SCOPED_TRACE(std::string(unreadable.name) + (prepared ? ", prepared" : ""));
            auto broken = make(unreadable.name);
            if (prepared) broken->prepare();
            expectError([&] { broken->open(); }, 3, "static-src");
            try {
                // Opened a second time because expectError does not hand the error back, and the
                // message is needed here.
                broken->open();
            } catch (const CError& error) {
                EXPECT_EQ(std::string(error.getWhat()),
                          "picture " + m_sFolder + unreadable.name + ": " + unreadable.cause);
            }
        }
    }
    auto unopened = make("checker.bmp");
    unopened->prepare();
}

// The values match the choice made in SetUp, and the names appear at the end of each test's name
// in place of the bare numbers.
INSTANTIATE_TEST_SUITE_P(Adapters, SceneRender, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "Default" : "Software"; });

}  // namespace
