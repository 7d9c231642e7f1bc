/*
 * Turns a list of shared value objects into XML. Each value class supplies its own kind and text
 * through two virtual methods, and the set walks its list in order and builds one element from
 * them, so a further kind needs no change in the set.
 */
#include "editor/plugins/ExtraParams.h"

#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "editor/shell/Utilities.h"

namespace med {

wxString CExtraParamsFloatValue::getValueText() const { return wxutil::doubleToXmlString(m_dValue); }

wxString CExtraParamsIntegerValue::getValueText() const { return wxString::Format("%d", m_nValue); }

wxString CExtraParamsURIValue::getValueText() const { return toFileUri(m_fileName.GetFullPath()); }

void CExtraParamsImpl::writeXml(wxXmlNode* parent) {
    if (!parent) return;
    for (const peru::P<CExtraParamsValue>& value : m_values) {
        auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, value->getTypeName());
        element->AddAttribute("name", value->getName());
        element->AddAttribute("value", value->getValueText());
        wxutil::appendChildNode(parent, element);
    }
}

void CExtraParamsImpl::addValue(const peru::P<CExtraParamsValue>& value) {
    // Null is dropped here because writeXml and getValueByName use each entry without a check.
    if (value) m_values.push_back(value);
}

void CExtraParamsImpl::addValues(const CExtraParamsImpl& other) {
    // Copied first: a set may be asked to take its own values.
    const std::vector<peru::P<CExtraParamsValue>> values = other.m_values;
    m_values.insert(m_values.end(), values.begin(), values.end());
}

peru::P<CExtraParamsValue> CExtraParamsImpl::getValueByName(const wxString& name) const {
    // With two values of one name the earlier wins here, though writeXml still writes both.
    for (const peru::P<CExtraParamsValue>& value : m_values) {
        if (value->getName() == name) return value;
    }
    return nullptr;
}

}  // namespace med
