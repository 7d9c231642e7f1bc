/*
 * Implements the skinned controls of the player panel: buttons with a fading highlight, the
 * play/pause button and the time display. They take their pictures from the player's skin, derive
 * their size from them and draw nothing until their placement is set. For a button, onMouseMove
 * updates the highlighted state and drives the faders, and a press sends its command while that
 * state holds. Commands and repaint requests go out through the notify object, which may be null
 * for the buttons.
 */
#include "editor/media/PlayerControls.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerControlFader.h"
#include "editor/media/PlayerControlNotify.h"
#include "editor/media/PlayerSkinManager.h"

namespace mpl {

namespace {

// Folds a missing picture, a missing bitmap and an invalid bitmap into one null, so callers need a
// single test. The pointer is not owning: the caller must hold the picture for as long as the
// bitmap is used.
const wxBitmap* bitmapOf(const peru::P<CSkinManagerBitmap>& picture) {
    const wxBitmap* bitmap = picture ? picture->getBitmap() : nullptr;
    return bitmap && bitmap->IsOk() ? bitmap : nullptr;
}

// Goes through getInstance, so building a control also builds the player object if there is none
// yet.
peru::P<CSkinManager> playerSkin() { return CApp::getInstance()->getSkinManager(); }

const char* const kLongestTime = "00:00:00 / 00:00:00";

wxString twoDigits(int value) { return wxString::Format(value < 10 ? "0%d" : "%d", value); }

}  // namespace

// Searches from the back, so of two highlighted controls the later one in the list wins. Null
// entries are skipped. The result relies on the highlighted state being current, and the object
// still belongs to the list.
IPlayerControl* findPressTarget(const PlayerControlList& controls) {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (*it && (*it)->isHighlighted()) return it->get();
    }
    return nullptr;
}

wxRect CControlPlacement::rect(int width, int height) const {
    if (!m_pTransform) return wxRect();
    const graphics::CVector2D a = graphics::transformPoint(*m_pTransform, {0.0, 0.0});
    const graphics::CVector2D b =
        graphics::transformPoint(*m_pTransform, {static_cast<double>(width), static_cast<double>(height)});
    // A mirroring transform swaps the corners, so they are sorted before the size is taken. The
    // size is cut from the difference of the exact corners: 10.5 and 50.5 give left 10 and width
    // 40. Two corners are enough for moving, scaling and mirroring, but not for a free rotation.
    const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const double right = std::max(a.x, b.x), bottom = std::max(a.y, b.y);
    return wxRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top));
}

wxSize pictureSize(const peru::P<CSkinManagerBitmap>& picture) {
    const wxBitmap* bitmap = bitmapOf(picture);
    return bitmap ? bitmap->GetSize() : wxSize(0, 0);
}

void drawPicture(wxDC& dc, const peru::P<CSkinManagerBitmap>& picture, int x, int y) {
    if (const wxBitmap* bitmap = bitmapOf(picture)) dc.DrawBitmap(*bitmap, x, y, true);
}

// --- the buttons ---

CPlayerFadingButton::CPlayerFadingButton(IControlNotify* notify, int spacing)
    : m_pNotify(notify), m_pSkin(playerSkin()), m_nSpacing(spacing) {}

CPlayerFadingButton::~CPlayerFadingButton() { stopFaders(); }

// Destroying the faders stops their timers. Derived destructors must call this themselves: the
// faders point to bitmaps kept by the derived class's members, which are gone by the time the base
// destructor runs.
void CPlayerFadingButton::stopFaders() { m_faders.clear(); }

CPlayerControlFaderThread& CPlayerFadingButton::addFader(const peru::P<CSkinManagerBitmap>& normal,
                                                         const peru::P<CSkinManagerBitmap>& highlight) {
    // The first normal picture fixes the button's size; faders added later do not change it.
    if (m_faders.empty()) {
        const wxSize size = pictureSize(normal);
        m_nWidth = size.x;
        m_nHeight = size.y;
    }
    // Held by pointer, so the address returned to the derived class stays valid when the vector
    // grows.
    m_faders.push_back(std::make_unique<CPlayerControlFaderThread>(this, m_pNotify, bitmapOf(normal), bitmapOf(highlight)));
    // start shows the level at once, so the notify object gets onControlResized while this
    // control's constructor is still running.
    m_faders.back()->start();
    return *m_faders.back();
}

