/*
 * Puts drawing effects between painting code and a target DC or graphics context. A DC call for
 * font, pen, brush, text or bitmap arrives at the implementation object, which passes it to the
 * core; the core alters it according to its mode flags and sends it on to the target. The target
 * holds the current pen, brush and text colour, so the getters read them back from there. The
 * graphics context wrapper works alongside it with its own mask flag, and there a mask is made
 * from the alpha of the colours.
 */
#include "graphics/EffectDC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <cairo.h>

#include <wx/image.h>
#include <wx/tokenzr.h>

#include "graphics/ForwardingDC.h"
#include "graphics/Helpers.h"

namespace graphics {

namespace {

const wxColour kWhite(255, 255, 255, 255);

}  // namespace

// The weights add up to 1, so white stays white and black stays black.
wxColour effectGrey(const wxColour& colour) { return colourToGrey(colour, 0.299, 0.587, 0.114, 255); }

// Turns opacity into brightness: alpha 128 gives an opaque (128, 128, 128), alpha 0 gives black.
wxColour alphaGrey(const wxColour& colour) {
    const unsigned char a = colour.Alpha();
    return wxColour(a, a, a, 255);
}

// Routes the calls that carry effects to the core; everything else goes straight to the target.
class CEffectDCImpl : public CForwardingDCImpl {
public:
    // Runs while the core's wxDC base is still being built, so it may only bind the reference and
    // must not call the core.
    CEffectDCImpl(CEffectDCCore* owner, wxDC& target) : CForwardingDCImpl(owner, target), m_core(*owner) {}

