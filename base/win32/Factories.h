// Factories through which the library gets its platform primitives.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "base/win32/Mutex.h"

namespace peru {

class IMutexFactory : public virtual IBase {
public:
    virtual void createMutex(P<IMutex>& out) = 0;
    // Opens or creates the mutex of that name, shared with every process.
    virtual void createGlobalMutex(P<IMutex>& out, String name) = 0;
};

namespace win32 {
class CMutexFactory : public CObject, public virtual IMutexFactory {
public:
    void createMutex(P<IMutex>& out) override;
    void createGlobalMutex(P<IMutex>& out, String name) override;
};
}  // namespace win32

// The process-wide mutex factory; it cannot live in a singleton holder,
// because holders need a mutex to be built.
IMutexFactory* getMutexFactory();
P<IMutex> createMutex();
P<IMutex> createGlobalMutex(const String& name);

}  // namespace peru
