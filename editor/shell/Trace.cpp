#include "editor/shell/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace med {

namespace {

bool traceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VISTALUME_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

}  // namespace

void trace(const char* line) {
    if (!traceEnabled()) return;
    // One write per line, so that lines of several threads stay whole.
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

}  // namespace med
