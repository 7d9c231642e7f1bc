// The 33 exported functions of libreelforgeplugin.so. No exception leaves an export: each one
// catches everything, stores it as the last error and answers its failure value.
#include "engine/api/reelforge.h"

#include "base/object/Cast.h"
#include "engine/encode/BitrateToSize.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Context.h"
#include "engine/encode/DVDDiscEncoder.h"
#include "engine/encode/DiscEstimates.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/media/FileTypes.h"
#include "engine/core/ForeignErrors.h"
#include "engine/media/PictureReader.h"
#include "engine/core/Progress.h"
#include "engine/core/RendererFactory.h"
#include "engine/core/Utilities.h"
#include "engine/plugin/GraphicsChecks.h"
#include "engine/core/FolderListing.h"
#include "engine/themes/PacksEnumeration.h"
#include "engine/core/SortedEnumeration.h"
#include "engine/themes/ThemesEnumeration.h"
#include "engine/plugin/MediaInfo.h"
#include "engine/plugin/ReelforgePlexoNode.h"
#include "engine/preview/PreviewAnimationFactory.h"
#include "engine/preview/PreviewObject.h"
#include "engine/audio/XMLAudioFactory.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

using namespace reelforge;

namespace {

// Turns a caught exception into the last error without ever throwing itself, since it runs in the
// handler of a noexcept function, where a second exception would end the process. Each fallback
// asks for less than the one before.
void storeCaught(std::exception_ptr caught, bool unavailableDeviceAs22 = false) noexcept {
    try {
        setLastError(toEngineError(caught, unavailableDeviceAs22));
    } catch (...) {
        try {
            // A bare code 34 without text, for when converting or storing the real error has
            // itself failed, for example from lack of memory.
            setLastError(CError(34, 0, static_cast<const char*>(nullptr)));
        } catch (...) {
            // not even the bare error fits: the previous last error stays
        }
    }
}

// Runs the work; anything raised becomes the last error and the answer is the failure value.
template <class R, class F>
R guarded(R failure, F&& work) noexcept {
    // Only an exception sets the last error here. Work that returns the failure value normally
    // leaves the last error as it was, so a caller can't take every null or 0 as a sign of a new
    // error.
    try {
        return work();
    } catch (...) {
        // current_exception has to be taken inside the handler, because it is null once the
        // handler is left.
        storeCaught(std::current_exception());
    }
    return failure;
}

// The interface pointer with the single reference of the new object, now the caller's.
template <class I, class T>
I* handOver(peru::P<T> object) {
    return static_cast<I*>(object.detach());
}

// Turns the opaque store handle back into the clip factory behind it. A null store raises code 32,
// so callers must be inside guarded. The result is borrowed: no reference is added for the caller.
CClipFactory* clipFactoryOf(ReelforgeDecodeInfoStore* store) {
    CClipFactory* factory = peru::cast<CClipFactory>(store);
    if (!factory) throw CError(32, 0, nullptr, "no decode-info store", "no decode-info store", nullptr);
    return factory;
}

// The tracks of a preview's loaded content: its first "infile" element.
const TiXmlElement* findPreviewTracks(ReelforgePreview* preview) {
    // Null for a null preview. The element belongs to the preview, so it may be used only while
    // the preview lives and keeps that content.
    CPreview* object = peru::cast<CPreview>(preview);
    return object ? object->getInfileElement() : nullptr;
}

// These own the text behind the const char* results of two exports. Each returned pointer holds
// until the next call of the same export replaces the string, so callers must copy what they want
// to keep.
std::string g_graphicsInfo;
std::string g_decodeInfoDebugText;

}  // namespace

