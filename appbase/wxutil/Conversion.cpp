/*
 * Converts between text and numbers, splits and joins lists, reads XML attributes and child
 * elements, cleans up file paths and encodes bytes as base64. The functions keep no state of their
 * own and mostly answer bad input with a default, zero or an empty result instead of an exception.
 * Number parsing and "%f" output go through the base library; readStreamAsBase64 gathers a
 * stream's bytes and hands them to base64Encode.
 */
#include "appbase/wxutil/Conversion.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "appbase/wxutil/StringConversion.h"
#include "base/object/Error.h"
#include "base/string/NumberText.h"

namespace wxutil {

namespace {

// Turns the parser's exception into a false result, so that callers can choose their own default.
bool parseWholeDouble(const wxString& text, double& value) {
    try {
        value = peru::parseDouble(toPeruString(text));
        return true;
    } catch (const peru::CException&) {
        return false;
    }
}

}  // namespace

int stringToLong(const wxString& text, int defaultValue) {
    long value = 0;
    if (!text.ToLong(&value, 10)) return defaultValue;
    // Where long is wider than int, a value such as 3000000000 parses but does not fit; it yields
    // the default instead of being truncated.
    if (value < INT_MIN || value > INT_MAX) return defaultValue;
    return static_cast<int>(value);
}

double stringToDouble(const wxString& text, double defaultValue) {
    if (text.empty()) return defaultValue;
    double value = 0.0;
    return parseWholeDouble(text, value) ? value : defaultValue;
}

wxString getLocaleDecimalPoint() {
    const lconv* conventions = std::localeconv();
    wxString point = conventions && conventions->decimal_point ? wxString(conventions->decimal_point) : wxString();
    // The result is never empty: a missing or unconvertible decimal point becomes ".".
    return point.empty() ? wxString(".") : point;
}

wxString doubleToXmlString(double value) {
    // Formatted in the "C" locale: no decimal point of the user's to mend.
    char small[64];
    // The returned length leaves out the terminating null, so up to 63 characters fit in the small
    // buffer. A value like 1e300 needs 308 and is printed again into a buffer of exactly the right
    // size.
    int length = peru::printInCLocale(small, sizeof small, "%f", value);
    if (length < 0) return wxString();
    if (static_cast<size_t>(length) < sizeof small) return wxString::FromAscii(small, length);
    std::string large(static_cast<size_t>(length) + 1, '\0');
    length = peru::printInCLocale(large.data(), large.size(), "%f", value);
    if (length < 0) return wxString();
    return wxString::FromAscii(large.data(), static_cast<size_t>(length));
}

wxString formatDuration(int seconds) {
    // Widened before the sign is flipped, because negating INT_MIN would overflow an int.
    int64_t value = seconds;
    wxString sign;
    if (value < 0) {
        sign = "-";
        value = -value;
    }
    const int64_t hours = value / 3600;
    // Hours appear only when there are some: 65 gives "01:05", 3725 gives "01:02:05" and -65 gives
    // "-01:05".
    wxString text = wxString::Format("%02d%s%02d", static_cast<int>(value / 60 % 60), ":", static_cast<int>(value % 60));
    if (hours > 0) text = wxString::Format("%02lld%s", static_cast<long long>(hours), ":") + text;
    return sign + text;
}

char* newUtf8String(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The caller owns the copy and must release it with delete[].
    char* copy = new char[utf8.length() + 1];
    std::memcpy(copy, utf8.data(), utf8.length());
    copy[utf8.length()] = '\0';
    return copy;
}

void splitString(const wxString& text, wxArrayString& out, const wxString& delimiters) {
    out.Clear();
    wxStringTokenizer tokens(text, delimiters, wxTOKEN_DEFAULT);
    while (tokens.HasMoreTokens()) out.Add(tokens.GetNextToken());
}

void splitNullSeparatedList(const char16_t* list, wxArrayString& out) {
    out.Clear();
    if (!list) return;
    // An entry of length zero ends the list, so "a\0b\0\0" yields "a" and "b". The list must
    // therefore close with two nulls, or the scan runs past its end.
    for (const char16_t* entry = list; *entry;) {
        const char16_t* end = entry;
        while (*end) ++end;
        const auto length = end - entry;
        if (length > INT32_MAX) return;
        out.Add(toWxString(peru::String(entry, static_cast<int32_t>(length))));
        entry = end + 1;
    }
}

wxString makeWildcardList(const wxArrayString& extensions) {
    wxString list;
    // Extensions are expected with their dot: ".png" and ".jpg" give "*.png;*.jpg".
    for (const wxString& extension : extensions) {
        if (!list.empty()) list += ";";
        list += "*";
        list += extension;
    }
    return list;
}

bool getAttributeBool(const wxXmlNode* node, const wxString& name, bool defaultValue) {
    // Case is ignored, but any present value other than "true" counts as false, "1" and "yes"
    // included. The default applies only when the attribute is missing.
    return node->GetAttribute(name, defaultValue ? "true" : "false").IsSameAs("true", false);
}

int getAttributeInt(const wxXmlNode* node, const wxString& name, int defaultValue) {
    wxString text;
    // The default stands only for a missing attribute. Present text is read as far as it goes: "
    // 12px" gives 12, while "abc" and numbers out of range give 0.
    if (!node->GetAttribute(name, &text)) return defaultValue;
    size_t i = 0;
    // Reading past the end yields 0, which is neither space, sign nor digit, so the loops below
    // stop there without length checks.
    auto at = [&](size_t k) { return k < text.length() ? static_cast<wxUniChar::value_type>(text[k].GetValue()) : 0u; };
    while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    int64_t value = 0;
    for (; at(i) >= '0' && at(i) <= '9'; ++i) {
        value = value * 10 + (at(i) - '0');
        // One more than INT_MAX is let through because "-2147483648" needs it; the check after the
        // sign turns the positive 2147483648 into 0. Stopping here also keeps value from
        // overflowing on long digit strings.
        if (value > int64_t(INT_MAX) + 1) return 0;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return 0;
    return static_cast<int>(value);
}

double getAttributeDouble(const wxXmlNode* node, const wxString& name, double defaultValue) {
    wxString text;
    if (!node->GetAttribute(name, &text)) return defaultValue;
    double value = 0.0;
    // Unlike getAttributeInt, text that does not parse gives the default, not zero.
    return parseWholeDouble(text, value) ? value : defaultValue;
}

wxXmlNode* findChildElement(const wxXmlNode* node, const wxString& name) {
    // Looks at direct children only and returns the first match in document order; the node still
    // belongs to the tree.
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name) return child;
    }
    return nullptr;
}

