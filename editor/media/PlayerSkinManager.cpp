/*
 * Serves the player's pictures from the skin folder in two ways. Single pictures are decoded into
 * a cache keyed by file name, and callers get handles that do not own the bitmap, so the manager
 * must outlive their use. Animations are not cached: each load opens the archive twice, first for
 * its description and then for the frames listed there, and the caller owns the result.
 */
#include "editor/media/PlayerSkinManager.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "graphics/ResourceStores.h"

namespace mpl {

CSkinManagerBitmap::~CSkinManagerBitmap() {
    if (m_bOwns) delete m_pBitmap;
}

peru::P<CSkinManagerBitmap> createSkinBitmap(wxBitmap* bitmap, bool owns) {
    return peru::makeObject<CSkinManagerBitmap>(bitmap, owns);
}

CSkinManager::CSkinManager(const wxFileName& skinFolder) : m_folder(skinFolder) {
    // Once: wx reports every handler added twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
}

peru::P<CSkinManagerBitmap> CSkinManager::getBitmap(const wxString& fileName) {
    // A new name gets a null entry here. Map elements do not move as the cache grows, so bitmap
    // pointers handed out earlier stay valid.
    std::unique_ptr<wxBitmap>& cached = m_cache[fileName];
    if (!cached) {
        const wxFileName file(m_folder.GetFullPath(), fileName);
        // Kept even when it does not decode: each file is read once.
        if (file.FileExists()) cached = std::make_unique<wxBitmap>(file.GetFullPath(), wxBITMAP_TYPE_ANY);
    }
    return createSkinBitmap(cached.get(), false);
}

// Looks at direct children only, and adds to the list without clearing it.
void CSkinManager::collectElements(const wxXmlNode* node, const wxString& name, std::vector<const wxXmlNode*>& list) {
    if (!node) return;
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && (name.empty() || child->GetName() == name)) list.push_back(child);
    }
}

std::unique_ptr<BitmapList> CSkinManager::loadAnimation(const wxString& fileName) {
    wxFileName path(m_folder);
    // Replaces only the name part of the path, so the skin folder must have been given as a
    // directory; otherwise its last part would be lost.
    path.SetFullName(fileName);
    if (!path.FileExists()) return nullptr;
    // A broken archive answers null; it is no message for the user.
    wxLogNull quiet;

    wxXmlDocument description;
    {
        wxFileInputStream file(path.GetFullPath());
        if (!file.IsOk()) return nullptr;
        wxZipInputStream zip(file, wxConvLocal);
        const wxString wanted = wxZipEntry::GetInternalName("description.xml");
        bool found = false;
        // GetNextEntry also opens the entry, so after the break the stream stands at the
        // description's data and Load reads just that entry.
        while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()}) {
            if (entry->GetInternalName() == wanted) {
                found = true;
                break;
            }
        }
        if (!found) return nullptr;
        if (!description.Load(zip, "UTF-8") || !description.GetRoot()) return nullptr;
    }
    std::vector<const wxXmlNode*> images;
    collectElements(description.GetRoot(), "image", images);

    auto frames = std::make_unique<BitmapList>();
    // The first stream has already moved past entries, so the frames are read through a fresh one
    // that starts at the beginning.
    wxFileInputStream file(path.GetFullPath());
    wxZipInputStream zip(file, wxConvLocal);
    peru::P<graphics::CZipCatalogue> catalogue = peru::makeObject<graphics::CZipCatalogue>(zip);
    for (const wxXmlNode* image : images) {
        wxFileName frameName;
        frames->emplace_back(catalogue->readBitmap(image, "image", frameName));
    }
    return frames;
}

}  // namespace mpl
