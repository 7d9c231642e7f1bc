// The frame's project files: loading and saving on a worker thread, the
// load, save and save-as commands, the autosave, its offer before any
// project is opened and the start-up choice between a recent autosave and
// the new-project wizard.
#include <atomic>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "editor/frame/NewProjectWizard.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/frame/StatusFrame.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/MusicManager.h"
#include "editor/project/ProjectFile.h"
#include "editor/project/ProjectLoad.h"
#include "editor/project/ProjectState.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/XmlWriter.h"
#include "editor/shell/Error.h"
#include "editor/shell/MainThreadCall.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/timeline/SlideshowTrackListBox.h"
#include "editor/media/ReelforgeWriter.h"

namespace med {

namespace {

using wxutil::text;

// Progress of a worker reaches the window on the main thread.
void postProgress(CStatusFrame* status, int step, int count) {
    // writeProject passes null when no progress is to be shown, as for an autosave.
    if (!status) return;
    // Queued on the status window itself: wxWidgets discards a handler's pending calls when it is
    // deleted, so a late one cannot reach a dead window.
    status->CallAfter([status, step, count] { status->setProgress(step, count); });
}

// Writes the time line and the music into the project and the engine job.
// The time line's items belong to the main thread: the worker reaches them
// through it and keeps only the text work. Once its owner has gone it stops
// before the next step.
class CSaveStateThread {
public:
    CSaveStateThread(const peru::P<CStateResultSignal>& result, CStatusFrame* status,
                     const peru::P<CXmlWriter>& projectWriter, const peru::P<CReelforgeWriterBase>& jobWriter,
                     CTrackListBox* trackList, const peru::P<CMusicManager>& music,
                     std::shared_ptr<const std::atomic<bool>> cancelled)
        : m_pProjectWriter(projectWriter),
          m_pJobWriter(jobWriter),
          m_pTrackList(trackList),
          m_pStatus(status),
          m_pMusic(music),
          m_pResult(result),
          m_pCancelled(std::move(cancelled)) {}

