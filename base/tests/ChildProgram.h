// Runs a child program from a test as a shell would, keeping its exit status
// and standard output; used by the tests that drive the engine harness.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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
    return runChild("env -u DISPLAY ASAN_OPTIONS=detect_leaks=0 '" + program + "' " +
                    arguments);
}

// The exit status of a command run through /bin/sh; -1 where it did not exit by itself.
inline int runShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ffprobe's "-of flat" answer as keys and unquoted values:
// "streams.stream.0.codec_name" -> "mpeg4", "format.duration" -> "2.000000".
inline std::map<std::string, std::string> parseFlatProbe(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string value = line.substr(equals + 1);
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            values[line.substr(0, equals)] = value;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return values;
}

// Runs ffprobe on a file with the given "-show_entries" list; an unreadable file gives no keys.
inline std::map<std::string, std::string> probeFlat(const std::string& file, const std::string& entries) {
    return parseFlatProbe(runChild("ffprobe -v error -show_entries " + entries + " -of flat '" + file + "' 2>/dev/null").output);
}

// A path in the test's temporary folder, kept apart from other test processes by the pid.
inline std::string scratchPath(const std::string& prefix, const char* name) {
    return std::string(::testing::TempDir()) + prefix + std::to_string(::getpid()) + "_" + name;
}

}  // namespace peru_test
