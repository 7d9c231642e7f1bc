// Test pictures made once per test program with ImageMagick's convert and tagged with
// exiftool, and convert's own reading of a picture as the reference.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/tests/SystemTestHelpers.h"

namespace picturetest {

using Px = std::array<int, 4>;

// Pixels in red, green, blue, alpha order, top row first.
struct SRgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    Px at(int x, int y) const {
        const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline bool run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

// What convert makes of the file after the options, as 8-bit RGBA.
inline SRgba readWithConvert(const std::string& path, const std::string& options = "") {
    SRgba picture;
    const std::string size = peru_test::commandOutput("convert '" + path + "' " + options + " -format '%w %h' info:");
    if (std::sscanf(size.c_str(), "%d %d", &picture.width, &picture.height) != 2) return picture;
    if (FILE* pipe = ::popen(("convert '" + path + "' " + options + " -depth 8 rgba:-").c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) picture.bytes.insert(picture.bytes.end(), buffer, buffer + n);
        ::pclose(pipe);
    }
    if (picture.bytes.size() != size_t(picture.width) * picture.height * 4) picture = SRgba();
    return picture;
}

// Pictures below one folder that lives as long as the test program.
class CPictures {
public:
    static CPictures& get() {
        static CPictures pictures;
        return pictures;
    }
    const std::string& folder() const { return m_folder.path(); }
    std::string path(const std::string& name) const { return m_folder / name; }

    // Made on first use with "convert <arguments> <format><file>", then "exiftool <tags>"
    // when given.
    std::string make(const std::string& name, const std::string& arguments, const std::string& tags = "",
                     const std::string& format = "") {
        const std::string file = path(name);
        if (!m_made.count(name)) {
            run("convert " + arguments + " '" + format + file + "'");
            if (!tags.empty()) run("exiftool -q -n -overwrite_original " + tags + " '" + file + "'");
            m_made[name] = true;
        }
        return file;
    }

    // 400 x 300 in four quadrants: red, green above, blue, yellow below.
    static std::string quadrants() {
        return "-size 200x150 xc:red xc:lime +append \\( -size 200x150 xc:blue xc:yellow +append \\) -append";
    }
    std::string quadrantJpeg(const std::string& name, const std::string& tags = "") {
        return make(name, quadrants() + " -quality 95", tags);
    }

    // A copy of a plain JPEG with an EXIF block holding one signed short "Orientation".
    std::string signedOrientationJpeg(int16_t value) {
        const std::string name = "signed" + std::to_string(value) + ".jpg";
        const std::string file = path(name);
        if (m_made.count(name)) return file;
        const std::string plain = make("plain-strip.jpg", quadrants() + " -strip -quality 95");
        std::ifstream in(plain, std::ios::binary);
        std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint16_t v = uint16_t(value);
        // Little-endian TIFF: header, one IFD with tag 0x0112 of type 8 (SSHORT), no next IFD.
        const std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                                 std::string("\x12\x01\x08\0\x01\0\0\0", 8) + char(v & 0xFF) + char(v >> 8) +
                                 std::string("\0\0", 2) + std::string("\0\0\0\0", 4);
        const std::string payload = std::string("Exif\0\0", 6) + tiff;
        const size_t length = payload.size() + 2;
        const std::string segment = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
        std::ofstream(file, std::ios::binary) << jpeg.substr(0, 2) + segment + jpeg.substr(2);
        m_made[name] = true;
        return file;
    }

private:
    peru_test::CTempFolder m_folder;
    std::map<std::string, bool> m_made;
};

}  // namespace picturetest
