// The editor's one entry to disc burning: drives named by their index in the
// drive list, the disc in each, and erasing or writing a disc on the burning
// layer's write thread.
#pragma once

#include <cstdint>
#include <map>

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/kiln/Kiln.h"

namespace med {

class IKilnHandler : public virtual peru::IBase {
public:
    virtual wxArrayString getDriveNames() = 0;
    virtual void openTray(int drive) = 0;
    virtual void closeTray(int drive) = 0;
    virtual wxString getLogText() = 0;
    virtual wxString getSystemInfoText() = 0;
    // 0 no disc, 1 a disc that cannot take the DVD, 2 a usable disc.
    virtual int checkDisc(int drive) = 0;
    virtual bool hasMediumType4To11(int drive) = 0;
    virtual bool hasMediumType1To3(int drive) = 0;
    virtual bool isDiscErasable(int drive) = 0;
    virtual bool isDiscEmpty(int drive) = 0;
    // The capacity of the kind of disc, not its free space.
    virtual int64_t getFreeBytesOnDisc(int drive) = 0;
    virtual int getMaxTitleLength(int drive) = 0;
    virtual wxArrayDouble getWriteSpeeds(int drive) = 0;
    // True when the write thread runs; its end comes as the finished event.
    virtual bool eraseDisc(int drive, wxEvtHandler* events, double speed) = 0;
    // Writes the VIDEO_TS folder below folder.
    virtual bool writeVideoTS(int drive, const wxFileName& folder, wxEvtHandler* events, double speed,
                              const wxString& title) = 0;
    // ZORV_DRIVE_BURNER, ZORV_DRIVE_IMAGE_FILE or ZORV_DRIVE_FOLDER.
    virtual int getDriveKind(int) { return ZORV_DRIVE_BURNER; }
    // The image file or folder the drive writes to, as a blank disc of
    // capacity bytes; false on a burner.
    virtual bool setDriveTarget(int, const wxString&, int64_t) { return false; }
    // After a disc check that found no disc: why the drive itself was refused
    // (what and the system's reason); empty when it simply holds no disc.
    virtual wxString getDriveProblem(int) { return wxString(); }
    // The target last named to the drive; empty for a burner or while none is.
    virtual wxString getDriveTarget(int) { return wxString(); }
};

class CKilnHandler : public peru::CObject, public virtual IKilnHandler {
public:
    // Creates the burning library; a failure shows a message box and the
    // handler stays, without a library.
    CKilnHandler();
    // Cancels a burn still running and waits for its thread.
    ~CKilnHandler() override;

    wxArrayString getDriveNames() override;
    void openTray(int drive) override;
    void closeTray(int drive) override;
    wxString getLogText() override;
    wxString getSystemInfoText() override;
    int checkDisc(int drive) override;
    bool hasMediumType4To11(int drive) override;
    bool hasMediumType1To3(int drive) override;
    bool isDiscErasable(int drive) override;
    bool isDiscEmpty(int drive) override;
    int64_t getFreeBytesOnDisc(int drive) override;
    int getMaxTitleLength(int drive) override;
    wxArrayDouble getWriteSpeeds(int drive) override;
    bool eraseDisc(int drive, wxEvtHandler* events, double speed) override;
    bool writeVideoTS(int drive, const wxFileName& folder, wxEvtHandler* events, double speed,
                      const wxString& title) override;
    int getDriveKind(int drive) override;
    bool setDriveTarget(int drive, const wxString& path, int64_t capacity) override;
    wxString getDriveProblem(int drive) override;
    wxString getDriveTarget(int drive) override;

private:
    // The disc in the drive now, opened anew; null without drive or disc.
    peru::P<common::kiln::wx::IDisc> currentDisc(int drive);
    // As currentDisc, as a data disc; raises CError 18 when the drive holds none.
    peru::P<common::kiln::wx::IDataDisc> currentDataDisc(const peru::P<common::kiln::wx::IDrive>& drive);

    // Keeps the writer of the last job, which owns the job's thread.
    peru::P<common::kiln::wx::IDataProjectWriter> startWriter(const peru::P<common::kiln::wx::IDataDisc>& disc);

    peru::P<common::kiln::wx::CKiln> m_pKiln;
    peru::P<common::kiln::wx::IDataProjectWriter> m_pWriter;
    std::map<int, wxString> m_targets;
};

peru::P<IKilnHandler> createKilnHandler();

}  // namespace med
