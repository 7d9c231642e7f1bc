// Zipped skin animations of the player: an ".anm" archive gives its frames, or null, and
// nothing leaves the load.
#include <wx/filename.h>

#include "editor/media/PlayerSkinManager.h"
#include "FuzzFiles.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::writeFile("fuzz.anm", std::string(reinterpret_cast<const char*>(data), size));
    static peru::P<mpl::CSkinManager> skin =
        peru::makeObject<mpl::CSkinManager>(wxFileName::DirName(wxString::FromUTF8(vl_fuzz::folder().c_str())));
    std::unique_ptr<mpl::BitmapList> frames = skin->loadAnimation("fuzz.anm");
    (void)frames;
    return 0;
}
