// A wx DC implementation that hands every call to another DC.
//
// wx 3.2 drawing calls on wxDC are not virtual: they go to the DC's wxDCImpl. A DC that wants
// to change what drawing does therefore brings its own wxDCImpl, and this one passes each
// primitive, attribute and coordinate mapping on to the target DC unchanged. Derived
// implementations override the calls they change.
#pragma once

#include <wx/dc.h>

namespace graphics {

// Drawing state lives in the target rather than here: a pen or clip set through the owner is set
// on the target and stays there when the forwarding DC is gone. The overrides sit where wxDC hands
// a call to its implementation. Once a call is passed on, the target finishes it with its own
// methods and does not come back here, so a derived class that changes one primitive must also
// look at the composite calls that can draw or measure the same thing.
class CForwardingDCImpl : public wxDCImpl {
public:
    // owner is the wxDC this implementation belongs to; target is borrowed and must outlive it.
    CForwardingDCImpl(wxDC* owner, wxDC& target);
    ~CForwardingDCImpl() override;

    // Gives the immediate target, which may itself be a forwarding DC; innermostTarget is the one
    // that looks through a chain of them. The reference is mutable even from a const object,
    // because drawing changes the target and not this object.
    wxDC& getTarget() const { return m_target; }

    // The DC that finally receives the drawing: dc itself unless it forwards.
    static wxDC* innermostTarget(wxDC* dc);

    // State, size and resolution queries have to describe the target, since this object has no
    // device of its own to report on.
    bool IsOk() const override;
    bool CanDrawBitmap() const override;
    bool CanGetTextExtent() const override;
    void* GetCairoContext() const override;
    void* GetHandle() const override;
    void DoGetSize(int* width, int* height) const override;
    void DoGetSizeMM(int* width, int* height) const override;
    int GetDepth() const override;
    wxSize GetPPI() const override;
    void SetLayoutDirection(wxLayoutDirection dir) override;
    wxLayoutDirection GetLayoutDirection() const override;
    void Flush() override;

    // The pair forms are virtuals separate from the per-axis ones further down. Under a rotating
    // transform matrix the new x depends on both x and y, so a pair cannot be converted one axis
    // at a time. A derived class that changes the mapping has to keep both sets in agreement.
    wxPoint DeviceToLogical(wxCoord x, wxCoord y) const override;
    wxPoint LogicalToDevice(wxCoord x, wxCoord y) const override;
    wxSize DeviceToLogicalRel(int x, int y) const override;
    wxSize LogicalToDeviceRel(int x, int y) const override;
    void CalcBoundingBox(wxCoord x, wxCoord y) override;

    // Setters and getters must stay matched in derived classes. Helpers such as wxDCPenChanger
    // read the current pen and set it again later: if SetPen doubled the width and GetPen returned
    // the doubled pen, a pen of width 2 would become 4, and 8 after the restore.
    void SetFont(const wxFont& font) override;
    // Returned by reference, so the font has to be an object that lives on after the call, such as
    // the one the target holds; a temporary would dangle. The same holds for the pen, brush and
    // colour getters.
    const wxFont& GetFont() const override;
    void SetPen(const wxPen& pen) override;
    const wxPen& GetPen() const override;
    void SetBrush(const wxBrush& brush) override;
    const wxBrush& GetBrush() const override;
    void SetBackground(const wxBrush& brush) override;
    const wxBrush& GetBackground() const override;
    void SetBackgroundMode(int mode) override;
    int GetBackgroundMode() const override;
    void SetTextForeground(const wxColour& colour) override;
    const wxColour& GetTextForeground() const override;
    void SetTextBackground(const wxColour& colour) override;
    const wxColour& GetTextBackground() const override;
#if wxUSE_PALETTE
    // The guard matches the one in wx: without wxUSE_PALETTE the base has no such virtual and
    // override would not compile.
    void SetPalette(const wxPalette& palette) override;
#endif
    void SetLogicalFunction(wxRasterOperationMode function) override;
    wxRasterOperationMode GetLogicalFunction() const override;

