// Error texts for the log of the engine client's two error families: the
// editor's wrapper of an engine error and the engine's own error object.
#pragma once

#include "engine/api/ReelforgeError.h"
#include "editor/media/ReelforgeError.h"

namespace med {

class CRivazAdozezApp;

// As the shell's formatters: through the services object given, or the
// process's own; nothing without a log manager.
void logReelforgeClientError(const CReelforgeError& e, CRivazAdozezApp* services = nullptr);
void logReelforgeError(const reelforge::IError& e, CRivazAdozezApp* services = nullptr);

}  // namespace med
