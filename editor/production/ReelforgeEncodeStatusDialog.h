// The disc production dialog: the engine authors a DVD-Video folder into a
// job folder while the dialog shows its progress, the remaining time and
// preview pictures; the folder is then cleaned of foreign files, a
// rewritable disc is erased when it holds data, and the folder is written to
// the disc through the burn handler. The outcome stays on show until the
// user closes the dialog.
#pragma once

#include <cstdint>
#include <exception>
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
    static constexpr int kTimerId = 6233;
    static constexpr int kImageEventId = 6234;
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

    // The services the job runs on, by default the services object's.
    void setKilnHandler(const peru::P<IKilnHandler>& handler) { m_pKilnHandler = handler; }
    void setReelforgeHandler(const peru::P<CReelforgeHandler>& handler);

    // 1 to 3.
    graphics::components::CAnimationControl* getAnimationControl(int index) const;
    wxTimer* getTimer() const { return m_pTimer; }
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
    void onTimer(wxTimerEvent& event);
    void onAbort(wxCommandEvent& event);

    peru::P<peru::ISignal> m_pSignal;
    graphics::components::CAnimationControl* m_pAnimations[3] = {};
    wxGauge* m_pGauge = nullptr;
    wxStaticText* m_pProgressLabel = nullptr;
    wxStaticText* m_pMessageLabel = nullptr;
    wxStaticText* m_pTimeLabel = nullptr;
    wxTimer* m_pTimer = nullptr;
    peru::P<IKilnHandler> m_pKilnHandler;
    peru::P<CReelforgeHandler> m_pReelforgeHandler;
    int m_nState = -1;
    int m_nPictureCounter = 0;
    bool m_bAbortRequested = false;
    bool m_bErasing = false;
    bool m_bFinished = false;
    bool m_bShowRemainingTime = false;
    // The outcome the burn thread reported with its last finished event.
    bool m_bBurnSucceeded = false;
    wxString m_sBurnFailure;  // why the last erase or write failed; empty when it did not or gave no reason
    std::exception_ptr m_failure;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
