// Signals: events that one thread sets and others poll or wait on, either
// manual-reset (they stay set until reset) or auto-reset (a wait that sees
// one set takes it, so each set wakes one waiter), and a wait on any of
// several signals.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class ISignal : public virtual IBase {
public:
    // A manual-reset signal stays set, waking every waiter, until reset; an
    // auto-reset one stays set until one wait has seen it.
    virtual void set() = 0;
    virtual void reset() = 0;
    // Never blocks. On an auto-reset signal this is a wait of 0: it takes the set.
    virtual bool isSet() = 0;
    // true when the signal is (or becomes) set within the time-out. The
    // time-out counts modulo 2^32 milliseconds; -1 waits without limit.
    virtual bool wait(int64_t milliseconds) = 0;
};

// Waits until one of the signals is set: answers the lowest index among those
// set (taking the set of an auto-reset one, and of no other), or -1 when the
// time-out passes first; the time-out counts as for ISignal::wait. Takes 1 to
// kMaxWaitSignals signals, each from the library's signal factory (else
// CInvalidArgError).
inline constexpr int32_t kMaxWaitSignals = 64;
int32_t waitForAnySignal(ISignal* const* signals, int32_t count, int64_t milliseconds);

namespace win32 {

// Starts unset.
class CSignalImpl : public CObject, public virtual ISignal {
public:
    explicit CSignalImpl(bool autoReset = false);
    ~CSignalImpl() override;
    void set() override;
    void reset() override;
    bool isSet() override;
    bool wait(int64_t milliseconds) override;

    bool isAutoReset() const { return m_bAutoReset; }

private:
    friend int32_t peru::waitForAnySignal(ISignal* const*, int32_t, int64_t);
    struct SWaiter;
    struct SState;
    std::unique_ptr<SState> m_state;
    bool m_bAutoReset;
};

}  // namespace win32
}  // namespace peru
