// Where the rich texts and pictures of elements are kept when a document is written: as base64
// text inside the element's XML node, or as entries of a zip archive that the node names.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/string.h>
#include <wx/zipstrm.h>

#include "base/object/Base.h"
#include "graphics/ResourceStore.h"

class wxFileName;
class wxRichTextBuffer;
class wxXmlNode;

namespace graphics {

// Whether a picture decoded with every image handler the toolkit has (wxBITMAP_TYPE_ANY)
// could declare more than kMaxPictureSide on a side, or no side at all: checked as each
// handler that takes the bytes reads them. Animated cursors, and bytes a handler of unknown
// format takes, count as too large.
bool declaresOversizedForToolkit(const unsigned char* data, size_t size);

// Every rich-text buffer the stores hand out is made here.
wxRichTextBuffer* newResourceRichTextBuffer();

// Standard alphabet, no "=" padding, no line breaks: n bytes give (8n + 5) / 6 characters.
std::string encodeResourceBase64(const unsigned char* bytes, size_t count);
// White space is skipped and trailing "=" accepted; false for any other character outside the
// alphabet.
bool decodeResourceBase64(const wxString& text, std::vector<unsigned char>& bytes);

// Numbers the entries of one zip archive, texts and pictures alike, from 0.
class CIdGenerator : public peru::CObject {
public:
    int next() { return m_nNext++; }

private:
    int m_nNext = 0;
};

// Both directions of the base64 form.
class CBase64Resources : public peru::CObject, public IResourceOutputStore, public IResourceInputStore {
public:
    CBase64Resources();
    ~CBase64Resources() override;

    // Pictures whose source file exists are not embedded, and are read from that file.
    void setSkipExistingFiles(bool skip) { m_bSkipExistingFiles = skip; }
    bool isSkipExistingFiles() const { return m_bSkipExistingFiles; }

    void writeRichText(wxXmlNode* parent, const wxString& name, const wxRichTextBuffer& buffer) override;
    void writeBitmap(wxXmlNode* parent, const wxString& name, const wxBitmap& bitmap,
                     const wxFileName& fileName) override;
    wxRichTextBuffer* readRichText(const wxXmlNode* node, const wxString& name) override;
    wxBitmap* readBitmap(const wxXmlNode* node, const wxString& name, wxFileName& fileName) override;
    wxBitmap* readBitmapOfType(const wxXmlNode* node, const wxString& name, wxBitmapType type,
                               wxFileName& fileName) override;

    // Appends a child named name holding the stream's bytes as one CDATA section.
    wxXmlNode* writeBase64Node(wxXmlNode* parent, const wxString& name, wxMemoryOutputStream& stream);
    // A stream over the decoded text of the child named name, or null. The stream reads from a
    // block the store keeps, so the store must outlive it; the caller deletes the stream.
    wxMemoryInputStream* openBase64Stream(const wxXmlNode* node, const wxString& name);

    // Pictures left out because they declare more than kMaxPictureSide on a side; the
    // reader of a document names it in the log when there are any.
    int getRefusedPictureCount() const { return m_nRefusedPictures; }

private:
    wxBitmap* loadFromFile(const wxFileName& fileName) const;
    wxBitmap* readEmbeddedBitmap(const wxXmlNode* node, const wxString& name, wxBitmapType type,
                                 wxFileName& fileName);

    std::vector<std::unique_ptr<std::vector<unsigned char>>> m_blocks;
    bool m_bSkipExistingFiles = false;
    mutable int m_nRefusedPictures = 0;
};

// Writes resources as entries of a zip archive; the node only names the entry.
class CZipResources : public peru::CObject, public IResourceOutputStore {
public:
    // The stream is borrowed and must outlive the store.
    explicit CZipResources(wxZipOutputStream& zip);

    // Pictures become PNG even without alpha.
    void setAlwaysPng(bool on) { m_bAlwaysPng = on; }
    bool isAlwaysPng() const { return m_bAlwaysPng; }

    void writeRichText(wxXmlNode* parent, const wxString& name, const wxRichTextBuffer& buffer) override;
    // The file name is not used: the archive always carries the picture.
    void writeBitmap(wxXmlNode* parent, const wxString& name, const wxBitmap& bitmap,
                     const wxFileName& fileName) override;

private:
    wxZipOutputStream& m_zip;
    CIdGenerator m_ids;
    bool m_bAlwaysPng = false;
};

// Reads zip archives: resources named by nodes, and plain entries.
//
// Archives come from files and the clipboard, so they are not trusted: an archive of more
// than kMaxEntries entries reads as empty, and an entry that inflates beyond kMaxEntrySize
// reads as nothing.
class CZipCatalogue : public peru::CObject, public IResourceInputStore {
public:
    static constexpr size_t kMaxEntries = 10000;
    static constexpr size_t kMaxEntrySize = 64u * 1024u * 1024u;

    // The stream is borrowed and must outlive the catalogue.
    explicit CZipCatalogue(wxZipInputStream& zip);
    ~CZipCatalogue() override;

    int getEntryCount();
    // index < getEntryCount().
    wxZipEntry* getEntry(int index);
    // Back-slashes in the name count as "/".
    wxZipEntry* findEntry(const wxString& name);
    bool openEntry(wxZipEntry* entry);
    bool openEntryByName(const wxString& name);
    // The rest of the open entry; false when it is larger than kMaxEntrySize or unreadable.
    bool readOpenEntry(std::vector<unsigned char>& bytes);
    // The whole entry of that name; false when it is missing, too large or unreadable.
    bool readEntry(const wxString& name, std::vector<unsigned char>& bytes);

    wxRichTextBuffer* readRichText(const wxXmlNode* node, const wxString& name) override;
    wxBitmap* readBitmap(const wxXmlNode* node, const wxString& name, wxFileName& fileName) override;
    // name is the entry name; the node is not used.
    wxBitmap* readBitmapOfType(const wxXmlNode* node, const wxString& name, wxBitmapType type,
                               wxFileName& fileName) override;
    // The picture in the open entry, scaled to fit into maximumSize when either side is 0 or
    // more; null when the name's extension is no picture type or the picture does not load.
    wxBitmap* loadBitmap(const wxString& entryName, const wxSize& maximumSize);

    static void scaleImageToFit(wxImage& image, const wxSize& maximumSize,
                                wxImageResizeQuality quality = wxIMAGE_QUALITY_HIGH);

    // As CBase64Resources::getRefusedPictureCount.
    int getRefusedPictureCount() const { return m_nRefusedPictures; }

private:
    void readEntries();

    wxZipInputStream& m_zip;
    bool m_bEntriesRead = false;
    std::map<wxString, wxZipEntry*> m_byName;
    std::vector<std::unique_ptr<wxZipEntry>> m_entries;
    int m_nRefusedPictures = 0;
};

// The log's words for pictures a store left out for their size ("2 pictures larger than ...").
wxString describeRefusedPictures(int count);

// "bmp", "jpg" and "png" in any case; wxBITMAP_TYPE_INVALID for anything else.
wxBitmapType bitmapTypeOfExtension(const wxString& extension);
// The type of a file name by its extension.
wxBitmapType resourceBitmapType(const wxString& name);

}  // namespace graphics
