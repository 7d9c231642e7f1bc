/*
 * Implements the geometry, options, change reports, tags, groups and XML form shared by the
 * graphic elements, and the table that turns type ids into XML names, display names and new
 * objects. An element is stored as a centre, an unrotated size and a rotation, from which its
 * bounding rectangle, outlines and hit tests are derived. Setters of centre, size, rotation and
 * visibility tell the listeners, while setOption, setFlags and readXml change fields silently. New
 * elements come from createGraphicElement, which asks the table first and the registered factory
 * only for names the table lacks.
 */
#include "graphics/GraphicElement.h"

#include <algorithm>
#include <cmath>

#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Cast.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/SimpleElements.h"
#include "graphics/Helpers.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

// Drops the fraction and brings the angle into 0 to 360, both ends included. 725.9 becomes 5, 720
// becomes 360, -90 becomes 270 and -360 becomes 0; NaN and infinity become 0.
double normaliseRotation(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    const double whole = std::trunc(degrees);
    if (whole > 360) {
        // A whole multiple of 360 above it stays 360, as 360 itself does.
        const double rest = std::fmod(whole, 360.0);
        return rest == 0 ? 360.0 : rest;
    }
    if (whole < 0) {
        const double rest = std::fmod(whole, 360.0);
        return rest < 0 ? rest + 360.0 : 0.0;
    }
    return whole + 0.0;  // no negative zero
}

// The fraction is cut off before the test, so 90.5 counts as a multiple of 90.
bool isWholeMultipleOf(double value, double step) { return std::fmod(std::trunc(value), step) == 0; }

// Tags become element names; one that is no XML name would make the whole
// document unreadable, so it is not written.
bool isNameStart(wxUniChar::value_type c) {
    // These are the ranges XML allows at the start of a name, without the colon, which XML keeps
    // for namespace prefixes.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(wxUniChar::value_type c) {
    // Digits, hyphen and dot may only follow the first character: "a2" is a name, "2a" is not.
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isXmlName(const wxString& text) {
    // The test for empty text must come first, since text[0] and begin() + 1 need at least one
    // character.
    if (text.empty() || !isNameStart(text[0].GetValue())) return false;
    return std::all_of(text.begin() + 1, text.end(), [](wxUniChar c) { return isNameChar(c.GetValue()); });
}

using ElementMaker = peru::P<CGraphicElement> (*)();

// One row of the type table. The type id is not stored in it, because the row's position in kTypes
// is the id.
struct SGraphicType {
    const char* xmlName;
    // Null: "Unknown" as it stands.
    const char* displayKey;
    const char* displayText;
    // False for the ids no element is made of.
    bool makeable;
    // Null for the ids no element is made of.
    ElementMaker maker;
};

// The order is fixed: GraphicTypeToXml indexes by the id that getType returns, and
// GraphicTypeFromXml returns the position, so "circle" is 8 and "rectangle" is 10. A row put in
// the middle would shift the ids after it away from their constants. The XML names are written to
// documents, so renaming one makes older documents lose those elements on reading.
const SGraphicType kTypes[] = {
    {"base", nullptr, "Unknown", false, nullptr},
    {"paper", "graphics.GraphicElementType.Paper", "Paper", true, &newGraphicPaper},
    {"image", "graphics.GraphicElementType.Image", "Image", true, &newGraphicImage},
    {"text", "graphics.GraphicElementType.Text", "Text", true, &newGraphicText},
    {"text-circle", "graphics.GraphicElementType.TextCircle", "Circular Text", true, &newGraphicTextCircle},
    {"table", "graphics.GraphicElementType.Table", "Table", true, &newGraphicTable},
    {"line", "graphics.GraphicElementType.Line", "Line", true, &newGraphicLine},
    {"point", "graphics.GraphicElementType.Point", "Point", true, &newGraphicPoint},
    {"circle", "graphics.GraphicElementType.Circle", "Circle", true, &newGraphicCircle},
    {"handle", nullptr, "Unknown", false, nullptr},
    {"rectangle", nullptr, "Unknown", true, &newGraphicRectangle},
    {"shape", "graphics.GraphicElementType.Shape", "Shape", true, &newGraphicShape},
    {"arrow", nullptr, "Unknown", true, &newGraphicArrow},
    {"dimension", "graphics.GraphicElementType.Dimension", "Dimension", true, &newGraphicDimension},
    {"custom", nullptr, "Unknown", false, nullptr},
    {"dummy", nullptr, "Unknown", true, &newGraphicDummy},
};
constexpr int kTypeCount = int(std::size(kTypes));

peru::P<IGraphicElementFactory>& elementFactory() {
    // Created on first use, so it is ready even when called during static initialisation, and null
    // until a factory is set. The reference returned lets setGraphicElementFactory assign to it.
    static peru::P<IGraphicElementFactory> factory;
    return factory;
}

peru::P<IContentIdProvider>& contentIdProvider() {
    static peru::P<IContentIdProvider> provider;
    return provider;
}

}  // namespace

