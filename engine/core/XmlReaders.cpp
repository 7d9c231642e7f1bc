/*
 * Reads typed values out of TinyXML elements and parses whole documents under a nesting limit. The
 * readers mostly raise CError with the offending element: code 2 for a missing attribute, 3 for a
 * bad value, 12 and 13 for absent or malformed element data. The lookups and the try functions
 * report failure by null, false or a fallback instead. A document is checked for nesting first,
 * then parsed from a padded copy of its text. No state is kept between calls, so order matters
 * only inside each function.
 */
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include "base/io/XmlNesting.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace reelforge {

namespace {

// A number attribute that must be present and well-formed.
double requireDouble(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    // No name is passed, so the error points at the element but does not say which attribute is
    // absent.
    if (!text) throw CError(2, element, static_cast<const char*>(nullptr));
    double value = 0.0;
    // The finiteness test matters because a text such as "inf" or "nan" can read as a valid
    // number, and no rectangle could be computed from it.
    if (element->QueryDoubleAttribute(name, &value) != TIXML_SUCCESS || !std::isfinite(value)) {
        throw CError(3, element, name);
    }
    return value;
}

// Adds 0.5 and truncates, as the layout readers round; out-of-range values are invalid input.
int32_t layoutRound(double value, const TiXmlElement* element, const char* name) {
    // Halves go upwards, not away from zero: 2.5 gives 3 and -2.5 gives -2. roundToInt treats
    // negatives differently, so the two are not interchangeable.
    double rounded = std::trunc(value + 0.5);
    // Written as a negated range so that NaN fails as well. The bound also keeps sums within
    // int32_t: a left edge and a width of 1e9 each add up to 2e9.
    if (!(rounded >= -1e9 && rounded <= 1e9)) throw CError(3, element, name);
    return static_cast<int32_t>(rounded);
}

// A missing attribute counts as 0, but one that is present must be a whole int32_t. " +7 " gives
// 7, while "7.5", "abc" and an empty value raise code 3.
int32_t optionalInt(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    if (!text) return 0;
    int value = 0;
    const char* end = text + std::strlen(text);
    const char* begin = text;
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // std::from_chars accepts neither leading whitespace nor a plus sign, so both are stepped over
    // first.
    if (begin < end && *begin == '+') ++begin;
    auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || begin == end) throw CError(3, element, name);
    for (const char* p = result.ptr; p < end; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) throw CError(3, element, name);
    }
    return value;
}

// The whitespace-separated tokens of the element's first node, which must be text.
template <class Visit>
void forEachToken(const TiXmlElement* element, const char* kindOfData, Visit visit) {
    // Only the first child node counts. An element that is empty, or that starts with a comment or
    // a child element, raises code 12 even if text follows later.
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->ToText()) throw CError(12, element, kindOfData);
    const std::string& text = first->ValueStr();
    size_t at = 0;
    while (true) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at == text.size()) break;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        // The visitor gets a half-open range into the node's own text. It is never empty and is
        // not null-terminated, so the visitor must stop at the second pointer.
        visit(text.data() + at, text.data() + end);
        at = end;
    }
}

}  // namespace

// Reads the hex digits after '#' and stops at the first other character: "#FF8000" gives 0xFF8000
// and "#12 x" gives 0x12. On failure colour keeps its old value.
bool parseHexColor(const char* text, uint32_t& colour) {
    if (!text || text[0] != '#') return false;
    const char* begin = text + 1;
    // The "0x" is dropped only if a hex digit follows, so "#0x1F" gives 0x1F while "#0x" is read
    // as the single digit 0. Each character is looked at only after the one before it matched,
    // which keeps the test inside the string.
    if (begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') && std::isxdigit(static_cast<unsigned char>(begin[2]))) {
        begin += 2;
    }
    const char* end = begin;
    while (std::isxdigit(static_cast<unsigned char>(*end))) ++end;
    if (end == begin) return false;
    uint64_t value = 0;
    auto result = std::from_chars(begin, end, value, 16);
    // The 64-bit value lets nine digits, such as "100000000", be seen as too large instead of
    // wrapping. Longer numbers fail in std::from_chars itself, and leading zeros do no harm.
    if (result.ec != std::errc() || value > 0xFFFFFFFFu) return false;
    colour = static_cast<uint32_t>(value);
    return true;
}

