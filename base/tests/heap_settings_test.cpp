// The heap settings change the whole process: this program holds only these cases.
#include "base/util/HeapSettings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kPicture = 3000u * 2000u * 4u;

// One thread frees a picture-sized block and stays alive; another, started meanwhile,
// asks for a block of that size. Gives both addresses.
std::pair<void*, void*> blockFreedOnOneThreadAskedForOnAnother() {
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    void* freed = nullptr;
    void* taken = nullptr;
    auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return step >= wanted; });
    };
    auto advance = [&](int to) {
        std::lock_guard<std::mutex> lock(mutex);
        step = to;
        changed.notify_all();
    };
    std::thread decoder([&] {
        auto* block = static_cast<char*>(std::malloc(kPicture));
        std::memset(block, 1, kPicture);
        freed = block;
        std::free(block);
        advance(1);
        waitFor(2);  // alive while the other thread allocates
    });
    waitFor(1);
    std::thread reader([&] {
        auto* block = static_cast<char*>(std::malloc(kPicture));
        block[0] = 2;
        taken = block;
        std::free(block);
    });
    reader.join();
    advance(2);
    decoder.join();
    return {freed, taken};
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(HeapSettings, APictureFreedOnOneThreadServesTheNextOnAnother) {
    peru::keepLargeBlocksInHeap();
    const auto [freed, taken] = blockFreedOnOneThreadAskedForOnAnother();
    // The same pages again, not a fresh block in an arena of the second thread's own.
    const auto distance = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(taken) - reinterpret_cast<uintptr_t>(freed));
    EXPECT_LT(std::abs(distance), static_cast<intptr_t>(kPicture / 2)) << freed << " " << taken;
}
#endif

