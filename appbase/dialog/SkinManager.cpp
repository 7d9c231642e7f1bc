/*
 * Loads pictures from one folder on first request and answers later requests for the same relative
 * name from a map that owns the bitmaps.
 */
#include "appbase/dialog/SkinManager.h"

#include <wx/image.h>
#include <wx/log.h>

#include "base/object/Singleton.h"

namespace common::dialog::wx {

namespace {

peru::P<CSkinManager> createDialogSkinManager() { return peru::makeObject<CSkinManager>(); }

// Kept to process exit: its bitmaps must not be freed after the toolkit has gone.
using DialogSkinSingleton = peru::TSingleton<CSkinManager, &createDialogSkinManager, peru::kKeptToExit>;

}  // namespace

CSkinManager* CSkinManager::getInstance() { return DialogSkinSingleton::get(); }

// The key is the relative name alone, so pictures already loaded stay as they are when the folder
// changes.
wxBitmap* CSkinManager::getBitmap(const wxString& relativeName) {
    const auto found = m_cache.find(relativeName);
    if (found != m_cache.end() && found->second) return found->second.get();
    wxFileName path(m_folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + relativeName);
    if (!path.FileExists()) return nullptr;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    auto bitmap = std::make_unique<wxBitmap>();
    {
        // Silences wxWidgets' own error messages for a file that does not decode, until the block
        // ends.
        wxLogNull quiet;
        bitmap->LoadFile(path.GetFullPath(), wxBITMAP_TYPE_ANY);
    }
    // Taken before the move, which leaves the unique_ptr empty.
    wxBitmap* answer = bitmap.get();
    m_cache[relativeName] = std::move(bitmap);
    return answer;
}

wxBitmap* CSkinManager::getFlagBitmap(const wxString& code) {
    if (wxBitmap* flag = getBitmap("flags/" + code + ".png")) return flag;
    return getBitmap("flags/unknown.png");
}

}  // namespace common::dialog::wx
