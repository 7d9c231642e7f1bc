// The X11 id of a realised window, handed to the engine as its focus window.
#pragma once

class wxWindow;

namespace wxutil {

// Realises the window first; null when the toolkit has no X11 window for it.
const void* x11WindowOf(wxWindow* window);

}  // namespace wxutil
