#include "editor/shell/EditorApplication.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "appbase/dialog/SplashFrame.h"
#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/win32/Factories.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/Trace.h"
#include "editor/shell/Utilities.h"
#include "editor/shell/WxApp.h"

namespace med {

namespace {

// Read by the crash handler.
wxString g_crashLogPath;

// Text as UTF-8 whatever the user's locale; numbers always with ".".
void setProcessLocale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
}

// Holds the named mutex from the first check to the end of the process.
struct SInstanceGuard {
    bool locked = false;
    peru::P<peru::IMutex> mutex;
    ~SInstanceGuard() {
        if (locked && mutex) mutex->unlock();
        mutex = nullptr;
    }
};

// A failed check of the toolkit is a fault of ours to report, not a question for the user (wx
// would wait in its message box): one line on stderr, and the program goes on.
void reportToolkitCheck(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message) {
    std::fprintf(stderr, "vistalume: toolkit check failed in %s() at %s:%d: %s%s%s\n", function.utf8_str().data(),
                 file.utf8_str().data(), line, condition.utf8_str().data(), message.empty() ? "" : ": ",
                 message.utf8_str().data());
    std::fflush(stderr);
}

wxString errorQuestion() {
    return peru::localizeToWx("med.erroroccured", "An error occured. Do you want to send an error report to Brindell?");
}

wxString errorCaption() { return peru::localizeToWx("med.erroroccured.title", "An error occured"); }

// The services object could not be made: there is no log to write and no
// report to build, and making it again would only fail again.
void reportWithoutServices(const std::exception_ptr& error) {
    const wxString text = describeError(error);
    std::fprintf(stderr, "vistalume: %s\n", text.utf8_str().data());
    std::fflush(stderr);
    wxMessageBox(text, errorCaption(), wxOK | wxICON_ERROR);
}

void reportEscapedError(CRivazAdozezApp& services, const std::exception_ptr& error) {
    SStartupHooks& hooks = startupHooks();
    logError(error, services);
    if (peru::P<wxutil::CLogManager> log = services.getLogManager()) {
        services.logInfo(
            wxString::Format("Hardware Support enabled = %s", services.isHardwareSupport() ? "true" : "false"));
        hooks.logEngineTexts(services);
        hooks.logBurnerTexts(services);
        log->writeProcessList();
    }
    wxMessageDialog question(nullptr, errorQuestion(), errorCaption(), wxYES_NO | wxICON_ERROR);
    if (question.ShowModal() == wxID_YES) hooks.sendProblemReport(services);
}

// An error that a command caught: logged by the formatter of its family,
// shown with the application error's text, under the localized caption.
void installCommandErrorHandling() {
    wxutil::SCommandErrorHandling& handling = wxutil::commandErrorHandling();
    handling.log = [](const std::exception_ptr& error) {
        if (CRivazAdozezApp* services = CRivazAdozezApp::getInstance()) logError(error, *services);
    };
    handling.describe = &describeError;
    handling.caption = [] { return peru::localizeToWx("med.error.error", "Error"); };
}

// The first argument that is no option, once the toolkit has taken out its
// own (as a desktop starts the program: "vistalume %f"); relative to the
// folder the program was started in.
wxString projectFromCommandLine(const wxApp& app) {
    for (int i = 1; i < app.argc; ++i) {
        const wxString argument = app.argv[i];
        if (argument.empty() || argument.StartsWith("-")) continue;
        wxFileName file(argument);
        file.MakeAbsolute();
        return file.GetFullPath();
    }
    return wxString();
}

}  // namespace

bool isOtherInstanceRunning() {
    static SInstanceGuard guard;
    static bool made = false;
    if (!made) {
        made = true;
        try {
            guard.mutex = peru::createGlobalMutex(peru::String(kInstanceMutexName));
        } catch (const peru::CException& e) {
            // Without a usable lock folder the program runs unguarded.
            std::fprintf(stderr, "vistalume: %s\n", peru::toStdString(e.getText()).c_str());
        }
    }
    if (!guard.mutex) return false;
    // A holder that died leaves the lock free: it is simply taken.
    if (!guard.locked) guard.locked = guard.mutex->tryLock(0);
    return !guard.locked;
}

peru::P<brl_manager::IBrlInetManager::IListener> createInetListenerBridge(wxFrame* frame) {
    return startupHooks().createInetListenerBridge(frame);
}

