#include "base/io/URIPath.h"

#include "base/io/TextUTF32.h"

namespace peru {

String uriToPath(const IURI* uri, bool useUriTextIfNotFile) {
    if (!uri || uri->isEmpty()) return String();
    if (!uri->isScheme(String("file")) && uri->hasScheme()) {
        return useUriTextIfNotFile ? uri->toString() : String();
    }
    String path = uri->hasPath() ? uri->getPath() : String();
    // Files live on this machine: a host other than "localhost" has no
    // POSIX spelling, so it stays visible in front of the path.
    if (uri->hasHost()) {
        String host = uri->getHost();
        if (!host->isEmpty() && !io::equalsIgnoreCase(io::toTextOrEmpty(host), U"localhost")) {
            return "//" + host + path;
        }
    }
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
