// What an element needs to paint: the target, the document-to-device
// matrix and the mode of the painting pass.
#pragma once

#include "graphics/Geometry.h"

class wxDC;

namespace graphics {

class CPaintInfo {
public:
    CPaintInfo(wxDC* dc, const void* owner) : m_pDC(dc), m_pOwner(owner) {}

    // The same pass for another target.
    CPaintInfo withDC(wxDC* dc, const void* owner) const {
        CPaintInfo copy(*this);
        copy.m_pDC = dc;
        copy.m_pOwner = owner;
        return copy;
    }

    // Borrowed.
    wxDC* m_pDC;
    // Starts all zero; every painter sets it.
    CMatrix m_matrix;
    CRect2D m_deviceRect;
    CRect2D m_viewRect;
    CRect2D m_documentBox;
    bool m_bQuality = false;
    // 0 renders output; the editors use their own values.
    int m_nPaintingMode = 0;
    // Keeps per-target caches apart; never dereferenced.
    const void* m_pOwner;
    // 0 from the context's pixels per inch, 1 from m_dScale, others 1.0.
    int m_nResolutionMode = 0;
    double m_dScale = 1.0;
};

}  // namespace graphics
