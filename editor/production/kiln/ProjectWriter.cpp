#include "editor/production/kiln/ProjectWriter.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <wx/log.h>

#include "base/object/Cast.h"
#include "base/win32/Factories.h"
#include "editor/production/kiln/ZorvCalls.h"

namespace common::kiln::wx {

wxDEFINE_EVENT(wxEVT_KILN_WRITE_STARTED, CProjectWriteEvent);
wxDEFINE_EVENT(wxEVT_KILN_WRITE_PROGRESS, CProjectWriteEvent);
wxDEFINE_EVENT(wxEVT_KILN_WRITE_FINISHED, CProjectWriteEvent);

namespace {

// Within one stage only every 21st report becomes an event.
constexpr int kReportsPerEvent = 20;
// Makes the first report of a new stage an event at once.
constexpr int kNewStage = 10000;

}  // namespace

// ---- CKilnDataProjectWriter ----

CKilnDataProjectWriter::~CKilnDataProjectWriter() {
    // The thread posts to the handler and holds the library's handles: it must not outlive its writer.
    cancel();
    joinThread();
}

void CKilnDataProjectWriter::cancel() {
    if (m_pCancel && m_pFinished && !m_pFinished->isSet()) m_pCancel->set();
}

bool CKilnDataProjectWriter::isFinished() {
    if (m_pFinished && !m_pFinished->isSet()) return false;
    // Set as the thread's last step: what is left of it only returns.
    joinThread();
    return true;
}

void CKilnDataProjectWriter::joinThread() {
    if (m_thread.joinable()) m_thread.join();
}

bool CKilnDataProjectWriter::write(const peru::P<IDataProject>& project, wxEvtHandler* events, double speed) {
    if (!project) return false;
    const SZorvCalls& z = zorv();
    ZORV_HANDLE p = z.CreateDataProject(m_hLibrary);
    if (const int type = project->getType(); type != 0) z.ProjectSetType(p, type);
    z.ProjectSetFinalizePolicy(p, 1);
    z.ProjectSetWriteMode(p, 0);
    if (z.ProjectSetDestDisc(p, m_hDisc) == 0) {
        // The refused project would otherwise stay with the library for the rest of the run.
        if (p) z.Release(p);
        return false;
    }
    if (speed > 0) z.ProjectSetWriteSpeed(p, speed, 1);
    ZORV_HANDLE v = z.ProjectGetVirtualDisc(p);
    const peru::P<CDataVolume> volume = project->getVolume();
    addFolderContents(volume->getRootFolder(), v);
    if (volume->getVideoTSFolder().IsOk()) {
        z.DataProjectPrepareVideoTS(p, toUtf16(volume->getVideoTSFolder().GetFullPath()).c_str());
    }
    if (!volume->getTitle().empty()) z.DiscDataSetTitleW(v, toUtf16(volume->getTitle()).c_str());
    return start(p, v, events);
}

bool CKilnDataProjectWriter::erase(wxEvtHandler* events, double speed) {
    const SZorvCalls& z = zorv();
    const int medium = z.DiscGetMediumType(m_hDisc);
    if (medium != 3 && medium != 5 && medium != 7 && medium != 9 && medium != 14) return false;
    ZORV_HANDLE p = z.CreateEraseProject(m_hLibrary);
    if (z.ProjectSetDestDisc(p, m_hDisc) == 0) {
        if (p) z.Release(p);
        return false;
    }
    if (speed > 0) z.ProjectSetWriteSpeed(p, speed, 1);
    // The thread lets its reference go when it ends; the disc object keeps its own.
    z.AddRef(m_hDisc);
    return start(p, m_hDisc, events);
}

bool CKilnDataProjectWriter::start(ZORV_HANDLE project, ZORV_HANDLE disc, wxEvtHandler* events) {
    // One job at a time: a job still running when the next is asked for is waited for.
    joinThread();
    m_pCancel = peru::createSignal();
    m_pFinished = peru::createSignal();
    auto thread = std::make_shared<CWriteThread>(project, disc, m_pCancel, m_pFinished, events);
    // A plain thread: nothing of the toolkit's is left to tear down when it ends.
    try {
        m_thread = std::thread([thread] { thread->run(); });
    } catch (const std::system_error&) {
        m_pFinished->set();
        return false;
    }
    return true;
}

void CKilnDataProjectWriter::addFolderContents(const peru::P<CFolder>& folder, ZORV_HANDLE virtualDisc) {
    const SZorvCalls& z = zorv();
    for (int i = 0; i < folder->getItemCount(); ++i) {
        const peru::P<CVolumeItem> child = folder->getItem(i);
        const wxFileName place = child->getVolumePath();
        wxString path;
        for (const wxString& dir : place.GetDirs()) {
            if (!path.empty()) path += "/";
            path += dir;
        }
        if (!place.GetFullName().empty()) path += "/" + place.GetFullName();
        wxLogTrace("kiln", "%s", path);
        if (child->isFolder()) {
            CFolder* sub = peru::cast<CFolder>(child);
            z.DiscDataCreateFolderW(virtualDisc, toUtf16(path).c_str());
            addFolderContents(sub, virtualDisc);
        } else {
            CFile* file = peru::cast<CFile>(child);
            z.DiscDataAddFileW(virtualDisc, toUtf16(file->getFileName().GetFullPath()).c_str(), toUtf16(path).c_str());
        }
    }
}

// ---- CWriteThread ----

CKilnDataProjectWriter::CWriteThread::CWriteThread(ZORV_HANDLE project, ZORV_HANDLE disc,
                                                   const peru::P<peru::ISignal>& cancel,
                                                   const peru::P<peru::ISignal>& finished, wxEvtHandler* events)
    : m_pEvents(events),
      m_pCancel(cancel),
      m_pFinished(finished),
      m_hProject(project),
      m_hDisc(disc) {}

CKilnDataProjectWriter::CWriteThread::~CWriteThread() { releaseHandles(); }

void CKilnDataProjectWriter::CWriteThread::releaseHandles() {
    if (m_hProject) zorv().Release(m_hProject);
    if (m_hDisc) zorv().Release(m_hDisc);
    m_hProject = nullptr;
    m_hDisc = nullptr;
}

void CKilnDataProjectWriter::CWriteThread::run() {
    bool written = false;
    int error = 0;
    wxString reason;
    try {
        zorv().ProjectSetProgressCallback(m_hProject, &CWriteThread::onProgress, this);
        CProjectWriteEvent started(wxEVT_KILN_WRITE_STARTED);
        started.setProgress(1.0);
        post(started);
        written = zorv().ProjectWrite(m_hProject) == 1;
        // Asked at once: the library's next call forgets it.
        if (!written) {
            error = zorv().GetLastError();
            reason = fromUtf16(zorv().GetLastErrorDetailW());
        }
    } catch (...) {
        written = false;
    }
    // Let go of project and disc before the end is told: the next job may want the same drive.
    try {
        releaseHandles();
    } catch (...) {
    }
    const bool cancelled = m_pCancel->isSet();
    CProjectWriteEvent finished(wxEVT_KILN_WRITE_FINISHED);
    finished.setSuccess(written && !cancelled);
    finished.setProgress(3.0);
    finished.setCancelled(cancelled);
    if (!written && !cancelled) finished.setFailure(error, reason);
    post(finished);
    m_pFinished->set();
}

void CKilnDataProjectWriter::CWriteThread::post(const CProjectWriteEvent& event) {
    if (!m_pEvents) return;
    try {
        m_pEvents->AddPendingEvent(event);
    } catch (...) {
    }
}

int CKilnDataProjectWriter::CWriteThread::onProgress(void* user, int, int stage, double progress) {
    try {
        return static_cast<CWriteThread*>(user)->handleProgress(stage, progress) ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

bool CKilnDataProjectWriter::CWriteThread::handleProgress(int stage, double progress) {
    if (m_pCancel->isSet()) return false;
    if (stage == m_nLastStage) {
        ++m_nReports;
    } else {
        m_nReports = kNewStage;
    }
    m_nLastStage = stage;
    if (m_nReports <= kReportsPerEvent) return true;
    CProjectWriteEvent event(wxEVT_KILN_WRITE_PROGRESS);
    event.setStage(stage);
    event.setProgress(progress);
    post(event);
    m_nReports = 0;
    return true;
}

}  // namespace common::kiln::wx
