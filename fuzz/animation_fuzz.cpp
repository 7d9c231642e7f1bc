// Frame animations of the skin: a ".anm" archive of numbered pictures loads into frames,
// or into none, and never harms the program.
#include <string>

#include <wx/filename.h>

#include "graphics/controls/Animation.h"
#include "FuzzFiles.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        vl_fuzz::writeFile("fuzz.anm", std::string(reinterpret_cast<const char*>(data), size));
    graphics::components::CAnimation animation(0);
    if (animation.load(wxFileName(wxString::FromUTF8(path.c_str())), wxSize(120, 120))) {
        do {
            (void)animation.getCurrentFrame();
        } while (animation.next());
    }
    (void)animation.getInterval();
    return 0;
}
