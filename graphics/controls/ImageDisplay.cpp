/*
 * Two windows that paint themselves through a buffered DC. CImageDisplay keeps the picture it was
 * given next to a copy scaled to the client area; setting a picture or resizing renews the copy,
 * and painting only places it. CQualityControlGauge stores just a value and derives the bar's
 * length, gradient, highlight and corners from it at each paint.
 */
#include "graphics/controls/ImageDisplay.h"

#include "graphics/ResourceStores.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace graphics::components {

// --- CImageDisplay ---

wxBEGIN_EVENT_TABLE(CImageDisplay, wxWindow)
    EVT_PAINT(CImageDisplay::onPaint)
    EVT_SIZE(CImageDisplay::onSize)
wxEND_EVENT_TABLE()

CImageDisplay::CImageDisplay(wxWindow* parent) {
    SetBackgroundStyle(wxBG_STYLE_CUSTOM);
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr);
    m_fillColour = GetBackgroundColour();
}

CImageDisplay::~CImageDisplay() = default;

void CImageDisplay::setColour(const wxColour& colour) {
    m_fillColour = colour;
    Refresh(true);
}

void CImageDisplay::setImage(const wxBitmap& bitmap) {
    m_pSource.reset();
    m_pScaled.reset();
    if (!bitmap.IsOk()) return;
    // The original is kept so that each resize scales from it; scaling the last copy again would
    // lose more detail every time.
    m_pSource = std::make_unique<wxBitmap>(bitmap);
    rescaleImage();
    Refresh(true);
}

void CImageDisplay::rescaleImage() {
    if (!m_pSource) return;
    m_pScaled.reset();
    const wxSize size = GetClientSize();
    const int width = size.GetWidth(), height = size.GetHeight();
    // With no client area there is nothing to fit into. The unscaled copy stands in, so that
    // getScaledImage is not null while there is a source.
    if (width <= 0 || height <= 0 || m_pSource->GetHeight() <= 0) {
        m_pScaled = std::make_unique<wxBitmap>(*m_pSource);
        return;
    }
    wxImage image = m_pSource->ConvertToImage();
    graphics::CZipCatalogue::scaleImageToFit(image, size, wxIMAGE_QUALITY_NORMAL);
    m_pScaled = std::make_unique<wxBitmap>(image);
}

void CImageDisplay::onSize(wxSizeEvent&) { rescaleImage(); }

void CImageDisplay::onPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int width = size.GetWidth(), height = size.GetHeight();
    // The fill has to come first and cover everything, as it also wipes what lay beside the
    // previous picture. The frame comes last so that the picture cannot cover it.
    dc.SetPen(wxPen(m_fillColour, 0, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(m_fillColour, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, width, height);
    if (m_pScaled) {
        // A picture 120 wide in a client area of 200 starts at 40. One larger than the area gets a
        // negative offset and is cut on both sides alike.
        const int x = m_bCentreHorizontally ? (width - m_pScaled->GetWidth()) / 2 : 0;
        const int y = m_bCentreVertically ? (height - m_pScaled->GetHeight()) / 2 : 0;
        dc.DrawBitmap(*m_pScaled, x, y, false);
    }
    if (m_bBorder) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, width, height);
    }
}

// --- CQualityControlGauge ---

wxBEGIN_EVENT_TABLE(CQualityControlGauge, wxWindow)
    EVT_SIZE(CQualityControlGauge::onSize)
    EVT_PAINT(CQualityControlGauge::onPaint)
wxEND_EVENT_TABLE()

CQualityControlGauge::CQualityControlGauge(wxWindow* parent, const wxColour& low, const wxColour& high)
    : m_low(low), m_high(high) {
    SetBackgroundStyle(wxBG_STYLE_CUSTOM);
    Create(parent, 0, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr);
    SetMinSize(wxSize(-1, 30));
    SetSize(wxSize(50, 30));
}

CQualityControlGauge::~CQualityControlGauge() = default;

void CQualityControlGauge::setValue(int value) {
    // Only the upper end is limited: 150 is stored as 100, but -5 stays -5 and getValue returns
    // it. Painting treats it as empty.
    m_nValue = std::min(value, m_nMaximum);
    Refresh(true);
}

