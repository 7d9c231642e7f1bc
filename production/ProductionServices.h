// What the production library gives the editor's shell: the program entry
// hands it to the services object's hooks before the start-up.
#pragma once

namespace med {

// The media profiles loader of the start-up, the burn handler of the
// services object and the burner's texts of the error log.
void installProductionServices();

}  // namespace med
