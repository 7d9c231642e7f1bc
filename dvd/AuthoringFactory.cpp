/*
 * Hands out the concrete writers behind the authoring interfaces.
 */
#include "dvd/AuthoringFactory.h"

#include "dvd/ifo/DVDIFO_VTS.h"
#include "dvd/vob/DVDVobDestination.h"

namespace dms {

peru::P<IVobDestination> CDVDAuthoringFactory::createVobDestination(IFileAllocator* allocator, int32_t index) {
    return peru::makeObject<CDVDVobDestination>(allocator, index);
}

peru::P<IInfoFileWriter> CDVDAuthoringFactory::createInfoFileWriter(CDVDTitle* title, int32_t index) {
    // The dms:: prefix selects the free function; without it the call would find this member and
    // recurse without end.
    return dms::createInfoFileWriter(title, index);
}

}  // namespace dms
