/*
 * Lays out and paints rich-text buffers on a device context, with helpers for scale and grey text
 * smoothing; drawBuffer paints the lines layoutBuffer computed, so layout comes first.
 */
#include "graphics/RichTextDrawing.h"

#include <cairo.h>

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/richtext/richtextbuffer.h>

namespace graphics {

CVector2D pixelsPerUnit(const CPaintInfo& info) {
    switch (info.m_nResolutionMode) {
    case 0: {
        const wxSize ppi = info.m_pDC->GetPPI();
        // An inch is 25.4 mm, so 96 ppi gives about 3.78 pixels per millimetre, per axis.
        return {ppi.x / 25.4, ppi.y / 25.4};
    }
    case 1:
        return {info.m_dScale, info.m_dScale};
    default:
        return {1.0, 1.0};
    }
}

void smoothText(wxGraphicsContext* gc) {
    auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
    if (!cr) return;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    // cairo keeps its own copy, so this one must be freed here.
    cairo_font_options_destroy(options);
}

void layoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, const wxRect& layout) {
    // Otherwise Layout could reuse lines computed for another width or device.
    buffer.Invalidate(wxRICHTEXT_ALL);
    buffer.SetMargins(0);
    wxRichTextDrawingContext context(&buffer);
    buffer.Layout(dc, context, layout, layout, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
}

void drawBuffer(wxRichTextBuffer& buffer, wxDC& dc, const wxRect& layout) {
    wxRichTextDrawingContext context(&buffer);
    // The empty selection leaves nothing highlighted.
    buffer.Draw(dc, context, buffer.GetOwnRange(), wxRichTextSelection(), layout, 0, wxRICHTEXT_DRAW_IGNORE_CACHE);
}

}  // namespace graphics
