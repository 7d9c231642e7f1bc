// Packs and the sorted lists of packs and themes of a folder.
#include "engine/core/Error.h"
#include "engine/themes/PacksEnumeration.h"
#include "engine/core/SortedEnumeration.h"
#include "engine/themes/ThemesEnumeration.h"
#include "engine/core/Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace reelforge {
namespace {

const std::string kData = VL_THEME_DATA;

using CSortedPacks = TSortedEnumeration<IPacksEnumeration, CPacksEnumeration, IPack, CPack>;
using CSortedThemes = TSortedEnumeration<IThemesEnumeration, CThemesEnumeration, ITheme, CTheme>;

class ThemeListTest : public ::testing::Test {
protected:
    // mkdtemp writes the real name over the six X of pattern itself, so pattern holds the path
    // afterwards. The slash is added because write and the tests append names directly.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "vl_themelist_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_sFolder = pattern + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + m_sFolder + "'").c_str()); }

    // Names may contain subfolders; their directories are made first, since ofstream creates none.
    void write(const std::string& name, const std::string& text) {
        std::system(("mkdir -p '" + getDirectoryPart(m_sFolder + name) + "'").c_str());
        std::ofstream(m_sFolder + name, std::ios::binary) << text;
    }
    // "id:name" of every pack, in the order handed out.
    static std::vector<std::string> packs(IPacksEnumeration& list, const char* language = "en-us") {
        std::vector<std::string> out;
        while (peru::P<IPack> pack = list.next()) out.push_back(std::string(pack->getId()) + ":" + pack->getName(language));
        return out;
    }
    static std::vector<std::string> themes(IThemesEnumeration& list) {
        std::vector<std::string> out;
        while (peru::P<ITheme> theme = list.next()) out.push_back(theme->getId());
        return out;
    }
    // The folder goes through folderPathOf, so tests may pass it as a file URI or without its
    // closing slash.
    peru::P<CSortedPacks> sortedPacks(const std::string& folder) {
        return peru::makeObject<CSortedPacks>(peru::makeObject<CPacksEnumeration>(folderPathOf(folder.c_str())));
    }
    peru::P<CSortedThemes> sortedThemes(const std::string& folder) {
        return peru::makeObject<CSortedThemes>(peru::makeObject<CThemesEnumeration>(folderPathOf(folder.c_str())));
    }

