// The navigation script compiler: any text compiles to commands or fails with the
// compiler's own errors, in every domain.
#include "FuzzInput.h"
#include "dvd/nav/DVDVMCompiler.h"
#include "dvd/nav/NavErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    static const int32_t domains[] = {1, 2, 4, 8, -1};
    const int32_t domain = domains[in.byte() % 5];
    dms::CDVDVMCompiler compiler(in.rest(), domain);
    try {
        compiler.compile();
        if (compiler.getCommands().size() > 128) std::abort();
    } catch (const dms::CError&) {
    }
    return 0;
}
