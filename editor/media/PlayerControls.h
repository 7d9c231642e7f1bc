// The player panel's skinned controls: not windows but objects the panel
// places, paints and feeds with the mouse. Their pictures come from the
// player's skin manager; their commands go to the panel's IControlNotify.
#pragma once

#include <memory>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/Geometry.h"

class wxDC;
class wxWindow;

namespace mpl {

class CPlayerControlFaderThread;
class CSkinManager;
class CSkinManagerBitmap;
class IControlNotify;

// What a control asks the panel to do.
enum EPlayerCommand {
    kPlayerPlay = 1,
    kPlayerPause = 2,
    kPlayerStop = 3,
    kPlayerSeek = 4,
    kPlayerVolume = 5,
    kPlayerFullScreen = 6,
    kPlayerClose = 7,
};

class IPlayerControl : public virtual peru::IBase {
public:
    virtual void setWidth(int width) = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // Added after this control when the panel lays the row out; may be negative.
    virtual int getSpacing() const = 0;
    virtual void setTransform(const graphics::CMatrix& transform) = 0;
    virtual bool isHighlighted() const = 0;
    virtual void onPress(int x, int y) = 0;
    // Answers the new highlight state.
    virtual bool onMouseMove(int x, int y) = 0;
    virtual void paint(wxDC& dc) = 0;
    virtual void paintPressed(wxDC& dc) = 0;
    virtual wxString getToolTip() const = 0;
};

using PlayerControlList = std::vector<peru::P<IPlayerControl>>;

// The control a press belongs to: of the highlighted ones the last in
// painting order, the one on top where two overlap; null when none is.
IPlayerControl* findPressTarget(const PlayerControlList& controls);

// A control's place: its size carried through its transformation, none until
// one is set.
class CControlPlacement {
public:
    void set(const graphics::CMatrix& transform) { m_pTransform = std::make_unique<graphics::CMatrix>(transform); }
    bool isSet() const { return m_pTransform != nullptr; }
    // Empty without a transformation, so that nothing hits it.
    wxRect rect(int width, int height) const;

private:
    std::unique_ptr<graphics::CMatrix> m_pTransform;
};

// The size of a skin picture; 0 x 0 when the skin lacks it.
wxSize pictureSize(const peru::P<CSkinManagerBitmap>& picture);
// Draws with mask and alpha; nothing when the skin lacks it.
void drawPicture(wxDC& dc, const peru::P<CSkinManagerBitmap>& picture, int x, int y);

// What the skin's buttons share: the place, the size of the first picture,
// the highlight every fader of the button follows, the shown fader and the
// pressed picture.
class CPlayerFadingButton : public virtual IPlayerControl, public peru::CObject {
public:
    CPlayerFadingButton(const CPlayerFadingButton&) = delete;
    CPlayerFadingButton& operator=(const CPlayerFadingButton&) = delete;

    void setWidth(int) override {}
    int getWidth() const override { return m_nWidth; }
    int getHeight() const override { return m_nHeight; }
    int getSpacing() const override { return m_nSpacing; }
    void setTransform(const graphics::CMatrix& transform) override { m_placement.set(transform); }
    bool isHighlighted() const override { return m_bHighlighted; }
    bool onMouseMove(int x, int y) override;
    void paint(wxDC& dc) override;
    void paintPressed(wxDC& dc) override;

    wxRect getRect() const { return m_placement.rect(m_nWidth, m_nHeight); }

protected:
    CPlayerFadingButton(IControlNotify* notify, int spacing);
    ~CPlayerFadingButton() override;
    // A fader between a normal and a highlight picture, started at once. The
    // first one sizes the button.
    CPlayerControlFaderThread& addFader(const peru::P<CSkinManagerBitmap>& normal,
                                        const peru::P<CSkinManagerBitmap>& highlight);
    // Every derived destructor stops them first: they paint through this object.
    void stopFaders();
    // Sends the command only while highlighted: the last move decides, not
    // the point.
    void send(int command);
    virtual CPlayerControlFaderThread& shownFader() const = 0;
    virtual const peru::P<CSkinManagerBitmap>& pressedPicture() const = 0;

