/*
 * Builds the player's application object on first use and ties it to the editor's start-up through
 * hooks. installPlayer stores the places and the hooks; a hook that calls getInstance has the
 * factory build the object from those places, and the constructor settles the folders, the skin
 * manager and the engine handler. A separate atomic pointer lets other callers reach the object
 * without making it. The volume travels between the object and the registry, where failures fall
 * back to defaults.
 */
#include "editor/media/PlayerApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/StringConversion.h"
#include "base/object/Singleton.h"
#include "base/win32/Mutex.h"
#include "base/win32/RegistryValueStore.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "graphics/controls/ModalFrame.h"
#include "editor/media/PlayerError.h"
#include "editor/media/PlayerReelforgeHandler.h"
#include "editor/media/PlayerSkinManager.h"

namespace mpl {

namespace {

constexpr const char* kVolumeValue = "mpl.volume";

// Shared by installPlayer, which writes it, and createMplApp, which reads it. CApp uses the places
// in its constructor alone, so a later change does not move an object that already exists.
SAppPlaces& installedPlaces() {
    static SAppPlaces places;
    return places;
}

// The object while it lives, for the hooks that must not make it.
std::atomic<CApp*> g_app{nullptr};

using AppSingleton = peru::TSingleton<CApp, &createMplApp>;

// For a program folder /opt/x/bin this tries /opt/x/share/vistalume/first/second and, when that is
// no directory, gives /opt/x/bin/first/second. The second path is returned without a check, so a
// missing folder shows up later, when a file in it is looked for.
wxFileName dataFolder(const wxFileName& programFolder, const wxString& first, const wxString& second) {
    wxFileName shared = programFolder;
    if (shared.GetDirCount() > 0) shared.RemoveLastDir();
    shared.AppendDir("share");
    shared.AppendDir("vistalume");
    shared.AppendDir(first);
    shared.AppendDir(second);
    if (shared.DirExists()) return shared;
    wxFileName beside = programFolder;
    beside.AppendDir(first);
    beside.AppendDir(second);
    return beside;
}

// The engine preview writes its working files here: a folder of this user
// alone, never one that someone else made or can enter.
wxFileName makePrivateFolder(const wxFileName& parent, const wxString& name) {
    wxFileName folder(parent);
    folder.AppendDir(name);
    const std::string path = folder.GetPath().utf8_string();
    // An existing folder is accepted here because an earlier run may have left it; the checks
    // below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw CError(kInternalError, wxString::Format("directory \"%s\" could not be made", folder.GetFullPath()));
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the directory test even when it
    // points to a directory. The mask 077 covers the group and other bits: mode 0700 passes, 0750
    // is refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0 ||
        !peru::win32::usableLockFolder(path))
        throw CError(kInternalError, wxString::Format("directory \"%s\" is not private", folder.GetFullPath()));
    return folder;
}

using Store = peru::P<peru::win32::CRegistryValueStore>;

// A failure to open becomes a null store, which readers and writers treat as having no settings.
Store openStore(const wxString& keyPath, uint8_t flags) {
    try {
        return peru::makeObject<peru::win32::CRegistryValueStore>(
            peru::win32::getRegistryRoot(peru::win32::ERegistryRoot::CurrentUser), wxutil::toPeruString(keyPath),
            flags);
    } catch (...) {
        return nullptr;
    }
}

// A key with neither values nor subkeys counts as no settings, and so does one that cannot be
// listed.
bool hasContent(const Store& store) {
    if (!store || !store->getKey()) return false;
    std::vector<std::string> values, keys;
    if (peru::win32::regListValueNames(store->getKey(), values) != peru::win32::reg::kErrorSuccess) return false;
    if (peru::win32::regListSubKeyNames(store->getKey(), keys) != peru::win32::reg::kErrorSuccess) return false;
    return !values.empty() || !keys.empty();
}

// An integer value, or a text that is a whole number.
bool readNumber(const Store& store, const char* name, long& value) {
    // An exception here is swallowed so that the value still gets its second chance as text.
    try {
        bool found = false;
        const int32_t number = store->getInt(peru::String(name), 0, &found);
        if (found) {
            value = number;
            return true;
        }
    } catch (...) {
    }
    try {
        bool found = false;
        const peru::String text = store->getString(peru::String(name), peru::String(), &found);
        // Spaces at both ends are dropped and the rest must be a number as a whole: " 75 " gives
        // 75, while "75%" is refused.
        return found && wxutil::toWxString(text).Trim(true).Trim(false).ToLong(&value);
    } catch (...) {
        return false;
    }
}

}  // namespace

peru::P<CApp> createMplApp() { return peru::makeObject<CApp>(installedPlaces()); }

CApp* CApp::getInstance() { return AppSingleton::get(); }

