// The edge of a command: a menu, button, key, timer or drop handler runs its
// body through runCommand, so that an error never leaves the handler. The
// error is written to the application log and its text is shown in a
// message box; the program goes on.
#pragma once

#include <exception>
#include <functional>

#include <wx/string.h>

#include "appbase/wxutil/LogManager.h"
#include "base/object/Pointer.h"

class wxWindow;

namespace wxutil {

struct SCommandErrorHandling {
    // Writes the error to the log. Empty: "Exception: " and the error's text
    // go to logManager, or to standard error while there is none.
    std::function<void(const std::exception_ptr& error)> log;
    // The text shown. Empty: describeCommandError.
    std::function<wxString(const std::exception_ptr& error)> describe;
    // The message box's caption. Empty: "Error".
    std::function<wxString()> caption;
    peru::P<CLogManager> logManager;
};

// The process's handling; the program fills it in at start-up.
SCommandErrorHandling& commandErrorHandling();

// The text of a base-library error, of a std::exception, or "unknown
// exception".
wxString describeCommandError(const std::exception_ptr& error);

// Logs the error and shows it in a message box over parent (or none).
// Nothing escapes it.
void reportCommandError(const std::exception_ptr& error, wxWindow* parent = nullptr) noexcept;

// Runs body; true when it finished without an error.
template <typename Body>
bool runCommand(wxWindow* parent, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        reportCommandError(std::current_exception(), parent);
        return false;
    }
}

}  // namespace wxutil
