// The editor's entry with the production services, as the program has it,
// run as a child process by the start-up tests. After the profiles step it
// traces what the services object holds: "scenario profiles" followed by the
// text id of every format, or "none".
#include <string>

#include "base/object/Cast.h"
#include "editor/shell/EditorApplication.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/Trace.h"
#include "editor/production/ProductionServices.h"
#include "editor/production/profile/MediaFormats.h"

int main(int argc, char** argv) {
    med::installProductionServices();
    med::startupHooks().startVideoManager = [] {
        const peru::P<peru::IBase> held = med::CRivazAdozezApp::getInstance()->getEncodingProfiles();
        std::string line = "scenario profiles";
        if (auto* formats = peru::tryCast<med::profile::IMediaFormats>(held)) {
            for (int i = 0; i < formats->getFormatCount(); ++i) line += " " + formats->getFormat(i)->getTextId();
        } else {
            line += held ? " other" : " none";
        }
        med::trace(line.c_str());
    };
    return med::runEditorApplication(argc, argv);
}
