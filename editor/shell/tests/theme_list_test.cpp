// The theme catalogue and the theme list over the shipped skin (this
// program is built beside the editor's data) on an Xvfb of its own:
// folders, damaged packages, category filtering, thumbnails read back from
// the image list, the shipped packages, their texts over dark and light
// pictures and a screenshot of them, and the theme-change operation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "appbase/tests/ScreenSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/ThemeList.h"
#include "editor/shell/ThemeManager.h"
#include "editor/shell/ThemeOperationStack.h"
#include "editor/shell/GraphicsServices.h"
#include "editor/shell/tests/ThemeTestSupport.h"
#include "graphics/GraphicText.h"
#include "graphics/Painting.h"

using med::CRivazAdozezApp;
using med::CThemeList;
using med::CThemeManager;

namespace {

// The engine binding's display information, with an aspect of the test's choice.
class CFakeDisplayInfo : public peru::CObject, public med::IDisplayInfoSource {
public:
    double queryDisplayAspect(int, int, int) override { return aspect; }
    double aspect = 16.0 / 9.0;
};

// Objects with static storage in one file are built from top to bottom, so the folder has to stand
// above g_environment, whose initialiser already asks for its path.
vltest::CTempFolder g_home;
// One shared object serves the whole program. The hook below hands it out each time it is asked,
// so a test that sets its aspect changes the answer for code that holds it already.
peru::P<CFakeDisplayInfo> g_engine = peru::makeObject<CFakeDisplayInfo>();
// The value itself doesn't matter, the initialiser is run for its effects: it sets the variables
// and hooks before main begins, and so before GoogleTest runs any test.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    // Services that ask for the engine get the fake in its place, which lets the tests pick a
    // display aspect without a real engine.
    CRivazAdozezApp::hooks().makeReelforgeHandler = [] {
        return peru::P<peru::IBase>(static_cast<peru::IBase*>(g_engine.get()));
    };
    med::installThemeHooks();
    return wxutil::installStringLocalizer();
}();
// Registering during static initialisation puts the environment in place before the tests start,
// and GoogleTest takes ownership of the pointer. Its SetUp runs ahead of the first test, so a
// display can be there before SetUp below makes a frame.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Makes the protected virtual-list answers reachable.
class CTestThemeList : public CThemeList {
public:
    using CThemeList::CThemeList;
    using CThemeList::OnGetItemImage;
};

class ThemeListTest : public ::testing::Test {
protected:
    // The project ratio and the engine's aspect belong to the whole process and some tests change
    // them. Both are set again here, to a 16:9 project on a 16:9 display, so that the order of the
    // tests has no influence.
    void SetUp() override {
        services()->setAspectRatio(1);
        g_engine->aspect = 16.0 / 9.0;
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "themes", wxPoint(0, 0), wxSize(420, 600));
    }
    // The lists are children of this frame and wxWidgets deletes children with their parent, which
    // is why the tests never delete a list they made with new.
    void TearDown() override { m_pFrame->Destroy(); }

    static CRivazAdozezApp* services() { return CRivazAdozezApp::getInstance(); }
    std::string package(const std::string& name, const vltest::TEntries& entries) {
        return vltest::makePackage(m_folder.path(), name, entries);
    }
    // A null pointer stands for a format the package doesn't contain; such a theme still loads,
    // with an empty document in that place. The strings are only read during the call.
    std::string themePackage(const std::string& name, const std::string& settings, const std::string* f43,
                             const std::string* f169) {
        return package(name, {{"theme.xml", vltest::themeXml(settings, f43, f169)}});
    }
    // Packages must be written before this call, because load() reads the folder as it is then.
    // The reporter captures the fixture and collects every message in m_reports, so the manager
    // must not report after the test object is gone.
    peru::P<CThemeManager> loadedCatalogue() {
        auto manager = peru::makeObject<CThemeManager>(wxFileName::DirName(wxString::FromUTF8(m_folder.path().c_str())),
                                                       [this](const wxString& reason) { m_reports.push_back(reason); });
        manager->load();
        return manager;
    }
    CTestThemeList* newList(CThemeManager* manager) { return new CTestThemeList(m_pFrame, 6213, manager); }
    // The row serves directly as the index into the image list. That holds only while entry n and
    // image n belong together, which RowNShowsImageNAndTheNameOfEntryN checks.
    static wxImage thumbnail(CThemeList& list, int row) { return list.getThumbnails()->GetBitmap(row).ConvertToImage(); }

    vltest::CTempFolder m_folder;
    std::vector<wxString> m_reports;
    wxFrame* m_pFrame = nullptr;
};