CApp::CApp(const SAppPlaces& places) {
    const wxString programDir =
        places.programDir.empty() ? wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() : places.programDir;
    m_programFolder = wxFileName::DirName(programDir);
    m_programFolder.MakeAbsolute();
    m_skinFolder = dataFolder(m_programFolder, "skins", "dadirezudiv");
    const wxFileName temp = places.tempDir.empty() ? med::CRivazAdozezApp::getInstance()->getTempDir()
                                                   : wxFileName::DirName(places.tempDir);
    m_cacheFolder = makePrivateFolder(temp, "dadirezudiv");
    m_pSkinManager = peru::makeObject<CSkinManager>(m_skinFolder);
    // The handler receives this object while its constructor is still running. The folders and the
    // skin manager are set by then, but m_pEngineHandler is not.
    m_pEngineHandler = peru::makeObject<CReelforgeHandler>(places.libraryPath, this);
    CApp* none = nullptr;
    // Registered last, so a constructor that throws leaves no pointer behind. The exchange
    // succeeds when no object is registered, so a second CApp does not displace the first.
    g_app.compare_exchange_strong(none, this);
}

CApp::~CApp() {
    // Clears the pointer if it names this object; destroying an unregistered CApp leaves the
    // registered one in place.
    CApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

// Replaces the skin manager made by the constructor. Controls built earlier hold their own
// reference to the old one and go on using it.
bool CApp::init() {
    m_pSkinManager = peru::makeObject<CSkinManager>(m_skinFolder);
    loadResources();
    return true;
}

void CApp::loadResources() {
    // The full-screen frame is a modal frame; its handler is asked before the
    // stock frame handler. Once per process: the set keeps its handlers.
    static bool handlersAdded = false;
    if (!handlersAdded) {
        wxXmlResource::Get()->InsertHandler(new graphics::components::CModalFrameXmlHandler());
        wxXmlResource::Get()->InitAllHandlers();
        handlersAdded = true;
    }
    wxFileName file(m_skinFolder);
    file.SetFullName("mpl.xrc");
    bool loaded = false;
    if (file.FileExists()) {
        // The failure is this error, not a message box of wx's log.
        wxLogNull quiet;
        wxXmlResource* resources = wxXmlResource::Get();
        // Drops what an earlier call loaded from this path, so that a repeated init reads the file
        // again. The result is ignored, as on the first call there is nothing to unload.
        resources->Unload(file.GetFullPath());
        loaded = resources->Load(file.GetFullPath());
    }
    if (!loaded) throw CError(kResourceError, "Error loading XRC file");
}

void CApp::readSettings(const wxString& keyPath) {
    // Set before any early return, so a missing key gives 100 and not the volume read from another
    // key earlier.
    m_nVolume = 100;
    const Store store = openStore(keyPath, peru::IValueStore::kAccessRead);
    if (!hasContent(store)) return;
    long volume = 0;
    // The long is narrowed before the cast so that it fits an int, and setVolume then applies the
    // real range: 5000 becomes 1000 and then 100, and -5 becomes 0.
    if (readNumber(store, kVolumeValue, volume))
        setVolume(volume < -1000 ? -1000 : volume > 1000 ? 1000 : static_cast<int>(volume));
}

void CApp::writeSettings(const wxString& keyPath) {
    if (keyPath.empty()) return;
    const Store store = openStore(keyPath, peru::IValueStore::kAccessRead | peru::IValueStore::kAccessWrite);
    if (!store) return;
    try {
        store->setInt(peru::String(kVolumeValue), m_nVolume);
    } catch (...) {
    }
}

void CApp::setVolume(int percent) { m_nVolume = percent < 0 ? 0 : percent > 100 ? 100 : percent; }

peru::P<CSkinManager> CApp::getSkinManager() const { return m_pSkinManager; }

peru::P<CReelforgeHandler> CApp::getEngineHandler() const { return m_pEngineHandler; }

// Handling one kind of event can queue the other, so the loop ends after a pass that finds
// neither. Handlers run inside this call, and the caller's state may have changed when it returns.
void waitForPendingEvents(wxAppConsole*) {
    if (!wxTheApp) return;
    for (;;) {
        bool worked = false;
        while (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
            worked = true;
        }
        if (wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
            worked = true;
        }
        if (!worked) return;
    }
}

void forgetDecodeInfoStore(ReelforgeDecodeInfoStore* store) {
    // The comparison keeps a late release of an old store from clearing a newer one. Reading g_app
    // avoids building a player just to forget something.
    if (CApp* app = g_app.load(); app && app->getDecodeInfoStore() == store) app->setDecodeInfoStore(nullptr);
}

void installPlayer(const SAppPlaces& places) {
    installedPlaces() = places;
    med::SStartupHooks& startup = med::startupHooks();
    // The hooks look the object up when they run, so installing them builds no player; this one
    // may be the first to do so.
    startup.initPlayerSkin = [] { CApp::getInstance()->init(); };
    startup.readPlayerSettings = [](const wxString& keyPath) { CApp::getInstance()->readSettings(keyPath); };
    startup.writePlayerSettings = [](const wxString& keyPath) {
        // Nothing to keep when the player never came to be.
        if (CApp* app = g_app.load()) app->writeSettings(keyPath);
    };
    startup.setPlayerDecodeInfoStore = [](ReelforgeDecodeInfoStore* store) {
        CApp::getInstance()->setDecodeInfoStore(store);
    };
    med::CRivazAdozezApp::hooks().setPlayerGraphicsAdapterIndex = [](int index) {
        CApp::getInstance()->setGraphicsAdapterIndex(index);
    };
}

}  // namespace mpl
