/*
 * Keeps the adapter choice and focus window in two process-wide atomics and creates renderer
 * factories from them. createRendererFactory reads both settings at the moment of the call, so a
 * later change does not touch factories already made.
 */
#include "engine/core/RendererFactory.h"

#include <atomic>

namespace reelforge {

namespace {
// Plain shared values set from the caller's thread; atomics keep a concurrent reader defined.
std::atomic<int32_t> g_adapterChoice{0};
std::atomic<WindowHandle> g_focusWindow{nullptr};
}  // namespace

void setGraphicsAdapterChoice(int32_t adapter) noexcept { g_adapterChoice.store(adapter); }
int32_t getGraphicsAdapterChoice() noexcept { return g_adapterChoice.load(); }

void setFocusWindow(WindowHandle window) noexcept { g_focusWindow.store(window); }
WindowHandle getFocusWindow() noexcept { return g_focusWindow.load(); }

peru::P<m3d::dx9::IFactory> createRendererFactory(WindowHandle window) {
    return createRendererFactoryFor(window ? window : getFocusWindow(), getGraphicsAdapterChoice());
}

// Must accept the same values as the switch in createRendererFactoryFor: 2, for example, gives
// false here and null there.
bool isRendererChoice(int32_t adapter) noexcept { return adapter == 0 || adapter == 1; }

peru::P<m3d::dx9::IFactory> createRendererFactoryFor(WindowHandle window, int32_t adapter) {
    switch (adapter) {
        case 0: return m3d::dx9::createFactory(window);
        case 1: return m3d::dx9::createSoftwareFactory(window);
        default: return nullptr;
    }
}

}  // namespace reelforge
