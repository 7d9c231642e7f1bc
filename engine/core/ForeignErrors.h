// Turns whatever an export caught into the engine error stored as the last error: errors of
// the DVD layer, the 3D layer, the base library and the standard library.
#pragma once

#include "engine/core/Error.h"

#include <exception>

namespace reelforge {

// With unavailableDeviceAs22, a Direct3D error of a device that is not available becomes
// engine error 22 instead of 19 (the preview and the graphics checks).
// Raises only when memory runs out while the report is built.
CError toEngineError(std::exception_ptr caught, bool unavailableDeviceAs22 = false);

}  // namespace reelforge
