// wx's own translation requests go through the packs: an XRC label "Cancel"
// shows the pack text of "id:Cancel". Starts an Xvfb of its own.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/LocaleTestSupport.h"

using namespace wxutil;

namespace {

// The localizer must be installed before the toolkit starts.
class CLocalizerFirst : public ::testing::Environment {
public:
    // A fatal failure in an environment's SetUp makes gtest run none of the tests, so no label is
    // compared without the localizer.
    void SetUp() override { ASSERT_TRUE(installStringLocalizer()); }
};

// gtest runs SetUp in the order in which environments were added, and globals of one source file
// are initialised from top to bottom. The localizer therefore comes before the display; swapping
// these two lines would reverse that. gtest owns and deletes both objects.
[[maybe_unused]] auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new CLocalizerFirst());
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

const char* const kResource = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="test_dialog">
    <title>Test</title>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <object class="wxButton" name="cancel_button"><label>Cancel</label></object>
      </object>
      <object class="sizeritem">
        <object class="wxButton" name="close_button"><label>Close</label></object>
      </object>
    </object>
  </object>
</resource>)";

}  // namespace

TEST(LocaleDisplayTest, XrcLabelsShowPackTextsThenWxsOwn) {
    vltest::CTempFolder folder;
    // Each pack covers just one of the two buttons. Under German, "Cancel" has a pack text and
    // "Close" has none, so one dialog shows both the pack answer and the fallback.
    vltest::writePack(folder / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez", {{u"id:Cancel", u"Stornieren"}});
    vltest::writePack(folder / "RivazAdozez-en.brlLang", u"en", u"RivazAdozez", {{u"id:Close", u"Shut"}});
    CLocaleManager* manager = CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(folder.path()), "RivazAdozez-", "RivazAdozez");
    ASSERT_TRUE(manager->setLanguage("de-de", true));

    wxXmlResource* resources = wxXmlResource::Get();
    resources->InitAllHandlers();
    wxStringInputStream input(wxString::FromUTF8(kResource));
    auto* document = new wxXmlDocument(input);
    ASSERT_TRUE(document->IsOk());
    // The resource object takes ownership of the document here, so the test must not delete it.
    ASSERT_TRUE(resources->LoadDocument(document, "test.xrc"));
    wxDialog* dialog = resources->LoadDialog(nullptr, "test_dialog");
    ASSERT_NE(dialog, nullptr);
    auto* cancel = XRCCTRL(*dialog, "cancel_button", wxButton);
    auto* close = XRCCTRL(*dialog, "close_button", wxButton);
    ASSERT_TRUE(cancel && close);
    EXPECT_EQ(cancel->GetLabel(), "Stornieren") << "the pack's catalogue text comes first";
    EXPECT_EQ(close->GetLabel(), wxString::FromUTF8("Schließen")) << "then wx's own catalogue";
    // wx windows are destroyed through Destroy(), not delete. The button pointers belong to the
    // dialog and must not be used after this.
    dialog->Destroy();

    // The locale's own answer and the manager's agree, one pointer per text.
    const peru::P<CLocale> locale = manager->getLocale();
    ASSERT_TRUE(locale);
    EXPECT_EQ(locale->GetString("Cancel"), "Stornieren");
    const wchar_t* first = manager->getStringById(L"Cancel", nullptr);
    // The same pointer for a repeated request shows that the text is cached, so callers can keep a
    // raw pointer without owning it.
    EXPECT_EQ(manager->getStringById(L"Cancel", nullptr), first);
    EXPECT_STREQ(first, L"Stornieren");
    EXPECT_EQ(peru::localizeToWx("id:Cancel", "Cancel"), "Stornieren");
    // The same text has two German answers at this point: the pack's "Stornieren" through the
    // other calls and "Abbrechen" through this one, which passes the packs by.
    EXPECT_EQ(wxString(manager->getCatalogText("Cancel", nullptr)), "Abbrechen") << "wx's catalogue only";

    // English packs reach wx too, although wx's texts are English already.
    ASSERT_TRUE(manager->setLanguage("en-us", true));
    // The "en" pack serves "en-us" because they share the first subtag. It has no entry for
    // "Cancel", so that request returns the source text.
    EXPECT_EQ(wxGetTranslation("Close"), "Shut");
    EXPECT_EQ(wxGetTranslation("Cancel"), "Cancel");
}
