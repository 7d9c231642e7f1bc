/*
 * Works out the folders for localized resources and program data. GetLocalizedResourcesDir asks
 * the registered source for the "lang" folder and otherwise derives it from wx's data folder,
 * while findProgramDataFolder probes the disk around the executable.
 */
#include "appbase/wxutil/AppBase.h"

#include <atomic>

#include <wx/filename.h>

namespace wxutil {

namespace {
std::atomic<CStandardPaths::LangFolderSource> g_langFolderSource{nullptr};
}

void CStandardPaths::setLangFolderSource(LangFolderSource source) { g_langFolderSource = source; }

wxString langFolderBeside(const wxString& dataDir, const wxString& lang) {
    // With "/usr/share/app" and "de" the result is "/usr/share/lang/de/". Nothing checks that the
    // folder exists.
    wxFileName folder = wxFileName::DirName(dataDir);
    // A data folder at the root has no last folder to remove.
    if (folder.GetDirCount() > 0) folder.RemoveLastDir();
    folder.AppendDir("lang");
    folder.AppendDir(lang);
    return folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

wxString CStandardPaths::GetLocalizedResourcesDir(const wxString& lang, ResourceCat) const {
    // The pointer is loaded once, so the function tested is the one called even if another thread
    // changes the source meanwhile.
    if (LangFolderSource source = g_langFolderSource.load()) {
        wxFileName folder = wxFileName::DirName(source());
        folder.AppendDir(lang);
        return folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    }
    return langFolderBeside(GetDataDir(), lang);
}

wxString findProgramDataFolder(const wxString& name) {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    wxFileName shared = wxFileName::DirName(program.GetPath());
    shared.RemoveLastDir();
    shared.AppendDir("share");
    shared.AppendDir("vistalume");
    shared.AppendDir(name);
    // For "/usr/bin/app" and "skins", "/usr/share/vistalume/skins/" is tried first, then
    // "/usr/bin/skins/".
    if (shared.DirExists()) return shared.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    wxFileName beside = wxFileName::DirName(program.GetPath());
    beside.AppendDir(name);
    if (beside.DirExists()) return beside.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    return wxString();
}

}  // namespace wxutil
