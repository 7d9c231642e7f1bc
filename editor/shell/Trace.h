// The editor's debug trace: one line per start-up step, written to
// stderr when the environment sets VISTALUME_TRACE=1, silent otherwise.
#pragma once

namespace med {

void trace(const char* line);

}  // namespace med
