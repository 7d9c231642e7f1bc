/*
 * Turns values into XML attributes and child elements and back, and turns lengths in millimetres
 * into the text a user sees and types. Each typed writer adds a named child and fills it through
 * the attribute setters; its reader finds that child ignoring case and answers false, with the
 * target untouched, when it is absent. Numbers in the XML are written with a plain point, while
 * the interface functions take decimal point and unit from the user's environment. Both sides meet
 * in parseNumber, which reads document attributes as well as typed text. No state is kept between
 * calls, so the environment's locale is looked up again whenever it is needed.
 */
#include "graphics/XmlValues.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <wx/control.h>
#include <wx/textentry.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/object/Error.h"
#include "base/string/NumberText.h"

namespace graphics {

namespace {

// The user's locale for one category, as the environment names it; the
// process's own locale is left alone.
class CUserLocale {
public:
    // The empty name makes newlocale take the locale from the environment. It gives null when that
    // locale is not available; info then answers null and the callers fall back to their defaults.
    explicit CUserLocale(int categoryMask) : m_locale(::newlocale(categoryMask, "", locale_t(nullptr))) {}
    ~CUserLocale() {
        if (m_locale) ::freelocale(m_locale);
    }
    // The object owns its locale handle, and a copy would free it a second time.
    CUserLocale(const CUserLocale&) = delete;
    CUserLocale& operator=(const CUserLocale&) = delete;
    // The text belongs to the locale, so it must be read or copied while this object still lives.
    const char* info(nl_item item) const { return m_locale ? ::nl_langinfo_l(item, m_locale) : nullptr; }

private:
    locale_t m_locale;
};

// FromUTF8 gives an empty string for bytes that are not valid UTF-8. Those are read again as
// Latin-1, where each byte stands for a character, so a non-empty text is not lost.
wxString readLocaleText(const char* text) {
    if (!text || !*text) return wxString();
    wxString result = wxString::FromUTF8(text);
    if (result.empty()) result = wxString(text, wxConvISO8859_1);
    return result;
}

// The first range ends before the user-dash style, which would need a dash array that the pen
// nodes do not store. The reader turns styles refused here into solid.
bool isKnownPenStyle(int style) {
    return (style >= wxPENSTYLE_SOLID && style <= wxPENSTYLE_DOT_DASH) || style == wxPENSTYLE_TRANSPARENT ||
           (style >= wxPENSTYLE_FIRST_HATCH && style <= wxPENSTYLE_LAST_HATCH);
}

bool isKnownBrushStyle(int style) {
    return style == wxBRUSHSTYLE_SOLID || style == wxBRUSHSTYLE_TRANSPARENT ||
           (style >= wxBRUSHSTYLE_FIRST_HATCH && style <= wxBRUSHSTYLE_LAST_HATCH);
}

// Characters a number text may hold when either "." or "," is the point.
bool onlyPlainNumberCharacters(const wxString& text) {
    for (wxUniChar c : text) {
        const auto v = c.GetValue();
        // The letters e and d are let through as exponent marks, in either case. A text made only
        // of these characters spares parseNumber the locale lookup.
        const bool plain = (v >= '0' && v <= '9') || v == '.' || v == ',' || v == '+' || v == '-' || v == 'e' ||
                           v == 'E' || v == 'd' || v == 'D';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// --- nodes ---

wxXmlNode* findChildElementNoCase(const wxXmlNode* node, const wxString& name) {
    // Accepting null here lets the typed readers be called with a null node; they then answer
    // false as for an absent child.
    if (!node) return nullptr;
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        // wx names text nodes too; only elements are looked for.
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName().IsSameAs(name, false)) return child;
    }
    return nullptr;
}

// The new element is appended last and belongs to the parent node, so the caller may fill it
// through the returned pointer but must not delete it. The parent must not be null.
wxXmlNode* addXmlChild(wxXmlNode* node, const wxString& name) {
    auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    node->AddChild(child);
    return child;
}

// The section is made without content; the name is only the node's name, and the caller sets the
// text through the returned pointer.
wxXmlNode* addCDataChild(wxXmlNode* node, const wxString& name) {
    auto* child = new wxXmlNode(wxXML_CDATA_SECTION_NODE, name);
    node->AddChild(child);
    return child;
}

// --- attributes ---

void setAttributeString(wxXmlNode* node, const wxString& name, const wxString& text) {
    // AddAttribute appends without looking for the same name, so without this step a second write
    // would leave a duplicate.
    node->DeleteAttribute(name);
    node->AddAttribute(name, text);
}

void setAttributeInt(wxXmlNode* node, const wxString& name, int value) {
    setAttributeString(node, name, wxString::Format("%d", value));
}

void setAttributeBool(wxXmlNode* node, const wxString& name, bool value) {
    setAttributeString(node, name, value ? "true" : "false");
}

void setAttributeDouble(wxXmlNode* node, const wxString& name, double value) {
    // doubleToString writes in the "C" conventions, so the text already
    // has "." as its point whatever the user's locale.
    wxString text = wxutil::toWxString(peru::doubleToString(value));
    text.Replace(",", ".");
    setAttributeString(node, name, text);
}

bool getAttributeString(const wxXmlNode* node, const wxString& name, wxString& out) {
    wxString text;
    if (!node || !node->GetAttribute(name, &text)) return false;
    out = text;
    return true;
}

// Reads as far as the digits go, and stores that even when the answer is false: "12px" stores 12,
// and "-" stores 0. The typed readers below ignore the answer, so they use the 12, while a missing
// attribute keeps the default they set beforehand.
bool readAttributeInt(const wxXmlNode* node, const wxString& name, int& out) {
    wxString text;
    if (!getAttributeString(node, name, text)) return false;
    size_t i = 0;
    const size_t n = text.length();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    int64_t value = 0;
    bool overflow = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!overflow) {
            value = value * 10 + (text[i].GetValue() - '0');
            // The limit is one above INT32_MAX because the magnitude of the smallest int,
            // 2147483648, must pass when a minus came first. Accumulation stops once it is
            // exceeded, so a long row of digits cannot overflow the 64-bit value.
            if (value > int64_t(INT32_MAX) + 1) overflow = true;
        }
    }
    // Without a minus, 2147483648 itself is already out of range.
    if (!negative && value > INT32_MAX) overflow = true;
    if (overflow) {
        out = 0;
        return false;
    }
    // The sign is applied in 64 bits, so -2147483648 is formed without overflow before the cast.
    out = static_cast<int>(negative ? -value : value);
    return i > firstDigit && i == n;
}

