/*
 * Builds the list of usable themes by searching a folder for packages and loading them one at a
 * time. Failures, whether a false from load or an exception, become a text for the reporter and
 * the search goes on. The hooks at the end tie this to the services object, which has to make the
 * catalogue before it can load it.
 */
#include "editor/shell/ThemeManager.h"

#include <exception>

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/log.h>

#include "appbase/wxutil/StringConversion.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Error.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "graphics/ResourceStores.h"

namespace med {

namespace {

// Rethrows the exception being handled to find its type, so it may be called from inside a catch
// block and nowhere else; with no active exception, throw ends the program.
wxString describeCurrentError() {
    try {
        throw;
    } catch (const wxutil::CWXError& e) {
        return e.getMessage();
    } catch (const peru::CException& e) {
        return wxutil::toWxString(e.getText());
    } catch (const IError& e) {
        return wxString::FromUTF8(e.getString() ? e.getString() : "");
    } catch (const std::exception& e) {
        return wxString::FromUTF8(e.what());
    } catch (...) {
        return "unknown error";
    }
}

void reportToServicesLog(const wxString& reason) {
    if (CRivazAdozezApp* services = CRivazAdozezApp::getInstance()) services->logException(reason);
}

}  // namespace

// m_folder stays unset, which makes load ask the services object for the themes folder on each
// call.
CThemeManager::CThemeManager() : m_reporter(&reportToServicesLog) {}

CThemeManager::CThemeManager(const wxFileName& folder, Reporter reporter)
    : m_folder(folder), m_reporter(reporter ? std::move(reporter) : Reporter(&reportToServicesLog)) {}

void CThemeManager::load() {
    // Themes already handed out live on through their own pointers, but indexes from before this
    // call no longer hold.
    m_themes.clear();
    const wxFileName folder = useFolderOfServices() ? CRivazAdozezApp::getInstance()->getThemesDir() : m_folder;
    wxArrayString files;
    if (folder.DirExists()) {
        wxLogNull quiet;
        wxDir::GetAllFiles(folder.GetFullPath(), &files, "*.medtheme");
    }
    for (const wxString& file : files) {
        // One damaged package must not cost the others, nor the start-up.
        wxString reason;
        try {
            auto theme = peru::makeObject<theme::CTheme>();
            if (theme->load(wxFileName(file))) {
                // Refused pictures do not cost the package its place: it is reported and still
                // added.
                if (int refused = theme->getRefusedPictureCount())
                    m_reporter(wxString::Format("theme package \"%s\": %s", file, graphics::describeRefusedPictures(refused)));
                m_themes.push_back(theme);
                continue;
            }
            reason = "no readable theme.xml";
        } catch (...) {
            reason = describeCurrentError();
        }
        m_reporter(wxString::Format("theme package \"%s\" left out: %s", file, reason));
    }
}

CThemeManager* getThemeManager() {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    if (!services) return nullptr;
    // Gives null for an empty pointer as well as for a manager of another type. The services
    // object keeps the ownership.
    return dynamic_cast<CThemeManager*>(services->getThemeManager().get());
}

void installThemeHooks() {
    SServiceHooks& hooks = CRivazAdozezApp::hooks();
    // A hook that is already set stays, so a replacement has to be in place before this call or
    // overwrite the hook after it.
    if (!hooks.makeThemeManager) hooks.makeThemeManager = [] { return peru::P<peru::IBase>(peru::makeObject<CThemeManager>()); };
    if (!hooks.loadThemes) {
        hooks.loadThemes = [] {
            // Looks the catalogue up when the hook runs, not when it is installed, as none need
            // exist yet at that point.
            if (CThemeManager* themes = getThemeManager()) themes->load();
        };
    }
}

}  // namespace med
