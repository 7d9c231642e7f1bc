// The X11 id of a realised window, handed to the engine as its focus window; the placing of
// the toolkit's own file and folder choosers.
#pragma once

class wxWindow;

namespace wxutil {

// Realises the window first; null when the toolkit has no X11 window for it.
const void* x11WindowOf(wxWindow* window);

// A file or folder chooser that the toolkit draws itself (wx can neither move nor size it
// on GTK) opens no larger than the work area of the display showing the reference's window
// (the first display without one), whatever size the toolkit remembers or computes for it,
// and once shown lies inside that area, centred on that window. Call it before showing.
void placeNativeChooser(wxWindow* chooser, const wxWindow* reference);

}  // namespace wxutil
