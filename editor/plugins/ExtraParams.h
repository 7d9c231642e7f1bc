// Sets of named, typed plug-in settings that write themselves as elements of
// a job entry, one element per value.
#pragma once

#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/TracklistWriter.h"

class wxXmlNode;

namespace med {

// One named value; the element name tells its kind.
class CExtraParamsValue : public peru::CObject {
public:
    explicit CExtraParamsValue(const wxString& name) : m_sName(name) {}

    wxString getName() const { return m_sName; }
    // "float", "integer", "string" or "uri".
    virtual wxString getTypeName() const = 0;
    // The text of the element's "value" attribute.
    virtual wxString getValueText() const = 0;

private:
    const wxString m_sName;
};

class CExtraParamsFloatValue : public CExtraParamsValue {
public:
    CExtraParamsFloatValue(const wxString& name, double value) : CExtraParamsValue(name), m_dValue(value) {}
    wxString getTypeName() const override { return "float"; }
    // Six decimals with a point whatever the locale.
    wxString getValueText() const override;
    double getValue() const { return m_dValue; }

private:
    const double m_dValue;
};

class CExtraParamsIntegerValue : public CExtraParamsValue {
public:
    CExtraParamsIntegerValue(const wxString& name, int value) : CExtraParamsValue(name), m_nValue(value) {}
    wxString getTypeName() const override { return "integer"; }
    wxString getValueText() const override;
    int getValue() const { return m_nValue; }

private:
    const int m_nValue;
};

// The one kind that changes after it is made: a value shared by several sets
// changes for all of them.
class CExtraParamsStringValue : public CExtraParamsValue {
public:
    CExtraParamsStringValue(const wxString& name, const wxString& value) : CExtraParamsValue(name), m_sValue(value) {}
    wxString getTypeName() const override { return "string"; }
    wxString getValueText() const override { return m_sValue; }
    void setValue(const wxString& value) { m_sValue = value; }

private:
    wxString m_sValue;
};

// A file, written as a "file:///" URI with the escapes the engine decodes.
class CExtraParamsURIValue : public CExtraParamsValue {
public:
    CExtraParamsURIValue(const wxString& name, const wxFileName& file) : CExtraParamsValue(name), m_fileName(file) {}
    wxString getTypeName() const override { return "uri"; }
    wxString getValueText() const override;
    wxFileName getFileName() const { return m_fileName; }

private:
    const wxFileName m_fileName;
};

// An ordered list of values. Sets share their value objects, never copy them;
// a name may occur more than once.
class CExtraParamsImpl : public peru::CObject, public IExtraParams {
public:
    CExtraParamsImpl() = default;

    // One element <kind name="..." value="..."/> per value, in list order,
    // after the parent's children.
    void writeXml(wxXmlNode* parent) override;

    void addValue(const peru::P<CExtraParamsValue>& value);
    // Every value of the other set, in its order, shared.
    void addValues(const CExtraParamsImpl& other);
    int getValueCount() const { return static_cast<int>(m_values.size()); }
    // The index must lie inside the list.
    peru::P<CExtraParamsValue> getValue(unsigned index) const { return m_values.at(index); }
    // The first value of exactly that name (case counts); null when none.
    peru::P<CExtraParamsValue> getValueByName(const wxString& name) const;
    void clearValues() { m_values.clear(); }

private:
    std::vector<peru::P<CExtraParamsValue>> m_values;
};

}  // namespace med
