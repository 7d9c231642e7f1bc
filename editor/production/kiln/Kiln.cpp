/*
 * Turns the handles of the ZORV library into objects for the library, its drives and the discs in
 * them, and its error codes into localized texts. Control starts with init, which has to obtain
 * the library handle before drives can be listed; the list is then filled at the first request for
 * a drive. A drive opens its own handle when first used and keeps the disc it opened, and a data
 * disc in turn offers a writer, its write speeds and its contents. The objects own the handles
 * they keep and release them when closed or destroyed.
 */
#include "editor/production/kiln/Kiln.h"

#include <string>

#include <wx/msgdlg.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "editor/production/kiln/ZorvCalls.h"

namespace common::kiln::wx {

namespace {

struct SErrorText {
    const char* key;
    const char* text;
};

// By code, 0 to 40.
const SErrorText kErrorTexts[] = {
    {"common.kiln.wx.Error.NoError", "No error occurred."},
    {"common.kiln.wx.Error.Internal", "Internal error."},
    {"common.kiln.wx.Error.UnsupportedApiVersiom", "The requested API version is not supported by the ZORV component."},
    {"common.kiln.wx.Error.OutOfMemory", "Not enough memory."},
    {"common.kiln.wx.Error.InvalidParam", "An invalid parameter was passed to the function."},
    {"common.kiln.wx.Error.NoSuchObject", "The specified object does not exist."},
    {"common.kiln.wx.Error.NotFound", "The specified object was not found."},
    {"common.kiln.wx.Error.NotSupported", "The operation is not supported."},
    {"common.kiln.wx.Error.Aborted", "The operation has been aborted."},
    {"common.kiln.wx.Error.AlreadyExists", "The specified object already exists."},
    {"common.kiln.wx.Error.NotAFile", "The object is not a file."},
    {"common.kiln.wx.Error.NotAFolder", "The object is not a folder."},
    {"common.kiln.wx.Error.UnsupportedFormat", "Unsupported file or stream format."},
    {"common.kiln.wx.Error.NotPrepared", "The object has not been prepared for the operation yet."},
    {"common.kiln.wx.Error.IncompatibleFileFormat", "The file format is not compatible with the requested operation."},
    {"common.kiln.wx.Error.Device", "Error accessing the device."},
    {"common.kiln.wx.Error.CanNotWrite", "The device cannot be used for writing."},
    {"common.kiln.wx.Error.BufferUnderrun", "A buffer underrun has occurred."},
    {"common.kiln.wx.Error.NoDiscInDrive", "There is no disc in the drive."},
    {"common.kiln.wx.Error.DiscNotVirtual", "The disc is not virtual. Only virtual discs can be changed."},
    {"common.kiln.wx.Error.DiscNotWritable", "The disc cannot be written to."},
    {"common.kiln.wx.Error.DiscNotErasable", "The disc is not erasable."},
    {"common.kiln.wx.Error.DiscLost", "The disc is lost, i.e. it is not in the drive any more."},
    {"common.kiln.wx.Error.DiscContentsInUse", "The contents of the disc are in use."},
    {"common.kiln.wx.Error.DiscEmpty", "The disc is empty."},
    {"common.kiln.wx.Error.DiscNotEmpty", "The disc is not empty."},
    {"common.kiln.wx.Error.NoDataComponent", "The disc has no data component."},
    {"common.kiln.wx.Error.NoAudioComponent", "The disc has no audio component."},
    {"common.kiln.wx.Error.NoVideoComponent", "The disc has no video component."},
    {"common.kiln.wx.Error.UnsupportedDiscType", "The disc has an unsupported type."},
    {"common.kiln.wx.Error.NoDestDisc", "No destination disc has been set."},
    {"common.kiln.wx.Error.NoResourceDisc", "No source disc has been set."},
    {"common.kiln.wx.Error.NotEnoughSpaceOnDestDisc", "There is not enough free space on the destination disc."},
    {"common.kiln.wx.Error.ProjectNotWritten",
     "The operation cannot be performed because the project has not been written yet."},
    {"common.kiln.wx.Error.ReadInput", "Error reading input data."},
    {"common.kiln.wx.Error.StreamAlreadyOpen", "The stream is already open."},
    {"common.kiln.wx.Error.StreamNotOpen", "The stream has not been opened yet."},
    {"common.kiln.wx.Error.IncompatibleFileSystem", "The filesystem is not compatible with the operation."},
    {"common.kiln.wx.Error.BrokenFileSystem", "The filesystem on the disc is broken."},
    {"common.kiln.wx.Error.DestDiscLost", "The destination disc is lost."},
    {"common.kiln.wx.Error.SourceDiscLost", "The source disc is lost."},
};
// The error code is the index into the table, so an entry left out would shift all later texts.
// The check catches a wrong count but not two entries swapped, so new texts must go in at the
// position of their code.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 41);

}  // namespace

// ---- CKiln ----

CKiln::CKiln() = default;

CKiln::~CKiln() {
    if (m_hLibrary) zorv().Release(m_hLibrary);
    m_hLibrary = nullptr;
    m_drives.clear();
}

peru::P<CKiln> createKiln() { return peru::makeObject<CKiln>(); }

// Has to succeed before the other methods are used, since they pass m_hLibrary on. The error
// lookup needs no library handle, so the reason can be shown even though Create returned none.
bool CKiln::init() {
    m_hLibrary = zorv().Create(ZORV_API_VERSION);
    if (!m_hLibrary) showLastError();
    return m_hLibrary != nullptr;
}

// Works for codes outside the table too: 41 or -1 falls through to the general text, giving
// "Unknown error 41." or "Unknown error -1." in English. The placeholder lets a translation put
// the number where its grammar wants it.
wxString CKiln::errorText(int code) {
    if (code >= 0 && code < static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0])) {
        return peru::localizeToWx(kErrorTexts[code].key, kErrorTexts[code].text);
    }
    wxString text = peru::localizeToWx("common.kiln.wx.Error.Unknown", "Unknown error %CODE%.");
    text.Replace("%CODE%", wxString::Format("%d", code));
    return text;
}

