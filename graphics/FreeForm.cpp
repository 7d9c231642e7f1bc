/*
 * Turns constant corner tables into documents of point elements, centres them on the origin and
 * serves them by name from one process-wide registry. Each built-in constructor passes its table
 * through outline to the base constructor, which shifts the result but does not scale it. A
 * request by name goes through find to the registered object and then to its clone, which is built
 * from the table again, so a caller may change its copy without touching the registry.
 * getFreeFormPoints goes the other way, from a document back to plain corners.
 */
#include "graphics/FreeForm.h"

#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Singleton.h"
#include "graphics/SimpleElements.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

struct SPoint {
    double x, y;
};

// Each list repeats its first point, so the stroke closes.
const SPoint kStar[] = {{0, 117},   {117, 117}, {154, 0},  {191, 117}, {309, 117}, {213, 192},
                        {250, 312}, {154, 239}, {59, 312}, {94, 192},  {0, 117}};
// Already centred, with corners from -1 to 1 both ways. The tables share no unit, as the star
// spans 309 by 312, so users must fit an outline by its box and not by its raw coordinates.
const SPoint kTrapeze[] = {{-0.6, -1}, {0.6, -1}, {1, 1}, {-1, 1}, {-0.6, -1}};
const SPoint kTriangle[] = {{0, -1}, {1, 1}, {-1, 1}, {0, -1}};
// The corners are centred on (0.5, 0.5); shifting by the negative of that takes (0, 0) to (-0.5,
// -0.5).
const SPoint kParallelogram[] = {{0, 0}, {0.8, 0}, {1, 1}, {0.2, 1}, {0, 0}};

// The array is taken by reference so that N is deduced, closing point included: 11 for the star, 4
// for the triangle.
template <size_t N>
peru::P<CGraphicContainer> outline(const SPoint (&points)[N]) {
    peru::P<CGraphicContainer> document = newGraphicDocument();
    for (const SPoint& point : points) document->add(newFreeFormPoint({point.x, point.y}).get());
    return document;
}

peru::P<CFreeFormManager> createFreeFormManager() { return peru::makeObject<CFreeFormManager>(); }

using FreeFormSingleton = peru::TSingleton<CFreeFormManager, &createFreeFormManager, peru::kKeptToExit>;

}  // namespace

// --- CFreeForm ---

CFreeForm::CFreeForm(const wxString& name, const peru::P<CGraphicContainer>& document)
    : m_sName(name), m_pDocument(document) {
    // The document must not be null. It is moved in place, so whoever else holds it sees the shift
    // as well.
    const CRect2D box = m_pDocument->getBoundingBox();
    m_pDocument->transform(makeTranslationMatrixTo(box.getCenter().negate()));
}

CFreeForm::~CFreeForm() = default;

peru::P<CGraphicContainer> CFreeForm::getDocument() const { return m_pDocument; }

void CFreeForm::writeXml(wxXmlNode* node, IResourceOutputStore* store) const {
    setAttributeString(node, "name", m_sName);
    m_pDocument->writeXml(addXmlChild(node, "graphic-document"), store);
}

void CFreeForm::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    getAttributeString(node, "name", m_sName);
    // Without this child the current outline stays. The tag must remain the one writeXml uses,
    // though its case may differ.
    if (const wxXmlNode* document = findChildElementNoCase(node, "graphic-document"))
        m_pDocument->readXml(document, store);
}

std::vector<CVector2D> getFreeFormPoints(const CGraphicContainer& document) {
    std::vector<CVector2D> points;
    for (int i = 0; i < document.getCount(); ++i) {
        const CGraphicBase* entry = document.getEntry(i).get();
        // Entries that are not elements cast to null and are skipped; containers inside the
        // document are not searched. A repeated closing point is kept.
        const auto* element = dynamic_cast<const CGraphicElement*>(entry);
        if (element && element->getType() == kGraphicPoint) points.push_back(element->getCenter());
    }
    return points;
}

// --- the built-in outlines ---

CFreeFormStar::CFreeFormStar() : CFreeForm("freeform.star", outline(kStar)) {}
// Only this text is localized; the name given to the base is the key that find compares and must
// not vary with the language.
wxString CFreeFormStar::getDisplayName() const { return peru::localizeToWx("CFreeFormStar.Star", "Star"); }
// Starts from the table, so a name or points loaded by readXml do not carry over.
peru::P<CFreeForm> CFreeFormStar::clone() const { return newFreeFormStar(); }

CFreeFormTrapeze::CFreeFormTrapeze() : CFreeForm("freeform.trapeze", outline(kTrapeze)) {}
wxString CFreeFormTrapeze::getDisplayName() const {
    return peru::localizeToWx("CFreeFormTrapeze.Trapeze", "Trapeze");
}
peru::P<CFreeForm> CFreeFormTrapeze::clone() const { return newFreeFormTrapeze(); }

CFreeFormTriangle::CFreeFormTriangle() : CFreeForm("freeform.triangle", outline(kTriangle)) {}
wxString CFreeFormTriangle::getDisplayName() const {
    return peru::localizeToWx("CFreeFormTriangle.Triangle", "Triangle");
}
peru::P<CFreeForm> CFreeFormTriangle::clone() const { return newFreeFormTriangle(); }

CFreeFormParallelogram::CFreeFormParallelogram() : CFreeForm("freeform.parallelogram", outline(kParallelogram)) {}
wxString CFreeFormParallelogram::getDisplayName() const {
    return peru::localizeToWx("CFreeFormParallelogram.Parallelogram", "Parallelogram");
}
peru::P<CFreeForm> CFreeFormParallelogram::clone() const { return newFreeFormParallelogram(); }

peru::P<CFreeForm> newFreeFormStar() { return peru::makeObject<CFreeFormStar>(); }
peru::P<CFreeForm> newFreeFormTrapeze() { return peru::makeObject<CFreeFormTrapeze>(); }
peru::P<CFreeForm> newFreeFormTriangle() { return peru::makeObject<CFreeFormTriangle>(); }
peru::P<CFreeForm> newFreeFormParallelogram() { return peru::makeObject<CFreeFormParallelogram>(); }

// --- the registry ---

CFreeFormManager* CFreeFormManager::getInstance() { return FreeFormSingleton::get(); }

// This order is the one getFreeForms shows.
CFreeFormManager::CFreeFormManager()
    : m_freeForms{newFreeFormStar(), newFreeFormTrapeze(), newFreeFormTriangle(), newFreeFormParallelogram()} {}

CFreeFormManager::~CFreeFormManager() = default;

peru::P<CFreeForm> CFreeFormManager::find(const wxString& name) const {
    for (const peru::P<CFreeForm>& freeForm : m_freeForms) {
        if (freeForm->getName() == name) return freeForm;
    }
    return nullptr;
}

peru::P<CFreeForm> CFreeFormManager::create(const wxString& name) const {
    // find returns the registry's own object, hence the clone before it is handed out.
    const peru::P<CFreeForm> registered = find(name);
    return registered ? registered->clone() : nullptr;
}

}  // namespace graphics
