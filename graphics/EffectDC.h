// Drawing contexts that change what ordinary wx drawing does: everything white for masks, grey
// for disabled elements, text laid along a circle, outlined or haloed text, and a pen or brush
// the painted element cannot change.
//
// An effect DC is a wxDC of its own whose implementation forwards every call to a target DC
// (a wxMemoryDC on a bitmap, a wxGCDC or a wxPaintDC) and applies the effects on the way, so
// code that only knows wxDC, wxRichTextBuffer::Draw included, gets them unawares.
#pragma once

#include <memory>
#include <type_traits>

#include <wx/defs.h>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace graphics {

// The switches painting code uses without knowing the concrete DC.
class IEffectDC {
public:
    virtual ~IEffectDC() = default;
    virtual bool isBrushFixed() const = 0;
    virtual bool isPenFixed() const = 0;
    // Null releases the brush; otherwise the brush is set as it is, whatever the mode, and
    // later SetBrush calls are ignored.
    virtual void setFixedBrush(const wxBrush* brush) = 0;
    virtual const wxBrush& getBrush() const = 0;
    virtual void setFixedPen(const wxPen* pen) = 0;
    virtual const wxPen& getPen() const = 0;
    // Switching on sets a white text colour, brush and pen; switching off restores nothing.
    virtual void setMaskMode(bool on) = 0;
    virtual bool isMaskMode() const = 0;
};

// Where drawTextOnCircle stopped: the next run continues from here.
struct SCircleTextState {
    double radius = 0.0;
    double angle = 0.0;
    double travelled = 0.0;
};

class CEffectDCImpl;

// The effects themselves, over any target DC. The templates below only own the target.
class CEffectDCCore : public wxDC, public virtual IEffectDC {
public:
    ~CEffectDCCore() override;

    bool isBrushFixed() const override { return m_bBrushFixed; }
    bool isPenFixed() const override { return m_bPenFixed; }
    void setFixedBrush(const wxBrush* brush) override;
    const wxBrush& getBrush() const override;
    void setFixedPen(const wxPen* pen) override;
    const wxPen& getPen() const override;
    void setMaskMode(bool on) override;
    bool isMaskMode() const override { return m_bMaskMode; }

    virtual void setFontFaceLock(bool on);
    virtual bool isFontFaceLock() const { return m_bFontFaceLock; }
    // Colours already set keep their colours.
    virtual void setGreyMode(bool on) { m_bGreyMode = on; }
    virtual bool isGreyMode() const { return m_bGreyMode; }
    virtual void setCircleTextMode(bool on) { m_bCircleTextMode = on; }
    virtual bool isCircleTextMode() const { return m_bCircleTextMode; }
    // Radians, 0 pointing right, growing clockwise on the screen.
    virtual void setCircleStartAngle(double angle) { m_dCircleStartAngle = angle; }
    virtual double getCircleStartAngle() const { return m_dCircleStartAngle; }
    virtual void setCircleRadius(double radius) { m_dCircleRadius = radius; }
    virtual double getCircleRadius() const { return m_dCircleRadius; }
    virtual void setCircleCenter(const CVector2D& centre) { m_circleCenter = centre; }
    virtual CVector2D getCircleCenter() const { return m_circleCenter; }
    // Leaves the DC's own circle state alone.
    virtual void drawTextOnCircleFromStart(const wxString& text, int x, int y, double radius, double angle);
    virtual void drawOutlinedText(const wxString& text, int x, int y, const wxColour& textColour,
                                  const wxColour& outlineColour);
    // Lays the text character by character along the circle around (x, y), starting at angle
    // with travelled already used on the current ring; answers where it stopped. A radius of
    // 0 or below draws nothing.
    virtual SCircleTextState drawTextOnCircle(const wxString& text, int x, int y, double radius, double angle,
                                              double travelled);

    // Lines split at "\n" (empty lines give nothing), each below the one before.
    void drawMultilineText(const wxString& text, int x, int y);
    wxSize getMultilineTextExtent(const wxString& text);

    // Text that would vanish against the halo background gets a contrasting halo.
    void setTextHalo(bool on) { m_bTextHalo = on; }
    bool isTextHalo() const { return m_bTextHalo; }
    void setHaloBackgroundColour(const wxColour& colour) { m_haloBackgroundColour = colour; }
    const wxColour& getHaloBackgroundColour() const { return m_haloBackgroundColour; }

    // Text drawn ringed in the colour that stands out from it (dark for light text, light for
    // dark text), so that it reads on any picture.
    void setTextOutline(bool on) { m_bTextOutline = on; }
    bool isTextOutline() const { return m_bTextOutline; }

    // The DC that receives the drawing.
    wxDC& getTargetDC() const { return m_target; }

    // Takes over the mask mode and the fixed pen and brush of the DC this one draws for.
    void takeOverEffects(const IEffectDC* source);

protected:
    explicit CEffectDCCore(wxDC& target);

private:
    friend class CEffectDCImpl;

    // The effect versions of the calls the implementation routes here.
    void effectSetFont(const wxFont& font);
    void effectSetPen(const wxPen& pen);
    void effectSetBrush(const wxBrush& brush);
    void effectSetTextForeground(const wxColour& colour);
    void effectDrawText(const wxString& text, wxCoord x, wxCoord y);
    void effectDrawBitmap(const wxBitmap& bitmap, wxCoord x, wxCoord y, bool useMask);
    void drawTextWithHalo(const wxString& text, wxCoord x, wxCoord y);
    void drawTextWithOutline(const wxString& text, wxCoord x, wxCoord y);

