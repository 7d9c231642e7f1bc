// A menu button: its command, highlight rectangles and neighbours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/object/Base.h"
#include "dvd/BitWriter.h"

namespace dms {

class CDVDButton : public peru::CObject {
public:
    struct SRect {
        int32_t left, top, width, height;
        bool isUnset() const { return left == -1 && top == -1 && width == -1 && height == -1; }
    };

    // Left, top, width and height of button groups 1, 2 and 3.
    CDVDButton(int32_t l1, int32_t t1, int32_t w1, int32_t h1, int32_t l2, int32_t t2, int32_t w2, int32_t h2,
               int32_t l3, int32_t t3, int32_t w3, int32_t h3);

    const std::string& getCommands() const { return m_commands; }
    void setCommands(std::string script) { m_commands = std::move(script); }

    // The group's rectangle (0 to 2), or the first one when that is unset.
    const SRect& getRect(int32_t group) const;

    int32_t autoAction = 0;
    int32_t left = 0, right = 0, up = 0, down = 0;
    uint8_t colourScheme = 1;

    CBitWriter& getCommandBuffer() { return m_commandBuffer; }

private:
    std::string m_commands;
    std::array<SRect, 3> m_rects;
    CBitWriter m_commandBuffer{2048};
};

}  // namespace dms
