// Where the shared dialogs (language flags and the like) find their pictures.
#include <wx/filename.h>

#include "appbase/dialog/SkinManager.h"
#include "editor/shell/RivazAdozezApp.h"

namespace med {

void setDialogSkinDirectory(const wxString& folder) {
    common::dialog::wx::CSkinManager::getInstance()->setFolder(wxFileName::DirName(folder));
}

}  // namespace med
