// Shared by the drag tests: modifier keys held by the test instead of the
// keyboard, and documents of plain shapes placed by their boxes.
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/editing/DragController.h"

namespace vltest {

// The keys the controllers see while it lives; none at first.
class CHeldKeys {
public:
    CHeldKeys() {
        graphics::components::setDragKeyReader([this](graphics::components::EDragKey key) {
            return m_held.count(key) != 0;
        });
    }
    ~CHeldKeys() { graphics::components::setDragKeyReader(nullptr); }
    CHeldKeys(const CHeldKeys&) = delete;
    CHeldKeys& operator=(const CHeldKeys&) = delete;

    void hold(std::initializer_list<graphics::components::EDragKey> keys) { m_held = keys; }
    void release() { m_held.clear(); }

private:
    std::set<graphics::components::EDragKey> m_held;
};

inline peru::P<graphics::CGraphicElement> addBox(graphics::CGraphicContainer& document,
                                                 const graphics::CRect2D& box, bool selected = false) {
    peru::P<graphics::CGraphicElement> shape = graphics::newGraphicShape();
    shape->setSize(box.getSize());
    shape->setCenter(box.getCenter());
    shape->setSelected(selected);
    document.add(shape.get());
    return shape;
}

inline graphics::CMatrix scaled(double s) { return graphics::makeScaleMatrix(s, s); }

}  // namespace vltest
