// The GL stand-in's look at a pixel program's text: whether every write of its colour
// output has alpha one. Any bytes are a program's text.
#include <string>

#include "Programs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)gpu9::detail::writesOpaqueColour(text);
    return 0;
}
