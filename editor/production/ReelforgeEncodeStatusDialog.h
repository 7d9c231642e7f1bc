// The disc production dialog: the engine authors a DVD-Video folder into a
// job folder while the dialog shows its progress, the remaining time and
// preview pictures; the folder is then cleaned of foreign files, a
// rewritable disc is erased when it holds data, and the folder is written to
// the disc, an image file or a folder through the burn handler. The outcome,
// and where an image file or folder went, stays on show until the user
// closes the dialog.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/timer.h>

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "engine/api/reelforge.h"
#include "graphics/controls/Animation.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/kiln/ProjectWriter.h"

class wxGauge;
class wxStaticText;

namespace med {

class CReelforgeHandler;

class CReelforgeEncodeStatusDialog : public wxDialog {
public:
    static constexpr int kImageEventId = 6234;
    // Seconds since some fixed moment; a steady clock unless a test steps it.
    using Clock = std::function<double()>;
    // The picture's place inside the skin's "monitor.png".
    static constexpr int kPictureX = 30, kPictureY = 13, kPictureWidth = 62, kPictureHeight = 76;

    enum EState { kIdle = 0, kPreparing, kWriting, kSuccess, kFailure, kErasing };

    // One preview picture of the engine, rows top-down, 4 bytes a pixel in
    // the engine's order (blue, green, red, alpha).
    class CReelforgeImageEvent : public wxCommandEvent {
    public:
        // stride is signed: a negative one steps upwards through memory, so a
        // bottom-up picture is stored top-down. Raises std::bad_alloc for a
        // picture of 2^30 pixels or more.
        CReelforgeImageEvent(const void* pixels, int stride, int rows);
        CReelforgeImageEvent(const CReelforgeImageEvent& other);
        ~CReelforgeImageEvent() override;
        CReelforgeImageEvent& operator=(const CReelforgeImageEvent&) = delete;

        wxEvent* Clone() const override { return new CReelforgeImageEvent(*this); }
        // A new 32-bit bitmap of the picture; the caller owns it.
        wxBitmap* toBitmap() const;

        int getRowLength() const { return m_nRowLength; }
        int getRowCount() const { return m_nRowCount; }
        const uint32_t* getPixels() const { return m_pPixels; }

    private:
        uint32_t* m_pPixels = nullptr;
        int m_nRowLength = 0;
        int m_nRowCount = 0;
    };

    explicit CReelforgeEncodeStatusDialog(wxWindow* parent);
    ~CReelforgeEncodeStatusDialog() override;

    // The whole job. True only when the disc was written; ends with the
    // outcome shown modally. The engine's errors pass through; any other
    // error ends it at once with false, without the modal display.
    bool run(int drive, double speed, const wxString& jobXml, const wxString& title, bool addMenu);
    // The error that ended the last run at once; null when none did.
    std::exception_ptr getFailure() const { return m_failure; }

    // The engine's progress callback; user is the dialog. 0 asks the engine to stop.
    static int encodeProgressCallback(void* user, const SProgressInfo* info);

    void setState(int state);
    int getState() const { return m_nState; }

    bool ProcessEvent(wxEvent& event) override;

    // Deletes every file below folder, recursively, whose name does not begin
    // with "VTS" or "VID" (with case).
    static void removeForeignFiles(const wxString& folder);
    // The time left of the engine's run for the fraction done after elapsed
    // seconds, as the time label shows it; empty before the first percent.
    static wxString remainingTimeText(double fraction, double elapsed);

    // The services the job runs on, by default the services object's.
    void setKilnHandler(const peru::P<IKilnHandler>& handler) { m_pKilnHandler = handler; }
    void setReelforgeHandler(const peru::P<CReelforgeHandler>& handler);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // ZORV_DRIVE_BURNER, ZORV_DRIVE_IMAGE_FILE or ZORV_DRIVE_FOLDER, and the
    // image file or folder written to; the burn handler's for the drive of run.
    void setDestination(int driveKind, const wxString& target);
    // The folder "Open folder" opens: the image file's, or the folder itself.
    wxString getResultFolder() const;

    // 1 to 3.
    graphics::components::CAnimationControl* getAnimationControl(int index) const;
    bool isFinished() const { return m_bFinished; }
    bool isAbortRequested() const { return m_bAbortRequested; }

private:
    int onEncodeProgress(const SProgressInfo& info);
    void showPicture(const CReelforgeImageEvent& event);
    graphics::components::CAnimationControl* createAnimationControl(const char* panelName);
    void setGauge(double fraction);
    // Pumps events until the burn thread has reported its end; answers whether
    // the erase or write succeeded.
    bool waitForBurnEnd();
    bool runJob(int drive, double speed, const wxString& jobXml, const wxString& title, bool addMenu);
    IKilnHandler& kilnHandler();

    void onWriteStarted(common::kiln::wx::CProjectWriteEvent& event);
    void onWriteProgress(common::kiln::wx::CProjectWriteEvent& event);
    void onWriteFinished(common::kiln::wx::CProjectWriteEvent& event);
    // The outcome with its reason on the lines below, the label made tall enough for them.
    void showOutcome(const wxString& message);
    void onAbort(wxCommandEvent& event);
    void onOpenFolder(wxCommandEvent& event);
    // After a written image file or folder: where it went, and the button to its folder.
    void showResult();

    peru::P<peru::ISignal> m_pSignal;
    graphics::components::CAnimationControl* m_pAnimations[3] = {};
    wxGauge* m_pGauge = nullptr;
    wxStaticText* m_pProgressLabel = nullptr;
    wxStaticText* m_pMessageLabel = nullptr;
    wxStaticText* m_pTimeLabel = nullptr;
    Clock m_clock;
    // When the engine's run began; below 0 until it has.
    double m_dStartTime = -1.0;
    int m_nDriveKind = 0;
    wxString m_sTarget;
    peru::P<IKilnHandler> m_pKilnHandler;
    peru::P<CReelforgeHandler> m_pReelforgeHandler;
    int m_nState = -1;
    int m_nPictureCounter = 0;
    bool m_bAbortRequested = false;
    bool m_bErasing = false;
    bool m_bFinished = false;
    // The outcome the burn thread reported with its last finished event.
    bool m_bBurnSucceeded = false;
    wxString m_sBurnFailure;  // why the last erase or write failed; empty when it did not or gave no reason
    std::exception_ptr m_failure;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
