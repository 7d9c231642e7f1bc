// The engine's still-picture reader: any bytes under the name of a format the program
// offers for pictures (GIF, TIFF, PNG, WebP, BMP, JPEG, PSD, TGA or ICO), decoded, turned
// and fitted letterboxed into a small frame. The first byte picks the name's extension
// (its remainder by nine) and the turn, the next two the frame.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/PictureReader.h"
#include "FuzzFiles.h"
#include "PictureNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const char* const kNames[vl_fuzz::kPictureNames] = {"p.gif", "p.tif", "p.png", "p.webp", "p.bmp",
                                                                "p.jpg", "p.psd", "p.tga", "p.ico"};
    const char* const* names = vl_fuzz::pictureNames(kNames);
    const std::string path = vl_fuzz::writeFile(names[data[0] % vl_fuzz::kPictureNames],
                                                std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    const int32_t width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    auto reader = peru::makeObject<reelforge::CFreeImageImageReader>(path);
    reader->setRotation(double(data[0] / vl_fuzz::kPictureNames % 4) * 0.5);
    reader->setTargetPixelAspect(data[1] & 0x80 ? 16.0 / 15.0 : 1.0);
    reader->setTargetSize(width, height);
    // The missing-file picture is the reader's own drawing, not the file's: decode only.
    if (reader->decode()) {
        std::vector<uint8_t> pixels(size_t(reader->getWidth()) * size_t(reader->getHeight()) * 4u);
        reader->readPixels(pixels.data(), reader->getWidth() * 4);
    }
    return 0;
}
