// Conversions between file URIs and POSIX paths, for callers that hold no
// system object.
#pragma once

#include "base/io/URI.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

#include <string>

namespace peru {

// The path of a "file" URI or of a URI without scheme; for other URIs the
// URI's text when useUriTextIfNotFile is true, else the empty string. An
// empty URI gives the empty string. A file URI naming another host is no
// file of this machine: it counts as another URI.
String uriToPath(const IURI* uri, bool useUriTextIfNotFile);
inline void uriToPath(String& out, const IURI* uri, bool useUriTextIfNotFile) {
    out = uriToPath(uri, useUriTextIfNotFile);
}

// The bytes to hand to the system for a local file URI (scheme "file" or
// none, host empty or "localhost"); empty when the URI names no such file,
// its path is empty or it holds a NUL, which would cut the path short.
std::string uriToSystemPath(const IURI* uri);

// An absolute path gives "file:///..."; a relative one a URI without scheme.
P<IURI> pathToURI(const String& path);
inline void createURI(P<IURI>& out, const String& path) { out = pathToURI(path); }

}  // namespace peru