    // Runs on the worker. The order matters: the job writer must hold time line and music before
    // its root node goes into the project, and the project text is taken last.
    void run() {
        runStateBody(*m_pResult, [this] {
            // One more than the number of steps. They are announced as 1 to 6 of 7 before each
            // runs, and 7 of 7 follows the last, so the bar is full only when the work is done.
            constexpr int kSteps = 7;
            const std::function<void()> steps[] = {
                [this] { callOnMainThread([this] { m_pTrackList->writeTracks(m_pProjectWriter.get()); }); },
                [this] { callOnMainThread([this] { m_pMusic->writeItems(m_pProjectWriter.get()); }); },
                [this] { callOnMainThread([this] { m_pTrackList->writeTracks(m_pJobWriter.get()); }); },
                [this] { callOnMainThread([this] { m_pMusic->writeItems(m_pJobWriter.get()); }); },
                [this] { m_pProjectWriter->setEngineContent(m_pJobWriter->getRootNode()); },
                [this] { m_pResult->setResult(m_pProjectWriter->getXML()); },
            };
            int step = 1;
            for (const auto& run : steps) {
                // Looked at between steps only: a step that has begun is finished. After a cancel
                // no result text is set.
                if (m_pCancelled->load()) return;
                postProgress(m_pStatus, step++, kSteps);
                run();
            }
            postProgress(m_pStatus, kSteps, kSteps);
        });
    }

private:
    peru::P<CXmlWriter> m_pProjectWriter;
    peru::P<CReelforgeWriterBase> m_pJobWriter;
    // Not owned, and touched only inside callOnMainThread.
    CTrackListBox* m_pTrackList;
    // Null when the save runs without visible progress.
    CStatusFrame* m_pStatus;
    peru::P<CMusicManager> m_pMusic;
    peru::P<CStateResultSignal> m_pResult;
    // Shared, so the flag can still be read if the worker's owner is gone before this object.
    std::shared_ptr<const std::atomic<bool>> m_pCancelled;
};

}  // namespace

// --- the base frame ---

wxString CSlideshowRivazAdozezFrame::getProjectFileWildcard() {
    // The pattern serves both as part of the label and as the filter. A description "Show" with
    // the pattern "*.abc" gives "Show (*.abc)|*.abc|All files (*.*)|*.*", which the new-project
    // wizard splits at the bars again.
    const wxString pattern = getProjectFilePattern();
    return wxString::Format("%s (%s)|%s|%s (*.*)|*.*", getProjectFileDescription(), pattern, pattern,
                            text("med.CSlideshowRivazAdozezFrame.allfiles", "All files"));
}

void CSlideshowRivazAdozezFrame::clearProject() {
    newProject();
    // The music belongs to the project that was open before.
    m_pMusicManager->clear();
}

// Replaces the open project with the one in the file, then logs refused pictures and names missing
// files. Exceptions pass to the caller, and m_projectFile keeps its old value then.
void CSlideshowRivazAdozezFrame::loadProjectFile(const wxFileName& file, bool showProgress) {
    // Read before anything is changed. Only errors from readProject below go through
    // rethrowNamingProjectFile.
    const wxString text = readProjectFileText(file.GetFullPath());
    // readProject sets the count near its end; the reset keeps the number of an earlier load from
    // being used.
    m_nRefusedPictures = 0;
    try {
        readProject(text, showProgress);
    } catch (...) {
        rethrowNamingProjectFile(file.GetFullPath());
    }
    logRefusedPictures(m_pApp.get(), file.GetFullPath(), m_nRefusedPictures);
    nameMissingFiles();
    if (m_pTrackList->isEditingEnabled()) {
        m_pTrackList->setEmptyText(wxString());
        m_projectFile = file;
    }
    updateTitle();
}

// Collects the missing pictures and music in the resolver, whose finished event then brings them
// to the user.
void CSlideshowRivazAdozezFrame::nameMissingFiles() {
    CTrackListBoxVideoItemResolver* resolver = getVideoItemResolver();
    if (!resolver) return;
    bool named = false;
    const peru::P<CDynamicRowListBoxRowImpl>& row = m_pTrackList->getPictureRow();
    for (int i = 0; i < row->getItemCount(); ++i) {
        auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(row->getItem(i).get());
        // takeMissingReport is asked last, so a report is taken only from a clip that is known to
        // be missing.
        if (!clip || !clip->isMissing() || !clip->takeMissingReport()) continue;
        resolver->addMissingName(clip->getFile().GetFullPath());
        named = true;
    }
    // Music items have no report to take, so each missing one is named at every call.
    for (int i = 0; i < m_pMusicManager->getCount(); ++i) {
        const peru::P<CMusicItem> music = m_pMusicManager->getItem(i);
        if (!music->isMissing()) continue;
        resolver->addMissingName(music->getFile().GetFullPath());
        named = true;
    }
    // No worker's end would come to name them: one is posted now. A worker
    // that ended a moment ago posted its own, which then finds nothing left.
    if (named && !resolver->isWorkerRunning())
        QueueEvent(new wxCommandEvent(wxEVT_NULL, CTrackListBoxVideoItemResolver::kFinishedEventId));
}

void CSlideshowRivazAdozezFrame::saveProjectFile(const wxFileName& file) {
    // saveProject passes m_projectFile itself, so the target is copied before the project is
    // written and the member assigned.
    const wxFileName target(file.GetFullPath());
    // The text is complete before the file is touched: if writeProject throws, the old file stays
    // as it was.
    writeProjectFileText(target.GetFullPath(), writeProject(true));
    // Taken only now: a failed write keeps the file the project came from.
    m_projectFile = target;
    m_bModified = false;
    updateTitle();
}

// Returns false only when the user cancels the file choice; a failed write throws.
// confirmDropChanges relies on this difference.
bool CSlideshowRivazAdozezFrame::saveProject(bool chooseFile) {
    // A project file that has vanished from the disk is not silently created again: the user is
    // asked for a place, as for a project without a file.
    if (!chooseFile && m_projectFile.IsOk() && m_projectFile.FileExists()) {
        saveProjectFile(m_projectFile);
        return true;
    }
    wxString chosen;
    if (!m_pApp->selectSaveFile(this, text("med.CSlideshowRivazAdozezFrame.saveprojecttitle", "Save project"),
                                text("med.CSlideshowRivazAdozezFrame.defaultfilename", "MyProject"), wxString(),
                                getProjectFileWildcard(), chosen))
        return false;
    saveProjectFile(wxFileName(chosen));
    return true;
}

// True means the open project may be replaced. Callers must stop on false.
bool CSlideshowRivazAdozezFrame::confirmDropChanges() {
    if (!m_bModified) return true;
    if (m_pPlayerPanel) m_pPlayerPanel->stop();
    wxMessageDialog question(this,
                             text("med.CSlideshowRivazAdozezFrame.savemodified.message",
                                  "The project has changes that are not saved. Do you want to save them first?"),
                             text("med.CSlideshowRivazAdozezFrame.savemodified.title", "Save changes?"),
                             wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE);
    question.SetYesNoCancelLabels(text("med.CSlideshowRivazAdozezFrame.savemodified.save", "&Save"),
                                  text("med.CSlideshowRivazAdozezFrame.savemodified.drop", "&Don't save"),
                                  text("med.CSlideshowRivazAdozezFrame.savemodified.cancel", "Cancel"));
    switch (question.ShowModal()) {
    // Cancelling the file choice gives false and a failed save throws, so in neither case are the
    // changes dropped.
    case wxID_YES: return saveProject();
    case wxID_NO: return true;
    default: return false;
    }
}

void CSlideshowRivazAdozezFrame::onLoadProject(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!confirmDropChanges()) return;
        const wxString wildcard = getProjectFileWildcard();
        const wxArrayString files = m_pApp->selectFilesToOpen(
            this, text("med.CSlideshowRivazAdozezFrame.loadprojecttitle", "Load project"), wildcard, false,
            "loadProject");
        // Goes through openProjectFile, so a recent autosave may be offered, and loaded, in place
        // of the chosen file.
        if (!files.empty()) openProjectFile(wxFileName(files[0]), true);
        updateTitle();
    });
}