bool CPlayerFadingButton::onMouseMove(int x, int y) {
    const bool highlighted = getRect().Contains(x, y);
    // Faders are told about changes alone, so moving about inside the button does not wake a
    // resting fader. All of them are told, including one that is not shown, which keeps their
    // levels in step.
    if (highlighted != m_bHighlighted) {
        m_bHighlighted = highlighted;
        for (auto& fader : m_faders) fader->setHighlighted(highlighted);
    }
    return m_bHighlighted;
}

void CPlayerFadingButton::send(int command) {
    if (!m_bHighlighted || !m_pNotify) return;
    // The command goes first, so the repaint request follows any change it caused. The handler
    // must leave this control alive, as the next line uses it again.
    m_pNotify->onControlCommand(this, command);
    m_pNotify->onControlResized(this);
}

void CPlayerFadingButton::paint(wxDC& dc) {
    if (!m_placement.isSet()) return;
    const wxRect rect = getRect();
    shownFader().paint(dc, rect.x, rect.y);
}

void CPlayerFadingButton::paintPressed(wxDC& dc) {
    if (!m_placement.isSet()) return;
    const wxRect rect = getRect();
    drawPicture(dc, pressedPicture(), rect.x, rect.y);
}

CPlayerButtonControl::CPlayerButtonControl(int command, IControlNotify* notify, const wxString& normalName,
                                           const wxString& highlightName, const wxString& pressedName, int spacing)
    : CPlayerFadingButton(notify, spacing), m_nCommand(command) {
    // The pictures are kept as members because the fader holds plain pointers to their bitmaps.
    m_pNormal = m_pSkin->getBitmap(normalName);
    m_pHighlight = m_pSkin->getBitmap(highlightName);
    m_pPressed = m_pSkin->getBitmap(pressedName);
    m_pFader = &addFader(m_pNormal, m_pHighlight);
}

CPlayerButtonControl::~CPlayerButtonControl() { stopFaders(); }

void CPlayerButtonControl::onPress(int, int) { send(m_nCommand); }

wxString CPlayerButtonControl::getToolTip() const {
    switch (m_nCommand) {
        case kPlayerPlay:
            return peru::localizeToWx("mpl.CPlayerButtonControl.highlight.play", "Play");
        case kPlayerStop:
            return peru::localizeToWx("mpl.CPlayerButtonControl.highlight.stop", "Stop");
        case kPlayerFullScreen:
            return peru::localizeToWx("mpl.CPlayerButtonControl.highlight.fullscreen", "Fullscreen");
        case kPlayerClose:
            return peru::localizeToWx("mpl.CPlayerButtonControl.highlight.exitplayer", "Close player");
        // Other commands have no tool tip.
        default:
            return wxString();
    }
}

// --- play/pause ---

CPlayerPlayPauseButtonControl::CPlayerPlayPauseButtonControl(IControlNotify* notify, int spacing)
    : CPlayerFadingButton(notify, spacing) {
    m_pPlay = m_pSkin->getBitmap("button_play.png");
    m_pPlayHighlight = m_pSkin->getBitmap("button_play_highlight.png");
    m_pPlayPressed = m_pSkin->getBitmap("button_play_pressed.png");
    m_pPause = m_pSkin->getBitmap("button_pause.png");
    m_pPauseHighlight = m_pSkin->getBitmap("button_pause_highlight.png");
    m_pPausePressed = m_pSkin->getBitmap("button_pause_pressed.png");
    // Added first, so the play picture sets the size for both states.
    m_pPlayFader = &addFader(m_pPlay, m_pPlayHighlight);
    m_pPauseFader = &addFader(m_pPause, m_pPauseHighlight);
}

CPlayerPlayPauseButtonControl::~CPlayerPlayPauseButtonControl() { stopFaders(); }

void CPlayerPlayPauseButtonControl::setPlaying(bool playing) {
    m_bPlaying = playing;
    if (m_pNotify) m_pNotify->onControlResized(this);
}

void CPlayerPlayPauseButtonControl::onPress(int, int) {
    // Checked here as well as in send, so that a press outside the button does not change
    // m_nLastCommand.
    if (!isHighlighted() || !m_pNotify) return;
    // Stored before sending, because the handler may call setPlaying and flip m_bPlaying during
    // the call.
    m_nLastCommand = m_bPlaying ? kPlayerPause : kPlayerPlay;
    send(m_nLastCommand);
}

