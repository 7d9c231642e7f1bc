// The engine's debug trace: one line per event, silent unless the environment
// sets VISTALUME_TRACE=1 (then stderr). Tests and hosts may install a sink.
#pragma once

#include <functional>
#include <string_view>

namespace reelforge {

using TraceSink = std::function<void(std::string_view line)>;

// Installs a sink (an empty one restores the default) and returns the previous.
TraceSink setTraceSink(TraceSink sink);

void traceLine(std::string_view line);

// Formats like printf into a 1024-byte buffer; longer lines are cut at 1023 bytes.
void traceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace reelforge
