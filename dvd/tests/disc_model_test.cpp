/*
 * Pins down the limits and defaults of the disc model: how many titles, movies, streams and
 * buttons fit, what a fresh object already holds, and which menus replace others. Most of these
 * limits answer with null or false instead of throwing, and the tests then check that the refused
 * call left the model as it was. The last two tests cover the names of the files on the disc and
 * the allocator that creates them, which does throw on a bad name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DiscFakes.h"
#include "TestMedia.h"
#include "dvd/Error.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/disc/Palette.h"

using dvdtest::make;

TEST(DVDMedia, SlotsByKind) {
    auto media = make<dms::CDVDMedia>();
    auto a = make<dvdtest::CFakeSource>();
    auto v = make<dvdtest::CFakeSource>();
    EXPECT_TRUE(media->setStream(1, a.get(), 0));
    // Slots may be filled with gaps: 0 and 5 are taken, and the count below is 2, the number of
    // filled slots, not the highest index plus one.
    EXPECT_TRUE(media->setStream(1, a.get(), 5));
    EXPECT_TRUE(media->setStream(0, v.get(), 0));
    EXPECT_EQ(media->getStreamCount(1), 2);
    EXPECT_EQ(media->getStreamCount(0), 1);
    EXPECT_EQ(media->getStreamCount(3), 0);
    EXPECT_FALSE(media->getStream(1, 3));
    EXPECT_FALSE(media->getStream(0, 1));
    EXPECT_EQ(media->getStream(1, 5).get(), a.get());

    struct SCase {
        int32_t kind, index;
        bool stored;
    };
    // Each kind has its own range: kind 2 still takes index 31 but not 32, kind 0 has no index 1,
    // and kind 3 takes nothing at index 0. A refused stream must not be found by getStream either.
    for (SCase c : {SCase{1, 8, false}, SCase{1, -1, false}, SCase{0, 1, false}, SCase{2, 31, true},
                    SCase{2, 32, false}, SCase{3, 0, false}}) {
        auto s = make<dvdtest::CFakeSource>();
        EXPECT_EQ(media->setStream(c.kind, s.get(), c.index), c.stored) << c.kind << "/" << c.index;
        EXPECT_EQ(media->getStream(c.kind, c.index).get(), c.stored ? s.get() : nullptr);
    }
    EXPECT_EQ(media->getStreamCount(1), 2);
    EXPECT_EQ(media->getStreamCount(2), 1);
}

TEST(DVDDisc, LimitsOfTitlesAndMovies) {
    auto disc = make<dms::CDVDDisc>();
    for (int i = 0; i < 100; ++i) ASSERT_NE(disc->addTitle(), nullptr) << i;
    EXPECT_EQ(disc->addTitle(), nullptr);
    EXPECT_EQ(disc->getTitles().size(), 100u);

    dms::CDVDTitle* title = disc->getTitles()[0].get();
    EXPECT_NE(title->addMovie(), nullptr);
    EXPECT_EQ(title->addMovie(), nullptr);
    EXPECT_EQ(title->getMovie(1), nullptr);
    EXPECT_EQ(title->getMovie(-1), nullptr);

    // The disc's own movies are counted apart from the one that the title holds, so 99 still fit
    // here.
    for (int i = 0; i < 99; ++i) ASSERT_NE(disc->addMovie(), nullptr);
    EXPECT_EQ(disc->addMovie(), nullptr);
}

TEST(DVDDisc, PalFlagReachesEveryTitle) {
    auto disc = make<dms::CDVDDisc>();
    dms::CDVDTitle* first = disc->addTitle();
    dms::CDVDTitle* second = disc->addTitle();
    EXPECT_TRUE(first->isPAL());
    disc->setPAL(false);
    EXPECT_FALSE(first->isPAL());
    EXPECT_FALSE(second->isPAL());
    // A title added after setPAL takes the disc's current setting, not the default of true.
    EXPECT_FALSE(disc->addTitle()->isPAL());
    disc->setPAL(true);
    EXPECT_TRUE(second->isPAL());
}

TEST(Palette, RgbToYCrCb) {
    using E = std::array<uint8_t, 4>;
    // The bytes are a zero, then luma, Cr and Cb in full range: white has luma 255, and greys sit
    // at 128 in both colour bytes. For red, luma is 0.299 * 255, about 76.
    EXPECT_EQ(dms::rgbToYCrCb(255, 255, 255), (E{0, 255, 128, 128}));
    EXPECT_EQ(dms::rgbToYCrCb(255, 0, 0), (E{0, 76, 255, 85}));
    EXPECT_EQ(dms::rgbToYCrCb(0, 0, 0), (E{0, 0, 128, 128}));
    EXPECT_EQ(dms::rgbToYCrCb(0, 255, 0), (E{0, 149, 21, 43}));
}

TEST(DVDMovie, CellsAndPalette) {
    auto movie = make<dms::CDVDMovie>();
    EXPECT_EQ(movie->getFirstMedia(), nullptr);
    auto empty = make<dms::CDVDChapter>();
    movie->addChapter(empty.get());
    EXPECT_EQ(movie->getFirstMedia(), nullptr);

    auto media = make<dms::CDVDMedia>();
    auto chapter = make<dms::CDVDChapter>();
    for (int i = 0; i < 3; ++i) chapter->addPlayElement(make<dms::CDVDPlayElement>(media.get()).get());
    movie->addChapter(chapter.get());
    EXPECT_EQ(movie->getPlayElementCount(), 3);
    // getFirstMedia looks no further than the first chapter, so the three elements in the second
    // one do not help. The same chapter placed first in another movie does give the media.
    EXPECT_EQ(movie->getFirstMedia(), nullptr);  // the first chapter is still empty

    auto other = make<dms::CDVDMovie>();
    other->addChapter(chapter.get());
    EXPECT_EQ(other->getFirstMedia(), media.get());

    EXPECT_EQ(*movie->getPaletteEntry(15), (std::array<uint8_t, 4>{}));
    EXPECT_EQ(movie->getPaletteEntry(16), nullptr);
    EXPECT_TRUE(movie->isSequential());
}

TEST(DVDButton, GroupRectangleFallsBackToTheFirst) {
    // The three rectangles are numbered from 0. Number 1 is all -1, meaning unset, so its left
    // edge comes from the first rectangle, 10; number 2 is set and keeps its own 1.
    auto button = make<dms::CDVDButton>(10, 20, 30, 40, -1, -1, -1, -1, 1, 2, 3, 4);
    EXPECT_EQ(button->getRect(1).left, 10);
    EXPECT_EQ(button->getRect(2).left, 1);
    EXPECT_EQ(button->colourScheme, 1);
}

TEST(DVDMenus, DefaultMenuAndReplacement) {
    auto title = make<dms::CDVDTitle>();
    ASSERT_EQ(title->getMenus().size(), 1u);
    ASSERT_EQ(title->getMenus().at("en").size(), 1u);
    EXPECT_EQ(title->getMenus().at("en")[0].second, 0);

    dms::CDVDMenu* first = title->addMenu("en", 8);
    dms::CDVDMenu* second = title->addMenu("en", 8);
    // Two additions leave one entry: the built-in menu is gone, and the second menu of type 8 took
    // the place of the first.
    ASSERT_EQ(title->getMenus().at("en").size(), 1u);
    EXPECT_NE(first, second);
    EXPECT_EQ(title->getMenus().at("en")[0].first.get(), second);

    auto other = make<dms::CDVDTitle>();
    other->addMenu("en", 0);
    other->addMenu("en", 0);
    // Menus of type 0 stay side by side: two additions leave two entries, without the built-in
    // one.
    EXPECT_EQ(other->getMenus().at("en").size(), 2u);
    other->addMenu("de", 8);
    EXPECT_EQ(other->getMenus().begin()->first, "de");

    auto disc = make<dms::CDVDDisc>();
    // A disc refuses type 8, which a title accepts, and the refusal must not cost it the built-in
    // menu.
    EXPECT_EQ(disc->addMenu("en", 8), nullptr);
    EXPECT_EQ(disc->getMenus().at("en").size(), 1u);  // still the default one
    EXPECT_NE(disc->addMenu("en", 128), nullptr);
    EXPECT_NE(disc->addMenu("fr", -1), nullptr);
}

TEST(DVDMenus, ButtonsAndColourTables) {
    auto menu = make<dms::CDVDMenu>();
    for (int i = 0; i < 36; ++i) EXPECT_TRUE(menu->addButton(make<dms::CDVDButton>(0, 0, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1).get()));
    EXPECT_FALSE(menu->addButton(make<dms::CDVDButton>(0, 0, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1).get()));
    EXPECT_EQ(menu->getButtons().size(), 36u);
    EXPECT_NE(menu->getColourTable(2), nullptr);
    EXPECT_EQ(menu->getColourTable(3), nullptr);
    EXPECT_EQ(menu->getMovie()->getChapters().size(), 0u);
}

TEST(FileNames, VobAndInfoFiles) {
    // Title -1 stands for the disc-wide VIDEO_TS files. Other titles are padded to two digits,
    // followed by the part number.
    EXPECT_EQ(dms::vobFileName(-1, 0), u"VIDEO_TS.VOB");
    EXPECT_EQ(dms::vobFileName(1, 0), u"VTS_01_0.VOB");
    EXPECT_EQ(dms::vobFileName(12, 3), u"VTS_12_3.VOB");
    EXPECT_EQ(dms::infoFileBaseName(-1), u"VIDEO_TS");
    EXPECT_EQ(dms::infoFileBaseName(7), u"VTS_07_0");
}

TEST(StdFileAllocator, WritesInsideItsFolderOnly) {
    dvdtest::TempDir dir;
    std::string folder = std::filesystem::path(dir.file("x")).parent_path().string();
    auto allocator = make<dms::CStdFileAllocator>(folder);
    peru::P<dms::IOutStream> out;
    EXPECT_TRUE(allocator->createFile(u"VIDEO_TS.IFO", out));
    ASSERT_TRUE(out);
    out->write("abc", 3);
    // Closing comes before the size check, so that no bytes are still waiting in the stream.
    out->close();
    EXPECT_EQ(dvdtest::readAll(dir.file("VIDEO_TS.IFO")).size(), 3u);

    // Each name would lead out of the folder, into a subfolder or to no file at all. ADD_FAILURE
    // lets the loop go on to the remaining names, where FAIL would leave the test.
    for (const char16_t* bad : {u"../escape.IFO", u"sub/VTS_01_0.IFO", u"..", u""}) {
        peru::P<dms::IOutStream> refused;
        try {
            allocator->createFile(bad, refused);
            ADD_FAILURE() << "accepted a name that leaves the folder";
        } catch (const dms::CError& e) {
            EXPECT_EQ(e.getCode(), 3);
        }
        EXPECT_FALSE(refused);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "escape.IFO"));

    // The escapes are the UTF-8 bytes of a u with umlaut, so the folder path is narrow UTF-8 while
    // file names are UTF-16; both must meet in one valid path.
    std::string accented = folder + "/M\xC3\xBCller";
    std::filesystem::create_directory(accented);
    auto inner = make<dms::CStdFileAllocator>(accented);
    peru::P<dms::IOutStream> vob;
    inner->createFile(u"VTS_01_1.VOB", vob);
    vob->close();
    EXPECT_TRUE(std::filesystem::exists(accented + "/VTS_01_1.VOB"));
}
