// The sanitizers' suppression lists (cmake/tsan.supp, cmake/lsan.supp) pass over outside
// libraries' own reports only: races and leaks of ours in a window's event handlers, which
// run below GLib's main loop, are still reported under the options every sanitized test
// program runs with, whether wx (for a timer or a GTK signal), GLib or GObject (for a
// signal we connect) calls the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/ChildProgram.h"

namespace {

// The canary's output cut into its sanitizer reports.
std::vector<std::string> reportsOf(const std::string& output, const std::string& opening) {
    std::vector<std::string> reports;
    for (size_t start = output.find(opening); start != std::string::npos;) {
        const size_t next = output.find(opening, start + opening.size());
        reports.push_back(output.substr(start, next == std::string::npos ? std::string::npos : next - start));
        start = next;
    }
    return reports;
}

peru_test::SChildRun runCanary(const char* mode) {
    return peru_test::runChild(std::string("env ") + SANITIZER_TEST_ENVIRONMENT + " '" + SANITIZER_CANARY_PATH +
                               "' " + mode + " 2>&1");
}

// One report that names both given functions of the canary.
bool namesBoth(const std::vector<std::string>& reports, const char* first, const char* second) {
    for (const std::string& report : reports) {
        if (report.find(first) != std::string::npos && report.find(second) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
TEST(SanitizerCanary, RacesInAWindowsHandlersGlibSourceAndSignalHandlerAgainstAThreadAreReported) {
    const peru_test::SChildRun run = runCanary("race");
    ASSERT_NE(run.output.find("canary: race planted"), std::string::npos) << run.output;
    const auto reports = reportsOf(run.output, "WARNING: ThreadSanitizer: data race");
    for (const char* writer : {"canaryTimerWritesUnlocked", "canaryGlibTimeoutWritesUnlocked",
                               "canaryButtonWritesUnlocked", "canarySignalWritesUnlocked"}) {
        EXPECT_TRUE(namesBoth(reports, writer, "canaryThreadReadsUnlocked")) << writer << "\n" << run.output;
    }
    EXPECT_NE(run.status, 0);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
TEST(SanitizerCanary, LeaksInAWindowsIdleHandlerAndGlibSourceAreReported) {
    const peru_test::SChildRun run = runCanary("leak");
    ASSERT_NE(run.output.find("canary: leak planted"), std::string::npos) << run.output;
    const auto reports = reportsOf(run.output, "LeakSanitizer: detected memory leaks");
    ASSERT_EQ(reports.size(), 1u) << run.output;
    EXPECT_NE(reports[0].find("canaryIdleLeaks"), std::string::npos) << run.output;
    EXPECT_NE(reports[0].find("canaryGlibIdleLeaks"), std::string::npos) << run.output;
    EXPECT_NE(run.status, 0);
}
#endif
