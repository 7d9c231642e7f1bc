// What the production library gives the editor's shell: the program entry
// hands it to the services object's hooks before the start-up.
#pragma once

namespace med {

// The media profiles loader of the start-up.
void installProductionServices();

}  // namespace med
