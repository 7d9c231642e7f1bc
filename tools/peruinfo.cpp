// Reports what the base library sees of this machine: the system, its
// folders, displays, processes and the single-instance lock.
#include <clocale>
#include <cstdio>
#include <string>

#include "base/io/URI.h"
#include "base/object/Error.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "base/win32/Factories.h"
#include "base/win32/System.h"
#include "base/win32/SystemInformation.h"
#include "base/win32/ThreadManager.h"

namespace {

std::string text(const peru::String& s) { return peru::toStdString(s); }

// A null pointer means the system gave no such location, and the report says so instead of
// failing.
std::string uriText(const peru::P<peru::IURI>& uri) { return uri ? text(uri->toString()) : "(none)"; }

void reportDisplays() {
    // Catches its own errors so that a machine without usable displays still gets the rest of the
    // report; otherwise the handler in main would end the program here.
    try {
        peru::ISystemInformation* info = peru::getSystemInformation();
        int32_t count = info->getMonitorCount();
        std::printf("monitors:         %d\n", count);
        for (int32_t i = 0; i < count; ++i) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            info->getMonitorRect(i, &x, &y, &w, &h);
            std::printf("  monitor %d:      %dx%d at %d,%d, %d bits\n", i, w, h, x, y,
                        info->getMonitorBitsPerPixel(i));
        }
    } catch (const peru::CException& e) {
        std::printf("monitors:         none (%s)\n", e.what());
    }
}

}  // namespace

int main() {
    // Adopts the user's locale for character handling only, leaving number formats as they are.
    std::setlocale(LC_CTYPE, "");
    using namespace peru;
    try {
        P<ISystem> system = getSystem();
        SMemoryStatus memory;
        system->getMemoryStatus(memory);
        std::printf("system:           %s\n", text(system->getOSName()).c_str());
        std::printf("processors:       %d\n", system->getProcessorCount());
        // Shifting by 20 bits divides by 1048576 and drops the fraction, so 1610612736 bytes print
        // as 1536 MiB. The casts match the argument type to %llu.
        std::printf("memory:           %llu MiB physical, %llu MiB free\n",
                    static_cast<unsigned long long>(memory.nTotalPhysical >> 20),
                    static_cast<unsigned long long>(memory.nAvailablePhysical >> 20));
        std::printf("user:             %s\n", text(system->getUserName()).c_str());
        std::printf("program:          %s\n", uriText(system->getProgramURI()).c_str());
        std::printf("temp folder:      %s\n", uriText(system->getTempFolder()).c_str());
        std::printf("documents folder: %s\n", uriText(system->getDocumentsFolder(0)).c_str());
        std::printf("app data folder:  %s\n", uriText(system->getLocalAppDataFolder()).c_str());
        reportDisplays();

        int32_t processes = 0;
        getSystemInformation()->getProcesses(&processes);
        std::printf("processes:        %d\n", processes);

        P<IMutex> guard = createGlobalMutex(String("{5b2e9f41-8c3a-4d7e-a1f6-0e4b7c29d853}"));
        // Takes the lock merely to see whether it is free. It is given back at once, and only if
        // it was obtained, because a mutex may be unlocked only by its holder.
        bool free = guard->tryLock(0);
        std::printf("single instance:  %s\n", free ? "free" : "held by a running editor");
        if (free) guard->unlock();
    } catch (const CException& e) {
        // Lines printed before the failure remain on standard output; the reason goes to standard
        // error and the exit code is 1.
        std::fprintf(stderr, "peruinfo: %s\n", e.what());
        return 1;
    }
    return 0;
}