// Each channel is compared on its own. With a tolerance of 10, an expected 255 accepts 245 to 255
// and an expected 0 accepts 0 to 10, which leaves room for small drawing and scaling differences.
bool near(const wxImage& image, int x, int y, int r, int g, int b, int tolerance) {
    return std::abs(image.GetRed(x, y) - r) <= tolerance && std::abs(image.GetGreen(x, y) - g) <= tolerance &&
           std::abs(image.GetBlue(x, y) - b) <= tolerance;
}

std::string rgb(const wxImage& image, int x, int y) {
    return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
           std::to_string(image.GetBlue(x, y));
}

TEST_F(ThemeListTest, EmptyFolderGivesAnEmptyListWithTheObjectsColumn) {
    auto manager = loadedCatalogue();
    EXPECT_EQ(manager->getThemeCount(), 0);
    CThemeList* list = newList(manager.get());
    list->fill(0);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->getColumnTitle(), "Objects");
    EXPECT_EQ(list->GetMinSize().GetWidth(), 225);
    EXPECT_TRUE(list->HasFlag(wxLC_ICON) && list->HasFlag(wxLC_ALIGN_TOP));
    // The category is remembered even when no entry fits it.
    list->fill(2);
    EXPECT_EQ(list->getCategory(), 2);
    // In report view the title is the one column's, also after a refill.
    list->SetWindowStyleFlag(wxVSCROLL | wxLC_REPORT);
    list->fill(0);
    // Filling twice in report view shows that a refill replaces the column: were one added each
    // time, the count below would be 2.
    list->fill(0);
    ASSERT_EQ(list->GetColumnCount(), 1);
    wxListItem column;
    // The mask tells wxWidgets which fields of the item are wanted; here it is the text alone.
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(list->GetColumn(0, column));
    EXPECT_EQ(column.GetText(), "Objects");
}

TEST_F(ThemeListTest, PackagesInSubFoldersHiddenOnesIncludedAreFound) {
    themePackage("top.medtheme", "", nullptr, nullptr);
    themePackage("deep/er/nested.medtheme", "", nullptr, nullptr);
    themePackage(".hidden/secret.medtheme", "", nullptr, nullptr);
    // The content is the same valid theme as in the other three, so only the extension can keep
    // this file out. The empty m_reports at the end shows that it is passed over silently and not
    // reported as a failure.
    themePackage("other.zip", "", nullptr, nullptr);
    auto manager = loadedCatalogue();
    // A set makes the comparison independent of the order in which the folders are walked.
    std::set<wxString> names;
    for (int i = 0; i < manager->getThemeCount(); ++i) names.insert(manager->getTheme(i)->getFile().GetFullName());
    EXPECT_EQ(names, (std::set<wxString>{"top.medtheme", "nested.medtheme", "secret.medtheme"}));
    EXPECT_TRUE(m_reports.empty());
}