void CSlideshowRivazAdozezFrame::onSaveProject(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { saveProject(); });
}

void CSlideshowRivazAdozezFrame::onSaveProjectAs(wxCommandEvent&) {
    // True asks for a file even if the project already has one.
    wxutil::runCommand(this, [&] { saveProject(true); });
}

void CSlideshowRivazAdozezFrame::onAutosaveTimer(wxTimerEvent&) {
    if (!m_bAutosavePending) return;
    m_pApp->logInfo("doing autosave\n");
    // The worker reads the time line in separate calls on the main thread. With the frame enabled,
    // an edit could fall between two of them and the saved parts would not match.
    Enable(false);
    try {
        const wxString xml = writeProject(false);
        writeProjectFileText(m_pApp->getAutosaveFile().GetFullPath(), xml);
        // Cleared only now, so that a failed autosave is tried again.
        m_bAutosavePending = false;
        // Whatever a crash left there is gone: the file is this run's.
        m_bAutosaveSettled = true;
    } catch (const IError& error) {
        // Failures are only logged, here and below, so a background save does not interrupt the
        // user. A null error text is logged as empty.
        m_pApp->logInfo("Exception: " + wxString::FromUTF8(error.getString() ? error.getString() : ""));
    } catch (const std::exception& error) {
        m_pApp->logInfo("Exception: " + wxString::FromUTF8(error.what()));
    } catch (...) {
        m_pApp->logInfo("Exception: " + unknownStateErrorText());
    }
    Enable(true);
}

void CSlideshowRivazAdozezFrame::openProjectFile(const wxFileName& file, bool showProgress) {
    // True means the autosave was loaded instead, and the requested file is left unopened.
    if (offerAutosave(file)) return;
    loadProjectFile(file, showProgress);
}

