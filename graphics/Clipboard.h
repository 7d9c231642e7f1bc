// Graphic elements on the system clipboard: a private format carrying a
// whole container as a zip of its XML and resources, plus the plain bitmap
// or text of a lone image or text element for other programs.
#pragma once

#include <wx/bitmap.h>
#include <wx/dataobj.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace graphics {

class CGraphicContainer;
class CGraphicDocument;

// The private clipboard format.
const wxDataFormat& graphicDocumentFormat();

// The payload of the private format: a zip archive of the container's
// resources followed by "graphic-document.xml". Also an in-memory
// serializer of containers.
class CDataObjectGraphicDocument : public wxCustomDataObject {
public:
    static constexpr const char* kDocumentEntry = "graphic-document.xml";

    CDataObjectGraphicDocument();

    void writeDocument(CGraphicContainer* container);
    // False when the payload is no archive, lacks the document entry or its
    // XML does not load; the container is then left as it was.
    bool readDocument(CGraphicContainer* container);
};

class CClipboard : public peru::CObject {
public:
    // The process-wide instance (UI thread).
    static CClipboard* get();

    // What copy hands to the clipboard: bitmap or text for a lone non-empty
    // image or text element, then the private format. The caller owns it.
    static wxDataObjectComposite* createDataObject(CGraphicContainer* container);

    void copy(CGraphicContainer* container);
    bool hasBitmap();
    bool hasText();
    bool hasGraphicDocument();
    wxBitmap getBitmap();
    wxString getText();
    // Null when the clipboard offers no readable graphic document.
    peru::P<CGraphicDocument> pasteGraphicDocument();

private:
    bool has(const wxDataFormat& format);
};

}  // namespace graphics