void findChildElements(const wxXmlNode* node, const wxString& name, std::vector<wxXmlNode*>& out) {
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE) continue;
        // An empty name accepts each child element. Matches are added to out, which is not cleared
        // first.
        if (name.empty() || child->GetName() == name) out.push_back(child);
    }
}

// The parent takes ownership of the child and deletes it along with itself.
void appendChildNode(wxXmlNode* parent, wxXmlNode* child) { parent->AddChild(child); }

// Returns true only if the path was already absolute and needed no change. With the home folder
// "/home/u", "docs//a?.txt" becomes "/home/u/docs/a_.txt" and the result is false.
bool sanitizeFilePath(const wxString& path, wxFileName& out) {
    wxString result;
    result.reserve(path.length() + 1);
    bool unchanged = true;
    if (!path.StartsWith("/")) {
        wxString home = wxGetHomeDir();
        if (home.empty()) home = "/";
        result = home + "/";
        unchanged = false;
    }
    for (wxUniChar c : path) {
        switch (c.GetValue()) {
            case '<': case '>': case '?': case '"': case '|': case 0:
                result += '_';
                unchanged = false;
                break;
            case '/':
                // Compares with the output, not the input, so a run of slashes shrinks to one.
                if (!result.empty() && result.Last() == '/') {
                    unchanged = false;
                    break;
                }
                result += c;
                break;
            default:
                result += c;
        }
    }
    out.Assign(result);
    return unchanged;
}

char* base64Encode(const unsigned char* bytes, int count) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (count < 0 || (count > 0 && !bytes)) return nullptr;
    const size_t n = static_cast<size_t>(count);
    // Counts the characters without "=" padding, which is not written: 1, 2 and 3 bytes give 2, 3
    // and 4 characters. The caller releases the text with free.
    const size_t length = (8 * n + 5) / 6;
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (!text) return nullptr;
    char* o = text;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5 and 46, hence "TWFu".
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    // Leftover bytes are filled up with zero bits on the right, so a single "M" becomes "TQ".
    if (n - i == 1) {
        const uint32_t v = uint32_t(bytes[i]) << 16;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
    }
    *o = '\0';
    return text;
}

void readStreamAsBase64(wxInputStream& in, wxString& out) {
    out.clear();
    std::vector<unsigned char> data;
    const wxFileOffset size = in.GetLength();
    if (size != wxInvalidOffset && size > 0) {
        // Too much data for an int count leaves out empty, here and in the chunked loop below.
        if (size > INT_MAX) return;
        data.resize(static_cast<size_t>(size));
        // A short read keeps what arrived; it never pads with zeros.
        in.ReadAll(data.data(), data.size());
        data.resize(in.LastRead());
    } else {
        // A stream that reports no length, or zero, is read until a read brings nothing.
        unsigned char buffer[65536];
        for (;;) {
            in.Read(buffer, sizeof buffer);
            const size_t got = in.LastRead();
            if (got == 0) break;
            if (data.size() + got > static_cast<size_t>(INT_MAX)) return;
            data.insert(data.end(), buffer, buffer + got);
        }
    }
    // An empty stream passes a count of 0, which base64Encode accepts even with a null pointer,
    // and ends as an empty string.
    char* text = base64Encode(data.data(), static_cast<int>(data.size()));
    if (!text) return;
    out = wxString::FromAscii(text);
    std::free(text);
}

}  // namespace wxutil
