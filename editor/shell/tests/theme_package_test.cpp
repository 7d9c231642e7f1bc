// Theme packages made with the zip tool: settings and their defaults, the
// two formats, damaged and hostile archives, pictures by extension, display
// names and categories; on an Xvfb of the test program's own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/WXError.h"
#include "editor/shell/Theme.h"
#include "editor/shell/tests/ThemeTestSupport.h"
#include "graphics/GraphicImage.h"

using med::theme::CTheme;

namespace {

// Defined for its effect during static initialisation, which makes the localizer available before
// any test asks for a translated name; nothing reads the value.
[[maybe_unused]] const bool g_localizer = wxutil::installStringLocalizer();
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

class ThemePackageTest : public ::testing::Test {
protected:
    // Several tests write their cases under one file name in the same folder, one after the other,
    // so each case must be loaded before the next is written.
    std::string package(const std::string& name, const vltest::TEntries& entries) {
        return vltest::makePackage(m_folder.path(), name, entries);
    }
    static wxFileName fileOf(const std::string& path) { return wxFileName(wxString::FromUTF8(path.c_str())); }

    // An ASSERT in a helper ends only the helper, not the test that called it. Here it protects
    // the getFormat calls below from a wrong count.
    static void expectEmptyFormats(CTheme& theme) {
        ASSERT_EQ(theme.getFormatCount(), 2);
        // Index 0 is always 4:3 and index 1 is 16:9, whether or not the package contains them.
        // Both pages are 160 wide, so the heights are 160 * 3 / 4 = 120 and 160 * 9 / 16 = 90.
        const struct {
            int index;
            const char* text;
            const char* xml;
            double height;
        } formats[] = {{0, "4:3", "format_43", 120}, {1, "16:9", "format_169", 90}};
        for (const auto& f : formats) {
            auto format = theme.getFormat(f.index);
            EXPECT_EQ(format->getAspectRatioText(), f.text);
            EXPECT_EQ(format->getXmlName(), f.xml);
            auto document = format->getDocument();
            EXPECT_TRUE(document->isEmpty()) << f.text;
            // Even a document without elements has a content box. It is the empty page of its
            // format, so code that scales by the box needs no special case for an empty theme.
            const graphics::CRect2D box = document->getContentBox();
            EXPECT_EQ(box.left, 0);
            EXPECT_EQ(box.top, 0);
            EXPECT_EQ(box.width, 160);
            EXPECT_EQ(box.height, f.height) << f.text;
        }
    }

    // This is the state of a theme without settings as well as of one whose load failed, so tests
    // for both share it.
    static void expectDefaults(CTheme& theme) {
        EXPECT_DOUBLE_EQ(theme.getDuration(), 30.0);
        EXPECT_DOUBLE_EQ(theme.getFadeDuration(), 1.0);
        EXPECT_EQ(theme.getCategory(), 0);
        EXPECT_EQ(theme.getThumbnail(), nullptr);
        expectEmptyFormats(theme);
    }

