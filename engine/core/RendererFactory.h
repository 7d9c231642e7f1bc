// Engine-wide graphics settings (focus window, adapter choice) and the rule that makes the
// 3D back end's factory from them. The exports set the values; the animation factory, the
// preview and the graphics checks create their factories here.
#pragma once

#include <cstdint>

#include "render3d/dx9/Factory.h"

namespace reelforge {

using WindowHandle = m3d::WindowHandle;

// 0 the hardware adapter (whatever EGL offers), 1 the software renderer (llvmpipe); any other
// value makes every later renderer creation yield none. 0 at load.
void setGraphicsAdapterChoice(int32_t adapter) noexcept;
int32_t getGraphicsAdapterChoice() noexcept;

void setFocusWindow(WindowHandle window) noexcept;
WindowHandle getFocusWindow() noexcept;

// The given window, or the focus window when it is null, with the adapter choice.
peru::P<m3d::dx9::IFactory> createRendererFactory(WindowHandle window);
// Whether createRendererFactoryFor yields a renderer for that adapter choice.
bool isRendererChoice(int32_t adapter) noexcept;
// Adapter 0 hardware, 1 software, anything else null. Creation errors propagate.
peru::P<m3d::dx9::IFactory> createRendererFactoryFor(WindowHandle window, int32_t adapter);

}  // namespace reelforge