int StartWxApp(CRivazAdozezApp& services) {
    SStartupHooks& hooks = startupHooks();
    try {
        trace("initializing logmanager");
        const wxFileName logFile = services.getTempFile(kLogFileName);
        if (logFile.FileExists()) {
            wxLogNull quiet;
            wxRenameFile(logFile.GetFullPath(), makeBackupFileName(logFile.GetFullPath()), true);
        }
        services.setLogManager(createLogManager(logFile.GetFullPath(), kVersionText, kLogFileName));

        trace("pApp->onInit()");
        // The user has been told that the resources did not load.
        if (!services.onInit()) return 1;

        trace("loading settings from registry");
        services.loadSettings(kSettingsKey);

        trace("create decodeinfostore");
        services.setDecodeInfoStore(hooks.createDecodeInfoStore());

        trace("create frame");
        wxFrame* frame = hooks.createMainFrame();
        if (frame) frame->SetMinSize(wxSize(1000, 720));

        trace("create splash");
        peru::P<CSkinManagerBitmap> picture = CSkinManager::getInstance()->getBitmap("splash.png");
        auto* splash = new common::dialog::wx::CSplashFrame(picture->getBitmap(), nullptr);
        splash->showModal(false, 0);

        trace("loading encodingprofiles");
        // A damaged profiles file costs the user the video-file output, not
        // the program.
        try {
            services.loadEncodingProfiles();
        } catch (const peru::CException& e) {
            services.logException(wxutil::toWxString(e.getText()));
        } catch (const std::exception& e) {
            services.logException(wxString::FromUTF8(e.what()));
        }

        trace("starting the video manager");
        hooks.startVideoManager();

        trace("initializing brlinetmanager");
        services.startInetManager(frame ? static_cast<void*>(frame->GetHandle()) : nullptr);
        peru::P<brl_manager::IBrlInetManager::IListener> listener = createInetListenerBridge(frame);
        peru::P<brl_manager::IBrlInetManager> inet = services.getInetManager();
        if (inet) inet->setListener(listener.get());
        hooks.createMenuBar(frame);

        trace("show the mainframe");
        hooks.showMainFrame(frame);

        splash->Destroy();
        hooks.openInitialProject(frame);
        // Without a main frame nothing would ever end the loop.
        if (frame) wxTheApp->OnRun();

        if (inet) inet->setListener(nullptr);
        services.releaseDecodeInfoStore();
        hooks.stopVideoManager();
        const wxFileName autosave = services.getAutosaveFile();
        if (autosave.FileExists()) wxRemoveFile(autosave.GetFullPath());
        services.saveSettings(kSettingsKey);
        if (inet) inet->shutdown();
        listener = nullptr;
        return 0;
    } catch (...) {
        trace("throw in StartWxApp");
        throw;
    }
}

int runEditorApplication(int argc, char** argv) {
    setProcessLocale();
    if (isOtherInstanceRunning()) return 0;
    // Texts come from the language packs from the first one on.
    wxutil::installStringLocalizer();
    installServiceHooks();
    installCommandErrorHandling();

    // wx takes out the toolkit's own arguments: it gets copies.
    std::vector<std::string> copies;
    for (int i = 0; i < argc && argv && argv[i]; ++i) copies.emplace_back(argv[i]);
    std::vector<char*> arguments;
    for (std::string& copy : copies) arguments.push_back(copy.data());
    arguments.push_back(nullptr);
    int count = static_cast<int>(copies.size());

    wxSetAssertHandler(reportToolkitCheck);
    auto* app = new CWxApp();
    wxApp::SetInstance(app);
    app->SetAppName(kProductName);
    app->SetVendorName(kVendorName);
    wxInitAllImageHandlers();
    // Until the toolkit runs, wx's messages (no display, say) can only go
    // to stderr.
    wxLog* startLog = new wxLogStderr();
    wxLog::SetActiveTarget(startLog);
    if (!wxEntryStart(count, arguments.data())) {
        // wx has deleted the application object.
        delete wxLog::SetActiveTarget(nullptr);
        return 1;
    }
    // From here on wx makes its window target when it needs one.
    delete wxLog::SetActiveTarget(nullptr);
    // The toolkit's start sets the whole locale from the environment.
    setProcessLocale();
    app->OnInit();
    startupHooks().initialProject = projectFromCommandLine(*app);

    int result = 1;
    CRivazAdozezApp* services = nullptr;
    try {
        trace("initializing global app object");
        services = CRivazAdozezApp::getInstance();
        g_crashLogPath = services->getCrashLogFile().GetFullPath();
        startupHooks().installCrashHandler(g_crashLogPath);
        trace("starting application");
        result = StartWxApp(*services);
    } catch (...) {
        result = 1;
        const std::exception_ptr error = std::current_exception();
        try {
            if (services) reportEscapedError(*services, error);
            else reportWithoutServices(error);
        } catch (...) {
            std::fprintf(stderr, "vistalume: an error occurred while reporting an error\n");
        }
    }
    wxEntryCleanup();
    return result;
}

}  // namespace med
