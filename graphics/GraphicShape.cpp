/*
 * Draws one figure from a shape type, a pen, a brush or gradient and an optional free-form
 * outline, and carries these properties to and from XML. The shape type is an index into one name
 * table, which serves the XML names, the display names and the range check. Painting first puts
 * turn and mirroring into the context's transform and then draws in the unturned device box, so no
 * figure needs rotation code of its own. Free-form points come from the outline's own document and
 * are scaled from its bounding box.
 */
#include "graphics/GraphicShape.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Cast.h"
#include "graphics/EffectDC.h"
#include "graphics/Helpers.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

struct SShapeName {
    const char* xmlName;
    const char* displayKey;
    const char* displayText;
};

// The position in the table is the EShapeType value, so the order must match the enum. The first
// column is written to documents; changing it would make shapes saved earlier fail to load.
const SShapeName kShapeNames[] = {
    {"rectangle", "CGraphicShape.ShapeType.Rectangle", "Rectangle"},
    {"rounded-rectangle", "CGraphicShape.ShapeType.RoundedRectangle", "Rounded Rectangle"},
    {"ellipse", "CGraphicShape.ShapeType.Ellipse", "Ellipse"},
    {"free-form", "CGraphicShape.ShapeType.FreeForm", "Free form"},
};

// setShapeType stores its value unchecked, so a number outside the table is first noticed here,
// when the type is named or written.
const SShapeName& shapeName(int type) {
    if (type < 0 || type >= int(std::size(kShapeNames))) throw wxutil::CWXError("ShapeTypeToXml. Unknwown type");
    return kShapeNames[type];
}

// An outline without width or height cannot be stretched over a box.
bool hasExtent(const CRect2D& box) { return std::fabs(box.width) > 1e-12 && std::fabs(box.height) > 1e-12; }

}  // namespace

wxString shapeTypeToXml(int type) { return shapeName(type).xmlName; }

wxString shapeTypeDisplayName(int type) {
    const SShapeName& name = shapeName(type);
    return peru::localizeToWx(name.displayKey, name.displayText);
}

// Returns the table index, so "Ellipse" and "ellipse" both give 2. An empty name matches no entry
// and raises; readXml filters it out beforehand.
int shapeTypeFromXml(const wxString& name) {
    for (int type = 0; type < int(std::size(kShapeNames)); ++type) {
        if (name.IsSameAs(kShapeNames[type].xmlName, false)) return type;
    }
    throw wxutil::CWXError("ShapeTypeFromXml. Unknwown type:" + name);
}

// The flags are added to the base class's, so the new-element flag stays set.
CGraphicShape::CGraphicShape() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH) {
    m_nFlags |= kGraphicFlagSelectable | kGraphicFlagEditable;
}

CGraphicShape::CGraphicShape(const CRect2D& box, const wxPen& pen, const wxBrush& brush) : CGraphicShape() {
    setSize(box.getSize());
    setCenter(box.getCenter());
    m_pen = pen;
    m_brush = brush;
}

CGraphicShape::~CGraphicShape() = default;

wxString CGraphicShape::getDisplayName() const {
    if (!m_sName.empty()) return m_sName;
    if (m_nShapeType == kShapeFreeForm && m_pFreeForm) return m_pFreeForm->getDisplayName();
    return shapeTypeDisplayName(m_nShapeType);
}

