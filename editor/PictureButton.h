// The one maker of the editor's picture buttons: a picture with its hover
// and pressed forms and the label below it.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/string.h>

class wxWindow;

namespace med {

// Animation and toggling come with the graphic editor's own bitmap button;
// until then this is a plain wx bitmap button.
wxButton* createPictureButton(wxWindow* parent, int id, const wxString& label, const wxBitmap& normal,
                              const wxBitmap& hover, const wxBitmap& pressed, const wxString& name);

}  // namespace med
