/*
 * Builds the localized message for a failed image conversion, choosing a separate text when there
 * are no details so that no empty parentheses appear.
 */
#include "imaging/ImageConversionError.h"

#include "base/object/Localize.h"

namespace peru {
namespace gui {

namespace {

String conversionErrorText(const String& details) {
    if (details->isEmpty()) {
        return localize(String("peru.gui.CImageConversionError.Desc.NoDetails"),
                        String("Error converting image data."));
    }
    return localize(String("peru.gui.CImageConversionError.Desc"), String("Error converting image data (%DETAILS%)."))
        .replace(String("%DETAILS%"), details);
}

}  // namespace

// The base receives the finished message, while the bare details are kept for getDetails.
CImageConversionError::CImageConversionError(const String& details)
    : CError(conversionErrorText(details)), m_sDetails(details) {}

}  // namespace gui
}  // namespace peru
