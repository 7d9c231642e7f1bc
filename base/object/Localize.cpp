#include "base/object/Localize.h"

namespace peru {

// No localizer is installed yet: every id answers its default.
String localize(const String&, const String& defaultText) { return defaultText; }

}  // namespace peru
