// Theme-title placeholders become click-here captions, in English or from the language pack;
// the film shows the project's title for a title caption left as it is and nothing for a
// subtitle caption; and the services object hands the graphics skin folder to the graphics
// skin manager; on an Xvfb of the test program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <wx/richtext/richtextbuffer.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/TestSupport.h"
#include "base/object/Cast.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/GraphicsServices.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"

namespace {

// Builds text elements from placeholders and captions, runs the replacing and filling functions on
// them and reads the texts back. Replacing edits the document's own elements, while filling for
// the film returns a second document and must leave the first as it was. Pack texts come through
// the shared locale manager, so this environment installs the localizer before the first test; if
// that fails, googletest runs none of them. The last test stands apart and follows a folder path
// to the skin manager.
class CLocalizerFirst : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxutil::installStringLocalizer()); }
};

// googletest sets environments up in the order they were added and deletes them itself.
// Initialisers at namespace scope run from top to bottom, so the localizer is in place before the
// display starts.
[[maybe_unused]] auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new CLocalizerFirst());
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

peru::P<graphics::CGraphicText> textOf(const wxString& text) {
    auto element = peru::makeObject<graphics::CGraphicText>();
    element->setPlainText(text, false);
    return element;
}

TEST(TitlePlaceholdersTest, CaptionsInEnglishThenFromThePack) {
    auto title = textOf("$$INSERTTITLE$$");
    auto subtitle = textOf("$$INSERTSUBTITLE$$");
    auto document = graphics::newGraphicDocument();
    document->add(title.get());
    document->add(subtitle.get());
    med::replaceTitlePlaceholdersInAll(document.get());
    EXPECT_EQ(title->getPlainText(), "Click here to edit title");
    EXPECT_EQ(subtitle->getPlainText(), "Click here to edit subtitle");
    EXPECT_EQ(title->getName(), "Click here to edit title");

    vltest::CTempFolder folder;
    // The pack's file name is the prefix given to setLocalePacks followed by the language. The
    // pack is for de while the test asks for de-de, so falling back from a regional language to
    // the plain one is covered too.
    vltest::writePack(folder / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez",
                      {{u"med.theme.inserttitle", u"Titel bearbeiten"}, {u"med.theme.insertsubtitle", u"Untertitel bearbeiten"}});
    wxutil::CLocaleManager* manager = wxutil::CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(folder.path()), "RivazAdozez-", "RivazAdozez");
    ASSERT_TRUE(manager->setLanguage("de-de", true));
    auto packed = textOf("$$INSERTTITLE$$ / $$INSERTSUBTITLE$$");
    med::replaceTitlePlaceholdersIn(packed.get());
    EXPECT_EQ(packed->getPlainText(), "Titel bearbeiten / Untertitel bearbeiten");
}

// UTF-8, so that a failure prints the texts.
std::vector<std::string> textsOf(graphics::CGraphicContainer& document) {
    // Elements that are not texts are left out, so a position in the result equals the element's
    // index only while the texts come first. The film test meets this by adding its shape last.
    std::vector<std::string> texts;
    for (int i = 0; i < document.getCount(); ++i) {
        if (auto* text = dynamic_cast<graphics::CGraphicText*>(document.getElement(i).get()))
            texts.push_back(text->getPlainText().utf8_string());
    }
    return texts;
}

// Looks at the first character alone. A style that cannot be read counts as not bold, because the
// && stops before the weight is compared.
bool isBold(graphics::CGraphicText& element) {
    wxRichTextAttr style;
    return element.getBuffer()->GetStyle(0, style) && style.GetFontWeight() == wxFONTWEIGHT_BOLD;
}

