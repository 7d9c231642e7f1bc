/*
 * Writes engine errors to the shell's log as pairs of label and value, one pair for each getter
 * read. Both public functions first settle which services object to log through, then write a
 * heading and the entries. A wrapper that carries an engine error gets a second heading and that
 * error's entries after its own.
 */
#include "editor/media/EngineErrorTexts.h"

#include <wx/string.h>

#include "editor/shell/RivazAdozezApp.h"

namespace med {

namespace {

peru::P<CRivazAdozezApp> servicesOr(CRivazAdozezApp* services) {
    return services ? peru::P<CRivazAdozezApp>(services) : peru::P<CRivazAdozezApp>(CRivazAdozezApp::getInstance());
}

// A getter's null becomes an empty value, so its label is still logged.
wxString utf8ToWx(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

wxString number(int32_t value) { return wxString::Format("%d", static_cast<int>(value)); }

void entry(CRivazAdozezApp& services, const char* label, const wxString& value) {
    services.logText(label);
    services.logText(value);
}

// The prefix shows how the error was reached: "e." gives the label "e.getCode()", "pError->" gives
// "pError->getCode()".
void engineEntries(CRivazAdozezApp& services, const reelforge::IError& e, const char* prefix) {
    const wxString p(prefix);
    // The joined label is a temporary that lives until the call ends, so its c_str() must not be
    // kept by entry.
    entry(services, (p + "getCode()").c_str(), number(e.getCode()));
    entry(services, (p + "getString()").c_str(), utf8ToWx(e.getString()));
    entry(services, (p + "getWhat()").c_str(), utf8ToWx(e.getWhat()));
    entry(services, (p + "getAdditionalCode()").c_str(), number(e.getAdditionalCode()));
    entry(services, (p + "getXML()").c_str(), utf8ToWx(e.getXML()));
}

}  // namespace

void logReelforgeClientError(const CReelforgeError& e, CRivazAdozezApp* target) {
    peru::P<CRivazAdozezApp> services = servicesOr(target);
    services->logException("CReelforgeError");
    entry(*services, "e.getCode()", number(e.getCode()));
    entry(*services, "e.getWhat()", utf8ToWx(e.getWhat()));
    entry(*services, "e.getString()", utf8ToWx(e.getString()));
    entry(*services, "e.getXML()", utf8ToWx(e.getXML()));
    // Null means the wrapper holds no engine error, and its own four entries are all there is.
    if (const reelforge::IError* engine = e.getEngineError()) {
        services->logException("CReelforgeError included reelforge::IError");
        engineEntries(*services, *engine, "pError->");
    }
}

void logReelforgeError(const reelforge::IError& e, CRivazAdozezApp* target) {
    peru::P<CRivazAdozezApp> services = servicesOr(target);
    services->logException("reelforge::IError");
    engineEntries(*services, e, "e.");
}

}  // namespace med
