// The burning library's functions as the layer calls them: the real library,
// or a scripted one that a test puts in its place.
#pragma once

#include <string>

#include <wx/string.h>

#include "platform/zorv/zorv.h"

namespace common::kiln::wx {

#define KILN_ZORV_FUNCTIONS(X)                                                                               \
    X(Create) X(GetLastError) X(GetLastErrorDetailW) X(AddRef) X(Release) X(GetLogTextW) X(GetSystemInfoTextW) X(EnumerateDrives)    \
    X(GetDriveCount) X(OpenDrive) X(DriveGetNameW) X(DriveGetPathW) X(DriveGetKind) X(DriveSetTargetW) X(DriveOpenTray) X(DriveCloseTray)        \
    X(DriveOpenDisc) X(DiscGetComponentCount) X(DiscGetComponentType) X(DiscGetMediumType) X(DiscIsEmpty)     \
    X(DiscDataGetMaxTitleLength) X(DiscDataGetTitleW) X(DiscDataCreateCursorW) X(DataCursorNext)              \
    X(DataCursorGetNameW) X(DataCursorIsFolder) X(DataCursorGetSize) X(CreateDataProject)                     \
    X(CreateEraseProject) X(ProjectSetType) X(ProjectSetFinalizePolicy) X(ProjectSetWriteMode)               \
    X(ProjectSetDestDisc) X(ProjectSetWriteSpeed) X(ProjectGetWriteSpeedList) X(ProjectGetVirtualDisc)       \
    X(DiscDataCreateFolderW) X(DiscDataAddFileW) X(DataProjectPrepareVideoTS) X(DiscDataSetTitleW)           \
    X(ProjectSetProgressCallback) X(ProjectWrite)

struct SZorvCalls {
#define KILN_ZORV_MEMBER(name) decltype(&ZORV_##name) name;
    KILN_ZORV_FUNCTIONS(KILN_ZORV_MEMBER)
#undef KILN_ZORV_MEMBER
};

// The functions in use.
const SZorvCalls& zorv();
// Puts other functions in place of the library's (null: the library again).
// The table must outlive its use.
void setZorvCalls(const SZorvCalls* calls);

// A text as the library's calls take it: UTF-16, with surrogate pairs beyond the basic plane.
std::u16string toUtf16(const wxString& text);
// A text of the library's calls as wx holds it; null is empty.
wxString fromUtf16(const char16_t* text);

}  // namespace common::kiln::wx
