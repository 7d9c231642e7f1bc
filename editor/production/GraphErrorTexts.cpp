/*
 * Turns the encoder graphs' IError into log entries and user texts, and hooks both into the
 * shell's global handlers for foreign exceptions. Each hook becomes a lambda that keeps the
 * handler installed before it and asks that one first. An error the earlier handler declines is
 * rethrown here and caught as IError; anything else is answered with false, so it stays unknown to
 * the caller.
 */
#include "editor/production/GraphErrorTexts.h"

#include <exception>

#include <wx/string.h>

#include "editor/shell/ErrorTexts.h"
#include "editor/shell/RivazAdozezApp.h"

namespace mge {

namespace {

// A getter's null text becomes an empty string, so its label is still logged.
wxString utf8ToWx(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

void entry(med::CRivazAdozezApp& services, const char* label, const wxString& value) {
    services.logText(label);
    services.logText(value);
}

}  // namespace

void logGraphError(const IError& e, med::CRivazAdozezApp* target) {
    peru::P<med::CRivazAdozezApp> services =
        target ? peru::P<med::CRivazAdozezApp>(target) : peru::P<med::CRivazAdozezApp>(med::CRivazAdozezApp::getInstance());
    services->logException("mge::IError");
    entry(*services, "e.getErrorCode()", wxString::Format("%d", static_cast<int>(e.getErrorCode())));
    entry(*services, "e.getErrorString()", utf8ToWx(e.getErrorString()));
    entry(*services, "e.getAdditionalErrorString()", utf8ToWx(e.getAdditionalErrorString()));
    entry(*services, "e.getPlexoLog()", utf8ToWx(e.getPlexoLog()));
    entry(*services, "e.getGraphXml()", utf8ToWx(e.getGraphXml()));
}

void installGraphErrorTexts() {
    // Copied before the assignment, because the lambda must call the former handler and not
    // itself.
    med::ForeignErrorLogger earlier = med::foreignErrorLogger();
    med::foreignErrorLogger() = [earlier](const std::exception_ptr& error, med::CRivazAdozezApp& services) {
        if (earlier && earlier(error, services)) return true;
        try {
            // An exception_ptr shows its type only when rethrown; the catch clauses then sort it.
            std::rethrow_exception(error);
        } catch (const IError& e) {
            logGraphError(e, &services);
            return true;
        } catch (...) {
            return false;
        }
    };
    med::ForeignErrorDescriber earlierDescriber = med::foreignErrorDescriber();
    med::foreignErrorDescriber() = [earlierDescriber](const std::exception_ptr& error, wxString& text) {
        if (earlierDescriber && earlierDescriber(error, text)) return true;
        try {
            std::rethrow_exception(error);
        } catch (const IError& e) {
            // The additional text names the node or file; the error name alone is too vague.
            const wxString additional = utf8ToWx(e.getAdditionalErrorString());
            text = additional.empty() ? utf8ToWx(e.getErrorString()) : additional;
            return true;
        } catch (...) {
            return false;
        }
    };
}

}  // namespace mge
