// The thread manager: sleeping, yielding and thread identity.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class IThreadManager : public virtual IBase {
public:
    // true: sleep about one millisecond; false: give up the time slice only.
    virtual void yield(bool sleepOneMillisecond) = 0;
    virtual void sleep(int milliseconds) = 0;
    // Stable for the life of the calling thread.
    virtual uint64_t getCurrentThreadId() = 0;
};

namespace win32 {
class CThreadManager : public CObject, public virtual IThreadManager {
public:
    void yield(bool sleepOneMillisecond) override;
    void sleep(int milliseconds) override;
    uint64_t getCurrentThreadId() override;
};
}  // namespace win32

IThreadManager* getThreadManager();

}  // namespace peru
