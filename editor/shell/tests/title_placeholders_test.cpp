// Theme-title placeholders become click-here captions, in English or from the language pack,
// and the services object hands the graphics skin folder to the graphics skin manager; on an
// Xvfb of the test program's own.
#include <gtest/gtest.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/TestSupport.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"

namespace {

class CLocalizerFirst : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxutil::installStringLocalizer()); }
};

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
    vltest::writePack(folder / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez",
                      {{u"med.theme.inserttitle", u"Titel bearbeiten"}, {u"med.theme.insertsubtitle", u"Untertitel bearbeiten"}});
    wxutil::CLocaleManager* manager = wxutil::CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(folder.path()), "RivazAdozez-", "RivazAdozez");
    ASSERT_TRUE(manager->setLanguage("de-de", true));
    auto packed = textOf("$$INSERTTITLE$$ / $$INSERTSUBTITLE$$");
    med::replaceTitlePlaceholdersIn(packed.get());
    EXPECT_EQ(packed->getPlainText(), "Titel bearbeiten / Untertitel bearbeiten");
}

TEST(TitlePlaceholdersTest, ServicesHandTheGraphicsSkinFolderOn) {
    vltest::CTempFolder folder;
    med::setGraphicsSkinArtDirectory(wxString::FromUTF8(folder.path()));
    EXPECT_EQ(graphics::CSkinManager::getInstance()->getArtDirectory().GetFullPath(),
              wxFileName::DirName(wxString::FromUTF8(folder.path())).GetFullPath());
    // The hook of a new services object starts as that function.
    med::SServiceHooks hooks;
    ASSERT_TRUE(hooks.setGraphicsArtDirectory);
    vltest::CTempFolder other;
    hooks.setGraphicsArtDirectory(wxString::FromUTF8(other.path()));
    EXPECT_EQ(graphics::CSkinManager::getInstance()->getArtDirectory().GetFullPath(),
              wxFileName::DirName(wxString::FromUTF8(other.path())).GetFullPath());
}

}  // namespace
