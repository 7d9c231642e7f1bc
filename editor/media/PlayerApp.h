// The player's application object: its skin, its binding of the engine, the
// decode-info store and focus window the editor hands over, its folders and
// its volume, kept in the registry beside the editor's settings.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"

class wxAppConsole;

namespace mpl {

class CSkinManager;
class CReelforgeHandler;

// Where the player finds its things; an empty field takes the running
// program's own.
struct SAppPlaces {
    // Data folders are looked for beside it, then in ../share/vistalume.
    wxString programDir;
    wxString libraryPath;
    // The private temporary folder the cache folder goes into; by default the
    // editor's services object's.
    wxString tempDir;
};

class CApp : public peru::CObject {
public:
    // Made on first use with the places installed last (installPlayer).
    static CApp* getInstance();

    // Loads the engine library: CError kind 1 when it does not load.
    explicit CApp(const SAppPlaces& places = SAppPlaces());
    ~CApp() override;
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    // A new skin manager, then the resources. Raises CError kind 0 when
    // "mpl.xrc" does not load.
    bool init();
    void loadResources();

    // "mpl.volume" below the user key path, clamped to [0, 100]; 100 when
    // missing or not a number. Registry failures are not reported.
    void readSettings(const wxString& keyPath);
    // Nothing for an empty key path.
    void writeSettings(const wxString& keyPath);

    int getVolume() const { return m_nVolume; }
    void setVolume(int percent);

    ReelforgeDecodeInfoStore* getDecodeInfoStore() const { return m_pDecodeInfoStore; }
    void setDecodeInfoStore(ReelforgeDecodeInfoStore* store) { m_pDecodeInfoStore = store; }
    // Kept for the player; nothing reads it yet.
    int getGraphicsAdapterIndex() const { return m_nGraphicsAdapterIndex; }
    void setGraphicsAdapterIndex(int index) { m_nGraphicsAdapterIndex = index; }
    // An opaque value for the engine: the X11 id of a realised window; 0 none.
    const void* getFocusWindow() const { return m_pFocusWindow; }
    void setFocusWindow(const void* window) { m_pFocusWindow = window; }

    peru::P<CSkinManager> getSkinManager() const;
    peru::P<CReelforgeHandler> getEngineHandler() const;
    wxFileName getSkinFolder() const { return m_skinFolder; }
    // The engine preview's working folder, private to this user.
    wxFileName getCacheFolder() const { return m_cacheFolder; }

private:
    peru::P<CSkinManager> m_pSkinManager;
    peru::P<CReelforgeHandler> m_pEngineHandler;
    const void* m_pFocusWindow = nullptr;
    ReelforgeDecodeInfoStore* m_pDecodeInfoStore = nullptr;
    int m_nGraphicsAdapterIndex = 0;
    wxFileName m_programFolder, m_skinFolder, m_cacheFolder;
    int m_nVolume = 100;
};

// The factory of the process's object, over the installed places.
peru::P<CApp> createMplApp();

// Dispatches the application's pending events until none is pending. A loop
// that waits for something else waits at most 10 ms between two calls.
void waitForPendingEvents(wxAppConsole* app = nullptr);

// Hands the player to the editor's start-up: its skin, its settings, the
// engine store and the adapter index. Call before the program entry runs;
// again to replace the places.
void installPlayer(const SAppPlaces& places = SAppPlaces());

// The engine released the store: the player forgets it, if it has it.
void forgetDecodeInfoStore(ReelforgeDecodeInfoStore* store);

}  // namespace mpl
