// The editor's process-wide services object: the program's folders, the
// settings held between the registry reads and writes, the last folders of
// the file dialogs, the help, the application log and the long-lived
// services of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "appbase/inet/BrlInetManager.h"
#include "appbase/wxutil/LogManager.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/util/RandomNumberGenerator.h"
#include "engine/api/reelforge.h"
#include "graphics/Geometry.h"

class wxHtmlHelpController;
class wxWindow;
class wxXmlResource;

namespace med {

// The art folder of the graphic documents' skin manager.
void setGraphicsSkinArtDirectory(const wxString& folder);
// The image folder of the shared dialogs' skin manager.
void setDialogSkinDirectory(const wxString& folder);

// The steps that reach services of later parts of the program. Each one that
// is empty is skipped; the matching service then stays null.
struct SServiceHooks {
    using MakeService = std::function<peru::P<peru::IBase>()>;
    MakeService makeReelforgeHandler, makeKilnHandler, makePluginManager, makeThemeManager, makeVideoManager;
    // Hands the folder to the graphic documents' skin manager unless replaced.
    std::function<void(const wxString& folder)> setGraphicsArtDirectory = &setGraphicsSkinArtDirectory;
    std::function<void(const wxString& folder)> setDialogSkinFolder = &setDialogSkinDirectory;
    std::function<void()> loadThemes, initPlayerSkin;
    std::function<void(wxXmlResource& resources)> addXrcHandlers;
    std::function<void(ReelforgeDecodeInfoStore* store)> setPlayerDecodeInfoStore, releaseDecodeInfoStore;
    std::function<void(int index)> setPlayerGraphicsAdapterIndex;
    std::function<peru::P<peru::IBase>(const wxString& path)> loadMediaFormats;
    std::function<void(const wxString& keyPath)> readPlayerSettings, writePlayerSettings;
    // Shows a page of the help book; without it the help window does.
    std::function<void(const wxString& book, const wxString& page)> displayHelp;
    // Answers the open-files dialog in its place: the chosen paths, empty
    // for a cancel.
    std::function<wxArrayString(wxWindow* parent, const wxString& title, const wxString& folder,
                                const wxString& wildcard, long style)>
        promptOpenFiles;
    // Answers the save dialog in its place: the chosen path, empty for a
    // cancel.
    std::function<wxString(wxWindow* parent, const wxString& title, const wxString& defaultName,
                           const wxString& wildcard)>
        promptSaveFile;
    // Answers the folder dialog in its place: the chosen folder, empty for a
    // cancel.
    std::function<wxString(wxWindow* parent, const wxString& title, const wxString& folder)> promptFolder;
};

class CRivazAdozezApp : public peru::CObject {
public:
    // Made on first use over the running program's folder.
    static CRivazAdozezApp* getInstance();
    static SServiceHooks& hooks();

    // Data folders are looked for below programDir's ../share/vistalume,
    // then below programDir. Raises CError 8 for a missing folder or a
    // temporary folder that is not private.
    explicit CRivazAdozezApp(const wxString& programDir);
    ~CRivazAdozezApp() override;

    // Folders and files.
    wxFileName getProgramDir() const { return m_programDir; }
    wxFileName getSkinDir() const { return m_skinDir; }
    wxFileName getAnimationsDir() const { return m_animationsDir; }
    wxFileName getFilterDir() const { return m_filterDir; }
    wxFileName getLanguageDir() const { return m_languageDir; }
    wxFileName getThemesDir() const { return m_themesDir; }
    wxFileName getDvdThemesDir() const { return m_dvdThemesDir; }
    wxFileName getMiscDir() const { return m_miscDir; }
    wxFileName getProfileDir() const { return m_profileDir; }
    wxFileName getTempDir() const { return m_tempDir; }
    wxFileName getTempFile(const wxString& name) const;
    wxFileName getAutosaveFile() const { return getTempFile("autosave.tmp"); }
    wxFileName getCrashLogFile() const { return getTempFile("crashlog.log"); }
    // A new, empty folder of this user below the temporary folder.
    wxFileName getUniqueTempPath();
    // "loadProject", "openMusic" or "addFile"; home for any other category.
    wxFileName getLastPath(const wxString& category) const;
    void setLastPath(const wxString& category, const wxFileName& folder);
    // Empty when the desktop has none.
    static wxFileName getMyPicturesDir();
    static wxFileName getMyMusicDir();
    wxString getHelpFile() const { return m_sHelpFile; }
    // The help window's controller; null only while it is being replaced.
    // Made, and its book read, on first use.
    wxHtmlHelpController* getHelpController();