// Returns true only if the autosave was loaded. The question comes at most once in a run, and not
// at all after this run has written an autosave of its own.
bool CSlideshowRivazAdozezFrame::offerAutosave(const wxFileName& project) {
    if (m_bAutosaveSettled) return false;
    const wxFileName autosave = m_pApp->getAutosaveFile();
    wxDateTime modified;
    // GetHours cuts to whole hours: an autosave 5 hours 59 minutes old counts as 5 and is offered,
    // one of exactly 6 hours is not. Returning here leaves the matter unsettled, so a later
    // opening looks again.
    if (!autosave.FileExists() || !autosave.GetTimes(nullptr, &modified, nullptr) ||
        (wxDateTime::Now() - modified).GetHours() >= 6)
        return false;
    // Saved after the autosave, the project holds all of it. A project
    // whose time cannot be read may be gone: the autosave is offered.
    wxDateTime saved;
    // Equal times count as saved. With an autosave of 10:00, a project saved at 10:00 or 10:05
    // needs no offer, while one saved at 9:55 gets it.
    if (project.IsOk() && project.GetTimes(nullptr, &saved, nullptr) && !modified.IsLaterThan(saved)) return false;
    // Set before the question is shown, so that whatever follows, a failed load included, it is
    // not asked again in this run.
    m_bAutosaveSettled = true;
    wxMessageDialog question(this,
                             text("med.CSlideshowRivazAdozezFrame.autosaveload.message",
                                  "An autosavefile was found.\nDo you want to load this file?"),
                             text("med.CSlideshowRivazAdozezFrame.autosaveload.caption", "Found an autosave file"),
                             wxYES_NO | wxICON_QUESTION | wxCENTRE);
    if (question.ShowModal() != wxID_YES) {
        // Declining deletes the autosave, so the next start does not offer it either.
        wxRemoveFile(autosave.GetFullPath());
        return false;
    }
    try {
        loadProjectFile(autosave, false);
    } catch (...) {
        // The run goes on with the empty project, which is saved in the
        // background as any other.
        restartAutosaveTimer();
        throw;
    }
    // The temporary file is no project file: a save asks for one, and the
    // shutdown removes the temporary file.
    m_projectFile.Clear();
    // readProject has just cleared the mark, but this content is in no project file yet. Without
    // it the project could be closed without a question.
    markModified();
    restartAutosaveTimer();
    return true;
}

// Returns false only if the wizard ends without a choice and autosaveCheck is off. With
// autosaveCheck on, as at start-up, the program goes on with the empty project and the result is
// true.
bool CSlideshowRivazAdozezFrame::startProject(bool autosaveCheck, bool newProjectPage) {
    const wxArrayString patterns = getProjectFilePatterns();
    const wxString wildcard = getProjectFileWildcard();
    // Asked ahead of the wizard, which is not needed once an autosave is loaded. offerAutosave has
    // restarted the timer by then.
    if (autosaveCheck && offerAutosave()) return true;
    CNewProjectWizard* wizard = runNewProjectWizard(patterns, wildcard);
    int choice = 0;
    try {
        wizard->createPages();
        choice = wizard->run(autosaveCheck, newProjectPage);
        if (choice == 1) {
            // Set before clearProject, so that the new project starts out with the chosen ratio.
            m_pApp->setAspectRatio(wizard->getAspectRatio());
            clearProject();
        } else if (choice == 2) {
            // The path is copied out because the wizard is destroyed before the file is opened.
            // The null pointer then keeps the handler and the lines at the end from destroying it
            // twice.
            const wxString path = wizard->getFile();
            wizard->Destroy();
            wizard = nullptr;
            openProjectFile(wxFileName(path), !autosaveCheck);
        }
    } catch (...) {
        if (wizard) wizard->Destroy();
        restartAutosaveTimer();
        throw;
    }
    if (wizard) wizard->Destroy();
    restartAutosaveTimer();
    return choice != 0 || autosaveCheck;
}

// --- the slideshow frame ---

CNewProjectWizard* CSlideshowEditorFrame::runNewProjectWizard(const wxArrayString&, const wxString& wildcard) {
    // An escape character of '\0' makes wxSplit cut at every bar and leave backslashes alone.
    return new CNewProjectWizardSlideshow(this, wxSplit(wildcard, '|', '\0'), wxString());
}

void CSlideshowEditorFrame::onNewProjectWizard(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (confirmDropChanges()) startProject(false, true);
    });
}

