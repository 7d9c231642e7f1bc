// The graphics-information report and the hardware adapter check, which let the application
// decide whether the 3D renderer can draw menus and previews.
#pragma once

#include <string>

namespace reelforge {

// Both adapters' capability reports; every error ends up inside the report. The last error is
// not touched. Raises only when memory runs out.
std::string getGraphicsInfo();
// The hardware adapter, whatever the adapter choice: shader model 2.0 for both stages and more
// than 128 MB of texture memory. False with the last error set (9, 19, 20, 21 or 22).
bool checkGraphicsAdapter();

}  // namespace reelforge
