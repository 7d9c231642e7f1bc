// The editor program's entry.
#include "editor/EditorApplication.h"
#include "media/EngineBinding.h"

int main(int argc, char** argv) {
    med::installEngineBinding();
    return med::runEditorApplication(argc, argv);
}
