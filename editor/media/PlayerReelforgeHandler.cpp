/*
 * Binds the engine library for the player and turns its C exports into calls that either succeed
 * or raise. The constructor loads the library; after that each call looks its export up by name
 * and casts it to the type the engine's header declares, so a missing export shows only when that
 * call is made. createContext and createPreview hand the engine the application's decode-info
 * store and take a null result as failure, which throwLastError turns into an exception.
 */
#include "editor/media/PlayerReelforgeHandler.h"

#include <dlfcn.h>

#include <string>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "engine/api/ReelforgeLibraryPath.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerError.h"

namespace mpl {

namespace {

constexpr const char* kLibraryName = "libreelforgeplugin.so";

wxString defaultLibraryPath() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    return wxString::FromUTF8(reelforge::libraryPathForProgramFolder(program.GetPath().utf8_string()));
}

}  // namespace

CReelforgeHandler::CReelforgeHandler(const wxString& libraryPath, CApp* app) : m_pApp(app) {
    const std::string file = (libraryPath.empty() ? defaultLibraryPath() : libraryPath).utf8_string();
    // Kept mapped after the last close, as the editor's binding keeps it: the
    // engine's threads and exit handlers must not point into unmapped code.
    m_hLibrary = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // A throwing constructor runs no destructor, and with a null handle there is nothing to close.
    if (!m_hLibrary) throw CError(kReelforgeError, wxString::Format("Could not load %s", kLibraryName));
}

CReelforgeHandler::~CReelforgeHandler() {
    if (m_hLibrary) ::dlclose(m_hLibrary);
}

// The search goes through the handle because RTLD_LOCAL keeps the library's symbols out of the
// global scope. A null address counts as missing.
void* CReelforgeHandler::resolveFunction(const char* name) const {
    void* address = ::dlsym(m_hLibrary, name);
    if (!address)
        throw CError(kReelforgeError,
                     wxString::Format("Could not find function in dll: Functionname: %s", wxString(name, wxConvISO8859_1)));
    return address;
}

// The exception takes over the error object the engine returns. If this export is missing too,
// resolve raises its CError instead.
void CReelforgeHandler::throwLastError() const {
    throw CReelforgeError(resolve<decltype(&::Reelforge_getLastError)>("Reelforge_getLastError")());
}

// Without an application of its own the handler asks for the player's instance at each call, not
// once at construction.
ReelforgeDecodeInfoStore* CReelforgeHandler::decodeInfoStore() const {
    return m_pApp ? m_pApp->getDecodeInfoStore() : CApp::getInstance()->getDecodeInfoStore();
}

void CReelforgeHandler::setFocusWindow(const void* window) {
    resolve<decltype(&::Reelforge_setFocusWindow)>("Reelforge_setFocusWindow")(window);
}

peru::P<reelforge::IReelforgeContext> CReelforgeHandler::createContext() {
    auto create = resolve<decltype(&::Reelforge_createContext)>("Reelforge_createContext");
    ReelforgeContext* context = create(decodeInfoStore(), 0);
    if (!context) throwLastError();
    // The engine's reference becomes the caller's.
    return peru::P<reelforge::IReelforgeContext>::adopt(context);
}

reelforge::IPreview* CReelforgeHandler::createPreview(const void* window, const char* baseUri, const char* folder) {
    auto create = resolve<decltype(&::Reelforge_createPreview)>("Reelforge_createPreview");
    ReelforgePreview* preview = create(decodeInfoStore(), window, baseUri, folder);
    if (!preview) throwLastError();
    // The null test comes first, so a wrapper is never handed a null preview.
    return m_wrapPreview ? m_wrapPreview(preview) : preview;
}

}  // namespace mpl