    IControlNotify* m_pNotify;
    // Keeps the pictures' cache alive as long as the handles.
    peru::P<CSkinManager> m_pSkin;

private:
    CControlPlacement m_placement;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bHighlighted = false;
    int m_nSpacing;
    std::vector<std::unique_ptr<CPlayerControlFaderThread>> m_faders;
};

// A button with a normal, a highlight and a pressed picture, as large as
// its normal picture.
class CPlayerButtonControl : public CPlayerFadingButton {
public:
    CPlayerButtonControl(int command, IControlNotify* notify, const wxString& normalName,
                         const wxString& highlightName, const wxString& pressedName, int spacing);
    ~CPlayerButtonControl() override;

    void onPress(int x, int y) override;
    wxString getToolTip() const override;

    int getCommand() const { return m_nCommand; }
    CPlayerControlFaderThread& getFader() const { return *m_pFader; }

protected:
    CPlayerControlFaderThread& shownFader() const override { return *m_pFader; }
    const peru::P<CSkinManagerBitmap>& pressedPicture() const override { return m_pPressed; }

private:
    peru::P<CSkinManagerBitmap> m_pNormal, m_pHighlight, m_pPressed;
    int m_nCommand;
    CPlayerControlFaderThread* m_pFader = nullptr;
};

// Play while stopped or paused, pause while playing; the panel tells it
// which through setPlaying. Both faders follow the highlight, so a switch
// shows the same level.
class CPlayerPlayPauseButtonControl : public CPlayerFadingButton {
public:
    CPlayerPlayPauseButtonControl(IControlNotify* notify, int spacing);
    ~CPlayerPlayPauseButtonControl() override;

    void setPlaying(bool playing);
    bool isPlaying() const { return m_bPlaying; }

    void onPress(int x, int y) override;
    wxString getToolTip() const override;

    CPlayerControlFaderThread& getPlayFader() const { return *m_pPlayFader; }
    CPlayerControlFaderThread& getPauseFader() const { return *m_pPauseFader; }

protected:
    CPlayerControlFaderThread& shownFader() const override { return m_bPlaying ? *m_pPauseFader : *m_pPlayFader; }
    // The pressed picture of the button the user pressed last, whatever the
    // panel made of the command since; before any press, the shown one's.
    const peru::P<CSkinManagerBitmap>& pressedPicture() const override;

private:
    bool m_bPlaying = false;
    int m_nLastCommand = 0;
    peru::P<CSkinManagerBitmap> m_pPlay, m_pPlayHighlight, m_pPlayPressed;
    peru::P<CSkinManagerBitmap> m_pPause, m_pPauseHighlight, m_pPausePressed;
    CPlayerControlFaderThread* m_pPlayFader = nullptr;
    CPlayerControlFaderThread* m_pPauseFader = nullptr;
};

// "position / duration" on the skin's time box; it sends nothing.
class CPlayerTimeControl : public virtual IPlayerControl, public peru::CObject {
public:
    // The width holds the longest usual text in the panel's normal font.
    CPlayerTimeControl(wxWindow* panel, IControlNotify* notify);
    ~CPlayerTimeControl() override = default;
    CPlayerTimeControl(const CPlayerTimeControl&) = delete;
    CPlayerTimeControl& operator=(const CPlayerTimeControl&) = delete;

    // Neither repaints: the panel refreshes after its updates.
    void setPosition(double seconds) { m_dPosition = seconds; }
    void setDuration(double seconds) { m_dDuration = seconds; }
    double getPosition() const { return m_dPosition; }
    double getDuration() const { return m_dDuration; }
    wxString getText() const;

    // Whole seconds as "hh:mm:ss"; the hours keep all their digits.
    static wxString formatTime(double seconds);

    void setWidth(int) override {}
    int getWidth() const override { return m_nWidth; }
    int getHeight() const override { return m_nHeight; }
    int getSpacing() const override { return 0; }
    void setTransform(const graphics::CMatrix& transform) override { m_placement.set(transform); }
    bool isHighlighted() const override { return false; }
    void onPress(int, int) override {}
    bool onMouseMove(int, int) override { return false; }
    void paint(wxDC& dc) override;
    void paintPressed(wxDC&) override {}
    wxString getToolTip() const override { return wxString(); }

    wxRect getRect() const { return m_placement.rect(m_nWidth, m_nHeight); }

private:
    IControlNotify* m_pNotify;
    int m_nWidth = 0;
    int m_nHeight = 0;
    double m_dPosition = 0.0;
    double m_dDuration = 0.0;
    CControlPlacement m_placement;
    peru::P<CSkinManager> m_pSkin;
};

}  // namespace mpl
