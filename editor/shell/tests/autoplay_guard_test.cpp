// The autoplay guard starts no helper program and raises nothing.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "base/object/Pointer.h"
#include "editor/shell/Mutestart2.h"

namespace {

// The processes whose parent is this one.
std::set<int> children() {
    std::set<int> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // atoi gives 0 for names that start with no digit, such as "self" or "..", so only the
        // process folders get past this.
        if (pid <= 0) continue;
        // A process may end after its folder was listed; the stream then fails to open, the loop
        // reads nothing and the pid is left out.
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                // "PPid:" is five characters long, so the number is read from offset 5; atoi skips
                // the tab before it.
                if (std::atoi(line.c_str() + 5) == ::getpid()) found.insert(pid);
                break;
            }
        }
    }
    ::closedir(proc);
    return found;
}

TEST(AutoplayGuardTest, AnyPathStartsNothingAndRaisesNothing) {
    // Later sets are compared with this one instead of with an empty set, so a child that was
    // already running does not count against the guard.
    const std::set<int> before = children();
    for (const char* path : {"/bin/sleep", "/no/such/folder/Mutestart2.exe", "", "relative name with blanks"}) {
        EXPECT_NO_THROW({
            auto guard = peru::makeObject<cap::CMutestart2>(wxString::FromUTF8(path));
            EXPECT_EQ(children(), before) << path;
            guard = nullptr;
        }) << path;
    }
    EXPECT_EQ(children(), before);
}

}  // namespace
