// Theme conversion: a theme's "theme.xml" and a job, both from the input (split at the
// first NUL byte), turn into content XML or into the engine's last error.
#include "engine/core/Error.h"
#include "engine/themes/Theme.h"
#include "FuzzFiles.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const std::string theme = in.part('\0');
    const std::string job = in.rest();
    const std::string path = vl_fuzz::writeFile("theme.xml", theme);
    peru::P<reelforge::CTheme> converter;
    try {
        converter = peru::makeObject<reelforge::CTheme>(path);
    } catch (const reelforge::CError&) {
        return 0;
    }
    converter->getName("en");
    if (const char* content = converter->convert(job.c_str(), nullptr, vl_fuzz::folder().c_str())) {
        volatile size_t length = std::strlen(content);
        (void)length;
    }
    return 0;
}