// The answer alone does not tell "false" from a missing attribute; only out does, as it is set to
// false in the first case and left alone in the second. Texts such as "1" or "yes" count as false.
bool readAttributeBool(const wxXmlNode* node, const wxString& name, bool& out) {
    wxString text;
    if (!getAttributeString(node, name, text)) return false;
    out = text.IsSameAs("true", false);
    return out;
}

bool readAttributeDouble(const wxXmlNode* node, const wxString& name, double& out) {
    wxString text;
    if (!getAttributeString(node, name, text) || text.empty()) return false;
    double value = 0.0;
    // Both bounds are switched off with -1, so negative places and angles come through.
    const bool read = parseNumber(text, value, -1, -1);
    // Every such number is a place, a size or an angle: one far beyond any canvas is
    // taken at the edge of the sane range, and NaN is refused.
    if (std::isnan(value)) return false;
    // The NaN test has to come first, since clamp compares and would hand NaN through. Infinity
    // ends at the edge.
    out = std::clamp(value, -kLargestDocumentValue, kLargestDocumentValue);
    return read;
}

// --- typed children ---

bool writeColourNode(wxXmlNode* node, const wxString& name, const wxColour& colour) {
    wxXmlNode* child = addXmlChild(node, name);
    // A colour never set (the unused colours of a new gradient) is written as zeros.
    const bool ok = colour.IsOk();
    setAttributeInt(child, "red", ok ? colour.Red() : 0);
    setAttributeInt(child, "green", ok ? colour.Green() : 0);
    setAttributeInt(child, "blue", ok ? colour.Blue() : 0);
    setAttributeInt(child, "alpha", ok ? colour.Alpha() : 0);
    return true;
}