// Returns the project as text and writes no file. The settings are written here on the main
// thread; a worker adds the time line, the music and the engine job while this method waits.
wxString CSlideshowEditorFrame::writeProject(bool showProgress) {
    peru::P<CXmlWriter> writer = createXmlWriter(true);
    writeProjectSettings(*writer, *m_pSlideDuration);
    writer->setAspectRatio(m_pApp->getAspectRatio());
    writer->setTvNorm(m_pApp->getTvNorm());
    const peru::P<ITracklistWriter> jobWriter = createJobWriter();
    peru::P<CReelforgeWriterBase> job(jobWriter ? peru::tryCast<CReelforgeWriterBase>(jobWriter.get()) : nullptr);
    // Reached for a missing job writer as well as for one of another type, before any window or
    // thread exists.
    if (!job) throw peru::CCastError(jobWriter.get(), typeid(CReelforgeWriterBase));

    peru::P<CStateResultSignal> result = createStateResultSignal();
    auto* status = new CStatusFrame(this);
    status->setCountHidden(true);
    status->setStatusTitle(text("med.CSlideshowEditorFrame.savestate", "Saving project"));
    status->setStatusText(wxString());
    status->setProgress(-1, -1);
    if (showProgress) status->Show();
    try {
        // A local of the try block, so on success and failure alike the worker object is gone
        // before the status window is destroyed.
        CStateWorker worker(result);
        auto save = std::make_shared<CSaveStateThread>(result, showProgress ? status : nullptr, writer, job,
                                                       m_pTrackList, m_pMusicManager, worker.getCancelFlag());
        worker.start([save] { save->run(); });
        // Gives up this thread's hold and leaves the object to the function handed to the worker.
        save.reset();
        // Four of the worker's six steps run on this thread through callOnMainThread, so the wait
        // must let such calls through. A plain block would leave both threads waiting for each
        // other.
        waitForStateResult(*result);
    } catch (...) {
        status->Destroy();
        throw;
    }
    status->Destroy();
    if (m_pTrackList->isEditingEnabled()) m_pTrackList->setEmptyText(wxString());
    return result->getResult();
}

// Loads the text through a settings reader. A failure before the accept handler runs leaves the
// open project untouched; after it, the old content is already gone.
void CSlideshowEditorFrame::readProject(const wxString& xml, bool showProgress) {
    peru::P<CSettingsReader> reader =
        createSettingsReader(m_pSlideDuration.get(), m_pMusicManager.get(), &m_pTrackList->getProjectTrackList());
    // The open project goes only once the new one was found readable.
    reader->setAcceptHandler([this] {
        // Sent to the main thread because the time line, the music and the history must be changed
        // there, whichever thread the reader runs on.
        callOnMainThread([this] {
            m_pTrackList->clearAll();
            m_pMusicManager->clear();
            clearEditorHistory();
        });
    });
    Enable(false);
    // Paired with endUpdate on both ways out, just as the frame is enabled again on both.
    m_pTrackList->beginUpdate();
    CStatusFrame* status = nullptr;
    if (showProgress) {
        status = new CStatusFrame(this);
        status->Show();
        status->setStatusTitle(text("med.CSlideshowEditorFrame.progresstitle", "Loading project"));
        status->setStatusText(wxString());
    }
    try {
        loadProjectText(xml, *reader, status, this);
    } catch (...) {
        if (status) status->Destroy();
        m_pTrackList->endUpdate();
        Enable(true);
        throw;
    }
    if (status) status->Destroy();
    m_pTrackList->endUpdate();
    Enable(true);

    // The project may have brought another aspect ratio along.
    if (m_pPlayerPanel && mainFrameHooks().displayAspect)
        m_pPlayerPanel->setAspectRatio(mainFrameHooks().displayAspect());
    auto* plugins = peru::tryCast<CPluginManager>(m_pApp->getPluginManager().get());
    // Applied only after the load has succeeded, so a project that fails to load leaves the
    // current settings alone.
    applyProjectSettings(*reader, *m_pSlideDuration, plugins);
    m_nRefusedPictures = reader->getRefusedPictureCount();
    relayoutSlideshow();
    showTime(0.0);
    if (m_pTrackList->isEditingEnabled()) SetStatusText(wxString(), 0);
    updateStatusBar();
    // Comes after the settings and the layout, so that a change mark left by those steps is
    // cleared too.
    m_bModified = false;
    updateTitle();
}

}  // namespace med
