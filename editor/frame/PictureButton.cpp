/*
 * Creates the editor's picture button and returns it as a wxControl, so callers need not know the
 * graphics class behind it.
 */
#include "editor/frame/PictureButton.h"

#include "graphics/controls/BitmapButton.h"

namespace med {

wxControl* createPictureButton(wxWindow* parent, int id, const wxString& label, const wxBitmap& normal,
                               const wxBitmap& hover, const wxBitmap& pressed, const wxString& name) {
    // The parent window owns the button and deletes it with its other children.
    auto* button = new graphics::components::CBitmapButton(parent, id, label, normal, hover, pressed,
                                                           wxDefaultPosition, wxDefaultSize, 0,
                                                           wxDefaultValidator, name);
    button->setAnimated(true);
    button->setToggle(true);
    return button;
}

}  // namespace med
