// Graphic documents as the clipboard and theme packages carry them: an archive with the
// document's XML and its attachments is read into a document, or refused, and never
// harms the program.
#include <exception>

#include "graphics/Clipboard.h"
#include "graphics/GraphicContainer.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    graphics::CDataObjectGraphicDocument payload;
    payload.SetData(size, data);
    auto document = graphics::newGraphicDocument();
    try {
        payload.readDocument(document.get());
    } catch (const std::exception&) {
    }
    return 0;
}