    // Settings.
    double getGlobalPictureDuration() const { return m_dGlobalPictureDuration; }
    void setGlobalPictureDuration(double seconds) { m_dGlobalPictureDuration = seconds; }
    double getGlobalElementDuration() const { return m_dGlobalElementDuration; }
    void setGlobalElementDuration(double seconds) { m_dGlobalElementDuration = seconds; }
    double getGlobalFadeInOutDuration() const { return m_dGlobalFadeInOutDuration; }
    void setGlobalFadeInOutDuration(double seconds) { m_dGlobalFadeInOutDuration = seconds; }
    bool isDisplaySafeZone() const { return m_bDisplaySafeZone; }
    void setDisplaySafeZone(bool on) { m_bDisplaySafeZone = on; }
    bool isHardwareSupport() const { return m_bHardwareSupport; }
    void setHardwareSupport(bool on) { m_bHardwareSupport = on; }
    int getLastQualitySliderPosition() const { return m_nLastQualitySliderPosition; }
    void setLastQualitySliderPosition(int position) { m_nLastQualitySliderPosition = position; }
    int getAutosaveInterval() const { return m_nAutosaveInterval; }
    void setAutosaveInterval(int minutes) { m_nAutosaveInterval = minutes; }
    wxSize getLastWindowSize() const { return m_lastWindowSize; }
    void setLastWindowSize(const wxSize& size) { m_lastWindowSize = size; }
    wxPoint getLastWindowPosition() const { return m_lastWindowPosition; }
    void setLastWindowPosition(const wxPoint& position) { m_lastWindowPosition = position; }
    bool isWindowMaximized() const { return m_bWindowMaximized; }
    void setWindowMaximized(bool maximized) { m_bWindowMaximized = maximized; }
    int getLastDriveIndex() const { return m_nLastDriveIndex; }
    void setLastDriveIndex(int index) { m_nLastDriveIndex = index; }
    wxString getLastSelectedFormat() const { return m_sLastSelectedFormat; }
    void setLastSelectedFormat(const wxString& format) { m_sLastSelectedFormat = format; }
    wxString getLastSelectedProfile() const { return m_sLastSelectedProfile; }
    void setLastSelectedProfile(const wxString& profile) { m_sLastSelectedProfile = profile; }
    wxString getLastDiscTitle() const { return m_sLastDiscTitle; }
    void setLastDiscTitle(const wxString& title) { m_sLastDiscTitle = title; }
    bool getLastAddMenuState() const { return m_bLastAddMenuState; }
    void setLastAddMenuState(bool state) { m_bLastAddMenuState = state; }
    wxFileName getLastEncodedFileSaveDir() const { return m_lastOutputDir; }
    void setLastEncodedFileSaveDir(const wxFileName& folder) { m_lastOutputDir = folder; }
    // 1 = 16:9, 2 = 4:3.
    int getAspectRatio() const { return m_nAspectRatio; }
    void setAspectRatio(int ratio) { m_nAspectRatio = ratio; }
    // 1 = PAL, 2 = NTSC.
    int getTvNorm() const { return m_nTvNorm; }
    void setTvNorm(int norm) { m_nTvNorm = norm; }
    int getDisplaySystemType() const { return m_nDisplaySystemType; }
    // 0 = DVD, 1 = mini-DVD.
    void setDisplaySystemType(int type) { m_nDisplaySystemType = type; }
    // The picture area of theme thumbnails: 160 wide, as high as the
    // engine's display aspect of the project's display system gives.
    graphics::CRect2D getDisplayAreaRect();
    wxString getLanguage() const { return m_sLanguage; }