wxString CKiln::getLastErrorText() { return errorText(zorv().GetLastError()); }

void CKiln::showLastError() {
    wxMessageBox(getLastErrorText(), peru::localizeToWx("common.kiln.wx.Error.Title", "Error"), wxOK | wxCENTRE,
                 nullptr);
}

wxString CKiln::getLogText() { return fromUtf16(zorv().GetLogTextW(m_hLibrary)); }

wxString CKiln::getSystemInfoText() { return fromUtf16(zorv().GetSystemInfoTextW(m_hLibrary)); }

bool CKiln::enumerateDrives() {
    // After a failure the flag is false and the earlier list stays as it was, so the next getter
    // enumerates again.
    m_bDrivesEnumerated = zorv().EnumerateDrives(m_hLibrary) != 0;
    if (!m_bDrivesEnumerated) return false;
    // A repeated enumeration lists the drives anew instead of after the old ones.
    m_drives.clear();
    for (int i = 0; i < zorv().GetDriveCount(m_hLibrary); ++i) {
        // This handle serves only to read the drive's name, path and kind and is released at the
        // end of the pass. The CKilnDrive opens its own by index when it is first needed.
        ZORV_HANDLE handle = zorv().OpenDrive(m_hLibrary, i);
        auto drive = peru::makeObject<CKilnDrive>(m_hLibrary, i);
        drive->setName(fromUtf16(zorv().DriveGetNameW(handle)));
        drive->setPath(fromUtf16(zorv().DriveGetPathW(handle)));
        if (handle) drive->setKind(zorv().DriveGetKind(handle));
        // The drive is added even when it could not be opened, so that position i in m_drives
        // stays the library's drive i.
        m_drives.push_back(drive);
        if (handle) zorv().Release(handle);
    }
    return m_bDrivesEnumerated;
}

int CKiln::getDriveCount() {
    if (!m_bDrivesEnumerated) enumerateDrives();
    return static_cast<int>(m_drives.size());
}

peru::P<IDrive> CKiln::getDrive(int index) {
    if (!m_bDrivesEnumerated) enumerateDrives();
    if (index < 0 || index >= static_cast<int>(m_drives.size())) return nullptr;
    return m_drives[static_cast<size_t>(index)];
}

// Compares with the plain name, not the display name, ignoring case. When two drives share a name,
// the first in the list is returned.
peru::P<IDrive> CKiln::findDrive(const wxString& text) {
    if (!m_bDrivesEnumerated) enumerateDrives();
    for (const auto& drive : m_drives) {
        if (drive->getName().CmpNoCase(text) == 0) return drive;
    }
    return nullptr;
}

// The drives stay in the list and open their handles again on next use, so no new enumeration is
// needed afterwards.
void CKiln::closeAllDrives() {
    for (const auto& drive : m_drives) drive->closeDrive();
}

// Reports that the drives were enumerated successfully; init does not touch this flag.
bool CKiln::isInitialized() { return m_bDrivesEnumerated; }

// ---- CKilnDrive ----