// One broken package neither stops the catalogue nor stays as a blank entry.
TEST_F(ThemeListTest, FailingPackagesAreReportedAndLeftOutTheRestLoad) {
    const std::string good = vltest::rectangleXml(0, 0, 10, 10, 1, 2, 3);
    const std::string badShape = vltest::rectangleXml(0, 0, 10, 10, 1, 2, 3, "", "hexagon");
    const std::string badType = "<shape type-name=\"no-such-kind\"/>";
    themePackage("a-good.medtheme", "", &good, &good);
    // The 4:3 format is good and only the 16:9 one is broken: one bad format is enough to drop the
    // whole theme.
    themePackage("b-shape.medtheme", "", &good, &badShape);
    // Here the element's type is unknown, not just its shape name. These two packages fail with an
    // exception inside CTheme::load, while d-empty, having no theme.xml, makes load return false;
    // the catalogue has to report both kinds.
    themePackage("c-type.medtheme", "", &badType, nullptr);
    package("d-empty.medtheme", {{"readme.txt", "no theme"}});
    themePackage("e-good.medtheme", "", &good, nullptr);
    auto manager = loadedCatalogue();
    ASSERT_EQ(manager->getThemeCount(), 2);
    std::set<wxString> loaded;
    for (int i = 0; i < 2; ++i) loaded.insert(manager->getTheme(i)->getFile().GetFullName());
    EXPECT_EQ(loaded, (std::set<wxString>{"a-good.medtheme", "e-good.medtheme"}));
    ASSERT_EQ(m_reports.size(), 3u);
    // The order of loading is left open, so the messages are sorted first. The letters b, c and d
    // at the start of the file names then decide which index belongs to which package.
    std::sort(m_reports.begin(), m_reports.end());
    EXPECT_TRUE(m_reports[0].Contains("b-shape.medtheme") && m_reports[0].Contains("hexagon")) << m_reports[0];
    EXPECT_TRUE(m_reports[1].Contains("c-type.medtheme") && m_reports[1].Contains("no-such-kind")) << m_reports[1];
    EXPECT_TRUE(m_reports[2].Contains("d-empty.medtheme")) << m_reports[2];

    // Without a reporter of its own the catalogue writes to the services' log.
    const std::string log = g_home / "themes-med.log";
    // The log goes to a file in g_home so that it can be read back. This second catalogue gets no
    // reporter and must fall back on the services' log manager.
    services()->setLogManager(med::createLogManager(wxString::FromUTF8(log.c_str()), "1.0", "vistalume"));
    CThemeManager logged(wxFileName::DirName(wxString::FromUTF8(m_folder.path().c_str())));
    logged.load();
    EXPECT_EQ(logged.getThemeCount(), 2);
    const std::string text = vltest::readFile(log);
    EXPECT_NE(text.find("Exception: theme package \"" + (m_folder / "b-shape.medtheme")), std::string::npos) << text;
    EXPECT_NE(text.find("Exception: theme package \"" + (m_folder / "c-type.medtheme")), std::string::npos) << text;
    // The services outlive this test, so the log manager is taken out again and later tests don't
    // write into this file.
    services()->setLogManager(nullptr);
}

// A thumbnail whose header declares 26000 pixels a side is left out, the theme still
// loads, and the report names the package.
TEST_F(ThemeListTest, AnOversizedThumbnailIsLeftOutAndNamed) {
    const std::string good = vltest::rectangleXml(0, 0, 10, 10, 1, 2, 3);
    // The length is given because the data contains zero bytes. Without it the constructor would
    // take the literal as a C string and stop after four bytes.
    const std::string jpeg("\xFF\xD8\xFF\xC0\x00\x0B\x08\x65\x90\x65\x90\x01\x01\x11\x00\xFF\xD9", 17);
    package("huge-thumb.medtheme",
            {{"theme.xml", vltest::themeXml("", &good, &good, "<attachment-thumbnail name=\"thumb.jpg\"/>")},
             {"thumb.jpg", jpeg}});
    auto manager = loadedCatalogue();
    // Only the picture is dropped: the theme is still counted, its thumbnail is null, and there is
    // exactly one report. A caller must therefore expect a loaded theme without a thumbnail.
    ASSERT_EQ(manager->getThemeCount(), 1);
    EXPECT_EQ(manager->getTheme(0)->getThumbnail(), nullptr);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].utf8_string(), "theme package \"" + (m_folder / "huge-thumb.medtheme") +
                                "\": 1 picture larger than 16384 pixels on a side left out");
}

