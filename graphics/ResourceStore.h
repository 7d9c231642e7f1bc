// Where the rich texts and pictures of elements go when a document is
// written, and come from when it is read.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

#include "base/object/Base.h"

class wxFileName;
class wxRichTextBuffer;
class wxXmlNode;

namespace graphics {

class IResourceStore : public virtual peru::IBase {};

class IResourceOutputStore : public virtual IResourceStore {
public:
    virtual void writeRichText(wxXmlNode* parent, const wxString& name, const wxRichTextBuffer& buffer) = 0;
    // fileName is the picture's source file.
    virtual void writeBitmap(wxXmlNode* parent, const wxString& name, const wxBitmap& bitmap,
                             const wxFileName& fileName) = 0;
};

// Answers are new objects the caller owns, or null.
class IResourceInputStore : public virtual IResourceStore {
public:
    virtual wxRichTextBuffer* readRichText(const wxXmlNode* node, const wxString& name) = 0;
    virtual wxBitmap* readBitmap(const wxXmlNode* node, const wxString& name, wxFileName& fileName) = 0;
    virtual wxBitmap* readBitmapOfType(const wxXmlNode* node, const wxString& name, wxBitmapType type,
                                       wxFileName& fileName) = 0;
};

}  // namespace graphics
