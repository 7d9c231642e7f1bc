/*
 * Picks a motion from a table of sign patterns and writes it as six floats. Control runs from
 * writeXml through chooseMotion, which draws the random number, to chooseMotionFor, which turns it
 * into coordinates. The same number gives the same motion, while repeated writes may differ.
 */
#include "editor/plugins/KenBurnsExtraParams.h"

#include <algorithm>
#include <cmath>

#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "editor/shell/RivazAdozezApp.h"

namespace med {

namespace {

// The settings are single-precision constants, and so are the amplitudes
// drawn from them.
constexpr float kPan = 0.0125f;
constexpr float kZoom = 0.025f;

// Doubles the setting and caps it at 0.5, reached from a setting of 0.25 up: pan 0.0125 gives
// about 0.025, zoom 0.025 about 0.05.
float amplitude(double setting) { return static_cast<float>(std::min(2.0 * setting, 0.5)); }

}  // namespace

CKenBurnsExtraParams::CKenBurnsExtraParams() : m_dPanX(kPan), m_dPanY(kPan), m_dZoom(kZoom) {}

SKenBurnsMotion CKenBurnsExtraParams::chooseMotion() const {
    return chooseMotionFor(CRivazAdozezApp::getInstance()->getRandomNumberGenerator()->next());
}

SKenBurnsMotion CKenBurnsExtraParams::chooseMotionFor(uint32_t r) const {
    const double x = amplitude(m_dPanX);
    const double y = amplitude(m_dPanY);
    const double z = amplitude(m_dZoom);
    // 17 r stays below 2^37: exact in a double, so n is never 17.
    const int n = static_cast<int>(std::floor(kMotionCount * (static_cast<double>(r) / 4294967296.0)));
    // start x, y, z, end x, y, z in units of the amplitudes.
    static const signed char motions[kMotionCount][6] = {
        {-1, 1, 0, 0, 0, 1},   {0, 1, 1, 0, 0, 0},    {1, 1, 1, 0, 0, 0},   {-1, 0, 1, 0, 0, 0},
        {0, 0, 1, 0, 0, 0},    {1, 0, 1, 0, 0, 0},    {-1, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 0},
        {1, -1, 1, 0, 0, 0},   {0, 0, 0, 1, -1, 1},   {0, 0, 0, 0, -1, 1},  {0, 0, 0, -1, -1, 1},
        {0, 0, 0, 1, 0, 1},    {0, 0, 0, 0, 0, 1},    {0, 0, 0, -1, 0, 1},  {0, 0, 0, 1, 1, 1},
        {0, 0, 0, 0, 1, 1},
    };
    // For r = 2147483648 the product is 8.5 and n is 8: the start is (x, -y, z), about (0.025,
    // -0.025, 0.05), and the end is all zero.
    const signed char* m = motions[n];
    SKenBurnsMotion motion;
    motion.startX = m[0] * x;
    motion.startY = m[1] * y;
    motion.startZ = m[2] * z;
    motion.endX = m[3] * x;
    motion.endY = m[4] * y;
    motion.endZ = m[5] * z;
    return motion;
}

void CKenBurnsExtraParams::writeFloatElement(wxXmlNode* parent, const wxString& name, double value) {
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "float");
    element->AddAttribute("name", name);
    element->AddAttribute("value", wxutil::doubleToXmlString(value * 5.0));
    wxutil::appendChildNode(parent, element);
}

void CKenBurnsExtraParams::writeXml(wxXmlNode* parent) {
    if (!parent) return;
    // Drawn once, so that all six floats belong to one motion; a null parent has returned before
    // this and uses up no random number.
    const SKenBurnsMotion motion = chooseMotion();
    writeFloatElement(parent, "startx", motion.startX);
    writeFloatElement(parent, "starty", motion.startY);
    writeFloatElement(parent, "startz", motion.startZ);
    writeFloatElement(parent, "endx", motion.endX);
    writeFloatElement(parent, "endy", motion.endY);
    writeFloatElement(parent, "endz", motion.endZ);
}

}  // namespace med
