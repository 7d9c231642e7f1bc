// Hands the engine binding to the editor's shell: the services object makes
// it, the start-up makes and releases the decode-info store through it, the
// error path logs the store's description and the engine client's errors.
#pragma once

#include <exception>

#include <wx/string.h>

#include "base/object/Pointer.h"

namespace med {

class CReelforgeHandler;

// libraryPath empty: the library beside the program. Installs the player
// over the same library too. Call before the program entry runs.
void installEngineBinding(const wxString& libraryPath = wxString());

// The text a user sees for an engine or player error: its own text, else
// its what-text; false for other families.
bool describeEngineError(const std::exception_ptr& error, wxString& text);

// The log and dialog texts of the engine's and the player's errors, chained
// into the shell's; installEngineBinding calls it.
void installEngineErrorTexts();

// The services object's binding; raises CError 9 when there is none.
peru::P<CReelforgeHandler> reelforgeHandler();

}  // namespace med
