// A memory context over a bitmap of its own, fonts that delete themselves and a way to
// ask fontconfig's own tool what it makes of a face name.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"

namespace gdi_test {

// The bitmap stays selected in dc while the object lives, so tests draw through dc and read the
// result through bits. Copies are deleted because the destructor frees both handles.
class Surface {
public:
    Surface(int width, int height) : width(width), height(height) {
        dc = gdi::createMemoryContext(nullptr);
        void* pixels = nullptr;
        bitmap = gdi::createBitmap(width, height, &pixels);
        bits = static_cast<uint8_t*>(pixels);
        previous = gdi::selectObject(dc, bitmap);
    }
    ~Surface() {
        // The bitmap leaves the context before it is deleted, and the context goes last because
        // this call still needs it.
        gdi::selectObject(dc, previous);
        gdi::deleteObject(bitmap);
        gdi::deleteContext(dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Rows are packed at four bytes a pixel: with width 6, pixel (2, 1) starts at byte (6 + 2) * 4
    // = 32. The caller keeps x and y in range.
    uint8_t* pixel(int x, int y) const { return bits + (size_t(y) * width + x) * 4; }
    std::array<uint8_t, 4> bytes(int x, int y) const {
        std::array<uint8_t, 4> b;
        std::memcpy(b.data(), pixel(x, y), 4);
        return b;
    }
    gdi::Colour colourAt(int x, int y) const {
        const uint8_t* p = pixel(x, y);
        // Memory order is blue, green, red. The fourth byte is dropped here; bytes() shows it.
        return gdi::rgb(p[2], p[1], p[0]);
    }
    void fill(uint8_t value) { std::memset(bits, value, size_t(width) * height * 4); }
    int count(const std::function<bool(int, int)>& wanted) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += wanted(x, y) ? 1 : 0;
        return n;
    }
    int countColour(gdi::Colour c) const {
        return count([&](int x, int y) { return colourAt(x, y) == c; });
    }

    const int width;
    const int height;
    gdi::Context* dc = nullptr;
    gdi::Bitmap* bitmap = nullptr;
    // What dc held before bitmap. A test that moves bitmap elsewhere must select it back and
    // refresh this before the destructor runs.
    gdi::Bitmap* previous = nullptr;
    uint8_t* bits = nullptr;
};

inline gdi::FontDescription describe(const std::u16string& face, int height, int weight = gdi::kWeightNormal,
                                     uint8_t quality = gdi::kQualityDefault) {
    gdi::FontDescription d;
    d.height = height;
    d.weight = weight;
    d.quality = quality;
    d.charSet = gdi::kDefaultCharSet;
    d.outputPrecision = gdi::kPrecisionTrueType;
    // Stops one unit short of the capacity to leave room for a terminator, which copy() does not
    // write itself.
    face.copy(d.faceName, std::min<size_t>(face.size(), gdi::kFaceNameCapacity - 1));
    return d;
}

// Owns a font and keeps it selected into a context while alive.
class SelectedFont {
public:
    SelectedFont(gdi::Context* dc, const gdi::FontDescription& d) : m_dc(dc), font(gdi::createFont(d)) {
        if (font) m_previous = gdi::selectObject(dc, font);
    }
    // Needs the context alive, so declare it after its Surface. Several on one context unwind in
    // reverse order, each putting back the font before it.
    ~SelectedFont() {
        if (m_previous) gdi::selectObject(m_dc, m_previous);
        gdi::deleteObject(font);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    gdi::Context* m_dc;

public:
    gdi::Font* const font;

private:
    gdi::Font* m_previous = nullptr;
};

// Encodes unit by unit without joining surrogate pairs, so it suits names within the Basic
// Multilingual Plane.
inline std::string toUtf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The first family of the face fc-match picks for the name (names without quotes only).
inline std::string fcMatchFamily(const std::string& name) {
    const std::string command = "fc-match -f '%{family[0]}' '" + name + "' 2>/dev/null";
    std::string out;
    // An empty result can mean that popen failed or that fc-match printed nothing; callers should
    // check for it.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace gdi_test
