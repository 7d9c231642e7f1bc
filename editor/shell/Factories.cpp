/*
 * Makes the log manager through the object library's newObject, which fills the counted pointer
 * handed to it.
 */
#include "editor/shell/Factories.h"

namespace med {

peru::P<wxutil::CLogManager> createLogManager(const wxString& path, const wxString& version,
                                              const wxString& name) {
    peru::P<wxutil::CLogManager> manager;
    peru::newObject(manager, path, version, name);
    return manager;
}

}  // namespace med
