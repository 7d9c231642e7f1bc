// Texts as bitmaps with an alpha channel, to be drawn translucently over pictures: the
// time line's labels and the player's status texts. Wx memory bitmaps and device
// contexts: user-interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

namespace med {

// The text's lines (split at line feeds, one line height apart) in the colour, with no
// pixel more opaque than maxAlpha (0..255). The caller deletes the bitmap.
wxBitmap* makeTextBitmap(const wxFont& font, const wxColour& colour, int maxAlpha, const wxString& text);
// Black text with a light grey halo one pixel wide, two pixels wider and higher than
// the text. The caller deletes the bitmap.
wxBitmap* makeOutlinedTextBitmap(const wxFont& font, int maxAlpha, const wxString& text);

}  // namespace med
