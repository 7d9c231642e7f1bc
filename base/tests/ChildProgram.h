// Runs a child program from a test as a shell would, keeping its exit status
// and standard output; used by the tests that drive the engine harness.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace peru_test {

struct SChildRun {
    int status = -1;  // the exit status; -1 where the program did not exit by itself
    std::string output;
};

// The command line goes through /bin/sh, redirections included.
inline SChildRun runChild(const std::string& command) {
    SChildRun result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs a harness program without a display. In sanitized builds Mesa's driver is
// unloaded at exit before the leak check, so its blocks cannot be told from ours.
inline SChildRun runHarness(const std::string& program, const std::string& arguments) {
    return runChild("env -u DISPLAY ASAN_OPTIONS=alloc_dealloc_mismatch=0:detect_leaks=0 '" + program + "' " +
                    arguments);
}

// The exit status of a command run through /bin/sh; -1 where it did not exit by itself.
inline int runShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path in the test's temporary folder, kept apart from other test processes by the pid.
inline std::string scratchPath(const std::string& prefix, const char* name) {
    return std::string(::testing::TempDir()) + prefix + std::to_string(::getpid()) + "_" + name;
}

}  // namespace peru_test