// Looks at direct children only and compares ids with case, unlike findDefinition. With duplicate
// ids the first one wins.
const TiXmlElement* findElementById(const TiXmlElement* parent, const char* name, const char* id) {
    if (!parent || !name || !id) return nullptr;
    for (const TiXmlElement* child = parent->FirstChildElement(name); child;
         child = child->NextSiblingElement(name)) {
        const char* childId = child->Attribute("id");
        if (childId && std::strcmp(childId, id) == 0) return child;
    }
    return nullptr;
}

// The fallback is assigned again on failure, so the result does not depend on what the query left
// in value. Finiteness is not tested here; checkSeconds does that for times.
double readDoubleAttribute(const TiXmlElement* element, const char* name, double fallback) {
    double value = fallback;
    if (element->QueryDoubleAttribute(name, &value) != TIXML_SUCCESS) value = fallback;
    return value;
}

// Joins all text below the node in document order, depth first: "a<b>c</b>d" gives "acd". Null or
// a node without text gives an empty string.
std::string getElementText(const TiXmlNode* element) {
    std::string text;
    if (!element) return text;
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* piece = child->ToText()) {
            text += piece->ValueStr();
        } else {
            text += getElementText(child);
        }
    }
    return text;
}

SRect readRect(const TiXmlElement* element) {
    // All four are checked for presence before any is parsed, so a missing height is reported with
    // code 2 even when x is malformed.
    for (const char* name : {"x", "y", "width", "height"}) {
        if (!element->Attribute(name)) throw CError(2, element, static_cast<const char*>(nullptr));
    }
    double x = requireDouble(element, "x");
    double y = requireDouble(element, "y");
    double width = requireDouble(element, "width");
    double height = requireDouble(element, "height");
    SRect rect;
    // The attributes are fractions of the 640 x 480 layout: x 0.25, y 0.5, width 0.5 and height
    // 0.25 give the edges 160, 240, 480 and 360. Width and height are rounded by themselves and
    // then added, so a rectangle's size does not change with its position.
    rect.left = layoutRound(x * 640.0, element, "x");
    rect.top = layoutRound(y * 480.0, element, "y");
    rect.right = rect.left + layoutRound(width * 640.0, element, "width");
    rect.bottom = rect.top + layoutRound(height * 480.0, element, "height");
    return rect;
}

SRect readCenteredRect(const TiXmlElement* element, int32_t canvasWidth, int32_t canvasHeight) {
    SRect rect = readRect(element);
    // The rectangle is shifted and not scaled. A 720 x 576 canvas moves it by 40 and 48; a canvas
    // smaller than the layout gives negative shifts.
    int32_t dx = (canvasWidth - 640) / 2;
    int32_t dy = (canvasHeight - 480) / 2;
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
    return rect;
}

// Format, norm and aspect ratio are checked in this order, and the first bad one is reported. The
// first two ignore case; the aspect ratio must match exactly.
peru::P<CDisplaySystemInfo> readDisplaySystem(const TiXmlElement* element) {
    auto require = [element](const char* name) -> std::string {
        const char* value = element->Attribute(name);
        if (!value) throw CError(2, element, name);
        return value;
    };
    int32_t format = 0;
    std::string formatText = require("format");
    if (compareNoCase(formatText, "dvd") == 0) {
        format = CDisplaySystemInfo::kFormatDVD;
    } else if (compareNoCase(formatText, "minidvd") == 0) {
        format = CDisplaySystemInfo::kFormatMiniDVD;
    } else {
        throw CError(3, element, "format");
    }
    int32_t norm = 0;
    std::string normText = require("norm");
    if (compareNoCase(normText, "pal") == 0) {
        norm = CDisplaySystemInfo::kNormPAL;
    } else if (compareNoCase(normText, "ntsc") == 0) {
        norm = CDisplaySystemInfo::kNormNTSC;
    } else {
        throw CError(3, element, "norm");
    }
    int32_t aspect = 0;
    std::string aspectText = require("aspect-ratio");
    if (aspectText == "16:9") {
        aspect = CDisplaySystemInfo::kAspect16to9;
    } else if (aspectText == "4:3") {
        aspect = CDisplaySystemInfo::kAspect4to3;
    } else {
        throw CError(3, element, "aspect-ratio");
    }
    return peru::makeObject<CDisplaySystemInfo>(format, norm, aspect);
}

