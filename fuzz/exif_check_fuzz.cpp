// The metadata check in front of FreeImage: any bytes as a picture file (first byte even),
// TIFF, WebP, PNG or PSD by their signatures and JPEG otherwise, or as the Exif block of
// a small JPEG, or of a small WebP when the first byte's second bit is set (first byte
// odd). What the check lets through is decoded by FreeImage, which must not crash on it,
// and a cleaned copy must need no more cleaning.
#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/PictureFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes saved(FREE_IMAGE_FORMAT format, int flags) {
    FIBITMAP* bitmap = FreeImage_Allocate(16, 8, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(format, bitmap, memory, flags);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    Bytes bytes(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

const Bytes& smallJpeg() {
    static const Bytes jpeg = saved(FIF_JPEG, 0);
    return jpeg;
}

Bytes jpegWith(const uint8_t* block, size_t size) {
    const Bytes& picture = smallJpeg();
    const size_t length = size + 2;
    Bytes jpeg(picture.begin(), picture.begin() + 2);
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
    jpeg.insert(jpeg.end(), block, block + size);
    jpeg.insert(jpeg.end(), picture.begin() + 2, picture.end());
    return jpeg;
}

// The small WebP's image chunk after an extended header naming an Exif chunk, and that chunk.
Bytes webpWith(const uint8_t* block, size_t size) {
    static const Bytes simple = saved(FIF_WEBP, WEBP_LOSSLESS);
    Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                  0x08, 0, 0, 0, 15, 0, 0, 7, 0, 0};
    webp.insert(webp.end(), simple.begin() + 12, simple.end());
    webp.insert(webp.end(), {'E', 'X', 'I', 'F'});
    for (int i = 0; i < 4; ++i) webp.push_back(uint8_t(size >> 8 * i));
    webp.insert(webp.end(), block, block + size);
    if (size % 2) webp.push_back(0);
    for (int i = 0; i < 4; ++i) webp[4 + i] = uint8_t((webp.size() - 8) >> 8 * i);
    return webp;
}

FREE_IMAGE_FORMAT formatOf(const Bytes& bytes) {
    auto starts = [&](const char* text, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), text, n) == 0; };
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return FIF_TIFF;
    if (starts("RIFF", 4) && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) return FIF_WEBP;
    if (starts("\x89PNG", 4)) return FIF_PNG;
    if (starts("8BPS", 4)) return FIF_PSD;
    return FIF_JPEG;
}

void decode(FREE_IMAGE_FORMAT format, const Bytes& bytes) {
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    // A TIFF's and a PSD's metadata and thumbnails are read without their pixels too; their
    // pixels are not what the check is about.
    const bool metadataOnly = format == FIF_TIFF || format == FIF_PSD;
    if (FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, metadataOnly ? FIF_LOAD_NOPIXELS : 0))
        FreeImage_Unload(bitmap);
    FreeImage_CloseMemory(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    peru::gui::ensureFreeImage();
    Bytes picture;
    FREE_IMAGE_FORMAT format = FIF_JPEG;
    if (data[0] & 1) {
        if (size - 1 > 0xFFFD) return 0;
        format = data[0] & 2 ? FIF_WEBP : FIF_JPEG;
        picture = format == FIF_WEBP ? webpWith(data + 1, size - 1) : jpegWith(data + 1, size - 1);
    } else {
        picture.assign(data + 1, data + size);
        format = formatOf(picture);
    }
    Bytes cleaned;
    if (peru::gui::dropUnsafeMetadata(format, picture.data(), picture.size(), cleaned)) {
        Bytes again;
        if (peru::gui::dropUnsafeMetadata(format, cleaned.data(), cleaned.size(), again)) std::abort();
        picture.swap(cleaned);
    }
    if (!picture.empty()) decode(format, picture);
    return 0;
}
