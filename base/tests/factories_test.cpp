/*
 * Checks that the factories and thread services are single objects per process, whichever thread
 * asks, and that what the factories make is new and independent each time. The exception is a
 * global mutex: two objects made with one name have to act on the same lock.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "base/win32/Factories.h"
#include "base/win32/Signal.h"
#include "base/win32/ThreadLocalStorage.h"
#include "base/win32/ThreadManager.h"

using namespace peru;

TEST(Factories, EachFactoryAndServiceIsOnePerProcess) {
    EXPECT_EQ(getMutexFactory(), getMutexFactory());
    EXPECT_EQ(getSignalFactory(), getSignalFactory());
    EXPECT_EQ(getSimpleThreadLocalStorageFactory(), getSimpleThreadLocalStorageFactory());
    EXPECT_EQ(getThreadLocalStorageManager(), getThreadLocalStorageManager());
    EXPECT_EQ(getThreadManager(), getThreadManager());
    ISignalFactory* fromOtherThread = nullptr;
    std::thread([&] { fromOtherThread = getSignalFactory(); }).join();
    EXPECT_EQ(fromOtherThread, getSignalFactory());
}

TEST(Factories, FactoriesFillTheHolderWithNewIndependentObjects) {
    P<ISignal> a;
    P<ISignal> b = createSignal();
    getSignalFactory()->createSignal(a);
    ASSERT_TRUE(a);
    EXPECT_NE(a.get(), b.get());
    // The holder has the only reference, so the factory keeps none for itself.
    EXPECT_EQ(dynamic_cast<CObject*>(a.get())->getRefCount(), 1);
    a->set();
    EXPECT_FALSE(b->isSet());
    // A filled holder gives up its old object.
    P<ISignal> old = a;
    getSignalFactory()->createSignal(a);
    // old still holds the first signal, so its address cannot be reused and the comparison really
    // shows a new object.
    EXPECT_NE(a.get(), old.get());
    EXPECT_FALSE(a->isSet());
}

TEST(Factories, TwoGlobalMutexesOfOneNameShareTheLock) {
    String name = String::fromUTF8("{vistalume-factories-" + std::to_string(::getpid()) + "}");
    P<IMutex> a, b;
    getMutexFactory()->createGlobalMutex(a, name);
    getMutexFactory()->createGlobalMutex(b, name);
    ASSERT_TRUE(a->tryLock(0));
    bool otherGot = true;
    // Tried on another thread because the owning thread could lock it again.
    std::thread([&] { otherGot = b->tryLock(0); }).join();
    EXPECT_FALSE(otherGot);
    a->unlock();
}
