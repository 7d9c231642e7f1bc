/*
 * Keeps graphic elements in painting order and a cached bounding box that is worked out only when
 * asked for. Adding an element registers the container as its listener; a change the element
 * reports marks the box stale, and getBoundingBox rebuilds it on the next call. Bulk changes run
 * between beginUpdate and endUpdate, whose calls must pair up. Reading XML empties the list, then
 * makes, fills and adds elements in document order, so the painting order survives saving and
 * loading.
 */
#include "graphics/GraphicContainer.h"

#include <algorithm>

#include <wx/xml/xml.h>

#include "base/object/Cast.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

const wxString kTransparentHitTag = "transparent-hit";

}  // namespace

CGraphicContainer::CGraphicContainer() = default;

CGraphicContainer::~CGraphicContainer() {
    ++m_nUpdateCounter;
    // Elements can live on, for instance shared with another container by addAll, so they must
    // drop this listener before it is gone.
    removeAll();
}

void CGraphicContainer::onGraphicChanged(CGraphicBase*) { m_bBoundingBoxValid = false; }

void CGraphicContainer::beginUpdate() { ++m_nUpdateCounter; }

void CGraphicContainer::endUpdate() {
    // Nested updates count up, and only the outermost end drops the box. An end without a begin is
    // held at zero, so the next pair still balances.
    if (--m_nUpdateCounter <= 0) {
        m_nUpdateCounter = 0;
        m_bBoundingBoxValid = false;
    }
}

void CGraphicContainer::updateBoundingBox() {
    if (m_elements.empty()) {
        m_boundingBox = CRect2D();
    } else {
        const CRect2D first = m_elements.front()->getBoundingRect();
        CVector2D low = first.getCorner(0), high = first.getCorner(1);
        // Hidden elements count too.
        for (const auto& element : m_elements) {
            const CRect2D rect = element->getBoundingRect();
            // Both corners go into the minimum and the maximum, so the order of a rectangle's
            // corners does not matter. Rectangles (0,0)-(10,10) and (5,-5)-(20,8) give
            // (0,-5)-(20,10).
            low = CVector2D::minCorner(low, CVector2D::minCorner(rect.getCorner(0), rect.getCorner(1)));
            high = CVector2D::maxCorner(high, CVector2D::maxCorner(rect.getCorner(0), rect.getCorner(1)));
        }
        m_boundingBox.setCorners(low.x, low.y, high.x, high.y);
    }
    m_bBoundingBoxValid = true;
}

void CGraphicContainer::detach(CGraphicBase* element) { element->removeListener(this); }

void CGraphicContainer::removeAll() {
    std::vector<peru::P<CGraphicBase>> elements;
    // The list is already empty while the elements are detached, and the local copy keeps them
    // alive until then.
    elements.swap(m_elements);
    for (const auto& element : elements) detach(element.get());
    m_bBoundingBoxValid = false;
    m_bContentBoxSet = false;
}

void CGraphicContainer::paint(const CPaintInfo& info) {
    for (size_t i = 0; i < m_elements.size(); ++i) {
        // Held while it paints, whatever the painting does to the list.
        const peru::P<CGraphicBase> element = m_elements[i];
        if (element->isVisible()) element->paint(info);
    }
}

peru::P<CGraphicElement> CGraphicContainer::getElement(int index) const {
    return peru::cast<CGraphicElement>(getEntry(index));
}

void CGraphicContainer::add(CGraphicBase* element) {
    m_elements.emplace_back(element);
    element->addListener(this);
    onGraphicChanged(element);
}

void CGraphicContainer::addAll(const CGraphicContainer& other) {
    // A copy: other may be this container.
    const std::vector<peru::P<CGraphicBase>> elements = other.m_elements;
    beginUpdate();
    for (const auto& element : elements) add(element.get());
    endUpdate();
}

bool CGraphicContainer::remove(CGraphicBase* element) {
    for (size_t i = m_elements.size(); i-- > 0;) {
        if (m_elements[i].get() != element) continue;
        // Holds the element past the erase, which may drop the container's last reference to it.
        const peru::P<CGraphicBase> keep = m_elements[i];
        detach(element);
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
        m_bBoundingBoxValid = false;
        return true;
    }
    return false;
}

int CGraphicContainer::indexOf(const CGraphicBase* element) const {
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].get() == element) return static_cast<int>(i);
    }
    return -1;
}

