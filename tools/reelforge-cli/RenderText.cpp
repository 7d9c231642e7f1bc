// render-text: draws one line of text through the 3D renderer's glyph cache and text node
// into a texture render target, reads the picture back and writes it as BMP or PNG.
//
//   reelforge-cli render-text <text> [--font <description>] [--colour AARRGGBB]
//                 [--background AARRGGBB] [--software] --out <file.bmp|file.png>
//
// The font description is a face and optional size and weight, as scenes name fonts:
// "Arial[size=20;weight=700]". The picture is the text's cell with a 4-pixel margin. Prints
// the picture's width and height. No engine export reaches the glyph cache yet, so this
// command links the renderer itself.
#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "base/string/String.h"
#include "render3d/DrawableNodes.h"
#include "render3d/ResourceStore.h"
#include "render3d/WorldDrawPass.h"
#include "render3d/dx9/Error.h"
#include "render3d/dx9/Factory.h"
#include "tools/reelforge-cli/Commands.h"

namespace {

// Blank pixels kept on every side. The picture's size adds it twice per axis and the node is
// shifted by it once, so both uses must stay in step.
constexpr int32_t kMargin = 4;

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli render-text <text> [--font <description>] [--colour AARRGGBB]\n"
                 "       [--background AARRGGBB] [--software] --out <file.bmp|file.png>\n");
    return 2;
}

// Takes the whole string as hexadecimal and leaves out untouched on failure. An empty string or
// trailing characters are refused, and the range check matters where unsigned long has 64 bits.
// Short values pass: "FF" gives 0x000000FF, which is blue with zero alpha.
bool parseColour(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!*text || *end || value > 0xFFFFFFFFul) return false;
    out = uint32_t(value);
    return true;
}

// Only s is lowered before comparing, so the suffix has to be given in lower case.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    // The cast matters because tolower is undefined for negative char values, which UTF-8 bytes in
    // a path can produce.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Top-down B, G, R, A rows into a 32-bit BMP (bottom-up rows, as the format stores them).
bool writeBmp(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    // The product is computed in 32 bits. The caller caps both sides at 8192, so the largest value
    // is 8192 * 8192 * 4 = 268435456, which fits.
    const uint32_t imageBytes = uint32_t(width) * uint32_t(height) * 4u;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. Fields not set below stay
    // zero, including the compression field, where zero means plain rows. Rows of 4-byte pixels
    // need no padding.
    std::vector<uint8_t> file(54 + imageBytes, 0);
    // memcpy is used because fields such as the one at offset 2 are not aligned for a 32-bit
    // store. The bytes go out in host order, so the header is right only on little-endian
    // machines.
    auto put32 = [&file](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&file](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    // A positive height declares bottom-up rows, which is why the loop below flips them: with
    // height 28, source row 0 lands in file row 27.
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 32);
    put32(34, imageBytes);
    put32(38, 3780);
    put32(42, 3780);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&file[54 + size_t(height - 1 - y) * size_t(width) * 4u], &pixels[size_t(y) * size_t(width) * 4u],
                    size_t(width) * 4u);
    // Written beside the target and renamed over it, so no half-written picture is left.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // A failed open or an earlier failed write leaves the stream in a failed state, so this
        // single test covers them all. The enclosing block then closes the file before the rename.
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return false;
    // FreeImage keeps rows bottom-up, bytes B, G, R, A on little-endian machines.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, height - 1 - y), &pixels[size_t(y) * size_t(width) * 4u],
                    size_t(width) * 4u);
    const std::string temporary = path + ".tmp";
    // The format is named outright because the temporary name ends in .tmp and gives no hint of
    // it.
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, temporary.c_str(), PNG_DEFAULT) != 0;
    // Freed before the result is looked at, so both outcomes release the bitmap exactly once.
    FreeImage_Unload(bitmap);
    if (!saved) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Maps pixel coordinates with the origin at the top left to clip space, with the translation in
// elements 12 and 13. For width 108, x = 0 gives -1, x = 54 gives 0 and x = 108 gives 1. The
// negative y scale puts y = 0 at +1, the top edge. Depth passes through unchanged.
ttm::TMatrix44f pixelProjection(int32_t width, int32_t height) {
    ttm::TMatrix44f m{};
    m[0] = 2.0f / float(width);
    m[5] = -2.0f / float(height);
    m[10] = 1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

}  // namespace