    // Character size depends on the selected font, so it has to be measured by the same DC that
    // SetFont reached.
    wxCoord GetCharHeight() const override;
    wxCoord GetCharWidth() const override;
    void DoGetFontMetrics(int* height, int* ascent, int* descent, int* internalLeading, int* externalLeading,
                          int* averageWidth) const override;
    // Default arguments are taken from the static type of the call, not from the override that
    // runs, so they are repeated here to match the base. A null font means the current one.
    void DoGetTextExtent(const wxString& string, wxCoord* x, wxCoord* y, wxCoord* descent = nullptr,
                         wxCoord* externalLeading = nullptr, const wxFont* theFont = nullptr) const override;
    // Overriding DoGetTextExtent alone does not change this result when the call is forwarded
    // whole, because the target then measures the separate lines itself.
    void GetMultiLineTextExtent(const wxString& string, wxCoord* width, wxCoord* height,
                                wxCoord* heightLine = nullptr, const wxFont* font = nullptr) const override;
    bool DoGetPartialTextExtents(const wxString& text, wxArrayInt& widths) const override;

    void Clear() override;
    // Takes logical units, while the region in the next method is in device units. A derived class
    // that shifts logical coordinates must not apply the same shift to both.
    void DoSetClippingRegion(wxCoord x, wxCoord y, wxCoord w, wxCoord h) override;
    void DoSetDeviceClippingRegion(const wxRegion& region) override;
    bool DoGetClippingRect(wxRect& rect) const override;
    void DestroyClippingRegion() override;

    wxCoord DeviceToLogicalX(wxCoord x) const override;
    wxCoord DeviceToLogicalY(wxCoord y) const override;
    // The Rel forms convert distances: they apply the scale but no origin. With a user scale of 2
    // and a device origin of 10, logical x 5 is device x 20, while a width of 5 is 10.
    wxCoord DeviceToLogicalXRel(wxCoord x) const override;
    wxCoord DeviceToLogicalYRel(wxCoord y) const override;
    wxCoord LogicalToDeviceX(wxCoord x) const override;
    wxCoord LogicalToDeviceY(wxCoord y) const override;
    wxCoord LogicalToDeviceXRel(wxCoord x) const override;
    wxCoord LogicalToDeviceYRel(wxCoord y) const override;
    void SetMapMode(wxMappingMode mode) override;
    wxMappingMode GetMapMode() const override;
    // The scale and the origins belong to the target too, so code that draws on the target
    // directly sees the change until it is set back.
    void SetUserScale(double x, double y) override;
    void GetUserScale(double* x, double* y) const override;
    void SetLogicalScale(double x, double y) override;
    void GetLogicalScale(double* x, double* y) const override;
    void SetLogicalOrigin(wxCoord x, wxCoord y) override;
    void DoGetLogicalOrigin(wxCoord* x, wxCoord* y) const override;
    void SetDeviceOrigin(wxCoord x, wxCoord y) override;
    void DoGetDeviceOrigin(wxCoord* x, wxCoord* y) const override;
#if wxUSE_DC_TRANSFORM_MATRIX
    // Callers ask this before setting a matrix, as not every wx DC supports one; the answer must
    // come from the DC that will apply it.
    bool CanUseTransformMatrix() const override;
    bool SetTransformMatrix(const wxAffineMatrix2D& matrix) override;
    wxAffineMatrix2D GetTransformMatrix() const override;
    void ResetTransformMatrix() override;
#endif
    // This offset is added to the one from SetDeviceOrigin and does not replace it.
    void SetDeviceLocalOrigin(wxCoord x, wxCoord y) override;
    void SetAxisOrientation(bool xLeftRight, bool yBottomUp) override;
    double GetContentScaleFactor() const override;
    wxSize FromDIP(const wxSize& sz) const override;
    wxSize ToDIP(const wxSize& sz) const override;

