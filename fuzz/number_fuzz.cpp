// Number text: integers in every base, decimal numbers, and numbers written back.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "base/object/Error.h"
#include "base/string/NumberText.h"

using namespace peru;

namespace {

// Swallows CParseError alone: text that one parser refuses still goes on to the next, while an
// exception of another type leaves the harness and ends the run.
template <class F> void quietly(F&& f) {
    try {
        f();
    } catch (const CParseError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    // The remainder is 0 to 34, so the base is 2 to 36: byte 40 gives 2 + 5 = 7.
    int32_t base = 2 + in.byte() % 35;
    std::string bytes = in.rest();
    for (const String& text : {String(bytes.data(), static_cast<int32_t>(bytes.size())), String::fromUTF8(bytes)}) {
        int32_t count = 0;
        quietly([&] { parseDigits(text, &count, base); });
        quietly([&] { parseInt(text, base); });
        quietly([&] { parseIntPrefix(text, &count, base); });
        quietly([&] { parseSignedInt(text, base); });
        quietly([&] {
            double d = parseDoublePrefix(text, &count);
            // A parse that returns without raising must have used at least one character and no
            // more than the text has.
            if (count <= 0 || count > text->getLength()) {
                std::fprintf(stderr, "number: parseDoublePrefix counted %d of %d characters\n", count, text->getLength());
                std::abort();
            }
            toStdString(doubleToString(d));
        });
        quietly([&] {
            // Text that is no integer raises here, so the round trip is checked only for a parsed
            // value.
            int32_t v = parseSignedInt(text, 10);
            if (parseSignedInt(intToString(v), 10) != v)
                std::abort(); // written and read back, an integer stays itself
        });
        quietly([&] { parseDouble(text); });
    }
    return 0;
}