CKilnDrive::CKilnDrive(ZORV_HANDLE library, int index) : CKilnBase(library), m_nIndex(index) {}

CKilnDrive::~CKilnDrive() { closeDrive(); }

// A failed open leaves the handle null, so the next call tries again.
bool CKilnDrive::ensureHandle() {
    if (!m_hDrive) m_hDrive = zorv().OpenDrive(m_hLibrary, m_nIndex);
    return m_hDrive != nullptr;
}

void CKilnDrive::closeDrive() {
    // The disc is let go first, so that one held only by this drive releases its handle before the
    // drive's own is released.
    m_pDisc = nullptr;
    if (m_hDrive) zorv().Release(m_hDrive);
    m_hDrive = nullptr;
}

// Returns null both for a drive without a medium and for a medium the library refused; m_sProblem
// tells them apart, staying empty in the first case. It is cleared at the start so that an old
// reason does not outlive a later success.
peru::P<IDisc> CKilnDrive::openDisc() {
    m_sProblem.clear();
    if (!ensureHandle()) return nullptr;
    // The same object is handed out until closeDisc, closeDrive or setTarget drops it, so a medium
    // changed in between is not noticed before then.
    if (m_pDisc) return m_pDisc;
    ZORV_HANDLE disc = zorv().DriveOpenDisc(m_hDrive);
    if (!disc) {
        // A drive without a medium is fine; one the library refused is not, and says why.
        const int code = zorv().GetLastError();
        if (code != ZORV_ERROR_NO_DISC_IN_DRIVE && code != ZORV_ERROR_NONE) {
            // The library's detailed message is preferred, and the general text for the code fills
            // in when there is none.
            m_sProblem = fromUtf16(zorv().GetLastErrorDetailW());
            if (m_sProblem.empty()) m_sProblem = CKiln::errorText(code);
        }
        return nullptr;
    }
    bool audio = false;
    const int count = zorv().DiscGetComponentCount(disc);
    for (int i = 0; i < count; ++i) {
        if (zorv().DiscGetComponentType(disc, i) == ZORV_COMPONENT_AUDIO) audio = true;
    }
    // A single audio component decides the class, so a disc with both data and audio becomes an
    // audio disc. The object made here takes over the disc handle, which is why it is not released
    // in this method.
    if (audio) {
        m_pDisc = peru::makeObject<CKilnAudioDisc>(m_hLibrary, disc, m_sPath);
    } else {
        m_pDisc = peru::makeObject<CKilnDataDisc>(m_hLibrary, disc, m_sPath);
    }
    return m_pDisc;
}

// Keeps the drive handle open; the next openDisc reads the medium anew.
void CKilnDrive::closeDisc() { m_pDisc = nullptr; }

wxString CKilnDrive::getDisplayName() {
    // The image and folder drives have no device path worth showing.
    if (m_nKind != ZORV_DRIVE_BURNER) return m_sName;
    // For a drive at /dev/sr0 named RW-1, the default text becomes "Drive /dev/sr0 [RW-1]".
    wxString text = peru::localizeToWx("common.kiln.wx.CKilnDrive.DisplayName", "Drive %DRIVEPATH% [%DRIVENAME%]");
    text.Replace("%DRIVEPATH%", m_sPath);
    text.Replace("%DRIVENAME%", m_sName);
    return text;
}

bool CKilnDrive::openTray() { return ensureHandle() && zorv().DriveOpenTray(m_hDrive) == 1; }

bool CKilnDrive::closeTray() { return ensureHandle() && zorv().DriveCloseTray(m_hDrive) == 1; }

bool CKilnDrive::setTarget(const wxString& path, int64_t capacity) {
    if (!ensureHandle()) return false;
    const std::u16string text = toUtf16(path);
    // A refused target returns before the held disc is dropped, so the drive goes on with its
    // earlier target's disc.
    if (zorv().DriveSetTargetW(m_hDrive, text.c_str(), capacity) != 1) return false;
    // The disc held so far stood for the old target.
    m_pDisc = nullptr;
    return true;
}

// ---- CKilnDisc ----

CKilnDisc::CKilnDisc(ZORV_HANDLE library, ZORV_HANDLE disc, const wxString& drivePath)
    : CKilnBase(library), m_hDisc(disc), m_sDrivePath(drivePath) {
    // The components are read once here, so the flags describe the disc as it was when opened.
    // Types 1, 2 and 4 in the flag names are data, audio and video; several can be set at once,
    // and other component types are ignored.
    const int count = zorv().DiscGetComponentCount(m_hDisc);
    for (int i = 0; i < count; ++i) {
        switch (zorv().DiscGetComponentType(m_hDisc, i)) {
            case ZORV_COMPONENT_DATA: m_bHasType1 = true; break;
            case ZORV_COMPONENT_AUDIO: m_bHasType2 = true; break;
            case ZORV_COMPONENT_VIDEO: m_bHasType4 = true; break;
            default: break;
        }
    }
}

