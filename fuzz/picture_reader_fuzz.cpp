// The editor's picture reader: any bytes under the name of a format the program offers for
// pictures (JPEG, PNG, BMP, GIF, TIFF, WebP, PSD, TGA or ICO), with its EXIF tags, turned
// and fitted into a small box. The first byte picks the name's extension (its remainder
// by nine), the next two the box.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "PictureNames.h"
#include "editor/media/FreeImageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const char* const kNames[vl_fuzz::kPictureNames] = {"p.jpg", "p.png", "p.bmp", "p.gif", "p.tif",
                                                                "p.webp", "p.psd", "p.tga", "p.ico"};
    const char* const* names = vl_fuzz::pictureNames(kNames);
    const std::string path = vl_fuzz::folder() + names[data[0] % vl_fuzz::kPictureNames];
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 3, 1, size - 3, file);
        std::fclose(file);
    }
    const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    auto reader = freeimage::createReader(std::u16string(path.begin(), path.end()));
    reader->setTargetSize(width, height);
    reader->setRotation(double(data[1] % 4) * 0.3);
    try {
        reader->load();
        std::vector<uint8_t> pixels(size_t(reader->getWidth()) * reader->getHeight() * 4);
        reader->copyPixels(pixels.data(), reader->getWidth() * 4);
    } catch (const freeimage::CError&) {
    }
    (void)reader->getDateTime();
    (void)reader->getModel();
    (void)reader->getOrientation();
    return 0;
}
