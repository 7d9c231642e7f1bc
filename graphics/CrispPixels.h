// Whole pixels for integer drawing calls, as on a plain raster DC: the Cairo context behind a
// GTK DC would otherwise smooth corners, line ends and slanted edges over two pixels.
#pragma once

#include <wx/dc.h>
#include <wx/graphics.h>

namespace graphics {

// Turns the DC's smoothing off for its own lifetime.
class CCrispPixels {
public:
    explicit CCrispPixels(wxDC& dc) : m_pContext(dc.GetGraphicsContext()) {
        if (!m_pContext) return;
        m_previous = m_pContext->GetAntialiasMode();
        m_pContext->SetAntialiasMode(wxANTIALIAS_NONE);
    }
    ~CCrispPixels() {
        if (m_pContext) m_pContext->SetAntialiasMode(m_previous);
    }
    CCrispPixels(const CCrispPixels&) = delete;
    CCrispPixels& operator=(const CCrispPixels&) = delete;

private:
    wxGraphicsContext* m_pContext;
    wxAntialiasMode m_previous = wxANTIALIAS_DEFAULT;
};

}  // namespace graphics
