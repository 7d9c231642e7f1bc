// The borderless picture window shown while the program starts: it fades
// the picture in, holds the caller for at least two seconds in a loop of its
// own and then stays on top until the caller destroys it. Beside it, the
// maker of bitmaps from raw pixels built into the program.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

namespace common::dialog::wx {

// A new bitmap from width x height pixels of 4 bytes (red, green, blue,
// alpha), rows top to bottom; no alpha ends up above 255 - alphaReduction.
// The caller owns the bitmap.
wxBitmap* createBitmapFromRgba(int width, int height, uint8_t alphaReduction, const unsigned char* pixels);

class CSplashFrame : public wxFrame {
public:
    static constexpr int kFadeTimerId = 6699;
    static constexpr int kFadeStep = 8;
    static constexpr int kFadeIntervalMs = 20;
    static constexpr uint32_t kMinimumWaitMs = 2000;
    static constexpr int kBadgeWidth = 194;
    static constexpr int kBadgeHeight = 60;
    static constexpr uint8_t kBadgeAlphaReduction = 80;

    // Milliseconds of any steady origin; the time manager's by default.
    using Clock = std::function<int64_t()>;
    static void setClock(Clock clock);

    // The picture is not owned; it must outlive the window. Hidden and
    // fully transparent until showModal.
    CSplashFrame(const wxBitmap* picture, wxWindow* parent);
    ~CSplashFrame() override;

    // Shows the window, fades it in and returns once at least two seconds
    // have passed; answers the milliseconds spent. The window stays shown.
    uint32_t showModal(bool showBetaBadge, int badgeOffset);

    int getOpacity() const { return m_nOpacity; }
    wxTimer& getFadeTimer() { return *m_pFadeTimer; }
    // Null until a paint has needed it.
    const wxBitmap* getBadgeBitmap() const { return m_pBadge; }
    // Where the badge goes in the window.
    wxPoint getBadgePosition() const;

private:
    void onPaint(wxPaintEvent& event);
    void onTimer(wxTimerEvent& event);

    const wxBitmap* m_pPicture;
    wxTimer* m_pFadeTimer;
    int32_t m_nOpacity = 0;
    bool m_bShowBetaBadge = false;
    int32_t m_nBadgeOffset = 0;
    wxBitmap* m_pBadge = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace common::dialog::wx
