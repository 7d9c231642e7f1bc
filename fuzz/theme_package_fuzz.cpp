// Theme packages of the editor: a ".medtheme" archive loads, or is refused, and a
// document reader's error is the only thing that may leave the load.
#include <exception>

#include <wx/filename.h>

#include "editor/shell/Theme.h"
#include "FuzzFiles.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        vl_fuzz::writeFile("fuzz.medtheme", std::string(reinterpret_cast<const char*>(data), size));
    med::theme::CTheme theme;
    try {
        theme.load(wxFileName(wxString::FromUTF8(path.c_str())));
    } catch (const std::exception&) {
    }
    return 0;
}