CKilnDisc::~CKilnDisc() {
    if (m_hDisc) zorv().Release(m_hDisc);
}

int CKilnDisc::mediumType() { return zorv().DiscGetMediumType(m_hDisc); }

// Any answer other than 1 counts as not empty.
bool CKilnDisc::isEmpty() { return zorv().DiscIsEmpty(m_hDisc) == 1; }

bool CKilnDisc::isMediumType12To14() {
    const int m = mediumType();
    return m >= 12 && m <= 14;
}

bool CKilnDisc::isMediumType1To3() {
    const int m = mediumType();
    return m >= 1 && m <= 3;
}

bool CKilnDisc::isMediumType4To11() {
    const int m = mediumType();
    return m >= 4 && m <= 11;
}

// The erasable types are picked from all three ranges above: 3 from the first, 5, 7 and 9 from the
// middle one, and 14 from the last.
bool CKilnDisc::isErasable() {
    const int m = mediumType();
    return m == 3 || m == 5 || m == 7 || m == 9 || m == 14;
}

// Both values also lie within 4 to 11, so such a disc answers true to isMediumType4To11 as well.
bool CKilnDisc::isMediumType10Or11() {
    const int m = mediumType();
    return m == 10 || m == 11;
}

int CKilnDisc::getMaxTitleLength() { return zorv().DiscDataGetMaxTitleLength(m_hDisc); }

// The library gives speeds for a project rather than for a disc, so a temporary data project is
// made with this disc as its destination. The result is empty when the project cannot be made or
// does not accept the disc.
wxArrayDouble CKilnDisc::getWriteSpeeds() {
    wxArrayDouble speeds;
    ZORV_HANDLE project = zorv().CreateDataProject(m_hLibrary);
    zorv().ProjectSetFinalizePolicy(project, 1);
    if (!project) return speeds;
    if (zorv().ProjectSetDestDisc(project, m_hDisc) != 0) {
        if (const double* list = zorv().ProjectGetWriteSpeedList(project, 1)) {
            // A speed of 0.0 ends the list, so 4.0, 8.0, 0.0 yields two entries. They are copied
            // out before the project they were asked from is released.
            for (const double* p = list; *p != 0.0; ++p) speeds.Add(*p);
        }
    }
    zorv().Release(project);
    return speeds;
}

// ---- CKilnDataDisc ----

peru::P<IDataProjectWriter> CKilnDataDisc::createWriter() {
    // Each call makes a new writer on the same disc handle, which remains this disc's to release.
    return peru::makeObject<CKilnDataProjectWriter>(m_hLibrary, m_hDisc);
}

peru::P<CDataVolume> CKilnDataDisc::getVolume() {
    // The contents are read once for each disc object. To see what was written since, the drive
    // has to close the disc and open it again.
    if (m_pContents) return m_pContents;
    m_pContents = peru::makeObject<CDataVolume>();
    m_pContents->setTitle(fromUtf16(zorv().DiscDataGetTitleW(m_hDisc)));
    // Without a cursor the loop is skipped and the volume has a title but no items. Items found go
    // directly under the root folder, and no further cursor is opened for a folder, so it is added
    // without contents.
    ZORV_HANDLE cursor = zorv().DiscDataCreateCursorW(m_hDisc, nullptr);
    while (cursor && zorv().DataCursorNext(cursor) == 1) {
        const wxString name = fromUtf16(zorv().DataCursorGetNameW(cursor));
        peru::P<CVolumeItem> item;
        if (zorv().DataCursorIsFolder(cursor) == 1) {
            item = peru::makeObject<CFolder>(name, wxFileName());
        } else {
            wxFileName fileName;
            // The file's location is put together from the drive path and its name: /media/disc
            // and a.txt give /media/disc/a.txt. AssignDir keeps the last part of the drive path as
            // a directory, which SetFullName would otherwise replace.
            fileName.AssignDir(m_sDrivePath);
            fileName.SetFullName(name);
            item = peru::makeObject<CFile>(name, fileName, zorv().DataCursorGetSize(cursor));
        }
        m_pContents->getRootFolder()->addItem(item);
    }
    if (cursor) zorv().Release(cursor);
    return m_pContents;
}

}  // namespace common::kiln::wx