// --- CGraphicBase ---

CGraphicBase::CGraphicBase() = default;
CGraphicBase::~CGraphicBase() = default;

wxString CGraphicBase::getName() const { return m_sName; }
wxString CGraphicBase::getDisplayName() const { return m_sName; }

// The box goes through getSize everywhere: a table computes its width.
CVector2D CGraphicBase::getPosition() const { return m_center.subtract(getSize().scale(0.5)); }

void CGraphicBase::setPosition(double x, double y) {
    const CVector2D size = getSize();
    // The position is the upper left corner of the unrotated box, but the centre is what is
    // stored. A 40x20 element placed at (10,10) gets the centre (30,20).
    setCenter({x + size.x / 2, y + size.y / 2});
}

CVector2D CGraphicBase::getCenter() const { return m_center; }

void CGraphicBase::setCenter(const CVector2D& center) {
    m_center = center;
    notifyChanged();
}

CVector2D CGraphicBase::getSize() const { return m_size; }

void CGraphicBase::setSize(const CVector2D& size) {
    m_size = size;
    notifyChanged();
}

// Chooses the unrotated size whose rotated extent should match wantedExtent; rotation and centre
// stay as they are. Off the axes a rotated box cannot take on every extent, so the result is exact
// when both directions scale alike and otherwise an approximation.
void CGraphicBase::transform(const CVector2D& wantedExtent) {
    const double angle = degreesToRadians(m_dRotation);
    CVector2D size;
    if (!isRotatedOffAxis()) {
        // At a multiple of 90 degrees, turning the extent back gives the size directly: 100x50
        // wanted at 90 degrees means a size of 50x100. The absolute values remove the signs the
        // turn brings in.
        const CVector2D turned = transformPoint(makeRotationMatrix(-angle), wantedExtent);
        size = {std::fabs(turned.x), std::fabs(turned.y)};
    } else {
        // The current box is scaled by the ratio of wanted to present extent, and the sides of the
        // result are measured. A 10x10 box at 45 degrees spans about 14.1 each way; asking for
        // 28.3 each way scales by 2 and gives 20x20.
        const CVector2D extent = getRotatedSize();
        CMatrix matrix;
        multiplyMatrices(matrix, makeRotationMatrix(angle),
                         makeScaleMatrix(wantedExtent.x / extent.x, wantedExtent.y / extent.y));
        CPolygon box;
        const CVector2D current = getSize();
        box.setFromCenterAndSize(0, 0, current.x, current.y);
        const CPolygon turned = transformPolygon(matrix, box);
        // The side from point 2 to point 3 is the width and that from 3 to 0 the height, so this
        // depends on the corner order of setFromCenterAndSize.
        size = {turned.getPoint(2).subtract(turned.getPoint(3)).length(),
                turned.getPoint(3).subtract(turned.getPoint(0)).length()};
        // Also catches the box without extent, whose scale is no number.
        if (!(size.x >= 1)) size.x = 1;
        if (!(size.y >= 1)) size.y = 1;
    }
    setSize(size);
}

CVector2D CGraphicBase::getRotatedSize() const {
    const double angle = degreesToRadians(m_dRotation);
    const double c = std::cos(angle), s = std::sin(angle);
    const CVector2D size = getSize();
    const double w = size.x, h = size.y;
    // Each side adds its projection on the axis, with absolute values so the quadrant does not
    // matter. A 40x20 box at 30 degrees spans about 44.6 by 37.3, and at 90 degrees 20 by 40.
    return {std::fabs(w * c) + std::fabs(h * s), std::fabs(h * c) + std::fabs(w * s)};
}