const peru::P<CSkinManagerBitmap>& CPlayerPlayPauseButtonControl::pressedPicture() const {
    // The command just sent outweighs the current state. Pressing while playing sends
    // kPlayerPause; if playback then stops, m_bPlaying is false, yet the pressed picture is still
    // the pause one. The state decides when the last command is 0, as before the first press.
    const bool pause = m_nLastCommand != 0 ? m_nLastCommand == kPlayerPause : m_bPlaying;
    return pause ? m_pPausePressed : m_pPlayPressed;
}

wxString CPlayerPlayPauseButtonControl::getToolTip() const {
    return m_bPlaying ? peru::localizeToWx("mpl.CPlayerButtonControl.highlight.pause", "Pause")
                      : peru::localizeToWx("mpl.CPlayerButtonControl.highlight.play", "Play");
}

// --- the time display ---

CPlayerTimeControl::CPlayerTimeControl(wxWindow* panel, IControlNotify* notify)
    : m_pNotify(notify), m_pSkin(playerSkin()) {
    const wxSize left = pictureSize(m_pSkin->getBitmap("timebox_background_left.png"));
    m_nHeight = left.y;
    wxClientDC dc(panel);
    // Must be the font that paint uses, or the measured width would not match the text drawn.
    dc.SetFont(*wxNORMAL_FONT);
    const wxSize text = dc.GetTextExtent(kLongestTime);
    // Room for the widest expected text, plus the width of the left end picture on both sides.
    m_nWidth = text.x + 2 * left.x;
}

wxString CPlayerTimeControl::formatTime(double seconds) {
    // Truncated toward zero. A position before the start (the engine answers
    // -1 while it knows none) reads as 0 rather than as "0-1".
    const double whole = std::trunc(seconds);
    // The negated test also sends a NaN to 0, and the upper limit keeps the cast within int.
    // 3725.9 becomes 3725 and reads "01:02:05".
    const int s = !(whole > 0.0) ? 0 : whole >= 2147483647.0 ? 2147483647 : static_cast<int>(whole);
    return wxString::Format("%s:%s:%s", twoDigits(s / 3600), twoDigits((s / 60) % 60), twoDigits(s % 60));
}

wxString CPlayerTimeControl::getText() const { return formatTime(m_dPosition) + " / " + formatTime(m_dDuration); }

void CPlayerTimeControl::paint(wxDC& dc) {
    if (!m_placement.isSet()) return;
    const wxRect rect = getRect();
    const peru::P<CSkinManagerBitmap> left = m_pSkin->getBitmap("timebox_background_left.png");
    const peru::P<CSkinManagerBitmap> right = m_pSkin->getBitmap("timebox_background_right.png");
    const peru::P<CSkinManagerBitmap> middle = m_pSkin->getBitmap("timebox_background_middle.png");
    const int leftWidth = pictureSize(left).x;
    const int rightWidth = pictureSize(right).x;
    drawPicture(dc, left, rect.x, rect.y);
    drawPicture(dc, right, rect.x + rect.width - rightWidth, rect.y);
    // What remains between the ends: a box 200 wide with ends of 10 leaves 180. The middle picture
    // is stretched across it, and is left out when nothing remains, since an image cannot be
    // scaled to such a width.
    const int middleWidth = rect.width - leftWidth - rightWidth;
    if (const wxBitmap* bitmap = bitmapOf(middle); bitmap && middleWidth > 0) {
        const wxImage scaled = bitmap->ConvertToImage().Scale(middleWidth, bitmap->GetHeight(), wxIMAGE_QUALITY_NORMAL);
        dc.DrawBitmap(wxBitmap(scaled), rect.x + leftWidth, rect.y, true);
    }
    const wxString text = getText();
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(*wxNORMAL_FONT);
    const wxSize extent = dc.GetTextExtent(text);
    // Centred between the ends: with 180 of room, a text 120 wide starts 30 past the left end
    // picture. A wider text gives a negative offset and spills over both ends alike.
    dc.DrawText(text, rect.x + leftWidth + (middleWidth - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
}

}  // namespace mpl
