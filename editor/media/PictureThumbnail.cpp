/*
 * Turns a picture file into a small image, either through the FreeImage reader or through the
 * engine. Both loaders fit the picture into a box whose height thumbnailHeight derives from the
 * width and the aspect, and both turn an exception into an empty record. The date comes from the
 * reader route alone.
 */
#include "editor/media/PictureThumbnail.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "appbase/wxutil/StringConversion.h"
#include "editor/shell/Utilities.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/FreeImageReader.h"
#include "editor/media/ReelforgeHandler.h"

namespace med {

// Width 110 at aspect 2.0 gives 55, which becomes 56; width 100 at 1.6 gives 62.5, cut to 62. The
// aspect must not be zero.
int thumbnailHeight(int width, double aspect) {
    int height = int(width / aspect);
    if (height % 2 != 0) ++height;
    return height;
}

namespace {

// The reader's blue, green, red, alpha rows as an image with alpha.
wxImage toImage(const std::vector<uint8_t>& pixels, int width, int height) {
    wxImage image(width, height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &pixels[i * 4];
        // wxImage keeps colour triples and alpha in separate arrays, so source pixel 2, at byte 8,
        // goes to rgb byte 6 and alpha byte 2.
        rgb[i * 3] = p[2];
        rgb[i * 3 + 1] = p[1];
        rgb[i * 3 + 2] = p[0];
        alpha[i] = p[3];
    }
    return image;
}

wxDateTime recordingDate(const char* text) {
    wxDateTime date;
    if (!text || !*text) return date;
    // Latin-1 maps any byte to a character, so stray bytes in the text reach the parser instead of
    // failing the conversion.
    const wxString value(text, wxConvISO8859_1);
    wxString::const_iterator end;
    if (!date.ParseFormat(value, "%Y:%m:%d %X", &end)) return wxDateTime();
    return date;
}

}  // namespace

SPictureThumbnail loadPictureThumbnail(const wxString& fileName, double rotation, int width, double aspect) noexcept {
    SPictureThumbnail thumbnail;
    try {
        peru::P<freeimage::IFreeImageReader> reader =
            freeimage::createReader(peru::toU16String(wxutil::toPeruString(fileName)));
        reader->setRotation(rotation);
        // Whatever the turn, the fitted picture is no larger than the box's larger side:
        // a JPEG decoded that small keeps the same look at a fraction of the work.
        reader->setDecodeSide(std::max(width, thumbnailHeight(width, aspect)));
        reader->load();
        const int w = reader->getWidth(), h = reader->getHeight();
        if (w <= 0 || h <= 0) return thumbnail;
        // The sides are widened before multiplying, so a large picture does not overflow int.
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        reader->copyPixels(pixels.data(), w * 4);
        reader->unload();
        wxImage image = toImage(pixels, w, h);
        pixels = {};
        rescaleImageKeepingAspect(image, wxSize(width, thumbnailHeight(width, aspect)));
        const wxDateTime date = recordingDate(reader->getDateTime());
        // The record is filled after the last step that is likely to throw.
        thumbnail.image = image;
        thumbnail.date = date;
    } catch (...) {
        thumbnail = SPictureThumbnail();
    }
    return thumbnail;
}

SPictureThumbnail loadEnginePictureThumbnail(const wxString& fileName, int width, double aspect) noexcept {
    SPictureThumbnail thumbnail;
    try {
        wxImage image = reelforgeHandler()->readPicture(fileName);
        if (!image.IsOk()) return thumbnail;
        rescaleImageKeepingAspect(image, wxSize(width, thumbnailHeight(width, aspect)));
        thumbnail.image = image;
    } catch (...) {
        thumbnail = SPictureThumbnail();
    }
    return thumbnail;
}

}  // namespace med
