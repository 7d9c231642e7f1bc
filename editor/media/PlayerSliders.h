// The player's two horizontal sliders: the position time line with its
// markers, and the volume.
#pragma once

#include <memory>
#include <vector>

#include "editor/media/PlayerControls.h"

namespace mpl {

class CPlayerSliderControl : public virtual IPlayerControl, public peru::CObject {
public:
    // The picture names in this order: background left, right and middle,
    // track left, right and middle, thumb, thumb highlight.
    struct SPictures {
        wxString backgroundLeft, backgroundRight, backgroundMiddle;
        wxString trackLeft, trackRight, trackMiddle;
        wxString thumb, thumbHighlight;
    };

    CPlayerSliderControl(IControlNotify* notify, int command, const SPictures& pictures);
    ~CPlayerSliderControl() override;
    CPlayerSliderControl(const CPlayerSliderControl&) = delete;
    CPlayerSliderControl& operator=(const CPlayerSliderControl&) = delete;

    // Stored as given, outside the range too; no repaint.
    virtual void setValue(double value) { m_dValue = value; }
    double getValue() const { return m_dValue; }
    // Below 0: nothing known yet (no thumb, every place is 0). A 0 is ignored.
    void setMaximum(double maximum);
    double getMaximum() const { return m_dMaximum; }
    void setMarkers(const std::vector<double>& markers) { m_markers = markers; }
    std::vector<double> getMarkers() const { return m_markers; }
    // The value a press chose, while its command is handled; -1 otherwise.
    double getPendingValue() const { return m_dPendingValue; }
    // The value under x, clamped to 0 .. maximum.
    double valueAt(int x) const;

    void setWidth(int width) override { m_nWidth = width; }
    int getWidth() const override { return m_nWidth; }
    int getHeight() const override { return m_nHeight; }
    int getSpacing() const override { return 0; }
    void setTransform(const graphics::CMatrix& transform) override { m_placement.set(transform); }
    bool isHighlighted() const override { return m_bHighlighted; }
    void onPress(int x, int y) override;
    bool onMouseMove(int x, int y) override;
    void paint(wxDC& dc) override;
    void paintPressed(wxDC&) override {}
    // "Skip to" the time under the mouse; empty at 0.
    wxString getToolTip() const override;

    int getCommand() const { return m_nCommand; }
    wxRect getRect() const { return m_placement.rect(m_nWidth, m_nHeight); }
    CPlayerControlFaderThread& getFader() const { return *m_pFader; }

protected:
    double m_dMaximum = -1.0;

private:
    // The inner track's width: the slider less the background's two ends.
    int innerWidth(const wxRect& rect) const;

    CControlPlacement m_placement;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bHighlighted = false;
    IControlNotify* m_pNotify;
    int m_nCommand;
    std::vector<double> m_markers;
    double m_dValue = 0.0;
    double m_dPendingValue = -1.0;
    SPictures m_pictures;
    int m_nLastMouseX = 0;
    peru::P<CSkinManager> m_pSkin;
    // The fader paints from these; they keep their bitmaps in the cache.
    peru::P<CSkinManagerBitmap> m_pThumb, m_pThumbHighlight;
    std::unique_ptr<CPlayerControlFaderThread> m_pFader;
};

// Seconds of the movie; sends kPlayerSeek.
class CPlayerTimelineControl : public CPlayerSliderControl {
public:
    explicit CPlayerTimelineControl(IControlNotify* notify);
};

// Percent; sends kPlayerVolume. Every value it takes is the player's volume.
class CPlayerVolumeControl : public CPlayerSliderControl {
public:
    static constexpr int kWidth = 75;

    explicit CPlayerVolumeControl(IControlNotify* notify);
    void setValue(double value) override;
    wxString getToolTip() const override;
};

}  // namespace mpl
