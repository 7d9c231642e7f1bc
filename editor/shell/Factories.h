// Factories of the editor's long-lived objects, each made with its class.
#pragma once

#include <wx/string.h>

#include "appbase/wxutil/LogManager.h"
#include "base/object/Pointer.h"

namespace med {

// The log manager for the log file at path; its constructor writes the
// start-up report. A constructor that throws leaves nothing behind.
peru::P<wxutil::CLogManager> createLogManager(const wxString& path, const wxString& version,
                                              const wxString& name);

}  // namespace med
