// The player's binding of the engine library: loads libreelforgeplugin.so
// (dlopen counts references, so the editor's binding and this one share one
// loaded engine and its last error) and looks each export up at every call.
#pragma once

#include <functional>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/Context.h"
#include "engine/api/Preview.h"
#include "engine/api/reelforge.h"

namespace mpl {

class CApp;

class CReelforgeHandler : public peru::CObject {
public:
    // libraryPath empty: the library in the running program's folder. Raises
    // CError kind 1 "Could not load libreelforgeplugin.so" when it does not
    // load. The decode-info store comes from app (not kept alive by this),
    // by default the player's application object.
    explicit CReelforgeHandler(const wxString& libraryPath = wxString(), CApp* app = nullptr);
    ~CReelforgeHandler() override;
    CReelforgeHandler(const CReelforgeHandler&) = delete;
    CReelforgeHandler& operator=(const CReelforgeHandler&) = delete;

    // The export's address; raises CError kind 1 naming it when missing.
    void* resolveFunction(const char* name) const;

    // window: an opaque value to the engine (the X11 id of a realised window).
    void setFocusWindow(const void* window);
    // Never null: the engine's failure raises CReelforgeError.
    peru::P<reelforge::IReelforgeContext> createContext();
    // The caller owns the engine's reference. Never null.
    reelforge::IPreview* createPreview(const void* window, const char* baseUri, const char* folder);
    // Stands another preview over each one the engine makes (a test's
    // scripted one); it takes the engine's reference and answers its own.
    using PreviewWrapper = std::function<reelforge::IPreview*(reelforge::IPreview*)>;
    void setPreviewWrapper(PreviewWrapper wrapper) { m_wrapPreview = std::move(wrapper); }

private:
    template <typename F>
    F resolve(const char* name) const {
        return reinterpret_cast<F>(resolveFunction(name));
    }
    [[noreturn]] void throwLastError() const;
    ReelforgeDecodeInfoStore* decodeInfoStore() const;

    void* m_hLibrary = nullptr;
    CApp* m_pApp;
    PreviewWrapper m_wrapPreview;
};

}  // namespace mpl
