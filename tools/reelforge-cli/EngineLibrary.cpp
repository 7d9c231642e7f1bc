/*
 * Loads the engine library on first use and hands the same instance to later callers. The adapter
 * option is kept in shared state and applied once, right after a successful load, so
 * setAdapterOption has to run before the first engineLibrary call to have an effect. A failed load
 * prints its reason, returns null and keeps nothing, so the next call tries again.
 */
#include "tools/reelforge-cli/EngineLibrary.h"

#include "engine/api/ReelforgeLibraryPath.h"
#include "engine/core/Error.h"

#include <cstdio>
#include <memory>
#include <string>

namespace reelforge_cli {

namespace {
bool g_hasAdapter = false;
int32_t g_adapter = 0;
// Kept loaded until the process ends, as the application keeps it.
reelforge::CReelforgeLibrary* g_library = nullptr;
}  // namespace

void setAdapterOption(int32_t adapter) {
    g_hasAdapter = true;
    g_adapter = adapter;
}
bool hasAdapterOption() { return g_hasAdapter; }
int32_t getAdapterOption() { return g_adapter; }

reelforge::CReelforgeLibrary* engineLibrary() {
    if (g_library) return g_library;
    auto library = std::make_unique<reelforge::CReelforgeLibrary>();
    std::string error;
    if (!library->load(reelforge::libraryPathForThisProgram(), error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return nullptr;
    }
    if (g_hasAdapter) library->setGraphicsAdapter(g_adapter);
    g_library = library.release();
    return g_library;
}

int reportLastError(reelforge::CReelforgeLibrary& library) {
    reelforge::IError* error = library.getLastError();
    if (!error) {
        std::fprintf(stderr, "error: out of memory\n");
        return 1;
    }
    std::fprintf(stderr, "error %d: %s\n", error->getCode(), error->getWhat());
    // The fetched error belongs to this function, so it is destroyed once its code and text are
    // printed.
    error->destroy();
    return 1;
}

}  // namespace reelforge_cli