void CGraphicContainer::moveElementTo(CGraphicBase* element, int index) {
    // Only the check matters here: an entry that is no CGraphicElement raises before the list is
    // touched.
    peru::cast<CGraphicElement>(static_cast<const peru::IBase*>(element));
    if (index < 0 || index >= getCount()) return;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].get() != element || int(i) == index) continue;
        peru::P<CGraphicBase> moving = m_elements[i];
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
        // Erasing first makes index count in the shortened list: moving A to 2 in A,B,C,D leaves
        // B,C,D and then gives B,C,A,D. The largest allowed index inserts at the end. The box
        // stays valid, since order does not affect it.
        m_elements.insert(m_elements.begin() + index, moving);
        return;
    }
}

bool CGraphicContainer::hasElementWithTag(const wxString& tag) const {
    for (int i = 0; i < getCount(); ++i) {
        if (getElement(i)->hasTag(tag)) return true;
    }
    return false;
}

void CGraphicContainer::setAllVisible(bool visible) {
    beginUpdate();
    // Walks a copy, because setVisible tells listeners, and one of them could change the list.
    for (const auto& element : std::vector<peru::P<CGraphicBase>>(m_elements)) element->setVisible(visible);
    endUpdate();
}

void CGraphicContainer::transform(const CMatrix& matrix) {
    beginUpdate();
    for (const auto& element : std::vector<peru::P<CGraphicBase>>(m_elements)) element->transformBounds(matrix);
    endUpdate();
}

void CGraphicContainer::fitInto(const CRect2D& target) {
    const CRect2D box = getContentBox();
    CTransformStack stack;
    // The matrix pushed last acts first: centre to origin, scale, then out to the target. With a
    // 100x100 box centred on (50,50) and a 200x50 target centred on (200,100), the corner
    // (100,100) becomes (50,50), (100,25) and (300,125). The box needs a width and height other
    // than zero, as both are divisors.
    stack.pushTransform(makeTranslationMatrixTo(target.getCenter()));
    stack.pushTransform(makeScaleMatrix(target.width / box.width, target.height / box.height));
    stack.pushTransform(makeTranslationMatrixTo(box.getCenter().negate()));
    transform(stack.getMatrix());
}

CRect2D CGraphicContainer::getBoundingBox() {
    if (!m_bBoundingBoxValid) updateBoundingBox();
    return m_boundingBox;
}

CRect2D CGraphicContainer::getContentBox() { return m_bContentBoxSet ? m_contentBox : getBoundingBox(); }

void CGraphicContainer::setContentBox(const CRect2D& box) {
    m_contentBox = box;
    m_bContentBoxSet = true;
}

peru::P<CGraphicElement> CGraphicContainer::findElementAt(int x, int y, const CPaintInfo& info,
                                                          int flagMask) const {
    for (int i = getCount(); i-- > 0;) {
        const peru::P<CGraphicElement> element = getElement(i);
        // A mask of 0 shares no bit with any flags and so finds nothing.
        if ((element->getFlags() & flagMask) == 0) continue;
        if (!element->hitTest(x, y)) continue;
        // For a tagged element, true from hitTestPixel lets the point through to the elements
        // below.
        if (element->hasTag(kTransparentHitTag) && element->hitTestPixel(x, y, info)) continue;
        return element;
    }
    return nullptr;
}

void CGraphicContainer::writeXml(wxXmlNode* node, IResourceOutputStore* store) {
    setAttributeInt(node, "version", 1);
    writeRectNode(node, "bounding-box", getBoundingBox());
    if (m_bContentBoxSet) writeRectNode(node, "content-box", m_contentBox);
    for (int i = 0; i < getCount(); ++i) {
        const peru::P<CGraphicElement> element = getElement(i);
        wxXmlNode* child = addXmlChild(node, GraphicTypeToXml(element->getType()));
        const wxString typeName = element->getCustomTypeName();
        if (!typeName.empty()) setAttributeString(child, "type-name", typeName);
        element->writeXml(child, store);
    }
}

void CGraphicContainer::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    beginUpdate();
    // Ends the update on an exception too, so the counter cannot stay raised.
    struct SEndUpdate {
        CGraphicContainer* container;
        ~SEndUpdate() { container->endUpdate(); }
    } endUpdateOnExit{this};
    removeAll();
    m_bContentBoxSet = readRectNode(node, "content-box", m_contentBox);
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || !isKnownGraphicType(child->GetName())) continue;
        const int type = GraphicTypeFromXml(child->GetName());
        wxString typeName;
        getAttributeString(child, "type-name", typeName);
        const peru::P<CGraphicElement> element =
            typeName.empty() ? newGraphicElement(type) : createGraphicElement(typeName);
        // Filled before it is added, because readXml sets fields without telling listeners; add
        // then marks the box stale.
        element->readXml(child, store);
        add(element.get());
    }
}

peru::P<CGraphicDocument> newGraphicDocument() { return peru::makeObject<CGraphicDocument>(); }

}  // namespace graphics
