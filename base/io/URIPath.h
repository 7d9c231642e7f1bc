// Conversions between file URIs and POSIX paths, for callers that hold no
// system object.
#pragma once

#include "base/io/URI.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

// The path of a "file" URI or of a URI without scheme; for other URIs the
// URI's text when useUriTextIfNotFile is true, else the empty string. An
// empty URI gives the empty string.
String uriToPath(const IURI* uri, bool useUriTextIfNotFile);
inline void uriToPath(String& out, const IURI* uri, bool useUriTextIfNotFile) {
    out = uriToPath(uri, useUriTextIfNotFile);
}

// An absolute path gives "file:///..."; a relative one a URI without scheme.
P<IURI> pathToURI(const String& path);
inline void createURI(P<IURI>& out, const String& path) { out = pathToURI(path); }

}  // namespace peru
