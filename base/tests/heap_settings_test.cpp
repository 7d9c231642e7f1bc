// The heap settings change the whole process: this program holds only these cases.
#include "base/util/HeapSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

// The sanitizers bring allocators of their own, which the settings do not reach.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

constexpr size_t kPicture = 3000u * 2000u * 4u;

// One thread frees a picture-sized block and stays alive; another, started meanwhile,
// asks for a block of that size. Gives both addresses.
std::pair<void*, void*> blockFreedOnOneThreadAskedForOnAnother() {
    std::promise<void*> freed;
    std::promise<void> done;
    std::thread decoder([&] {
        auto* block = static_cast<char*>(std::malloc(kPicture));
        std::memset(block, 1, kPicture);
        void* const address = block;
        std::free(block);
        freed.set_value(address);
        done.get_future().wait();  // alive while the other thread allocates
    });
    void* const freedBlock = freed.get_future().get();
    void* taken = nullptr;
    std::thread reader([&] {
        auto* block = static_cast<char*>(std::malloc(kPicture));
        block[0] = 2;
        taken = block;
        std::free(block);
    });
    reader.join();
    done.set_value();
    decoder.join();
    return {freedBlock, taken};
}

}  // namespace

TEST(HeapSettings, APictureFreedOnOneThreadServesTheNextOnAnother) {
    peru::keepLargeBlocksInHeap();
    const auto [freed, taken] = blockFreedOnOneThreadAskedForOnAnother();
    // The same pages again, not a fresh block in an arena of the second thread's own.
    const auto distance = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(taken) - reinterpret_cast<uintptr_t>(freed));
    EXPECT_LT(std::abs(distance), static_cast<intptr_t>(kPicture / 2)) << freed << " " << taken;
}
#endif
