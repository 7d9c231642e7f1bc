// The 3D scene's own picture readers: PNG, MNG and JNG through libmng, and Windows bitmaps
// through the drawing layer. The first byte picks the reader; the rest is the file.
#include <cstdint>
#include <string>
#include <vector>

#include "render3d/ImageReader.h"
#include "FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool bitmap = data[0] & 1;
    const std::string path = vl_fuzz::writeFile(bitmap ? "p.bmp" : "p.png",
                                                std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    peru::P<m3d::IImageReader> reader;
    if (bitmap) reader = peru::makeObject<m3d::CBMPImageReader>(path);
    else reader = peru::makeObject<m3d::CPNGImageReader>(path);
    try {
        if (reader->load()) {
            std::vector<uint8_t> pixels(size_t(reader->getWidth()) * size_t(reader->getHeight()) * 4u);
            reader->readPixels(pixels.data(), reader->getWidth() * 4);
        }
    } catch (const m3d::CFileError&) {
    }
    return 0;
}
