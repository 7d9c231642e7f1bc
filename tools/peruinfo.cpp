// Reports what the base library sees of this machine.
#include <clocale>
#include <cstdio>

#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "base/win32/Factories.h"
#include "base/win32/ThreadManager.h"

int main() {
    std::setlocale(LC_CTYPE, "");
    using namespace peru;
    std::printf("thread id: %llu\n",
                static_cast<unsigned long long>(getThreadManager()->getCurrentThreadId()));
    P<IMutex> guard = createGlobalMutex(String("{5b2e9f41-8c3a-4d7e-a1f6-0e4b7c29d853}"));
    bool free = guard->tryLock(0);
    std::printf("single-instance lock: %s\n", free ? "free" : "held by a running editor");
    if (free) guard->unlock();
    return 0;
}
