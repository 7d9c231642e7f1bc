// What the program entry does on a crash and after an error: install the
// crash handler for the services object's crash-log file, and, when the user
// agrees, make the problem report of the running program.
#pragma once

#include <wx/string.h>

namespace med {

class CRivazAdozezApp;

// The crash handler for app's crash-log file, with the product's name and
// the version "1.0.0"; false when it could not be installed.
bool installEditorCrashHandler(const CRivazAdozezApp& app);
bool installEditorCrashHandler(const wxString& crashLogPath);

// The problem report: the page and logo of the misc folder, the product's
// identity, the program's and the system's language, written into the
// temporary folder from the services object's log and opened. Nothing
// happens while there is no log manager.
void makeProblemReport(const CRivazAdozezApp& app);

}  // namespace med
