// The display entry of the log on a virtual display of 1280x1024.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LogManager.h"
#include "base/object/Pointer.h"

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

TEST(LogDisplayTest, ReportNamesTheMonitors) {
    vltest::CTempFolder folder;
    const std::string path = folder / "med.log";
    // Building the log writes the whole start-up report, with the display entry last. The "$" in
    // the pattern below relies on that.
    auto log = peru::makeObject<wxutil::CLogManager>(wxString::FromUTF8(path), "5.0.1", "med.log");
    const std::string text = vltest::readFile(path);
    const std::string display = "Displayinformation\nNumber of displays: 1\nMonitor 0\nx=0 y=0 width=1280 height=1024\n";
    EXPECT_TRUE(std::regex_search(text, std::regex("Processorcount: +\\d+\n\\[\\d\\d:\\d\\d:\\d\\d - info\\]\n" + display + "\n$")))
        << text;

    // Asked again later, the entry is the same.
    const size_t before = text.size();
    // The size was taken before this call, so the text cut off below is exactly what it appended.
    // Because regex_match has to cover all of it, a second entry or a stray line would fail the
    // test.
    log->writeDisplayInfo();
    const std::string again = vltest::readFile(path).substr(before);
    EXPECT_TRUE(std::regex_match(again, std::regex("\\[\\d\\d:\\d\\d:\\d\\d - info\\]\n" + display + "\n")))
        << again;
}

}  // namespace
