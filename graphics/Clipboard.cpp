// The clipboard exchange of graphic containers and its private payload.
#include "graphics/Clipboard.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"
#include "graphics/ResourceStores.h"

namespace graphics {

namespace {

// Closes the clipboard however the operation ends.
class CClipboardSession {
public:
    // Opening can fail, for example while the clipboard is already open, so callers must test
    // isOpen() before they touch it. The destructor closes only what this object opened.
    CClipboardSession() : m_bOpen(wxTheClipboard->Open()) {}
    ~CClipboardSession() {
        if (m_bOpen) wxTheClipboard->Close();
    }
    bool isOpen() const { return m_bOpen; }

private:
    bool m_bOpen;
};

// Filled by the first call of CClipboard::get() and kept until the process ends.
peru::P<CClipboard> g_pClipboard;

}  // namespace

// The static local is built on the first call, so the format does not depend on the order in which
// globals are initialized.
const wxDataFormat& graphicDocumentFormat() {
    static const wxDataFormat format("brindell.graphics.graphic-document");
    return format;
}

// --- CDataObjectGraphicDocument ---

CDataObjectGraphicDocument::CDataObjectGraphicDocument() : wxCustomDataObject(graphicDocumentFormat()) {}

// Writes the archive to memory first and then hands the bytes to the data object. The container
// stores its resources in the zip while it writes its XML, so the document entry can only be added
// once writeXml has returned.
void CDataObjectGraphicDocument::writeDocument(CGraphicContainer* container) {
    wxXmlDocument document;
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory);
        auto resources = peru::makeObject<CZipResources>(zip);
        resources->setAlwaysPng(true);
        // The document owns the root node after SetRoot and frees it.
        auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "project");
        document.SetRoot(root);
        container->writeXml(root, resources.get());
        zip.PutNextEntry(kDocumentEntry, wxDateTime::Now());
        document.Save(zip, 1);
        // Close writes the zip's central directory. Without it the bytes copied below would not
        // form a complete archive.
        zip.Close();
    }
    const size_t size = static_cast<size_t>(memory.GetLength());
    void* buffer = Alloc(size);
    std::memset(buffer, 0, size);
    memory.CopyTo(buffer, size);
    // TakeData passes ownership of the buffer to the data object, which is why it must come from
    // Alloc.
    TakeData(size, buffer);
}

// Unpacks the document entry, parses it and fills the container, with the catalogue supplying the
// resources the XML refers to. The zip stream and the memory below it must outlive the catalogue's
// use in readXml.
bool CDataObjectGraphicDocument::readDocument(CGraphicContainer* container) {
    if (GetSize() == 0 || !GetData()) return false;
    wxMemoryInputStream memory(GetData(), GetSize());
    // Foreign payloads are not trusted: the catalogue caps the entries, and
    // the toolkit's complaints about broken archives or XML stay quiet.
    wxLogNull quiet;
    wxZipInputStream zip(memory);
    auto catalogue = peru::makeObject<CZipCatalogue>(zip);
    std::vector<unsigned char> bytes;
    if (!catalogue->readEntry(kDocumentEntry, bytes)) return false;
    wxMemoryInputStream xmlStream(bytes.data(), bytes.size());
    wxXmlDocument document;
    if (!document.Load(xmlStream, "UTF-8") || !document.GetRoot()) return false;
    // beginUpdate and endUpdate must stay paired, so the exception is caught between them rather
    // than around both.
    container->beginUpdate();
    bool read = true;
    try {
        container->readXml(document.GetRoot(), catalogue.get());
    } catch (const std::exception&) {
        // An element no factory makes: what was read before it stays.
        read = false;
    }
    container->endUpdate();
    return read;
}

// --- CClipboard ---

CClipboard* CClipboard::get() {
    if (!g_pClipboard) g_pClipboard = peru::makeObject<CClipboard>();
    return g_pClipboard.get();
}

// Builds the composite in unique_ptrs, so an exception on the way leaks nothing. Add takes
// ownership of each part. Two images, or an image with a text, give the private format alone.
wxDataObjectComposite* CClipboard::createDataObject(CGraphicContainer* container) {
    auto composite = std::make_unique<wxDataObjectComposite>();
    if (container->getCount() == 1) {
        const peru::P<CGraphicElement> element = container->getElement(0);
        if (element->getType() == kGraphicImage) {
            const CGraphicImage* image = peru::cast<const CGraphicImage>(element);
            if (!image->isEmpty()) composite->Add(new wxBitmapDataObject(*image->getBitmap()));
        } else if (element->getType() == kGraphicText) {
            const CGraphicText* text = peru::cast<const CGraphicText>(element);
            if (!text->isEmpty()) {
                wxRichTextBuffer* buffer = text->getBuffer();
                composite->Add(new wxTextDataObject(buffer->GetTextForRange(buffer->GetOwnRange())));
            }
        }
    }
    auto document = std::make_unique<CDataObjectGraphicDocument>();
    document->writeDocument(container);
    composite->Add(document.release());
    return composite.release();
}

void CClipboard::copy(CGraphicContainer* container) {
    CClipboardSession session;
    if (!session.isOpen()) return;
    wxTheClipboard->Clear();
    // The clipboard takes over the composite here, so it must not be deleted.
    wxTheClipboard->SetData(createDataObject(container));
    // Without a clipboard manager (a bare X server) this keeps nothing
    // after exit; while the program runs its loop the data is served.
    wxTheClipboard->Flush();
}

// Opens a session of its own, so it must not be called while another one is held.
bool CClipboard::has(const wxDataFormat& format) {
    CClipboardSession session;
    return session.isOpen() && wxTheClipboard->IsSupported(format);
}

bool CClipboard::hasBitmap() { return has(wxDataFormat(wxDF_BITMAP)); }

// The two checks open and close the clipboard one after the other. The second runs only if the
// first finds nothing.
bool CClipboard::hasText() { return has(wxDataFormat(wxDF_UNICODETEXT)) || has(wxDataFormat(wxDF_TEXT)); }

bool CClipboard::hasGraphicDocument() { return has(graphicDocumentFormat()); }

wxBitmap CClipboard::getBitmap() {
    CClipboardSession session;
    if (!session.isOpen()) return wxNullBitmap;
    wxBitmapDataObject data;
    return wxTheClipboard->GetData(data) ? data.GetBitmap() : wxNullBitmap;
}

wxString CClipboard::getText() {
    CClipboardSession session;
    if (!session.isOpen()) return wxString();
    wxTextDataObject data;
    return wxTheClipboard->GetData(data) ? data.GetText() : wxString();
}

// Reads into a new document, so a payload that fails halfway is dropped with it and no existing
// document is touched.
peru::P<CGraphicDocument> CClipboard::pasteGraphicDocument() {
    CClipboardSession session;
    if (!session.isOpen()) return nullptr;
    CDataObjectGraphicDocument data;
    if (!wxTheClipboard->GetData(data)) return nullptr;
    peru::P<CGraphicDocument> document = newGraphicDocument();
    // A damaged payload gives null, so that paste falls back to bitmap or text.
    if (!data.readDocument(document.get())) return nullptr;
    return document;
}

void CGraphicContainer::copyToClipboard() { CClipboard::get()->copy(this); }

}  // namespace graphics