    wxDC& m_target;
    bool m_bMaskMode = false;
    bool m_bGreyMode = false;
    bool m_bPenFixed = false;
    bool m_bBrushFixed = false;
    bool m_bCircleTextMode = false;
    bool m_bFontFaceLock = false;
    bool m_bTextHalo = false;
    bool m_bTextOutline = false;
    double m_dCircleStartAngle = 0.0;
    double m_dCircleRadius = 0.0;
    double m_dCircleTravelled = 0.0;
    wxColour m_haloBackgroundColour{255, 255, 255, 255};
    CVector2D m_circleCenter;
    wxString m_sLockedFontDesc;
};

namespace detail {
// Owns the target DC; a base of its own so that it is made before the effect core.
template <class DC>
struct TEffectTarget {
    template <class Arg>
    explicit TEffectTarget(Arg&& a) : m_targetDC(std::forward<Arg>(a)) {}
    DC m_targetDC;
};
}  // namespace detail

// Effects over a DC of class DC made from Arg (a bitmap, a memory DC or a window).
template <class DC, class Arg>
class TEffectDCBase : private detail::TEffectTarget<DC>, public CEffectDCCore {
public:
    explicit TEffectDCBase(Arg a) : detail::TEffectTarget<DC>(a), CEffectDCCore(this->m_targetDC) {}
    DC& getTarget() { return this->m_targetDC; }
    const DC& getTarget() const { return this->m_targetDC; }
};

// Also takes over the mask mode and fixed pen and brush of an effect DC it is made on.
template <class DC, class Arg>
class TEffectDC : public TEffectDCBase<DC, Arg> {
public:
    explicit TEffectDC(Arg a) : TEffectDCBase<DC, Arg>(a) {
        if constexpr (std::is_polymorphic_v<std::remove_pointer_t<std::remove_reference_t<Arg>>>) {
            if constexpr (std::is_pointer_v<Arg>)
                this->takeOverEffects(dynamic_cast<const IEffectDC*>(a));
            else
                this->takeOverEffects(dynamic_cast<const IEffectDC*>(&a));
        }
    }
    // Made on another effect DC: draws on that DC's target with that DC's mask mode and fixed
    // pen and brush.
    template <class D2, class A2>
    explicit TEffectDC(TEffectDCBase<D2, A2>& source) : TEffectDCBase<DC, Arg>(source.getTarget()) {
        this->takeOverEffects(&source);
    }
};

using CEffectMemoryDC = TEffectDC<wxMemoryDC, wxBitmap&>;
using CEffectGCDC = TEffectDC<wxGCDC, wxMemoryDC&>;
using CEffectPaintDC = TEffectDCBase<wxPaintDC, wxWindow*>;

// A graphics-context DC for painting code that is handed any DC: over the memory DC the DC
// finally draws on, with the DC's mask mode and fixed pen and brush. Null when the DC does
// not draw on a memory DC.
std::unique_ptr<CEffectGCDC> newEffectGCDC(wxDC& dc);

// The graphics context of an effect wxGCDC with the mask mode applied to brushes, pens,
// gradients and bitmaps. It borrows the context and must not outlive the DC.
class TEffectGraphicsContext : public peru::CObject {
public:
    TEffectGraphicsContext(wxGraphicsContext* context, bool maskMode);

    virtual void drawBitmap(const wxBitmap& bitmap, double x, double y, double w, double h);
    virtual wxGraphicsMatrix createMatrix(double a, double b, double c, double d, double tx, double ty);
    virtual wxGraphicsMatrix getTransform() const;
    virtual void setTransform(const wxGraphicsMatrix& matrix);
    // The cairo context the wx context draws with.
    virtual cairo_t* getNativeContext();

    void setBrush(const wxBrush& brush);
    void setPen(const wxPen& pen);
    void drawRectangle(double x, double y, double w, double h);
    wxGraphicsBrush createLinearGradientBrush(double x1, double y1, double x2, double y2, const wxColour& c1,
                                              const wxColour& c2);
    wxGraphicsPath createPath();
    void drawEllipse(double x, double y, double w, double h);
    void drawRoundedRectangle(double x, double y, double w, double h, double radius);

    // Edge smoothing and bitmap scaling quality, kept and restored by painters that need
    // crisp pixels. wx's Cairo context ignores the interpolation quality, so the context keeps
    // it and draws bitmaps with wxINTERPOLATION_NONE itself, nearest neighbour.
    wxAntialiasMode getAntialiasMode() const;
    void setAntialiasMode(wxAntialiasMode mode);
    wxInterpolationQuality getInterpolationQuality() const { return m_interpolation; }
    void setInterpolationQuality(wxInterpolationQuality quality);

    bool isMaskMode() const { return m_bMaskMode; }
    wxGraphicsContext* getContext() const { return m_pContext; }

private:
    void drawImage(const wxImage& image, double x, double y, double w, double h);

    wxGraphicsContext* m_pContext;
    bool m_bMaskMode;
    wxInterpolationQuality m_interpolation;
};

// A context for the DC as its mask mode is now; later changes of the DC are not seen, and
// grey mode does not carry over.
peru::P<TEffectGraphicsContext> createEffectGraphicsContext(CEffectGCDC& dc);

// (g, g, g, 255) with g the luminance of the colour.
wxColour effectGrey(const wxColour& colour);
// (a, a, a, 255) with a the colour's alpha.
wxColour alphaGrey(const wxColour& colour);

}  // namespace graphics
