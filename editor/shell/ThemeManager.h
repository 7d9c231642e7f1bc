// The catalogue of the theme packages found in the program's themes folder
// and its sub-folders.
#pragma once

#include <functional>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/Theme.h"

namespace med {

class CThemeManager : public peru::CObject {
public:
    // Where each package that cannot be used is reported.
    using Reporter = std::function<void(const wxString& reason)>;

    // Over the services object's themes folder; reports go to its log
    // unless a reporter is given.
    CThemeManager();
    explicit CThemeManager(const wxFileName& folder, Reporter reporter = Reporter());

    // Rebuilds the catalogue. A package that cannot be read is reported and
    // left out; the others load.
    void load();
    int getThemeCount() const { return static_cast<int>(m_themes.size()); }
    peru::P<theme::CTheme> getTheme(int index) const { return m_themes.at(static_cast<size_t>(index)); }

private:
    bool useFolderOfServices() const { return !m_folder.IsOk(); }

    wxFileName m_folder;
    Reporter m_reporter;
    std::vector<peru::P<theme::CTheme>> m_themes;
};

// The services object's catalogue; null while it has none.
CThemeManager* getThemeManager();

// Gives the services object a catalogue made and loaded at its start-up.
void installThemeHooks();

}  // namespace med
