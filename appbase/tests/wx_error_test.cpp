// The wx error: a base-library error that keeps its message through copies
// and clones.
#include <gtest/gtest.h>

#include <string>

#include "appbase/wxutil/StringConversion.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Pointer.h"

using namespace wxutil;

namespace {

std::string textOf(const peru::CException& error) { return peru::toStdString(error.getText()); }

TEST(WXErrorTest, CaughtAsBaseErrorAndClonedKeepsItsMessage) {
    // The second message holds two-byte and three-byte UTF-8 sequences. Its literal is split after
    // \x9F because the "e" that follows would otherwise be read as one more hex digit. The third
    // message is empty.
    const wxString messages[] = {"GraphicTypeToXml. Unknwown type", wxString::FromUTF8("Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"),
                                 wxString()};
    for (const wxString& message : messages) {
        try {
            throw CWXError(message);
        } catch (const peru::CError& error) {
            EXPECT_EQ(textOf(error), std::string(message.utf8_str()));
            // The clone is made through a base reference, so the dynamic_cast below passes only if
            // the copy keeps the thrown type instead of being cut down to CException. The texts
            // are compared as UTF-8 bytes, so a lossy conversion would show.
            peru::P<peru::CException> copy = error.clone();
            ASSERT_TRUE(copy);
            EXPECT_EQ(textOf(*copy), std::string(message.utf8_str()));
            auto* typed = dynamic_cast<CWXError*>(copy.get());
            ASSERT_NE(typed, nullptr) << "a clone is a wx error again";
            EXPECT_EQ(typed->getMessage(), message);
            EXPECT_STREQ(copy->what(), error.what());
        }
    }
}

TEST(WXErrorTest, AStandardHandlerSeesTheMessage) {
    try {
        throw CWXError("CSkinManager.GetStyledText: Unknown style");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "CSkinManager.GetStyledText: Unknown style");
    }
}

}  // namespace
