// The editor's error: code names, owned texts, copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "editor/shell/Error.h"

using med::CError;
using med::IError;

namespace {

TEST(EditorErrorTest, CodeNames) {
    const std::pair<int32_t, const char*> named[] = {
        {0, "FileNotFoundError"}, {1, "RivazAdozez_PLEXOError"}, {2, "InternalError"}, {3, "MissingPlugin"},
        {4, "MissingResource"},   {5, "AnimationMissing"},       {6, "AnimationError"}, {7, "XMLError"},
        {8, "FileNotReadable"},   {11, "FreeImageError"},        {12, "ProjectXmlError"}, {18, "KilnError"},
        {19, "CouldNotCreateDirectory"}};
    for (const auto& [code, name] : named) EXPECT_STREQ(CError(code, "x").getWhat(), name) << code;
    // The gaps between the named codes, the first code past the last name, and the extremes: each
    // must give the fallback name and not read outside a table.
    for (int32_t code : {9, 10, 13, 14, 15, 16, 17, 20, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(CError(code, "x").getWhat(), "unknown") << code;
    }
}

TEST(EditorErrorTest, TextsAsThrown) {
    try {
        // The path ends in "ä" and "€" as UTF-8. The euro sign has no place in Latin-1, so a
        // detour through that encoding would show up in the comparison below.
        throw CError(19, wxString::FromUTF8("createDirectoryIfNotExists: sPath = /t/\xC3\xA4\xE2\x82\xAC"));
    } catch (const IError& error) {
        EXPECT_EQ(error.getCode(), 19);
        EXPECT_STREQ(error.getString(), "createDirectoryIfNotExists: sPath = /t/\xC3\xA4\xE2\x82\xAC");
        EXPECT_EQ(error.getXML(), nullptr);
        // The pointers are the error's own: asking twice gives the same.
        EXPECT_EQ(error.getString(), error.getString());
    }
    // An empty text is still a text: getString() gives "" here, while the default-constructed
    // error further down gives null.
    CError empty(7, wxString());
    ASSERT_NE(empty.getString(), nullptr);
    EXPECT_STREQ(empty.getString(), "");
    EXPECT_EQ(empty.getXML(), nullptr);
}

TEST(EditorErrorTest, CopiesOwnTheirTexts) {
    // Either may go first; ASan sees any double free or late read.
    for (bool originalFirst : {true, false}) {
        auto original = std::make_unique<CError>(4, "Could not load needed resourcefile \"a.png\"");
        auto copy = std::make_unique<CError>(*original);
        // Compared as pointers, not as texts: if both errors held the same buffer, the second
        // destructor would free it again.
        EXPECT_NE(copy->getString(), original->getString());
        EXPECT_NE(copy->getWhat(), original->getWhat());
        if (originalFirst) original.reset();
        else copy.reset();
        // Whichever error is left must still read its texts after the other one has freed its own.
        const CError& left = original ? *original : *copy;
        EXPECT_EQ(left.getCode(), 4);
        EXPECT_STREQ(left.getString(), "Could not load needed resourcefile \"a.png\"");
        EXPECT_STREQ(left.getWhat(), "MissingResource");
    }

    CError assigned;
    EXPECT_EQ(assigned.getString(), nullptr);
    EXPECT_EQ(assigned.getWhat(), nullptr);
    {
        CError source(12, "load failed");
        // The source ends with this block, so the checks after it read the texts that the
        // assignment copied.
        assigned = source;
        // Assigning an error to itself must not free the texts before they are copied.
        assigned = assigned;
    }
    EXPECT_EQ(assigned.getCode(), 12);
    EXPECT_STREQ(assigned.getString(), "load failed");
    EXPECT_STREQ(assigned.getWhat(), "ProjectXmlError");
    CError fromDefault(assigned);
    // The reverse of the assignment above: a held text is replaced by null, not by "".
    fromDefault = CError();
    EXPECT_EQ(fromDefault.getString(), nullptr);
}

}  // namespace