void CGraphicBase::setRotation(double degrees) {
    m_dRotation = normaliseRotation(degrees);
    notifyChanged();
}

double CGraphicBase::getRotation() const { return m_dRotation; }

// Tells no listener, so a caller that needs the change reported must call notifyChanged itself, as
// setVisible does. An unknown index is ignored here and read as false by getOption.
void CGraphicBase::setOption(int index, bool value) {
    switch (index) {
    case kOptionMirrorX:
        m_bMirrorX = value;
        break;
    case kOptionMirrorY:
        m_bMirrorY = value;
        break;
    case kOptionVisible:
        m_bVisible = value;
        break;
    default:
        break;
    }
}

bool CGraphicBase::getOption(int index) const {
    switch (index) {
    case kOptionMirrorX:
        return m_bMirrorX;
    case kOptionMirrorY:
        return m_bMirrorY;
    case kOptionVisible:
        return m_bVisible;
    default:
        return false;
    }
}

CRect2D CGraphicBase::getBoundingRect() const {
    const CVector2D extent = getRotatedSize();
    CRect2D rect;
    rect.setCenterAndSize(m_center.x, m_center.y, extent.x, extent.y);
    return rect;
}

CPolygon CGraphicBase::getOutline() const {
    // This is the upright rectangle around the rotated element; getRotatedOutline gives the turned
    // box itself.
    const CRect2D rect = getBoundingRect();
    CPolygon outline;
    outline.setFromRect(rect.left, rect.top, rect.width, rect.height);
    return outline;
}

CPolygon CGraphicBase::getRotatedOutline() const {
    CPolygon box;
    const CVector2D size = getSize();
    box.setFromCenterAndSize(0, 0, size.x, size.y);
    // The rotation matrix turns about the origin, so the box is built there, turned, and only then
    // moved to the centre.
    CPolygon outline = transformPolygon(makeRotationMatrix(degreesToRadians(m_dRotation)), box);
    outline.offset(m_center.x, m_center.y);
    return outline;
}

void CGraphicBase::paint(const CPaintInfo&) {}

void CGraphicBase::setFlags(int flags) { m_nFlags = flags; }
int CGraphicBase::getFlags() const { return m_nFlags; }
int CGraphicBase::getHandleId() const { return -1; }
bool CGraphicBase::isEmpty() const { return false; }

void CGraphicBase::transformBounds(const CMatrix& matrix) {
    // Only the upright bounding rectangle is mapped, and centre and size are fitted to the result.
    // The element's own rotation does not change, even when the matrix contains one. Listeners are
    // told once for the centre and again for the size.
    const CRect2D rect = transformRect(matrix, getBoundingRect());
    setCenter(rect.getCenter());
    transform(rect.getSize());
}

wxString CGraphicBase::getHintText() const { return wxString(); }

void CGraphicBase::notifyChanged() {
    // A listener may add or remove listeners while it is told.
    for (size_t i = 0; i < m_listeners.size(); ++i) m_listeners[i]->onGraphicChanged(this);
}

// No check for duplicates: a listener added twice is told twice, while removeListener takes out
// all its entries at once.
void CGraphicBase::addListener(IGraphicListener* listener) { m_listeners.push_back(listener); }

