// Test seam for a started program: with VISTALUME_WIDGET_MAP set, the shown
// windows and their controls are written to the file it names, so that a
// driver outside the program can find a control by name or label and click
// it through the X server.
#pragma once

namespace med {

// Starts the map's refresh timer when the variable asks for it.
void startWidgetMapIfAsked();

}  // namespace med
