// Painting elements into white bitmaps and reading the pixels back, for the
// tests of the text and image elements and the skin manager.
#pragma once

#include <algorithm>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/GraphicElement.h"
#include "graphics/Helpers.h"
#include "graphics/PaintInfo.h"
#include "graphics/tests/DrawingTestSupport.h"

namespace vltest {

// The element painted at scale pixels per document unit, layout in device pixels.
inline wxImage renderElement(graphics::CGraphicElement& element, int width, int height, double scale,
                             int paintingMode, const void* owner = nullptr, const graphics::CVector2D& offset = {},
                             const wxColour& background = *wxWHITE) {
    wxBitmap bitmap = filledBitmap(width, height, background);
    {
        wxMemoryDC dc(bitmap);
        graphics::CPaintInfo info(&dc, owner);
        graphics::CTransformStack stack;
        stack.pushTransform(graphics::makeTranslationMatrix(offset.x, offset.y));
        stack.pushTransform(graphics::makeScaleMatrix(scale, scale));
        info.m_matrix = stack.getMatrix();
        info.m_deviceRect = graphics::CRect2D(0, 0, width, height);
        info.m_nPaintingMode = paintingMode;
        info.m_nResolutionMode = 1;
        info.m_dScale = scale;
        element.paint(info);
        dc.SelectObject(wxNullBitmap);
    }
    return bitmap.ConvertToImage();
}

inline bool isInk(const wxImage& image, int x, int y, int threshold = 160) {
    return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * threshold;
}

inline int countInk(const wxImage& image, int threshold = 160) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) count += isInk(image, x, y, threshold);
    return count;
}

// The image turned a quarter turn clockwise.
inline wxImage quarterTurn(const wxImage& image) { return image.Rotate90(true); }

// The share of pixels whose ink differs.
inline double inkDifference(const wxImage& a, const wxImage& b) {
    if (a.GetSize() != b.GetSize()) return 1.0;
    int differ = 0, ink = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const bool ia = isInk(a, x, y), ib = isInk(b, x, y);
            differ += ia != ib;
            ink += ia || ib;
        }
    return ink == 0 ? 0.0 : double(differ) / ink;
}

// Centre of the ink, or (-1, -1) without any.
inline wxRealPoint inkCentre(const wxImage& image) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (isInk(image, x, y)) {
                sx += x;
                sy += y;
                ++n;
            }
    return n == 0 ? wxRealPoint(-1, -1) : wxRealPoint(sx / n, sy / n);
}

}  // namespace vltest
