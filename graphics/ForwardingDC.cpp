/*
 * Passes what a wxDC is asked to draw, set or answer on to the implementation of another DC, the
 * target. Font, pen, colours, scales and clipping are set on the target and read back from it, so
 * there is no second copy here to drift apart, and two forwarding DCs over one target see each
 * other's settings. A call goes one layer down; if the target forwards too, its own virtual method
 * runs before the call travels further. Only a blit's source skips the layers at once.
 */
#include "graphics/ForwardingDC.h"

namespace graphics {

// The target is asked a question right here, so it must be fully constructed before this object,
// and it must outlive it because only a reference is kept. m_ok records the answer at this moment
// and is not refreshed by this code.
CForwardingDCImpl::CForwardingDCImpl(wxDC* owner, wxDC& target) : wxDCImpl(owner), m_target(target) {
    m_ok = target.IsOk();
}

CForwardingDCImpl::~CForwardingDCImpl() = default;

// Walks from DC to target until it meets one whose implementation does not forward. A forwarding
// DC over a forwarding DC over a wxMemoryDC takes two steps and answers the wxMemoryDC; a plain DC
// comes back unchanged and null stays null. The result still belongs to its owner. The targets
// must not form a ring, or the loop would not end.
wxDC* CForwardingDCImpl::innermostTarget(wxDC* dc) {
    while (dc) {
        // The implementation is tested, not the wxDC, because the wxDC class in front of it may be
        // of any kind.
        auto* forwarding = dynamic_cast<CForwardingDCImpl*>(dc->GetImpl());
        if (!forwarding) break;
        dc = &forwarding->getTarget();
    }
    return dc;
}

// Asks anew on each call instead of using m_ok, so a wxMemoryDC that is given its bitmap after
// this object was made is reported correctly.
bool CForwardingDCImpl::IsOk() const { return target().IsOk(); }
bool CForwardingDCImpl::CanDrawBitmap() const { return target().CanDrawBitmap(); }
bool CForwardingDCImpl::CanGetTextExtent() const { return target().CanGetTextExtent(); }
// Whoever draws with this native context or handle reaches the target's surface directly, past the
// methods here and any override of them.
void* CForwardingDCImpl::GetCairoContext() const { return target().GetCairoContext(); }
void* CForwardingDCImpl::GetHandle() const { return target().GetHandle(); }
void CForwardingDCImpl::DoGetSize(int* width, int* height) const { target().DoGetSize(width, height); }
void CForwardingDCImpl::DoGetSizeMM(int* width, int* height) const { target().DoGetSizeMM(width, height); }
int CForwardingDCImpl::GetDepth() const { return target().GetDepth(); }
wxSize CForwardingDCImpl::GetPPI() const { return target().GetPPI(); }
void CForwardingDCImpl::SetLayoutDirection(wxLayoutDirection dir) { target().SetLayoutDirection(dir); }
wxLayoutDirection CForwardingDCImpl::GetLayoutDirection() const { return target().GetLayoutDirection(); }
void CForwardingDCImpl::Flush() { target().Flush(); }

// Conversions need the target's scale and origins, because the setters further down store them
// there and not in the fields inherited from wxDCImpl.
wxPoint CForwardingDCImpl::DeviceToLogical(wxCoord x, wxCoord y) const { return target().DeviceToLogical(x, y); }
wxPoint CForwardingDCImpl::LogicalToDevice(wxCoord x, wxCoord y) const { return target().LogicalToDevice(x, y); }
wxSize CForwardingDCImpl::DeviceToLogicalRel(int x, int y) const { return target().DeviceToLogicalRel(x, y); }
wxSize CForwardingDCImpl::LogicalToDeviceRel(int x, int y) const { return target().LogicalToDeviceRel(x, y); }

// The one call that also changes this object: the point widens the target's bounding box and the
// box inherited from wxDCImpl, so that either DC can be asked for its extent.
void CForwardingDCImpl::CalcBoundingBox(wxCoord x, wxCoord y) {
    target().CalcBoundingBox(x, y);
    wxDCImpl::CalcBoundingBox(x, y);
}

void CForwardingDCImpl::SetFont(const wxFont& font) { target().SetFont(font); }
// The reference belongs to the target, so it shows whatever font was set there last, even by code
// that used the target directly. The pen, brush and colour getters work the same way.
const wxFont& CForwardingDCImpl::GetFont() const { return target().GetFont(); }
void CForwardingDCImpl::SetPen(const wxPen& pen) { target().SetPen(pen); }
const wxPen& CForwardingDCImpl::GetPen() const { return target().GetPen(); }
void CForwardingDCImpl::SetBrush(const wxBrush& brush) { target().SetBrush(brush); }
const wxBrush& CForwardingDCImpl::GetBrush() const { return target().GetBrush(); }
void CForwardingDCImpl::SetBackground(const wxBrush& brush) { target().SetBackground(brush); }
const wxBrush& CForwardingDCImpl::GetBackground() const { return target().GetBackground(); }
void CForwardingDCImpl::SetBackgroundMode(int mode) { target().SetBackgroundMode(mode); }
int CForwardingDCImpl::GetBackgroundMode() const { return target().GetBackgroundMode(); }
void CForwardingDCImpl::SetTextForeground(const wxColour& colour) { target().SetTextForeground(colour); }
const wxColour& CForwardingDCImpl::GetTextForeground() const { return target().GetTextForeground(); }
void CForwardingDCImpl::SetTextBackground(const wxColour& colour) { target().SetTextBackground(colour); }
const wxColour& CForwardingDCImpl::GetTextBackground() const { return target().GetTextBackground(); }
#if wxUSE_PALETTE
// Guarded like the base class, which has this method to override only when wx is built with
// palettes.
void CForwardingDCImpl::SetPalette(const wxPalette& palette) { target().SetPalette(palette); }
#endif
void CForwardingDCImpl::SetLogicalFunction(wxRasterOperationMode function) { target().SetLogicalFunction(function); }
wxRasterOperationMode CForwardingDCImpl::GetLogicalFunction() const { return target().GetLogicalFunction(); }

// Measures with the font now set on the target, so SetFont has to come first.
wxCoord CForwardingDCImpl::GetCharHeight() const { return target().GetCharHeight(); }
wxCoord CForwardingDCImpl::GetCharWidth() const { return target().GetCharWidth(); }

void CForwardingDCImpl::DoGetFontMetrics(int* height, int* ascent, int* descent, int* internalLeading,
                                         int* externalLeading, int* averageWidth) const {
    target().DoGetFontMetrics(height, ascent, descent, internalLeading, externalLeading, averageWidth);
}

// With a null theFont the target measures in its current font; otherwise in the given one, without
// selecting it for drawing.
void CForwardingDCImpl::DoGetTextExtent(const wxString& string, wxCoord* x, wxCoord* y, wxCoord* descent,
                                        wxCoord* externalLeading, const wxFont* theFont) const {
    target().DoGetTextExtent(string, x, y, descent, externalLeading, theFont);
}

void CForwardingDCImpl::GetMultiLineTextExtent(const wxString& string, wxCoord* width, wxCoord* height,
                                               wxCoord* heightLine, const wxFont* font) const {
    target().GetMultiLineTextExtent(string, width, height, heightLine, font);
}

bool CForwardingDCImpl::DoGetPartialTextExtents(const wxString& text, wxArrayInt& widths) const {
    return target().DoGetPartialTextExtents(text, widths);
}

void CForwardingDCImpl::Clear() { target().Clear(); }
// Setting, reading and removing the clipping must all go to the target. If one of them used the
// inherited fields, the region reported would differ from the one that really limits the drawing.
void CForwardingDCImpl::DoSetClippingRegion(wxCoord x, wxCoord y, wxCoord w, wxCoord h) {
    target().DoSetClippingRegion(x, y, w, h);
}
void CForwardingDCImpl::DoSetDeviceClippingRegion(const wxRegion& region) {
    target().DoSetDeviceClippingRegion(region);
}
bool CForwardingDCImpl::DoGetClippingRect(wxRect& rect) const { return target().DoGetClippingRect(rect); }
void CForwardingDCImpl::DestroyClippingRegion() { target().DestroyClippingRegion(); }

wxCoord CForwardingDCImpl::DeviceToLogicalX(wxCoord x) const { return target().DeviceToLogicalX(x); }
wxCoord CForwardingDCImpl::DeviceToLogicalY(wxCoord y) const { return target().DeviceToLogicalY(y); }
wxCoord CForwardingDCImpl::DeviceToLogicalXRel(wxCoord x) const { return target().DeviceToLogicalXRel(x); }
wxCoord CForwardingDCImpl::DeviceToLogicalYRel(wxCoord y) const { return target().DeviceToLogicalYRel(y); }
wxCoord CForwardingDCImpl::LogicalToDeviceX(wxCoord x) const { return target().LogicalToDeviceX(x); }
wxCoord CForwardingDCImpl::LogicalToDeviceY(wxCoord y) const { return target().LogicalToDeviceY(y); }
// The relative forms apply the scale but not the origins. With a user scale of 2 and a device
// origin of 5, LogicalToDeviceX(10) gives 10 * 2 + 5 = 25, while this gives 20.
wxCoord CForwardingDCImpl::LogicalToDeviceXRel(wxCoord x) const { return target().LogicalToDeviceXRel(x); }
wxCoord CForwardingDCImpl::LogicalToDeviceYRel(wxCoord y) const { return target().LogicalToDeviceYRel(y); }
void CForwardingDCImpl::SetMapMode(wxMappingMode mode) { target().SetMapMode(mode); }
wxMappingMode CForwardingDCImpl::GetMapMode() const { return target().GetMapMode(); }
// Stays in force on the target after this DC is gone, so a caller sharing the target has to put
// the old scale back itself.
void CForwardingDCImpl::SetUserScale(double x, double y) { target().SetUserScale(x, y); }
void CForwardingDCImpl::GetUserScale(double* x, double* y) const { target().GetUserScale(x, y); }
void CForwardingDCImpl::SetLogicalScale(double x, double y) { target().SetLogicalScale(x, y); }
void CForwardingDCImpl::GetLogicalScale(double* x, double* y) const { target().GetLogicalScale(x, y); }
void CForwardingDCImpl::SetLogicalOrigin(wxCoord x, wxCoord y) { target().SetLogicalOrigin(x, y); }
void CForwardingDCImpl::DoGetLogicalOrigin(wxCoord* x, wxCoord* y) const { target().DoGetLogicalOrigin(x, y); }
void CForwardingDCImpl::SetDeviceOrigin(wxCoord x, wxCoord y) { target().SetDeviceOrigin(x, y); }
void CForwardingDCImpl::DoGetDeviceOrigin(wxCoord* x, wxCoord* y) const { target().DoGetDeviceOrigin(x, y); }
#if wxUSE_DC_TRANSFORM_MATRIX
bool CForwardingDCImpl::CanUseTransformMatrix() const { return target().CanUseTransformMatrix(); }
// False means that the target did not take the matrix; callers should check CanUseTransformMatrix
// first.
bool CForwardingDCImpl::SetTransformMatrix(const wxAffineMatrix2D& matrix) {
    return target().SetTransformMatrix(matrix);
}
wxAffineMatrix2D CForwardingDCImpl::GetTransformMatrix() const { return target().GetTransformMatrix(); }
void CForwardingDCImpl::ResetTransformMatrix() { target().ResetTransformMatrix(); }
#endif
void CForwardingDCImpl::SetDeviceLocalOrigin(wxCoord x, wxCoord y) { target().SetDeviceLocalOrigin(x, y); }
void CForwardingDCImpl::SetAxisOrientation(bool xLeftRight, bool yBottomUp) {
    target().SetAxisOrientation(xLeftRight, yBottomUp);
}
double CForwardingDCImpl::GetContentScaleFactor() const { return target().GetContentScaleFactor(); }
wxSize CForwardingDCImpl::FromDIP(const wxSize& sz) const { return target().FromDIP(sz); }
wxSize CForwardingDCImpl::ToDIP(const wxSize& sz) const { return target().ToDIP(sz); }

bool CForwardingDCImpl::DoFloodFill(wxCoord x, wxCoord y, const wxColour& col, wxFloodFillStyle style) {
    return target().DoFloodFill(x, y, col, style);
}
// The target paints the whole gradient itself, so its colours do not pass through SetPen or
// SetBrush of this object. The concentric fill behaves alike.
void CForwardingDCImpl::DoGradientFillLinear(const wxRect& rect, const wxColour& initialColour,
                                             const wxColour& destColour, wxDirection nDirection) {
    target().DoGradientFillLinear(rect, initialColour, destColour, nDirection);
}
void CForwardingDCImpl::DoGradientFillConcentric(const wxRect& rect, const wxColour& initialColour,
                                                 const wxColour& destColour, const wxPoint& circleCenter) {
    target().DoGradientFillConcentric(rect, initialColour, destColour, circleCenter);
}
bool CForwardingDCImpl::DoGetPixel(wxCoord x, wxCoord y, wxColour* col) const {
    return target().DoGetPixel(x, y, col);
}
void CForwardingDCImpl::DoDrawPoint(wxCoord x, wxCoord y) { target().DoDrawPoint(x, y); }
void CForwardingDCImpl::DoDrawLine(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2) {
    target().DoDrawLine(x1, y1, x2, y2);
}
void CForwardingDCImpl::DoDrawArc(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2, wxCoord xc, wxCoord yc) {
    target().DoDrawArc(x1, y1, x2, y2, xc, yc);
}
void CForwardingDCImpl::DoDrawCheckMark(wxCoord x, wxCoord y, wxCoord width, wxCoord height) {
    target().DoDrawCheckMark(x, y, width, height);
}
// Both angles are in degrees, counterclockwise from the three o'clock position.
void CForwardingDCImpl::DoDrawEllipticArc(wxCoord x, wxCoord y, wxCoord w, wxCoord h, double sa, double ea) {
    target().DoDrawEllipticArc(x, y, w, h, sa, ea);
}
void CForwardingDCImpl::DoDrawRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height) {
    target().DoDrawRectangle(x, y, width, height);
}
void CForwardingDCImpl::DoDrawRoundedRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height,
                                               double radius) {
    target().DoDrawRoundedRectangle(x, y, width, height, radius);
}
void CForwardingDCImpl::DoDrawEllipse(wxCoord x, wxCoord y, wxCoord width, wxCoord height) {
    target().DoDrawEllipse(x, y, width, height);
}
void CForwardingDCImpl::DoCrossHair(wxCoord x, wxCoord y) { target().DoCrossHair(x, y); }
// Icons do not pass through DoDrawBitmap of this object, so a derived class that changes bitmaps
// has to override this method too if icons are to change with them.
void CForwardingDCImpl::DoDrawIcon(const wxIcon& icon, wxCoord x, wxCoord y) { target().DoDrawIcon(icon, x, y); }
void CForwardingDCImpl::DoDrawBitmap(const wxBitmap& bmp, wxCoord x, wxCoord y, bool useMask) {
    target().DoDrawBitmap(bmp, x, y, useMask);
}
void CForwardingDCImpl::DoDrawText(const wxString& text, wxCoord x, wxCoord y) { target().DoDrawText(text, x, y); }
void CForwardingDCImpl::DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double angle) {
    target().DoDrawRotatedText(text, x, y, angle);
}