// Once the child exists, all four components are overwritten and nothing of the old colour
// remains. Only a missing child leaves the colour alone, which is what lets callers choose their
// own default.
bool readColourNode(const wxXmlNode* node, const wxString& name, wxColour& colour) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return false;
    int red = 0, green = 0, blue = 0, alpha = 0;
    readAttributeInt(child, "red", red);
    readAttributeInt(child, "green", green);
    readAttributeInt(child, "blue", blue);
    readAttributeInt(child, "alpha", alpha);
    colour.Set(static_cast<unsigned char>(red), static_cast<unsigned char>(green), static_cast<unsigned char>(blue),
               static_cast<unsigned char>(alpha));
    return true;
}

bool writeBrushNode(wxXmlNode* node, const wxString& name, const wxBrush& brush) {
    wxXmlNode* child = addXmlChild(node, name);
    writeColourNode(child, "color", brush.GetColour());
    setAttributeInt(child, "style", brush.GetStyle());
    return true;
}

bool readBrushNode(const wxXmlNode* node, const wxString& name, wxBrush& brush) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return false;
    // Without its colour element, the zeros a colour never set is written as.
    wxColour colour(0, 0, 0, 0);
    readColourNode(child, "color", colour);
    // This default holds when the attribute is missing. A text without digits stores 0 instead,
    // which is no known style and so also ends as solid.
    int style = wxBRUSHSTYLE_SOLID;
    readAttributeInt(child, "style", style);
    // Stipples need a bitmap the XML does not carry; unknown numbers are no style.
    if (!isKnownBrushStyle(style)) style = wxBRUSHSTYLE_SOLID;
    brush = wxBrush(colour, static_cast<wxBrushStyle>(style));
    return true;
}

bool writePenNode(wxXmlNode* node, const wxString& name, const wxPen& pen) {
    wxXmlNode* child = addXmlChild(node, name);
    writeColourNode(child, "color", pen.GetColour());
    setAttributeInt(child, "style", pen.GetStyle());
    setAttributeInt(child, "width", pen.GetWidth());
    return true;
}

bool readPenNode(const wxXmlNode* node, const wxString& name, wxPen& pen) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return false;
    wxColour colour(0, 0, 0, 0);
    readColourNode(child, "color", colour);
    // A missing width gives 1, but a width text without digits stores 0, and negative widths are
    // raised to 0 below.
    int style = wxPENSTYLE_SOLID, width = 1;
    readAttributeInt(child, "style", style);
    readAttributeInt(child, "width", width);
    if (!isKnownPenStyle(style)) style = wxPENSTYLE_SOLID;
    if (width < 0) width = 0;
    pen = wxPen(colour, width, static_cast<wxPenStyle>(style));
    return true;
}

bool writeGradientNode(wxXmlNode* node, const wxString& name, const CGradient& gradient) {
    wxXmlNode* child = addXmlChild(node, name);
    writeColourNode(child, "start", gradient.start);
    writeColourNode(child, "end", gradient.end);
    setAttributeBool(child, "ok", gradient.valid);
    return true;
}

bool readGradientNode(const wxXmlNode* node, const wxString& name, CGradient& gradient) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return false;
    // A colour left out reads as the zeros it would have been written as.
    if (!readColourNode(child, "start", gradient.start)) gradient.start.Set(0, 0, 0, 0);
    if (!readColourNode(child, "end", gradient.end)) gradient.end.Set(0, 0, 0, 0);
    // When "ok" is missing, the flag keeps the value the caller had in it, unlike the colours,
    // which are reset.
    readAttributeBool(child, "ok", gradient.valid);
    return true;
}

