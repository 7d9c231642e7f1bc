// The VOB and information-file writers a disc is authored with.
#pragma once

#include "base/object/Base.h"
#include "dvd/disc/AuthoringWriters.h"

namespace dms {

class CDVDAuthoringFactory : public peru::CObject, public IAuthoringFactory {
public:
    peru::P<IVobDestination> createVobDestination(IFileAllocator* allocator, int32_t index) override;
    peru::P<IInfoFileWriter> createInfoFileWriter(CDVDTitle* title, int32_t index) override;
};

}  // namespace dms
