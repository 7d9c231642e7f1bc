/*
 * Draws a text twice, once in colour and once as white on black, and combines the two: the first
 * gives the pixels, the second becomes the alpha channel, capped at the requested limit. Both
 * public functions go through composeTextBitmap and differ in colour and halo.
 */
#include "editor/media/TextBitmap.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <vector>

namespace med {

namespace {

const wxColour kHalo(200, 200, 200);

std::vector<wxString> splitLines(const wxString& text) {
    // Starts with one line, so an empty text yields one empty line and a final line feed adds
    // another.
    std::vector<wxString> lines(1);
    for (const auto c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// halo: the text drawn nine times around its place in grey, then in black on top.
wxBitmap* composeTextBitmap(const wxFont& font, const wxColour& colour, int maxAlpha, const wxString& text,
                            bool halo) {
    wxCoord width = 0, height = 0, lineHeight = 0;
    {
        // A memory device context needs a bitmap selected before it can measure text; one pixel is
        // enough.
        wxBitmap probe(1, 1, 24);
        wxMemoryDC measuring(probe);
        measuring.SetFont(font);
        measuring.GetMultiLineTextExtent(text, &width, &height, &lineHeight, &font);
    }
    // Room for the one-pixel offset on each side.
    if (halo) width += 2, height += 2;
    // An empty text still gives a (transparent) bitmap.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const std::vector<wxString> lines = splitLines(text);
    const int limit = std::clamp(maxAlpha, 0, 255);

    wxBitmap picture(width, height, 24);
    wxBitmap mask(width, height, 24);
    {
        // The block ends before the conversion below, so that both bitmaps are released from their
        // contexts first.
        wxMemoryDC dc(picture);
        // Edges blend into the colour they stand on, so the background is that colour.
        dc.SetBackground(wxBrush(halo ? kHalo : colour));
        dc.Clear();
        dc.SetFont(font);
        wxMemoryDC maskDc(mask);
        maskDc.SetBackground(*wxBLACK_BRUSH);
        maskDc.Clear();
        maskDc.SetFont(font);
        maskDc.SetTextForeground(*wxWHITE);
        for (size_t k = 0; k < lines.size(); ++k) {
            const int top = int(k) * lineHeight;
            if (halo) {
                dc.SetTextForeground(kHalo);
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        // The nine offsets, 0 to 2 each way, surround the black text at (1, 1).
                        // The mask gets all nine, so the halo is opaque too.
                        dc.DrawText(lines[k], dx, dy + top);
                        maskDc.DrawText(lines[k], dx, dy + top);
                    }
                dc.SetTextForeground(*wxBLACK);
                dc.DrawText(lines[k], 1, 1 + top);
            } else {
                dc.SetTextForeground(colour);
                dc.DrawText(lines[k], 1, 1 + top);
                maskDc.DrawText(lines[k], 1, 1 + top);
            }
        }
    }
    wxImage image = picture.ConvertToImage();
    const wxImage coverage = mask.ConvertToImage();
    if (!image.HasAlpha()) image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    const unsigned char* red = coverage.GetData();
    const size_t count = size_t(width) * size_t(height);
    // The mask is grey, so its red channel alone gives the coverage. With a limit of 180, a full
    // 255 becomes 180 and an edge of 90 stays 90.
    for (size_t i = 0; i < count; ++i) alpha[i] = static_cast<unsigned char>(std::min<int>(limit, red[i * 3]));
    return new wxBitmap(image, 32);
}

}  // namespace

wxBitmap* makeTextBitmap(const wxFont& font, const wxColour& colour, int maxAlpha, const wxString& text) {
    return composeTextBitmap(font, colour, maxAlpha, text, false);
}

wxBitmap* makeOutlinedTextBitmap(const wxFont& font, int maxAlpha, const wxString& text) {
    return composeTextBitmap(font, *wxBLACK, maxAlpha, text, true);
}

}  // namespace med
