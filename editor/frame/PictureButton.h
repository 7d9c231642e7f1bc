// The one maker of the editor's picture buttons: a picture with its hover
// and pressed forms and the label below it.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/string.h>

class wxWindow;

namespace med {

// The graphic editor's bitmap button, fading its hover picture and with the
// picture centred; it sends wxEVT_BUTTON with its id.
wxControl* createPictureButton(wxWindow* parent, int id, const wxString& label, const wxBitmap& normal,
                               const wxBitmap& hover, const wxBitmap& pressed, const wxString& name);

}  // namespace med
