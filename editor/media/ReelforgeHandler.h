// The editor's binding of the engine library: loads libreelforgeplugin.so,
// looks each export up by name at every call and turns the engine's
// results and failures into the editor's types and errors.
#pragma once

#include <wx/arrstr.h>
#include <wx/image.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/MediaInfoSource.h"
#include "engine/api/DecoderProgress.h"
#include "engine/api/DisplaySystemInfo.h"
#include "engine/api/FileTypes.h"
#include "engine/api/reelforge.h"
#include "editor/media/ReelforgeError.h"

namespace med {

class CRivazAdozezApp;
class CReelforgeHandlerMovieInfo;
class CReelforgeThemes;

inline constexpr const char* kReelforgeLibraryName = "libreelforgeplugin.so";

// One display system's numbers; releases the engine object with itself.
class CReelforgeHandlerDisplaySystemInfo : public peru::CObject {
public:
    // Takes the engine's reference over.
    explicit CReelforgeHandlerDisplaySystemInfo(reelforge::IDisplaySystemInfo* info) : m_pInfo(info) {}
    ~CReelforgeHandlerDisplaySystemInfo() override;
    CReelforgeHandlerDisplaySystemInfo(const CReelforgeHandlerDisplaySystemInfo&) = delete;
    CReelforgeHandlerDisplaySystemInfo& operator=(const CReelforgeHandlerDisplaySystemInfo&) = delete;

    int getWidth() const { return m_pInfo->getWidth(); }
    double getDisplayAspect() const { return m_pInfo->getDisplayAspect(); }
    // Seconds per frame.
    double getFrameDuration() const { return 1.0 / m_pInfo->getFrameRate(); }
    // Frames per second as a fraction: 25/1, 30000/1001.
    int getFrameRateNumerator() const { return m_pInfo->getFrameRateNumerator(); }
    int getFrameRateDenominator() const { return m_pInfo->getFrameRateDenominator(); }

private:
    reelforge::IDisplaySystemInfo* m_pInfo;
};

class CReelforgeHandler : public peru::CObject, public virtual IMediaInfoSource, public virtual IDisplayInfoSource {
public:
    // Loads the library at libraryPath, by default the one beside the running
    // program; raises CError 9 "Could not load libreelforgeplugin.so" when it
    // does not load. Settings and the decode-info store come from services,
    // by default the process's services object (not kept alive by this).
    explicit CReelforgeHandler(const wxString& libraryPath = wxString(), CRivazAdozezApp* services = nullptr);
    ~CReelforgeHandler() override;
    CReelforgeHandler(const CReelforgeHandler&) = delete;
    CReelforgeHandler& operator=(const CReelforgeHandler&) = delete;

    // A services object other than the process's, as a test makes one.
    void setServices(CRivazAdozezApp* services) { m_pServices = services; }

    // libreelforgeplugin.so in lib/ of the running program's install prefix, else beside it.
    static wxString defaultLibraryPath();

    // The export's address; raises CError 9 naming it when it is missing.
    void* resolveFunction(const char* name) const;

    void setFocusWindow(const void* window);
    void setGraphicsAdapter(int adapter);
    bool checkGraphicsAdapter();
    wxString getGraphicsInfo();
    // Never null: an engine failure raises CReelforgeError.
    ReelforgeDecodeInfoStore* createDecodeInfoStore();
    int releaseDecodeInfoStore(ReelforgeDecodeInfoStore* store);
    // The services object's store, described by the engine.
    wxString getDecodeInfoStoreXMLDebugInfo();
    // Raises CReelforgeError when the engine has none.
    peru::P<reelforge::IFileTypesEnumeration> enumerateFileTypes();
    // Kind 0 sounds, 1 videos, 2 pictures, any other the engine's unclassed
    // types. The list starts with the built-in extensions, counted in
    // builtInCount; the engine's follow, each once whatever its case.
    void getExtensionsOfKind(int kind, int& builtInCount, wxArrayString& extensions);
    // For the services object's display system type, TV norm and aspect
    // ratio; an engine failure raises CReelforgeError.
    peru::P<CReelforgeHandlerDisplaySystemInfo> queryDisplayInfo();
    peru::P<CReelforgeHandlerDisplaySystemInfo> queryDisplayInfo(int displaySystemType, int tvNorm, int aspectRatio);
    // file is a file URI or a path; flags 1 for video files, 2 for sound
    // files. Null when the engine answers nothing; never raises for the
    // engine's failures.
    peru::P<CReelforgeHandlerMovieInfo> readMediaInfoEx(const wxString& file, int width, int height, double position,
                                                        int flags, reelforge::IDecoderProgress* progress);

    // The picture as the engine reads it, opaque: a file it cannot read gives
    // its "File not found" picture naming the file. file is a file URI or a
    // path; an engine failure raises CReelforgeError.
    wxImage readPicture(const wxString& file);

    // The disc themes of the services object's DVD themes folder, in the
    // engine's order. A missing folder or an engine failure raises
    // CReelforgeError.
    peru::P<CReelforgeThemes> enumerateThemes();
    // Writes the DVD-Video files of a complete job document (UTF-8) into the
    // output folder through the theme "simple" (withMenu) or "nomenu", on
    // the calling thread, which also gets the progress callback. 1 when the
    // disc was written, 0 when the engine failed or the callback aborted
    // (the engine's last error tells), -1 when the theme is missing.
    int encode(const char* jobXml, const char* baseUri, const char* outputFolder, int64_t capacity,
               ReelforgeProgressCallback callback, const char* discTitle, bool withMenu, void* user);
    // The engine's last error, code 0 when there is none.
    CReelforgeError lastError() const;

    // IMediaInfoSource: the audio duration of a sound file.
    double readMediaDuration(const wxString& fileUri, reelforge::IDecoderProgress* progress) override;
    wxString describeOpenProblem(const wxString& fileUri, bool sound) override;
    // IDisplayInfoSource.
    double queryDisplayAspect(int displaySystemType, int tvNorm, int aspectRatio) override;

private:
    template <typename F>
    F resolve(const char* name) const {
        return reinterpret_cast<F>(resolveFunction(name));
    }
    // Raises the engine's last error as CReelforgeError.
    [[noreturn]] void throwLastError() const;
    CRivazAdozezApp& services() const;

    void* m_hLibrary = nullptr;
    CRivazAdozezApp* m_pServices;
};

}  // namespace med