// Returns 0 once the file is written, 2 for bad arguments and 1 when rendering or writing fails.
// The size is printed last, so a printed size means the picture exists.
int reelforge_cli::renderText(int argc, char** argv) {
    const char* text = nullptr;
    std::string font = "Arial[size=20]";
    std::string out;
    uint32_t colour = 0xFFFFFFFF, background = 0xFF000000;
    bool software = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--font" && i + 1 < argc) {
            font = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--colour" && i + 1 < argc) {
            if (!parseColour(argv[++i], colour)) return usage();
        } else if (a == "--background" && i + 1 < argc) {
            if (!parseColour(argv[++i], background)) return usage();
        } else if (a == "--software") {
            software = true;
        } else if (!text && (a.empty() || a[0] != '-')) {
            // An empty argument counts as text and yields a picture 8 pixels wide, margins only.
            // Text starting with a dash is refused, as is an option whose value is missing.
            text = argv[i];
        } else {
            return usage();
        }
    }
    if (!text || out.empty()) return usage();
    // Settled before any device is created, so a wrong extension fails without rendering.
    const bool png = endsWithNoCase(out, ".png");
    if (!png && !endsWithNoCase(out, ".bmp")) {
        std::fprintf(stderr, "render-text: the output must end in .bmp or .png\n");
        return 2;
    }

    try {
        const std::u16string line = peru::toU16String(peru::String::fromUTF8(text));
        const std::u16string description = peru::toU16String(peru::String::fromUTF8(font));
        peru::P<m3d::dx9::IFactory> factory =
            software ? m3d::dx9::createSoftwareFactory(nullptr) : m3d::dx9::createFactory(nullptr);
        peru::P<m3d::IRenderDevice> device = factory->createRenderDevice();
        auto store = peru::makeObject<m3d::CResourceStore>();
        store->setRenderDevice(device.get());

        // The picture's size comes from the glyphs' advances and the cell height.
        std::u16string face;
        int32_t size = 12, weight = 400;
        m3d::parseFontDescription(description, face, size, weight);
        auto tree = peru::makeObject<m3d::CWorldTree>(device.get());
        auto node = peru::makeObject<m3d::CTextWorldNode>(device.get(), tree.get(), store.get());
        node->setFontName(face);
        node->setFontSize(size);
        node->setFontWeight(weight);
        node->setText(line);
        node->setColor(colour);
        node->setAlignment(m3d::CRenderFont::kGrowDown);
        // Fetched after face, size and weight are set, so that the measurements belong to the font
        // the node draws with.
        peru::P<m3d::CFontCache> cache = node->getFontCache();
        int64_t advance = 0;
        for (char16_t c : line) {
            float a = 0, b = 0, c2 = 0;
            cache->measure(c, a, b, c2);
            // The sum of the three parts is cut to whole pixels per glyph, not once at the end:
            // two glyphs of 9.5 add 18, not 19. The 64-bit total keeps long text from overflowing
            // before the size check.
            advance += int32_t(a + b + c2);
        }
        // A negative total is raised to zero, so the width is at least 8; an advance of 200 gives
        // 208.
        const int64_t wide = std::max<int64_t>(advance, 0) + 2 * kMargin;
        const int64_t high = int64_t(std::abs(cache->getCellHeight())) + 2 * kMargin;
        // Checked before narrowing to int32_t and before anything is allocated. The byte count in
        // writeBmp relies on this limit.
        if (wide > 8192 || high > 8192) {
            std::fprintf(stderr, "render-text: the picture would be larger than 8192 pixels\n");
            return 1;
        }
        const int32_t width = int32_t(wide), height = int32_t(high);
        // Moves the text in by the margin. With the pixel projection and identity view below, one
        // unit here is one pixel of the target.
        node->getLocalTransform()->multiply(ttm::makeTranslation(float(kMargin), float(kMargin), 0.0f));
        peru::P<m3d::IVariables> variables = tree->getNodeVariables();
        variables->getMatrix(m3d::kProjectionTransform)->setValue(pixelProjection(width, height));
        variables->getMatrix(m3d::kViewTransform)->setValue(ttm::TMatrix44f::identity());

        peru::P<m3d::ITextureDisplayContext> target = device->createTextureDisplayContext();
        target->setSize(width, height);
        device->setDisplayContext(target.get());
        device->setViewport(0, 0, uint32_t(width), uint32_t(height));
        m3d::CClearInstructions clear(m3d::CClearInstructions::kClearColour | m3d::CClearInstructions::kClearDepth);
        const std::array<float, 4> fill = m3d::colourToFloat4(background);
        std::copy(fill.begin(), fill.end(), clear.m_afColour);
        device->clear(clear);
        m3d::CWorldDrawPass pass;
        pass.draw(*tree, nullptr);
        device->endScene();

        peru::P<m3d::ISurface> surface = target->getSurface();
        uint8_t* rows = nullptr;
        int32_t pitch = 0;
        surface->lockPixels(&rows, &pitch);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4u);
        // Copied row by row because the surface's pitch may differ from width * 4. The result has
        // tightly packed rows, which both writers index by width alone.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width) * 4u], rows + ptrdiff_t(y) * pitch, size_t(width) * 4u);
        surface->unlockPixels();
        // Locals are destroyed in reverse order, so target goes before device; the device is taken
        // off it first.
        device->setDisplayContext(nullptr);

        if (!(png ? writePng(out, pixels, width, height) : writeBmp(out, pixels, width, height))) {
            std::fprintf(stderr, "render-text: cannot write %s\n", out.c_str());
            return 1;
        }
        std::printf("%dx%d\n", int(width), int(height));
        return 0;
    } catch (const m3d::dx9::CError& e) {
        std::fprintf(stderr, "render-text: device error 0x%08x %s\n", unsigned(e.getCode()), e.getText().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render-text: %s\n", e.what());
    }
    // Reached from both handlers after their message.
    return 1;
}
