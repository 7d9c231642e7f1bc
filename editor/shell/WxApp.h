// The editor's wx application object: wx's traits with the application's
// standard paths, and every error that escapes an event handler ends the
// main loop and goes on to the program entry's error handling.
#pragma once

#include <wx/app.h>

#include "appbase/wxutil/AppBase.h"

namespace med {

class CWxApp : public wxApp, public wxutil::CAppBase {
public:
    CWxApp() = default;
    ~CWxApp() override;

    // The console application's start (command line) and menu items shown
    // with their pictures; always true.
    bool OnInit() override;
    // Rethrows the error being handled.
    bool OnExceptionInMainLoop() override;
    // The toolkit's options and one optional project file, as a desktop entry passes it.
    void OnInitCmdLine(wxCmdLineParser& parser) override;

protected:
    wxAppTraits* CreateTraits() override;
};

}  // namespace med
