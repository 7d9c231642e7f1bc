// Graphic documents and elements written to XML text through the base64
// resources, as a saved document holds them: for comparing states byte for byte.
#pragma once

#include <string>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicContainer.h"
#include "graphics/ResourceStores.h"

namespace vltest {

// The text of a document whose root element, named rootName, write fills.
template <class Write>
std::string xmlText(const char* rootName, Write write) {
    wxXmlDocument document;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, rootName);
    document.SetRoot(root);
    auto store = peru::makeObject<graphics::CBase64Resources>();
    write(root, store.get());
    wxMemoryOutputStream stream;
    if (!document.Save(stream)) return "(not saved)";
    std::string text(stream.GetLength(), '\0');
    stream.CopyTo(text.data(), text.size());
    return text;
}

// The container as a saved document would hold it.
inline std::string documentXml(graphics::CGraphicContainer& container) {
    return xmlText("graphic-document",
                   [&](wxXmlNode* root, graphics::CBase64Resources* store) { container.writeXml(root, store); });
}

// The element as a saved document of it alone would hold it.
inline std::string elementXml(graphics::CGraphicElement& element) {
    const peru::P<graphics::CGraphicDocument> alone = graphics::newGraphicDocument();
    alone->add(&element);
    const std::string text = documentXml(*alone);
    alone->removeAll();
    return text;
}

}  // namespace vltest
