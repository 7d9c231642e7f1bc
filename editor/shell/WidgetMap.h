// Test seam for a started program: with VISTALUME_WIDGET_MAP set, the shown
// windows and their controls are written to the file it names, so that a
// driver outside the program can find a control by name or label and click
// it through the X server.
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace med {

// A part of a window that is painted rather than a window of its own (a
// player's button, say): its kind, name, label and client rectangle.
struct SWidgetMapPart {
    wxString kind, name, label;
    wxRect rect;
};
// The painted parts of a window, none for most.
using WidgetMapParts = std::vector<SWidgetMapPart> (*)(wxWindow* window);

// Adds a source of painted parts to the map; adding one twice keeps one.
void addWidgetMapParts(WidgetMapParts parts);

// Starts the map's refresh timer when the variable asks for it.
void startWidgetMapIfAsked();

}  // namespace med
