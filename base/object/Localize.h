// Text lookup by id with an English default.
#pragma once

#include "base/string/String.h"

namespace peru {

// The text for the id in the current language, or the default.
String localize(const String& id, const String& defaultText);

}  // namespace peru