void CGraphicBase::removeListener(IGraphicListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool CGraphicBase::hasListener(const IGraphicListener* listener) const {
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void CGraphicBase::setVisible(bool visible) {
    setOption(kOptionVisible, visible);
    notifyChanged();
}

bool CGraphicBase::isRotatedOffAxis() const { return !isWholeMultipleOf(m_dRotation, 90); }

// --- CGraphicElement ---

CGraphicElement::CGraphicElement() = default;
CGraphicElement::~CGraphicElement() = default;

wxString CGraphicElement::getDisplayName() const {
    return m_sName.empty() ? graphicTypeDisplayName(getType()) : m_sName;
}

wxString CGraphicElement::getHintText() const {
    // A hint set explicitly wins; the default prompt appears only for an empty element that
    // carries the flag.
    if (m_sHintText.empty() && hasFlag32() && isEmpty()) {
        return peru::localizeToWx("graphics.CGraphicElement.ClickToEdit", "Double click to edit");
    }
    return m_sHintText;
}

bool CGraphicElement::hitTest(int x, int y) const {
    // Turns the point back about the centre and tests it against the unrotated box. For a 40x10
    // element centred on the origin at 90 degrees, the point (0,15) lands on the long axis, 15
    // from the centre, and hits.
    CTransformStack stack;
    stack.pushTransform(makeTranslationMatrixTo(m_center));
    stack.pushTransform(makeRotationMatrix(-degreesToRadians(m_dRotation)));
    stack.pushTransform(makeTranslationMatrixTo(m_center.negate()));
    const CVector2D p = transformPoint(stack.getMatrix(), {double(x), double(y)});
    CRect2D box;
    const CVector2D size = getSize();
    box.setCenterAndSize(m_center.x, m_center.y, size.x, size.y);
    return box.containsPoint(p);
}

bool CGraphicElement::hitTestArea(const CGraphicElement* other) const {
    if (!other) return false;
    const CGraphicElement* first = this;
    const CGraphicElement* second = other;
    // Sorting by type id lets the cases below name each pair in one order only. It relies on the
    // circle's id being lower than those of rectangle and shape.
    if (second->getType() < first->getType()) std::swap(first, second);
    const int a = first->getType(), b = second->getType();
    if (a == kGraphicCircle && (b == kGraphicRectangle || b == kGraphicShape)) {
        const double width = peru::cast<const CGraphicCircle>(first)->getSize().x;
        CRect2D area = second->getBoundingRect();
        // Widening the rectangle by the radius on each side reduces the test to whether the
        // circle's centre lies in it. A circle of width 10 against 0 to 20 is tested against -5 to
        // 25. The corners stay square, so a circle close to a corner counts as a hit.
        area = CRect2D(area.left - width / 2, area.top - width / 2, area.width + width, area.height + width);
        return area.containsPoint(first->getCenter());
    }
    if (a == kGraphicCircle && b == kGraphicCircle) {
        const double w1 = peru::cast<const CGraphicCircle>(first)->getSize().x;
        const double w2 = peru::cast<const CGraphicCircle>(second)->getSize().x;
        // Strictly less, so circles that just touch do not hit.
        return first->getCenter().subtract(second->getCenter()).length() < (w1 + w2) / 2;
    }
    if ((a == kGraphicRectangle && b == kGraphicRectangle) || (a == kGraphicShape && b == kGraphicShape))
        return first->getBoundingRect().intersects(second->getBoundingRect());
    return false;
}

// False means the point is not let through, so in findElementAt an element without its own pixel
// test is hit anywhere in its box, even with the transparent-hit tag.
bool CGraphicElement::hitTestPixel(int, int, const CPaintInfo&) const { return false; }

void CGraphicElement::assign(const peru::IBase* other) {
    const CGraphicElement* source = peru::tryCast<const CGraphicElement>(other);
    // Another kind of object is ignored. Self-assignment must stop here, as clearing the tags
    // below would empty the source as well.
    if (!source || source == this) return;
    // Values are read through the source's getters, so a computed size is copied as its result.
    // Several of these setters tell the listeners, who may therefore see a partly copied element.
    setCenter(source->getCenter());
    m_bModified = source->m_bModified;
    setSize(source->getSize());
    setRotation(source->getRotation());
    setFlags(source->getFlags());
    m_sName = source->m_sName;
    setColoured(source->isColoured());
    setOption(kOptionMirrorX, source->getOption(kOptionMirrorX));
    setOption(kOptionMirrorY, source->getOption(kOptionMirrorY));
    m_bModified = source->m_bModified;
    m_sContentId = source->m_sContentId;
    setVisible(source->isVisible());
    m_tags.clear();
    // Only tags the source carries are taken, not the false entries its map may hold.
    for (const wxString& tag : source->getTags()) m_tags[tag] = true;
    m_groups.clear();
    for (int id : source->getGroupIds()) m_groups[id] = true;
}

void CGraphicElement::writeXml(wxXmlNode* node, IResourceOutputStore*) const {
    writePointNode(node, "center", m_center);
    wxXmlNode* size = addXmlChild(node, "size");
    setAttributeDouble(size, "width", m_size.x);
    setAttributeDouble(size, "height", m_size.y);
    setAttributeString(node, "name", m_sName);
    setAttributeBool(node, "coloured", m_bColoured);
    if (m_bMirrorX) setAttributeString(node, "mirror-x", "true");
    if (m_bMirrorY) setAttributeString(node, "mirror-y", "true");
    setAttributeDouble(node, "rotation", m_dRotation);
    setAttributeBool(node, "visible", m_bVisible);
    if (m_bModified) setAttributeString(node, "modified", "true");
    if (!m_sContentId.empty()) setAttributeString(node, "content-id", m_sContentId);
    const std::vector<wxString> tags = getTags();
    // Without this test a tags node would be written even when no tag can go into it.
    // "transparent-hit" is written; "my tag" is left out because of the space.
    if (std::any_of(tags.begin(), tags.end(), isXmlName)) {
        wxXmlNode* tagsNode = addXmlChild(node, "tags");
        for (const wxString& tag : tags) {
            if (isXmlName(tag)) addXmlChild(tagsNode, tag);
        }
    }
    if (hasGroups()) {
        wxXmlNode* groupsNode = addXmlChild(node, "groups");
        for (int id : getGroupIds()) setAttributeInt(addXmlChild(groupsNode, "group"), "nr", id);
    }
}

// Sets the fields directly, without telling listeners, so a caller reading into an element that is
// already in a container has to see to the stale bounding box.
void CGraphicElement::readXml(const wxXmlNode* node, IResourceInputStore*) {
    getAttributeString(node, "name", m_sName);
    if (const wxXmlNode* center = findChildElementNoCase(node, "center")) {
        readAttributeDouble(center, "x", m_center.x);
        readAttributeDouble(center, "y", m_center.y);
    }
    if (const wxXmlNode* size = findChildElementNoCase(node, "size")) {
        readAttributeDouble(size, "width", m_size.x);
        readAttributeDouble(size, "height", m_size.y);
    }
    readAttributeBool(node, "coloured", m_bColoured);
    readAttributeBool(node, "mirror-x", m_bMirrorX);
    readAttributeBool(node, "mirror-y", m_bMirrorY);
    readAttributeDouble(node, "rotation", m_dRotation);
    readAttributeBool(node, "visible", m_bVisible);
    readAttributeBool(node, "modified", m_bModified);
    getAttributeString(node, "content-id", m_sContentId);
    if (const wxXmlNode* tags = findChildElementNoCase(node, "tags")) {
        // The old tags go only when the node has a tags child; without one they are kept. Groups
        // below follow the same rule.
        m_tags.clear();
        for (const wxXmlNode* child = tags->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() == wxXML_ELEMENT_NODE) m_tags[child->GetName()] = true;
        }
    }
    if (const wxXmlNode* groups = findChildElementNoCase(node, "groups")) {
        m_groups.clear();
        for (const wxXmlNode* child = groups->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() != wxXML_ELEMENT_NODE) continue;
            // Group ids are often negative (made from the time); every whole number counts.
            int id = 0;
            if (readAttributeInt(child, "nr", id)) m_groups[id] = true;
        }
    }
}

