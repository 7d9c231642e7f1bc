// The engine library as the export-based commands reach it: libreelforgeplugin.so of the
// program's install prefix or beside it, loaded once, with the adapter choice of the global --adapter option applied.
#pragma once

#include "engine/api/ReelforgeLibrary.h"

#include <cstdint>

namespace reelforge_cli {

// Remembers the --adapter value; applied when the library is loaded.
void setAdapterOption(int32_t adapter);
bool hasAdapterOption();
int32_t getAdapterOption();

// The loaded library, or null after printing why it could not be loaded.
reelforge::CReelforgeLibrary* engineLibrary();

// Prints "error <code>: <what>" from the library's last error; answers the exit status 1.
int reportLastError(reelforge::CReelforgeLibrary& library);

}  // namespace reelforge_cli