    void SetFont(const wxFont& font) override { m_core.effectSetFont(font); }
    void SetPen(const wxPen& pen) override { m_core.effectSetPen(pen); }
    void SetBrush(const wxBrush& brush) override { m_core.effectSetBrush(brush); }
    void SetTextForeground(const wxColour& colour) override { m_core.effectSetTextForeground(colour); }
    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override { m_core.effectDrawText(text, x, y); }
    void DoDrawBitmap(const wxBitmap& bmp, wxCoord x, wxCoord y, bool useMask) override {
        m_core.effectDrawBitmap(bmp, x, y, useMask);
    }

private:
    CEffectDCCore& m_core;
};

// The wxDC base owns the implementation object and deletes it.
CEffectDCCore::CEffectDCCore(wxDC& target) : wxDC(new CEffectDCImpl(this, target)), m_target(target) {}

CEffectDCCore::~CEffectDCCore() = default;

// Carries over mask mode and a fixed pen or brush, and nothing else. A null source, as a failed
// dynamic_cast gives, changes nothing, and a source without a fixed pen does not release one fixed
// here.
void CEffectDCCore::takeOverEffects(const IEffectDC* source) {
    if (!source) return;
    setMaskMode(source->isMaskMode());
    if (source->isPenFixed()) setFixedPen(&source->getPen());
    if (source->isBrushFixed()) setFixedBrush(&source->getBrush());
}

// The brush goes straight to the target, so mask and grey mode do not recolour it. Null lifts the
// lock but leaves the target's brush in place until the next SetBrush.
void CEffectDCCore::setFixedBrush(const wxBrush* brush) {
    m_bBrushFixed = brush != nullptr;
    if (brush) m_target.SetBrush(*brush);
}

const wxBrush& CEffectDCCore::getBrush() const { return m_target.GetBrush(); }

void CEffectDCCore::setFixedPen(const wxPen* pen) {
    m_bPenFixed = pen != nullptr;
    if (pen) m_target.SetPen(*pen);
}

const wxPen& CEffectDCCore::getPen() const { return m_target.GetPen(); }

// Switching on repaints the current tools white at once, because colours set earlier would
// otherwise show up in the mask. The calls take the effect path, so a fixed pen or brush survives.
// Switching off does not bring the earlier colours back.
void CEffectDCCore::setMaskMode(bool on) {
    m_bMaskMode = on;
    if (!on) return;
    SetTextForeground(kWhite);
    SetBrush(wxBrush(kWhite, wxBRUSHSTYLE_SOLID));
    SetPen(wxPen(kWhite, 1, wxPENSTYLE_SOLID));
}

void CEffectDCCore::setFontFaceLock(bool on) {
    m_bFontFaceLock = on;
    if (on) {
        const wxFont& font = m_target.GetFont();
        m_sLockedFontDesc = font.IsOk() ? font.GetNativeFontInfoDesc() : wxString();
    }
}

// With the lock on, a font whose description equals the last recorded one is not sent to the
// target again. A different font passes and becomes the new reference.
void CEffectDCCore::effectSetFont(const wxFont& font) {
    if (m_bFontFaceLock && font.IsOk()) {
        const wxString desc = font.GetNativeFontInfoDesc();
        if (desc == m_sLockedFontDesc) return;
        m_sLockedFontDesc = desc;
    }
    m_target.SetFont(font);
}

// A fixed pen wins over both modes, and mask mode wins over grey. An invalid pen has no colour to
// convert and goes to the target as it is.
void CEffectDCCore::effectSetPen(const wxPen& pen) {
    if (m_bPenFixed) return;
    if (pen.IsOk() && (m_bMaskMode || m_bGreyMode)) {
        const wxColour colour = m_bMaskMode ? kWhite : effectGrey(pen.GetColour());
        m_target.SetPen(wxPen(colour, pen.GetWidth(), pen.GetStyle()));
        return;
    }
    m_target.SetPen(pen);
}

void CEffectDCCore::effectSetBrush(const wxBrush& brush) {
    if (m_bBrushFixed) return;
    if (brush.IsOk() && (m_bMaskMode || m_bGreyMode)) {
        const wxColour colour = m_bMaskMode ? kWhite : effectGrey(brush.GetColour());
        m_target.SetBrush(wxBrush(colour, brush.GetStyle()));
        return;
    }
    m_target.SetBrush(brush);
}

// Mask mode comes first, so even an invalid colour gives white there. The validity test must
// precede the branches that read colour components. Without an effect the alpha is forced to 255,
// which makes text opaque.
void CEffectDCCore::effectSetTextForeground(const wxColour& colour) {
    if (m_bMaskMode) {
        m_target.SetTextForeground(kWhite);
    } else if (!colour.IsOk()) {
        m_target.SetTextForeground(colour);
    } else if (m_bGreyMode) {
        m_target.SetTextForeground(effectGrey(colour));
    } else {
        m_target.SetTextForeground(wxColour(colour.Red(), colour.Green(), colour.Blue(), 255));
    }
}

// The modes exclude each other in this order: circle, outline, halo, plain. Circle mode ignores x
// and y and stores the state it gets back, so the next call goes on where this text ended.
void CEffectDCCore::effectDrawText(const wxString& text, wxCoord x, wxCoord y) {
    if (m_bCircleTextMode) {
        const SCircleTextState state =
            drawTextOnCircle(text, static_cast<int>(m_circleCenter.x), static_cast<int>(m_circleCenter.y),
                             m_dCircleRadius, m_dCircleStartAngle, m_dCircleTravelled);
        m_dCircleRadius = state.radius;
        m_dCircleStartAngle = state.angle;
        m_dCircleTravelled = state.travelled;
    } else if (m_bTextOutline) {
        drawTextWithOutline(text, x, y);
    } else if (m_bTextHalo) {
        drawTextWithHalo(text, x, y);
    } else {
        m_target.DrawText(text, x, y);
    }
}

void CEffectDCCore::drawTextWithOutline(const wxString& text, wxCoord x, wxCoord y) {
    // This is the colour after the effects, so it is already white in mask mode.
    const wxColour textColour = m_target.GetTextForeground();
    // Dark around light text, light around dark text: ITU-R BT.601 luma.
    const double luma = 0.299 * textColour.Red() + 0.587 * textColour.Green() + 0.114 * textColour.Blue();
    // Pure green has a luma of about 150 and gets a black ring; pure red has about 76 and gets a
    // white one.
    const wxColour ring = luma >= 128 ? wxColour(0, 0, 0) : wxColour(255, 255, 255);
    // A character height of 40 gives 2.5, rounded to 3. A height of 7 would round to 0 and is
    // raised to 1.
    const int thickness = std::max(1, static_cast<int>(std::lround(GetCharHeight() / 16.0)));
    // The colour through the effect path: mask and grey mode treat the ring as any text.
    const wxColour kept = textColour;
    SetTextForeground(ring);
    for (int dy = -thickness; dy <= thickness; ++dy) {
        for (int dx = -thickness; dx <= thickness; ++dx) {
            // Keeps the offsets within a disc: thickness 1 leaves the four direct neighbours,
            // thickness 2 leaves twelve copies.
            if ((dx == 0 && dy == 0) || dx * dx + dy * dy > thickness * thickness) continue;
            // Must go to the target: DrawText on this object would come back to effectDrawText and
            // recurse.
            m_target.DrawText(text, x + dx, y + dy);
        }
    }
    SetTextForeground(kept);
    m_target.DrawText(text, x, y);
}

// Adds a halo only where the text would vanish, that is when its colour equals the halo background
// and the brush has that colour too or the background is transparent. In other cases the text is
// drawn plainly.
void CEffectDCCore::drawTextWithHalo(const wxString& text, wxCoord x, wxCoord y) {
    const wxColour textColour = m_target.GetTextForeground();
    const wxBrush& brush = m_target.GetBrush();
    const bool transparent = (brush.IsOk() && brush.GetStyle() == wxBRUSHSTYLE_TRANSPARENT) ||
                             m_target.GetBackgroundMode() == wxBRUSHSTYLE_TRANSPARENT;
    const bool sameAsBrush = brush.IsOk() && brush.GetColour() == m_haloBackgroundColour;
    if (textColour != m_haloBackgroundColour || !(sameAsBrush || transparent)) {
        m_target.DrawText(text, x, y);
        return;
    }
    // Each channel lands between 127 and 255, so the halo is light: black text gets white, and red
    // text gets (127, 255, 255).
    const wxColour halo(static_cast<unsigned char>(255 - textColour.Red() * 0.5),
                        static_cast<unsigned char>(255 - textColour.Green() * 0.5),
                        static_cast<unsigned char>(255 - textColour.Blue() * 0.5), 255);
    SetTextForeground(halo);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) m_target.DrawText(text, x + dx, y + dy);
    }
    SetTextForeground(textColour);
    // Drawn last, so that the text covers the halo copies.
    m_target.DrawText(text, x, y);
}

