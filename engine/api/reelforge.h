/* The engine library's exported interface (libreelforgeplugin.so): the 33 Reelforge_* functions,
 * the records that cross the boundary and the interfaces of the objects handed out.
 * The application loads the library with dlopen and resolves each export by name
 * (ReelforgeLibrary.h does so for C++ programs).
 * In C the objects are opaque; in C++ they are the engine's interface classes. */
#ifndef REELFORGE_API_REELFORGE_H
#define REELFORGE_API_REELFORGE_H

#include <stddef.h>
#include <stdint.h>

#if defined(REELFORGE_BUILDING_PLUGIN)
#define REELFORGE_API __attribute__((visibility("default")))
#else
#define REELFORGE_API
#endif

#ifdef __cplusplus
namespace reelforge {
class IError;
class IReelforgeContext;
class IDisplaySystemInfo;
class IBitrateToSize;
class IImageReader;
class IFileTypes;
class IFileTypesEnumeration;
class IPreview;
class IMediaInfo;
class IThemesEnumeration;
class IPacksEnumeration;
class IReelforgePlexoNode;
class IDecoderProgress;
}  // namespace reelforge
namespace peru {
class IBase;
}
typedef reelforge::IError ReelforgeError;
typedef reelforge::IReelforgeContext ReelforgeContext;
typedef reelforge::IDisplaySystemInfo ReelforgeDisplaySystemInfo;
typedef reelforge::IBitrateToSize ReelforgeBitrateToSize;
typedef reelforge::IImageReader ReelforgeImageReader;
typedef reelforge::IFileTypes ReelforgeFileTypes;
typedef reelforge::IFileTypesEnumeration ReelforgeFileTypesEnumeration;
typedef reelforge::IPreview ReelforgePreview;
typedef reelforge::IMediaInfo ReelforgeMediaInfo;
typedef reelforge::IThemesEnumeration ReelforgeThemesEnumeration;
typedef reelforge::IPacksEnumeration ReelforgePacksEnumeration;
typedef reelforge::IReelforgePlexoNode ReelforgePlexoNode;
typedef reelforge::IDecoderProgress ReelforgeDecoderProgress;
/* The decode-info store: the base object of the engine's clip factory. */
typedef peru::IBase ReelforgeDecodeInfoStore;
extern "C" {
#else
typedef struct ReelforgeError ReelforgeError;
typedef struct ReelforgeContext ReelforgeContext;
typedef struct ReelforgeDisplaySystemInfo ReelforgeDisplaySystemInfo;
typedef struct ReelforgeBitrateToSize ReelforgeBitrateToSize;
typedef struct ReelforgeImageReader ReelforgeImageReader;
typedef struct ReelforgeFileTypes ReelforgeFileTypes;
typedef struct ReelforgeFileTypesEnumeration ReelforgeFileTypesEnumeration;
typedef struct ReelforgePreview ReelforgePreview;
typedef struct ReelforgeMediaInfo ReelforgeMediaInfo;
typedef struct ReelforgeThemesEnumeration ReelforgeThemesEnumeration;
typedef struct ReelforgePacksEnumeration ReelforgePacksEnumeration;
typedef struct ReelforgePlexoNode ReelforgePlexoNode;
typedef struct ReelforgeDecoderProgress ReelforgeDecoderProgress;
typedef struct ReelforgeDecodeInfoStore ReelforgeDecodeInfoStore;
#endif

typedef struct PlexoGraph PlexoGraph;

/* Version of this interface, answered by Reelforge_getVersion. */
#define REELFORGE_INTERFACE_VERSION 8

/* One progress report of a long job, valid during the callback only. */
typedef struct SProgressInfo {
    uint64_t reserved;        /* 0: always 0 */
    double progress;          /* 8: fraction done, 0 to 1 */
    double secondsRemaining;  /* 16: -1 when no end time is known */
    int32_t kind;             /* 24: 0 progress, 1 one value, 2 three values, 3 picture */
    int32_t value;            /* 28: kind 1 */
    intptr_t values[3];       /* 32, 40, 48: kind 2 (the disc encoder: clip id, title, "audio"/"video" texts) */
    const void* picture;      /* 56: kind 3: first row of 32-bit pixels */
    int32_t rowStep;          /* 64: kind 3: signed, bytes */
    int32_t rows;             /* 68: kind 3 */
} SProgressInfo;

/* Answer 0 to abort the job. */
typedef int (*ReelforgeProgressCallback)(void* user, const SProgressInfo* info);

/* Reelforge_readMediaInfoEx; the engine copies `size` bytes over a zeroed record. */
typedef struct SMediaInfoRequest {
    int32_t size;
    ReelforgeDecodeInfoStore* store;
    const char* path;         /* UTF-8 */
    int32_t thumbnailWidth;
    int32_t thumbnailHeight;
    int32_t flags;            /* bit 0 video, bit 1 audio, bit 2 picture thumbnail */
    double thumbnailTime;     /* seconds; 0 the default */
    int32_t decoderOption;
    int32_t aspect;           /* 2 4:3, 1 16:9, other square; 0 taken as 2 */
    ReelforgeContext* context;
    int32_t reserved;
    /* Told which decoders are tried on the file; may be null. A record that ends before it
     * has none. */
    ReelforgeDecoderProgress* progress;
} SMediaInfoRequest;

/* Reelforge_readInfileChildMediaInfoEx; copied like SMediaInfoRequest. */
typedef struct SInfileMediaInfoRequest {
    int32_t size;
    ReelforgeDecodeInfoStore* store;
    const char* baseURI;
    const char* xml;          /* root element holds the tracks; used without a preview */
    const char* id;           /* the track, referenced as "#" + id */
    int32_t thumbnailWidth;
    int32_t thumbnailHeight;
    double thumbnailTime;
    ReelforgePreview* preview;
    int32_t reserved;
    int32_t aspect;
    ReelforgeContext* context;
} SInfileMediaInfoRequest;

typedef struct SPlexoNodeTarget {
    ReelforgeDecodeInfoStore* store;
    PlexoGraph* graph;
} SPlexoNodeTarget;

typedef struct SAnimationNodeRequest {
    int32_t height;
    int32_t width;
    const char* xml;
    const char* baseURI;
    int32_t rateNumerator;
    int32_t rateDenominator;
} SAnimationNodeRequest;

typedef struct SAudioNodeRequest {
    int32_t value;
    int32_t unused;
    const char* xml;
    const char* baseURI;
} SAudioNodeRequest;

/* A thumbnail as the application reads it: the engine's 32-bit top-down bitmap (bytes blue,
 * green, red, fourth), owned by the object that handed it out and valid while that lives. */
typedef struct SReelforgeBitmapInfo {
    int32_t width;
    int32_t height;
    int32_t stride;           /* bytes from one row to the next */
    int32_t reserved;
    const uint8_t* pixels;    /* the top row */
} SReelforgeBitmapInfo;

#ifdef __cplusplus
static_assert(sizeof(SProgressInfo) == 72 && offsetof(SProgressInfo, kind) == 24 &&
                  offsetof(SProgressInfo, values) == 32 && offsetof(SProgressInfo, picture) == 56 &&
                  offsetof(SProgressInfo, rows) == 68,
              "progress record layout");
static_assert(sizeof(SMediaInfoRequest) == 80 && offsetof(SMediaInfoRequest, progress) == 72,
              "media-info request layout");
static_assert(sizeof(SInfileMediaInfoRequest) == 80, "infile media-info request layout");
static_assert(sizeof(SPlexoNodeTarget) == 16, "node target layout");
static_assert(sizeof(SAnimationNodeRequest) == 32, "animation node request layout");
static_assert(sizeof(SAudioNodeRequest) == 24, "audio node request layout");
static_assert(sizeof(SReelforgeBitmapInfo) == 24, "bitmap information layout");
#else
_Static_assert(sizeof(SProgressInfo) == 72 && offsetof(SProgressInfo, picture) == 56, "progress record layout");
#endif

/* Failure values and the last error: see each function. "Last error" means that
 * Reelforge_getLastError answers the error of that failure. */
REELFORGE_API int32_t Reelforge_init(void);
REELFORGE_API int32_t Reelforge_deinit(void);
REELFORGE_API int32_t Reelforge_getVersion(void);
REELFORGE_API const void* Reelforge_setFocusWindow(const void* window);
/* 0 hardware (whatever EGL offers), 1 software (llvmpipe), other values: no renderer. */
REELFORGE_API int32_t Reelforge_setGraphicsAdapter(int32_t adapter);
/* "dvd" for 0, "minidvd" for 1, else null (the last error untouched). */
REELFORGE_API const char* Reelforge_getFormatString(int32_t format);
/* A copy of the last error, given back with its destroy; null when memory runs out. */
REELFORGE_API ReelforgeError* Reelforge_getLastError(void);
REELFORGE_API double Reelforge_getMaxMenuMovieLength(int32_t unused, int32_t count);
REELFORGE_API int64_t Reelforge_getMinBytesNeeded(int32_t format, const double* durations, int32_t count);
/* -1.0 with the last error (18) when the capacity cannot hold the lowest rates. */
REELFORGE_API double Reelforge_getQuality(int32_t format, const double* durations, int32_t count, int64_t capacity);
/* -1 with the last error. */
REELFORGE_API int64_t Reelforge_getTempSpaceBytesNeeded(int32_t format, const double* durations, int32_t count,
                                                        int64_t capacity);
REELFORGE_API ReelforgeBitrateToSize* Reelforge_createBitrateToSize(int32_t format, const double* durations,
                                                                    int32_t count);
REELFORGE_API ReelforgeDisplaySystemInfo* Reelforge_queryDisplayInfo(int32_t format, int32_t norm, int32_t aspect);
REELFORGE_API ReelforgeDecodeInfoStore* Reelforge_createDecodeInfoStore(void);
REELFORGE_API int32_t Reelforge_releaseDecodeInfoStore(ReelforgeDecodeInfoStore* store);
/* Engine-owned, valid until the next call. */
REELFORGE_API const char* Reelforge_getDecodeInfoStoreXMLDebugInfo(ReelforgeDecodeInfoStore* store);
REELFORGE_API ReelforgeContext* Reelforge_createContext(void* unused, int32_t type);
/* 1, or 0 with the last error. */
REELFORGE_API int32_t Reelforge_encode(const char* contentXML, const char* baseURI, const char* outputFolder,
                                       int64_t capacity, ReelforgeProgressCallback callback, void* user,
                                       ReelforgeContext* context);
REELFORGE_API ReelforgePreview* Reelforge_createPreview(ReelforgeDecodeInfoStore* store, const void* window,
                                                        const char* baseURI, const char* cacheFolder);
REELFORGE_API ReelforgePlexoNode* Reelforge_getAnimationPlexoNode(const SPlexoNodeTarget* target,
                                                                  const SAnimationNodeRequest* request);
REELFORGE_API ReelforgePlexoNode* Reelforge_getAudioPlexoNode(const SPlexoNodeTarget* target,
                                                              const SAudioNodeRequest* request);
/* Always null. */
REELFORGE_API ReelforgePlexoNode* Reelforge_getSubtitlePlexoNode(const void* unused0, const void* unused1);
REELFORGE_API ReelforgeMediaInfo* Reelforge_readMediaInfoEx(const SMediaInfoRequest* request);
REELFORGE_API ReelforgeMediaInfo* Reelforge_readMediaInfo(ReelforgeDecodeInfoStore* store, const char* path,
                                                          int32_t thumbnailWidth, int32_t thumbnailHeight,
                                                          int32_t flags);
REELFORGE_API ReelforgeMediaInfo* Reelforge_readInfileChildMediaInfoEx(const SInfileMediaInfoRequest* request);
REELFORGE_API ReelforgeMediaInfo* Reelforge_readInfileChildMediaInfo(ReelforgeDecodeInfoStore* store,
                                                                     const char* baseURI, const char* xml,
                                                                     const char* id, int32_t thumbnailWidth,
                                                                     int32_t thumbnailHeight);
REELFORGE_API ReelforgeFileTypesEnumeration* Reelforge_enumerateFileTypes(void);
REELFORGE_API ReelforgeFileTypes* Reelforge_getValidExtensions(void);
REELFORGE_API ReelforgeThemesEnumeration* Reelforge_enumerateThemes(const char* folder);
REELFORGE_API ReelforgePacksEnumeration* Reelforge_enumeratePacks(const char* folder);
/* Engine-owned UTF-8 XML, valid until the next call; errors are part of the text. */
REELFORGE_API const char* Reelforge_getGraphicsInfo(void);
/* 1 when the hardware renderer is usable, else 0 with the last error. */
REELFORGE_API uint8_t Reelforge_checkGraphicsAdapter(void);
REELFORGE_API ReelforgeImageReader* Reelforge_getImageReader(const char* path);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif
