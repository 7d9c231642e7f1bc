// Two small self-drawn windows: a picture scaled to fit on a fill colour
// with a thin frame, and a horizontal gauge whose bar runs through a colour
// gradient under a glossy highlight.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

namespace graphics::components {

class CImageDisplay : public wxWindow {
public:
    explicit CImageDisplay(wxWindow* parent);
    ~CImageDisplay() override;

    void setColour(const wxColour& colour);
    // An invalid bitmap leaves the display empty.
    void setImage(const wxBitmap& bitmap);
    // The picture as it is drawn; null when empty.
    const wxBitmap* getScaledImage() const { return m_pScaled.get(); }

private:
    void rescaleImage();
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);

    bool m_bCentreHorizontally = true;
    bool m_bCentreVertically = true;
    bool m_bBorder = true;
    std::unique_ptr<wxBitmap> m_pSource;
    std::unique_ptr<wxBitmap> m_pScaled;
    wxColour m_fillColour;

    wxDECLARE_EVENT_TABLE();
};

class CQualityControlGauge : public wxWindow {
public:
    CQualityControlGauge(wxWindow* parent, const wxColour& low, const wxColour& high);
    ~CQualityControlGauge() override;

    // At most the maximum.
    void setValue(int value);
    int getValue() const { return m_nValue; }
    int getMaximum() const { return m_nMaximum; }
    // The two places of the gradient's ends along low..high for a fill ratio.
    virtual void getGradientPositions(double ratio, double& first, double& second) const;
    // The colour at t along low..high.
    wxColour colourAt(double t) const;

private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);

    int m_nValue = 0;
    int m_nMaximum = 100;
    wxColour m_low;
    wxColour m_high;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
