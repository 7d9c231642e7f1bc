// Enumerations: one element at a time from a collection.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

class IConstEnum : public virtual IBase {
public:
    virtual bool hasMore() = 0;
    // Elements of the whole collection (not those left), or -1 when unknown.
    virtual int32_t getCount() = 0;
    // Raises CEndOfEnumError past the end.
    virtual PC<IBase> nextConst() = 0;
    virtual void reset() = 0;
};

class IEnum : public virtual IConstEnum {
public:
    virtual P<IBase> next() = 0;
};

class CEmptyEnum : public CObject, public virtual IEnum {
public:
    bool hasMore() override { return false; }
    int32_t getCount() override { return 0; }
    PC<IBase> nextConst() override;
    P<IBase> next() override;
    void reset() override {}
};

void newEmptyEnum(P<IEnum>& holder);

// The next element of an enumeration of strings.
String nextString(IConstEnum* enumeration);

}  // namespace peru