std::vector<uint32_t> readPaletteEntries(const TiXmlElement* element) {
    std::vector<uint32_t> colours;
    for (const TiXmlElement* entry = element->FirstChildElement("entry"); entry;
         entry = entry->NextSiblingElement("entry")) {
        const char* rgb = entry->Attribute("rgb");
        if (!rgb) throw CError(2, entry, "rgb");
        uint32_t colour = 0;
        // The error text gives the expected form, not the value that was found.
        if (!parseHexColor(rgb, colour)) throw CError(3, entry, "#<hex-value>");
        colours.push_back(colour);
    }
    // Cuts or pads to four. Entries past the fourth have been parsed by now, so a malformed fifth
    // entry still raises an error.
    colours.resize(4, 0);
    return colours;
}

std::array<std::pair<int32_t, int32_t>, 4> readColorSchemeEntries(const TiXmlElement* element) {
    std::array<std::pair<int32_t, int32_t>, 4> pairs{};
    int count = 0;
    for (const TiXmlElement* entry = element->FirstChildElement("entry"); entry && count < 4;
         entry = entry->NextSiblingElement("entry"), ++count) {
        // Filled from the back: two entries A and B end up as (0,0), (0,0), B, A. A fifth entry is
        // never read, so its values are not checked either.
        pairs[3 - count] = {optionalInt(entry, "index"), optionalInt(entry, "alpha")};
    }
    return pairs;
}

std::map<std::string, std::string> readLocalizedTexts(const TiXmlElement* element, const char* childName) {
    std::map<std::string, std::string> texts;
    for (const TiXmlElement* child = element->FirstChildElement(childName); child;
         child = child->NextSiblingElement(childName)) {
        const char* language = child->Attribute("xml:lang");
        const TiXmlNode* first = child->FirstChild();
        // A child without a language is stored under "en-us", and a later child with the same
        // language replaces the earlier one. Children that do not start with text are left out.
        if (first && first->ToText()) texts[language ? language : "en-us"] = first->ValueStr();
    }
    return texts;
}

std::vector<float> readVertexData(int32_t componentCount, const TiXmlElement* element,
                                  const std::vector<float>* scales) {
    std::vector<float> values;
    // A list with too few factors is ignored as a whole, and the count test also keeps the modulo
    // below from dividing by zero.
    bool scaled = scales && componentCount > 0 && scales->size() >= static_cast<size_t>(componentCount);
    forEachToken(element, "vertex data", [&](const char* begin, const char* end) {
        if (*begin == '+') ++begin;
        double value = 0.0;
        auto result = std::from_chars(begin, end, value);
        if (begin == end || result.ec != std::errc() || result.ptr != end) throw CError(13, element, "double");
        // The number of values stored so far is the position of this one. With three components
        // and factors 2, 1, 1, the data "1 2 3 4 5 6" becomes 2 2 3 8 5 6.
        if (scaled) value *= (*scales)[values.size() % static_cast<size_t>(componentCount)];
        values.push_back(static_cast<float>(value));
    });
    return values;
}

std::vector<uint32_t> readColorData(const TiXmlElement* element) {
    std::vector<uint32_t> values;
    forEachToken(element, "color data", [&](const char* begin, const char* end) {
        // Colours here carry no '#', and the "0x" is optional. A bare "0x" keeps its prefix, so
        // parsing stops at the 'x' and code 13 follows.
        if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) begin += 2;
        uint64_t value = 0;
        auto result = std::from_chars(begin, end, value, 16);
        if (begin == end || result.ec != std::errc() || result.ptr != end || value > 0xFFFFFFFFu) {
            throw CError(13, element, "color");
        }
        values.push_back(static_cast<uint32_t>(value));
    });
    return values;
}

