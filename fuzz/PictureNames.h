// The file names the picture targets write their input under: one for every format the
// program offers for pictures, the first six in the order the older seeds pick them by.
// A format offered but named by none stops the target at once.
#pragma once

#include <FreeImage.h>

#include <cstdlib>
#include <iterator>

#include "imaging/PictureFile.h"

namespace vl_fuzz {

inline const char* const* pictureNames(const char* const (&names)[9]) {
    static const bool checked = [&] {
        peru::gui::ensureFreeImage();
        for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
            const auto format = static_cast<FREE_IMAGE_FORMAT>(i);
            if (!peru::gui::isOfferedPictureFormat(format)) continue;
            bool named = false;
            for (const char* name : names) named = named || peru::gui::formatFromFileName(name) == format;
            if (!named) std::abort();
        }
        return true;
    }();
    (void)checked;
    return names;
}

constexpr size_t kPictureNames = 9;

}  // namespace vl_fuzz
