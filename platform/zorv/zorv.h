/* The disc-burning library: drives, discs, data and erase projects, written
 * with libburn, imaged with libisofs or genisoimage.
 *
 * Every object is an opaque, reference-counted handle. A call that fails
 * answers 0, null or an empty text and leaves its code for ZORV_GetLastError
 * (kept per thread; each call other than ZORV_GetLastError first resets it to
 * ZORV_ERROR_NONE). A null, released or wrong-kind handle fails with
 * ZORV_ERROR_INVALID_PARAM. Texts are UTF-16; a returned text belongs to its
 * handle and stays valid until the same function is called again on that
 * handle or the handle is released: copy it at once.
 *
 * Pseudo-drives come from VISTALUME_BURN_DRIVES: entries separated by ";",
 * each "stdio:<path>" with optional ",medium=<n>" and ",capacity=<bytes>".
 * VISTALUME_BURN_SCAN=0 turns the scan of real drives off. After the real and
 * pseudo-drives come two drives that need no burner: the image drive writes
 * the disc into an ISO file, the folder drive keeps a DVD-Video folder; each
 * needs its target named before a disc is opened from it. */
#ifndef ZORV_H
#define ZORV_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZORV_API_VERSION 10

/* A single-layer DVD-R in bytes (2,295,104 sectors of 2048), the blank disc
 * an image or folder drive stands for unless told otherwise. */
#define ZORV_SINGLE_LAYER_DVD_BYTES INT64_C(4700372992)

typedef struct ZORV_Object* ZORV_HANDLE;

/* Called during ZORV_ProjectWrite: stage 0 preparing, 1 writing or erasing,
 * 2 closing; fraction 0 to 1. Answer 1 to go on, 0 to abort. */
typedef int (*ZORV_PROGRESS_CALLBACK)(void* user, int reserved, int stage, double fraction);

enum {
    ZORV_ERROR_NONE = 0,
    ZORV_ERROR_INTERNAL = 1,
    ZORV_ERROR_UNSUPPORTED_API_VERSION = 2,
    ZORV_ERROR_OUT_OF_MEMORY = 3,
    ZORV_ERROR_INVALID_PARAM = 4,
    ZORV_ERROR_NO_SUCH_OBJECT = 5,
    ZORV_ERROR_NOT_FOUND = 6,
    ZORV_ERROR_NOT_SUPPORTED = 7,
    ZORV_ERROR_ABORTED = 8,
    ZORV_ERROR_ALREADY_EXISTS = 9,
    ZORV_ERROR_NOT_A_FILE = 10,
    ZORV_ERROR_NOT_A_FOLDER = 11,
    ZORV_ERROR_UNSUPPORTED_FORMAT = 12,
    ZORV_ERROR_NOT_PREPARED = 13,
    ZORV_ERROR_INCOMPATIBLE_FILE_FORMAT = 14,
    ZORV_ERROR_DEVICE = 15,
    ZORV_ERROR_CAN_NOT_WRITE = 16,
    ZORV_ERROR_BUFFER_UNDERRUN = 17,
    ZORV_ERROR_NO_DISC_IN_DRIVE = 18,
    ZORV_ERROR_DISC_NOT_VIRTUAL = 19,
    ZORV_ERROR_DISC_NOT_WRITABLE = 20,
    ZORV_ERROR_DISC_NOT_ERASABLE = 21,
    ZORV_ERROR_DISC_LOST = 22,
    ZORV_ERROR_DISC_CONTENTS_IN_USE = 23,
    ZORV_ERROR_DISC_EMPTY = 24,
    ZORV_ERROR_DISC_NOT_EMPTY = 25,
    ZORV_ERROR_NO_DATA_COMPONENT = 26,
    ZORV_ERROR_NO_AUDIO_COMPONENT = 27,
    ZORV_ERROR_NO_VIDEO_COMPONENT = 28,
    ZORV_ERROR_UNSUPPORTED_DISC_TYPE = 29,
    ZORV_ERROR_NO_DEST_DISC = 30,
    ZORV_ERROR_NO_RESOURCE_DISC = 31,
    ZORV_ERROR_NOT_ENOUGH_SPACE = 32,
    ZORV_ERROR_PROJECT_NOT_WRITTEN = 33,
    ZORV_ERROR_READ_INPUT = 34,
    ZORV_ERROR_STREAM_ALREADY_OPEN = 35,
    ZORV_ERROR_STREAM_NOT_OPEN = 36,
    ZORV_ERROR_INCOMPATIBLE_FILE_SYSTEM = 37,
    ZORV_ERROR_BROKEN_FILE_SYSTEM = 38,
    ZORV_ERROR_DEST_DISC_LOST = 39,
    ZORV_ERROR_SOURCE_DISC_LOST = 40
};

/* Component types of a disc. */
enum { ZORV_COMPONENT_DATA = 1, ZORV_COMPONENT_AUDIO = 2, ZORV_COMPONENT_VIDEO = 4 };

/* The library; version must be ZORV_API_VERSION. */
ZORV_HANDLE ZORV_Create(int version);
int ZORV_GetLastError(void);
/* What the last failure of this thread was about, in the system's words: the
 * drive, file or folder it concerned and why, for example "stdio:/x/disc.iso:
 * Not a directory". Empty when the failure has no more to tell. Reset like the
 * code, by every call but this one and ZORV_GetLastError; the text stays valid
 * until the next call of this function on the same thread. */
const char16_t* ZORV_GetLastErrorDetailW(void);
/* 1 on success. */
int ZORV_AddRef(ZORV_HANDLE object);
int ZORV_Release(ZORV_HANDLE object);

const char16_t* ZORV_GetLogTextW(ZORV_HANDLE library);
const char16_t* ZORV_GetSystemInfoTextW(ZORV_HANDLE library);

