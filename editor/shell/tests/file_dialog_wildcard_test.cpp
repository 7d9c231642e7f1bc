// The open-files dialog's patterns match names of either case.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <wx/tokenzr.h>

#include "editor/shell/Utilities.h"

namespace {

TEST(FileDialogWildcard, PatternLettersMatchEitherCaseDescriptionsStayAsTheyAre) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"All supported files (*.jpg;*.png)|*.jpg;*.png|All files (*.*)|*.*",
         "All supported files (*.jpg;*.png)|*.[jJ][pP][gG];*.[pP][nN][gG]|All files (*.*)|*.*"},
        {"Audio (*.mp3)|*.MP3", "Audio (*.mp3)|*.[mM][pP]3"},
        // A bracket expression of the caller's own is left alone.
        {"Pictures|*.[jp]*", "Pictures|*.[jp]*"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(med::makeCaseInsensitiveWildcard(c.given), c.expected) << c.given;
}

// Judged by the C library's glob matching, the kind the toolkit's filter uses.
TEST(FileDialogWildcard, ThePatternsMatchCapitalNamesAndNoOthers) {
    const wxString wildcard = med::makeCaseInsensitiveWildcard("Images (*.jpg)|*.jpg;*.png");
    const wxString patterns = wildcard.AfterFirst('|');
    const auto matches = [&](const wxString& name) {
        wxStringTokenizer tokens(patterns, ";");
        while (tokens.HasMoreTokens())
            if (fnmatch(tokens.GetNextToken().utf8_str(), name.utf8_str(), 0) == 0) return true;
        return false;
    };
    for (const char* name : {"A.JPG", "b.jpg", "c.Png", "D.pNg"}) EXPECT_TRUE(matches(name)) << name;
    for (const char* name : {"notes.txt", "a.jpeg", "png"}) EXPECT_FALSE(matches(name)) << name;
}

}  // namespace