bool writeRectNode(wxXmlNode* node, const wxString& name, const CRect2D& rect) {
    wxXmlNode* child = addXmlChild(node, name);
    setAttributeDouble(child, "x", rect.left);
    setAttributeDouble(child, "y", rect.top);
    setAttributeDouble(child, "width", rect.width);
    setAttributeDouble(child, "height", rect.height);
    return true;
}

// Each field is read on its own: a missing attribute keeps the caller's value and a malformed one
// becomes 0, yet the answer is true as soon as the child exists. Callers should therefore pass a
// rectangle with sensible defaults.
bool readRectNode(const wxXmlNode* node, const wxString& name, CRect2D& rect) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return false;
    readAttributeDouble(child, "x", rect.left);
    readAttributeDouble(child, "y", rect.top);
    readAttributeDouble(child, "width", rect.width);
    readAttributeDouble(child, "height", rect.height);
    return true;
}

bool writePointNode(wxXmlNode* node, const wxString& name, const CVector2D& point) {
    wxXmlNode* child = addXmlChild(node, name);
    setAttributeDouble(child, "x", point.x);
    setAttributeDouble(child, "y", point.y);
    return true;
}

bool readPointNode(const wxXmlNode* node, const wxString& name, CVector2D& point) {
    const wxXmlNode* child = findChildElementNoCase(node, name);
    if (!child) return false;
    readAttributeDouble(child, "x", point.x);
    readAttributeDouble(child, "y", point.y);
    return true;
}

// --- numbers the user types and sees ---

int getMeasureUnit() {
    const CUserLocale locale(LC_MEASUREMENT_MASK);
    // The answer is one raw byte rather than a digit character, hence the comparison with 1 and 2
    // instead of '1' and '2'.
    const char* answer = locale.info(_NL_MEASUREMENT_MEASUREMENT);
    if (!answer) return 0;
    if (answer[0] == 1) return 1;
    if (answer[0] == 2) return 2;
    return 0;
}

wxString localeDecimalPointText() {
    const CUserLocale locale(LC_NUMERIC_MASK);
    const wxString point = readLocaleText(locale.info(RADIXCHAR));
    return point.empty() ? wxString(".") : point;
}

// The text is brought to one form before parsing: "1,5d3" becomes "1.5e3" and gives 1500. The
// user's own decimal point is replaced before the commas, and only when the text holds a character
// outside the plain set.
bool parseNumber(const wxString& text, double& out, double minimum, double maximum) {
    wxString copy = text;
    // Texts of digits, points and commas read the same under every locale;
    // only other characters can be the user's own decimal point.
    if (!onlyPlainNumberCharacters(copy)) {
        const wxString point = localeDecimalPointText();
        if (point != ".") copy.Replace(point, ".");
    }
    copy.Replace(",", ".");
    // Fortran-style exponents.
    copy.Replace("d", "e");
    copy.Replace("D", "e");
    double value = 0.0;
    try {
        // A malformed text is reported by an exception, which ends here as 0 and false.
        value = peru::parseDouble(wxutil::toPeruString(copy));
    } catch (const peru::CException&) {
        out = 0.0;
        return false;
    }
    // A bound counts only above -1, so a limit such as -5 cannot be set. A value outside the
    // bounds is moved to the nearer one and still answers true: 250 within 0 to 100 gives 100. NaN
    // fails both comparisons and passes through, which is why readAttributeDouble tests for it.
    if (minimum > -1 && value < minimum) value = minimum;
    if (maximum > -1 && value > maximum) value = maximum;
    out = value;
    return true;
}