    bool DoFloodFill(wxCoord x, wxCoord y, const wxColour& col, wxFloodFillStyle style = wxFLOOD_SURFACE) override;
    void DoGradientFillLinear(const wxRect& rect, const wxColour& initialColour, const wxColour& destColour,
                              wxDirection nDirection = wxEAST) override;
    void DoGradientFillConcentric(const wxRect& rect, const wxColour& initialColour, const wxColour& destColour,
                                  const wxPoint& circleCenter) override;
    bool DoGetPixel(wxCoord x, wxCoord y, wxColour* col) const override;
    void DoDrawPoint(wxCoord x, wxCoord y) override;
    void DoDrawLine(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2) override;
    void DoDrawArc(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2, wxCoord xc, wxCoord yc) override;
    void DoDrawCheckMark(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override;
    void DoDrawEllipticArc(wxCoord x, wxCoord y, wxCoord w, wxCoord h, double sa, double ea) override;
    void DoDrawRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override;
    void DoDrawRoundedRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height, double radius) override;
    void DoDrawEllipse(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override;
    void DoCrossHair(wxCoord x, wxCoord y) override;
    void DoDrawIcon(const wxIcon& icon, wxCoord x, wxCoord y) override;
    void DoDrawBitmap(const wxBitmap& bmp, wxCoord x, wxCoord y, bool useMask = false) override;
    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override;
    void DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double angle) override;
    // source may itself be a forwarding DC, whereas native wx blits look for a source
    // implementation of their own kind; innermostTarget finds the DC behind it. Mask coordinates
    // left at wxDefaultCoord mean that xsrc and ysrc serve for the mask as well.
    bool DoBlit(wxCoord xdest, wxCoord ydest, wxCoord width, wxCoord height, wxDC* source, wxCoord xsrc,
                wxCoord ysrc, wxRasterOperationMode rop = wxCOPY, bool useMask = false,
                wxCoord xsrcMask = wxDefaultCoord, wxCoord ysrcMask = wxDefaultCoord) override;
    bool DoStretchBlit(wxCoord xdest, wxCoord ydest, wxCoord dstWidth, wxCoord dstHeight, wxDC* source,
                       wxCoord xsrc, wxCoord ysrc, wxCoord srcWidth, wxCoord srcHeight,
                       wxRasterOperationMode rop = wxCOPY, bool useMask = false,
                       wxCoord xsrcMask = wxDefaultCoord, wxCoord ysrcMask = wxDefaultCoord) override;
    wxBitmap DoGetAsBitmap(const wxRect* subrect) const override;
    // The offset is added to each point: (3, 4) with offset (10, 20) is drawn at (13, 24). The
    // array is borrowed for the call.
    void DoDrawLines(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset) override;
    void DoDrawPolygon(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                       wxPolygonFillMode fillStyle = wxODDEVEN_RULE) override;
    // points holds the polygons one after another and count their sizes: n = 2 with counts 3 and 4
    // needs seven points.
    void DoDrawPolyPolygon(int n, const int count[], const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                           wxPolygonFillMode fillStyle) override;
#if wxUSE_SPLINES
    // The target breaks the curve up itself, so its segments do not pass through a DoDrawLines
    // override of a derived class.
    void DoDrawSpline(const wxPointList* points) override;
#endif
    const wxBitmap& GetSelectedBitmap() const override;
    wxBitmap& GetSelectedBitmap() override;
    wxRect GetPaperRect() const override;
    int GetResolution() const override;
#if wxUSE_GRAPHICS_CONTEXT
    // Whatever is drawn straight on the returned context bypasses the drawing overrides of this
    // class and those derived from it.
    wxGraphicsContext* GetGraphicsContext() const override;
    void SetGraphicsContext(wxGraphicsContext* ctx) override;
#endif

protected:
    // Looks the implementation up on each call instead of keeping a pointer to it. It is
    // dereferenced unchecked, so the target DC must have one.
    wxDCImpl& target() const { return *m_target.GetImpl(); }

private:
    // Being a reference, it is fixed at construction, which also rules out assigning one of these
    // objects to another.
    wxDC& m_target;
};

}  // namespace graphics
