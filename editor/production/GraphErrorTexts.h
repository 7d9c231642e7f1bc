// The log formatter of the encoder graphs' errors, kept here so that the
// editor's shell does not depend on the production side.
#pragma once

#include "editor/production/mge/Error.h"

namespace med {
class CRivazAdozezApp;
}

namespace mge {

// An exception entry "mge::IError", then a label and a value per getter;
// writes through the services object given, or the process's own.
void logGraphError(const IError& e, med::CRivazAdozezApp* services = nullptr);

// Chains logGraphError behind the formatters already installed for errors
// the shell does not know.
void installGraphErrorTexts();

}  // namespace mge
