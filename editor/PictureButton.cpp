#include "editor/PictureButton.h"

#include <wx/bmpbuttn.h>

namespace med {

wxButton* createPictureButton(wxWindow* parent, int id, const wxString& label, const wxBitmap& normal,
                              const wxBitmap& hover, const wxBitmap& pressed, const wxString& name) {
    // Made as a plain button: a bitmap button's own creation leaves out the
    // text.
    auto* button = new wxBitmapButton();
    button->wxButton::Create(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    button->SetBitmapLabel(normal);
    if (hover.IsOk()) button->SetBitmapCurrent(hover);
    if (pressed.IsOk()) button->SetBitmapPressed(pressed);
    button->SetBitmapPosition(wxTOP);
    return button;
}

}  // namespace med
