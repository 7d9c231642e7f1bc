/*
 * Maps drive indexes to the burning library's drives and discs and starts erase and write jobs on
 * them. Each disc question goes through currentDisc or currentDataDisc, which close and reopen the
 * disc, so no answer rests on an earlier call. Jobs go through startWriter, whose writer stays in
 * m_pWriter because it owns the job's thread; a new job or the destructor releases it first. An
 * unknown index gives a neutral answer, while a disc that is no data disc raises CError.
 */
#include "editor/production/KilnHandler.h"

#include "base/object/Cast.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"

namespace med {

namespace {

using common::kiln::wx::IDataDisc;
using common::kiln::wx::IDataProjectWriter;
using common::kiln::wx::IDisc;
using common::kiln::wx::IDrive;

constexpr int kKilnError = 18;
constexpr int64_t kMiB = 1048576;

[[noreturn]] void throwNoDataDisc() { throw CError(kKilnError, "could not cast IDisc to IDataDisc"); }

}  // namespace

CKilnHandler::CKilnHandler() : m_pKiln(common::kiln::wx::createKiln()) {
    // A failure has shown its box already; the handler goes on without a library.
    m_pKiln->init();
}

CKilnHandler::~CKilnHandler() {
    // Before the library: a burn left running is cancelled and its thread waited for.
    m_pWriter = nullptr;
}

peru::P<IKilnHandler> createKilnHandler() { return peru::makeObject<CKilnHandler>(); }

wxArrayString CKilnHandler::getDriveNames() {
    wxArrayString names;
    if (!m_pKiln->isInitialized()) m_pKiln->enumerateDrives();
    for (int i = 0; i < m_pKiln->getDriveCount(); ++i) {
        if (peru::P<IDrive> drive = m_pKiln->getDrive(i)) names.Add(drive->getDisplayName());
    }
    return names;
}

void CKilnHandler::openTray(int drive) {
    if (peru::P<IDrive> d = m_pKiln->getDrive(drive)) d->openTray();
}

void CKilnHandler::closeTray(int drive) {
    if (peru::P<IDrive> d = m_pKiln->getDrive(drive)) d->closeTray();
}

wxString CKilnHandler::getLogText() { return m_pKiln->getLogText(); }

wxString CKilnHandler::getSystemInfoText() { return m_pKiln->getSystemInfoText(); }

peru::P<IDisc> CKilnHandler::currentDisc(int drive) {
    peru::P<IDrive> d = m_pKiln->getDrive(drive);
    if (!d) return nullptr;
    // The drive holds its disc between calls: closing first sees a disc changed since.
    d->closeDisc();
    return d->openDisc();
}

// The drive must not be null: eraseDisc and writeVideoTS return false for an unknown index before
// they call this.
peru::P<IDataDisc> CKilnHandler::currentDataDisc(const peru::P<IDrive>& drive) {
    drive->closeDisc();
    peru::P<IDisc> disc = drive->openDisc();
    IDataDisc* data = peru::tryCast<IDataDisc>(disc);
    if (!data) throwNoDataDisc();
    // The returned pointer is built from data while disc still holds the object, so the disc
    // outlives the local.
    return data;
}

int CKilnHandler::getDriveKind(int drive) {
    peru::P<IDrive> d = m_pKiln->getDrive(drive);
    return d ? d->getKind() : ZORV_DRIVE_BURNER;
}

bool CKilnHandler::setDriveTarget(int drive, const wxString& path, int64_t capacity) {
    peru::P<IDrive> d = m_pKiln->getDrive(drive);
    // The path is remembered only once the drive has accepted it; a refused one leaves the earlier
    // target in place.
    if (!d || !d->setTarget(path, capacity)) return false;
    m_targets[drive] = path;
    return true;
}

wxString CKilnHandler::getDriveTarget(int drive) {
    const auto found = m_targets.find(drive);
    return found == m_targets.end() ? wxString() : found->second;
}

wxString CKilnHandler::getDriveProblem(int drive) {
    peru::P<IDrive> d = m_pKiln->getDrive(drive);
    return d ? d->getProblem() : wxString();
}

int CKilnHandler::checkDisc(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    if (!disc) return 0;
    // Both the kind and the content must fit. A full but erasable disc of type 4 to 11 gives 2, a
    // full one that cannot be erased gives 1.
    const bool medium = disc->isMediumType1To3() || disc->isMediumType4To11();
    const bool content = disc->isEmpty() || disc->isErasable();
    return medium && content ? 2 : 1;
}

bool CKilnHandler::hasMediumType4To11(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    return disc && disc->isMediumType4To11();
}

bool CKilnHandler::hasMediumType1To3(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    return disc && disc->isMediumType1To3();
}

bool CKilnHandler::isDiscErasable(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    return disc && disc->isErasable();
}

bool CKilnHandler::isDiscEmpty(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    return disc && disc->isEmpty();
}

int64_t CKilnHandler::getFreeBytesOnDisc(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    if (!disc) return 0;
    // Stays 0 for a disc of neither group, so the caller sees no room rather than a guess.
    int mib = 0;
    if (disc->isMediumType1To3()) {
        mib = 650;
    } else if (disc->isMediumType4To11()) {
        mib = disc->isMediumType10Or11() ? 7500 : 4500;
    }
    CRivazAdozezApp::getInstance()->logInfo(wxString::Format("getFreeBytesOnDisc() == %d mb", mib));
    // The product is 64-bit because kMiB is: 4500 * 1048576 is 4718592000, more than an int holds.
    return mib * kMiB;
}

int CKilnHandler::getMaxTitleLength(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    // -1 tells a missing disc or drive apart from a length.
    return disc ? disc->getMaxTitleLength() : -1;
}

wxArrayDouble CKilnHandler::getWriteSpeeds(int drive) {
    peru::P<IDisc> disc = currentDisc(drive);
    return disc ? disc->getWriteSpeeds() : wxArrayDouble();
}

bool CKilnHandler::eraseDisc(int drive, wxEvtHandler* events, double speed) {
    peru::P<IDrive> d = m_pKiln->getDrive(drive);
    if (!d) return false;
    peru::P<IDataDisc> disc = currentDataDisc(d);
    // startWriter ends the previous job before the new one begins, so this call can block until
    // the old thread is done.
    return startWriter(disc)->erase(events, speed);
}

bool CKilnHandler::writeVideoTS(int drive, const wxFileName& folder, wxEvtHandler* events, double speed,
                                const wxString& title) {
    wxFileName job;
    // AssignDir takes the whole path as a directory, so AppendDir below adds a level beneath it:
    // /tmp/job becomes /tmp/job/VIDEO_TS.
    job.AssignDir(folder.GetFullPath());
    auto project = peru::makeObject<common::kiln::wx::CDataProject>();
    peru::P<common::kiln::wx::CDataVolume> volume = project->getVolume();
    project->setType(12);
    volume->setTitle(title);
    wxFileName videoTs = job;
    videoTs.AppendDir("VIDEO_TS");
    volume->setVideoTSFolder(videoTs);
    // An index that names no drive starts nothing, as with the erase.
    peru::P<IDrive> d = m_pKiln->getDrive(drive);
    if (!d) return false;
    peru::P<IDataDisc> disc = currentDataDisc(d);
    return startWriter(disc)->write(project, events, speed);
}

peru::P<IDataProjectWriter> CKilnHandler::startWriter(const peru::P<IDataDisc>& disc) {
    // The last job's writer goes first: a job still running is cancelled and its thread waited for.
    m_pWriter = nullptr;
    m_pWriter = disc->createWriter();
    return m_pWriter;
}

}  // namespace med
