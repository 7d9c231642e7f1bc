// URIs: parsing, every part, query parameters, resolution against a base, dot segments
// and escaping. Input: reference, base and a parameter name, one per line.
#include <clocale>

#include "FuzzInput.h"
#include "base/io/URI.h"
#include "base/object/Error.h"

using namespace peru;

namespace {

// The comma operators run the getters from left to right and drop their results. getParent is
// called only after hasParentPath agrees.
void readAll(const IURI& u, const String& name) {
    u.isEmpty(), u.isDirectory(), u.getScheme(), u.getSchemeSpecificPart(), u.getAuthority(), u.getUserInfo();
    u.getHost(), u.getPortText(), u.getPort(), u.getPath(), u.getFileName(), u.getName(), u.getExtension();
    u.getParentPath(), u.getQuery(), u.getFragment(), u.isExtension(String("mpg"));
    u.getQueryParameter(name);
    toStdString(u.toASCIIString());
    if (u.hasParentPath())
        u.getParent();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    // Each part() call consumes input, so the order of these three statements defines the input
    // format.
    String ref = String::fromUTF8(in.part());
    String base = String::fromUTF8(in.part());
    String name = String::fromUTF8(in.part());
    try {
        P<CURI> r = makeObject<CURI>(ref);
        readAll(*r, name);
        CURI::removeDotSegments(r->getRawPath());
        CURI::unescape(ref, 0x80);
        CURI::escape(ref, CURI::kQueryChars);
        // The inner try keeps a base that is refused apart from the reference, which has been
        // exercised by then.
        try {
            P<CURI> b = makeObject<CURI>(base);
            readAll(*b, name);
            // Resolution is run along two routes, the two-argument constructor here and resolve()
            // on a clone below, which leaves r itself unchanged.
            P<CURI> resolved = makeObject<CURI>(b.get(), r.get());
            readAll(*resolved, name);
            P<IURI> copy = r->clone();
            copy->resolve(b.get());
            readAll(*copy, name);
        } catch (const CException&) {
        }
    } catch (const CException&) {
    }
    return 0;
}