void CQualityControlGauge::getGradientPositions(double ratio, double& first, double& second) const {
    // The two ends cross at a ratio of 2/3. At 0.5 they are 0.6 and 0.5, at 1 they are 0.8 and 1,
    // so first is not always the smaller; onPaint sorts them.
    first = 0.4 * ratio + 0.4;
    second = ratio;
}

wxColour CQualityControlGauge::colourAt(double t) const {
    // Fractions are cut off: from 0 to 255 at t = 0.5 gives 127. For t within 0..1 the result
    // stays between the two channels; beyond that it can leave the range of a byte and wrap.
    auto channel = [t](int low, int high) { return static_cast<unsigned char>(static_cast<int>(low + (high - low) * t)); };
    return wxColour(channel(m_low.Red(), m_high.Red()), channel(m_low.Green(), m_high.Green()),
                    channel(m_low.Blue(), m_high.Blue()), wxALPHA_OPAQUE);
}

void CQualityControlGauge::onSize(wxSizeEvent&) { Refresh(true); }

void CQualityControlGauge::onPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int w = size.GetWidth(), h = size.GetHeight();
    const wxColour parentBackground = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(parentBackground, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, w, h);

    // Values below 0 draw an empty bar.
    const double ratio = std::max(0.0, double(m_nValue) / m_nMaximum);
    double first = 0, second = 0;
    getGradientPositions(ratio, first, second);
    // Sorted so that the bar runs from the colour nearer to low on the left to the one nearer to
    // high on the right, whichever way getGradientPositions returned them.
    const wxColour start = colourAt(std::min(first, second));
    const wxColour end = colourAt(std::max(first, second));
    // The 2 pixels are the frame's left and right edges. At a width of 102 a full bar is 100 wide
    // and fills columns 1 to 100; a ratio of 0.5 gives 49.
    const int barWidth = static_cast<int>(w * ratio) - 2;
    if (barWidth > 0) dc.GradientFillLinear(wxRect(1, 1, barWidth, h - 2), start, end, wxEAST);

    // The highlight is 4 pixels narrower than the bar, so a bar of 6 gives the narrowest one, 2
    // pixels; anything shorter goes without and no empty bitmap is asked for.
    if (barWidth > 5) {
        const int glossWidth = barWidth - 4, glossHeight = (h + 6) / 3;
        wxBitmap shape(glossWidth, glossHeight);
        {
            // The white shape on black serves as a stencil: white pixels become the highlight,
            // black ones turn transparent. The block ends the memory DC's hold on the bitmap
            // before it is converted.
            wxMemoryDC memory(shape);
            memory.SetBackground(*wxBLACK_BRUSH);
            memory.Clear();
            memory.SetPen(*wxWHITE_PEN);
            memory.SetBrush(*wxWHITE_BRUSH);
            memory.DrawRoundedRectangle(0, 0, glossWidth, glossHeight, 4);
        }
        wxImage gloss = shape.ConvertToImage();
        gloss.InitAlpha();
        for (int y = 0; y < glossHeight; ++y) {
            // Fades downwards: for a window height of 30 the highlight has 12 rows, with alpha 190
            // in the first, 96 in the seventh and 17 in the last.
            const unsigned char alpha = static_cast<unsigned char>(190 - 189 * y / glossHeight);
            for (int x = 0; x < glossWidth; ++x) {
                // Outside the rounded shape the picture stayed black.
                gloss.SetAlpha(x, y, gloss.GetRed(x, y) == 0 ? 0 : alpha);
            }
        }
        dc.DrawBitmap(wxBitmap(gloss), 2, 2, true);
    }

    // Single points round off the bar's corners.
    dc.SetPen(wxPen(parentBackground, 1, wxPENSTYLE_SOLID));
    // The last column and row of the bar, which starts at 1, 1. Each corner loses five pixels in
    // the shape of an L. For a value of 0, x is -2: the right-hand points fall outside the window
    // and the left-hand ones repeat the background.
    const int x = barWidth, y = h - 2;
    const wxPoint corners[] = {{1, 3},     {1, 2},     {1, 1},     {2, 1},     {3, 1},     {x, 3},     {x, 2},
                               {x, 1},     {x - 1, 1}, {x - 2, 1}, {1, y - 2}, {1, y - 1}, {1, y},     {2, y},
                               {3, y},     {x, y - 2}, {x, y - 1}, {x, y},     {x - 1, y}, {x - 2, y}};
    for (const wxPoint& point : corners) dc.DrawPoint(point);
}

}  // namespace graphics::components
