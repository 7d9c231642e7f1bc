/*
 * Turns a BMP file into a bitmap that belongs to the caller. The decoder is set up on first use,
 * the file's type is checked before it is decoded, and a picture of another depth is widened to 32
 * bits before its rows are copied in reverse order into memory from createBitmap.
 */
#include <FreeImage.h>

#include <cstring>
#include <mutex>

#include "platform/gdi/gdi.h"

namespace gdi {

namespace {
void ensureFreeImage() {
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    });
}
}  // namespace

Bitmap* loadBitmapFromFile(const char* path) {
    if (!path) return nullptr;
    ensureFreeImage();
    if (FreeImage_GetFileType(path, 0) != FIF_BMP) return nullptr;
    FIBITMAP* loaded = FreeImage_Load(FIF_BMP, path, 0);
    if (!loaded) return nullptr;
    FIBITMAP* wide = FreeImage_GetBPP(loaded) == 32 ? loaded : FreeImage_ConvertTo32Bits(loaded);
    Bitmap* result = nullptr;
    if (wide) {
        const int32_t width = int32_t(FreeImage_GetWidth(wide));
        const int32_t height = int32_t(FreeImage_GetHeight(wide));
        void* bits = nullptr;
        result = createBitmap(width, height, &bits);
        if (result) {
            // FreeImage keeps rows bottom-up; ours run from the top.
            const size_t row = size_t(width) * 4;
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * row, FreeImage_GetScanLine(wide, height - 1 - y),
                            row);
        }
        // A picture that was 32 bits deep already is both wide and loaded, so unloading both
        // without this test would free it twice.
        if (wide != loaded) FreeImage_Unload(wide);
    }
    FreeImage_Unload(loaded);
    return result;
}

}  // namespace gdi
