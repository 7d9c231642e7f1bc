// The record of one cell: filled while its VOB is written, read by the
// information-file writers.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/Base.h"
#include "dvd/Fract.h"

namespace dms {

struct SVobuEntry {
    SFract start;
    SFract end;
    SFract nominalStart;
    SFract nominalEnd;
    int32_t elapsed = 0;  // BCD time code of the start
    int64_t startByte = 0;
};

class SCellRecord : public peru::CObject {
public:
    int32_t cellId = 0;
    int32_t vobId = 0;
    int64_t startByte = 0;
    int64_t byteLength = 0;
    int32_t lastVobuSector = 0;
    std::vector<SVobuEntry> vobus;
    double duration = 0.0;
};

}  // namespace dms
