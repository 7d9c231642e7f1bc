// The player's skin: its pictures, loaded from the skin folder on first use
// and kept, and the frames of its zipped animations (".anm").
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

class wxXmlNode;

namespace mpl {

// A handle to one bitmap; owns it only when made so.
class CSkinManagerBitmap : public peru::CObject {
public:
    CSkinManagerBitmap(wxBitmap* bitmap, bool owns) : m_pBitmap(bitmap), m_bOwns(owns) {}
    ~CSkinManagerBitmap() override;
    CSkinManagerBitmap(const CSkinManagerBitmap&) = delete;
    CSkinManagerBitmap& operator=(const CSkinManagerBitmap&) = delete;

    // Null when the picture does not exist.
    wxBitmap* getBitmap() const { return m_pBitmap; }

private:
    wxBitmap* m_pBitmap;
    bool m_bOwns;
};

peru::P<CSkinManagerBitmap> createSkinBitmap(wxBitmap* bitmap, bool owns);

// A frame list: one entry per listed frame, null where it could not be read.
using BitmapList = std::vector<std::unique_ptr<wxBitmap>>;

class CSkinManager : public peru::CObject {
public:
    explicit CSkinManager(const wxFileName& skinFolder);
    ~CSkinManager() override = default;
    CSkinManager(const CSkinManager&) = delete;
    CSkinManager& operator=(const CSkinManager&) = delete;

    // Never fails: a missing file gives a handle without a bitmap, and is
    // looked for again at the next request. The bitmap stays in the cache.
    peru::P<CSkinManagerBitmap> getBitmap(const wxString& fileName);
    // The frames that "description.xml" of the archive lists as "image"
    // elements, in order; null without that entry or without the archive.
    std::unique_ptr<BitmapList> loadAnimation(const wxString& fileName);
    // Appends the node's element children of that name (every one when name
    // is empty).
    static void collectElements(const wxXmlNode* node, const wxString& name, std::vector<const wxXmlNode*>& list);

    wxFileName getSkinFolder() const { return m_folder; }

private:
    wxFileName m_folder;
    std::map<wxString, std::unique_ptr<wxBitmap>> m_cache;
};

}  // namespace mpl
