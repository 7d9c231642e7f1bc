// A filled and outlined figure inside the element box: rectangle, rounded rectangle, ellipse,
// or a free-form outline from the registry stretched over the box. Painted anti-aliased
// through a graphics context, turned and mirrored with the element, with a plain or a
// left-to-right gradient fill.
#pragma once

#include <vector>

#include <wx/brush.h>
#include <wx/pen.h>

#include "graphics/FreeForm.h"
#include "graphics/GraphicElement.h"

namespace graphics {

enum EShapeType { kShapeRectangle = 0, kShapeRoundedRectangle = 1, kShapeEllipse = 2, kShapeFreeForm = 3 };

class CGraphicShape : public CGraphicElement {
public:
    CGraphicShape();
    CGraphicShape(const CRect2D& box, const wxPen& pen, const wxBrush& brush);
    ~CGraphicShape() override;

    // The name, else the outline's name for a free form, else the shape type's.
    wxString getDisplayName() const override;
    void paint(const CPaintInfo& info) override;
    // A free-form outline is shared with the source, not copied.
    void assign(const peru::IBase* other) override;
    void writeXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    // Raises wxutil::CWXError for an unknown shape name.
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicShape; }
    wxString getCustomTypeName() const override { return wxString(); }

    // Plain stores: no listener is told.
    int getShapeType() const { return m_nShapeType; }
    void setShapeType(int type) { m_nShapeType = type; }
    wxPen getPen() const { return m_pen; }
    void setPen(const wxPen& pen) { m_pen = pen; }
    wxBrush getBrush() const { return m_brush; }
    void setBrush(const wxBrush& brush) { m_brush = brush; }
    CGradient getGradient() const { return m_gradient; }
    void setGradient(const CGradient& gradient) { m_gradient = gradient; }
    double getCornerRadius() const { return m_dCornerRadius; }
    void setCornerRadius(double radius) { m_dCornerRadius = radius; }
    peru::P<CFreeForm> getFreeForm() const { return m_pFreeForm; }
    // Null clears.
    void setFreeForm(const peru::P<CFreeForm>& freeForm) { m_pFreeForm = freeForm; }
    // The outline's points in the element's unrotated coordinates; empty unless a free form
    // is shown, or when its outline has no width or height.
    void getFreeFormOutline(std::vector<CVector2D>& points) const;

private:
    wxPen m_pen;
    wxBrush m_brush;
    CGradient m_gradient;
    int m_nShapeType = kShapeRectangle;
    double m_dCornerRadius = 5.0;
    peru::P<CFreeForm> m_pFreeForm;
};

peru::P<CGraphicElement> newGraphicShape();

// Raise wxutil::CWXError for a type outside 0 .. 3.
wxString shapeTypeToXml(int type);
wxString shapeTypeDisplayName(int type);
// Ignoring case; raises wxutil::CWXError for any other name.
int shapeTypeFromXml(const wxString& name);

}  // namespace graphics