TEST_F(ThemeListTest, LogoCategoryListsOnlyThemesWithALogoInTheNormalDocument) {
    const std::string logo = vltest::rectangleXml(0, 0, 20, 20, 255, 0, 0, "med.CThemeCategory.logo");
    const std::string plain = vltest::rectangleXml(0, 0, 20, 20, 0, 255, 0);
    themePackage("1-both.medtheme", "", &logo, &logo);
    // The logo is only in the 16:9 document. The filter looks at the 4:3 one, so this theme is
    // missing under category 1 although the project set in SetUp is 16:9.
    themePackage("2-wide-only.medtheme", "", &plain, &logo);
    themePackage("3-none.medtheme", "", &plain, &plain);
    auto manager = loadedCatalogue();
    ASSERT_EQ(manager->getThemeCount(), 3);
    CThemeList* list = newList(manager.get());
    // The order makes the list go from one entry to three and then to none. Entries or images left
    // over from the previous fill would show up in the counts. Category 0 takes everything, and
    // category 2 finds nothing because no element carries its tag.
    const struct {
        int category;
        std::set<wxString> names;
    } cases[] = {
        {1, {"1-both.medtheme"}},
        {0, {"1-both.medtheme", "2-wide-only.medtheme", "3-none.medtheme"}},
        {2, {}},
    };
    for (const auto& c : cases) {
        list->fill(c.category);
        std::set<wxString> names;
        for (int i = 0; i < list->getEntryCount(); ++i) names.insert(list->getTheme(i)->getFile().GetFullName());
        EXPECT_EQ(names, c.names) << c.category;
        EXPECT_EQ(list->GetItemCount(), static_cast<int>(c.names.size()));
        // The image list has to shrink and grow with the entries; old images left at the front
        // would shift the index of each later row.
        EXPECT_EQ(list->getThumbnails()->GetImageCount(), static_cast<int>(c.names.size()));
    }
}

TEST_F(ThemeListTest, ThumbnailsShowTheDocumentOfTheProjectAspect) {
    const std::string red = vltest::rectangleXml(0, 0, 160, 120, 255, 0, 0);
    const std::string blue = vltest::rectangleXml(0, 0, 160, 90, 0, 0, 255);
    themePackage("colours.medtheme", "", &red, &blue);
    auto manager = loadedCatalogue();
    CThemeList* list = newList(manager.get());
    // Project ratios are not format indexes: ratio 1 expects the blue 16:9 document, which is
    // format 1, and ratio 2 expects the red 4:3 one, which is format 0.
    const struct {
        int ratio;
        double aspect;
        int r, g, b;
    } cases[] = {{1, 16.0 / 9.0, 0, 0, 255}, {2, 4.0 / 3.0, 255, 0, 0}};
    for (const auto& c : cases) {
        services()->setAspectRatio(c.ratio);
        // Ratio and display aspect are moved together, so the document and the area it is drawn
        // into have the same shape.
        g_engine->aspect = c.aspect;
        list->fill(0);
        const wxImage image = thumbnail(*list, 0);
        // The thumbnail is 150 by 86 pixels, so (75, 43) is its centre and lies within the picture
        // area for both aspects.
        EXPECT_TRUE(near(image, 75, 43, c.r, c.g, c.b, 10)) << c.ratio << ": " << rgb(image, 75, 43);
    }
}

TEST_F(ThemeListTest, ThumbnailAreaFollowsTheDisplayAspect) {
    themePackage("empty.medtheme", "", nullptr, nullptr);
    auto manager = loadedCatalogue();
    CThemeList* list = newList(manager.get());
    const wxImage frame =
        med::CSkinManager::getInstance()->getBitmap("theme_thumb_background.png")->getBitmap()->ConvertToImage();
    ASSERT_EQ(frame.GetWidth(), 150);
    ASSERT_EQ(frame.GetHeight(), 86);
    // The area is 66 rows high, 10 to 75, and centred in the 150 pixels of the frame. For 16:9
    // that gives 66 * 16 / 9 = 117.3, taken up to 118, with (150 - 118) / 2 = 16 on the left. For
    // 4:3 it gives 88 and (150 - 88) / 2 = 31.
    const struct {
        double aspect;
        int left, width;
    } cases[] = {{16.0 / 9.0, 16, 118}, {4.0 / 3.0, 31, 88}};
    for (const auto& c : cases) {
        g_engine->aspect = c.aspect;
        list->fill(0);
        const wxImage image = thumbnail(*list, 0);
        ASSERT_EQ(image.GetWidth(), 150);
        ASSERT_EQ(image.GetHeight(), 86);
        // The theme has no elements, so what shows is the background alone: white in the first row
        // of the area and a light grey of 210 in the last. Checking the full width of both rows
        // pins the left and right edges to the pixel.
        for (int x = c.left; x < c.left + c.width; ++x) {
            EXPECT_TRUE(near(image, x, 10, 255, 255, 255, 3)) << c.aspect << " top " << x << ": " << rgb(image, x, 10);
            EXPECT_TRUE(near(image, x, 75, 210, 210, 210, 3)) << c.aspect << " bottom " << x << ": " << rgb(image, x, 75);
        }
        // Just outside the area the frame picture shows.
        for (int y : {10, 40, 75}) {
            for (int x : {c.left - 1, c.left + c.width}) {
                // No tolerance here: outside the area the frame picture has to come through
                // unchanged, so a drawing that is one pixel too wide fails.
                EXPECT_EQ(rgb(image, x, y), rgb(frame, x, y)) << c.aspect << " at " << x << "," << y;
            }
            EXPECT_EQ(rgb(image, c.left + c.width / 2, 9), rgb(frame, c.left + c.width / 2, 9));
        }
        // GetAlpha() returns null for an image without an alpha channel, so this has to be an
        // ASSERT before the pointer is used. The thumbnail itself must be fully opaque, also where
        // the frame picture lies.
        ASSERT_TRUE(image.HasAlpha());
        const unsigned char* alpha = image.GetAlpha();
        EXPECT_TRUE(std::all_of(alpha, alpha + 150 * 86, [](unsigned char a) { return a == 255; })) << c.aspect;
    }
}