    std::string m_sFolder;
};

TEST_F(ThemeListTest, PacksComeAfterTheBuiltInDefaultInTheirOrder) {
    // a (2), b (1), x.y without order (0), a broken one left out, no default.pack.
    auto list = sortedPacks(kData + "packs/");
    // The default shows as ":" because its id and name are both empty. Its order of -1 puts it
    // before x.y with 0, b with 1 and a with 2.
    EXPECT_EQ(packs(*list), (std::vector<std::string>{":", "x.y:", "b:Beta", "a:Alpha"}));
    EXPECT_EQ(packs(*list), std::vector<std::string>{});  // the end stays the end
    list->reset();
    EXPECT_EQ(packs(*list, "de-de"),
              (std::vector<std::string>{":", "x.y:Nur deutsch", "b:Beta (de)", "a:Alpha (de)"}));
}

TEST_F(ThemeListTest, AFolderWithDefaultPackHasNoBuiltInDefault) {
    // A default.pack supplies the entry with the empty id. All three orders are 3, so the file
    // names decide: default, m, z, although z is written before m.
    write("default.pack", "<pack order=\"3\"><name>Standard</name></pack>");
    write("z.pack", "<pack order=\"3\"><name>Zed</name></pack>");
    write("m.pack", "<pack order=\"3\"><name>Em</name></pack>");
    // An order of -5 would put this entry first if the scan took files without the .pack ending.
    write("not-a-pack.xml", "<pack order=\"-5\"/>");
    write("other-root.pack", "<theme/>");
    // A folder whose name ends in .pack is neither read as a pack nor searched for packs inside.
    write("folder.pack/inside.pack", "<pack/>");
    auto list = sortedPacks(m_sFolder);
    // Equal orders keep the name order of the scan.
    EXPECT_EQ(packs(*list), (std::vector<std::string>{":Standard", "m:Em", "z:Zed"}));
}

TEST_F(ThemeListTest, AMissingFolderListsOnlyTheDefaultPackAndNoThemes) {
    // A folder that does not exist counts as an empty one and raises no error.
    auto list = sortedPacks(m_sFolder + "missing/");
    EXPECT_EQ(packs(*list), std::vector<std::string>{":"});
    auto none = sortedThemes(m_sFolder + "missing");
    EXPECT_EQ(themes(*none), std::vector<std::string>{});
}

TEST_F(ThemeListTest, PackFilesAndTheScanDirectly) {
    CPack pack(kData + "packs/x.y.pack");
    EXPECT_STREQ(pack.getId(), "x.y");
    EXPECT_EQ(pack.getOrder(), 0.0);
    EXPECT_STREQ(pack.getName("en-us"), "");
    EXPECT_STREQ(pack.getName("de-de"), "Nur deutsch");
    // Without a path the constructor gives the default pack, whose -1 sorts it before packs that
    // state no order and so get 0.
    CPack builtIn;
    EXPECT_STREQ(builtIn.getId(), "");
    EXPECT_EQ(builtIn.getOrder(), -1.0);

    const struct {
        std::string path;
        int32_t code;
    } failures[] = {{kData + "packs/broken.pack", 5}, {kData + "packs/none.pack", 9}, {kData + "themes/job.xml", 0}};
    for (const auto& f : failures) {
        try {
            CPack broken(f.path);
            // Reached only when the constructor returns without throwing.
            ADD_FAILURE() << f.path;
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), f.code) << f.path;
        }
    }

    // Unsorted, the scan gives name order and the default last; reset scans again.
    auto scan = peru::makeObject<CPacksEnumeration>(folderPathOf((kData + "packs").c_str()));
    EXPECT_EQ(packs(*scan), (std::vector<std::string>{"a:Alpha", "b:Beta", "x.y:", ":"}));
    scan->reset();
    EXPECT_EQ(packs(*scan).size(), 4u);
}

TEST_F(ThemeListTest, ThemesInOrderBrokenOnesLeftOut) {
    const std::string theme = "<theme order=\"%\"><default-play/></theme>";
    auto withOrder = [&](const char* order) {
        // Works on a copy, so the pattern keeps its % for the next call; "1" gives order="1".
        std::string text = theme;
        text.replace(text.find('%'), 1, order);
        return text;
    };
    write("beta/theme.xml", withOrder("1"));
    write("alpha/theme.xml", withOrder("1"));
    // Orders may be negative and fractional: -2.5 comes before the missing order, which counts as
    // 0, and that before the two themes with 1.
    write("first/theme.xml", withOrder("-2.5"));
    write("unordered/theme.xml", "<theme><default-play/></theme>");
    write("wrong-root/theme.xml", "<pack order=\"0\"/>");
    write("unparsable/theme.xml", "<theme");
    write("empty-folder/readme.txt", "no theme");
    write("theme.xml", "<theme/>");  // a file, not a folder
    auto list = sortedThemes(m_sFolder);
    EXPECT_EQ(themes(*list), (std::vector<std::string>{"first", "unordered", "alpha", "beta"}));
    list->reset();
    // Written after the reset and still found, so the folder is read again at the next request and
    // not during reset itself. Its -9 sorts it before first with -2.5.
    write("zeta/theme.xml", withOrder("-9"));
    EXPECT_EQ(themes(*list), (std::vector<std::string>{"zeta", "first", "unordered", "alpha", "beta"}));

    auto data = sortedThemes(kData + "themes");
    // By name classic would come first, so plain leads through an order below the 2 of classic.
    // The folder broken is left out, and job.xml is skipped because it is a file.
    EXPECT_EQ(themes(*data), (std::vector<std::string>{"plain", "classic"}));
}

TEST_F(ThemeListTest, FoldersAsFileURIs) {
    auto list = sortedThemes(pathToFileURI(kData + "themes/"));
    EXPECT_EQ(themes(*list), (std::vector<std::string>{"plain", "classic"}));
    // A URI that names a host cannot be turned into a local folder and raises an error.
    EXPECT_THROW(folderPathOf("file://elsewhere/themes/"), CError);
}

}  // namespace
}  // namespace reelforge