int ZORV_EnumerateDrives(ZORV_HANDLE library);
int ZORV_GetDriveCount(ZORV_HANDLE library);
ZORV_HANDLE ZORV_OpenDrive(ZORV_HANDLE library, int index);

const char16_t* ZORV_DriveGetNameW(ZORV_HANDLE drive);
const char16_t* ZORV_DriveGetPathW(ZORV_HANDLE drive);
int ZORV_DriveOpenTray(ZORV_HANDLE drive);
int ZORV_DriveCloseTray(ZORV_HANDLE drive);
/* Drive kinds. */
enum { ZORV_DRIVE_BURNER = 0, ZORV_DRIVE_IMAGE_FILE = 1, ZORV_DRIVE_FOLDER = 2 };
int ZORV_DriveGetKind(ZORV_HANDLE drive);
/* The image drive's file or the folder drive's folder, and the capacity in
 * bytes of the blank DVD it stands for (0: ZORV_SINGLE_LAYER_DVD_BYTES). Kept by the
 * library for later handles of the same drive. Fails with
 * ZORV_ERROR_NOT_SUPPORTED on a burner. ZORV_DriveGetPathW answers the target
 * (empty until named). A disc opened from either drive is a
 * blank DVD-R, also when the target exists: a write replaces it. The folder
 * drive takes DVD-Video projects only (else ZORV_ERROR_NOT_SUPPORTED) and
 * puts VIDEO_TS (and an AUDIO_TS beside it) into its folder. */
int ZORV_DriveSetTargetW(ZORV_HANDLE drive, const char16_t* path, int64_t capacity);
/* Null with ZORV_ERROR_NO_DISC_IN_DRIVE when the drive holds no medium, and
 * with ZORV_ERROR_DEVICE when the drive cannot be opened (a pseudo-drive: its
 * file cannot be opened or made); the detail then says why. */
ZORV_HANDLE ZORV_DriveOpenDisc(ZORV_HANDLE drive);

int ZORV_DiscGetComponentCount(ZORV_HANDLE disc);
int ZORV_DiscGetComponentType(ZORV_HANDLE disc, int index);
/* 1 CD-ROM, 2 CD-R, 3 CD-RW, 4 DVD-R, 5 DVD-RW, 6 DVD+R, 7 DVD+RW, 8 DVD-ROM,
 * 9 DVD-RAM, 10 DVD-R DL, 11 DVD+R DL, 12 BD-ROM, 13 BD-R, 14 BD-RE; 0 unknown. */
int ZORV_DiscGetMediumType(ZORV_HANDLE disc);
int ZORV_DiscIsEmpty(ZORV_HANDLE disc);
int ZORV_DiscDataGetMaxTitleLength(ZORV_HANDLE disc);
const char16_t* ZORV_DiscDataGetTitleW(ZORV_HANDLE disc);
/* A cursor over a folder of the disc; a null path is the top level. */
ZORV_HANDLE ZORV_DiscDataCreateCursorW(ZORV_HANDLE disc, const char16_t* path);

/* 1 while on an entry; the first call moves to the first one. */
int ZORV_DataCursorNext(ZORV_HANDLE cursor);
const char16_t* ZORV_DataCursorGetNameW(ZORV_HANDLE cursor);
int ZORV_DataCursorIsFolder(ZORV_HANDLE cursor);
int64_t ZORV_DataCursorGetSize(ZORV_HANDLE cursor);

ZORV_HANDLE ZORV_CreateDataProject(ZORV_HANDLE library);
ZORV_HANDLE ZORV_CreateEraseProject(ZORV_HANDLE library);
int ZORV_ProjectSetType(ZORV_HANDLE project, int type);
int ZORV_ProjectSetFinalizePolicy(ZORV_HANDLE project, int policy);
int ZORV_ProjectSetWriteMode(ZORV_HANDLE project, int mode);
/* 0 when the disc cannot be the project's destination. */
int ZORV_ProjectSetDestDisc(ZORV_HANDLE project, ZORV_HANDLE disc);
/* speed: a factor of the medium's single speed (1x DVD is 1385 kB/s). */
int ZORV_ProjectSetWriteSpeed(ZORV_HANDLE project, double speed, int write);
/* Factors in descending order ended by 0.0, kept as long as the project. */
const double* ZORV_ProjectGetWriteSpeedList(ZORV_HANDLE project, int write);
/* The disc the project builds; the caller releases it. */
ZORV_HANDLE ZORV_ProjectGetVirtualDisc(ZORV_HANDLE project);
/* Paths on the disc are "/"-separated; a leading "/" is optional. */
int ZORV_DiscDataCreateFolderW(ZORV_HANDLE disc, const char16_t* path);
int ZORV_DiscDataAddFileW(ZORV_HANDLE disc, const char16_t* sourcePath, const char16_t* path);
int ZORV_DataProjectPrepareVideoTS(ZORV_HANDLE project, const char16_t* folder);
/* Titles are cut to ZORV_DiscDataGetMaxTitleLength characters. A DVD-Video
 * image's ISO 9660 volume id is the title in d-characters (A-Z, 0-9, "_"; a
 * Latin letter with a mark becomes its plain letter, "ß" "SS", "æ" "AE", any
 * other character "_"); its UDF volume names keep the title as is. */
int ZORV_DiscDataSetTitleW(ZORV_HANDLE disc, const char16_t* title);
int ZORV_ProjectSetProgressCallback(ZORV_HANDLE project, ZORV_PROGRESS_CALLBACK callback, void* user);
/* Writes or erases; blocks until done. 1 on success. */
int ZORV_ProjectWrite(ZORV_HANDLE project);

#ifdef __cplusplus
}
#endif

#endif