void CGraphicElement::setColoured(bool coloured) { m_bColoured = coloured; }
bool CGraphicElement::isColoured() const { return m_bColoured; }
void CGraphicElement::setHintText(const wxString& text) { m_sHintText = text; }
void CGraphicElement::clearContent() {}

// Looking up an unknown tag inserts it with the value false, so even this const method can change
// the map. A tag counts only when its value is true, which is why removeTag just writes false.
bool CGraphicElement::hasTag(const wxString& tag) const { return m_tags[tag]; }
void CGraphicElement::addTag(const wxString& tag) { m_tags[tag] = true; }
void CGraphicElement::removeTag(const wxString& tag) { m_tags[tag] = false; }

std::vector<wxString> CGraphicElement::getTags() const {
    std::vector<wxString> tags;
    for (const auto& [tag, carried] : m_tags) {
        // Skips the entries left behind by removeTag and by lookups of tags the element never had.
        if (carried) tags.push_back(tag);
    }
    return tags;
}

wxString CGraphicElement::getTagsText() const {
    wxString text;
    for (const wxString& tag : getTags()) {
        if (!text.empty()) text += ",";
        text += tag;
    }
    return text;
}

// Works like the tags: a lookup can leave a false entry behind, and removal writes false.
bool CGraphicElement::isInGroup(int id) const { return m_groups[id]; }
void CGraphicElement::addToGroup(int id) { m_groups[id] = true; }
void CGraphicElement::removeFromGroup(int id) { m_groups[id] = false; }

