// Signals: manual-reset events that one thread sets and others poll or
// wait on.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class ISignal : public virtual IBase {
public:
    // Stays set, waking every waiter, until reset.
    virtual void set() = 0;
    virtual void reset() = 0;
    // Never blocks.
    virtual bool isSet() = 0;
    // true when the signal is (or becomes) set within the time-out. The
    // time-out counts modulo 2^32 milliseconds; -1 waits without limit.
    virtual bool wait(int64_t milliseconds) = 0;
};

namespace win32 {

// Starts unset.
class CSignalImpl : public CObject, public virtual ISignal {
public:
    CSignalImpl();
    ~CSignalImpl() override;
    void set() override;
    void reset() override;
    bool isSet() override;
    bool wait(int64_t milliseconds) override;

private:
    struct SState;
    std::unique_ptr<SState> m_state;
};

}  // namespace win32
}  // namespace peru
