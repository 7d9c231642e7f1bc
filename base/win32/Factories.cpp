/*
 * Makes mutexes, signals and thread-local storages, and holds the process-wide factories for them.
 * Free functions such as createSignal fetch the factory, let it fill an empty holder and return
 * that. Signal and storage factories are built through TSingleton. The singleton lock instead runs
 * from lockSingletonMutex over getSingletonMutex and createMutex to getMutexFactory, a path that
 * must stay free of TSingleton.
 */
#include "base/win32/Factories.h"

#include <stdexcept>

#include "base/object/Singleton.h"

namespace peru {
namespace win32 {

void CMutexFactory::createMutex(P<IMutex>& out) {
    // Emptied first, so that if construction throws the caller holds null and not the former
    // mutex.
    out.reset();
    out = makeObject<CMutexImpl>();
}

void CMutexFactory::createGlobalMutex(P<IMutex>& out, String name) {
    out.reset();
    out = makeObject<CGlobalMutexImpl>(name);
}

void CSignalFactory::createSignal(P<ISignal>& out) {
    out.reset();
    out.takeUpcast(makeObject<CSignalImpl>());
}

void CSignalFactory::createAutoResetSignal(P<ISignal>& out) {
    out.reset();
    // The argument true selects auto-reset; createSignal leaves it at the default.
    out.takeUpcast(makeObject<CSignalImpl>(true));
}

void CSimpleThreadLocalStorageFactory::createStorage(P<ISimpleThreadLocalStorage>& out,
                                                     void (*onThreadEnd)(void*)) {
    out.reset();
    // onThreadEnd is handed on as it is, and is null when the caller gives none.
    out.takeUpcast(makeObject<CSimpleThreadLocalStorage>(onThreadEnd));
}

}  // namespace win32

namespace {
P<ISignalFactory> createSignalFactory() { return makeObject<win32::CSignalFactory>(); }
P<ISimpleThreadLocalStorageFactory> createSimpleThreadLocalStorageFactory() {
    return makeObject<win32::CSimpleThreadLocalStorageFactory>();
}
}  // namespace

ISignalFactory* getSignalFactory() { return TSingleton<ISignalFactory, &createSignalFactory>::get(); }

P<ISignal> createSignal() {
    P<ISignal> signal;
    getSignalFactory()->createSignal(signal);
    return signal;
}

P<ISignal> createAutoResetSignal() {
    P<ISignal> signal;
    getSignalFactory()->createAutoResetSignal(signal);
    return signal;
}

ISimpleThreadLocalStorageFactory* getSimpleThreadLocalStorageFactory() {
    return TSingleton<ISimpleThreadLocalStorageFactory, &createSimpleThreadLocalStorageFactory>::get();
}

IMutexFactory* getMutexFactory() {
    // A function-local static: its first construction is serialised, so two
    // first calls on different threads cannot make two factories.
    static P<IMutexFactory>& factory = *new P<IMutexFactory>(makeObject<win32::CMutexFactory>());  // never released: used at exit
    return factory.get();
}

P<IMutex> createMutex() {
    P<IMutex> mutex;
    getMutexFactory()->createMutex(mutex);
    return mutex;
}

P<IMutex> createGlobalMutex(const String& name) {
    P<IMutex> mutex;
    getMutexFactory()->createGlobalMutex(mutex, name);
    return mutex;
}

// The function-local static makes sure that threads arriving together get the same mutex, without
// which the lock would exclude nobody.
IMutex* getSingletonMutex() {
    static P<IMutex>& mutex = *new P<IMutex>(createMutex());  // never released: singletons are built at exit too
    return mutex.get();
}

namespace detail {
// Each lock needs its matching unlock, also when a singleton's creator throws.
void lockSingletonMutex() { getSingletonMutex()->lock(); }
void unlockSingletonMutex() { getSingletonMutex()->unlock(); }
void throwSingletonRecursion() {
    throw std::logic_error("a singleton's creator asked for the singleton it is creating");
}
}  // namespace detail

}  // namespace peru
