// Receives the authoring progress.
#pragma once

#include "base/object/Base.h"

namespace dms {

class IProgress : public virtual peru::IBase {
public:
    // fraction is 0 to 1; answering false stops the run.
    virtual bool setProgress(double fraction) = 0;
};

}  // namespace dms
