// An engine error as the application holds it: a copy made by the engine,
// given back through its own destroy.
#pragma once

#include <cstdint>

namespace reelforge {

// What the application holds; the texts live until destroy.
class IError {
public:
    virtual void destroy() = 0;
    virtual int32_t getCode() const = 0;
    virtual const char* getString() const = 0;
    virtual const char* getWhat() const = 0;
    virtual int32_t getAdditionalCode() const = 0;
    virtual const char* getXML() const = 0;

protected:
    ~IError() = default;
};

}  // namespace reelforge
