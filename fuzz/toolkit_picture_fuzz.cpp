// Picture files a graphic document names, as wx decodes them with every image handler it
// has: the size check reads any bytes without harm, and what it lets through decodes
// within the picture size cap (a huge allocation is a finding of libFuzzer's limit).
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "graphics/ResourceStores.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    wxInitAllImageHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (graphics::declaresOversizedForToolkit(data, size)) return 0;
    wxLogNull quiet;
    wxMemoryInputStream stream(data, size);
    // wx's XPM decoder copies overlapping strings while it strips comments: a fault of its
    // own, which would hide what the check lets through.
    if (wxImage::FindHandler(wxBITMAP_TYPE_XPM)->CanRead(stream)) return 0;
    stream.SeekI(0);
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return 0;
}
