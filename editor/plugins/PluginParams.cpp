/*
 * Turns a "param" element into a list of allowed integers, a checked default and the named values
 * that follow from both. The range and the explicit list append to the same allowed values; the
 * default is then checked against them, and computeValues translates it by the parameter's type. A
 * default that is not allowed becomes kNoValue, which raises an error only when a known type asks
 * for it. The value set is refilled in place, so those who hold it see the new content.
 */
#include "editor/plugins/PluginParams.h"

#include <algorithm>
#include <cstdint>

#include <wx/arrstr.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "editor/shell/Error.h"

namespace med {

namespace {

constexpr int32_t kAnimationError = 6;
constexpr int32_t kXmlError = 7;

// The whole piece as a decimal int; false for anything else, also for a
// number beyond the int range (which a wider long would take silently).
bool toInt(const wxString& piece, int& out) {
    long value = 0;
    if (!piece.ToLong(&value, 10)) return false;
    if (value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

void addFloat(CExtraParamsImpl& set, const char* name, double value) {
    set.addValue(peru::makeObject<CExtraParamsFloatValue>(name, value));
}

void addInteger(CExtraParamsImpl& set, const char* name, int value) {
    set.addValue(peru::makeObject<CExtraParamsIntegerValue>(name, value));
}

}  // namespace

CPluginParams::CPluginParams() : m_values(peru::makeObject<CExtraParamsImpl>()) {}

// The order matters: the owner's name is needed for error texts, the default can be checked only
// once the allowed values are in, and the values are computed from the default. Allowed values are
// added, not replaced, so reading a second element into the same object keeps those of the first.
void CPluginParams::readXml(const wxString& ownerName, const wxXmlNode& element) {
    m_sOwnerName = ownerName;
    m_sType = element.GetNodeContent();
    setRange(element.GetAttribute("range", wxString()));
    setValidValues(element.GetAttribute("values", wxString()));
    // The fallback 0 is checked like a written default: with the range "1,4" it is not allowed and
    // leaves no default.
    setDefaultValue(wxutil::getAttributeInt(&element, "default", 0));
    computeValues();
}

void CPluginParams::setRange(const wxString& text) {
    wxArrayString pieces;
    wxutil::splitString(text, pieces, ",");
    if (pieces.size() != 2) return;
    int first = 0, last = 0;
    // Both ends are included: "1,4" adds 1, 2, 3 and 4, while "4,1" and "3,3" add nothing.
    if (!toInt(pieces[0], first) || !toInt(pieces[1], last) || first >= last) return;
    // A range is a handful of choices; one of millions is a damaged file, not
    // a reason to fill the memory.
    if (static_cast<int64_t>(last) - first >= kMaxRangeValues) return;
    // The counter is wider than int so that the loop can end when last is INT_MAX.
    for (int64_t value = first; value <= last; ++value) m_validValues.push_back(static_cast<int>(value));
}

void CPluginParams::setValidValues(const wxString& text) {
    wxArrayString pieces;
    wxutil::splitString(text, pieces, ",");
    for (const wxString& piece : pieces) {
        int value = 0;
        if (!toInt(piece, value)) {
            // Quotes the whole list, not just the bad piece. The pieces before it have already
            // been added.
            throw CError(kXmlError,
                         wxString::Format("CPluginParams::setValidValues Animation %s Parameterstring could not be "
                                          "converted: %s",
                                          m_sOwnerName, text));
        }
        m_validValues.push_back(value);
    }
    // Checks the default against the longer list. A default that was turned down earlier is not
    // brought back, as its number was replaced by kNoValue.
    setDefaultValue(m_nDefault);
}

void CPluginParams::setDefaultValue(int value) {
    const bool valid = std::find(m_validValues.begin(), m_validValues.end(), value) != m_validValues.end();
    m_nDefault = valid ? value : kNoValue;
}

int CPluginParams::getSelectedValue() const {
    if (m_nDefault != kNoValue) return m_nDefault;
    // Reached only with kNoValue, so the number in the message is INT_MAX and not the default
    // written in the XML.
    throw CError(kAnimationError, wxString::Format("CPluginParams::getSelectedValue Animation %s invalid Default "
                                                   "Parameter: %d",
                                                   m_sOwnerName, m_nDefault));
}

void CPluginParams::computeValues() {
    // Emptied before anything can return or throw, so an unknown type or a missing default leaves
    // an empty set and not the values of an earlier call.
    m_values->clearValues();
    enum EType { kFivePoints, kTurn, kMove, kClock, kCount, kSize, kForward, kFadeIn, kUnknown };
    // Must keep the order of EType, since the index found here is used as the enumerator.
    static const char* const names[] = {"fivepoints", "turn", "move", "clock", "count", "size", "forward", "fadein"};
    int type = kUnknown;
    for (int i = 0; i < kUnknown; ++i) {
        if (m_sType == names[i]) {
            type = i;
            break;
        }
    }
    // Leaves before the default is asked for, so an unknown type without a default raises nothing.
    if (type == kUnknown) return;
    const int v = getSelectedValue();
    CExtraParamsImpl& set = *m_values;
    switch (type) {
        // Choices 1 to 4 are the corners, for example 2 gives (1, 1); any other number gives the
        // middle (0.5, 0.5).
        case kFivePoints: {
            static const double points[][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            const bool known = v >= 1 && v <= 4;
            addFloat(set, "OffsetX", known ? points[v - 1][0] : 0.5);
            addFloat(set, "OffsetY", known ? points[v - 1][1] : 0.5);
            break;
        }
        // For example 2 gives (-1, 0); a number outside 1 to 3 gives (1, 0).
        case kTurn: {
            static const double factors[][2] = {{1, 1}, {-1, 0}, {-1, 1}};
            const bool known = v >= 1 && v <= 3;
            addFloat(set, "factor_clockwise", known ? factors[v - 1][0] : 1.0);
            addFloat(set, "factor_horizontal", known ? factors[v - 1][1] : 0.0);
            break;
        }
        // The table holds seven directions, for example 3 gives (1, 0). The eighth, (1, -1),
        // serves for any number outside 1 to 7.
        case kMove: {
            static const double factors[][2] = {{0, -1}, {-1, -1}, {1, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};
            const bool known = v >= 1 && v <= 7;
            addFloat(set, "factorX", known ? factors[v - 1][0] : 1.0);
            addFloat(set, "factorY", known ? factors[v - 1][1] : -1.0);
            break;
        }
        // Here 1 gives -1, whereas for "turn" the choice 1 gives a clockwise factor of 1.
        case kClock:
            addFloat(set, "factor_clockwise", v == 1 ? -1.0 : 1.0);
            break;
        case kCount:
            addInteger(set, "countofitems", v);
            break;
        case kSize:
            addInteger(set, "size", v);
            break;
        case kForward:
            addInteger(set, "forward", v);
            break;
        case kFadeIn:
            // Written as a string value, not an integer; every number but 0 gives "true".
            set.addValue(peru::makeObject<CExtraParamsStringValue>("fadein", v != 0 ? "true" : "false"));
            break;
        default:
            break;
    }
}

}  // namespace med
