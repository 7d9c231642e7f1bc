/*
 * Points the editor's media-format hook at the profile loader, then installs the graph error
 * texts.
 */
#include "production/ProductionServices.h"

#include "editor/RivazAdozezApp.h"
#include "production/mge/GraphErrorTexts.h"
#include "production/profile/MediaFormats.h"

namespace med {

void installProductionServices() {
    CRivazAdozezApp::hooks().loadMediaFormats = [](const wxString& path) -> peru::P<peru::IBase> {
        return profile::loadMediaFormats(path);
    };
    mge::installGraphErrorTexts();
}

}  // namespace med
