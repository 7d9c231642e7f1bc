/*
 * Runs wx with its own traits and rethrows main-loop exceptions instead of swallowing them.
 */
#include "editor/WxApp.h"

namespace med {

CWxApp::~CWxApp() = default;

bool CWxApp::OnInit() {
    wxAppConsole::OnInit();
    return true;
}

bool CWxApp::OnExceptionInMainLoop() { throw; }

wxAppTraits* CWxApp::CreateTraits() { return new wxutil::CAppTraits(); }

}  // namespace med
