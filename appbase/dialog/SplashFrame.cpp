/*
 * Shows a picture in a borderless window that a timer fades in while showModal holds the caller in
 * an event loop of its own. That loop delivers the timer and paint events, so the fade runs during
 * the wait. Time comes from a replaceable clock shared by all frames and guarded by a mutex.
 */
#include "appbase/dialog/SplashFrame.h"

#include <algorithm>
#include <mutex>

#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include "base/win32/TimeManager.h"

namespace common::dialog::wx {

namespace {

// 194 x 60 pixels, red, green, blue, alpha.
const unsigned char kBetaBadgePixels[] = {
#include "BetaBadge.inc"
};
// 194 x 60 pixels of 4 bytes make 46560 bytes; a table of another size stops the build instead of
// being read past its end.
static_assert(sizeof kBetaBadgePixels == CSplashFrame::kBadgeWidth * CSplashFrame::kBadgeHeight * 4);

// The wait loop wakes this often even without events, so that it ends
// soon after its time is up once the fade has stopped.
constexpr unsigned long kWakeUpMs = 50;

std::mutex g_clockGuard;
CSplashFrame::Clock& installedClock() {
    static CSplashFrame::Clock clock;
    return clock;
}

// The clock is copied under the lock but called after its release, so a clock that itself calls
// setClock does not deadlock.
int64_t now() {
    CSplashFrame::Clock clock;
    {
        std::lock_guard<std::mutex> lock(g_clockGuard);
        clock = installedClock();
    }
    return clock ? clock() : peru::getTimeManager()->getCurrentTimeMillis();
}

}  // namespace

wxBitmap* createBitmapFromRgba(int width, int height, uint8_t alphaReduction, const unsigned char* pixels) {
    wxImage image(width, height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    // A reduction of 80 gives a limit of 175: alpha 200 becomes 175, while alpha 100 stays 100.
    const unsigned char limit = static_cast<unsigned char>(255 - alphaReduction);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i] = pixels[4 * i];
        rgb[3 * i + 1] = pixels[4 * i + 1];
        rgb[3 * i + 2] = pixels[4 * i + 2];
        alpha[i] = std::min(pixels[4 * i + 3], limit);
    }
    return new wxBitmap(image);
}

void CSplashFrame::setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(g_clockGuard);
    installedClock() = std::move(clock);
}

wxBEGIN_EVENT_TABLE(CSplashFrame, wxFrame)
    EVT_PAINT(CSplashFrame::onPaint)
    EVT_TIMER(CSplashFrame::kFadeTimerId, CSplashFrame::onTimer)
wxEND_EVENT_TABLE()

// No border: without a caption a window manager would still frame it.
CSplashFrame::CSplashFrame(const wxBitmap* picture, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxBORDER_NONE, wxFrameNameStr),
      m_pPicture(picture) {
    const bool hasPicture = m_pPicture && m_pPicture->IsOk();
    SetClientSize(hasPicture ? m_pPicture->GetWidth() : 0, hasPicture ? m_pPicture->GetHeight() : 0);
    m_nOpacity = 0;
    // Without a compositing manager the window is shown opaque; the opacity
    // still steps.
    if (CanSetTransparent()) SetTransparent(0);
    m_pFadeTimer = new wxTimer(this, kFadeTimerId);
    Layout();
}

CSplashFrame::~CSplashFrame() {
    delete m_pFadeTimer;
    delete m_pBadge;
}

wxPoint CSplashFrame::getBadgePosition() const {
    // With a 600 x 400 window and an offset of 20 the badge starts at 398, 320: 8 pixels from the
    // right edge and 20 above the bottom.
    const wxSize size = GetSize();
    return wxPoint(size.x - kBadgeWidth - 8, size.y - m_nBadgeOffset - kBadgeHeight);
}

uint32_t CSplashFrame::showModal(bool showBetaBadge, int badgeOffset) {
    m_bShowBetaBadge = showBetaBadge;
    m_nBadgeOffset = badgeOffset;
    CentreOnParent(wxBOTH);
    Layout();
    m_pFadeTimer->Start(kFadeIntervalMs, wxTIMER_CONTINUOUS);
    Show();

    const int64_t start = now();
    wxEventLoop loop;
    wxEventLoopBase* previous = wxEventLoopBase::GetActive();
    // Makes this loop the one that wxWidgets code finds as active; the previous one must be put
    // back before returning.
    wxEventLoopBase::SetActive(&loop);
    int64_t elapsed = now() - start;
    // A clock that went back keeps the loop running.
    while (elapsed < static_cast<int64_t>(kMinimumWaitMs)) {
        loop.DispatchTimeout(kWakeUpMs);
        elapsed = now() - start;
    }
    wxEventLoopBase::SetActive(previous);
    return static_cast<uint32_t>(elapsed);
}

void CSplashFrame::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (m_pPicture && m_pPicture->IsOk()) dc.DrawBitmap(*m_pPicture, 0, 0, false);
    if (!m_bShowBetaBadge) return;
    if (!m_pBadge) m_pBadge = createBitmapFromRgba(kBadgeWidth, kBadgeHeight, kBadgeAlphaReduction, kBetaBadgePixels);
    dc.DrawBitmap(*m_pBadge, getBadgePosition(), false);
}

void CSplashFrame::onTimer(wxTimerEvent&) {
    // Steps of 8 reach 248 after 31 ticks, and the 32nd gives 256, which ends the fade after about
    // 640 ms. The cap at 255 has to come before the mask below, since 256 & 0xff is 0 and would
    // make the window fully transparent.
    m_nOpacity += kFadeStep;
    if (m_nOpacity >= 255) {
        m_pFadeTimer->Stop();
        m_nOpacity = 255;
    }
    if (CanSetTransparent()) SetTransparent(static_cast<wxByte>(m_nOpacity & 0xff));
}

}  // namespace common::dialog::wx
