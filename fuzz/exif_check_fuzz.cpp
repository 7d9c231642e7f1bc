// The Exif check in front of FreeImage: any bytes as a JPEG (first byte even) or as the
// Exif block of a small JPEG (first byte odd). What the check lets through is decoded by
// FreeImage, which must not crash on it, and a cleaned copy must need no more cleaning.
#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/PictureFile.h"

namespace {

const std::vector<uint8_t>& smallJpeg() {
    static const std::vector<uint8_t> jpeg = [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
        FIBITMAP* bitmap = FreeImage_Allocate(16, 8, 24);
        FIMEMORY* memory = FreeImage_OpenMemory();
        FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, 0);
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        std::vector<uint8_t> bytes(data, data + size);
        FreeImage_CloseMemory(memory);
        FreeImage_Unload(bitmap);
        return bytes;
    }();
    return jpeg;
}

void decode(const std::vector<uint8_t>& jpeg) {
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(jpeg.data()), DWORD(jpeg.size()));
    if (FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_JPEG, memory, 0)) FreeImage_Unload(bitmap);
    FreeImage_CloseMemory(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    std::vector<uint8_t> jpeg;
    if (data[0] & 1) {
        if (size - 1 > 0xFFFD) return 0;
        const std::vector<uint8_t>& picture = smallJpeg();
        const size_t length = size - 1 + 2;
        jpeg.assign(picture.begin(), picture.begin() + 2);
        jpeg.insert(jpeg.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
        jpeg.insert(jpeg.end(), data + 1, data + size);
        jpeg.insert(jpeg.end(), picture.begin() + 2, picture.end());
    } else {
        smallJpeg();
        jpeg.assign(data + 1, data + size);
    }
    std::vector<uint8_t> cleaned;
    if (peru::gui::dropUnsafeExif(jpeg.data(), jpeg.size(), cleaned)) {
        std::vector<uint8_t> again;
        if (peru::gui::dropUnsafeExif(cleaned.data(), cleaned.size(), again)) std::abort();
        jpeg.swap(cleaned);
    }
    if (!jpeg.empty()) decode(jpeg);
    return 0;
}
