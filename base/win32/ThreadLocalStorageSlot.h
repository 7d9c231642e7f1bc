// One operating-system thread-local slot.
#pragma once

#include <pthread.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class ISimpleThreadLocalStorage : public virtual IBase {
public:
    virtual void setValue(void* value) = 0;
    // Null on a thread that stored nothing.
    virtual void* getValue() = 0;
};

namespace win32 {

class CSimpleThreadLocalStorage : public CObject, public virtual ISimpleThreadLocalStorage {
public:
    // onThreadEnd, when given, is called on every thread that ends holding a
    // non-null value, with that value. Raises CError when the system has no
    // slot left.
    explicit CSimpleThreadLocalStorage(void (*onThreadEnd)(void* value) = nullptr);
    ~CSimpleThreadLocalStorage() override;
    void setValue(void* value) override;
    void* getValue() override;

private:
    pthread_key_t m_nIndex;
};

}  // namespace win32
}  // namespace peru