TEST_F(ThemeListTest, RowNShowsImageNAndTheNameOfEntryN) {
    const int colours[][3] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}};
    const char* names[] = {"alpha.medtheme", "beta.medtheme", "gamma.medtheme"};
    for (int i = 0; i < 3; ++i) {
        // Each theme is one box that fills the 16:9 page in a colour of its own, so the centre
        // pixel of a thumbnail tells which theme was drawn.
        const std::string box = vltest::rectangleXml(0, 0, 160, 90, colours[i][0], colours[i][1], colours[i][2]);
        themePackage(names[i], "", nullptr, &box);
    }
    auto manager = loadedCatalogue();
    CTestThemeList* list = newList(manager.get());
    list->fill(0);
    ASSERT_EQ(list->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // In a virtual list the control asks for the image of a row through this call. It must
        // answer with the row itself, because images are added in the order of the entries.
        EXPECT_EQ(list->OnGetItemImage(row), row);
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_TEXT);
        ASSERT_TRUE(list->GetItem(item));
        EXPECT_EQ(item.GetImage(), row);
        EXPECT_EQ(list->GetItemText(row), list->getTheme(row)->getDisplayName());
        const wxString file = list->getTheme(row)->getFile().GetFullName();
        // The catalogue may hold the themes in another order than they were written, so the
        // expected colour is looked up by file name. An unknown name gives 3, and the ASSERT below
        // stops the test before that is used as an index into colours.
        const int index = static_cast<int>(std::find(names, names + 3, file) - names);
        ASSERT_LT(index, 3);
        EXPECT_EQ(list->GetItemText(row) + ".medtheme", file);
        const wxImage image = thumbnail(*list, row);
        EXPECT_TRUE(near(image, 75, 43, colours[index][0], colours[index][1], colours[index][2], 10))
            << row << ": " << rgb(image, 75, 43);
    }
}

TEST_F(ThemeListTest, FillingLeavesTheCatalogueDocumentsAlone) {
    const std::string entries[] = {"text0.xml"};
    const std::string rich =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><richtext version=\"1.0.0.0\" xmlns=\"http://www.wxwidgets.org\">"
        "<paragraphlayout><paragraph><text>$$INSERTTITLE$$</text></paragraph></paragraphlayout></richtext>";
    // The subtitle tag makes the theme appear under category 2 as well, so both fills below really
    // draw this text.
    const std::string text = "<text name=\"t\"><center x=\"80\" y=\"45\"/><size width=\"100\" height=\"20\"/>"
                             "<tags><med.CThemeCategory.tc_subtitle/></tags>"
                             "<attachment-richtextbuffer name=\"text0.xml\"/></text>";
    package("titled.medtheme", {{"theme.xml", vltest::themeXml("", &text, &text)}, {entries[0], rich}});
    auto manager = loadedCatalogue();
    ASSERT_EQ(manager->getThemeCount(), 1);
    CThemeList* list = newList(manager.get());
    // Drawing a thumbnail may fill in titles, but that has to happen on a copy. If fill() changed
    // the catalogue's own document, the placeholder checked below would be gone and a theme
    // applied later would carry the sample text.
    for (int category : {0, 2}) {
        list->fill(category);
        EXPECT_EQ(list->GetItemCount(), 1);
    }
    for (int format = 0; format < 2; ++format) {
        auto document = manager->getTheme(0)->getFormat(format)->getDocument();
        ASSERT_EQ(document->getCount(), 1);
        auto* element = dynamic_cast<graphics::CGraphicText*>(document->getElement(0).get());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getPlainText(), "$$INSERTTITLE$$");
    }
}