// Width 0 ignores the precision: 2.5 gives "2.500000", while width 1 and precision 2 give "2.50".
// The number is printed in the C locale first, and the user's decimal point is put in afterwards.
wxString formatDouble(double value, int width, int precision) {
    char buffer[64];
    std::vector<char> large;
    auto print = [&](auto... args) -> wxString {
        // The count is the full length needed, even when the buffer was too small. A value like
        // 1e300 needs over 300 characters, so it is printed again into a buffer of that length
        // plus the closing zero.
        const int n = peru::printInCLocale(buffer, sizeof buffer, args...);
        if (n < 0) return wxString();
        if (size_t(n) < sizeof buffer) return wxString::FromAscii(buffer, size_t(n));
        large.resize(size_t(n) + 1);
        peru::printInCLocale(large.data(), large.size(), args...);
        return wxString::FromAscii(large.data(), size_t(n));
    };
    // "*" keeps any width and precision a well-formed conversion.
    wxString text = width == 0 ? print("%f", value) : print("%*.*f", width, precision, value);
    const wxString point = localeDecimalPointText();
    if (point != ".") text.Replace(".", point);
    return text;
}

// SetValue sends a text event, so a handler of that event that calls this must guard against
// calling itself again.
void setTextValue(double value, wxTextEntry* control, int width, int precision) {
    control->SetValue(formatDouble(value, width, precision));
}

// The bounds apply only to a text that could be read; a malformed one gives 0 even when the
// minimum is higher.
double readNumberValue(const wxTextEntry* control, double minimum, double maximum) {
    double value = 0.0;
    return parseNumber(control->GetValue(), value, minimum, maximum) ? value : 0.0;
}

// Only inches have two forms; the other units ignore the argument.
wxString getUnitName(bool longForm) {
    switch (getMeasureUnit()) {
    case 1:
        return peru::localizeToWx("graphics.Unit.cm", "cm");
    case 2:
        return longForm ? peru::localizeToWx("graphics.Unit.Inches", "inches")
                        : peru::localizeToWx("graphics.Unit.InchesShort", "\"");
    default:
        return peru::localizeToWx("graphics.Unit.mm", "mm");
    }
}

wxString formatMeasurement(double millimetres, int width, int precision, bool withUnit) {
    wxString text;
    switch (getMeasureUnit()) {
    case 1:
        // The test keeps a precision of 0 from becoming negative, which printf would treat as no
        // precision and print six decimals.
        text = formatDouble(millimetres / 10, width, precision > 0 ? precision - 1 : precision);
        break;
    case 2:
        // The factor is 1 / 25.4, the reverse of the one in readMeasurement. With width 1 and
        // precision 2, 254 millimetres give "10.000".
        text = formatDouble(millimetres * 0.03937007874015748, width, precision + 1);
        break;
    default:
        text = formatDouble(millimetres, width, precision);
        break;
    }
    if (withUnit) text += " " + getUnitName(false);
    return text;
}

// Width 1 is passed because width 0 would switch the precision off. The control holds the rounded
// text, so reading it back can differ from the value shown: 12.34 millimetres appear as "1.23"
// centimetres and return as 12.3. The unit label may be null.
void showMeasurement(double millimetres, wxTextEntry* control, wxControl* unitLabel) {
    switch (getMeasureUnit()) {
    case 1:
        setTextValue(millimetres / 10, control, 1, 2);
        break;
    case 2:
        setTextValue(millimetres * 0.03937007874015748, control, 1, 3);
        break;
    default:
        setTextValue(millimetres, control, 1, 2);
        break;
    }
    if (unitLabel) unitLabel->SetLabel(getUnitName(true));
}

// The bounds are in the unit on display, not in millimetres, because they are applied before the
// conversion. With inches and a maximum of 10, a typed 12 becomes 10 and returns 254.
double readMeasurement(const wxTextEntry* control, double minimum, double maximum) {
    const double value = readNumberValue(control, minimum, maximum);
    switch (getMeasureUnit()) {
    case 1:
        return value * 10;
    case 2:
        return value * 25.4;
    default:
        return value;
    }
}

}  // namespace graphics
