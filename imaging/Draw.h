// 2D drawing: colour, opacity, font, origin, clip stack and saved states, with
// primitives, text and images. CDCDrawBase draws over a GDI-style device context and
// hands translucent primitives to its subclass; CDIBDraw is the off-screen 32-bit
// surface that is at the same time an RGBA image.
#pragma once

#include <cstdint>
#include <vector>

#include "base/container/Rect.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "imaging/Font.h"
#include "imaging/Geometry.h"
#include "imaging/Image.h"
#include "platform/gdi/gdi.h"

namespace peru::gui {

// Carries no methods: a state is meant to go back to the kind of drawing that made it. CDCDrawBase
// casts it to its own interface and ignores a state that does not fit.
class IDrawState : public virtual IBase {};

class IDraw : public virtual IBase {
public:
    // The value holds red in the low byte, then green, then blue: 0x0000FF is pure red.
    virtual void setColour(const uint32_t& colour) = 0;
    virtual uint32_t getColour() const = 0;
    // Replaces the previous opacity, limited to 0 to 1. What takes effect is this value times the
    // factor built up by multiplyOpacity.
    virtual void setOpacity(double opacity) = 0;
    virtual double getOpacity() const = 0;
    virtual void multiplyOpacity(double factor) = 0;
    virtual void setFont(IFont* font) = 0;
    virtual P<IFont> getFont() const = 0;
    // Moves are relative and add up; to go back, translate by the negated offset or restore a
    // saved state.
    virtual void translate(const CPoint& offset) = 0;
    virtual void pushClip(const CRect& rect) = 0;
    virtual void popClip() = 0;
    // Replaces the newest clip instead of nesting inside it, except when nothing has been pushed,
    // where it acts as pushClip.
    virtual void setClip(const CRect& rect) = 0;
    virtual CRect getClip() const = 0;
    virtual P<IDrawState> saveState() = 0;
    virtual void restoreState(IDrawState* state) = 0;
    virtual int32_t getTextWidth(const String& text) = 0;
    virtual CSize getTextExtent(const String& text) = 0;
    virtual void drawPixel(const CPoint& point) = 0;
    virtual void drawLine(const CPoint& from, const CPoint& to) = 0;
    virtual void frameRect(const CRect& rect) = 0;
    virtual void fillRect(const CRect& rect) = 0;
    virtual void drawEllipse(const CRect& rect, int32_t penWidth) = 0;
    virtual void fillEllipse(const CRect& rect) = 0;
    virtual void drawText(const CPoint& topLeft, const String& text) = 0;
    // h and v place the text inside rect: 0 left/top, 0.5 centred, 1 right/bottom.
    virtual void drawTextInRect(const CRect& rect, const String& text, double h, double v, bool clip) = 0;
    // The flag of both image calls is accepted and unused.
    virtual void drawImage(const CPoint& point, IImage* image, const CRect* source, bool flag) = 0;
    // A null source means the whole image. When source and destination sizes agree, the
    // implementations here hand over to drawImage and skip scaling.
    virtual void drawImageScaled(const CRect& destination, IImage* image, const CRect* source, bool flag) = 0;
    virtual void drawIcon(const CPoint& point, IImage* icon) = 0;
    virtual void flush() = 0;
};

class IImageDraw : public virtual IDraw {
public:
    virtual P<IImage> getImage() = 0;
};

}  // namespace peru::gui

