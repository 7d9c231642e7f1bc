/*
 * Turns a captured exception into log entries or into one text for the user. Both paths offer the
 * error to an installable foreign handler first, then rethrow it to find its family by catch
 * clause. The log formatters can also be called directly, with or without a services object.
 */
#include "editor/shell/ErrorTexts.h"

#include <wx/string.h>

#include "appbase/wxutil/StringConversion.h"
#include "editor/shell/RivazAdozezApp.h"

namespace med {

namespace {

// The counted pointer keeps a reference to the services object while a formatter writes.
peru::P<CRivazAdozezApp> servicesOr(CRivazAdozezApp* services) {
    return services ? peru::P<CRivazAdozezApp>(services) : peru::P<CRivazAdozezApp>(CRivazAdozezApp::getInstance());
}

// A null text is an empty entry.
wxString utf8ToWx(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

// Label and value go out as two separate log texts, label first.
void entry(CRivazAdozezApp& services, const char* label, const wxString& value) {
    services.logText(label);
    services.logText(value);
}

}  // namespace

// A function-local static exists from the first call on, so a handler can be installed at any
// point of the start-up.
ForeignErrorLogger& foreignErrorLogger() {
    static ForeignErrorLogger logger;
    return logger;
}

ForeignErrorDescriber& foreignErrorDescriber() {
    static ForeignErrorDescriber describer;
    return describer;
}

void logError(const std::exception_ptr& error, CRivazAdozezApp& services) {
    // An empty std::function throws when called, hence the test before the call.
    if (const ForeignErrorLogger& foreign = foreignErrorLogger(); foreign && foreign(error, services)) return;
    try {
        // Rethrowing is the way to recover the type behind an exception_ptr; the first matching
        // clause wins.
        std::rethrow_exception(error);
    } catch (const IError& e) {
        logMedError(e, &services);
    } catch (const peru::CException& e) {
        logPeruError(e, &services);
    } catch (const std::exception& e) {
        logStdException(e, &services);
    } catch (...) {
        services.logException("unknown exception");
    }
}

wxString describeError(const std::exception_ptr& error) {
    if (const ForeignErrorDescriber& foreign = foreignErrorDescriber()) {
        wxString text;
        if (foreign(error, text)) return text;
    }
    try {
        std::rethrow_exception(error);
    } catch (const IError& e) {
        // An error without a message shows its code's name instead.
        return e.getString() ? wxString::FromUTF8(e.getString()) : wxString(e.getWhat());
    } catch (const peru::CException& e) {
        return wxutil::toWxString(e.getText());
    } catch (const std::exception& e) {
        // Every byte is a valid ISO 8859-1 character, so text of unknown encoding still shows
        // something, whereas FromUTF8 returns an empty string for invalid input.
        return e.what() ? wxString(e.what(), wxConvISO8859_1) : wxString("std::exception");
    } catch (...) {
        return "unknown exception";
    }
}

void logMedError(const IError& e, CRivazAdozezApp* target) {
    peru::P<CRivazAdozezApp> services = servicesOr(target);
    services->logException("med::IError");
    entry(*services, "e.getCode()", wxString::Format("%d", static_cast<int>(e.getCode())));
    entry(*services, "e.getString()", utf8ToWx(e.getString()));
    entry(*services, "e.getWhat()", utf8ToWx(e.getWhat()));
    entry(*services, "e.getXML()", utf8ToWx(e.getXML()));
}

void logPeruError(const peru::CException& e, CRivazAdozezApp* target) {
    peru::P<CRivazAdozezApp> services = servicesOr(target);
    services->logException("peru::CError");
    entry(*services, "pErr->getType()", wxutil::toWxString(e.getType()));
    entry(*services, "pErr->getText()", wxutil::toWxString(e.getText()));
}

void logStdException(const std::exception& e, CRivazAdozezApp* target) {
    peru::P<CRivazAdozezApp> services = servicesOr(target);
    services->logException("std::exception");
    // A null text leaves just the header in the log.
    if (const char* text = e.what()) entry(*services, "pErr->what()", wxString(text, wxConvISO8859_1));
}

}  // namespace med