// In mask mode a bitmap counts by its shape, not its colours. Alpha becomes grey of the same
// value, a mask becomes black or white, and a bitmap with neither becomes a white rectangle.
void CEffectDCCore::effectDrawBitmap(const wxBitmap& bitmap, wxCoord x, wxCoord y, bool useMask) {
    if (!m_bMaskMode || !bitmap.IsOk()) {
        m_target.DrawBitmap(bitmap, x, y, useMask);
        return;
    }
    const wxImage image = bitmap.ConvertToImage();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (image.HasAlpha() || image.HasMask()) {
        // The pixels are left uninitialized, since both branches below write every one of them.
        wxImage mask(width, height, false);
        unsigned char* out = mask.GetData();
        if (image.HasAlpha()) {
            const unsigned char* alpha = image.GetAlpha();
            for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i, out += 3)
                out[0] = out[1] = out[2] = alpha[i];
        } else {
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column, out += 3)
                    out[0] = out[1] = out[2] = image.IsTransparent(column, row, 128) ? 0 : 255;
            }
        }
        m_target.DrawBitmap(wxBitmap(mask), x, y, useMask);
        return;
    }
    SetBrush(wxBrush(kWhite, wxBRUSHSTYLE_SOLID));
    SetPen(wxPen(kWhite, 1, wxPENSTYLE_SOLID));
    DrawRectangle(x, y, bitmap.GetWidth(), bitmap.GetHeight());
}

