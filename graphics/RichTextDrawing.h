// What the elements that paint rich text share: the layout resolution of a paint pass, the
// text smoothing of their graphics context, and laying out and drawing a whole buffer.
#pragma once

#include <wx/gdicmn.h>

#include "graphics/Geometry.h"
#include "graphics/PaintInfo.h"

class wxDC;
class wxGraphicsContext;
class wxRichTextBuffer;

namespace graphics {

// Device pixels per document unit for the layout, per axis: from the DC's pixels per inch
// in resolution mode 0, the pass's scale in mode 1, else 1.
CVector2D pixelsPerUnit(const CPaintInfo& info);
// Grey antialiasing for shapes and text alike.
void smoothText(wxGraphicsContext* gc);
// Wrapped to the rectangle's width, as tall as the text needs.
void layoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, const wxRect& layout);
// The whole buffer without selection, ignoring the cached lines' pictures.
void drawBuffer(wxRichTextBuffer& buffer, wxDC& dc, const wxRect& layout);

}  // namespace graphics
