// Replacing search texts inside the runs of text elements, and filling "%NAME%" placeholders.
#include <gtest/gtest.h>

#include "graphics/GraphicContainer.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"
#include "graphics/TextReplacer.h"
#include "graphics/tests/ContentTestSupport.h"

namespace {

using namespace graphics;

// Builds small text elements in memory, runs them through a replacer loaded with search and
// replacement pairs, and reads back text, format, name and return value. The pairs work within one
// run at a time, in the order they were added, and the element's name is then refreshed from its
// text. The last case covers the string functions that fill a named placeholder. The helper here
// looks only in the first paragraph and lets the first run whose whole text matches decide.
bool isBoldRun(const wxRichTextBuffer& buffer, const wxString& text) {
    auto* paragraph = wxDynamicCast(buffer.GetChild(0), wxRichTextParagraph);
    for (auto child = paragraph->GetChildren().GetFirst(); child; child = child->GetNext()) {
        auto* run = wxDynamicCast(child->GetData(), wxRichTextPlainText);
        if (run && run->GetText() == text) return run->GetAttributes().GetFontWeight() == wxFONTWEIGHT_BOLD;
    }
    return false;
}

TEST(TextReplacerTest, PlaceholderBecomesTheCaptionInItsFormatAndNamesTheElement) {
    auto element = peru::makeObject<CGraphicText>();
    element->setPlainText("$$INSERTTITLE$$", true);
    element->setName("old");
    CGraphicElementTextReplacer replacer;
    replacer.addReplacement("$$INSERTTITLE$$", "Click here to edit title");
    EXPECT_TRUE(replacer.replaceIn(element.get()));
    EXPECT_EQ(element->getPlainText(), "Click here to edit title");
    EXPECT_TRUE(isBoldRun(*element->getBuffer(), "Click here to edit title"));
    // The qualified call skips virtual dispatch, so this sees the name held by the base class even
    // if a derived class computes its own.
    EXPECT_EQ(element->CGraphicBase::getName(), "Click here to edit title");
    EXPECT_TRUE(element->getBuffer()->IsDirty());
}

TEST(TextReplacerTest, AnyTextIsTreatedButOnlyTextElementsAnswer) {
    auto element = peru::makeObject<CGraphicText>();
    element->setPlainText("Line one\nLine two", false);
    element->setName("stale");
    CGraphicElementTextReplacer replacer;
    replacer.addReplacement("absent", "x");
    // The one pair matches nothing, yet the answer is true: it means that a text was handled, not
    // that something was replaced. The name is still rewritten, with the newline turned into a
    // space.
    EXPECT_TRUE(replacer.replaceInElement(element.get()));
    EXPECT_EQ(element->CGraphicBase::getName(), "Line one Line two");

    auto empty = peru::makeObject<CGraphicText>();
    empty->setName("kept");
    EXPECT_FALSE(replacer.replaceInElement(empty.get()));
    EXPECT_EQ(empty->getName(), "kept");
    auto image = peru::makeObject<CGraphicImage>();
    EXPECT_FALSE(replacer.replaceInElement(image.get()));
}

TEST(TextReplacerTest, PlaceholderSplitOverTwoFormatsStays) {
    auto element = peru::makeObject<CGraphicText>();
    element->setPlainText("$$INSERT", true);
    wxRichTextBuffer* buffer = element->getBuffer();
    auto* paragraph = wxDynamicCast(buffer->GetChild(0), wxRichTextParagraph);
    wxRichTextAttr plain;
    plain.SetFontWeight(wxFONTWEIGHT_NORMAL);
    // The paragraph owns the new run. Joined, the two runs read as the full placeholder, but
    // neither "$$INSERT" nor "TITLE$$" contains it alone, so nothing is replaced.
    paragraph->AppendChild(new wxRichTextPlainText("TITLE$$", paragraph, &plain));
    CGraphicElementTextReplacer replacer;
    replacer.addReplacement("$$INSERTTITLE$$", "Title");
    EXPECT_TRUE(replacer.replaceIn(element.get()));
    EXPECT_EQ(element->getPlainText(), "$$INSERTTITLE$$");
}

TEST(TextReplacerTest, LaterPairsSeeEarlierResultsAndContainersAreWalked) {
    auto first = peru::makeObject<CGraphicText>();
    first->setPlainText("A", false);
    auto second = peru::makeObject<CGraphicText>();
    second->setPlainText("xAx", false);
    auto document = newGraphicDocument();
    document->add(first.get());
    document->add(peru::makeObject<CGraphicImage>().get());
    document->add(second.get());
    CGraphicElementTextReplacer replacer;
    // Order matters: "xAx" becomes "xBx" and then "xCx". Added the other way round, the pairs
    // would stop at "B".
    replacer.addReplacement("A", "B");
    replacer.addReplacement("B", "C");
    replacer.replaceInAll(document.get());
    EXPECT_EQ(first->getPlainText(), "C");
    EXPECT_EQ(second->getPlainText(), "xCx");
}

TEST(PlaceholderTest, FillsNamedPlaceholdersOnce) {
    struct SCase {
        const char* text;
        const char* name;
        const char* value;
        const char* expected;
        bool replaced;
    } const cases[] = {
        {"Undo: %UNDONAME%", "UNDONAME", "Move", "Undo: Move", true},
        {"Undo: %UNDONAME%", "REDONAME", "Move", "Undo: %UNDONAME%", false},
        {"Undo: %UNDONAME%", "UNDONAME", "%UNDONAME%", "Undo: %UNDONAME%", true},
        {"%A% and %A%", "A", "x", "x and x", true},
        {"Undo: %undoname%", "UNDONAME", "Move", "Undo: %undoname%", false},
    };
    for (const SCase& c : cases) {
        wxString text = c.text;
        // In the third row the value contains the placeholder itself, so a fill that kept
        // searching its own output would not end. The last row shows that names match by exact
        // case.
        EXPECT_EQ(replacePlaceholder(text, c.name, c.value), c.replaced) << c.text << " " << c.name;
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(formatPlaceholder(c.text, c.name, c.value), c.expected);
    }
    wxString number = "Move by %N%";
    EXPECT_TRUE(replacePlaceholderInt(number, "N", -5));
    EXPECT_EQ(number, "Move by -5");
    EXPECT_EQ(copyString("same"), "same");
}

}  // namespace
