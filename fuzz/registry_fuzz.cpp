// The registry file: whatever a file holds is read without harm, and a tree that was
// read is written so that it reads back the same.
#include <cstdio>
#include <cstdlib>

#include "base/win32/RegistryXml.h"

using namespace peru::win32::reg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    SKey root;
    if (!readRegistryXml(text, root))
        return 0;
    std::string written = writeRegistryXml(root);
    SKey back;
    if (!readRegistryXml(written, back) || writeRegistryXml(back) != written) {
        std::fprintf(stderr, "registry: a tree read from the input does not read back as written\n");
        std::abort();
    }
    return 0;
}
