// The services object's settings in the registry: one user key read once at
// start-up and written once at shutdown, and the installation's default
// language in the read-only machine file beside the program.
#include <cstdint>
#include <vector>

#include <wx/filename.h>
#include <wx/utils.h>

#include "appbase/wxutil/StringConversion.h"
#include "base/win32/RegistryValueStore.h"
#include "editor/shell/RivazAdozezApp.h"

namespace med {

namespace {

using peru::win32::CRegistryValueStore;
using Store = peru::P<CRegistryValueStore>;

// Anything thrown while the path is converted or the store is made turns into a null pointer, so
// callers test the result instead of catching. The root is worked out by the caller, outside this
// try block.
Store openStore(const peru::win32::HKEY& root, const wxString& keyPath, uint8_t flags) {
    try {
        return peru::makeObject<CRegistryValueStore>(root, wxutil::toPeruString(keyPath), flags);
    } catch (...) {
        return nullptr;
    }
}

// Neither values nor sub-keys: as good as missing.
bool isMissingOrEmpty(const Store& store) {
    // The null test has to come first, since every later line goes through the store's key.
    if (!store || !store->getKey()) return true;
    std::vector<std::string> values, keys;
    // A key whose names can't be listed counts as missing too, so the caller falls back to its
    // defaults rather than reading from it.
    if (peru::win32::regListValueNames(store->getKey(), values) != peru::win32::reg::kErrorSuccess) return true;
    if (peru::win32::regListSubKeyNames(store->getKey(), keys) != peru::win32::reg::kErrorSuccess) return true;
    return values.empty() && keys.empty();
}

// Single reads never fail the sequence: a value that is missing, of another
// type or unreadable leaves the field as it was.
bool readInt(const Store& store, const char* name, int& value) {
    try {
        // The flag tells a stored 0 from a missing value, which would also read as the default 0.
        // The field is assigned only when something was found.
        bool found = false;
        int32_t read = store->getInt(peru::String(name), 0, &found);
        if (found) value = read;
        return found;
    } catch (...) {
        return false;
    }
}

// An empty text that is stored counts as found: it replaces the field and the result is true.
bool readText(const Store& store, const char* name, wxString& value) {
    try {
        bool found = false;
        peru::String read = store->getString(peru::String(name), peru::String(), &found);
        if (found) value = wxutil::toWxString(read);
        return found;
    } catch (...) {
        return false;
    }
}

// Goes through readInt because durations are stored as integers. A duration of 2.75 is saved as 2
// and comes back as 2.0.
bool readDouble(const Store& store, const char* name, double& value) {
    int number = 0;
    if (!readInt(store, name, number)) return false;
    value = number;
    return true;
}

// Any number but 0 reads as true, so 1 and -1 mean the same; saveSettings writes just 1 or 0.
bool readBool(const Store& store, const char* name, bool& value) {
    int number = 0;
    if (!readInt(store, name, number)) return false;
    value = number != 0;
    return true;
}

// A folder text that is empty or relative would make file dialogs start
// wherever the process happens to run: it reads as home.
bool readFolder(const Store& store, const char* name, wxFileName& folder) {
    wxString text;
    if (!readText(store, name, text)) return false;
    wxFileName read = wxFileName::DirName(text);
    // A replaced text still returns true below. False therefore means that no text could be read,
    // and callers with a fallback folder of their own rely on that difference.
    folder = (text.empty() || !read.IsAbsolute()) ? wxFileName::DirName(wxGetHomeDir()) : read;
    return true;
}

// A failed write is dropped here, for this one value, so the writes after it in saveSettings still
// take place.
void writeInt(const Store& store, const char* name, int value) {
    try {
        store->setInt(peru::String(name), value);
    } catch (...) {
    }
}

void writeText(const Store& store, const char* name, const wxString& value) {
    try {
        store->setString(peru::String(name), wxutil::toPeruString(value));
    } catch (...) {
    }
}

// The volume has to be part of the text: on Windows a path without its drive isn't absolute, and
// readFolder would turn it into the home folder at the next start.
wxString folderText(const wxFileName& folder) {
    return folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

constexpr uint8_t kRead = peru::IValueStore::kAccessRead;
constexpr uint8_t kWrite = peru::IValueStore::kAccessRead | peru::IValueStore::kAccessWrite;

}  // namespace

// The three values set before the store is tested hold even when the key is missing or empty. In
// that case the method ends there, and the folder, language and player steps further down don't
// run.
void CRivazAdozezApp::loadSettings(const wxString& keyPath) {
    Store store = openStore(peru::win32::getRegistryRoot(peru::win32::ERegistryRoot::CurrentUser), keyPath, kRead);
    m_dGlobalPictureDuration = 30.0;
    m_dGlobalFadeInOutDuration = 1.0;
    m_bDisplaySafeZone = false;
    if (isMissingOrEmpty(store)) return;

    readDouble(store, "med.globalpictureduration", m_dGlobalPictureDuration);
    readDouble(store, "med.globalelementduration", m_dGlobalElementDuration);
    readDouble(store, "med.globalfadeinoutduration", m_dGlobalFadeInOutDuration);
    readBool(store, "med.displaysafezone", m_bDisplaySafeZone);
    readBool(store, "med.hardwaresupport", m_bHardwareSupport);
    int aspect = 0;
    // A stored 1 stays 1 and any other number, such as 0 or 7, becomes 2. Without a stored value
    // the field keeps what it had.
    if (readInt(store, "med.aspectratio", aspect)) m_nAspectRatio = aspect == 1 ? 1 : 2;
    int quality = 0;
    // The position is held within 0 to 100: -5 becomes 0, 140 becomes 100 and 60 stays.
    if (readInt(store, "med.lastqualitysliderposition", quality))
        m_nLastQualitySliderPosition = quality < 0 ? 0 : quality > 100 ? 100 : quality;

    // Home is set first because readFolder leaves the folder alone when the value is missing.
    m_lastOutputDir = wxFileName::DirName(wxGetHomeDir());
    readFolder(store, "med.lastencodedfilesavedir", m_lastOutputDir);
    m_lastProjectDir = wxFileName::DirName(wxGetHomeDir());
    readFolder(store, "med.lastloadprojectpath", m_lastProjectDir);
    m_lastMusicDir = wxFileName::DirName(wxGetHomeDir());
    // The music folder is taken only when no text could be read; a stored text that is empty or
    // relative gives home instead. The add-file folder below follows the same pattern with the
    // pictures folder.
    if (!readFolder(store, "med.lastloadmusicpath", m_lastMusicDir)) m_lastMusicDir = getMyMusicDir();
    m_lastAddFileDir = wxFileName::DirName(wxGetHomeDir());
    if (!readFolder(store, "med.lastaddfilepath", m_lastAddFileDir)) m_lastAddFileDir = getMyPicturesDir();

    wxString language;
    // The machine file is asked only when the user's key holds no readable language.
    if (readText(store, "med.language", language)) setLanguage(language);
    else loadDefaultLanguage(keyPath);

    readText(store, "med.lastdisctitle", m_sLastDiscTitle);
    readBool(store, "med.lastaddmenustate", m_bLastAddMenuState);
    int x = 0, y = 0;
    // Both halves must be read before the size changes, so a lone x is ignored. The same holds for
    // the position below, which is why the shared x and y can't carry a size over into it.
    if (readInt(store, "med.lastwindowsize.x", x) && readInt(store, "med.lastwindowsize.y", y))
        m_lastWindowSize = wxSize(x, y);
    if (readInt(store, "med.lastwindowposition.x", x) && readInt(store, "med.lastwindowposition.y", y))
        m_lastWindowPosition = wxPoint(x, y);
    readBool(store, "med.windowmaximized", m_bWindowMaximized);
    readInt(store, "med.lastdriveindex", m_nLastDriveIndex);
    readText(store, "med.lastselectedprofile", m_sLastSelectedProfile);
    readText(store, "med.lastselectedformat", m_sLastSelectedFormat);
    readInt(store, "med.autosaveinterval", m_nAutosaveInterval);

    // The hook gets the key path, not the open store, and is skipped when none is set.
    if (hooks().readPlayerSettings) hooks().readPlayerSettings(keyPath);
}

void CRivazAdozezApp::loadDefaultLanguage(const wxString& keyPath) {
    // The file name is put onto the program folder's path, replacing any name that path already
    // has.
    wxFileName machineFile(m_programDir);
    machineFile.SetFullName("registry.xml");
    peru::win32::HKEY root;
    try {
        root = peru::win32::getRegistryFileRoot(wxutil::toPeruString(machineFile.GetFullPath()), true);
    } catch (...) {
        // A machine file that can't be opened leaves the language as it was.
        return;
    }
    // The same key path is used inside the file as under the current user, but the value there has
    // another name, "defaultLangID".
    Store store = openStore(root, keyPath, kRead);
    if (isMissingOrEmpty(store)) return;
    wxString language;
    if (readText(store, "defaultLangID", language)) setLanguage(language);
}

// The value names must match those in loadSettings letter for letter, or a setting is written and
// never read back. Without a store nothing is written and the player hook isn't called either.
void CRivazAdozezApp::saveSettings(const wxString& keyPath) {
    Store store = openStore(peru::win32::getRegistryRoot(peru::win32::ERegistryRoot::CurrentUser), keyPath, kWrite);
    if (!store) return;
    // Durations are kept in whole seconds, cut towards zero.
    writeInt(store, "med.globalpictureduration", static_cast<int>(m_dGlobalPictureDuration));
    writeInt(store, "med.globalelementduration", static_cast<int>(m_dGlobalElementDuration));
    writeInt(store, "med.globalfadeinoutduration", static_cast<int>(m_dGlobalFadeInOutDuration));
    writeInt(store, "med.displaysafezone", m_bDisplaySafeZone ? 1 : 0);
    writeText(store, "med.lastencodedfilesavedir", folderText(m_lastOutputDir));
    // Once this is stored, loadSettings finds it at the next start and no longer asks the machine
    // file.
    writeText(store, "med.language", m_sLanguage);
    writeInt(store, "med.aspectratio", m_nAspectRatio);
    writeInt(store, "med.lastqualitysliderposition", m_nLastQualitySliderPosition);
    writeInt(store, "med.lastwindowsize.x", m_lastWindowSize.x);
    writeInt(store, "med.lastwindowsize.y", m_lastWindowSize.y);
    writeInt(store, "med.lastwindowposition.x", m_lastWindowPosition.x);
    writeInt(store, "med.lastwindowposition.y", m_lastWindowPosition.y);
    writeInt(store, "med.windowmaximized", m_bWindowMaximized ? 1 : 0);
    writeInt(store, "med.lastdriveindex", m_nLastDriveIndex);
    writeText(store, "med.lastselectedprofile", m_sLastSelectedProfile);
    writeText(store, "med.lastselectedformat", m_sLastSelectedFormat);
    writeInt(store, "med.autosaveinterval", m_nAutosaveInterval);
    writeText(store, "med.lastloadprojectpath", folderText(m_lastProjectDir));
    writeText(store, "med.lastloadmusicpath", folderText(m_lastMusicDir));
    writeText(store, "med.lastaddfilepath", folderText(m_lastAddFileDir));
    writeText(store, "med.lastdisctitle", m_sLastDiscTitle);
    writeInt(store, "med.lastaddmenustate", m_bLastAddMenuState ? 1 : 0);
    writeInt(store, "med.hardwaresupport", m_bHardwareSupport ? 1 : 0);

    if (hooks().writePlayerSettings) hooks().writePlayerSettings(keyPath);
}

}  // namespace med
