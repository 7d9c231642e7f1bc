/*
 * Adds chosen or dropped files to the frame while a status window shows the progress. addFiles and
 * addDroppedFiles gather the files and extension lists; addFilesInBackground then starts a worker
 * and dispatches events on the calling thread until the worker sets its completion signal. The
 * worker hands every file back through callOnMainThread, so it advances only as long as that
 * waiting loop keeps turning. The update of the time line is opened before the thread starts and
 * closed by the worker's last call. Two further functions report pictures the thumbnail resolver
 * could not open and wait for its pending work.
 */
#include "editor/frame/FileAdd.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/win32/Factories.h"
#include "editor/frame/FileCollector.h"
#include "editor/frame/StatusFrame.h"
#include "editor/shell/MediaInfoSource.h"
#include "editor/project/ProjectState.h"
#include "editor/shell/MainThreadCall.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"

namespace med {

namespace {

// One round of the waiting loop: what is pending runs, then at most 10 ms
// of waiting for the signal, cut short when wake is set (a call was queued).
bool dispatchThenWait(peru::ISignal& signal, peru::ISignal* wake = nullptr) {
    // Dispatching comes before waiting, so a call that is already queued is answered without
    // delay.
    dispatchPendingEvents();
    if (!wake) return signal.wait(10);
    peru::ISignal* const signals[] = {&signal, wake};
    // Index 0 is signal. Any other result may still hide that signal was set meanwhile, so it is
    // asked directly and the loop ends in this round.
    return peru::waitForAnySignal(signals, 2, 10) == 0 || signal.isSet();
}

// Joins a run's worker on every way out of the waiting code: one whose
// waiting is cut short is cancelled and its calls to the main thread answered
// until it is done, so it neither waits forever nor outlives the run's objects.
class CWorkerJoin {
public:
    // Only references to the thread and the signal are kept, so both must be declared before this
    // object and outlive it.
    CWorkerJoin(std::thread& thread, peru::ISignal& done, std::function<void()> cancel)
        : m_thread(thread), m_done(done), m_cancel(std::move(cancel)) {}
    ~CWorkerJoin() {
        // After join() the thread is no longer joinable, so the normal way out does nothing more
        // here.
        if (!m_thread.joinable()) return;
        m_cancel();
        // Joining at once could deadlock: the worker may be blocked in a call that only this
        // thread can run. An exception from a dispatched event leaves done false, and the next
        // round goes on waiting.
        for (bool done = false; !done;) {
            try {
                done = dispatchThenWait(m_done);
            } catch (...) {
                // The owner is already on its way out with an error of its own.
            }
        }
        m_thread.join();
    }
    CWorkerJoin(const CWorkerJoin&) = delete;
    CWorkerJoin& operator=(const CWorkerJoin&) = delete;
    // After the done signal: the thread only returns.
    void join() { m_thread.join(); }

private:
    std::thread& m_thread;
    peru::ISignal& m_done;
    std::function<void()> m_cancel;
};

wxArrayString lowerCase(const wxArrayString& extensions) {
    wxArrayString lower;
    for (const wxString& extension : extensions) lower.Add(extension.Lower());
    return lower;
}

}  // namespace

// A plain suffix test without regard to case: "A.JPG" matches ".jpg". Empty entries are skipped
// because every name ends with the empty string.
bool hasExtension(const wxArrayString& extensions, const wxString& fileName) {
    const wxString lower = fileName.Lower();
    for (const wxString& extension : extensions) {
        if (!extension.empty() && lower.EndsWith(extension.Lower())) return true;
    }
    return false;
}

bool anyHasExtension(const wxArrayString& files, const wxArrayString& extensions) {
    for (const wxString& file : files) {
        if (hasExtension(extensions, file)) return true;
    }
    return false;
}

double fileAddPosition(double start, int index) {
    // Stepping an append position would reach 0.0 at the thousandth file and
    // put the rest at the start.
    if (start < 0.0) return -1.0;
    // A start of 12.5 gives 12.5, 12.501 and 12.502 for the first three files, which keeps them in
    // the order of the list.
    return start + index * 0.001;
}

// wx reads the string as pairs of description and patterns separated by "|". With video patterns V
// and picture patterns P the pairs are all supported (V;P), videos (V), pictures (P) and all files
// (*.*). A null list leaves out its own filter and adds nothing to the combined one.
wxString makeAddFilesWildcard(const wxArrayString* videoExtensions, const wxArrayString* pictureExtensions) {
    wxString filters;
    wxString allPatterns;
    const auto addFilter = [&](const wxArrayString& extensions, const wxString& description) {
        const wxString patterns = wxutil::makeWildcardList(extensions);
        if (!filters.empty()) filters += "|";
        filters += wxString::Format("%s (%s)|%s", description, patterns, patterns);
        if (!allPatterns.empty()) allPatterns += ";";
        allPatterns += patterns;
    };
    if (videoExtensions) addFilter(*videoExtensions, peru::localizeToWx("med.filetypes.video", "Video files"));
    if (pictureExtensions) addFilter(*pictureExtensions, peru::localizeToWx("med.filetypes.picture", "Image files"));
    // The pattern of a filter is a plain list: in parentheses it would match
    // no file.
    return wxString::Format("%s (%s)|%s|%s|", peru::localizeToWx("med.filetypes.all", "All supported files"),
                            allPatterns, allPatterns, filters) +
           peru::localizeToWx("med.filetypes.allFiles", "All files") + " (*.*)|*.*";
}

CFileAddThread::CFileAddThread(const peru::P<peru::ISignal>& stateSignal,
                               const peru::P<peru::ISignal>& completionSignal, IFileAddFrame* owner,
                               CStatusFrame* status, const wxArrayString& files,
                               const wxArrayString& acceptedExtensions, const wxArrayString& videoExtensions,
                               double pictureDuration, double position)
    : m_pOwner(owner),
      m_pStatus(status),
      m_acceptedExtensions(acceptedExtensions),
      m_videoExtensions(videoExtensions),
      m_dPictureDuration(pictureDuration),
      m_files(files),
      m_pStateSignal(stateSignal),
      m_pCompletionSignal(completionSignal),
      m_dPosition(position) {
    // Set here, before a thread exists, so the state already reads as running while the thread
    // starts. run() resets it, or the caller does when no thread could be created.
    if (m_pStateSignal) m_pStateSignal->set();
}

CFileAddThread::~CFileAddThread() = default;

// Nothing may be thrown out of here: an exception leaving a std::thread's function ends the
// program. So addAll() and the closing endUpdate() each have their own catch, and the signals are
// switched whatever happened before.
void CFileAddThread::run() {
    try {
        addAll();
    } catch (const std::exception& error) {
        wxLogDebug("file add: %s", error.what());
    } catch (...) {
        wxLogDebug("file add: unknown failure");
    }
    // Even after a failure the waiting frame must get going again.
    try {
        // Closes the update that addFilesInBackground opened with beginUpdate(), on the same
        // thread that opened it.
        callOnMainThread([this] { m_pOwner->endUpdate(); }, m_pWake.get());
    } catch (...) {
    }
    if (m_pStateSignal) m_pStateSignal->reset();
    // Must stay the last step. Once this is set, the waiting side leaves its loop, joins and
    // destroys the status window, so the owner and the status must not be used after it.
    m_pCompletionSignal->set();
}

// Two sources stop a run: cancel() from the waiting side and the user's abort in the status
// window. Both end the loop in addAll(), but only cancel() also suppresses the closing message.
bool CFileAddThread::isStopped() { return m_bCancelled.load() || m_pStatus->isAborted(); }

void CFileAddThread::addAll() {
    const int count = static_cast<int>(m_files.GetCount());
    // One line for each refused file, and one for each file that was taken with a notice.
    wxArrayString failed, shortened;
    CStatusFrame* status = m_pStatus;
    for (int i = 0; i < count; ++i) {
        const wxString path = m_files[i];
        const wxString name = wxFileName(path).GetFullName();
        callOnMainThread(
            [&] {
                // i counts the files already dealt with, so the first of three files shows 0 of 3.
                status->setProgress(i, count);
                status->setStatusTitle(peru::localizeToWx("med.openfiles.statustext", "Opening files..."));
                status->setStatusText(name);
            },
            m_pWake.get());
        // Asked after the call, because the main thread may have handled a click on abort while it
        // was dispatching.
        if (isStopped()) break;
        const double position = fileAddPosition(m_dPosition, i);
        bool added = false;
        wxString said;
        try {
            // The answer comes before the abort flag is looked at again.
            added = callOnMainThread(
                [&] {
                    // The reason or notice is fetched in the same main thread call as addFile(),
                    // so no other event is handled between the answer and the question about it.
                    // The lambda writes to locals of this function, which therefore has to wait
                    // until it has run.
                    const bool taken = m_pOwner->addFile(path, m_acceptedExtensions, m_videoExtensions,
                                                         m_dPictureDuration, position, status->getDecoderProgress());
                    said = taken ? m_pOwner->noticeOfAdded(path, m_videoExtensions)
                                 : m_pOwner->whyNotAdded(path, m_acceptedExtensions, m_videoExtensions);
                    return taken;
                },
                m_pWake.get());
        } catch (...) {
            // An exception counts as a refusal of this one file; the run goes on with the next.
            added = false;
        }
        if (!added) failed.Add(mediaProblemLine(name, said));
        if (added && !said.empty()) shortened.Add(said);
        // The second check comes after the file has been entered in the lists, so a failure is
        // still reported when the user aborts during that file.
        if (isStopped()) break;
    }
    // After an abort by the user, what was collected so far is still shown. After cancel() the
    // waiting side is already leaving with an error, so no box may open.
    if ((failed.empty() && shortened.empty()) || m_bCancelled.load()) return;
    wxString message;
    if (!failed.empty()) {
        message = peru::localizeToWx(
            "med.openfiles.error.message",
            "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n");
        for (const wxString& line : failed) message << line << "\n";
    }
    if (!shortened.empty()) {
        if (!message.empty()) message << "\n";
        message << peru::localizeToWx("med.openfiles.shortened.message",
                                      "The following clips are cut short. They were added as far as they can be "
                                      "read:\n\n");
        for (const wxString& line : shortened) message << line << "\n";
    }
    // Failures decide the caption when both lists have entries; the milder title is used only when
    // no file failed.
    const wxString caption = failed.empty()
                                 ? peru::localizeToWx("med.openfiles.shortened.title", "Clips cut short")
                                 : peru::localizeToWx("med.openfiles.error.title", "Error while opening");
    // The worker waits here until the box is closed. run() calls endUpdate() only afterwards, so
    // the update of the time line stays open while the user reads.
    callOnMainThread(
        [&] {
            wxMessageDialog box(m_pOwner->getFrameWindow(), message, caption, wxOK | wxICON_INFORMATION);
            box.ShowModal();
        },
        m_pWake.get());
}

void addFilesInBackground(IFileAddFrame& frame, const wxArrayString& files, const wxArrayString& pictureExtensions,
                          const wxArrayString& videoExtensions, double pictureDuration, double position,
                          const peru::P<peru::ISignal>& givenStateSignal) {
    // A signal given by the caller takes precedence over the frame's own; both may be null, hence
    // the tests before each use.
    const peru::P<peru::ISignal> stateSignal = givenStateSignal ? givenStateSignal : frame.getStateSignal();
    wxWindow* window = frame.getFrameWindow();
    frame.stopAutosaveTimer();
    // The waiting loop below dispatches user events, so the frame must not accept input that could
    // start another command in the middle of the run.
    window->Disable();
    wxBeginBusyCursor();
    CTrackListBoxVideoItemResolver* resolver = frame.getVideoItemResolver();
    // The thumbnail worker rests while items are inserted and is started again once the run has
    // ended.
    if (resolver) resolver->stop();
    CStatusFrame* status = nullptr;
    try {
        status = new CStatusFrame(window);
        status->Show();
        // From here on endUpdate() is due: run() calls it, or the branch below when there is no
        // thread.
        frame.beginUpdate();
        peru::P<peru::ISignal> done = peru::createSignal();
        // Shared between this function, the thread's lambda and the cancel function, so the object
        // lives until the last of them lets go.
        auto worker = std::make_shared<CFileAddThread>(stateSignal, done, &frame, status, files, pictureExtensions,
                                                       videoExtensions, pictureDuration, position);
        const peru::P<peru::ISignal> wake = peru::createAutoResetSignal();
        worker->setWakeSignal(wake);
        std::thread thread;
        try {
            thread = std::thread([worker] { worker->run(); });
        } catch (const std::system_error&) {
        }
        // No thread could be created, so run() will never be called. Its closing steps, resetting
        // the state signal and ending the update, are done here instead.
        if (!thread.joinable()) {
            if (stateSignal) stateSignal->reset();
            frame.endUpdate();
        } else {
            // Declared after the thread and the signal, so it is destroyed first. If a dispatched
            // handler throws out of the loop below, its destructor cancels the worker and joins it
            // before the catch block destroys the status window.
            CWorkerJoin join(thread, *done, [worker] { worker->cancel(); });
            worker.reset();
            // Each round waits at most 10 ms, so the windows stay responsive even while the worker
            // is busy and queues nothing.
            while (!dispatchThenWait(*done, wake.get())) {
            }
            join.join();
            // What the worker handed over last has run before the frame moves on.
            if (wxTheApp) wxTheApp->ProcessPendingEvents();
        }
        if (resolver) resolver->startThread();
        frame.onFilesAdded();
        frame.markModified();
        frame.refreshAfterListChange(true);
    } catch (...) {
        // Undoes the preparations as the normal end does, then passes the error on. The status
        // window may not exist yet, as its constructor can throw.
        wxEndBusyCursor();
        if (status) status->Destroy();
        window->Enable();
        frame.restartAutosaveTimer();
        throw;
    }
    wxEndBusyCursor();
    // Destroy() defers the deletion of a top-level window, so events still queued for it do not
    // reach a deleted object.
    status->Destroy();
    window->Enable();
    frame.restartAutosaveTimer();
}

void addFiles(IFileAddFrame& frame, double position) {
    const int kinds = frame.getAcceptedFileKinds();
    wxArrayString videoExtensions, pictureExtensions;
    if (kinds & IFileAddFrame::kVideos) videoExtensions = frame.getExtensionsOfKind(1);
    if (kinds & IFileAddFrame::kPictures) pictureExtensions = frame.getExtensionsOfKind(2);
    // A null pointer marks a kind the frame does not accept, which an empty list could not tell
    // from a kind without extensions.
    const wxString wildcard = makeAddFilesWildcard((kinds & IFileAddFrame::kVideos) ? &videoExtensions : nullptr,
                                                   (kinds & IFileAddFrame::kPictures) ? &pictureExtensions : nullptr);
    const wxArrayString files = CRivazAdozezApp::getInstance()->selectFilesToOpen(
        frame.getFrameWindow(), peru::localizeToWx("med.choosefile", "Choose a file"), wildcard, true, "addFile");
    // Nothing has been stopped or disabled yet, so a cancelled dialog needs no cleanup.
    if (files.empty()) return;
    // Lower-cased only after the wildcard is built: the filters show the extensions as the engine
    // gives them, while the worker gets the lower-case list.
    pictureExtensions = lowerCase(pictureExtensions);
    if (anyHasExtension(files, pictureExtensions)) {
        const double duration = frame.getPictureDuration();
        // The duration is asked for only when at least one picture was chosen. A value of 0 or
        // less drops the whole run, including videos chosen with the pictures.
        if (duration > 0.0)
            addFilesInBackground(frame, files, pictureExtensions, videoExtensions, duration, position);
        return;
    }
    addFilesInBackground(frame, files, pictureExtensions, videoExtensions, 0.0, position);
}

void addDroppedFiles(IFileAddFrame& frame, const wxArrayString& paths, const wxPoint& pointer) {
    const int kinds = frame.getAcceptedFileKinds();
    wxArrayString videoExtensions, pictureExtensions;
    if (kinds & IFileAddFrame::kVideos) videoExtensions = frame.getExtensionsOfKind(1);
    if (kinds & IFileAddFrame::kPictures) pictureExtensions = frame.getExtensionsOfKind(2);
    wxArrayString all = videoExtensions;
    for (const wxString& extension : pictureExtensions) all.Add(extension);
    wxArrayString files;
    {
        // The inner block destroys the collector, and with it the search dialog, before the status
        // window of the run appears.
        CFileCollector collector(frame.getFrameWindow(), true);
        collector.collectPaths(paths, all, files);
    }
    if (files.empty()) return;
    const double duration = anyHasExtension(files, pictureExtensions) ? frame.getPictureDuration() : 0.0;
    double position = -1.0;
    // The lookup may have written to position before it returned false, so the append value is set
    // again.
    if (!frame.getTimeAtScreenPoint(pointer, position)) position = -1.0;
    addFilesInBackground(frame, files, lowerCase(pictureExtensions), videoExtensions, duration, position);
}

void onDropFiles(IFileAddFrame& frame, const wxDropFilesEvent& event) {
    wxArrayString paths;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) paths.Add(event.GetFiles()[i]);
    // The pointer is read in screen coordinates because getTimeAtScreenPoint() expects a screen
    // point.
    addDroppedFiles(frame, paths, wxGetMousePosition());
}

