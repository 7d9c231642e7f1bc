// The player's errors: what-texts of the kinds, owned texts, the engine's
// error behind the player's interface, and their log texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/shell/tests/LogFixture.h"
#include "editor/media/PlayerError.h"

namespace {

// Pins down two error classes that can be handed to logMplError: CError, built from a kind number
// and texts, and CReelforgeError, which takes over an engine error object. The fake engine error
// here counts its own destruction through a pointer into the test, so ownership can still be
// checked once the object is gone. The first tests read the getters directly; the two fixture
// tests at the end log an error and compare the entries in order.
class CEngineError final : public reelforge::IError {
public:
    explicit CEngineError(int* destroyed) : m_pDestroyed(destroyed) {}
    void destroy() override {
        // The count goes up before the delete, because the member can no longer be read
        // afterwards. The counter belongs to the test and must outlive the error.
        ++*m_pDestroyed;
        delete this;
    }
    // Differs from 1 on purpose of the checks below: the wrapper answers 1, so a passed-through
    // engine code would show.
    int32_t getCode() const override { return 12; }
    const char* getString() const override { return "clip could not be decoded"; }
    const char* getWhat() const override { return "DecodeError"; }
    int32_t getAdditionalCode() const override { return 3; }
    const char* getXML() const override { return "<error code=\"12\"/>"; }

private:
    int* m_pDestroyed;
};

TEST(PlayerErrorTest, EachKindAnswersItsWhatText) {
    const struct {
        int kind;
        const char* what;
    } cases[] = {{0, "ResourceError"}, {1, "ReelforgeError"}, {2, "InternalError"}, {3, "ReelforgeSetThemeError"},
                 {7, ""},              {-1, ""}};
    for (const auto& c : cases) {
        // The literal is split before the e, since a hex escape swallows each hex digit that
        // follows and would read 9Fe. The %d must come back untouched, which it would not if the
        // text were used as a format.
        const mpl::CError error(c.kind, wxString::FromUTF8("Gr\xC3\xB6\xC3\x9F" "e %d"), "<x a=\"1\"/>");
        EXPECT_EQ(error.getCode(), c.kind);
        EXPECT_STREQ(error.getWhat(), c.what) << c.kind;
        EXPECT_STREQ(error.getString(), "Gr\xC3\xB6\xC3\x9F" "e %d");
        EXPECT_STREQ(error.getXML(), "<x a=\"1\"/>");
    }
}

TEST(PlayerErrorTest, EmptyTextsAreEmptyAndNeverNull) {
    const mpl::CError error(7, wxString(), wxString());
    ASSERT_NE(error.getString(), nullptr);
    ASSERT_NE(error.getWhat(), nullptr);
    ASSERT_NE(error.getXML(), nullptr);
    EXPECT_STREQ(error.getString(), "");
    EXPECT_STREQ(error.getWhat(), "");
    EXPECT_STREQ(error.getXML(), "");
    EXPECT_EQ(mpl::toUtf8Copy(wxString())[0], '\0');
}

TEST(PlayerErrorTest, CopyAndOriginalGoInEitherOrder) {
    // One pass leaves the copy, the other the original. Texts shared without ownership would be
    // gone for the survivor in one of them.
    for (bool originalFirst : {true, false}) {
        auto original = std::make_unique<mpl::CError>(1, "Could not load x", "<r/>");
        auto copy = std::make_unique<mpl::CError>(*original);
        if (originalFirst) original.reset();
        else copy.reset();
        const mpl::CError& left = originalFirst ? *copy : *original;
        EXPECT_STREQ(left.getString(), "Could not load x");
        EXPECT_STREQ(left.getWhat(), "ReelforgeError");
        EXPECT_STREQ(left.getXML(), "<r/>");
        mpl::CError assigned(0, "other");
        assigned = left;
        EXPECT_STREQ(assigned.getString(), "Could not load x");
        EXPECT_EQ(assigned.getCode(), 1);
    }
}

TEST(PlayerErrorTest, EngineErrorAnswersCodeOneAndTheEnginesTextsAndIsDestroyedOnce) {
    int destroyed = 0;
    {
        const mpl::CReelforgeError error(new CEngineError(&destroyed));
        {
            // The copy ends at the inner brace with the count still 0; only the end of the last
            // wrapper may destroy the engine's error.
            const mpl::CReelforgeError copy(error);
            EXPECT_EQ(copy.getCode(), 1);
            EXPECT_STREQ(copy.getString(), "clip could not be decoded");
        }
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(error.getCode(), 1);
        EXPECT_STREQ(error.getString(), "clip could not be decoded");
        EXPECT_STREQ(error.getWhat(), "DecodeError");
        EXPECT_STREQ(error.getXML(), "<error code=\"12\"/>");
    }
    EXPECT_EQ(destroyed, 1);
    const mpl::CReelforgeError none(nullptr);
    EXPECT_STREQ(none.getString(), "");
    EXPECT_STREQ(none.getXML(), "");
}

TEST(PlayerErrorTest, ErrorsAreCaughtAsThePlayersInterface) {
    try {
        throw mpl::CError(0, "Error loading XRC file");
    } catch (const mpl::IError& e) {
        EXPECT_STREQ(e.getWhat(), "ResourceError");
    }
}

class PlayerErrorTextsTest : public vltest::CLogWritingTest {};

TEST_F(PlayerErrorTextsTest, WritesTheExceptionEntryAndFourValues) {
    mpl::logMplError(mpl::CError(0, "Error loading XRC file"), m_services.get());
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: mpl::IError", "e.getCode()", "0",
                                                   "e.getString()", "Error loading XRC file", "e.getWhat()",
                                                   "ResourceError", "e.getXML()", ""}));
}

TEST_F(PlayerErrorTextsTest, EngineErrorWritesTheEnginesTexts) {
    int destroyed = 0;
    // The wrapper is a temporary and dies at the end of this statement, so the count is already 1
    // on return.
    mpl::logMplError(mpl::CReelforgeError(new CEngineError(&destroyed)), m_services.get());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: mpl::IError", "e.getCode()", "1",
                                                   "e.getString()", "clip could not be decoded", "e.getWhat()",
                                                   "DecodeError", "e.getXML()", "<error code=\"12\"/>"}));
}

}  // namespace
