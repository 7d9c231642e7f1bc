// Errors of the operating system as library errors: errno codes with the
// system's own description.
#pragma once

#include "base/object/Base.h"
#include "base/string/String.h"

namespace peru::win32 {

// The system's description of an errno code without a trailing line break;
// the empty string for a code the system does not know.
String getSystemErrorText(unsigned code);

// ENOENT and ENOTDIR raise CFileNotFoundError (for subject when it is a URI);
// any other code raises CError with the description, or with message in
// which every "%ERRORDESC%" is replaced by it.
[[noreturn]] void throwSystemError(unsigned code, const String& message = String(null),
                                   const IBase* subject = nullptr);

}  // namespace peru::win32
