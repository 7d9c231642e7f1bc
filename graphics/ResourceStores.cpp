#include "graphics/ResourceStores.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextxml.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"
#include "imaging/PictureFile.h"

namespace graphics {

namespace {

// The rich-text XML form of wx 3.2: handler "XML", extension "xml", type 2. wx does not
// register it by itself.
wxRichTextFileHandler& richTextXmlHandler() {
    wxRichTextFileHandler* handler = wxRichTextBuffer::FindHandler(wxRICHTEXT_TYPE_XML);
    if (!handler) {
        handler = new wxRichTextXMLHandler("XML", "xml", wxRICHTEXT_TYPE_XML);
        wxRichTextBuffer::AddHandler(handler);
    }
    return *handler;
}

bool saveRichText(const wxRichTextBuffer& buffer, wxOutputStream& stream) {
    // The handler only reads the buffer, but wx declares it non-const.
    return richTextXmlHandler().SaveFile(const_cast<wxRichTextBuffer*>(&buffer), stream);
}

bool isHexDigit(wxUniChar c) {
    const unsigned int u = c.GetValue();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// wx reads a "#" colour two digits at a time without looking first, and knows only upper case
// digits; a colour name or other form goes through wxColour. False for what is no colour.
bool mendColour(wxString& value) {
    if (value.StartsWith("#")) {
        if (value.length() != 7) return false;
        for (size_t i = 1; i < value.length(); ++i)
            if (!isHexDigit(value[i])) return false;
        value.MakeUpper();
        return true;
    }
    return !value.empty() && wxColour().Set(value);
}

bool isColourAttribute(const wxString& name) { return name.EndsWith("color") || name.EndsWith("colour"); }

// Drops the colour attributes wx cannot read and upper-cases hex digits; whether anything
// changed. Walked without recursion: the nesting is the document's to choose.
bool mendColours(wxXmlNode* root) {
    bool changed = false;
    for (wxXmlNode* node = root; node;) {
        if (node->GetType() == wxXML_ELEMENT_NODE) {
            for (wxXmlAttribute* attribute = node->GetAttributes(); attribute;) {
                wxXmlAttribute* next = attribute->GetNext();
                if (isColourAttribute(attribute->GetName())) {
                    wxString value = attribute->GetValue();
                    if (!mendColour(value)) {
                        node->DeleteAttribute(attribute->GetName());
                        changed = true;
                    } else if (value != attribute->GetValue()) {
                        attribute->SetValue(value);
                        changed = true;
                    }
                }
                attribute = next;
            }
        }
        if (node->GetChildren()) {
            node = node->GetChildren();
            continue;
        }
        while (node && node != root && !node->GetNext()) node = node->GetParent();
        node = node && node != root ? node->GetNext() : nullptr;
    }
    return changed;
}

wxRichTextBuffer* loadRichText(wxInputStream& source) {
    wxMemoryOutputStream bytes;
    source.Read(bytes);
    const wxStreamBuffer& block = *bytes.GetOutputStreamBuffer();
    wxMemoryInputStream original(block.GetBufferStart(), size_t(bytes.GetLength()));
    // Only a text with a colour to mend is written anew; every other loads from its own bytes.
    wxMemoryOutputStream mended;
    wxInputStream* stream = &original;
    {
        wxXmlDocument document;
        wxLogNull quiet;
        if (document.Load(original, "UTF-8") && mendColours(document.GetRoot()) &&
            document.Save(mended, wxXML_NO_INDENTATION))
            stream = new wxMemoryInputStream(mended);
        original.SeekI(0);
    }
    std::unique_ptr<wxInputStream> owned(stream == &original ? nullptr : stream);
    auto* buffer = newResourceRichTextBuffer();
    if (!richTextXmlHandler().LoadFile(buffer, *stream)) {
        delete buffer;
        return nullptr;
    }
    // Laid out anew before it is first drawn.
    buffer->Invalidate(wxRICHTEXT_ALL);
    return buffer;
}

// wx registers only the BMP handler by itself.
void ensureImageHandlers() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
}

bool needsPng(const wxImage& image) { return image.HasAlpha() || image.HasMask(); }

// Whether the picture's header declares more than kMaxPictureSide on a side: wx allocates
// the whole picture from its header before it reads a pixel. A type wx guesses is checked
// as each format a document may hold.
bool declaresOversizedPicture(const unsigned char* data, size_t size, wxBitmapType type) {
    switch (type) {
        case wxBITMAP_TYPE_JPEG: return peru::gui::declaresOversizedPicture(FIF_JPEG, data, size);
        case wxBITMAP_TYPE_PNG: return peru::gui::declaresOversizedPicture(FIF_PNG, data, size);
        case wxBITMAP_TYPE_BMP: return peru::gui::declaresOversizedPicture(FIF_BMP, data, size);
        default:
            for (FREE_IMAGE_FORMAT format : {FIF_JPEG, FIF_PNG, FIF_BMP, FIF_GIF})
                if (peru::gui::declaresOversizedPicture(format, data, size)) return true;
            return false;
    }
}

// The sizes the toolkit's own decoders read, for the formats the checks of imaging/ do not
// know. Sides of zero or below count as too large too: the toolkit checks them with an
// assertion before it gives up.
bool sideOutOfRange(int64_t side) { return side <= 0 || side > int64_t(peru::gui::kMaxPictureSide); }
bool sidesOutOfRange(int64_t width, int64_t height) { return sideOutOfRange(width) || sideOutOfRange(height); }
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// A colour-mapped picture must bring its colour map: wx reads pixels through it unchecked.
bool tgaTooLarge(const unsigned char* d, size_t n) {
    if (n < 18 || sidesOutOfRange(le16(d + 12), le16(d + 14))) return true;
    const bool mapped = d[2] == 1 || d[2] == 9;
    const unsigned entryBits = d[7];
    return mapped && (d[1] != 1 || le16(d + 5) == 0 ||
                      (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32));
}

// The sides are unsigned there: a maximum below the minimum wraps round.
bool pcxTooLarge(const unsigned char* d, size_t n) {
    if (n < 128) return true;
    return sidesOutOfRange(int64_t(le16(d + 8)) - le16(d + 4) + 1, int64_t(le16(d + 10)) - le16(d + 6) + 1);
}

// The toolkit's text reader: an end of line is "\n", "\r" or both; words part at blanks,
// tabs and ends of line.
class CTextWalk {
public:
    CTextWalk(const unsigned char* data, size_t size) : m_pData(data), m_nSize(size) {}
    bool atEnd() const { return m_nAt >= m_nSize; }
    unsigned char peek() const { return m_pData[m_nAt]; }
    // wx reads a NUL as the end of its text, and the text as UTF-8: a header with either is
    // not read here.
    unsigned char next() {
        const unsigned char c = m_pData[m_nAt++];
        if (c == 0 || c >= 0x80) m_bUnread = true;
        return c;
    }
    bool unread() const { return m_bUnread; }
    void skipLine() {
        while (!atEnd()) {
            const unsigned char c = next();
            if (c == '\n') return;
            if (c == '\r') {
                if (!atEnd() && peek() == '\n') ++m_nAt;
                return;
            }
        }
    }
    void skipCommentLines() {
        while (!atEnd() && peek() == '#') skipLine();
    }
    // A word read as unsigned 32 bits the way strtoul and a cast read it: sign, digits up to
    // the first other character, saturated on overflow; 0 without digits.
    uint32_t word() {
        while (!atEnd() && isSeparator(peek())) ++m_nAt;
        std::string text;
        while (!atEnd() && !isSeparator(peek())) text += char(next());
        // The word's end is read with it.
        if (!atEnd()) {
            const unsigned char end = next();
            if (end == '\r' && !atEnd() && peek() == '\n') ++m_nAt;
        }
        size_t at = 0;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        uint64_t value = 0;
        bool overflow = false;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            value = value * 10 + unsigned(text[at] - '0');
            if (value > UINT32_MAX) overflow = true, value = UINT32_MAX;
        }
        if (overflow) return UINT32_MAX;
        return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
    }

private:
    static bool isSeparator(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    const unsigned char* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
    bool m_bUnread = false;
};

// The toolkit skips the rest of the "P6" line and reads the sides from the lines after it.
// It divides by the greatest sample value, so a zero there is refused as well.
bool pnmTooLarge(const unsigned char* d, size_t n) {
    CTextWalk text(d, n);
    text.skipCommentLines();
    // wx may find its "P" where a NUL ended a comment line early.
    if (text.atEnd() || text.next() != 'P' || text.atEnd()) return text.unread();
    const unsigned char kind = text.next();
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6') return text.unread();
    text.skipLine();
    text.skipCommentLines();
    const int32_t width = int32_t(text.word());
    const int32_t height = int32_t(text.word());
    text.skipCommentLines();
    const uint16_t greatest = uint16_t(text.word());
    return sidesOutOfRange(width, height) || greatest == 0 || text.unread();
}

// Every picture an icon directory names: a PNG, or a bitmap whose height counts the mask too.
bool icoTooLarge(const unsigned char* d, size_t n) {
    if (n < 6) return true;
    const size_t count = le16(d + 4);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        if (n < entry + 16) return true;
        const size_t at = le32(d + entry + 12);
        if (at >= n) continue;
        const unsigned char* p = d + at;
        const size_t left = n - at;
        if (left >= 8 && std::memcmp(p, "\x89PNG", 4) == 0) {
            if (peru::gui::declaresOversizedPicture(FIF_PNG, p, left)) return true;
        } else if (left >= 12 && le32(p) == 12) {
            if (sidesOutOfRange(le16(p + 4), le16(p + 6) / 2)) return true;
        } else if (left >= 12) {
            if (sidesOutOfRange(int32_t(le32(p + 4)), std::llabs(int32_t(le32(p + 8))) / 2)) return true;
        } else {
            return true;
        }
    }
    return false;
}

// The first quoted string outside comments gives "width height colours characters".
bool xpmTooLarge(const unsigned char* d, size_t n) {
    size_t at = 0;
    while (at < n && d[at] != '"') {
        if (d[at] == '/' && at + 1 < n && d[at + 1] == '*') {
            at += 2;
            while (at + 1 < n && !(d[at] == '*' && d[at + 1] == '/')) ++at;
            at += 2;
        } else {
            ++at;
        }
    }
    if (at >= n) return false;
    size_t end = at + 1;
    while (end < n && d[end] != '"') ++end;
    const std::string values(reinterpret_cast<const char*>(d + at + 1), end - at - 1);
    unsigned width = 0, height = 0, colours = 0, characters = 0;
    if (std::sscanf(values.c_str(), "%u %u %u %u", &width, &height, &colours, &characters) != 4) return false;
    return sidesOutOfRange(width, height);
}

// libtiff's header of the first directory, through FreeImage; a TIFF it cannot read is
// refused.
bool tiffTooLarge(const unsigned char* d, size_t n) {
    if (n > size_t(UINT32_MAX)) return true;
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<unsigned char*>(d), DWORD(n));
    if (!memory) return true;
    FIBITMAP* header = FreeImage_LoadFromMemory(FIF_TIFF, memory, FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(memory);
    if (!header) return true;
    const bool oversized = sidesOutOfRange(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
    FreeImage_Unload(header);
    return oversized;
}

bool toolkitFormatTooLarge(wxBitmapType type, const unsigned char* data, size_t size) {
    switch (type) {
        case wxBITMAP_TYPE_BMP: return peru::gui::declaresOversizedPicture(FIF_BMP, data, size);
        case wxBITMAP_TYPE_PNG: return peru::gui::declaresOversizedPicture(FIF_PNG, data, size);
        case wxBITMAP_TYPE_JPEG: return peru::gui::declaresOversizedPicture(FIF_JPEG, data, size);
        case wxBITMAP_TYPE_GIF: return peru::gui::declaresOversizedPicture(FIF_GIF, data, size);
        case wxBITMAP_TYPE_IFF: return peru::gui::declaresOversizedPicture(FIF_IFF, data, size);
        case wxBITMAP_TYPE_TGA: return tgaTooLarge(data, size);
        case wxBITMAP_TYPE_PCX: return pcxTooLarge(data, size);
        case wxBITMAP_TYPE_PNM: return pnmTooLarge(data, size);
        case wxBITMAP_TYPE_ICO: case wxBITMAP_TYPE_CUR: return icoTooLarge(data, size);
        case wxBITMAP_TYPE_XPM: return xpmTooLarge(data, size);
        case wxBITMAP_TYPE_TIFF: return tiffTooLarge(data, size);
        // wx's animated cursor decoder takes its frame and step counts and the index of the
        // frame it hands out from the file unchecked; how far it reads depends on where each
        // icon it decodes leaves the stream, so no header check can follow it.
        case wxBITMAP_TYPE_ANI:
        default: return true;
    }
}

// Such a picture is missing from its document, as an unreadable one is, and counted.
wxBitmap* loadImage(const unsigned char* data, size_t size, wxBitmapType type, int& refused) {
    if (declaresOversizedPicture(data, size, type)) {
        ++refused;
        return nullptr;
    }
    ensureImageHandlers();
    wxMemoryInputStream stream(data, size);
    wxImage image;
    {
        // A damaged picture is an ordinary failure here, not a message box.
        wxLogNull quiet;
        if (!image.LoadFile(stream, type) || !image.IsOk()) return nullptr;
    }
    return new wxBitmap(image);
}

// The first text or CDATA child that is more than the indentation of a saved document.
wxString entryText(const wxXmlNode* child) {
    for (const wxXmlNode* n = child->GetChildren(); n; n = n->GetNext()) {
        if (n->GetType() != wxXML_TEXT_NODE && n->GetType() != wxXML_CDATA_SECTION_NODE) continue;
        if (!n->GetContent().Strip(wxString::both).empty()) return n->GetContent();
    }
    return wxString();
}

int base64Value(wxUniChar c) {
    const unsigned int u = c.GetValue();
    if (u >= 'A' && u <= 'Z') return int(u - 'A');
    if (u >= 'a' && u <= 'z') return int(u - 'a') + 26;
    if (u >= '0' && u <= '9') return int(u - '0') + 52;
    if (u == '+') return 62;
    if (u == '/') return 63;
    return -1;
}

bool isBase64Space(wxUniChar c) {
    const unsigned int u = c.GetValue();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

}  // namespace

bool declaresOversizedForToolkit(const unsigned char* data, size_t size) {
    // Any handler that takes the bytes may decode them: the toolkit tries the next when one fails.
    wxMemoryInputStream stream(data, size);
    for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
        auto* handler = static_cast<wxImageHandler*>(node->GetData());
        stream.SeekI(0);
        if (!handler->CanRead(stream)) continue;
        if (toolkitFormatTooLarge(handler->GetType(), data, size)) return true;
    }
    return false;
}

wxString describeRefusedPictures(int count) {
    return wxString::Format("%d %s larger than %u pixels on a side left out", count,
                            count == 1 ? "picture" : "pictures", unsigned(peru::gui::kMaxPictureSide));
}

wxRichTextBuffer* newResourceRichTextBuffer() { return CSkinManager::getInstance()->createRichTextBuffer(nullptr); }

wxBitmapType resourceBitmapType(const wxString& name) {
    if (name.Find('.') == wxNOT_FOUND) return wxBITMAP_TYPE_INVALID;
    return bitmapTypeOfExtension(name.AfterLast('.'));
}

wxBitmapType bitmapTypeOfExtension(const wxString& extension) {
    if (extension.IsSameAs("bmp", false)) return wxBITMAP_TYPE_BMP;
    if (extension.IsSameAs("jpg", false)) return wxBITMAP_TYPE_JPEG;
    if (extension.IsSameAs("png", false)) return wxBITMAP_TYPE_PNG;
    return wxBITMAP_TYPE_INVALID;
}

// --- base64 ---

std::string encodeResourceBase64(const unsigned char* bytes, size_t count) {
    if (count > size_t(INT32_MAX)) return std::string();
    char* text = wxutil::base64Encode(bytes, static_cast<int>(count));
    if (!text) return std::string();
    std::string result(text);
    std::free(text);
    return result;
}

bool decodeResourceBase64(const wxString& text, std::vector<unsigned char>& bytes) {
    bytes.clear();
    bytes.reserve(text.length() * 6 / 8 + 1);
    unsigned int group = 0;
    int filled = 0;
    bool padding = false;
    for (const wxUniChar c : text) {
        if (isBase64Space(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int value = base64Value(c);
        // Only white space and "=" may follow the padding.
        if (value < 0 || padding) return false;
        group = (group << 6) | unsigned(value);
        if (++filled == 4) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
            filled = 0;
        }
    }
    // A last group of two or three characters carries one or two bytes; a single character
    // carries no whole byte.
    if (filled == 2) {
        bytes.push_back(static_cast<unsigned char>(group >> 4));
    } else if (filled == 3) {
        bytes.push_back(static_cast<unsigned char>(group >> 10));
        bytes.push_back(static_cast<unsigned char>(group >> 2));
    }
    return true;
}

// --- CBase64Resources ---

CBase64Resources::CBase64Resources() = default;
CBase64Resources::~CBase64Resources() = default;

wxXmlNode* CBase64Resources::writeBase64Node(wxXmlNode* parent, const wxString& name, wxMemoryOutputStream& stream) {
    wxXmlNode* child = addXmlChild(parent, name);
    const size_t size = static_cast<size_t>(stream.GetLength());
    std::vector<unsigned char> bytes(size, 0);
    if (size > 0) stream.CopyTo(bytes.data(), size);
    const std::string text = encodeResourceBase64(bytes.data(), bytes.size());
    // A CDATA node's name is not saved: the text is its content.
    addCDataChild(child, wxString())->SetContent(wxString::FromAscii(text.c_str()));
    return child;
}

void CBase64Resources::writeRichText(wxXmlNode* parent, const wxString& name, const wxRichTextBuffer& buffer) {
    wxMemoryOutputStream stream;
    saveRichText(buffer, stream);
    writeBase64Node(parent, name, stream);
}

void CBase64Resources::writeBitmap(wxXmlNode* parent, const wxString& name, const wxBitmap& bitmap,
                                   const wxFileName& fileName) {
    if (m_bSkipExistingFiles && fileName.IsOk() && fileName.FileExists()) return;
    // No picture: no resource, as when reading.
    if (!bitmap.IsOk()) return;
    ensureImageHandlers();
    const wxImage image = bitmap.ConvertToImage();
    const bool png = needsPng(image);
    wxMemoryOutputStream stream;
    image.SaveFile(stream, png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG);
    wxXmlNode* child = writeBase64Node(parent, name, stream);
    setAttributeString(child, "extension", png ? "png" : "jpg");
}

wxMemoryInputStream* CBase64Resources::openBase64Stream(const wxXmlNode* node, const wxString& name) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return nullptr;
    wxString text = entryText(child);
    text.Trim(true);
    if (text.empty()) return nullptr;
    auto block = std::make_unique<std::vector<unsigned char>>();
    if (!decodeResourceBase64(text, *block)) return nullptr;
    // Keeps one spare byte, so that even an empty block has an address to stream from.
    block->push_back(0);
    auto* stream = new wxMemoryInputStream(block->data(), block->size() - 1);
    m_blocks.push_back(std::move(block));
    return stream;
}

wxRichTextBuffer* CBase64Resources::readRichText(const wxXmlNode* node, const wxString& name) {
    std::unique_ptr<wxMemoryInputStream> stream(openBase64Stream(node, name));
    if (!stream) return nullptr;
    return loadRichText(*stream);
}

wxBitmap* CBase64Resources::loadFromFile(const wxFileName& fileName) const {
    ensureImageHandlers();
    wxImage image;
    wxLogNull quiet;
    if (!fileName.FileExists()) return nullptr;
    const std::string path = fileName.GetFullPath().utf8_string();
    std::vector<unsigned char> bytes;
    if (!peru::gui::readFileBytes(path, bytes)) return nullptr;
    if (peru::gui::declaresOversizedPicture(FreeImage_GetFileType(path.c_str(), 0), path) ||
        declaresOversizedForToolkit(bytes.data(), bytes.size())) {
        ++m_nRefusedPictures;
        return nullptr;
    }
    // Decoded from the bytes just checked.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk()) return nullptr;
    return new wxBitmap(image);
}

wxBitmap* CBase64Resources::readBitmap(const wxXmlNode* node, const wxString& name, wxFileName& fileName) {
    // With skipping on the picture comes from its file; when that has gone, the node may
    // still carry the picture itself.
    if (m_bSkipExistingFiles && fileName.IsOk()) {
        if (wxBitmap* bitmap = loadFromFile(fileName)) return bitmap;
    }
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return nullptr;
    wxString extension;
    getAttributeString(child, "extension", extension);
    const wxBitmapType type = bitmapTypeOfExtension(extension);
    if (type == wxBITMAP_TYPE_INVALID) return nullptr;
    return readEmbeddedBitmap(node, name, type, fileName);
}

wxBitmap* CBase64Resources::readBitmapOfType(const wxXmlNode* node, const wxString& name, wxBitmapType type,
                                             wxFileName& fileName) {
    if (m_bSkipExistingFiles && fileName.IsOk()) {
        if (wxBitmap* bitmap = loadFromFile(fileName)) return bitmap;
    }
    return readEmbeddedBitmap(node, name, type, fileName);
}

wxBitmap* CBase64Resources::readEmbeddedBitmap(const wxXmlNode* node, const wxString& name, wxBitmapType type,
                                               wxFileName& fileName) {
    std::unique_ptr<wxMemoryInputStream> stream(openBase64Stream(node, name));
    if (!stream) return nullptr;
    std::vector<unsigned char> bytes(stream->GetSize());
    if (!bytes.empty()) stream->Read(bytes.data(), bytes.size());
    stream.reset();
    wxBitmap* bitmap = loadImage(bytes.data(), bytes.size(), type, m_nRefusedPictures);
    fileName.Clear();
    return bitmap;
}

// --- CZipResources ---

CZipResources::CZipResources(wxZipOutputStream& zip) : m_zip(zip) {}

void CZipResources::writeRichText(wxXmlNode* parent, const wxString& name, const wxRichTextBuffer& buffer) {
    const wxString entryName = wxString::Format("text%d.xml", m_ids.next());
    m_zip.PutNextEntry(entryName, wxDateTime::Now());
    wxXmlNode* child = addXmlChild(parent, name);
    setAttributeString(child, "name", entryName);
    saveRichText(buffer, m_zip);
}

void CZipResources::writeBitmap(wxXmlNode* parent, const wxString& name, const wxBitmap& bitmap,
                                const wxFileName&) {
    if (!bitmap.IsOk()) return;
    ensureImageHandlers();
    const wxImage image = bitmap.ConvertToImage();
    const int id = m_ids.next();
    const bool png = m_bAlwaysPng || needsPng(image);
    const wxString entryName = wxString::Format("image%d.%s", id, png ? "png" : "jpg");
    m_zip.PutNextEntry(entryName, wxDateTime::Now());
    wxXmlNode* child = addXmlChild(parent, name);
    setAttributeString(child, "name", entryName);
    image.SaveFile(m_zip, png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG);
}

// --- CZipCatalogue ---

CZipCatalogue::CZipCatalogue(wxZipInputStream& zip) : m_zip(zip) {}

CZipCatalogue::~CZipCatalogue() = default;

void CZipCatalogue::readEntries() {
    if (m_bEntriesRead) return;
    m_bEntriesRead = true;
    while (wxZipEntry* entry = m_zip.GetNextEntry()) {
        m_entries.emplace_back(entry);
        m_byName[entry->GetInternalName()] = entry;
        if (m_entries.size() > kMaxEntries) {
            m_byName.clear();
            m_entries.clear();
            return;
        }
    }
}

int CZipCatalogue::getEntryCount() {
    readEntries();
    return static_cast<int>(m_entries.size());
}

wxZipEntry* CZipCatalogue::getEntry(int index) {
    readEntries();
    return m_entries.at(static_cast<size_t>(index)).get();
}

wxZipEntry* CZipCatalogue::findEntry(const wxString& name) {
    readEntries();
    wxString path = name;
    path.Replace("\\", "/");
    const auto found = m_byName.find(wxZipEntry::GetInternalName(path, wxPATH_UNIX));
    return found == m_byName.end() ? nullptr : found->second;
}

bool CZipCatalogue::openEntry(wxZipEntry* entry) {
    if (!entry) return false;
    readEntries();
    if (entry->GetSize() != wxInvalidOffset && entry->GetSize() > wxFileOffset(kMaxEntrySize)) return false;
    return m_zip.OpenEntry(*entry);
}

bool CZipCatalogue::openEntryByName(const wxString& name) { return openEntry(findEntry(name)); }

bool CZipCatalogue::readOpenEntry(std::vector<unsigned char>& bytes) {
    bytes.clear();
    unsigned char buffer[65536];
    // The sizes in the archive may lie; only what really inflates counts.
    for (;;) {
        m_zip.Read(buffer, sizeof buffer);
        const size_t got = m_zip.LastRead();
        if (got == 0) break;
        if (bytes.size() + got > kMaxEntrySize) {
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const wxStreamError state = m_zip.GetLastError();
    if (state != wxSTREAM_NO_ERROR && state != wxSTREAM_EOF) {
        bytes.clear();
        return false;
    }
    return true;
}

bool CZipCatalogue::readEntry(const wxString& name, std::vector<unsigned char>& bytes) {
    bytes.clear();
    return openEntryByName(name) && readOpenEntry(bytes);
}

wxRichTextBuffer* CZipCatalogue::readRichText(const wxXmlNode* node, const wxString& name) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return nullptr;
    wxString entryName;
    getAttributeString(child, "name", entryName);
    std::vector<unsigned char> bytes;
    if (!readEntry(entryName, bytes)) return nullptr;
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    return loadRichText(stream);
}

wxBitmap* CZipCatalogue::readBitmap(const wxXmlNode* node, const wxString& name, wxFileName& fileName) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return nullptr;
    fileName.Clear();
    wxString entryName;
    getAttributeString(child, "name", entryName);
    const wxBitmapType type = resourceBitmapType(entryName);
    if (type == wxBITMAP_TYPE_INVALID) return nullptr;
    return readBitmapOfType(node, entryName, type, fileName);
}

wxBitmap* CZipCatalogue::readBitmapOfType(const wxXmlNode*, const wxString& name, wxBitmapType type,
                                          wxFileName& fileName) {
    if (!openEntryByName(name)) return nullptr;
    fileName.Clear();
    std::vector<unsigned char> bytes;
    if (!readOpenEntry(bytes)) return nullptr;
    return loadImage(bytes.data(), bytes.size(), type, m_nRefusedPictures);
}

wxBitmap* CZipCatalogue::loadBitmap(const wxString& entryName, const wxSize& maximumSize) {
    const wxBitmapType type = resourceBitmapType(entryName);
    if (type == wxBITMAP_TYPE_INVALID) return nullptr;
    std::vector<unsigned char> bytes;
    if (!readOpenEntry(bytes)) return nullptr;
    std::unique_ptr<wxBitmap> bitmap(loadImage(bytes.data(), bytes.size(), type, m_nRefusedPictures));
    if (!bitmap) return nullptr;
    if (maximumSize.GetWidth() >= 0 || maximumSize.GetHeight() >= 0) {
        wxImage image = bitmap->ConvertToImage();
        scaleImageToFit(image, maximumSize);
        return new wxBitmap(image);
    }
    return bitmap.release();
}

void CZipCatalogue::scaleImageToFit(wxImage& image, const wxSize& maximumSize, wxImageResizeQuality quality) {
    if (!image.IsOk() || image.GetHeight() <= 0) return;
    const double aspect = double(image.GetWidth()) / image.GetHeight();
    const double maxWidth = maximumSize.GetWidth();
    const double maxHeight = maximumSize.GetHeight();
    double width, height;
    if (maxHeight < maxWidth / aspect) {
        width = aspect * maxHeight;
        height = maxHeight;
    } else {
        width = maxWidth;
        height = maxWidth / aspect;
    }
    // wx cannot make an image without pixels.
    const int newWidth = std::max(1, static_cast<int>(width + 0.5));
    const int newHeight = std::max(1, static_cast<int>(height + 0.5));
    image.Rescale(newWidth, newHeight, quality);
}

}  // namespace graphics