namespace peru::gui::win32 {

class IWin32DCDraw : public virtual IDraw {
public:
    virtual gdi::Context* getDC() = 0;
};

// Icons are not drawn by this layer; a caller of drawIcon brings an image that is also this.
class IWin32Icon : public virtual IBase {
public:
    virtual void* getIconHandle() = 0;
};

class IWin32Bitmap : public virtual IBase {
public:
    virtual gdi::Bitmap* getBitmapHandle() = 0;
};

// Owns its bitmap handle.
class CWin32Bitmap : public CObject, public virtual IWin32Bitmap {
public:
    explicit CWin32Bitmap(gdi::Bitmap* bitmap) : m_hBitmap(bitmap) {}
    ~CWin32Bitmap() override;
    // Two copies would hold the same handle and both delete it.
    CWin32Bitmap(const CWin32Bitmap&) = delete;
    CWin32Bitmap& operator=(const CWin32Bitmap&) = delete;
    // The handle is lent: it is valid only while this object lives, and the caller must not delete
    // it.
    gdi::Bitmap* getBitmapHandle() override { return m_hBitmap; }

private:
    gdi::Bitmap* m_hBitmap;
};

// Keeps the drawing state and mirrors it into the context. Shapes and text are decided here,
// painted by GDI or passed to the blended methods, so a subclass supplies those methods and, if
// needed, its own canDrawDirect and afterDirectDraw.
class CDCDrawBase : public CObject, public virtual IWin32DCDraw {
public:
    class IDCDrawBaseState : public virtual IDrawState {
    public:
        virtual const uint32_t& getColour() const = 0;
        // Saved apart from the opacity, because the product of the two could not be split again
        // once either is 0.
        virtual double getOpacityFactor() const = 0;
        virtual double getOpacity() const = 0;
        virtual P<IFont> getFont() const = 0;
        virtual const CPoint& getOrigin() const = 0;
        virtual const std::vector<CRect>& getClipStack() const = 0;
    };

    CDCDrawBase();
    ~CDCDrawBase() override;
    CDCDrawBase(const CDCDrawBase&) = delete;
    CDCDrawBase& operator=(const CDCDrawBase&) = delete;

    gdi::Context* getDC() override { return m_hDC; }
    void setColour(const uint32_t& colour) override;
    uint32_t getColour() const override { return m_nColour; }
    void setOpacity(double opacity) override;
    // Returns the value given to setOpacity after clamping, without the accumulated factor;
    // getEffectiveOpacity includes it.
    double getOpacity() const override { return m_dOpacity; }
    void multiplyOpacity(double factor) override;
    void setFont(IFont* font) override;
    P<IFont> getFont() const override { return m_pFont; }
    void translate(const CPoint& offset) override;
    void pushClip(const CRect& rect) override;
    void popClip() override;
    void setClip(const CRect& rect) override;
    CRect getClip() const override;
    P<IDrawState> saveState() override;
    void restoreState(IDrawState* state) override;
    int32_t getTextWidth(const String& text) override { return getTextExtent(text).width; }
    CSize getTextExtent(const String& text) override;
    void drawPixel(const CPoint& point) override;
    void drawLine(const CPoint& from, const CPoint& to) override;
    void frameRect(const CRect& rect) override;
    void fillRect(const CRect& rect) override;
    void drawEllipse(const CRect& rect, int32_t penWidth) override;
    void fillEllipse(const CRect& rect) override;
    void drawText(const CPoint& topLeft, const String& text) override;
    void drawTextInRect(const CRect& rect, const String& text, double h, double v, bool clip) override;
    void drawImage(const CPoint& point, IImage* image, const CRect* source, bool flag) override;
    void drawImageScaled(const CRect& destination, IImage* image, const CRect* source, bool flag) override;
    void drawIcon(const CPoint& point, IImage* icon) override;
    void flush() override {}

    double getEffectiveOpacity() const { return m_dEffective; }
    int32_t getEffectiveOpacityInt() const { return m_nEffective; }
    CPoint getOrigin() const { return m_origin; }
    // The clip rectangle last applied to the DC, device coordinates.
    CRect getAppliedClip() const { return m_currentClip; }

protected:
    // To be called once, before any drawing. It reads the starting clip, colour and font from the
    // context; if owns is true, the destructor deletes the context.
    virtual void attach(gdi::Context* dc, bool owns);
    // The blended methods run when the effective opacity is above 0 and canDrawDirect has refused.
    // Their coordinates are still relative to the origin, so an implementation that writes pixels
    // itself has to add m_origin.
    virtual void drawPixelBlended(const CPoint& point) = 0;
    virtual void drawLineBlended(const CPoint& from, const CPoint& to) = 0;
    virtual void frameRectBlended(const CRect& rect) = 0;
    virtual void fillRectBlended(const CRect& rect) = 0;
    virtual void drawEllipseBlended(const CRect& rect, int32_t penWidth) = 0;
    virtual void fillEllipseBlended(const CRect& rect) = 0;
    virtual void drawTextBlended(const CPoint& point, const String& text) = 0;
    virtual void setEffectiveOpacity(double value);
    virtual void applyClip(const CRect& rect);
    virtual bool canDrawDirect(const CRect& rect);
    // Called after GDI has painted, with the touched rectangle relative to the origin, for
    // subclasses that must adjust the pixels.
    virtual void afterDirectDraw(const CRect& rect) {}