void showFailedPictures(wxWindow* parent, CTrackListBoxVideoItemResolver& resolver, const wxArrayString& notAdded) {
    const wxArrayString missing = resolver.takeMissingNames();
    wxArrayString deleted, fresh;
    // A working copy from which each failed name takes one entry. If "a.jpg" failed twice but was
    // added once just now, the first failure is listed as not added and the second as deleted.
    wxArrayString pending = notAdded;
    for (const wxString& name : resolver.takeFailedNames()) {
        const int at = pending.Index(name);
        if (at == wxNOT_FOUND) {
            deleted.Add(name);
        } else {
            fresh.Add(name);
            pending.RemoveAt(static_cast<size_t>(at));
        }
    }
    if (missing.empty() && deleted.empty() && fresh.empty()) return;
    wxString message;
    // The final 0 switches off the escape character of wxJoin, so the names appear exactly as they
    // are. Sections after the first are set off by a blank line.
    const auto append = [&message](wxString part, const wxArrayString& names) {
        part.Replace("%FILENAMES%", wxJoin(names, '\n', 0));
        message += (message.empty() ? "" : "\n\n") + part;
    };
    if (!missing.empty())
        append(peru::localizeToWx("med.CSlideshowRivazAdozezFrame.erroropeningfiles",
                                  "The following files could not be found. They stay in the project, marked "
                                  "\"File not found\", and are saved with it:\n\n%FILENAMES%"),
               missing);
    if (!deleted.empty())
        append(peru::localizeToWx("med.CSlideshowRivazAdozezFrame.erroropeningfiles.deleted",
                                  "The following images could not be opened and were deleted in the "
                                  "list.\n\n%FILENAMES%"),
               deleted);
    if (!fresh.empty())
        append(peru::localizeToWx("med.CSlideshowRivazAdozezFrame.erroropeningfiles.notadded",
                                  "The following images could not be opened and were not added:\n\n%FILENAMES%"),
               fresh);
    wxMessageDialog box(parent, message,
                        peru::localizeToWx("med.CSlideshowRivazAdozezFrame.erroropeningfiles.title",
                                           "Error during filecheck"),
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

bool finishThumbnails(wxWindow* frame, CTrackListBoxVideoItemResolver& resolver) {
    // The resolver must be running, or the pending count would not fall and the loop below would
    // not end by itself.
    resolver.startThread();
    frame->Disable();
    const int total = resolver.getPendingCount();
    // On success the frame stays disabled, here as at the end, since the caller is about to close
    // it.
    if (total <= 0) return true;
    auto* status = new CStatusFrame(frame);
    status->setStatusTitle(
        peru::localizeToWx("med.CSlideshowRivazAdozezFrame.ImageProcessingFinish.text1", "Finishing task"));
    status->Show();
    const wxString checking =
        peru::localizeToWx("med.CSlideshowRivazAdozezFrame.ImageProcessingFinish.checkstatus", "Checking %FILENAME%");
    for (int pending = total; pending > 0; pending = resolver.getPendingCount()) {
        wxString text = checking;
        text.Replace("%FILENAME%", resolver.getCurrentFile());
        status->setStatusText(text);
        // With 8 pending at the start and 6 left, this shows 2 of 8.
        status->setProgress(total - pending, total);
        // Events are dispatched about every 10 ms, while the text and progress change only about
        // every 50 ms. The inner test ends the wait early once nothing is pending.
        for (int round = 0; round < 5; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            dispatchPendingEvents();
            if (resolver.getPendingCount() == 0) break;
        }
        if (status->isAborted()) {
            status->Destroy();
            // The close is refused and the frame stays in use, so it must take input again.
            frame->Enable();
            return false;
        }
    }
    status->Destroy();
    return true;
}

}  // namespace med
