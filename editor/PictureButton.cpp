#include "editor/PictureButton.h"

#include <wx/bmpbuttn.h>

namespace med {

wxButton* createPictureButton(wxWindow* parent, int id, const wxString& label, const wxBitmap& normal,
                              const wxBitmap& hover, const wxBitmap& pressed, const wxString& name) {
    auto* button = new wxBitmapButton(parent, id, normal, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                      wxDefaultValidator, name);
    if (hover.IsOk()) button->SetBitmapCurrent(hover);
    if (pressed.IsOk()) button->SetBitmapPressed(pressed);
    button->SetLabel(label);
    button->SetBitmapPosition(wxTOP);
    return button;
}

}  // namespace med
