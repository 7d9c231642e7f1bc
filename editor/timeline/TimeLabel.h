// Times on the time line as minutes and seconds ("01:15"): the label bitmaps under the
// pointer and at time 0, and the ruler's texts. User-interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/string.h>

namespace med {

// "%M:%S" of the time in whole milliseconds.
wxString formatTimeLabel(double seconds);
// The label in white at 10 points, fully opaque where the glyphs are. The caller
// deletes the bitmap.
wxBitmap* makeTimeLabelBitmap(double seconds);
// Draws the label at (x, y), its middle at x when centred; the device context keeps its
// font.
void drawTimeText(wxDC& dc, int x, int y, bool centred, double seconds);

}  // namespace med
