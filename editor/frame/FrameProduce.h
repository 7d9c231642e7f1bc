// What the produce command reaches outside the frame: the autoplay guard,
// the media-graph framework's module loading, the engine library of the
// graph builders, the graph build and the two status dialogs' runs. The
// defaults are the program's own; tests wrap them to watch or stand in.
#pragma once

#include <functional>
#include <string>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/mge/GraphBuilder.h"

namespace med {

class CEncodeStatusDialog;
class CReelforgeEncodeStatusDialog;

struct SProduceHooks {
    // Held for the whole command; its release ends the guard.
    std::function<peru::P<peru::IBase>(const wxString& programPath)> makeAutoplayGuard;
    // The result is not looked at.
    std::function<void(PlexoContext* context, const char* module)> loadPluginModule;
    // Empty: the engine library beside the program.
    std::string engineLibrary;
    std::function<peru::P<mge::IEncoder>(mge::IGraphBuilder& builder, const mge::VideoStreams& video,
                                         const mge::AudioStreams& audio)>
        build;
    std::function<bool(CEncodeStatusDialog& dialog, mge::IGraphBuilder* builder, mge::IEncoder* encoder,
                       const wxString& path)>
        runFileDialog;
    std::function<bool(CReelforgeEncodeStatusDialog& dialog, int drive, double speed, const wxString& job,
                       const wxString& title, bool addMenu)>
        runDiscDialog;

    SProduceHooks();
};
SProduceHooks& produceHooks();

}  // namespace med
