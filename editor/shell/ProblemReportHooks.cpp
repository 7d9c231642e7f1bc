/*
 * Feeds the services object's paths, languages and log, together with one set of product
 * constants, to the crash handler and the problem report. The two jobs share only those constants,
 * so neither needs the other to have run first.
 */
#include "editor/shell/ProblemReportHooks.h"

#include "appbase/wx/ProblemReport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/crash/CrashHandler.h"

namespace med {

namespace {
constexpr const char* kProductName = "Brindell Vistalume";
constexpr const char* kProductId = "0001";
constexpr const char* kVersionText = "1.0.0.14 (0001)";
// Goes to the crash handler alone; the problem report gets the longer kVersionText.
constexpr const char* kCrashVersion = "1.0.0";
}  // namespace

bool installEditorCrashHandler(const CRivazAdozezApp& app) {
    return installEditorCrashHandler(app.getCrashLogFile().GetFullPath());
}

bool installEditorCrashHandler(const wxString& crashLogPath) {
    return installCrashHandler(crashLogPath.utf8_str(), kProductName, kCrashVersion);
}

void makeProblemReport(const CRivazAdozezApp& app) {
    const peru::P<wxutil::CLogManager> log = app.getLogManager();
    if (!log) return;
    // getMiscDir returns a copy, so naming the file here leaves the services object's own folder
    // unchanged.
    wxFileName page = app.getMiscDir();
    page.SetFullName("problemreport.html");
    wxFileName logo = app.getMiscDir();
    logo.SetFullName("brindellLogo.png");
    // Kept in a named variable because data() and size() below must read the same living string.
    const std::u16string systemLanguage = wxutil::CLocaleManager::getSystemLanguageTag().getText();
    const auto report = peru::makeObject<common::wx::CProblemReport>(
        page.GetFullPath(), logo.GetFullPath(), kVersionText, app.getLanguage(), kProductName, kProductId,
        wxutil::toWxString(peru::String(systemLanguage.data(), static_cast<int32_t>(systemLanguage.size()))),
        app.getTempDir().GetFullPath());
    report->buildPage(*log);
}

}  // namespace med
