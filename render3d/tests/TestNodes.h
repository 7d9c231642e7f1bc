// Scene pieces shared by the scene tests.
#pragma once

#include "render3d/RenderDevice.h"
#include "render3d/WorldNode.h"
#include "FakeRenderDevice.h"

namespace m3d::test {

// A leaf that draws one primitive with its render context, as a model does.
class CTestLeaf : public CWorldNode {
public:
    CTestLeaf(IRenderDevice* device, IWorldNodeContainer* parent) : CWorldNode(device, parent) {}
    void draw() override {
        if (isVisible()) getDevice()->draw(getRenderContext().get(), 0, 1, 0);
    }
};

template <class T, class... A>
peru::P<T> make(A&&... args) {
    return peru::makeObject<T>(std::forward<A>(args)...);
}

}  // namespace m3d::test
