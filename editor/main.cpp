// The editor program's entry.
#include "base/util/HeapSettings.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/EditorApplication.h"
#include "editor/media/EngineBinding.h"
#include "editor/production/ProductionServices.h"

// The heap setting and the four installations come before runEditorApplication, which takes over
// the command line and whose result becomes the exit code of the process.
int main(int argc, char** argv) {
    peru::keepLargeBlocksInHeap();
    med::installEngineBinding();
    med::installProductionServices();
    med::installPluginManagerHook();
    med::installMainFrameStartup();
    return med::runEditorApplication(argc, argv);
}