void CEffectDCCore::drawTextOnCircleFromStart(const wxString& text, int x, int y, double radius, double angle) {
    drawTextOnCircle(text, x, y, radius, angle, 0.0);
}

// Places the characters one by one along the circle, clockwise on screen because y grows
// downwards. It returns where it stopped, so that a later call can continue from there.
SCircleTextState CEffectDCCore::drawTextOnCircle(const wxString& text, int x, int y, double radius, double angle,
                                                 double travelled) {
    const SCircleTextState unchanged{radius, angle, travelled};
    // The angle per unit of arc is 1 / radius: none exists for a point or a negative circle.
    if (text.empty() || !(radius > 0.0) || !std::isfinite(radius)) return unchanged;
    constexpr double kTwoPi = 2.0 * M_PI;
    const double stepPerUnit = kTwoPi / (kTwoPi * radius);
    double px = x + radius * std::cos(angle);
    double py = y + radius * std::sin(angle);
    for (const wxUniChar c : text) {
        const wxString character(c);
        wxCoord width = 0;
        wxCoord height = 0;
        GetTextExtent(character, &width, &height);
        // At the top of the circle the angle is -90 degrees, so the rotation is 360 and the
        // character stands upright. floor rounds negative coordinates the same way as positive
        // ones, where a cast would round towards zero.
        DrawRotatedText(character, static_cast<wxCoord>(std::floor(px)), static_cast<wxCoord>(std::floor(py)),
                        270.0 - radiansToDegrees(angle));
        // The factor 1.1 leaves a gap of a tenth of the character's width. A width of 10 at radius
        // 100 advances by 0.11 radians.
        const double step = width * 1.1 * stepPerUnit;
        travelled += step;
        angle += step;
        if (angle > kTwoPi) angle -= kTwoPi;
        // Shortly before a full turn the text moves inwards by one character height and so does
        // not run into its own beginning. The remainder is kept: 1.96 pi becomes -0.04 pi, which
        // counts towards the next turn.
        if (travelled > 1.95 * M_PI) {
            travelled -= kTwoPi;
            radius -= height;
        }
        px = x + radius * std::cos(angle);
        py = y + radius * std::sin(angle);
    }
    return {radius, angle, travelled};
}

// Draws through DrawText, so the active modes apply to every copy. The text colour stays set to
// textColour afterwards.
void CEffectDCCore::drawOutlinedText(const wxString& text, int x, int y, const wxColour& textColour,
                                     const wxColour& outlineColour) {
    SetTextForeground(outlineColour);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) drawMultilineText(text, x + dx, y + dy);
    }
    SetTextForeground(textColour);
    drawMultilineText(text, x, y);
}

void CEffectDCCore::drawMultilineText(const wxString& text, int x, int y) {
    // With only white space as delimiter, wxStringTokenizer skips empty tokens: "a\n\nb" gives two
    // lines. getMultilineTextExtent has to split in the same way for its size to match what is
    // drawn.
    wxStringTokenizer lines(text, "\n");
    int lineY = y;
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        DrawText(line, x, lineY);
        lineY += GetTextExtent(line).GetHeight();
    }
}

// The width is that of the widest line and the height is the sum of all lines. Empty text gives 0
// by 0.
wxSize CEffectDCCore::getMultilineTextExtent(const wxString& text) {
    wxStringTokenizer lines(text, "\n");
    wxSize extent(0, 0);
    while (lines.HasMoreTokens()) {
        const wxSize line = GetTextExtent(lines.GetNextToken());
        extent.x = std::max(extent.x, line.x);
        extent.y += line.y;
    }
    return extent;
}

template class TEffectDC<wxMemoryDC, wxBitmap&>;
template class TEffectDC<wxGCDC, wxMemoryDC&>;
template class TEffectDCBase<wxPaintDC, wxWindow*>;

