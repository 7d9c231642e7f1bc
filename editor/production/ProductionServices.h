// What the production library gives the editor's shell: the program entry
// hands it to the services object's hooks before the start-up.
#pragma once

namespace med {

// The media profiles loader of the start-up, the burn handler of the
// services object, the burner's texts of the error log, and the log
// formatter of the encoder graphs' errors behind the formatters already
// installed.
void installProductionServices();

}  // namespace med
