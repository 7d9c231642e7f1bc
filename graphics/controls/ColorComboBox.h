// A read-only combo box whose entries are colour swatches. The list starts
// with 28 colours and grows by the colours that are chosen for it from
// outside (setColour), semi-transparent ones included.
#pragma once

#include <wx/clntdata.h>
#include <wx/colour.h>
#include <wx/odcombo.h>

namespace graphics::components {

class CColorClientData : public wxClientData {
public:
    explicit CColorClientData(const wxColour& colour) : m_colour(colour) {}
    ~CColorClientData() override = default;
    wxColour getColour() const { return m_colour; }

private:
    wxColour m_colour;
};

class CColorComboBox : public wxOwnerDrawnComboBox {
public:
    CColorComboBox(wxWindow* parent, int id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~CColorComboBox() override;

    // The index of the new entry.
    int appendColour(const wxColour& colour);
    // Selects the entry of that colour; false when it had to be appended first.
    bool setColour(const wxColour& colour);
    // (0, 0, 0, 0) with nothing selected.
    wxColour getColour() const;
    // The colour of an entry; (0, 0, 0, 0) for an index beyond the list.
    wxColour getColourAt(int index) const;

    // The label is kept but not drawn.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_sLabel; }

    // Every channel times 1.1, wrapped past 255, so that the outline stands
    // out a little from the swatch; opaque.
    static wxColour swatchOutline(const wxColour& colour);

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;

private:
    wxString m_sLabel;
};

}  // namespace graphics::components
