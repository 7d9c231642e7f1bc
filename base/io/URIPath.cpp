/*
 * Converts between URIs and POSIX path text. uriToSystemPath narrows uriToPath to local files and
 * to text without a NUL, while pathToURI goes the other way through CURI's component constructor.
 */
#include "base/io/URIPath.h"

#include "base/io/TextUTF32.h"

namespace peru {

String uriToPath(const IURI* uri, bool useUriTextIfNotFile) {
    if (!uri || uri->isEmpty()) return String();
    if (!uri->isScheme(String("file")) && uri->hasScheme()) {
        return useUriTextIfNotFile ? uri->toString() : String();
    }
    String path = uri->hasPath() ? uri->getPath() : String();
    // Files live on this machine: another host has no POSIX spelling, and
    // "//host/p" would name "/host/p" here.
    if (uri->hasHost()) {
        String host = uri->getHost();
        if (!host->isEmpty() && !io::equalsIgnoreCase(io::toTextOrEmpty(host), U"localhost")) {
            return useUriTextIfNotFile ? uri->toString() : String();
        }
    }
    return path;
}

std::string uriToSystemPath(const IURI* uri) {
    if (!uri || uri->isEmpty() || (uri->hasScheme() && !uri->isScheme(String("file")))) return std::string();
    std::string path = toStdString(uriToPath(uri, false));
    if (path.find('\0') != std::string::npos) return std::string();
    return path;
}

P<IURI> pathToURI(const String& path) {
    if (!path->isNull() && !path->isEmpty() && toStdString(path)[0] == '/') {
        return makeObject<CURI>(String("file"), path, String(), String(null), String(null), String(null),
                                String(null));
    }
    return makeObject<CURI>(String(null), path, String(null), String(null), String(null), String(null),
                            String(null));
}

}  // namespace peru
