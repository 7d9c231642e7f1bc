/*
 * Reports an error caught at the edge of a command, first to the log and then in a message box.
 * Both steps read the shared SCommandErrorHandling, whose hooks replace the defaults when set.
 * Each step is guarded separately, so a failing log does not keep the box from showing.
 */
#include "appbase/wxutil/CommandEdge.h"

#include <cstdio>

#include <wx/msgdlg.h>
#include <wx/window.h>

#include "appbase/wxutil/StringConversion.h"
#include "base/object/Error.h"

namespace wxutil {

SCommandErrorHandling& commandErrorHandling() {
    static SCommandErrorHandling handling;
    return handling;
}

wxString describeCommandError(const std::exception_ptr& error) {
    // Rethrowing lets the handlers sort the error by type. The base-library handler stands first
    // so that its own text is used instead of what().
    try {
        std::rethrow_exception(error);
    } catch (const peru::CException& e) {
        return toWxString(e.getText());
    } catch (const std::exception& e) {
        // Latin-1 maps every byte to a character, so text in an unknown encoding still converts.
        return e.what() ? wxString(e.what(), wxConvISO8859_1) : wxString("std::exception");
    } catch (...) {
        return "unknown exception";
    }
}

namespace {

wxString describe(const std::exception_ptr& error) {
    SCommandErrorHandling& handling = commandErrorHandling();
    try {
        if (handling.describe) return handling.describe(error);
    } catch (...) {
        // A describer that fails still leaves the plain text.
    }
    return describeCommandError(error);
}

void writeLog(const std::exception_ptr& error) {
    SCommandErrorHandling& handling = commandErrorHandling();
    // A log hook takes over completely: logManager and standard error are then left alone.
    if (handling.log) {
        handling.log(error);
        return;
    }
    const wxString text = describeCommandError(error);
    if (handling.logManager) {
        handling.logManager->logException(text);
    } else {
        std::fprintf(stderr, "Exception: %s\n", text.utf8_str().data());
        std::fflush(stderr);
    }
}

wxString caption() {
    SCommandErrorHandling& handling = commandErrorHandling();
    if (handling.caption) {
        const wxString text = handling.caption();
        // An empty caption from the hook also falls back to "Error".
        if (!text.empty()) return text;
    }
    return "Error";
}

}  // namespace

void reportCommandError(const std::exception_ptr& error, wxWindow* parent) noexcept {
    try {
        writeLog(error);
    } catch (...) {
        std::fprintf(stderr, "vistalume: an error occurred while logging an error\n");
    }
    try {
        wxMessageBox(describe(error), caption(), wxOK | wxICON_ERROR, parent);
    } catch (...) {
        std::fprintf(stderr, "vistalume: an error occurred while showing an error\n");
    }
}

}  // namespace wxutil