TEST(TitlePlaceholdersTest, TheFilmShowsTheTitleForATitleCaptionAndNothingForASubtitleCaption) {
    // A line break reads back as a space from getPlainText, hence the trailing spaces: in the
    // two-line case the title gives "Our Summer", the break a space and the subtitle nothing.
    // "Click here" is just part of a caption and therefore stays.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Click here to edit title", "Our Summer"},
        {"Click here to edit subtitle", ""},
        {"$$INSERTTITLE$$", "Our Summer"},
        {"$$INSERTSUBTITLE$$", ""},
        // A theme's two lines, the subtitle's left empty.
        {"Click here to edit title\nClick here to edit subtitle", "Our Summer "},
        {"Lake Garda\nClick here to edit subtitle", "Lake Garda "},
        // What the user wrote stays.
        {"Lake Garda, 2023", "Lake Garda, 2023"},
        {"Click here", "Click here"},
    };
    auto document = graphics::newGraphicDocument();
    document->setContentBox(graphics::CRect2D(0, 0, 160, 90));
    for (const auto& c : cases) {
        auto text = peru::makeObject<graphics::CGraphicText>();
        text->setPlainText(wxString::FromUTF8(c.text), true);
        document->add(text.get());
    }
    auto shape = peru::makeObject<graphics::CGraphicShape>();
    document->add(shape.get());

    const peru::P<graphics::CGraphicDocument> shown = med::withTitleCaptionsFilled(*document, "Our Summer");
    const std::vector<std::string> texts = textsOf(*shown);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(texts[i], cases[i].shown);
        // The editor's document keeps its hint.
        std::string hint = cases[i].text;
        std::replace(hint.begin(), hint.end(), '\n', ' ');
        EXPECT_EQ(peru::cast<graphics::CGraphicText>(document->getElement(int(i)))->getPlainText().utf8_string(), hint);
    }
    // The film's text must be another object than the editor's, and still be bold after its words
    // were exchanged.
    auto* first = peru::cast<graphics::CGraphicText>(shown->getElement(0));
    EXPECT_NE(first, document->getElement(0).get());
    EXPECT_TRUE(isBold(*first));
    // The shape has no caption to fill and is the same object in both documents, so changing it
    // through the film's document would change the editor's too.
    EXPECT_EQ(shown->getElement(int(std::size(cases))).get(), shape.get());
    EXPECT_EQ(shown->getContentBox().width, 160);
    EXPECT_EQ(shown->getContentBox().height, 90);

    // A table's cells alike.
    auto table = peru::makeObject<graphics::CGraphicTable>();
    table->setDimensions(2, 1);
    table->getCell(0, 0)->setPlainText("Click here to edit title", false);
    table->getCell(1, 0)->setPlainText("Click here to edit subtitle", false);
    auto tabled = graphics::newGraphicDocument();
    tabled->add(table.get());
    const peru::P<graphics::CGraphicDocument> shownTable = med::withTitleCaptionsFilled(*tabled, "Our Summer");
    auto* cells = peru::cast<graphics::CGraphicTable>(shownTable->getElement(0));
    EXPECT_EQ(cells->getCell(0, 0)->getBuffer()->GetText().utf8_string(), "Our Summer");
    EXPECT_EQ(cells->getCell(1, 0)->getBuffer()->GetText().utf8_string(), "");
    // The table, unlike the shape, must be a copy: its cells are filled for the film while the
    // editor's cell keeps its hint.
    EXPECT_EQ(table->getCell(0, 0)->getBuffer()->GetText().utf8_string(), "Click here to edit title");
}

TEST(TitlePlaceholdersTest, TheFilmKnowsTheCaptionsOfTheLanguageAndTheEnglishOnes) {
    vltest::CTempFolder folder;
    vltest::writePack(folder / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez",
                      {{u"med.theme.inserttitle", u"Titel bearbeiten"},
                       {u"med.theme.insertsubtitle", u"Untertitel bearbeiten"}});
    wxutil::CLocaleManager* manager = wxutil::CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(folder.path()), "RivazAdozez-", "RivazAdozez");
    ASSERT_TRUE(manager->setLanguage("de-de", true));
    auto document = graphics::newGraphicDocument();
    // Each temporary from textOf ends with its statement, so from then on the element lives
    // through the document's hold on it.
    for (const char* text : {"Titel bearbeiten\nUntertitel bearbeiten", "Click here to edit title",
                             "Click here to edit subtitle", "Mein Titel"})
        document->add(textOf(wxString::FromUTF8(text)).get());
    // With German active, the pack's captions and the English ones are both recognised, so a
    // caption made before a change of language is still filled. "Mein Titel" matches neither and
    // stays.
    EXPECT_EQ(textsOf(*med::withTitleCaptionsFilled(*document, "Sommer")),
              (std::vector<std::string>{"Sommer ", "Sommer", "", "Mein Titel"}));
}

TEST(TitlePlaceholdersTest, ServicesHandTheGraphicsSkinFolderOn) {
    vltest::CTempFolder folder;
    med::setGraphicsSkinArtDirectory(wxString::FromUTF8(folder.path()));
    EXPECT_EQ(graphics::CSkinManager::getInstance()->getArtDirectory().GetFullPath(),
              wxFileName::DirName(wxString::FromUTF8(folder.path())).GetFullPath());
    // The hook of a new services object starts as that function.
    med::SServiceHooks hooks;
    ASSERT_TRUE(hooks.setGraphicsArtDirectory);
    // A second folder is needed: with the first one, the check below would pass on the path the
    // direct call had left behind.
    vltest::CTempFolder other;
    hooks.setGraphicsArtDirectory(wxString::FromUTF8(other.path()));
    EXPECT_EQ(graphics::CSkinManager::getInstance()->getArtDirectory().GetFullPath(),
              wxFileName::DirName(wxString::FromUTF8(other.path())).GetFullPath());
}

}  // namespace
