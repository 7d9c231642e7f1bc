// The fading highlight of a skinned player control, and the player's time
// text.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/string.h>
#include <wx/timer.h>

class wxDC;

namespace mpl {

class IControlNotify;
class IPlayerControl;

// Fades the highlight picture in and out in steps of 0.175, one step every
// 50 ms. It runs on a timer of the UI thread: a faded wxBitmap cannot be made
// off that thread, and the panel repaints from there too. The timer rests
// while the fader waits at either end, and setHighlighted starts it again.
class CPlayerControlFaderThread {
public:
    static constexpr int kStepMilliseconds = 50;
    static constexpr double kStep = 0.175;

    // The bitmaps stay the control's and must outlive the fader.
    CPlayerControlFaderThread(IPlayerControl* control, IControlNotify* notify, const wxBitmap* normal,
                              const wxBitmap* highlight);
    ~CPlayerControlFaderThread();
    CPlayerControlFaderThread(const CPlayerControlFaderThread&) = delete;
    CPlayerControlFaderThread& operator=(const CPlayerControlFaderThread&) = delete;

    // Shows the current level and starts the steps; runTimer false leaves the
    // steps to tick() (tests).
    void start(bool runTimer = true);
    // Ends the steps.
    void stop();
    // Fades in (true) or out (false) from the level reached.
    void setHighlighted(bool highlighted);
    // The normal picture, then the faded highlight over it.
    void paint(wxDC& dc, int x, int y) const;

    // One step of 50 ms.
    void tick();

    double getLevel() const { return m_dLevel; }
    bool isWaiting() const { return m_bWaiting; }
    bool isTimerRunning() const { return m_timer.IsRunning(); }
    const wxBitmap* getFadedBitmap() const { return m_pFaded.get(); }

private:
    class CTimer : public wxTimer {
    public:
        explicit CTimer(CPlayerControlFaderThread& fader) : m_fader(fader) {}
        void Notify() override { m_fader.tick(); }

    private:
        CPlayerControlFaderThread& m_fader;
    };

    // Rebuilds the faded picture and asks for a repaint.
    void show();

    IPlayerControl* m_pControl;
    IControlNotify* m_pNotify;
    const wxBitmap* m_pNormal;
    const wxBitmap* m_pHighlight;
    std::unique_ptr<wxBitmap> m_pFaded;
    double m_dLevel = 0.0;
    double m_dStep = -kStep;
    bool m_bWake = false;
    bool m_bWaiting = false;
    bool m_bStarted = false;
    bool m_bTimed = false;
    CTimer m_timer{*this};
};

// Whole seconds as "mm:ss", or "hh:mm:ss" from one hour on.
wxString formatPlayerTime(int seconds);

}  // namespace mpl
