// Format strings (from language packs): the first line is the format, the rest picks the
// arguments pushed, one kind and value at a time.
#include "FuzzInput.h"
#include "base/object/Error.h"
#include "base/string/StringFormat.h"

using namespace peru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    String format = String::fromUTF8(in.part());
    try {
        CStringFormat f(format);
        for (int i = 0; i < 16 && !in.empty(); ++i) {
            switch (in.byte() % 5) {
            case 0: f.pushInt(in.number<int64_t>(), true); break;
            case 1: f.pushInt(in.number<uint32_t>(), false); break;
            case 2: f.pushDouble(in.number<double>()); break;
            case 3: f.pushChar(in.number<uint32_t>()); break;
            case 4: f.pushString(String::fromUTF8(in.part('\0'))); break;
            }
        }
        toStdString(f.toString());
    } catch (const CException&) {
    }
    return 0;
}
