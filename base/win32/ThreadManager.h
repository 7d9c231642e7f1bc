// The thread manager: starting threads, sleeping, yielding and thread
// identity.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Thread.h"

namespace peru {

class IThreadManager : public virtual IBase {
public:
    // Starts a thread at once and hands out its object. When the system refuses, raises
    // the library error and leaves the system's code in errno.
    virtual void createThread(P<IThread>& out, const SThreadParams& params) = 0;
    // true: sleep about one millisecond; false: give up the time slice only.
    virtual void yield(bool sleepOneMillisecond) = 0;
    virtual void sleep(int milliseconds) = 0;
    // Stable for the life of the calling thread; the upper 32 bits are 0.
    virtual uint64_t getCurrentThreadId() = 0;
};

namespace win32 {
class CThreadManager : public CObject, public virtual IThreadManager {
public:
    void createThread(P<IThread>& out, const SThreadParams& params) override;
    void yield(bool sleepOneMillisecond) override;
    void sleep(int milliseconds) override;
    uint64_t getCurrentThreadId() override;
};
}  // namespace win32

IThreadManager* getThreadManager();

}  // namespace peru