    vltest::CTempFolder m_folder;
};

TEST_F(ThemePackageTest, WithoutSettingsOrFormatsTheDefaultsHold) {
    const std::string path = package("plain.medtheme", {{"theme.xml", vltest::themeXml("", nullptr, nullptr)}});
    CTheme theme;
    ASSERT_TRUE(theme.load(fileOf(path)));
    expectDefaults(theme);
    EXPECT_EQ(theme.getFile().GetFullPath(), fileOf(path).GetFullPath());
}

TEST_F(ThemePackageTest, SettingsAndMissingAttributes) {
    struct Case {
        std::string settings;
        double duration, fade;
        int category;
    };
    // Each attribute falls back on its own: a settings element with only a category keeps 30 and 1
    // for the times, and one with only a duration keeps the fade of 1 and category 0.
    const Case cases[] = {
        {vltest::settingsXml(12.5, 0.25, 2), 12.5, 0.25, 2},
        {"<settings category=\"1\"/>", 30.0, 1.0, 1},
        {"<settings duration=\"7\"/>", 7.0, 1.0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = package("s.medtheme", {{"theme.xml", vltest::themeXml(c.settings, nullptr, nullptr)}});
        CTheme theme;
        ASSERT_TRUE(theme.load(fileOf(path))) << c.settings;
        EXPECT_DOUBLE_EQ(theme.getDuration(), c.duration) << c.settings;
        EXPECT_DOUBLE_EQ(theme.getFadeDuration(), c.fade) << c.settings;
        EXPECT_EQ(theme.getCategory(), c.category) << c.settings;
    }
}

TEST_F(ThemePackageTest, OnlyTheWideFormatLeavesTheNormalOneEmpty) {
    const std::string wide = vltest::rectangleXml(0, 0, 160, 90, 0, 0, 255);
    const std::string path =
        package("wide.medtheme", {{"theme.xml", vltest::themeXml(vltest::settingsXml(30, 1, 0), nullptr, &wide)}});
    CTheme theme;
    ASSERT_TRUE(theme.load(fileOf(path)));
    // A missing format isn't filled from the other one. It stays an empty 4:3 page, and the
    // callers have to deal with that.
    auto normal = theme.getFormat(0)->getDocument();
    EXPECT_TRUE(normal->isEmpty());
    EXPECT_EQ(normal->getContentBox().width, 160);
    EXPECT_EQ(normal->getContentBox().height, 120);
    auto widescreen = theme.getFormat(1)->getDocument();
    ASSERT_EQ(widescreen->getCount(), 1);
    EXPECT_EQ(widescreen->getContentBox().height, 90);
}

TEST_F(ThemePackageTest, DamagedPackagesAreRefusedAndKeepTheDefaults) {
    const std::string shape = vltest::rectangleXml(0, 0, 10, 10, 1, 2, 3);
    const struct {
        const char* name;
        vltest::TEntries entries;
    } cases[] = {
        {"no theme.xml", {{"other.xml", vltest::themeXml(vltest::settingsXml(5, 2, 1), &shape, &shape)}}},
        {"not well-formed", {{"theme.xml", "<theme><settings duration=\"5\"></theme"}}},
        {"empty theme.xml", {{"theme.xml", ""}}},
        {"theme.xml in a folder", {{"sub/theme.xml", vltest::themeXml(vltest::settingsXml(5, 2, 1), &shape, &shape)}}},
    };
    for (const auto& c : cases) {
        const std::string path = package("damaged.medtheme", c.entries);
        CTheme theme;
        EXPECT_FALSE(theme.load(fileOf(path))) << c.name;
        expectDefaults(theme);
        // The file name is taken over only by a load that succeeds, so an empty path means that
        // nothing has been loaded.
        EXPECT_EQ(theme.getFile().GetFullPath(), "") << c.name;
    }
    CTheme missing;
    // A missing file and a file that isn't an archive are both answered with false and not with an
    // exception. Errors inside the document behave differently, see DocumentErrorsReachTheCaller.
    EXPECT_FALSE(missing.load(fileOf(m_folder / "absent.medtheme")));
    vltest::writeFile(m_folder / "notzip.medtheme", "this is not an archive");
    CTheme notZip;
    EXPECT_FALSE(notZip.load(fileOf(m_folder / "notzip.medtheme")));
}

TEST_F(ThemePackageTest, LoadingAgainLeavesNothingOfTheFirstLoad) {
    // Two elements, a box and a picture, so that both formats of the first load hold something
    // that could wrongly survive the second.
    const std::string shapes = vltest::rectangleXml(0, 0, 10, 10, 1, 2, 3) + vltest::imageXml("image0.png");
    const std::string full = package(
        "full.medtheme", {{"theme.xml", vltest::themeXml(vltest::settingsXml(9, 3, 2), &shapes, &shapes,
                                                         "<attachment-thumbnail name=\"thumb.png\"/>")},
                          {"thumb.png", vltest::pngBytes(8, 6, 1, 2, 3)},
                          {"image0.png", vltest::pngBytes(4, 4, 9, 9, 9)}});
    const std::string plain = package("plain.medtheme", {{"theme.xml", vltest::themeXml("", nullptr, nullptr)}});
    CTheme theme;
    ASSERT_TRUE(theme.load(fileOf(full)));
    ASSERT_NE(theme.getThumbnail(), nullptr);
    EXPECT_EQ(theme.getThumbnail()->GetWidth(), 8);
    EXPECT_EQ(theme.getFormat(0)->getDocument()->getCount(), 2);
    EXPECT_EQ(theme.getCategory(), 2);

    // The same object is loaded again. Thumbnail, settings and both documents must go back to
    // their defaults, because the plain package mentions none of them and so overwrites nothing.
    ASSERT_TRUE(theme.load(fileOf(plain)));
    expectDefaults(theme);
    EXPECT_EQ(theme.getFile().GetFullName(), "plain.medtheme");

    // A fresh copy reads the file again.
    auto copy = theme.reload();
    EXPECT_EQ(copy->getFile().GetFullPath(), theme.getFile().GetFullPath());
    // Different pointers show that the copy has documents of its own, so a change to one theme
    // doesn't reach the other.
    EXPECT_NE(copy->getFormat(0)->getDocument().get(), theme.getFormat(0)->getDocument().get());
}

TEST_F(ThemePackageTest, PicturesAreTakenByTheirExtensionInAnyCase) {
    // The extension alone decides. The gif entry contains valid PNG data and still isn't read,
    // while upper and mixed case make no difference for the other two kinds.
    const struct {
        const char* entry;
        bool loads;
    } cases[] = {{"image0.PNG", true}, {"image0.png", true}, {"Image0.Bmp", true}, {"image0.gif", false}};
    for (const auto& c : cases) {
        const std::string png = vltest::pngBytes(6, 3, 200, 10, 10);
        std::string bytes = png;
        // Only the bmp entry needs other bytes: its content has to match its extension, as the
        // loader takes the format from there.
        if (wxString(c.entry).Lower().EndsWith(".bmp")) {
            wxImage image(6, 3);
            wxMemoryOutputStream stream;
            image.SaveFile(stream, wxBITMAP_TYPE_BMP);
            // CopyTo writes into memory that exists already, so the string is brought to the full
            // length first.
            bytes.assign(stream.GetLength(), '\0');
            stream.CopyTo(bytes.data(), bytes.size());
        }
        const std::string element = vltest::imageXml(c.entry);
        const std::string path =
            package("pictures.medtheme", {{"theme.xml", vltest::themeXml("", &element, nullptr,
                                                                         std::string("<attachment-thumbnail name=\"") +
                                                                             c.entry + "\"/>")},
                                          {c.entry, bytes}});
        CTheme theme;
        ASSERT_TRUE(theme.load(fileOf(path))) << c.entry;
        auto document = theme.getFormat(0)->getDocument();
        // A picture that can't be read doesn't make the load fail and doesn't remove its element.
        // The element stays with a null bitmap, which drawing code has to expect.
        ASSERT_EQ(document->getCount(), 1) << c.entry;
        auto* image = dynamic_cast<graphics::CGraphicImage*>(document->getElement(0).get());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getBitmap() != nullptr, c.loads) << c.entry;
        EXPECT_EQ(theme.getThumbnail() != nullptr, c.loads) << c.entry;
    }
}

// The central directory says 1 GiB: refused before anything is inflated.
TEST_F(ThemePackageTest, AnEntryPastTheCapsIsRefusedWithoutBeingAllocated) {
    const std::string staging = m_folder / "big";
    std::filesystem::create_directories(staging);
    // Sparse: neither the disk nor this process holds the gigabyte.
    ASSERT_EQ(vltest::commandOutput("truncate -s 1G '" + staging + "/theme.xml' && cd '" + staging +
                            "' && zip -q -1 -X ../big.medtheme theme.xml 2>&1"),
              "");
    // The staging folder is removed before the first measurement; only the small archive is needed
    // from here on.
    std::filesystem::remove_all(staging);
    // The value read is the peak of the process and not its current use. A large buffer that
    // load() had already freed again would therefore still show in the difference.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    CTheme theme;
    EXPECT_FALSE(theme.load(fileOf(m_folder / "big.medtheme")));
    // Refused like a damaged package: load returns false and leaves the theme at its defaults.
    expectDefaults(theme);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss counts KiB; far below the 1 GiB the entry claims.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 * 1024);
}

