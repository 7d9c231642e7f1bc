// The editor program's entry.
#include "editor/EditorApplication.h"

int main(int argc, char** argv) { return med::runEditorApplication(argc, argv); }
