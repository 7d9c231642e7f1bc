/*
 * Walks the direct children of an XML element, turns each one that names a transform into a 4x4
 * matrix and multiplies it onto a matrix stack or a node's local transform. The element name picks
 * the reader. Attribute values are read leniently, falling back to a default or to 0, while
 * numbers in element text are parsed strictly and raise CError. Nothing is kept between calls.
 */
#include "engine/anim/Transforms.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "render3d/WorldNode.h"

namespace reelforge {

namespace {

constexpr double kPi = 3.141592653589793;

// Absent: the default; present but not a number: 0.
float floatAttribute(const TiXmlElement* element, const char* name, float fallback) {
    double value = fallback;
    switch (element->QueryDoubleAttribute(name, &value)) {
    case TIXML_SUCCESS: return static_cast<float>(value);
    case TIXML_NO_ATTRIBUTE: return fallback;
    // A scale with x="abc" thus gets 0 and flattens that axis, where a missing x would give 1.
    default: return 0.0f;
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Steps through the whitespace-separated tokens of a text.
class CTokens {
public:
    // Keeps pointers into text without copying it, so the string must outlive this object and stay
    // unchanged; a temporary would leave them dangling.
    explicit CTokens(const std::string& text) : m_p(text.c_str()), m_end(m_p + text.size()) {}

    // False at the end of the text.
    bool next(const char*& begin, const char*& end) {
        while (m_p < m_end && isSpace(*m_p)) ++m_p;
        if (m_p == m_end) return false;
        begin = m_p;
        while (m_p < m_end && !isSpace(*m_p)) ++m_p;
        end = m_p;
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

// A token that is not wholly a number raises CError 13.
float parseNumber(const TiXmlElement* element, const char* begin, const char* end) {
    // std::from_chars rejects a leading plus, so it is skipped here; a lone "+" then leaves an
    // empty range and raises the error below.
    if (begin < end && *begin == '+') ++begin;
    double value = 0.0;
    auto result = std::from_chars(begin, end, value);
    if (begin == end || result.ec != std::errc() || result.ptr != end) throw CError(13, element, "double");
    return static_cast<float>(value);
}

std::vector<float> readNumbers(const TiXmlElement* element, const std::string& text) {
    std::vector<float> numbers;
    CTokens tokens(text);
    const char* begin = nullptr;
    const char* end = nullptr;
    while (tokens.next(begin, end)) numbers.push_back(parseNumber(element, begin, end));
    return numbers;
}

float radians(float degrees) noexcept {
    return static_cast<float>(static_cast<double>(degrees) / 180.0 * kPi);
}

ttm::TMatrix44f readMatrix(const TiXmlElement* element) {
    const std::string text = getElementText(element);
    if (text.empty()) throw CError(12, element, "matrix data");
    CTokens tokens(text);
    const char* begin = nullptr;
    const char* end = nullptr;
    ttm::TMatrix44f m;
    for (int n = 0; n < 16; ++n) {
        if (!tokens.next(begin, end)) throw CError(3, element, "16 values needed");
        // The text runs row by row while storage runs down the columns: values 0 to 3 land in
        // positions 0, 4, 8 and 12, and value 4 in position 1.
        m[n / 4 + 4 * (n % 4)] = parseNumber(element, begin, end);
    }
    if (tokens.next(begin, end)) throw CError(3, element, "only 16 values allowed");
    return m;
}

// Three numbers give w = 1; a missing child its default.
ttm::TVector4f readLookAtVector(const TiXmlElement* lookAt, const char* name, const ttm::TVector4f& fallback) {
    const TiXmlElement* child = lookAt->FirstChildElement(name);
    if (!child) return fallback;
    const std::vector<float> numbers = readNumbers(child, getElementText(child));
    if (numbers.size() < 3 || numbers.size() > 4) throw CError(3, child, name);
    // The count check above must come first, since an empty child yields no numbers to index. The
    // w of 1 applies only to vectors that are given; the defaults in readLookAt carry 0.
    return ttm::makeVector(numbers[0], numbers[1], numbers[2], numbers.size() == 4 ? numbers[3] : 1.0f);
}

ttm::TMatrix44f readLookAt(const TiXmlElement* element) {
    const ttm::TVector4f eye = readLookAtVector(element, "eye", ttm::makeVector(0.0f, 0.0f, 0.0f, 0.0f));
    const ttm::TVector4f at = readLookAtVector(element, "at", ttm::makeVector(0.0f, 0.0f, -1.0f, 0.0f));
    const ttm::TVector4f up = readLookAtVector(element, "up", ttm::makeVector(0.0f, 1.0f, 0.0f, 0.0f));
    return ttm::makeLookAtMatrix(eye, at, ttm::makeVector(up[0], up[1], up[2]));
}

}  // namespace

// Sets only the entries a turn about x needs; the others keep what the matrix's default
// constructor gives, and must be zero. At 90 degrees m[6] is 1, m[9] is -1 and m[5] and m[10] are
// about 0.
ttm::TMatrix44f makeRotationX(float degrees) noexcept {
    const float a = radians(degrees);
    const float s = std::sin(a);
    const float c = std::cos(a);
    ttm::TMatrix44f m;
    m[0] = 1.0f;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    m[15] = 1.0f;
    return m;
}

// The minus sits at the lower position here, unlike in the x and z turns, because the axes follow
// each other cyclically; swapping the signs would reverse the turn.
ttm::TMatrix44f makeRotationY(float degrees) noexcept {
    const float a = radians(degrees);
    const float s = std::sin(a);
    const float c = std::cos(a);
    ttm::TMatrix44f m;
    m[0] = c;
    m[2] = -s;
    m[5] = 1.0f;
    m[8] = s;
    m[10] = c;
    m[15] = 1.0f;
    return m;
}

ttm::TMatrix44f makeRotationZ(float degrees) noexcept {
    const float a = radians(degrees);
    const float s = std::sin(a);
    const float c = std::cos(a);
    ttm::TMatrix44f m;
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    m[10] = 1.0f;
    m[15] = 1.0f;
    return m;
}

bool readTransform(const TiXmlElement* element, ttm::TMatrix44f& matrix) {
    const std::string& name = element->ValueStr();
    if (name == "translate") {
        matrix = ttm::makeTranslation(floatAttribute(element, "x", 0.0f), floatAttribute(element, "y", 0.0f),
                                      floatAttribute(element, "z", 0.0f));
    } else if (name == "scale") {
        matrix = ttm::makeScale(floatAttribute(element, "x", 1.0f), floatAttribute(element, "y", 1.0f),
                                floatAttribute(element, "z", 1.0f));
    } else if (name == "rotate-x") {
        matrix = makeRotationX(floatAttribute(element, "angle", 0.0f));
    } else if (name == "rotate-y") {
        matrix = makeRotationY(floatAttribute(element, "angle", 0.0f));
    } else if (name == "rotate-z") {
        matrix = makeRotationZ(floatAttribute(element, "angle", 0.0f));
    } else if (name == "matrix") {
        matrix = readMatrix(element);
    } else if (name == "lookat") {
        matrix = readLookAt(element);
    } else {
        return false;
    }
    return true;
}

// Children that name no transform are skipped, so they can sit among the others. With translate
// x=5 followed by scale x=2 on an identity target, a point at x=1 is scaled to 2, then moved to 7.
// If a child raises CError, those before it are already applied.
void applyTransforms(const TiXmlElement* element, m3d::CMatrixStack& target) {
    ttm::TMatrix44f matrix;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (readTransform(child, matrix)) target.multiply(matrix);
    }
}

// Adds to the transform the node already holds without resetting it, so a second call applies the
// children twice. The node must not be null.
void applyTransforms(const TiXmlElement* element, m3d::IWorldNode* node) {
    applyTransforms(element, *node->getLocalTransform());
}

}  // namespace reelforge
