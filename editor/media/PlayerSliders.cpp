/*
 * Draws a horizontal slider from skin pictures and converts between values and pixels, for the
 * player's time line and its volume. The usable track is the control's width less the two
 * background ends; valueAt maps a pixel on it to a value and paint maps values back over the same
 * width. A mouse move sets the highlight, and a press counts only while that is set, offering its
 * value to the panel for the length of the command. The derived classes supply pictures and
 * command, and the volume slider also passes its value on to the application.
 */
#include "editor/media/PlayerSliders.h"

#include <cmath>

#include <wx/dc.h>
#include <wx/image.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerControlFader.h"
#include "editor/media/PlayerControlNotify.h"
#include "editor/media/PlayerSkinManager.h"

namespace mpl {

namespace {

const char* const kMarkerPicture = "slider_marking.png";
// Both sliders are as high as the time line's background.
const char* const kHeightPicture = "slider_background_left.png";

// Null for a missing handle, a missing file and a picture that did not decode alike, so callers
// have one case to test.
const wxBitmap* bitmapOf(const peru::P<CSkinManagerBitmap>& picture) {
    const wxBitmap* bitmap = picture ? picture->getBitmap() : nullptr;
    return bitmap && bitmap->IsOk() ? bitmap : nullptr;
}

// Stretches the width only and keeps the picture's own height. The width can be zero or negative
// when a slider is narrower than its ends, and wxImage cannot scale to that.
void drawScaled(wxDC& dc, const peru::P<CSkinManagerBitmap>& picture, int width, int x, int y) {
    const wxBitmap* bitmap = bitmapOf(picture);
    if (!bitmap || width <= 0) return;
    const wxImage scaled = bitmap->ConvertToImage().Scale(width, bitmap->GetHeight(), wxIMAGE_QUALITY_NORMAL);
    dc.DrawBitmap(wxBitmap(scaled), x, y, true);
}

// An int's worth of pixels, truncated toward zero.
int truncated(double value) {
    // Casting a double outside int's range is undefined, so NaN and infinities become 0 and large
    // values are clamped first. 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483647.0) return -2147483647;
    return static_cast<int>(value);
}

}  // namespace

CPlayerSliderControl::CPlayerSliderControl(IControlNotify* notify, int command, const SPictures& pictures)
    : m_pNotify(notify), m_nCommand(command), m_pictures(pictures), m_pSkin(CApp::getInstance()->getSkinManager()) {
    m_nHeight = pictureSize(m_pSkin->getBitmap(kHeightPicture)).y;
    m_pThumb = m_pSkin->getBitmap(m_pictures.thumb);
    m_pThumbHighlight = m_pSkin->getBitmap(m_pictures.thumbHighlight);
    m_pFader = std::make_unique<CPlayerControlFaderThread>(this, m_pNotify, bitmapOf(m_pThumb),
                                                           bitmapOf(m_pThumbHighlight));
    // Started last, once the height and the thumb pictures are set.
    m_pFader->start();
}

// The fader was given this control, so it goes before the members it could still use.
CPlayerSliderControl::~CPlayerSliderControl() { m_pFader.reset(); }

void CPlayerSliderControl::setMaximum(double maximum) {
    // Zero leaves the earlier maximum in force. A negative one is stored; valueAt then answers 0
    // and paint leaves out the markers and the thumb.
    if (maximum != 0.0) m_dMaximum = maximum;
}

// The track's width, which may be zero or negative; a picture the skin lacks counts as 0 wide. A
// slider 300 wide with ends of 10 each has 280.
int CPlayerSliderControl::innerWidth(const wxRect& rect) const {
    return rect.width - pictureSize(m_pSkin->getBitmap(m_pictures.backgroundLeft)).x -
           pictureSize(m_pSkin->getBitmap(m_pictures.backgroundRight)).x;
}

// x is in the same coordinates as the control's rectangle. With the rectangle at 20, 300 wide,
// ends of 10 and a maximum of 60, x = 170 lies 140 into a track of 280 and gives 30. Points left
// of the track give 0, points right of it the maximum.
double CPlayerSliderControl::valueAt(int x) const {
    if (m_dMaximum < 0.0) return 0.0;
    const wxRect rect = getRect();
    const int inner = innerWidth(rect);
    // A slider narrower than its two ends has no track to point at.
    if (inner <= 0) return 0.0;
    double offset = x - (rect.x + pictureSize(m_pSkin->getBitmap(m_pictures.backgroundLeft)).x);
    if (offset < 0.0) offset = 0.0;
    const double value = offset / inner * m_dMaximum;
    return value > m_dMaximum ? m_dMaximum : value;
}

bool CPlayerSliderControl::onMouseMove(int x, int y) {
    const bool highlighted = getRect().Contains(x, y);
    if (highlighted != m_bHighlighted) {
        m_bHighlighted = highlighted;
        // The fader hears of changes only, not of every move.
        m_pFader->setHighlighted(highlighted);
    }
    // Not touched once the pointer has left, so the tool tip goes on using the last x inside.
    if (m_bHighlighted) m_nLastMouseX = x;
    return m_bHighlighted;
}

void CPlayerSliderControl::onPress(int x, int) {
    if (!m_bHighlighted || !m_pNotify) return;
    // Set before the command so that the panel can read it while handling the call. valueAt
    // answers nothing below 0, which leaves -1 free to mean "none". The reset writes to this
    // control after the call, so the command must not destroy it.
    m_dPendingValue = valueAt(x);
    // Back to "none" however the command ends.
    struct SReset {
        double& value;
        ~SReset() { value = -1.0; }
    } reset{m_dPendingValue};
    m_pNotify->onControlCommand(this, m_nCommand);
}

wxString CPlayerSliderControl::getToolTip() const {
    const int seconds = truncated(valueAt(m_nLastMouseX));
    // Anything under one second, such as 0.9, truncates to 0 and shows no tip; so does a slider
    // without a track.
    if (seconds == 0) return wxString();
    wxString text = peru::localizeToWx("mpl.CPlayerSliderControl.highlight", "Skip to %TIME%");
    text.Replace("%TIME%", formatPlayerTime(seconds));
    return text;
}

void CPlayerSliderControl::paint(wxDC& dc) {
    if (!m_placement.isSet() || m_nWidth <= 0) return;
    const wxRect rect = getRect();
    const peru::P<CSkinManagerBitmap> backgroundLeft = m_pSkin->getBitmap(m_pictures.backgroundLeft);
    const peru::P<CSkinManagerBitmap> backgroundRight = m_pSkin->getBitmap(m_pictures.backgroundRight);
    const peru::P<CSkinManagerBitmap> backgroundMiddle = m_pSkin->getBitmap(m_pictures.backgroundMiddle);
    const peru::P<CSkinManagerBitmap> trackLeft = m_pSkin->getBitmap(m_pictures.trackLeft);
    const peru::P<CSkinManagerBitmap> trackRight = m_pSkin->getBitmap(m_pictures.trackRight);
    const peru::P<CSkinManagerBitmap> trackMiddle = m_pSkin->getBitmap(m_pictures.trackMiddle);
    const int leftWidth = pictureSize(backgroundLeft).x;
    const int trackLeftWidth = pictureSize(trackLeft).x;

    // The order is the stacking: background, track, markers, then the thumb on top.
    drawPicture(dc, backgroundLeft, rect.x, rect.y);
    drawPicture(dc, backgroundRight, rect.x + rect.width - pictureSize(backgroundRight).x, rect.y);
    const int inner = innerWidth(rect);
    drawScaled(dc, backgroundMiddle, inner, rect.x + leftWidth, rect.y);

    // Centres the track on the background by the heights of their middle pictures; 30 and 11 give
    // 9.5, cut to 9. All three track pieces share this offset.
    const int yOff = truncated((pictureSize(backgroundMiddle).y - pictureSize(trackMiddle).y) * 0.5);
    drawPicture(dc, trackLeft, rect.x + leftWidth, rect.y + yOff);
    drawPicture(dc, trackRight, rect.x + inner, rect.y + yOff);
    // The middle leaves room for two ends as wide as the left one; drawScaled draws nothing when
    // no width remains.
    drawScaled(dc, trackMiddle, inner - 2 * trackLeftWidth, rect.x + leftWidth + trackLeftWidth, rect.y + yOff);

    // Nothing has a place on the track before the length is known.
    if (m_dMaximum <= 0.0) return;
    const peru::P<CSkinManagerBitmap> marker = m_pSkin->getBitmap(kMarkerPicture);
    const int markerHalf = pictureSize(marker).x / 2;
    // A marker at 0 is not drawn. The others are centred on their place: 15 of 60 on a track of
    // 280, with a left end of 10, the rectangle at 20 and a half width of 4, is drawn at 70 + 10 +
    // 20 - 4 = 96.
    for (const double m : m_markers) {
        if (m == 0.0) continue;
        drawPicture(dc, marker, truncated(m / m_dMaximum * inner) + leftWidth + rect.x - markerHalf, rect.y);
    }
    const int thumbHalf = pictureSize(m_pThumb).x / 2;
    // The reverse of valueAt, less half the thumb, so the thumb's middle lies where a press would
    // give the same value, to within a pixel's rounding.
    m_pFader->paint(dc, truncated(m_dValue / m_dMaximum * inner) + leftWidth + rect.x - thumbHalf, rect.y);
}

// --- the two sliders ---

CPlayerTimelineControl::CPlayerTimelineControl(IControlNotify* notify)
    : CPlayerSliderControl(notify, kPlayerSeek,
                           {"slider_background_left.png", "slider_background_right.png", "slider_background_middle.png",
                            "slider_left.png", "slider_right.png", "slider_middle.png", "slider_thumb.png",
                            "slider_thumb_highlight.png"}) {}

CPlayerVolumeControl::CPlayerVolumeControl(IControlNotify* notify)
    : CPlayerSliderControl(notify, kPlayerVolume,
                           {"volume_background_left.png", "volume_background_right.png", "volume_background_middle.png",
                            "volume_left.png", "volume_right.png", "volume_middle.png", "volume_thumb.png",
                            "volume_thumb_highlight.png"}) {
    setWidth(kWidth);
    CApp* app = CApp::getInstance();
    // The base version is named so that storing the value read does not go through the override
    // below; the next line writes it back as a whole number.
    CPlayerSliderControl::setValue(app->getVolume());
    app->setVolume(truncated(getValue()));
    setMaximum(100.0);
}

void CPlayerVolumeControl::setValue(double value) {
    CPlayerSliderControl::setValue(value);
    // The application gets whole numbers only: 49.9 arrives as 49.
    CApp::getInstance()->setVolume(truncated(value));
}

wxString CPlayerVolumeControl::getToolTip() const {
    // Shows the current value, not the one under the pointer as the base class does. The test
    // avoids dividing by zero.
    const int percent = m_dMaximum > 0.0 ? truncated(getValue() * 100.0 / m_dMaximum) : 0;
    wxString text = peru::localizeToWx("mpl.CPlayerVolumeControl.volume", "volume (%PERCENT%%)");
    // Only "%PERCENT%" is replaced, so the default text's last percent sign stays: 37 gives
    // "volume (37%)".
    text.Replace("%PERCENT%", wxString::Format("%d", percent));
    return text;
}

}  // namespace mpl