    void selectPen(int32_t width);
    void selectBrush();
    void releaseDrawingObjects();

    gdi::Context* m_hDC = nullptr;
    bool m_bOwnsDC = false;
    uint32_t m_nColour = 0;
    double m_dOpacityFactor = 1.0;
    double m_dOpacity = 1.0;
    P<IFont> m_pFont;
    CPoint m_origin;
    gdi::Brush* m_hBrush = nullptr;
    // Whatever the context held before our brush; it must be selected again before m_hBrush may be
    // deleted.
    gdi::Brush* m_hPreviousBrush = nullptr;
    gdi::Pen* m_hPen = nullptr;
    gdi::Pen* m_hPreviousPen = nullptr;
    // Width of the cached pen, or -1 when there is none.
    int32_t m_nPenWidth = -1;
    // The effective opacity is kept as a fraction for blending and as 0 to 255 for the quick tests
    // for invisible and opaque. setEffectiveOpacity updates all four values together.
    double m_dEffective = 1.0;
    double m_dEffectiveComplement = 0.0;
    int32_t m_nEffective = 255;
    int32_t m_nEffectiveComplement = 0;
    // Device coordinates, each entry lying within the one below it. The bottom entry is the clip
    // box found by attach and is never popped.
    std::vector<CRect> m_clipStack;
    CRect m_currentClip;
    // The clip the context had at attach, owned by this object. applyClip starts from it whenever
    // a clip has to be rebuilt.
    gdi::Region* m_hBaseClip = nullptr;
};

class CDIBDraw : public CDCDrawBase, public virtual IImageDraw {
public:
    // A w x h surface, every pixel black and opaque. Raises CError
    // "peru.gui.win32.ErrorCreateGDIObject" when the DC or bitmap cannot be made.
    explicit CDIBDraw(const CSize& size);
    ~CDIBDraw() override;

    P<IImage> getImage() override;
    // Gives the live surface and not a copy, so later drawing shows up in an image obtained
    // earlier.
    P<IRGBAImage> getRGBAImage() const { return m_pImage; }
    // How many scratch surfaces hang below this one (0 before the first translucent
    // ellipse or text).
    int32_t getScratchDepth() const { return m_pScratch ? 1 + m_pScratch->getScratchDepth() : 0; }
    void drawImage(const CPoint& point, IImage* image, const CRect* source, bool flag) override;
    void drawImageScaled(const CRect& destination, IImage* image, const CRect* source, bool flag) override;

protected:
    void drawPixelBlended(const CPoint& point) override;
    void drawLineBlended(const CPoint& from, const CPoint& to) override;
    void frameRectBlended(const CRect& rect) override;
    void fillRectBlended(const CRect& rect) override;
    void drawEllipseBlended(const CRect& rect, int32_t penWidth) override;
    void fillEllipseBlended(const CRect& rect) override;
    void drawTextBlended(const CPoint& point, const String& text) override;
    bool canDrawDirect(const CRect& rect) override;
    void afterDirectDraw(const CRect& rect) override;

private:
    enum class EScratchShape { kOutline, kFilled, kText };
    void blendPixel(uint8_t* pixel) const;
    void drawThroughScratch(EScratchShape shape, const CRect& rect, int32_t penWidth, const CPoint& point,
                            const String& text);

    P<IWin32Bitmap> m_pBitmap;
    // The bitmap the context came with, put back in the destructor so that ours can be deleted.
    gdi::Bitmap* m_hPreviousBitmap = nullptr;
    // Its rows are the memory of m_pBitmap, which is how GDI calls and direct pixel writes reach
    // the same picture.
    P<IRGBAImage> m_pImage;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Created at the size of this surface when first needed and then reused. It is made opaque and
    // given full opacity before each use, so it draws directly.
    P<CDIBDraw> m_pScratch;
};

}  // namespace peru::gui::win32