extern "C" {

// There is nothing to set up or take down: both calls answer 1 and keep no count, so they needn't
// be paired.
REELFORGE_API int32_t Reelforge_init(void) { return 1; }

REELFORGE_API int32_t Reelforge_deinit(void) { return 1; }

REELFORGE_API int32_t Reelforge_getVersion(void) { return REELFORGE_INTERFACE_VERSION; }

REELFORGE_API const void* Reelforge_setFocusWindow(const void* window) {
    // The window is remembered for later calls: createPreview falls back on it when given none,
    // and the graphics checks create their renderer with it.
    setFocusWindow(window);
    return window;
}

REELFORGE_API int32_t Reelforge_setGraphicsAdapter(int32_t adapter) {
    setGraphicsAdapterChoice(adapter);
    return adapter;
}

REELFORGE_API const char* Reelforge_getFormatString(int32_t format) { return getFormatString(format); }

REELFORGE_API ReelforgeError* Reelforge_getLastError(void) { return newLastErrorCopy(); }

// The first argument has no influence on the result; only the count is passed on.
REELFORGE_API double Reelforge_getMaxMenuMovieLength(int32_t, int32_t count) { return getMaxMenuMovieLength(count); }

REELFORGE_API int64_t Reelforge_getMinBytesNeeded(int32_t format, const double* durations, int32_t count) {
    // The type is spelled out because a plain -1 would make the template deduce int and cut the
    // result to 32 bits. A size of 4,700,000,000 bytes wouldn't survive that.
    return guarded<int64_t>(-1, [&] { return getMinBytesNeeded(format, durations, count); });
}

REELFORGE_API double Reelforge_getQuality(int32_t format, const double* durations, int32_t count, int64_t capacity) {
    // -1.0 is already a double, so the return type is deduced correctly here.
    return guarded(-1.0, [&] { return getQuality(format, durations, count, capacity); });
}

REELFORGE_API int64_t Reelforge_getTempSpaceBytesNeeded(int32_t format, const double* durations, int32_t count,
                                                        int64_t capacity) {
    return guarded<int64_t>(-1, [&] { return getTempSpaceBytesNeeded(format, durations, count, capacity); });
}

REELFORGE_API ReelforgeBitrateToSize* Reelforge_createBitrateToSize(int32_t format, const double* durations,
                                                                    int32_t count) {
    // nullptr alone would be deduced as nullptr_t, so the exports that return pointers name their
    // type.
    return guarded<ReelforgeBitrateToSize*>(nullptr, [&] {
        // Only the result of sumDurations goes into the object, not the array itself.
        return handOver<IBitrateToSize>(peru::makeObject<CBitrateToSize>(format, sumDurations(durations, count)));
    });
}

REELFORGE_API ReelforgeDisplaySystemInfo* Reelforge_queryDisplayInfo(int32_t format, int32_t norm, int32_t aspect) {
    return guarded<ReelforgeDisplaySystemInfo*>(nullptr, [&] {
        return handOver<IDisplaySystemInfo>(peru::makeObject<CDisplaySystemInfo>(format, norm, aspect));
    });
}

REELFORGE_API ReelforgeDecodeInfoStore* Reelforge_createDecodeInfoStore(void) {
    // Handed out as the base interface only. The other exports get the concrete factory back
    // through clipFactoryOf.
    return guarded<ReelforgeDecodeInfoStore*>(
        nullptr, [] { return handOver<peru::IBase>(peru::makeObject<CClipFactory>()); });
}

REELFORGE_API int32_t Reelforge_releaseDecodeInfoStore(ReelforgeDecodeInfoStore* store) {
    return guarded<int32_t>(0, [&] {
        // Gives back the reference handed over at creation, so the caller must not use the store
        // afterwards. A null store is answered with 0 and code 32 as the last error.
        clipFactoryOf(store)->release();
        return 1;
    });
}

REELFORGE_API const char* Reelforge_getDecodeInfoStoreXMLDebugInfo(ReelforgeDecodeInfoStore* store) {
    return guarded<const char*>(nullptr, [&] {
        // Copied into the global first, because the report itself is a temporary that would be
        // gone on return.
        g_decodeInfoDebugText = clipFactoryOf(store)->writeDecodeInfoReport();
        return g_decodeInfoDebugText.c_str();
    });
}

// The pointer argument is unused; only the type shapes the new context.
REELFORGE_API ReelforgeContext* Reelforge_createContext(void*, int32_t type) {
    return guarded<ReelforgeContext*>(
        nullptr, [&] { return handOver<IReelforgeContext>(peru::makeObject<CReelforgeContext>(type)); });
}

REELFORGE_API int32_t Reelforge_encode(const char* contentXML, const char* baseURI, const char* outputFolder,
                                       int64_t capacity, ReelforgeProgressCallback callback, void* user,
                                       ReelforgeContext* context) {
    // Encodes in the calling thread and returns when the disc is done or has failed. Callback and
    // user pointer are wrapped in a progress object that is attached to the job only for the
    // length of this call.
    return guarded<int32_t>(0, [&]() -> int32_t {
        auto progress = peru::makeObject<CReelforgeProgress>(callback, user);
        peru::P<CReelforgeContext> job;
        // The job is a copy of the caller's context, so attaching and clearing the progress below
        // leaves the caller's own object alone. Without a context, one of type 0 is used.
        if (context) {
            // A foreign object here is the base library's cast error, stored like any other.
            job = peru::makeObject<CReelforgeContext>(*peru::cast<CReelforgeContext>(context));
        } else {
            job = peru::makeObject<CReelforgeContext>(0);
        }
        job->setProgress(progress.get());
        try {
            // Said before the content's sources are built, which takes a while.
            CDVDDiscEncoder::checkOutputFolder(outputFolder ? outputFolder : "");
            auto encoder = peru::makeObject<CDVDDiscEncoder>(job.get(), contentXML, baseURI);
            encoder->encode(outputFolder ? outputFolder : "", capacity, progress.get());
        } catch (...) {
            // Cleared on the error path too, so nothing that still holds the job can reach the
            // caller's callback after the export has returned. The rethrow lets guarded store the
            // error.
            job->setProgress(nullptr);
            throw;
        }
        job->setProgress(nullptr);
        return 1;
    });
}

REELFORGE_API ReelforgePreview* Reelforge_createPreview(ReelforgeDecodeInfoStore* store, const void* window,
                                                        const char* baseURI, const char* cacheFolder) {
    return guarded<ReelforgePreview*>(nullptr, [&]() -> ReelforgePreview* {
        CClipFactory* clips = clipFactoryOf(store);
        // Animations and sounds are built on the same clip factory and base address. Null strings
        // become empty ones, and a missing window is replaced by the remembered focus window.
        auto animations = peru::makeObject<CPreviewAnimationFactory>(
            clips, window ? window : getFocusWindow(), baseURI ? baseURI : "", cacheFolder ? cacheFolder : "");
        // The clip factory fills two parameters of the audio factory, so the repeated argument is
        // intended.
        auto sounds = peru::makeObject<CXMLAudioFactory>(clips, clips, baseURI ? baseURI : "");
        return handOver<IPreview>(peru::makeObject<CPreview>(animations.get(), sounds.get()));
    });
}

REELFORGE_API ReelforgePlexoNode* Reelforge_getAnimationPlexoNode(const SPlexoNodeTarget* target,
                                                                  const SAnimationNodeRequest* request) {
    return guarded<ReelforgePlexoNode*>(nullptr, [&]() -> ReelforgePlexoNode* {
        // A missing record gives null without setting the last error, whereas a record with a null
        // store raises code 32 in the next step.
        if (!target || !request) return nullptr;
        CClipFactory* clips = clipFactoryOf(target->store);
        return handOver<IReelforgePlexoNode>(createAnimationPlexoNode(*clips, target->graph, *request));
    });
}

REELFORGE_API ReelforgePlexoNode* Reelforge_getAudioPlexoNode(const SPlexoNodeTarget* target,
                                                              const SAudioNodeRequest* request) {
    return guarded<ReelforgePlexoNode*>(nullptr, [&]() -> ReelforgePlexoNode* {
        if (!target || !request) return nullptr;
        // Same order as for animations: the records are checked before target is read.
        CClipFactory* clips = clipFactoryOf(target->store);
        return handOver<IReelforgePlexoNode>(createAudioPlexoNode(*clips, target->graph, *request));
    });
}

REELFORGE_API ReelforgePlexoNode* Reelforge_getSubtitlePlexoNode(const void*, const void*) { return nullptr; }

REELFORGE_API ReelforgeMediaInfo* Reelforge_readMediaInfoEx(const SMediaInfoRequest* request) {
    // A missing or oversized request is answered without touching the last error.
    if (!request || request->size < 0 || static_cast<size_t>(request->size) > sizeof(SMediaInfoRequest))
        return nullptr;
    // A shorter record leaves the later fields 0.
    SMediaInfoRequest copy{};
    // Copies only as many bytes as the caller says its record has, so callers built with a shorter
    // record still work. With size 0 nothing is copied, the store stays null, and the call ends
    // with code 32.
    std::memcpy(&copy, request, static_cast<size_t>(request->size));
    // 0 counts as not given, whether the caller wrote it or its record stops before this field.
    if (copy.aspect == 0) copy.aspect = 2;
    return guarded<ReelforgeMediaInfo*>(nullptr, [&] {
        // Held in a smart pointer for the whole read, unlike the plain pointer that clipFactoryOf
        // returns.
        peru::P<CClipFactory> clips(clipFactoryOf(copy.store));
        return handOver<IMediaInfo>(readFileMediaInfo(*clips, copy));
    });
}

REELFORGE_API ReelforgeMediaInfo* Reelforge_readMediaInfo(ReelforgeDecodeInfoStore* store, const char* path,
                                                          int32_t thumbnailWidth, int32_t thumbnailHeight,
                                                          int32_t flags) {
    // Zeroed first, so the fields this shorter call doesn't offer count as not given. The aspect,
    // for instance, becomes 2 in the Ex function.
    SMediaInfoRequest request{};
    // Must be set: with size 0 the Ex function would copy nothing and see no store.
    request.size = sizeof request;
    request.store = store;
    request.path = path;
    request.thumbnailWidth = thumbnailWidth;
    request.thumbnailHeight = thumbnailHeight;
    request.flags = flags;
    return Reelforge_readMediaInfoEx(&request);
}

REELFORGE_API ReelforgeMediaInfo* Reelforge_readInfileChildMediaInfoEx(const SInfileMediaInfoRequest* request) {
    // Same size rules as in readMediaInfoEx, measured against this export's own record.
    if (!request || request->size < 0 || static_cast<size_t>(request->size) > sizeof(SInfileMediaInfoRequest))
        return nullptr;
    SInfileMediaInfoRequest copy{};
    std::memcpy(&copy, request, static_cast<size_t>(request->size));
    if (copy.aspect == 0) copy.aspect = 2;
    return guarded<ReelforgeMediaInfo*>(nullptr, [&] {
        peru::P<CClipFactory> clips(clipFactoryOf(copy.store));
        // Declared outside the branches because tracks may point into it and is still read by the
        // call at the end.
        TiXmlDocument document;
        const TiXmlElement* tracks = nullptr;
        // A preview takes precedence, and xml is then not looked at. Text that doesn't parse isn't
        // an error at this point: tracks stays null and is passed on like that, as it is when
        // neither is given.
        if (copy.preview) {
            tracks = findPreviewTracks(copy.preview);
        } else if (copy.xml) {
            if (tryParseDocumentText(document, copy.xml, TIXML_DEFAULT_ENCODING)) tracks = document.RootElement();
        }
        return handOver<IMediaInfo>(readTrackMediaInfo(*clips, copy, tracks));
    });
}

REELFORGE_API ReelforgeMediaInfo* Reelforge_readInfileChildMediaInfo(ReelforgeDecodeInfoStore* store,
                                                                     const char* baseURI, const char* xml,
                                                                     const char* id, int32_t thumbnailWidth,
                                                                     int32_t thumbnailHeight) {
    // The preview field stays null, so the tracks are taken from the xml text.
    SInfileMediaInfoRequest request{};
    request.size = sizeof request;
    request.store = store;
    request.baseURI = baseURI;
    request.xml = xml;
    request.id = id;
    request.thumbnailWidth = thumbnailWidth;
    request.thumbnailHeight = thumbnailHeight;
    return Reelforge_readInfileChildMediaInfoEx(&request);
}

REELFORGE_API ReelforgeFileTypesEnumeration* Reelforge_enumerateFileTypes(void) {
    return guarded<ReelforgeFileTypesEnumeration*>(nullptr, [] {
        PlexoContext* framework = nullptr;
        const int result = plexo_create(&framework);
        // Thrown before the guard below exists, so only a context that was really created is
        // destroyed.
        if (result != PLEXO_OK || !framework) throw CError(11, result, "plexo_create");
        // Destroys the temporary context on return as well as on an exception. The return value is
        // built before the destructor runs, so the enumeration is constructed from a live context.
        struct SDiscard {
            PlexoContext* p;
            ~SDiscard() { plexo_destroy(p); }
        } discard{framework};
        // Must come before the enumeration is built, so that types brought in by the plugins are
        // already there to be found.
        ensureAllPluginsLoaded(framework);
        return handOver<IFileTypesEnumeration>(peru::makeObject<CFileTypesEnumeration>(framework));
    });
}

REELFORGE_API ReelforgeFileTypes* Reelforge_getValidExtensions(void) {
    return guarded<ReelforgeFileTypes*>(nullptr, [] { return handOver<IFileTypes>(peru::makeObject<CFileTypes>()); });
}

REELFORGE_API ReelforgeThemesEnumeration* Reelforge_enumerateThemes(const char* folder) {
    return guarded<ReelforgeThemesEnumeration*>(nullptr, [&] {
        using CSorted = TSortedEnumeration<IThemesEnumeration, CThemesEnumeration, ITheme, CTheme>;
        // The folder's enumeration is wrapped in a sorting one, and only the outer object goes to
        // the caller. Both offer the same interface, so the caller sees no difference but the
        // order.
        return handOver<IThemesEnumeration>(
            peru::makeObject<CSorted>(peru::makeObject<CThemesEnumeration>(folderPathOf(folder))));
    });
}

REELFORGE_API ReelforgePacksEnumeration* Reelforge_enumeratePacks(const char* folder) {
    return guarded<ReelforgePacksEnumeration*>(nullptr, [&] {
        using CSorted = TSortedEnumeration<IPacksEnumeration, CPacksEnumeration, IPack, CPack>;
        // Built like the themes enumeration, with the pack types in place of the theme types.
        return handOver<IPacksEnumeration>(
            peru::makeObject<CSorted>(peru::makeObject<CPacksEnumeration>(folderPathOf(folder))));
    });
}

REELFORGE_API const char* Reelforge_getGraphicsInfo(void) {
    return guarded<const char*>(nullptr, [] {
        // The global changes only once the whole report exists, so a failure leaves the earlier
        // text and pointers to it intact.
        g_graphicsInfo = getGraphicsInfo();
        return g_graphicsInfo.c_str();
    });
}

REELFORGE_API uint8_t Reelforge_checkGraphicsAdapter(void) {
    // A 0 may come from the check itself, which stores its own last error, or from an exception
    // that guarded stores.
    return guarded<uint8_t>(0, [] { return static_cast<uint8_t>(checkGraphicsAdapter() ? 1 : 0); });
}

REELFORGE_API ReelforgeImageReader* Reelforge_getImageReader(const char* path) {
    return guarded<ReelforgeImageReader*>(nullptr, [&] {
        // A null path is passed as an empty one, leaving the outcome to the reader's constructor.
        return handOver<IImageReader>(peru::makeObject<CImageReaderBridge>(path ? path : ""));
    });
}

}  // extern "C"
