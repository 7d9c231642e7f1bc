/*
 * Asks the engine binding for the display aspect if it implements the query interface, and
 * otherwise derives it from the project's ratio.
 */
#include "editor/shell/DisplayInfoSource.h"

#include "editor/shell/RivazAdozezApp.h"

namespace med {

double currentDisplayAspect() {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    const int ratio = services->getAspectRatio();
    // A null handler also casts to null.
    if (auto* engine = dynamic_cast<IDisplayInfoSource*>(services->getReelforgeHandler().get()))
        return engine->queryDisplayAspect(services->getDisplaySystemType(), services->getTvNorm(), ratio);
    return ratio == 1 ? 16.0 / 9.0 : 4.0 / 3.0;
}

}  // namespace med
