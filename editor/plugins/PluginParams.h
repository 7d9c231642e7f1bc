// One integer choice of a plug-in (a corner, a direction, a count) and the
// named values it stands for in the job XML.
#pragma once

#include <climits>
#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/plugins/ExtraParams.h"

class wxXmlNode;

namespace med {

class CPluginParams : public peru::CObject {
public:
    // The default of a parameter that has none.
    static constexpr int kNoValue = INT_MAX;
    // A range with more values than this is ignored like a malformed one.
    static constexpr int kMaxRangeValues = 65536;

    CPluginParams();

    // Reads a "param" element: its text is the type; "range", "values" and
    // "default" give the choices. Raises CError 6 or 7 (see below).
    void readXml(const wxString& ownerName, const wxXmlNode& element);
    // "a,b" with a < b adds a ... b; any other text adds nothing.
    void setRange(const wxString& text);
    // Adds each integer of a comma-separated list; raises CError 7 for a piece
    // that is no integer.
    void setValidValues(const wxString& text);
    // Takes the value when it is valid, else none.
    void setDefaultValue(int value);
    // The default; raises CError 6 when there is none.
    int getSelectedValue() const;
    // Refills the values from the type and the default; an unknown type has
    // none.
    void computeValues();
    // The set itself, shared with every set the plug-in hands out.
    peru::P<CExtraParamsImpl> getValues() const { return m_values; }

    wxString getType() const { return m_sType; }
    int getDefaultValue() const { return m_nDefault; }
    const std::vector<int>& getValidValues() const { return m_validValues; }

private:
    wxString m_sType;
    peru::P<CExtraParamsImpl> m_values;
    int m_nDefault = kNoValue;
    std::vector<int> m_validValues;
    wxString m_sOwnerName;
};

}  // namespace med