// Returns null unless the chain of forwarding DCs ends in a memory DC, so callers must check. The
// effects come from dc itself, not from the DCs it wraps. The memory DC must outlive the result.
std::unique_ptr<CEffectGCDC> newEffectGCDC(wxDC& dc) {
    auto* memory = dynamic_cast<wxMemoryDC*>(CForwardingDCImpl::innermostTarget(&dc));
    if (!memory) return nullptr;
    auto gcdc = std::make_unique<CEffectGCDC>(*memory);
    gcdc->takeOverEffects(dynamic_cast<const IEffectDC*>(&dc));
    return gcdc;
}

// --- graphics context ---

TEffectGraphicsContext::TEffectGraphicsContext(wxGraphicsContext* context, bool maskMode)
    : m_pContext(context),
      m_bMaskMode(maskMode),
      m_interpolation(context ? context->GetInterpolationQuality() : wxINTERPOLATION_DEFAULT) {}

// Mask mode is read once here, so a later change on the DC does not reach the wrapper. The DC owns
// the graphics context and must outlive it.
peru::P<TEffectGraphicsContext> createEffectGraphicsContext(CEffectGCDC& dc) {
    return peru::makeObject<TEffectGraphicsContext>(dc.getTarget().GetGraphicsContext(), dc.isMaskMode());
}

// Mask mode paints opacity as brightness: an opaque red brush turns white, and one with alpha 128
// turns mid grey.
void TEffectGraphicsContext::setBrush(const wxBrush& brush) {
    if (m_bMaskMode && brush.IsOk()) {
        m_pContext->SetBrush(wxBrush(alphaGrey(brush.GetColour()), brush.GetStyle()));
        return;
    }
    m_pContext->SetBrush(brush);
}

void TEffectGraphicsContext::setPen(const wxPen& pen) {
    if (m_bMaskMode && pen.IsOk()) {
        m_pContext->SetPen(wxPen(alphaGrey(pen.GetColour()), pen.GetWidth(), pen.GetStyle()));
        return;
    }
    m_pContext->SetPen(pen);
}

// In mask mode a fade from an opaque to a fully transparent colour becomes a fade from white to
// black.
wxGraphicsBrush TEffectGraphicsContext::createLinearGradientBrush(double x1, double y1, double x2, double y2,
                                                                  const wxColour& c1, const wxColour& c2) {
    if (m_bMaskMode) return m_pContext->CreateLinearGradientBrush(x1, y1, x2, y2, alphaGrey(c1), alphaGrey(c2));
    return m_pContext->CreateLinearGradientBrush(x1, y1, x2, y2, c1, c2);
}

// Without interpolation the bitmap goes through drawImage, which keeps hard pixel edges when it
// scales. In mask mode it is first replaced by a white shape; only a source mask adds black
// pixels.
void TEffectGraphicsContext::drawBitmap(const wxBitmap& bitmap, double x, double y, double w, double h) {
    if (!bitmap.IsOk()) return;
    if (!m_bMaskMode) {
        if (m_interpolation == wxINTERPOLATION_NONE)
            drawImage(bitmap.ConvertToImage(), x, y, w, h);
        else
            m_pContext->DrawBitmap(bitmap, x, y, w, h);
        return;
    }
    const wxImage image = bitmap.ConvertToImage();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    wxImage mask(width, height, false);
    unsigned char* out = mask.GetData();
    if (image.HasAlpha()) {
        // White carrying the source's own alpha.
        mask.InitAlpha();
        std::fill(out, out + size_t(width) * size_t(height) * 3, 255);
        std::copy(image.GetAlpha(), image.GetAlpha() + size_t(width) * size_t(height), mask.GetAlpha());
    } else {
        const bool hasMask = image.HasMask();
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column, out += 3)
                out[0] = out[1] = out[2] = (hasMask && image.IsTransparent(column, row, 128)) ? 0 : 255;
        }
    }
    if (m_interpolation == wxINTERPOLATION_NONE)
        drawImage(mask, x, y, w, h);
    else
        m_pContext->DrawBitmap(wxBitmap(mask), x, y, w, h);
}

