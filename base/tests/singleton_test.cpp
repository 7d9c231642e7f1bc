/*
 * Checks lazily built singletons: one instance under racing first calls, a retry after a creator
 * throws, and release or survival at process exit. TSingleton takes the creator function as a
 * template argument, so a creator and its small accessor form a singleton of their own and the
 * tests do not share these instances. Counters in two creators show how often they ran. What
 * happens at exit cannot be seen from inside the test process, so those tests run in a child that
 * reports through its exit code and stderr.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/object/Singleton.h"
#include "base/string/String.h"
#include "base/win32/ThreadManager.h"
#include "TestObjects.h"

using namespace peru;
using peru_test::CProbe;
using peru_test::IFoo;

namespace {

std::atomic<int> g_racedCreations{0};
P<IFoo> createRaced() {
    ++g_racedCreations;
    // Keeps the creation open for 20 ms, so that the other threads call get() while it is still
    // running rather than after it has finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return makeObject<CProbe>();
}
IFoo* getRaced() { return TSingleton<IFoo, &createRaced>::get(); }

std::atomic<int> g_flakyCalls{0};
P<IFoo> createFlaky() {
    // The post-increment makes call 0 throw and call 1 succeed. A third call to getFlaky() must
    // not come here, so the counter stays at 2.
    if (g_flakyCalls++ == 0) throw std::runtime_error("first creation fails");
    return makeObject<CProbe>();
}
IFoo* getFlaky() { return TSingleton<IFoo, &createFlaky>::get(); }

// Prints its tag when it dies, so a child process can show the exit order.
class CTagged : public CObject, public virtual IFoo {
public:
    explicit CTagged(const char* tag) : m_tag(tag) {}
    ~CTagged() override { std::fprintf(stderr, "[%s]", m_tag); }
    int foo() const override { return 0; }

private:
    const char* m_tag;
};
P<IFoo> createFirst() { return makeObject<CTagged>("first"); }
IFoo* getFirst() { return TSingleton<IFoo, &createFirst>::get(); }
P<IFoo> createDependent() {
    getFirst();  // built inside, so it finishes first and goes last
    return makeObject<CTagged>("dependent");
}
IFoo* getDependent() { return TSingleton<IFoo, &createDependent>::get(); }
P<IFoo> createSecond() { return makeObject<CTagged>("second"); }
IFoo* getSecond() { return TSingleton<IFoo, &createSecond>::get(); }

}  // namespace

TEST(Singleton, ConcurrentFirstCallsMakeOneInstance) {
    constexpr int kThreads = 16;
    std::latch start(kThreads);
    std::vector<IFoo*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = getRaced();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_racedCreations.load(), 1);
    for (IFoo* p : seen) EXPECT_EQ(p, seen[0]);
    auto* probe = dynamic_cast<CProbe*>(seen[0]);
    // After 16 calls the count is still 1: get() hands out a plain pointer and adds no reference
    // for the caller.
    EXPECT_EQ(probe->getRefCount(), 1);
    getRaced();
    EXPECT_EQ(probe->getRefCount(), 1);
}

TEST(Singleton, ThrowingCreatorIsRetriedNotHung) {
    EXPECT_THROW(getFlaky(), std::runtime_error);
    IFoo* p = nullptr;
    EXPECT_NO_THROW(p = getFlaky());
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(getFlaky(), p);
    EXPECT_EQ(g_flakyCalls.load(), 2);
}

TEST(Singleton, SharedServicesExist) {
    EXPECT_EQ(getThreadManager(), getThreadManager());
    EXPECT_TRUE(String(null)->isNull());
    EXPECT_FALSE(String()->isNull());
}

TEST(SingletonDeathTest, ReleasedAtExitInReverseOrderOfConstruction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Construction finishes in the order second, first, dependent, because createDependent() calls
    // getFirst() before it makes its own object. The destructors therefore print the reverse to
    // stderr, which the pattern matches.
    EXPECT_EXIT(
        {
            getSecond();
            getDependent();  // builds "first" while it is being built
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[dependent\\]\\[first\\]\\[second\\]");
}

namespace {
P<IFoo> createReleased() { return makeObject<CProbe>(); }
IFoo* getReleased() { return TSingleton<IFoo, &createReleased>::get(); }
P<IFoo> createKept() { return makeObject<CProbe>(); }
IFoo* getKept() { return TSingleton<IFoo, &createKept, kKeptToExit>::get(); }

// Exit code 0 when the accessor fails with the error that names the cause.
void expectReleasedError() {
    try {
        getReleased();
        std::_Exit(1);
    } catch (const std::logic_error& e) {
        // This already runs inside an exit handler, where calling std::exit again is undefined, so
        // _Exit ends the child at once. Code 1 means no error, 2 the wrong text.
        std::_Exit(std::string(e.what()).find("released at exit") != std::string::npos ? 0 : 2);
    }
}
void expectKeptAlive() { std::_Exit(getKept() && getKept()->foo() == 1 ? 0 : 1); }
}  // namespace

// Handlers registered before the first use run after the release at exit.
TEST(SingletonDeathTest, AccessorAfterReleaseAtExitFailsClearly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler's _Exit replaces the status 3, so 3 can only be seen if the handler never ran.
    EXPECT_EXIT(
        {
            std::atexit(&expectReleasedError);
            getReleased();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SingletonDeathTest, KeptSingletonOutlivesEveryExitHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&expectKeptAlive);
            getKept();
            String();  // the shared strings and encodings are kept, too
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}
