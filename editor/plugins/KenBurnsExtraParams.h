// The pan and zoom of a picture: each time the block is written it picks
// one of seventeen motions at random and writes where the view starts and
// where it ends.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "base/object/Base.h"
#include "editor/shell/TracklistWriter.h"

class wxXmlNode;

namespace med {

struct SKenBurnsMotion {
    double startX = 0.0, startY = 0.0, startZ = 0.0;
    double endX = 0.0, endY = 0.0, endZ = 0.0;
};

class CKenBurnsExtraParams : public peru::CObject, public IExtraParams {
public:
    static constexpr int kMotionCount = 17;

    CKenBurnsExtraParams();

    // Draws a motion and appends the floats startx, starty, startz, endx,
    // endy, endz, in that order, after the parent's children.
    void writeXml(wxXmlNode* parent) override;
    // One number of the services object's shared generator: use it on the
    // user-interface thread only.
    SKenBurnsMotion chooseMotion() const;
    // The motion a generator output stands for: motion floor(17 r / 2^32).
    SKenBurnsMotion chooseMotionFor(uint32_t r) const;
    // A "float" element whose value is five times the given one.
    static void writeFloatElement(wxXmlNode* parent, const wxString& name, double value);

private:
    const double m_dPanX;
    const double m_dPanY;
    const double m_dZoom;
};

}  // namespace med
