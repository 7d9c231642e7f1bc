// Strings made by destructors of static objects that were constructed before
// the first string: they run after every singleton released at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>

#include "base/string/String.h"

using namespace peru;

namespace {

struct SLateUser {
    ~SLateUser() {
        try {
            String empty;
            String text("late");
            String joined = empty + text + String(null);
            if (joined->getLength() != 4 || toStdString(joined) != "late") std::_Exit(1);
        } catch (const std::exception&) {
            std::_Exit(2);
        }
    }
};
SLateUser g_lateUser;  // before any string exists, so it is destroyed last

}  // namespace

TEST(StringAtExit, StaticDestructorsMayStillMakeStrings) {
    String text("first use");
    String empty;
    EXPECT_EQ(text->getLength(), 9);
    EXPECT_TRUE(empty->isTerminated());
}