namespace {

bool isRelativeSource(const std::string& value) {
    if (!value.empty() && (value[0] == '#' || value[0] == '/')) return false;
    size_t colon = value.find(':');
    if (colon == std::string::npos) return true;
    size_t slash = value.find('/');
    return slash != std::string::npos && slash < colon;
}

}  // namespace

// Rewrites the descendants but not the element itself. With a relative base a second run would add
// the prefix again, so call it once per tree.
void resolveRelativeSources(TiXmlElement* element, const std::string& base) {
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        for (const char* name : {"src", "vertexshader", "pixelshader"}) {
            const char* value = child->Attribute(name);
            if (value && isRelativeSource(value)) child->SetAttribute(name, base + value);
        }
        // A description's file input ("$name") names a file just as "src" does.
        if (child->ValueStr() == "uri") {
            // An empty value stays empty here, as prefixing it would turn it into the bare base.
            const char* value = child->Attribute("value");
            if (value && *value && isRelativeSource(value)) child->SetAttribute("value", base + value);
        }
        resolveRelativeSources(child, base);
    }
}

void checkSeconds(const TiXmlElement* element, const char* name, double seconds) {
    // NaN compares false with everything, so the range test alone would let it through. Exactly
    // kMaxSeconds is accepted.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds) throw CError(3, element, name);
}

namespace {

// TinyXML steps over a UTF-8 sequence by the length its lead byte announces, even where
// the text ends inside it, and then reads on past the end. The text is parsed from a
// copy followed by more zero bytes than any such step can skip.
std::string paddedCopy(const char* text) {
    std::string copy(text);
    copy.append(4, '\0');
    return copy;
}

}  // namespace

void parseDocumentText(TiXmlDocument& document, const std::string& name, const char* text, TiXmlEncoding encoding) {
    document.Clear();
    // The name is set before anything can fail, because the errors below are given this document.
    document.SetValue(name);
    // Must come before Parse, which itself recurses once per level.
    if (text && peru::xmlNestingExceeds(text, kMaxXmlNesting)) {
        const std::string detail =
            name + ": elements nested deeper than " + std::to_string(kMaxXmlNesting) + " levels";
        throw CError(5, 0, &document, detail.c_str(), "XML Error(nesting)", nullptr);
    }
    // Null is parsed as empty text, which TinyXML reports as an error, so it ends in code 5 too.
    // The padded copy lives until Parse returns, and the tree keeps its own strings.
    document.Parse(paddedCopy(text ? text : "").c_str(), nullptr, encoding);
    if (document.Error()) {
        const std::string line = std::to_string(document.ErrorRow());
        const std::string what = "XML Error(" + line + ")";
        const std::string detail = name + "(" + line + "): " + document.ErrorDesc();
        throw CError(5, 0, &document, detail.c_str(), what.c_str(), nullptr);
    }
}

bool tryParseDocumentText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding) {
    document.Clear();
    // Returns before parsing, so the document stays empty and carries no parser error.
    if (!text || peru::xmlNestingExceeds(text, kMaxXmlNesting)) return false;
    document.Parse(paddedCopy(text).c_str(), nullptr, encoding);
    return !document.Error();
}

bool tryLoadDocumentFile(TiXmlDocument& document, const std::string& path) {
    std::string text;
    try {
        text = readFileToString(path);
    } catch (const CError&) {
        // Clears what an earlier load may have left, so a caller that ignores the result does not
        // see old content.
        document.Clear();
        return false;
    }
    // The default encoding lets TinyXML go by the file's own byte order mark or declaration,
    // whereas text passed in directly is taken as UTF-8 unless the caller says otherwise.
    return tryParseDocumentText(document, text.c_str(), TIXML_DEFAULT_ENCODING);
}

}  // namespace reelforge
