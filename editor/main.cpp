// The editor program's entry.
#include "base/util/HeapSettings.h"
#include "editor/EditorApplication.h"
#include "editor/PluginManager.h"
#include "editor/SlideshowEditorFrame.h"
#include "media/EngineBinding.h"
#include "production/ProductionServices.h"

int main(int argc, char** argv) {
    peru::keepLargeBlocksInHeap();
    med::installEngineBinding();
    med::installProductionServices();
    med::installPluginManagerHook();
    med::installMainFrameStartup();
    return med::runEditorApplication(argc, argv);
}
