// An engine error as the application holds it: a copy made by the engine,
// given back through its own destroy; and how a graph's status table carries one.
#pragma once

#include <cstdint>

namespace reelforge {

// The keys an engine error travels under in a media graph's status table when one of the
// engine's nodes fails: code, additional code, report, string and message, in this order.
inline constexpr const char* kErrorTableKeys[] = {"reelforge.error.code", "reelforge.error.addcode",
                                                  "reelforge.error.xml", "reelforge.error.string",
                                                  "reelforge.error.what"};
inline constexpr const char* kErrorTableWhatKey = kErrorTableKeys[4];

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