// What the build put into the themes folder beside the program.
class ShippedThemesTest : public ThemeListTest {
protected:
    static std::vector<wxString> shippedPackages() {
        wxArrayString files;
        // With wxDIR_FILES alone the search neither enters sub-folders nor returns hidden files,
        // unlike the catalogue, which finds both. Sorting gives the tests a fixed order on every
        // file system.
        wxDir::GetAllFiles(services()->getThemesDir().GetFullPath(), &files, "*.medtheme", wxDIR_FILES);
        std::vector<wxString> sorted(files.begin(), files.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

TEST_F(ShippedThemesTest, PackagesPassUnzipAndLoadWithCaptions) {
    const std::vector<wxString> packages = shippedPackages();
    std::set<wxString> names;
    for (const wxString& file : packages) names.insert(wxFileName(file).GetFullName());
    // The two known names are checked first, since the loop below would pass over an empty folder
    // without testing anything.
    EXPECT_TRUE(names.count("classic.medtheme") && names.count("subtitlebar.medtheme"));
    for (const wxString& file : packages) {
        const std::string path = file.ToStdString();
        // A second, independent tool reads the archive, checksums included, so a package that only
        // the editor's own reader accepts is noticed.
        const std::string test = vltest::commandOutput("unzip -t '" + path + "' 2>&1");
        EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
        med::theme::CTheme theme;
        ASSERT_TRUE(theme.load(wxFileName(file))) << path;
        EXPECT_NE(theme.getThumbnail(), nullptr) << path;
        for (int format = 0; format < 2; ++format) {
            // The placeholders are replaced in a copy, which leaves the loaded theme as it came
            // from the file.
            auto document = med::copyGraphicDocument(*theme.getFormat(format)->getDocument());
            ASSERT_FALSE(document->isEmpty()) << path << " " << format;
            med::replaceTitlePlaceholdersInAll(document.get());
            bool titled = false;
            for (int i = 0; i < document->getCount(); ++i) {
                if (auto* text = dynamic_cast<graphics::CGraphicText*>(document->getElement(i).get()))
                    titled = titled || text->getPlainText().StartsWith("Click here to edit title");
            }
            // One title per format is enough; further texts may say something else. A format
            // without any title placeholder fails.
            EXPECT_TRUE(titled) << path << " " << format;
        }
    }
    med::theme::CTheme classic, subtitle;
    ASSERT_TRUE(classic.load(services()->getThemesDir().GetFullPath() + "/classic.medtheme"));
    // The category in the settings and the tags on elements are independent. This theme is of
    // category 0, yet it carries both the logo and the subtitle tag.
    EXPECT_EQ(classic.getCategory(), 0);
    EXPECT_TRUE(classic.getFormat(0)->getDocument()->hasElementWithTag("med.CThemeCategory.logo"));
    EXPECT_TRUE(classic.getFormat(0)->getDocument()->hasElementWithTag("med.CThemeCategory.tc_subtitle"));
    ASSERT_TRUE(subtitle.load(services()->getThemesDir().GetFullPath() + "/subtitlebar.medtheme"));
    EXPECT_EQ(subtitle.getCategory(), 2);
    EXPECT_TRUE(subtitle.getFormat(0)->getDocument()->hasElementWithTag("med.CThemeCategory.tc_subtitle"));
}

// Relative luminance of an sRGB colour, as contrast ratios take it.
double luminance(const unsigned char* rgb) {
    // Black gives 0 and white gives 1, the sum of the weights. The straight part near black covers
    // byte values up to 10, as 10 / 255 = 0.0392; from 11 on the power curve applies.
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double v = rgb[i] / 255.0;
        sum += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// The document as the film lays it over a picture of one grey.
wxImage over(graphics::CGraphicContainer& document, int grey) {
    const graphics::CRect2D box = document.getContentBox();
    // The width is fixed and the height follows the page: a box of 160 by 90 becomes 640 by 360,
    // one of 160 by 120 becomes 640 by 480. The result is rounded to whole pixels.
    const graphics::CVector2D size(640, std::round(640 * box.height / box.width));
    // The function returns a bitmap that the caller owns, hence the unique_ptr.
    std::unique_ptr<wxBitmap> bitmap(graphics::renderContainerToBitmap(&document, nullptr, size, box));
    const wxImage painted = bitmap->ConvertToImage();
    wxImage film(painted.GetWidth(), painted.GetHeight());
    for (int y = 0; y < film.GetHeight(); ++y)
        for (int x = 0; x < film.GetWidth(); ++x) {
            // A bitmap without an alpha channel counts as opaque. Otherwise the usual mix applies:
            // a red of 200 with alpha 128 becomes 100 over black and 227 over white.
            const double a = painted.HasAlpha() ? painted.GetAlpha(x, y) / 255.0 : 1.0;
            film.SetRGB(x, y, int(std::lround(a * painted.GetRed(x, y) + (1 - a) * grey)),
                        int(std::lround(a * painted.GetGreen(x, y) + (1 - a) * grey)),
                        int(std::lround(a * painted.GetBlue(x, y) + (1 - a) * grey)));
        }
    return film;
}

// Each text of each shipped theme, its title filled as in the film, over a
// black and a white picture: where the text draws, its pixels stand out from
// what lies behind them (contrast of at least 3, the bar for large text).
TEST_F(ShippedThemesTest, TheirTextsStayReadableOnDarkAndLightPictures) {
    for (const wxString& file : shippedPackages()) {
        med::theme::CTheme theme;
        ASSERT_TRUE(theme.load(wxFileName(file))) << file;
        for (int format = 0; format < 2; ++format) {
            // The text is hidden and shown again on this filled document, not on the theme's own
            // one.
            const peru::P<graphics::CGraphicDocument> document =
                med::withTitleCaptionsFilled(*theme.getFormat(format)->getDocument(), "Holiday in Rome");
            for (int i = 0; i < document->getCount(); ++i) {
                const peru::P<graphics::CGraphicElement> text = document->getElement(i);
                if (!dynamic_cast<graphics::CGraphicText*>(text.get())) continue;
                for (int grey : {0, 255}) {
                    SCOPED_TRACE(wxFileName(file).GetFullName() + wxString::Format(" format %d text %d over %d",
                                                                                    format, i, grey));
                    // The document is drawn twice, with and without this one text. The difference
                    // between the two pictures shows which pixels the text touches, and the second
                    // picture holds what lies behind it, other elements included.
                    const wxImage with = over(*document, grey);
                    text->setVisible(false);
                    const wxImage without = over(*document, grey);
                    // The text has to be visible again before the next round, or the second grey
                    // would find no difference and the later texts would be judged against an
                    // incomplete picture.
                    text->setVisible(true);
                    std::vector<double> contrasts;
                    const unsigned char* a = with.GetData();
                    const unsigned char* b = without.GetData();
                    for (int p = 0; p < with.GetWidth() * with.GetHeight(); ++p, a += 3, b += 3) {
                        // Pixels that change by less than 32 in every channel are not counted as
                        // text, which leaves out the faintest parts of smoothed edges.
                        if (std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) < 32)
                            continue;
                        const double la = luminance(a), lb = luminance(b);
                        // The 0.05 is part of the usual contrast formula and keeps the division
                        // away from zero. White on black gives 1.05 / 0.05 = 21, equal colours
                        // give 1.
                        contrasts.push_back((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
                    }
                    // This guards the lines below too: a failed ASSERT leaves the test, so the
                    // index is never taken from an empty vector.
                    ASSERT_GT(contrasts.size(), 200u) << "the text draws nothing";
                    std::sort(contrasts.begin(), contrasts.end());
                    // Edge pixels are blends and have little contrast even in a readable text, so
                    // the weakest pixel would be too strict a measure. With 1000 sorted values
                    // this takes number 900, which means that about a tenth of the pixels must
                    // reach 3.
                    EXPECT_GE(contrasts[contrasts.size() * 9 / 10], 3.0);
                }
            }
        }
    }
}

TEST_F(ShippedThemesTest, ScreenshotOfTheListShowsTheirThumbnails) {
    med::CThemeManager* catalogue = med::getThemeManager();
    ASSERT_NE(catalogue, nullptr);
    // The shared catalogue is loaded before the list is filled. The list below is given no
    // manager, and the comparison of the counts confirms that it shows this same catalogue.
    catalogue->load();
    ASSERT_GE(catalogue->getThemeCount(), 2);
    auto* list = new CThemeList(m_pFrame, 6213);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    list->fill(0);
    ASSERT_EQ(list->GetItemCount(), catalogue->getThemeCount());
    m_pFrame->Show();
    m_pFrame->Raise();
    // The window is shown and painted only while events are handled, so the loop has to run for a
    // while before the screen is captured.
    vltest::pumpEvents(800);
    const std::string folder = vltest::screenshotFolder(m_folder.path());
    const wxImage screen = vltest::takeScreenshot(folder + "/theme_list.png");
    ASSERT_TRUE(screen.IsOk());
    for (int row = 0; row < list->GetItemCount(); ++row) {
        wxRect icon;
        ASSERT_TRUE(list->GetItemRect(row, icon, wxLIST_RECT_ICON));
        // The rectangle is relative to the list's client area, while the screenshot covers the
        // screen, so its corner is converted first.
        const wxPoint origin = list->ClientToScreen(icon.GetTopLeft());
        // The frame picture's dark border and the thumbnail's colours are on the screen.
        std::set<unsigned long> colours;
        // The ranges are the 118 by 66 pixel area of a 16:9 thumbnail, as
        // ThumbnailAreaFollowsTheDisplayAspect measures it; SetUp has chosen that aspect.
        for (int y = 10; y < 76; ++y)
            for (int x = 16; x < 134; ++x) {
                const wxColour c = vltest::pixelAt(screen, origin.x + x, origin.y + y);
                colours.insert(c.GetRGB());
            }
        EXPECT_GT(colours.size(), 30u) << "row " << row << " shows no thumbnail";
        EXPECT_EQ(vltest::pixelAt(screen, origin.x + 75, origin.y + 43) == wxColour(*wxWHITE), false);
    }
}

TEST(ThemeOperationStackTest, KindNameThemeAndChildrenInOrder) {
    struct CStep : graphics::components::COperation {
        // The step keeps a reference to the journal, so the journal must outlive it. Below it is
        // declared before the stack and is therefore destroyed after it.
        CStep(const char* name, std::vector<std::string>& journal) : COperation(name), m_journal(journal) {}
        bool execute() override {
            m_journal.push_back("do " + getName().ToStdString());
            return true;
        }
        void undo() override { m_journal.push_back("undo " + getName().ToStdString()); }
        std::vector<std::string>& m_journal;
    };
    std::vector<std::string> journal;
    auto theme = peru::makeObject<med::theme::CTheme>();
    auto stack = peru::makeObject<med::CThemeOperationStack>("change theme", theme.get());
    EXPECT_EQ(stack->getKind(), 1);
    EXPECT_EQ(stack->getName(), "change theme");
    EXPECT_EQ(stack->getTheme().get(), theme.get());
    // The smart pointer made here is gone at the end of the statement, so the stack has to hold a
    // reference of its own for execute() to find the steps alive.
    for (const char* name : {"delete", "insert"}) stack->add(peru::makeObject<CStep>(name, journal).get());
    ASSERT_TRUE(stack->execute());
    stack->undo();
    // Undo runs backwards: the inserted elements must go before the deleted ones come back, or the
    // document would not return through the same states.
    EXPECT_EQ(journal, (std::vector<std::string>{"do delete", "do insert", "undo insert", "undo delete"}));
}

}  // namespace
