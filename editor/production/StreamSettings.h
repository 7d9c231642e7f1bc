// The encoder graphs' stream settings for the entries and bit rates the encode
// wizard chose, as the produce command hands them on (the jobs, base URI and
// listener left for the caller).
#pragma once

#include "editor/production/BitrateCalculator.h"
#include "editor/production/mge/GraphBuilder.h"

namespace med {

mge::SVideoStreamSettings videoStreamSettings(const CBitrateCalculatorResult& rates);
mge::SAudioStreamSettings audioStreamSettings(const CBitrateCalculatorResult& rates);

}  // namespace med
