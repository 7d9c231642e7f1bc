/*
 * Creates bitmaps and fonts through the gdi layer and gives access to the font factory singleton.
 * A bitmap that can't be created raises a CError, while a failed font is reported as null, so
 * callers must check it.
 */
#include <cerrno>

#include "base/object/Singleton.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "imaging/FontWin32.h"
#include "platform/gdi/gdi.h"

namespace reelforge {

namespace {
peru::P<peru::gui::win32::CFontFactory> makeFontFactory() {
    return peru::makeObject<peru::gui::win32::CFontFactory>();
}
}  // namespace

gdi::Bitmap* createDIBSection32(gdi::Context*, int32_t width, int32_t height, void** bits) {
    gdi::Bitmap* bitmap = gdi::createBitmap(width, height, bits);
    if (!bitmap) throw CError(9, ENOMEM, "DIBSection");
    return bitmap;
}

gdi::Font* createFontForDisplay(const gdi::FontDescription& description) {
    gdi::Font* font = gdi::createFont(description);
    if (!font) return nullptr;
    if (gdi::Context* screen = gdi::getScreenContext()) {
        // The font is selected once and the previous one put back before the context is released,
        // so the returned font does not stay selected there.
        if (gdi::Font* previous = gdi::selectObject(screen, font)) gdi::selectObject(screen, previous);
        gdi::releaseContext(screen);
    }
    return font;
}

peru::gui::win32::CFontFactory* getFontFactory() {
    return peru::TSingleton<peru::gui::win32::CFontFactory, &makeFontFactory>::get();
}

}  // namespace reelforge
