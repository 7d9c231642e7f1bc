/*
 * Fills a read-only, owner-drawn drop-down with colour entries whose text is empty; the colour
 * itself lies in each entry's client data. The constructor and setColour add entries through
 * appendColour, and searching, reading the selection and drawing get them back through
 * getColourAt. An index that names no entry yields a fully transparent black instead of an error,
 * so callers need not check the selection first.
 */
#include "graphics/controls/ColorComboBox.h"

#include <wx/dc.h>

namespace graphics::components {

namespace {

// Red, green and blue of each entry. The constructor appends them in this order, so a row's place
// here is its index in the list.
const unsigned char kInitialColours[][3] = {
    {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {128, 0, 0},     {255, 0, 0},
    {128, 128, 0},   {255, 255, 0},   {0, 128, 0},     {0, 255, 0},     {0, 128, 128},   {0, 255, 255},
    {0, 0, 128},     {0, 0, 255},     {128, 0, 128},   {123, 123, 123}, {128, 128, 64},  {255, 255, 128},
    {0, 64, 64},     {0, 255, 128},   {0, 128, 255},   {128, 255, 255}, {0, 64, 128},    {128, 128, 255},
    {128, 0, 255},   {255, 0, 128},   {128, 64, 0},    {255, 128, 64},
};

// The product is at most 280 (255 x 1.1, cut), so one subtraction brings it back into range: 200
// gives 220, while 240 gives 264 and wraps to 9. A channel of 0 stays 0, so black gets a black
// outline.
unsigned char outlineChannel(unsigned char channel) {
    int value = static_cast<int>(channel * 1.1);
    if (value > 255) value -= 255;
    return static_cast<unsigned char>(value);
}

}  // namespace

CColorComboBox::CColorComboBox(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, position, size, 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN) {
    for (const auto& c : kInitialColours) appendColour(wxColour(c[0], c[1], c[2]));
    m_sLabel = "Colorcombo";
}

CColorComboBox::~CColorComboBox() = default;

int CColorComboBox::appendColour(const wxColour& colour) {
    // The control owns client data of this kind and deletes it with the entry, so it must not be
    // deleted elsewhere.
    return Append(wxEmptyString, new CColorClientData(colour));
}

wxColour CColorComboBox::getColourAt(int index) const {
    // GetSelection gives wxNOT_FOUND, which is -1, when nothing is selected; getColour relies on
    // this check to catch it.
    if (index < 0 || index >= static_cast<int>(GetCount())) return wxColour(0, 0, 0, 0);
    auto* data = static_cast<CColorClientData*>(GetClientObject(static_cast<unsigned>(index)));
    return data ? data->getColour() : wxColour(0, 0, 0, 0);
}

bool CColorComboBox::setColour(const wxColour& colour) {
    const int count = static_cast<int>(GetCount());
    for (int i = 0; i < count; ++i) {
        // The comparison includes alpha: a half-transparent red does not match the opaque red and
        // becomes an entry of its own.
        if (getColourAt(i) == colour) {
            if (GetSelection() != i) SetSelection(i);
            return true;
        }
    }
    SetSelection(appendColour(colour));
    return false;
}

wxColour CColorComboBox::getColour() const { return getColourAt(GetSelection()); }

void CColorComboBox::SetLabel(const wxString& label) {
    m_sLabel = label;
    Refresh(true);
}

wxColour CColorComboBox::swatchOutline(const wxColour& colour) {
    return wxColour(outlineChannel(colour.Red()), outlineChannel(colour.Green()), outlineChannel(colour.Blue()), 255);
}

void CColorComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const {
    // wxNOT_FOUND means that nothing is selected, so the closed control then stays without a
    // swatch, as it does when disabled.
    if (item == wxNOT_FOUND || !IsEnabled()) return;
    const wxColour colour = getColourAt(item);
    // Leaves 1 pixel free on the left, 3 on the right and 2 above and below: an item of 100 x 20
    // gets a swatch of 96 x 16.
    const wxRect swatch(rect.x + 1, rect.y + 2, rect.width - 4, rect.height - 4);
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(swatch);
    // The second pass draws the border only; its transparent brush keeps the fill of the first.
    dc.SetPen(wxPen(swatchOutline(colour), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(swatch);
}

// A negative measure makes wx use its default, for the height here and for the width below.
wxCoord CColorComboBox::OnMeasureItem(size_t) const { return -1; }

wxCoord CColorComboBox::OnMeasureItemWidth(size_t) const { return -1; }

}  // namespace graphics::components
