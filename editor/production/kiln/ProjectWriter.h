// Writing a data project to a disc, or erasing the disc, on a thread of its
// own that reports its start, its progress and its end as events.
#pragma once

#include <thread>

#include <wx/event.h>
#include <wx/thread.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "platform/zorv/zorv.h"
#include "editor/production/kiln/Project.h"

namespace common::kiln::wx {

// Started: progress 1.0; progress: the library's stage and fraction done;
// finished: progress 3.0 with success and cancelled. Stage -1 outside progress.
class CProjectWriteEvent : public wxNotifyEvent {
public:
    explicit CProjectWriteEvent(wxEventType type = wxEVT_NULL) : wxNotifyEvent(type, 0) {}
    wxEvent* Clone() const override { return new CProjectWriteEvent(*this); }

    void setStage(int stage) { m_nStage = stage; }
    int getStage() const { return m_nStage; }
    void setProgress(double progress) { m_dProgress = progress; }
    double getProgress() const { return m_dProgress; }
    void setSuccess(bool success) { m_bSuccess = success; }
    bool isSuccess() const { return m_bSuccess; }
    void setCancelled(bool cancelled) { m_bCancelled = cancelled; }
    bool isCancelled() const { return m_bCancelled; }
    // Finished without success: the library's error code, and why in its words
    // (empty when it gave none).
    void setFailure(int error, const wxString& reason) {
        m_nError = error;
        m_sReason = reason;
    }
    int getError() const { return m_nError; }
    const wxString& getReason() const { return m_sReason; }

private:
    int m_nStage = -1;
    double m_dProgress = 0.0;
    bool m_bSuccess = false;
    bool m_bCancelled = false;
    int m_nError = 0;
    wxString m_sReason;
};

wxDECLARE_EVENT(wxEVT_KILN_WRITE_STARTED, CProjectWriteEvent);
wxDECLARE_EVENT(wxEVT_KILN_WRITE_PROGRESS, CProjectWriteEvent);
wxDECLARE_EVENT(wxEVT_KILN_WRITE_FINISHED, CProjectWriteEvent);

class IProjectWriter : public virtual peru::IBase {
public:
    // Asks the running job to stop at the library's next progress report.
    virtual void cancel() = 0;
    // True when no job was started or the last one has ended.
    virtual bool isFinished() = 0;
};

class IDataProjectWriter : public virtual IProjectWriter {
public:
    // True when the write thread was started; the outcome comes as the finished event.
    virtual bool write(const peru::P<IDataProject>& project, wxEvtHandler* events, double speed) = 0;
    virtual bool erase(wxEvtHandler* events, double speed) = 0;
};

class CKilnDataProjectWriter : public peru::CObject, public virtual IDataProjectWriter {
public:
    // Neither handle is owned: the disc that made the writer keeps its own.
    CKilnDataProjectWriter(ZORV_HANDLE library, ZORV_HANDLE disc) : m_hLibrary(library), m_hDisc(disc) {}
    // Cancels a running job and waits for its thread.
    ~CKilnDataProjectWriter() override;

    void cancel() override;
    bool isFinished() override;
    bool write(const peru::P<IDataProject>& project, wxEvtHandler* events, double speed) override;
    bool erase(wxEvtHandler* events, double speed) override;

    // Runs one job on the writer's thread.
    class CWriteThread {
    public:
        // Takes over both handles.
        CWriteThread(ZORV_HANDLE project, ZORV_HANDLE disc, const peru::P<peru::ISignal>& cancel,
                     const peru::P<peru::ISignal>& finished, wxEvtHandler* events);
        ~CWriteThread();

        // The library's progress callback; user is the thread.
        static int onProgress(void* user, int reserved, int stage, double progress);

        // The job, from the library's write to the finished event.
        void run();

    private:
        bool handleProgress(int stage, double progress);
        void post(const CProjectWriteEvent& event);
        void releaseHandles();

        wxEvtHandler* m_pEvents;
        peru::P<peru::ISignal> m_pCancel, m_pFinished;
        ZORV_HANDLE m_hProject, m_hDisc;
        int m_nLastStage = 0;
        int m_nReports = 0;
    };

private:
    // Starts the thread over the handles; false, with both released, when it cannot run.
    bool start(ZORV_HANDLE project, ZORV_HANDLE disc, wxEvtHandler* events);
    void addFolderContents(const peru::P<CFolder>& folder, ZORV_HANDLE virtualDisc);
    void joinThread();

    ZORV_HANDLE m_hLibrary;
    ZORV_HANDLE m_hDisc;
    peru::P<peru::ISignal> m_pCancel, m_pFinished;
    std::thread m_thread;
};

}  // namespace common::kiln::wx
