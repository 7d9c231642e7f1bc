// The application's wx adaptations: a base of its wxApp subclass, traits
// that hand wx our standard paths, and standard paths that look for
// localized resources in the "lang" folder.
#pragma once

#include <wx/apptrait.h>
#include <wx/stdpaths.h>

namespace wxutil {

// A base of the application's wxApp subclass; no behaviour of its own.
class CAppBase {};

class CStandardPaths : public wxStandardPaths {
public:
    // Where the "lang" folder is; the application's services fill it in.
    // Without one, the folder beside wx's data folder.
    using LangFolderSource = wxString (*)();
    static void setLangFolderSource(LangFolderSource source);

    CStandardPaths() = default;
    // The "lang" folder plus the language, with a trailing separator; the
    // category does not matter.
    wxString GetLocalizedResourcesDir(const wxString& lang, ResourceCat category = ResourceCat_None) const override;
};

// Created by the application's CreateTraits; wx owns it.
class CAppTraits : public wxGUIAppTraits {
public:
    wxStandardPaths& GetStandardPaths() override { return m_paths; }

private:
    CStandardPaths m_paths;
};

// The folder "lang" beside the data folder, then the language, with a
// trailing separator.
wxString langFolderBeside(const wxString& dataDir, const wxString& lang);

// The program's data folder of that name ("lang", "skins", ...): under
// share/vistalume of the install prefix, else beside the program binary.
// Empty when neither exists.
wxString findProgramDataFolder(const wxString& name);

}  // namespace wxutil
