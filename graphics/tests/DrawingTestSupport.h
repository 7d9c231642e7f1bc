// Test helpers of the graphics drawing code: bitmaps cleared to a colour, pixel reads, and a
// DC that records the calls reaching it before drawing them on a bitmap.
#pragma once

#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/ForwardingDC.h"

namespace vltest {

inline wxBitmap filledBitmap(int width, int height, const wxColour& colour, int depth = 24) {
    wxBitmap bitmap(width, height, depth);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// (r, g, b) of a pixel.
struct SRgb {
    int r, g, b;
    bool operator==(const SRgb&) const = default;
};

inline SRgb pixelAt(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

inline std::ostream& operator<<(std::ostream& out, const SRgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct SDrawCall {
    std::string kind;  // "text", "rotated", "rectangle", "bitmap", "font"
    wxString text;
    int x = 0, y = 0, w = 0, h = 0;
    double angle = 0.0;
    wxColour colour;  // the text colour at the time of the call
};

class CRecordingImpl : public graphics::CForwardingDCImpl {
public:
    CRecordingImpl(wxDC* owner, wxDC& target, std::vector<SDrawCall>& calls)
        : CForwardingDCImpl(owner, target), m_calls(calls) {}

    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override {
        m_calls.push_back({"text", text, x, y, 0, 0, 0.0, GetTextForeground()});
        CForwardingDCImpl::DoDrawText(text, x, y);
    }
    void DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double angle) override {
        m_calls.push_back({"rotated", text, x, y, 0, 0, angle, GetTextForeground()});
        CForwardingDCImpl::DoDrawRotatedText(text, x, y, angle);
    }
    void DoDrawRectangle(wxCoord x, wxCoord y, wxCoord w, wxCoord h) override {
        m_calls.push_back({"rectangle", wxString(), x, y, w, h, 0.0, GetTextForeground()});
        CForwardingDCImpl::DoDrawRectangle(x, y, w, h);
    }
    void DoDrawBitmap(const wxBitmap& bmp, wxCoord x, wxCoord y, bool useMask) override {
        m_calls.push_back({"bitmap", wxString(), x, y, bmp.GetWidth(), bmp.GetHeight(), 0.0, GetTextForeground()});
        CForwardingDCImpl::DoDrawBitmap(bmp, x, y, useMask);
    }
    void SetFont(const wxFont& font) override {
        m_calls.push_back({"font", font.GetNativeFontInfoDesc(), 0, 0, 0, 0, 0.0, wxColour()});
        CForwardingDCImpl::SetFont(font);
    }

private:
    std::vector<SDrawCall>& m_calls;
};

struct SRecordingParts {
    explicit SRecordingParts(wxBitmap& bitmap) : memory(bitmap) {}
    wxMemoryDC memory;
    std::vector<SDrawCall> calls;
};

// Draws on the bitmap through a memory DC and records what arrives.
class CRecordingDC : private SRecordingParts, public wxDC {
public:
    explicit CRecordingDC(wxBitmap& bitmap)
        : SRecordingParts(bitmap), wxDC(new CRecordingImpl(this, memory, calls)) {}
    std::vector<SDrawCall>& log() { return calls; }
    std::vector<SDrawCall> take(const std::string& kind) const {
        std::vector<SDrawCall> out;
        for (const SDrawCall& call : calls)
            if (call.kind == kind) out.push_back(call);
        return out;
    }
    wxMemoryDC& memoryDC() { return memory; }
};

}  // namespace vltest
