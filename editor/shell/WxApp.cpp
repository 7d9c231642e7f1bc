#include "editor/shell/WxApp.h"

#include "editor/shell/WidgetMap.h"

namespace med {

CWxApp::~CWxApp() = default;

bool CWxApp::OnInit() {
    wxAppConsole::OnInit();
    startWidgetMapIfAsked();
    return true;
}

bool CWxApp::OnExceptionInMainLoop() { throw; }

wxAppTraits* CWxApp::CreateTraits() { return new wxutil::CAppTraits(); }

}  // namespace med
