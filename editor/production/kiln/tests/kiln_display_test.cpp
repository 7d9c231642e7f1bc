// The library that cannot be made: one message box on the test's Xvfb.
#include <gtest/gtest.h>

#include "appbase/tests/DialogTestSupport.h"
#include "editor/production/kiln/Kiln.h"
#include "editor/production/kiln/tests/ScriptedZorv.h"

namespace {

// Checks what a user sees of CKiln::init against a scripted library: one error box when Create
// fails, none when it succeeds. Google Test sets up the global environments in the order of
// registration, so the localizer is ready before the display. The modal script gathers the boxes
// for the tests to inspect.
[[maybe_unused]] auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst());
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using namespace common::kiln::wx;

TEST(KilnInit, AFailedCreateShowsTheLibrarysErrorInOneBox) {
    // 18 and 2 have texts of their own and 42 gets the unknown-error text, so both outcomes of
    // errorText reach the box.
    for (int code : {18, 2, 42}) {
        kilntest::CScriptedZorv zorv;
        zorv.createFails = true;
        zorv.createError = code;
        vltest::CModalScript boxes;
        peru::P<CKiln> kiln = createKiln();
        EXPECT_FALSE(kiln->init());
        ASSERT_EQ(boxes.messages.size(), 1u) << code;
        EXPECT_EQ(boxes.messages[0].caption, "Error");
        EXPECT_EQ(boxes.messages[0].text, CKiln::errorText(code));
        // The layer goes on with no library: no drives.
        EXPECT_EQ(kiln->getDriveCount(), 0);
        EXPECT_FALSE(kiln->getDrive(0));
    }
}

TEST(KilnInit, ASuccessfulCreateShowsNothing) {
    kilntest::CScriptedZorv zorv;
    vltest::CModalScript boxes;
    peru::P<CKiln> kiln = createKiln();
    EXPECT_TRUE(kiln->init());
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(zorv.calls.front(), "Create 10");
    EXPECT_EQ(kiln->getLogText(), "the log");
    EXPECT_EQ(kiln->getSystemInfoText(), "the system");
}

}  // namespace
