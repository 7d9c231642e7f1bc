/*
 * Sends trace lines to an installed sink or, without one, to stderr if the environment asks for
 * it. traceFormat ends in traceLine, which picks the target.
 */
#include "engine/core/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace reelforge {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

TraceSink& installedSink() {
    static TraceSink sink;
    return sink;
}

bool traceToStderr() {
    // Read once, at the first line that finds no sink; later changes to the environment have no
    // effect.
    static const bool enabled = [] {
        const char* value = std::getenv("VISTALUME_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

}  // namespace

TraceSink setTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    TraceSink previous = std::move(installedSink());
    installedSink() = std::move(sink);
    return previous;
}

void traceLine(std::string_view line) {
    // Copied under the lock and called outside it, so a sink may itself trace or replace the sink
    // without deadlock.
    TraceSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = installedSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    if (traceToStderr()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

void traceFormat(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) return;
    // vsnprintf returns the untruncated length, perhaps 2000, while the buffer holds at most 1023
    // characters.
    size_t length = std::strlen(buffer);
    traceLine(std::string_view(buffer, length));
}

}  // namespace reelforge
