// A graphic document read and painted as the subtitle filter does it: the input is the
// document's XML (pictures and texts embedded as base64), read into a document and drawn
// over its content box into a small bitmap, and fitted into an icon.
#include <exception>
#include <memory>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicContainer.h"
#include "graphics/Painting.h"
#include "graphics/ResourceStores.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    wxInitAllImageHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLogNull quiet;
    wxMemoryInputStream input(data, size);
    wxXmlDocument xml;
    if (!xml.Load(input) || !xml.GetRoot()) return 0;
    auto store = peru::makeObject<graphics::CBase64Resources>();
    graphics::CGraphicDocument document;
    try {
        document.readXml(xml.GetRoot(), store.get());
    } catch (const std::exception&) {
        return 0;
    }
    const graphics::CRect2D box = document.getContentBox();
    std::unique_ptr<wxBitmap> frame(
        graphics::renderContainerToBitmap(&document, nullptr, graphics::CVector2D(48, 27), box, false));
    if (frame && frame->IsOk()) (void)frame->ConvertToImage();
    std::unique_ptr<wxBitmap> icon(graphics::renderContainerIcon(&document, graphics::CVector2D(16, 16)));
    return 0;
}