// Straight onto the context's cairo_t, under its current transform and clip, with the
// nearest-neighbour filter wx does not offer.
void TEffectGraphicsContext::drawImage(const wxImage& image, double x, double y, double w, double h) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    cairo_t* cr = getNativeContext();
    // A zero width or height would give a scale that cannot be inverted, which puts the cairo
    // context into an error state.
    if (!cr || width <= 0 || height <= 0 || w == 0 || h == 0) return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // The stride is in bytes, so dividing it by 4 gives the elements per row.
    std::vector<uint32_t> pixels(size_t(stride / 4) * size_t(height));
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    const bool hasMask = !alpha && image.HasMask();
    for (int row = 0; row < height; ++row) {
        uint32_t* out = pixels.data() + size_t(row) * size_t(stride / 4);
        for (int column = 0; column < width; ++column, rgb += 3) {
            uint32_t a = alpha ? *alpha++ : 255;
            // A mask matters only without alpha, as hasMask is false otherwise.
            if (hasMask && image.IsTransparent(column, row)) a = 0;
            // Cairo wants premultiplied colour.
            const uint32_t r = rgb[0] * a / 255, g = rgb[1] * a / 255, b = rgb[2] * a / 255;
            // ARGB32 is defined as a native 32-bit value, so the shifts hold for either byte
            // order.
            out[column] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // The surface uses the vector's memory without copying it, so pixels must live until the
    // surface is destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // A 2 by 2 image drawn at 64 by 64 is scaled by 32, so each pixel becomes a block of 32 by 32.
    cairo_scale(cr, w / width, h / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    // Filter and extend belong to the pattern that cairo_set_source_surface has just made, so they
    // must be set after it. Padding repeats the border pixels instead of mixing in transparency.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    // The restore above has dropped the context's reference to the source, so this frees the
    // surface while pixels still exists.
    cairo_surface_destroy(surface);
}

// Shapes need no mask handling of their own, because setBrush and setPen have already converted
// the colours.
void TEffectGraphicsContext::drawRectangle(double x, double y, double w, double h) {
    m_pContext->DrawRectangle(x, y, w, h);
}
wxGraphicsPath TEffectGraphicsContext::createPath() { return m_pContext->CreatePath(); }
void TEffectGraphicsContext::drawEllipse(double x, double y, double w, double h) {
    m_pContext->DrawEllipse(x, y, w, h);
}
void TEffectGraphicsContext::drawRoundedRectangle(double x, double y, double w, double h, double radius) {
    m_pContext->DrawRoundedRectangle(x, y, w, h, radius);
}
wxGraphicsMatrix TEffectGraphicsContext::createMatrix(double a, double b, double c, double d, double tx, double ty) {
    return m_pContext->CreateMatrix(a, b, c, d, tx, ty);
}
wxGraphicsMatrix TEffectGraphicsContext::getTransform() const { return m_pContext->GetTransform(); }
void TEffectGraphicsContext::setTransform(const wxGraphicsMatrix& matrix) { m_pContext->SetTransform(matrix); }
cairo_t* TEffectGraphicsContext::getNativeContext() { return static_cast<cairo_t*>(m_pContext->GetNativeContext()); }

wxAntialiasMode TEffectGraphicsContext::getAntialiasMode() const { return m_pContext->GetAntialiasMode(); }
void TEffectGraphicsContext::setAntialiasMode(wxAntialiasMode mode) { m_pContext->SetAntialiasMode(mode); }
// The quality is also kept here because drawBitmap uses it to choose between cairo's nearest
// filter and the context's own drawing.
void TEffectGraphicsContext::setInterpolationQuality(wxInterpolationQuality quality) {
    m_interpolation = quality;
    m_pContext->SetInterpolationQuality(quality);
}

}  // namespace graphics
