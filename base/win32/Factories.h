// Factories through which the library gets its platform primitives, and the
// accessors of the process-wide platform services they feed.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "base/win32/Mutex.h"
#include "base/win32/Signal.h"
#include "base/win32/ThreadLocalStorageSlot.h"

namespace peru {

class IMutexFactory : public virtual IBase {
public:
    virtual void createMutex(P<IMutex>& out) = 0;
    // Opens or creates the mutex of that name, shared with every process.
    virtual void createGlobalMutex(P<IMutex>& out, String name) = 0;
};

class ISignalFactory : public virtual IBase {
public:
    // A new signal, unset.
    virtual void createSignal(P<ISignal>& out) = 0;
    // A new auto-reset signal, unset.
    virtual void createAutoResetSignal(P<ISignal>& out) = 0;
};

class ISimpleThreadLocalStorageFactory : public virtual IBase {
public:
    // A storage that owns one system slot; onThreadEnd as for
    // win32::CSimpleThreadLocalStorage.
    virtual void createStorage(P<ISimpleThreadLocalStorage>& out,
                               void (*onThreadEnd)(void* value) = nullptr) = 0;
};

namespace win32 {
class CMutexFactory : public CObject, public virtual IMutexFactory {
public:
    void createMutex(P<IMutex>& out) override;
    void createGlobalMutex(P<IMutex>& out, String name) override;
};

class CSignalFactory : public CObject, public virtual ISignalFactory {
public:
    void createSignal(P<ISignal>& out) override;
    void createAutoResetSignal(P<ISignal>& out) override;
};

class CSimpleThreadLocalStorageFactory : public CObject, public virtual ISimpleThreadLocalStorageFactory {
public:
    void createStorage(P<ISimpleThreadLocalStorage>& out, void (*onThreadEnd)(void*) = nullptr) override;
};
}  // namespace win32

// The process-wide mutex factory; it cannot live in a singleton holder,
// because holders need a mutex to be built.
IMutexFactory* getMutexFactory();
P<IMutex> createMutex();
P<IMutex> createGlobalMutex(const String& name);

ISignalFactory* getSignalFactory();
P<ISignal> createSignal();
P<ISignal> createAutoResetSignal();

ISimpleThreadLocalStorageFactory* getSimpleThreadLocalStorageFactory();

// The other process-wide services have their accessors beside their
// classes: getThreadManager (ThreadManager.h), getThreadLocalStorageManager
// (ThreadLocalStorage.h), getTimeManager, getStreamManager, and later
// getSystem (System.h) and getSystemInformation, each with its creator.

}  // namespace peru
