/*
 * Fills the shell's hooks with lambdas that call into the production library, which lets the shell
 * use it through plain IBase pointers.
 */
#include "editor/production/ProductionServices.h"

#include "base/object/Cast.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/production/GraphErrorTexts.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/profile/MediaFormats.h"

namespace med {

void installProductionServices() {
    CRivazAdozezApp::hooks().loadMediaFormats = [](const wxString& path) -> peru::P<peru::IBase> {
        return profile::loadMediaFormats(path);
    };
    CRivazAdozezApp::hooks().makeKilnHandler = []() -> peru::P<peru::IBase> { return createKilnHandler(); };
    startupHooks().logBurnerTexts = [](CRivazAdozezApp& services) {
        // Cast back to the handler's interface, since the hook above hands it out as a plain
        // IBase. When the cast yields null, nothing is logged.
        if (IKilnHandler* handler = peru::tryCast<IKilnHandler>(services.getKilnHandler())) {
            services.logInfo(handler->getLogText());
            services.logInfo(handler->getSystemInfoText());
        }
    };
    mge::installGraphErrorTexts();
}

}  // namespace med
