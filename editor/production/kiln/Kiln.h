// Disc access over the burning library: the library itself with its drive
// list and error texts, the drives with their trays, and the discs in them.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/dynarray.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "platform/zorv/zorv.h"
#include "editor/production/kiln/ProjectWriter.h"
#include "editor/production/kiln/Volume.h"

namespace common::kiln::wx {

class IDisc : public virtual peru::IBase {
public:
    virtual bool hasComponentType2() = 0;
    virtual bool hasComponentType4() = 0;
    virtual bool hasComponentType1() = 0;
    virtual bool isEmpty() = 0;
    virtual bool isMediumType12To14() = 0;
    virtual bool isMediumType1To3() = 0;
    virtual bool isMediumType4To11() = 0;
    virtual bool isErasable() = 0;
    virtual bool isMediumType10Or11() = 0;
    virtual int getMaxTitleLength() = 0;
    // Write speeds as factors of the medium's single speed, fastest first.
    virtual wxArrayDouble getWriteSpeeds() = 0;
};

class IAudioDisc : public virtual peru::IBase {};

class IDataDisc : public virtual IDisc {
public:
    // A new writer for this disc on every call.
    virtual peru::P<IDataProjectWriter> createWriter() = 0;
};

class IDrive : public virtual peru::IBase {
public:
    // The disc in the drive, opened on the first call and then held; null when there is none.
    virtual peru::P<IDisc> openDisc() = 0;
    virtual void closeDisc() = 0;
    virtual wxString getName() = 0;
    virtual wxString getPath() = 0;
    virtual wxString getDisplayName() = 0;
    virtual bool openTray() = 0;
    virtual bool closeTray() = 0;
    // ZORV_DRIVE_BURNER, ZORV_DRIVE_IMAGE_FILE or ZORV_DRIVE_FOLDER.
    virtual int getKind() = 0;
    // The file or folder the image or folder drive writes to, standing for a
    // blank disc of capacity bytes; false on a burner.
    virtual bool setTarget(const wxString& path, int64_t capacity) = 0;
    // Why the last openDisc found no disc when the drive itself was refused (the
    // library's words: what was refused and the system's reason); empty when
    // the drive was fine, with or without a disc.
    virtual wxString getProblem() { return wxString(); }
};

class IDiscAccess : public virtual peru::IBase {
public:
    virtual int getDriveCount() = 0;
    // Null for an index outside the list.
    virtual peru::P<IDrive> getDrive(int index) = 0;
    // The first drive whose name is the text, ignoring case.
    virtual peru::P<IDrive> findDrive(const wxString& text) = 0;
    virtual void closeAllDrives() = 0;
    virtual bool isInitialized() = 0;
};

class CKilnBase : public peru::CObject {
public:
    explicit CKilnBase(ZORV_HANDLE library = nullptr) : m_hLibrary(library) {}

protected:
    ZORV_HANDLE m_hLibrary;
};

class CKilnDrive;

class CKiln : public CKilnBase, public IDiscAccess {
public:
    CKiln();
    ~CKiln() override;

    // Creates the library; a failure is shown in a message box.
    bool init();
    bool enumerateDrives();
    wxString getLastErrorText();
    void showLastError();
    wxString getLogText();
    wxString getSystemInfoText();

    int getDriveCount() override;
    peru::P<IDrive> getDrive(int index) override;
    peru::P<IDrive> findDrive(const wxString& text) override;
    void closeAllDrives() override;
    bool isInitialized() override;

    // The text of a library error code.
    static wxString errorText(int code);

private:
    bool m_bDrivesEnumerated = false;
    std::vector<peru::P<CKilnDrive>> m_drives;
};

peru::P<CKiln> createKiln();

class CKilnDrive : public CKilnBase, public IDrive {
public:
    CKilnDrive(ZORV_HANDLE library, int index);
    ~CKilnDrive() override;

    peru::P<IDisc> openDisc() override;
    void closeDisc() override;
    // The path text: the name text shows only in the display name.
    wxString getName() override { return m_sPath; }
    wxString getPath() override { return m_sPath; }
    wxString getDisplayName() override;
    bool openTray() override;
    bool closeTray() override;
    int getKind() override { return m_nKind; }
    bool setTarget(const wxString& path, int64_t capacity) override;
    wxString getProblem() override { return m_sProblem; }

    // Releases the drive handle and drops the held disc.
    void closeDrive();
    void setName(const wxString& name) { m_sName = name; }
    void setPath(const wxString& path) { m_sPath = path; }
    void setKind(int kind) { m_nKind = kind; }

private:
    bool ensureHandle();

    ZORV_HANDLE m_hDrive = nullptr;
    wxString m_sName;
    wxString m_sPath;
    int m_nIndex;
    int m_nKind = ZORV_DRIVE_BURNER;
    peru::P<IDisc> m_pDisc;
    wxString m_sProblem;
};

class CKilnDisc : public CKilnBase, public virtual IDisc {
public:
    // Takes over the disc handle.
    CKilnDisc(ZORV_HANDLE library, ZORV_HANDLE disc, const wxString& drivePath);
    ~CKilnDisc() override;

    bool hasComponentType2() override { return m_bHasType2; }
    bool hasComponentType4() override { return m_bHasType4; }
    bool hasComponentType1() override { return m_bHasType1; }
    bool isEmpty() override;
    bool isMediumType12To14() override;
    bool isMediumType1To3() override;
    bool isMediumType4To11() override;
    bool isErasable() override;
    bool isMediumType10Or11() override;
    int getMaxTitleLength() override;
    wxArrayDouble getWriteSpeeds() override;

protected:
    int mediumType();

    ZORV_HANDLE m_hDisc;
    bool m_bHasType2 = false;
    bool m_bHasType4 = false;
    bool m_bHasType1 = false;
    wxString m_sDrivePath;
};

class CKilnAudioDisc : public CKilnDisc, public IAudioDisc {
public:
    using CKilnDisc::CKilnDisc;
};

class CKilnDataDisc : public CKilnDisc, public IDataDisc {
public:
    using CKilnDisc::CKilnDisc;
    peru::P<IDataProjectWriter> createWriter() override;
    // The top level of the disc, read on the first call and then held.
    virtual peru::P<CDataVolume> getVolume();

private:
    peru::P<CDataVolume> m_pContents;
};

}  // namespace common::kiln::wx
