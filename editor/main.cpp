// The editor program's entry.
#include "editor/EditorApplication.h"
#include "media/EngineBinding.h"
#include "production/ProductionServices.h"

int main(int argc, char** argv) {
    med::installEngineBinding();
    med::installProductionServices();
    return med::runEditorApplication(argc, argv);
}
