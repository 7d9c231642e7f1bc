// The editor program's entry.
#include "editor/EditorApplication.h"
#include "production/ProductionServices.h"

int main(int argc, char** argv) {
    med::installProductionServices();
    return med::runEditorApplication(argc, argv);
}
