// Adding pictures to the time line: the file dialog with filters built from
// the engine's extension lists, dropped paths with the folder search, and
// the worker that hands the files one by one to the frame while a status
// window shows the progress. The worker touches no window itself: each of
// its steps runs on the main thread, which keeps dispatching events until
// the run ends.
#pragma once

#include <atomic>

#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"

class wxDropFilesEvent;
class wxWindow;

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class CStatusFrame;
class CTrackListBoxVideoItemResolver;

// What a file-add run needs of the main frame. Called on the main thread.
class IFileAddFrame {
public:
    enum EFileKinds { kVideos = 1, kPictures = 2 };

    virtual ~IFileAddFrame() = default;
    // The frame window: parent of the status window and of the messages,
    // disabled while a run lasts.
    virtual wxWindow* getFrameWindow() = 0;
    // kVideos and/or kPictures.
    virtual int getAcceptedFileKinds() = 0;
    // The engine's extensions of a kind (1 videos, 2 pictures), as it gives
    // them.
    virtual wxArrayString getExtensionsOfKind(int kind) = 0;
    virtual double getPictureDuration() = 0;
    // Inserts one file at position (below 0: appends); false when the file
    // is not taken.
    virtual bool addFile(const wxString& path, const wxArrayString& acceptedExtensions,
                         const wxArrayString& videoExtensions, double pictureDuration, double position,
                         reelforge::IDecoderProgress* decoderProgress) = 0;
    // After addFile refused a file: why, in a few localized words; empty
    // when there is nothing to say.
    virtual wxString whyNotAdded(const wxString& path, const wxArrayString& acceptedExtensions,
                                 const wxArrayString& videoExtensions) {
        (void)path;
        (void)acceptedExtensions;
        (void)videoExtensions;
        return wxString();
    }
    // After addFile took a file: what the user must know of it (a clip cut
    // short, taken as far as it can be read), as a line naming the file;
    // empty for most files.
    virtual wxString noticeOfAdded(const wxString& path, const wxArrayString& videoExtensions) {
        (void)path;
        (void)videoExtensions;
        return wxString();
    }
    virtual void stopAutosaveTimer() = 0;
    virtual void restartAutosaveTimer() = 0;
    // The time line's thumbnail worker; null without a time line.
    virtual CTrackListBoxVideoItemResolver* getVideoItemResolver() = 0;
    // An update of the time line spans the whole run.
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    // After a run: the player stops and the empty hint goes when the time
    // line allows editing, the frame takes note and the time line lays
    // itself out again.
    virtual void onFilesAdded() = 0;
    virtual void markModified() = 0;
    // Counts the items into the status bar among the rest.
    virtual void refreshAfterListChange(bool changed) = 0;
    // The time line's time at a screen point; false outside the time line.
    virtual bool getTimeAtScreenPoint(const wxPoint& point, double& time) = 0;
    // Set while a run of this frame lasts, so the rest of the frame can tell;
    // null when nobody asks.
    virtual peru::P<peru::ISignal> getStateSignal() { return nullptr; }
};

// The lower-cased name ends with one of the (lower-case) extensions.
bool hasExtension(const wxArrayString& extensions, const wxString& fileName);
bool anyHasExtension(const wxArrayString& files, const wxArrayString& extensions);
// Where file index of a run goes: appended files all append (in order), the
// others follow each other a millisecond apart.
double fileAddPosition(double start, int index);
// The file dialog's filters: all supported, videos, pictures, all files.
wxString makeAddFilesWildcard(const wxArrayString* videoExtensions, const wxArrayString* pictureExtensions);

// One run's work; runs on a plain thread that addFilesInBackground joins.
class CFileAddThread {
public:
    // stateSignal may be null; it is set while the run lasts.
    CFileAddThread(const peru::P<peru::ISignal>& stateSignal, const peru::P<peru::ISignal>& completionSignal,
                   IFileAddFrame* owner, CStatusFrame* status, const wxArrayString& files,
                   const wxArrayString& acceptedExtensions, const wxArrayString& videoExtensions,
                   double pictureDuration, double position);
    ~CFileAddThread();
    CFileAddThread(const CFileAddThread&) = delete;
    CFileAddThread& operator=(const CFileAddThread&) = delete;

    // The whole run, on the worker's thread; sets the completion signal last.
    void run();
    // From the waiting side when it gives up: no further file, no message.
    void cancel() { m_bCancelled.store(true); }
    // Set after each call the worker queues for the main thread; before run.
    void setWakeSignal(const peru::P<peru::ISignal>& wake) { m_pWake = wake; }

private:
    void addAll();
    bool isStopped();

    IFileAddFrame* m_pOwner;
    CStatusFrame* m_pStatus;
    wxArrayString m_acceptedExtensions;
    wxArrayString m_videoExtensions;
    double m_dPictureDuration;
    wxArrayString m_files;
    peru::P<peru::ISignal> m_pStateSignal;
    peru::P<peru::ISignal> m_pCompletionSignal;
    peru::P<peru::ISignal> m_pWake;
    double m_dPosition;
    std::atomic<bool> m_bCancelled{false};
};

// The add button's step (position below 0 appends): the open-files dialog
// of the services object, then a run for what was chosen.
void addFiles(IFileAddFrame& frame, double position);
// Dropped paths: folders are searched for the accepted extensions; the
// files land at the time under the pointer, or at the end.
void addDroppedFiles(IFileAddFrame& frame, const wxArrayString& paths, const wxPoint& pointer);
// A drop as the toolkit reports it, at the pointer's screen position.
void onDropFiles(IFileAddFrame& frame, const wxDropFilesEvent& event);
// One run with its status window; returns when the worker is done. Without
// a state signal given, the frame's own is set during the run.
void addFilesInBackground(IFileAddFrame& frame, const wxArrayString& files, const wxArrayString& pictureExtensions,
                          const wxArrayString& videoExtensions, double pictureDuration, double position,
                          const peru::P<peru::ISignal>& stateSignal = nullptr);
// The thumbnail worker's end: names the pictures whose file is missing,
// which stay in the list, and those it could not open, which left it; of
// those, the ones named in notAdded had only just been added.
void showFailedPictures(wxWindow* parent, CTrackListBoxVideoItemResolver& resolver,
                        const wxArrayString& notAdded = wxArrayString());
// Before the program closes without asking: waits for the thumbnails still
// pending behind a "Finishing task" status window; false when the user
// aborted there (the close is then refused).
bool finishThumbnails(wxWindow* frame, CTrackListBoxVideoItemResolver& resolver);

}  // namespace med
