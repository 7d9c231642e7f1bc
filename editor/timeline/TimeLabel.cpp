/*
 * Formats a time in seconds as minutes and seconds and draws it, into a bitmap of its own or
 * straight onto a device context, in one shared 10 point font.
 */
#include "editor/timeline/TimeLabel.h"

#include <wx/settings.h>
#include <wx/datetime.h>

#include <cmath>

#include "editor/media/TextBitmap.h"

namespace med {

namespace {

wxFont labelFont() {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(10);
    return font;
}

}  // namespace

wxString formatTimeLabel(double seconds) {
    // Fractions are cut, not rounded: 75.9 becomes 75900 milliseconds and reads 01:15.
    return wxTimeSpan::Milliseconds(wxLongLong(static_cast<wxLongLong_t>(seconds * 1000.0))).Format("%M:%S");
}

wxBitmap* makeTimeLabelBitmap(double seconds) {
    return makeTextBitmap(labelFont(), *wxWHITE, 255, formatTimeLabel(seconds));
}

void drawTimeText(wxDC& dc, int x, int y, bool centred, double seconds) {
    const wxFont previous = dc.GetFont();
    dc.SetFont(labelFont());
    const wxString text = formatTimeLabel(seconds);
    if (centred) x -= dc.GetTextExtent(text).GetWidth() / 2;
    dc.DrawText(text, x, y);
    dc.SetFont(previous);
}

}  // namespace med