void CGraphicShape::paint(const CPaintInfo& info) {
    CRect2D box;
    box.setCenterAndSize(m_center.x, m_center.y, m_size.x, m_size.y);
    // The box is mapped without its rotation, because the matrix below turns it; using the turned
    // outline here would apply the angle twice.
    const CRect2D r = transformRect(info.m_matrix, box);
    const CVector2D c = transformPolygon(info.m_matrix, getRotatedOutline()).getBoundingRect().getCenter();

    std::unique_ptr<CEffectGCDC> dc = newEffectGCDC(*info.m_pDC);
    if (!dc) return;
    const peru::P<TEffectGraphicsContext> gc = createEffectGraphicsContext(*dc);
    wxGraphicsMatrix matrix = gc->getTransform();
    // Read from the last step up: centre to the origin, mirror, turn, and back, so that the figure
    // turns about its own middle.
    matrix.Translate(c.x, c.y);
    if (std::fabs(m_dRotation) > 0.001) matrix.Rotate(degreesToRadians(m_dRotation));
    matrix.Scale(m_bMirrorY ? -1 : 1, m_bMirrorX ? -1 : 1);
    matrix.Translate(-c.x, -c.y);
    gc->setTransform(matrix);

    gc->setPen(m_pen);
    // A valid gradient takes the place of the brush. Both ends share the same y, so the colours
    // run from left to right, and the transform turns them along with the figure.
    if (m_gradient.valid) {
        gc->getContext()->SetBrush(
            gc->createLinearGradientBrush(r.left, r.top, r.right(), r.top, m_gradient.start, m_gradient.end));
    } else {
        gc->setBrush(m_brush);
    }

    switch (m_nShapeType) {
    case kShapeRectangle:
        gc->drawRectangle(r.left, r.top, r.width, r.height);
        break;
    case kShapeRoundedRectangle: {
        // The radius is kept in document units and scaled by the mean of both axis scales: 5 at
        // scales 2 and 4 gives 15. It is then capped at half the shorter side, so a 30 x 12 box
        // allows at most 6 and the corner arcs cannot overlap.
        double radius = m_dCornerRadius * (getMatrixScaleX(info.m_matrix) + getMatrixScaleY(info.m_matrix)) / 2;
        if (radius > r.width / 2 || radius > r.height / 2) radius = std::min(r.width / 2, r.height / 2);
        gc->drawRoundedRectangle(r.left, r.top, r.width, r.height, radius);
        break;
    }
    case kShapeEllipse:
        gc->drawEllipse(r.left, r.top, r.width, r.height);
        break;
    case kShapeFreeForm: {
        if (!m_pFreeForm) break;
        const peru::P<CGraphicContainer> document = m_pFreeForm->getDocument();
        const CRect2D outline = document->getBoundingBox();
        // This keeps the divisions below from running into a zero width or height.
        if (!hasExtent(outline)) break;
        const double fx = r.width / outline.width, fy = r.height / outline.height;
        wxGraphicsPath path = gc->createPath();
        bool first = true;
        for (const CVector2D& p : getFreeFormPoints(*document)) {
            // Maps the outline's bounding box onto the device box. With an outline from 10 with
            // width 20 and a box from 100 with width 60, the factor is 3 and a point at 15 lands
            // at 115.
            const double x = (p.x - outline.left) * fx + r.left, y = (p.y - outline.top) * fy + r.top;
            if (first)
                path.MoveToPoint(x, y);
            else
                path.AddLineToPoint(x, y);
            first = false;
        }
        // With no points there is nothing to draw. The odd-even rule leaves areas enclosed twice
        // unfilled, so an inner loop shows as a hole.
        if (!first) gc->getContext()->DrawPath(path, wxODDEVEN_RULE);
        break;
    }
    default:
        break;
    }
    gc->getContext()->Flush();
}

void CGraphicShape::getFreeFormOutline(std::vector<CVector2D>& points) const {
    // Cleared before the early returns, so a caller never keeps points from an earlier call.
    points.clear();
    if (m_nShapeType != kShapeFreeForm || !m_pFreeForm) return;
    const peru::P<CGraphicContainer> document = m_pFreeForm->getDocument();
    const CRect2D outline = document->getBoundingBox();
    if (!hasExtent(outline)) return;
    const double fx = m_size.x / outline.width, fy = m_size.y / outline.height;
    for (const CVector2D& p : getFreeFormPoints(*document)) points.push_back({p.x * fx + m_center.x, p.y * fy + m_center.y});
}

void CGraphicShape::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    const CGraphicShape* source = peru::tryCast<const CGraphicShape>(other);
    if (!source || source == this) return;
    m_pen = source->m_pen;
    m_brush = source->m_brush;
    m_gradient = source->m_gradient;
    m_nShapeType = source->m_nShapeType;
    m_dCornerRadius = source->m_dCornerRadius;
    // Both elements now point to the same outline object, so a change made inside it shows in
    // both.
    m_pFreeForm = source->m_pFreeForm;
}

void CGraphicShape::writeXml(wxXmlNode* node, IResourceOutputStore* store) const {
    CGraphicElement::writeXml(node, store);
    writeGradientNode(node, "gradient", m_gradient);
    setAttributeString(node, "shape", shapeTypeToXml(m_nShapeType));
    writeBrushNode(node, "brush", m_brush);
    writePenNode(node, "pen", m_pen);
    setAttributeDouble(node, "corner-radius", m_dCornerRadius);
    // The outline is written whenever one is set, even if another shape type is showing, so
    // switching back after loading still finds it.
    if (m_pFreeForm) m_pFreeForm->writeXml(addXmlChild(node, "free-form"), store);
}

void CGraphicShape::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    readGradientNode(node, "gradient", m_gradient);
    wxString shape;
    // A missing or empty attribute keeps the current type. An unknown name raises here, after the
    // common part and gradient were read but before brush, pen, radius and outline.
    if (getAttributeString(node, "shape", shape) && !shape.empty()) m_nShapeType = shapeTypeFromXml(shape);
    readBrushNode(node, "brush", m_brush);
    readPenNode(node, "pen", m_pen);
    double radius = 0;
    if (readAttributeDouble(node, "corner-radius", radius)) m_dCornerRadius = radius;
    if (const wxXmlNode* freeFormNode = findChildElementNoCase(node, "free-form")) {
        wxString name;
        getAttributeString(freeFormNode, "name", name);
        // The name selects which outline to create, so a child without one is skipped and the
        // current outline stays. If create gives null, the element is left without an outline.
        if (!name.empty()) {
            m_pFreeForm = CFreeFormManager::getInstance()->create(name);
            if (m_pFreeForm) m_pFreeForm->readXml(freeFormNode, store);
        }
    }
}

peru::P<CGraphicElement> newGraphicShape() { return peru::makeObject<CGraphicShape>(); }

}  // namespace graphics
