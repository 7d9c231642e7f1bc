// Plug-in descriptions: a transition or a filter item reads the bytes as its
// description file, or refuses them; whatever it took, the parameter set it
// hands out writes itself.
#include <string>

#include <wx/image.h>
#include <wx/xml/xml.h>

#include "editor/plugins/ExtraParams.h"
#include "editor/plugins/PluginItem.h"
#include "editor/shell/Error.h"
#include "FuzzFiles.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    wxInitAllImageHandlers();
    // A picture beside the description, for the icons that name it.
    wxImage picture(4, 4);
    picture.SaveFile(wxString::FromUTF8(vl_fuzz::folder() + "icon.png"), wxBITMAP_TYPE_PNG);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = vl_fuzz::writeFile("description.xml", std::string(reinterpret_cast<const char*>(data), size));
    const wxString name = wxString::FromUTF8(path.c_str());
    for (int kind = 0; kind < 2; ++kind) {
        peru::P<med::CPluginItem> item;
        if (kind == 0) item = peru::makeObject<med::CAnimationItem>();
        else item = peru::makeObject<med::CFilterItem>();
        try {
            item->loadDescription(name);
            wxXmlNode parent(wxXML_ELEMENT_NODE, "entry");
            item->createExtraParams()->writeXml(&parent);
        } catch (const med::IError&) {
        }
    }
    return 0;
}