bool CGraphicElement::hasGroups() const {
    // Looks at the values, since a map holding only false entries means no group.
    return std::any_of(m_groups.begin(), m_groups.end(), [](const auto& entry) { return entry.second; });
}

std::vector<int> CGraphicElement::getGroupIds() const {
    std::vector<int> ids;
    for (const auto& [id, member] : m_groups) {
        if (member) ids.push_back(id);
    }
    return ids;
}

void CGraphicElement::setGroupIds(const std::vector<int>& ids) {
    // The new ids replace the old ones, and an id given twice counts once.
    m_groups.clear();
    for (int id : ids) addToGroup(id);
}

bool CGraphicElement::sharesGroupWith(const CGraphicElement& other) const {
    // Groups {3,7} and {7,9} share 7 and give true; an element without groups shares with none,
    // itself included.
    for (int id : getGroupIds()) {
        if (other.isInGroup(id)) return true;
    }
    return false;
}

// --- the type table ---

wxString GraphicTypeToXml(int type) {
    // The range check guards the array index below; a negative id raises as well.
    if (type < 0 || type >= kTypeCount) throw wxutil::CWXError("GraphicTypeToXml. Unknwown type");
    return kTypes[type].xmlName;
}

bool isKnownGraphicType(const wxString& name) {
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](const SGraphicType& type) { return name.IsSameAs(type.xmlName, false); });
}

int GraphicTypeFromXml(const wxString& name) {
    for (int id = 0; id < kTypeCount; ++id) {
        if (name.IsSameAs(kTypes[id].xmlName, false)) return id;
    }
    throw wxutil::CWXError("GraphicTypeFromXml. Unknwown type:" + name);
}

wxString graphicTypeDisplayName(int type) {
    // An id outside the table and a row without a key both give the plain word, untranslated,
    // instead of raising.
    if (type < 0 || type >= kTypeCount || !kTypes[type].displayKey) return "Unknown";
    return peru::localizeToWx(kTypes[type].displayKey, kTypes[type].displayText);
}

void setGraphicElementFactory(IGraphicElementFactory* factory) { elementFactory() = factory; }
IGraphicElementFactory* getGraphicElementFactory() { return elementFactory().get(); }
void setContentIdProvider(IContentIdProvider* provider) { contentIdProvider() = provider; }
peru::P<IContentIdProvider> getContentIdProvider() { return contentIdProvider(); }

peru::P<CGraphicElement> createGraphicElement(const wxString& name) {
    // Table names come first, so a factory cannot replace a built-in type. "base", "handle" and
    // "custom" are in the table but not makeable, so they raise without the factory being asked.
    if (isKnownGraphicType(name)) {
        const SGraphicType& type = kTypes[GraphicTypeFromXml(name)];
        if (!type.makeable) throw wxutil::CWXError("CSheetItemFormat.NewInstance unknwown type");
        if (type.maker) return type.maker();
    } else if (IGraphicElementFactory* factory = getGraphicElementFactory()) {
        // A null result means the factory does not know the name, and control goes on to the
        // exception below. Callers thus get an element or an exception.
        if (peru::P<CGraphicElement> element = factory->createElement(name)) return element;
    }
    throw wxutil::CWXError("CSheetItemFormat.NewInstance unknwown type: " + name);
}

// Goes by way of the name so that ids and names pass the same checks: an id outside the table
// raises in GraphicTypeToXml, one that is not makeable in createGraphicElement.
peru::P<CGraphicElement> newGraphicElement(int type) { return createGraphicElement(GraphicTypeToXml(type)); }

}  // namespace graphics