    // Services; null until made.
    peru::P<peru::IBase> getReelforgeHandler() const { return m_pReelforgeHandler; }
    peru::P<peru::IBase> getKilnHandler() const { return m_pKilnHandler; }
    peru::P<peru::IBase> getVideoManager() const { return m_pVideoManager; }
    peru::P<peru::IBase> getThemeManager() const { return m_pThemeManager; }
    peru::P<peru::IBase> getPluginManager() const { return m_pPluginManager; }
    peru::P<peru::IBase> getEncodingProfiles() const { return m_pEncodingProfiles; }
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> getRandomNumberGenerator() const { return m_pRandom; }
    peru::P<brl_manager::IBrlInetManager> getInetManager() const { return m_pInetManager; }
    peru::P<wxutil::CLogManager> getLogManager() const { return m_pLogManager; }
    void setLogManager(const peru::P<wxutil::CLogManager>& logManager) { m_pLogManager = logManager; }
    // Makes the internet-services wrapper with the product's identity, owned
    // by the window (the main frame).
    void startInetManager(void* ownerWindow);

    // Null means none.
    void setDecodeInfoStore(ReelforgeDecodeInfoStore* store);
    ReelforgeDecodeInfoStore* getDecodeInfoStore() const { return m_pDecodeInfoStore; }
    void releaseDecodeInfoStore();
    void setGraphicsAdapterIndex(int index);
    int getGraphicsAdapterIndex() const { return m_nGraphicsAdapterIndex; }

    void logInfo(const wxString& text);
    void logException(const wxString& text);
    void logText(const wxString& text);

    bool onInit();
    bool loadXrcResources();
    void initHelpController();
    void showHelpTopic(const wxString& topic);
    void setLanguage(const wxString& code);
    bool registerEditorLanguagePack();
    void loadEncodingProfiles();

    wxArrayString selectFilesToOpen(wxWindow* parent, const wxString& title, const wxString& wildcard, bool multiple,
                                    const wxString& category);
    // confirmOverwrite: the dialog itself asks before an existing file is
    // chosen.
    bool selectSaveFile(wxWindow* parent, const wxString& title, const wxString& defaultName, const wxString& folder,
                        const wxString& wildcard, wxString& fileName, bool confirmOverwrite = true);
    // Starts in folder; false for a cancel.
    bool selectFolder(wxWindow* parent, const wxString& title, const wxString& folder, wxString& chosen);

    // The registry: user settings below the key, the default language of
    // the installation beside the program.
    void loadSettings(const wxString& keyPath);
    void saveSettings(const wxString& keyPath);
    void loadDefaultLanguage(const wxString& keyPath);

private:
    wxFileName dataFolder(const wxString& first, const wxString& second = wxString()) const;
    static void checkDirectoryExists(const wxFileName& folder);
    void makeTempFolder();

    wxFileName m_skinDir, m_programDir, m_animationsDir, m_filterDir, m_languageDir, m_tempDir, m_themesDir;
    wxFileName m_miscDir, m_profileDir, m_dvdThemesDir;
    std::unique_ptr<wxHtmlHelpController> m_pHelp;
    wxFileName m_lastProjectDir, m_lastMusicDir, m_lastAddFileDir;
    wxString m_sHelpFile;
    wxFileName m_lastOutputDir;
    int m_nLastQualitySliderPosition = 50;
    int m_nGraphicsAdapterIndex = 0;
    double m_dGlobalPictureDuration = 30.0;
    double m_dGlobalElementDuration = 15.0;
    double m_dGlobalFadeInOutDuration = 1.0;
    bool m_bDisplaySafeZone = false;
    wxString m_sLanguage;
    wxString m_sLastDiscTitle;
    bool m_bLastAddMenuState = true;
    bool m_bHardwareSupport = true;
    wxSize m_lastWindowSize{-1, -1};
    wxPoint m_lastWindowPosition{-1, -1};
    bool m_bWindowMaximized = false;
    wxString m_sLastSelectedProfile, m_sLastSelectedFormat;
    int m_nAutosaveInterval = 5;
    int m_nLastDriveIndex = 0;
    peru::P<peru::IBase> m_pEncodingProfiles;
    peru::P<brl_manager::IBrlInetManager> m_pInetManager;
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> m_pRandom;
    peru::P<peru::IBase> m_pReelforgeHandler, m_pPluginManager, m_pThemeManager, m_pVideoManager, m_pKilnHandler;
    ReelforgeDecodeInfoStore* m_pDecodeInfoStore = nullptr;
    int m_nDisplaySystemType = 0;
    int m_nAspectRatio = 1;
    int m_nTvNorm = 1;
    peru::P<wxutil::CLogManager> m_pLogManager;
};

}  // namespace med
