#include "engine/media/HalvedPng.h"

#include <FreeImage.h>
#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/media/PixelHalving.h"

namespace reelforge {

namespace {

// What libpng's error jump must find again; written before any call that may jump.
struct SReading {
    FILE* volatile file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* volatile rows = nullptr;
    FIBITMAP* volatile half = nullptr;
};

// The rows a picture is read through: per halving two rows of the size before it.
class CHalvingRows {
public:
    CHalvingRows(png_structp png, uint8_t* rows, uint32_t width) : m_png(png), m_rows(rows), m_width(width) {}

    // The next row of the picture halved `level` times, into `out`.
    void next(uint32_t level, uint8_t* out) {
        if (level == 0) {
            png_read_row(m_png, out, nullptr);
            return;
        }
        uint8_t* const upper = levelRows(level - 1);
        uint8_t* const lower = upper + size_t(m_width >> (level - 1)) * 3;
        next(level - 1, upper);
        next(level - 1, lower);
        halveRow<3>(upper, lower, out, m_width >> level);
    }

    // Bytes for every level's pair of rows: 2 x 3 x (w + w/2 + w/4 ...).
    static size_t bytesFor(uint32_t width, uint32_t halvings) {
        size_t bytes = 0;
        for (uint32_t level = 0; level < halvings; ++level) bytes += 2 * size_t(width >> level) * 3;
        return bytes;
    }

private:
    uint8_t* levelRows(uint32_t level) const {
        size_t at = 0;
        for (uint32_t l = 0; l < level; ++l) at += 2 * size_t(m_width >> l) * 3;
        return m_rows + at;
    }

    png_structp m_png;
    uint8_t* m_rows;
    uint32_t m_width;
};

// FreeImage turns an orientation it finds in a PNG's metadata into a turn; such a file
// is left to it.
bool carriesExif(png_structp png, png_infop info) {
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &length, &exif) != 0) return true;
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        std::string key = texts[i].key ? texts[i].key : "";
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (key.find("exif") != std::string::npos) return true;
    }
    return false;
}

// A file this reader gives up on is read again the usual way, which reports it: libpng
// says nothing on the program's error output here.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// libpng reports errors by jumping back to the setjmp below: between it and any jump,
// only plain values are made, and what must be freed lies in `r`.
FIBITMAP* readHalved(SReading& r, const std::function<uint32_t(uint32_t, uint32_t)>& halvingsFor) {
    if (setjmp(png_jmpbuf(r.png))) return nullptr;
    png_init_io(r.png, r.file);
#ifdef PNG_IGNORE_ADLER32
    // Every chunk's own checksum is still checked, and it covers the compressed pixels.
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth != 8 || colour != PNG_COLOR_TYPE_RGB || interlace != PNG_INTERLACE_NONE) return nullptr;
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0 || carriesExif(r.png, r.info)) return nullptr;
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) return nullptr;
    const uint32_t halvings = halvingsFor(width, height);
    if (halvings == 0 || halvings > 16 || width % (1u << halvings) != 0 || height % (1u << halvings) != 0)
        return nullptr;
    // As FreeImage reads it: a file's gamma is corrected for a screen of 2.2.
    double gamma = 0.0;
    if (png_get_valid(r.png, r.info, PNG_INFO_gAMA) != 0 && png_get_gAMA(r.png, r.info, &gamma) != 0)
        png_set_gamma(r.png, 2.2, gamma);
    png_set_bgr(r.png);
    png_read_update_info(r.png, r.info);
    const size_t rowBytes = size_t(width) * 3;
    if (png_get_rowbytes(r.png, r.info) != rowBytes) return nullptr;
    r.rows = static_cast<uint8_t*>(std::malloc(CHalvingRows::bytesFor(width, halvings)));
    const uint32_t outHeight = height >> halvings;
    r.half = FreeImage_Allocate(int(width >> halvings), int(outHeight), 24);
    if (!r.rows || !r.half) return nullptr;
    CHalvingRows rows(r.png, r.rows, width);
    // PNG rows run top down, a FreeImage picture's bottom up.
    for (uint32_t y = 0; y < outHeight; ++y) rows.next(halvings, FreeImage_GetScanLine(r.half, int(outHeight - 1 - y)));
    png_read_end(r.png, r.info);
    if (carriesExif(r.png, r.info)) return nullptr;
    FIBITMAP* done = r.half;
    r.half = nullptr;
    return done;
}

}  // namespace

FIBITMAP* loadHalvedPng(const std::string& path, const std::function<uint32_t(uint32_t, uint32_t)>& halvingsFor) {
    SReading r;
    r.file = std::fopen(path.c_str(), "rb");
    if (!r.file) return nullptr;
    FIBITMAP* result = nullptr;
    uint8_t signature[8];
    if (std::fread(signature, 1, sizeof signature, r.file) == sizeof signature &&
        png_sig_cmp(signature, 0, sizeof signature) == 0) {
        std::rewind(r.file);
        r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
        if (r.png) r.info = png_create_info_struct(r.png);
        if (r.png && r.info) result = readHalved(r, halvingsFor);
        png_destroy_read_struct(r.png ? &r.png : nullptr, r.info ? &r.info : nullptr, nullptr);
    }
    if (r.half) FreeImage_Unload(r.half);
    std::free(r.rows);
    std::fclose(r.file);
    return result;
}

}  // namespace reelforge
