// Objects with an order of their own, as sorting asks for it.
#pragma once

#include "base/object/Base.h"

namespace peru {

class IComparable : public virtual IBase {
public:
    // Negative, 0 or positive: this object before, with or after the other.
    virtual int compareTo(IBase* other) = 0;
};

}  // namespace peru
