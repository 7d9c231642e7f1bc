#include "editor/shell/WxApp.h"

#include <dlfcn.h>

#include <wx/cmdline.h>

#include "editor/shell/WidgetMap.h"

namespace med {

namespace {

// GTK 3 draws a menu item's picture only when its own setting gtk-menu-images
// asks for it, and leaves it off by default; the skin's menu pictures are
// meant to be seen. Set on the toolkit's settings object, which outranks a
// desktop's; looked up in the loaded toolkit, which needs no GTK headers.
void showMenuPictures() {
#ifdef __WXGTK__
    using DefaultSettings = void* (*)();
    using SetProperties = void (*)(void*, const char*, ...);
    auto settings = reinterpret_cast<DefaultSettings>(::dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto set = reinterpret_cast<SetProperties>(::dlsym(RTLD_DEFAULT, "g_object_set"));
    void* object = settings ? settings() : nullptr;
    if (object && set) set(object, "gtk-menu-images", 1, static_cast<const char*>(nullptr));
#endif
}

}  // namespace

CWxApp::~CWxApp() = default;

bool CWxApp::OnInit() {
    wxAppConsole::OnInit();
    showMenuPictures();
    startWidgetMapIfAsked();
    return true;
}

bool CWxApp::OnExceptionInMainLoop() { throw; }

void CWxApp::OnInitCmdLine(wxCmdLineParser& parser) {
    wxApp::OnInitCmdLine(parser);
    parser.AddParam("project", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

wxAppTraits* CWxApp::CreateTraits() { return new wxutil::CAppTraits(); }

}  // namespace med