// The native implementations only know how to read from their own kind of DC, so a forwarding
// source is replaced by the DC that really holds the pixels.
bool CForwardingDCImpl::DoBlit(wxCoord xdest, wxCoord ydest, wxCoord width, wxCoord height, wxDC* source,
                               wxCoord xsrc, wxCoord ysrc, wxRasterOperationMode rop, bool useMask,
                               wxCoord xsrcMask, wxCoord ysrcMask) {
    // xsrc and ysrc need no conversion when the source is replaced, since a forwarding source
    // keeps its scale and origin in that same innermost DC. The destination still goes just one
    // layer down.
    return target().DoBlit(xdest, ydest, width, height, innermostTarget(source), xsrc, ysrc, rop, useMask, xsrcMask,
                           ysrcMask);
}
bool CForwardingDCImpl::DoStretchBlit(wxCoord xdest, wxCoord ydest, wxCoord dstWidth, wxCoord dstHeight,
                                      wxDC* source, wxCoord xsrc, wxCoord ysrc, wxCoord srcWidth, wxCoord srcHeight,
                                      wxRasterOperationMode rop, bool useMask, wxCoord xsrcMask, wxCoord ysrcMask) {
    // The source is unwrapped as in DoBlit; the target does the scaling, so a source width of 10
    // and a destination width of 20 doubles the picture.
    return target().DoStretchBlit(xdest, ydest, dstWidth, dstHeight, innermostTarget(source), xsrc, ysrc, srcWidth,
                                  srcHeight, rop, useMask, xsrcMask, ysrcMask);
}
wxBitmap CForwardingDCImpl::DoGetAsBitmap(const wxRect* subrect) const { return target().DoGetAsBitmap(subrect); }
void CForwardingDCImpl::DoDrawLines(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset) {
    target().DoDrawLines(n, points, xoffset, yoffset);
}
void CForwardingDCImpl::DoDrawPolygon(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                                      wxPolygonFillMode fillStyle) {
    target().DoDrawPolygon(n, points, xoffset, yoffset, fillStyle);
}
// count holds n entries and points holds the polygons one after another: n = 2 with counts 3 and 4
// needs 7 points.
void CForwardingDCImpl::DoDrawPolyPolygon(int n, const int count[], const wxPoint points[], wxCoord xoffset,
                                          wxCoord yoffset, wxPolygonFillMode fillStyle) {
    target().DoDrawPolyPolygon(n, count, points, xoffset, yoffset, fillStyle);
}
#if wxUSE_SPLINES
void CForwardingDCImpl::DoDrawSpline(const wxPointList* points) { target().DoDrawSpline(points); }
#endif
const wxBitmap& CForwardingDCImpl::GetSelectedBitmap() const {
    // target() gives a non-const implementation even in a const method, so the cast is what
    // selects the const overload.
    return static_cast<const wxDCImpl&>(target()).GetSelectedBitmap();
}
wxBitmap& CForwardingDCImpl::GetSelectedBitmap() { return target().GetSelectedBitmap(); }
wxRect CForwardingDCImpl::GetPaperRect() const { return target().GetPaperRect(); }
int CForwardingDCImpl::GetResolution() const { return target().GetResolution(); }
#if wxUSE_GRAPHICS_CONTEXT
// Drawing on this context goes past the methods here, so changes made by a derived class do not
// reach it; createEffectGraphicsContext exists to apply the mask mode there.
wxGraphicsContext* CForwardingDCImpl::GetGraphicsContext() const { return target().GetGraphicsContext(); }
void CForwardingDCImpl::SetGraphicsContext(wxGraphicsContext* ctx) { target().SetGraphicsContext(ctx); }
#endif

}  // namespace graphics
