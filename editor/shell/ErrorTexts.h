// Error texts for the log: one formatter per error family, each writing a
// header marked as an exception and then a label and a value per getter.
// The formatters of the engine client's, the player's and the encoder
// graph's errors come with those classes.
#pragma once

#include <exception>
#include <functional>

#include <wx/string.h>

#include "base/object/Error.h"
#include "editor/shell/Error.h"

namespace med {

class CRivazAdozezApp;

// Each writes through the services object given, or the process's own when
// none is given; without a log manager nothing is written.
void logMedError(const IError& e, CRivazAdozezApp* services = nullptr);
void logPeruError(const peru::CException& e, CRivazAdozezApp* services = nullptr);
void logStdException(const std::exception& e, CRivazAdozezApp* services = nullptr);

// Writes an escaped error of a family the shell does not know (the engine
// client's, the player's) and answers true; false leaves it to the shell's
// own formatters. The program installs it; empty by default.
using ForeignErrorLogger = std::function<bool(const std::exception_ptr& error, CRivazAdozezApp& services)>;
ForeignErrorLogger& foreignErrorLogger();

// Sets the text a user sees for an error of a family the shell does not know
// and answers true; false leaves it to the shell. Installed with the logger.
using ForeignErrorDescriber = std::function<bool(const std::exception_ptr& error, wxString& text)>;
ForeignErrorDescriber& foreignErrorDescriber();

// An escaped or caught error, logged by the formatter of its family: the
// foreign logger first, then the shell's families.
void logError(const std::exception_ptr& error, CRivazAdozezApp& services);

// The text shown for a caught error: the foreign describer's, else the
// shell's families', else "unknown exception".
wxString describeError(const std::exception_ptr& error);

}  // namespace med