TEST_F(ThemePackageTest, DocumentErrorsReachTheCaller) {
    // In both cases the archive and the XML are sound and only the meaning of an element is
    // unknown. That is thrown and not returned as false, so the message can name the unknown word,
    // and a caller of load has to be ready for both outcomes.
    const struct {
        const char* name;
        std::string elements;
    } cases[] = {
        {"unknown shape name", vltest::rectangleXml(0, 0, 5, 5, 0, 0, 0, "", "hexagon")},
        {"unknown element type name", "<shape type-name=\"no-such-kind\"/>"},
    };
    for (const auto& c : cases) {
        const std::string path = package("bad.medtheme", {{"theme.xml", vltest::themeXml("", &c.elements, nullptr)}});
        CTheme theme;
        EXPECT_THROW(theme.load(fileOf(path)), peru::CException) << c.name;
    }
}

TEST(ThemeCategoryTest, NamesTagsAndCount) {
    // Valid categories are 0 to 2. Numbers beyond either end, such as 7 and -1, get the name
    // Unknown and an empty tag and don't fail. Category 0 has an empty tag too, so an empty tag
    // alone doesn't mean that the number is invalid.
    EXPECT_EQ(med::theme::getThemeCategoryCount(), 3);
    const struct {
        int category;
        const char* name;
        const char* tag;
    } cases[] = {
        {0, "Theme", ""},
        {1, "Logos", "med.CThemeCategory.logo"},
        {2, "Subtitle", "med.CThemeCategory.tc_subtitle"},
        {7, "Unknown", ""},
        {-1, "Unknown", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(med::theme::getThemeCategoryName(c.category), c.name) << c.category;
        EXPECT_EQ(med::theme::getThemeCategoryTag(c.category), c.tag) << c.category;
    }
}

TEST_F(ThemePackageTest, DisplayNameIsTheFileNameUnlessAPackNamesIt) {
    const std::string path = package("classic.medtheme", {{"theme.xml", vltest::themeXml("", nullptr, nullptr)}});
    CTheme theme;
    ASSERT_TRUE(theme.load(fileOf(path)));
    // No language pack names this file yet, so the name is the file name without its extension.
    EXPECT_EQ(theme.getDisplayName(), "classic");

    vltest::CTempFolder packs;
    // The key of the entry is the full file name, extension included, behind the prefix med.file.
    vltest::writePack(packs / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez",
                      {{u"med.file.classic.medtheme", u"Klassisch"}});
    wxutil::CLocaleManager* manager = wxutil::CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(packs.path()), "RivazAdozez-", "RivazAdozez");
    // The pack is for de while de-de is asked for, so the region may be missing from the pack's
    // name.
    ASSERT_TRUE(manager->setLanguage("de-de", true));
    // The theme hasn't been loaded again since the language changed: the name is looked up at each
    // call and not stored by load().
    EXPECT_EQ(theme.getDisplayName(), "Klassisch");
    // The locale manager is shared by the whole process, and ThemeCategoryTest compares English
    // names, so the language is put back.
    manager->setLanguage("en-us", true);
}

}  // namespace
