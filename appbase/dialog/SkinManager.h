// The small bitmap cache of the shared dialogs: pictures below one image
// folder, loaded once and kept to process exit, and the language flags.
#pragma once

#include <map>
#include <memory>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"

namespace common::dialog::wx {

class CSkinManager : public peru::CObject {
public:
    static CSkinManager* getInstance();

    void setFolder(const wxFileName& folder) { m_folder = folder; }
    const wxFileName& getFolder() const { return m_folder; }
    // The picture of that file below the folder, owned by the manager; null
    // when no such file exists (asked again next time). A file that does
    // not decode gives a bitmap without an image.
    wxBitmap* getBitmap(const wxString& relativeName);
    // "flags/<code>.png", else "flags/unknown.png".
    wxBitmap* getFlagBitmap(const wxString& code);

private:
    wxFileName m_folder;
    std::map<wxString, std::unique_ptr<wxBitmap>> m_cache;
};

}  // namespace common::dialog::wx
