// The yardstick of the editor's start-up: the least a wx program does to
// open one window on the display.
#include <wx/app.h>
#include <wx/frame.h>

namespace {

class CReferenceApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Start-up reference");
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(CReferenceApp);
