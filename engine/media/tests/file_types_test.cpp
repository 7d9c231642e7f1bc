// Extension lists, the MIME table, the enumeration of readable types and the
// media kinds of an extension.
#include "engine/media/FileTypes.h"
#include "engine/core/Utilities.h"

#include "engine/testsupport/PlexoTestNodes.h"
#include "imaging/PictureFile.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace reelforge::test {
namespace {

// Checks file-type answers against fixed lists, row counts and what FreeImage itself reports. The
// plain tests need no media context, while the FileTypesWithPlugins fixture loads two plugin
// modules and can register further extensions through offer, which its tests do before they ask
// anything. listAll turns an enumeration into rows of this type, so that a listing made with
// plugins can be laid against one made with a null context and split into its plugin part and its
// picture part.
struct SListed {
    std::string extension;
    std::string mimeType;  // "-" when none
};

// Starts from a reset, so the result doesn't depend on how far the enumeration was read before,
// and keeps the order in which next gives the types.
std::vector<SListed> listAll(IFileTypesEnumeration& types) {
    std::vector<SListed> listed;
    types.reset();
    while (peru::P<IFileType> type = types.next()) {
        // A type without a MIME type returns null, which becomes "-" so that it can't be mistaken
        // for an empty string.
        const char16_t* mime = type->getMimeType();
        listed.push_back({wideToUtf8(type->getExtension()), mime ? wideToUtf8(mime) : "-"});
    }
    return listed;
}

TEST(FileTypeLists, TheFixedListsEndWithNull) {
    auto types = peru::makeObject<CFileTypes>();
    std::vector<std::string> mpeg;
    // The loop has no count to go by: it relies on the null after the last entry.
    for (const char* const* p = types->getMpegExtensions(); *p; ++p) mpeg.emplace_back(*p);
    EXPECT_EQ(mpeg, (std::vector<std::string>{".mpg", ".mpeg", ".vob", ".m2v", ".m1v", ".mpe", ".mp1", ".mp2", ".mpa",
                                              ".ts"}));
    const char* const* qt = types->getQuickTimeExtensions();
    EXPECT_STREQ(qt[0], ".mov");
    EXPECT_STREQ(qt[1], ".qt");
    EXPECT_EQ(qt[2], nullptr);
    EXPECT_EQ(kWindowsMediaExtensions[3], nullptr);
}

TEST(FileTypeMimeTable, HoldsItsPairsWithTheLaterRowWinning) {
    const auto& rows = getMimeTable();
    EXPECT_EQ(rows.size(), 186u);
    std::map<std::string, int> media;
    for (const auto& [extension, type] : rows) {
        const std::string t = type;
        for (const char* prefix : {"video/", "audio/", "image/"}) {
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the prefix.
            if (t.rfind(prefix, 0) == 0) ++media[prefix];
        }
    }
    // 25, 21 and 33 make 79 media rows of the 186; the other 107 have types outside these three
    // groups.
    EXPECT_EQ(media["video/"], 25);
    EXPECT_EQ(media["audio/"], 21);
    EXPECT_EQ(media["image/"], 33);
    EXPECT_EQ(getMimeTypeForExtension(".dvr-ms"), "video/mpeg");
    // The lookup ignores case, and an unknown or empty extension gives an empty string.
    EXPECT_EQ(getMimeTypeForExtension(".JPG"), "image/jpeg");
    EXPECT_EQ(getMimeTypeForExtension(".rm"), "application/vnd.rn-realmedia");
    EXPECT_EQ(getMimeTypeForExtension(".nothing"), "");
    EXPECT_EQ(getMimeTypeForExtension(""), "");
}

TEST(FileTypeMediaClass, FollowsTheMimePrefix) {
    // The slash is part of the match: "audio" alone counts as other, just as an empty type does.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"audio/mpeg", kMediaClassAudio}, {u"video/mpeg", kMediaClassVideo}, {u"image/png", kMediaClassImage},
        {u"application/pdf", kMediaClassOther}, {u"", kMediaClassOther},    {u"audio", kMediaClassOther},
    };
    for (const auto& [mime, expected] : cases) {
        auto type = peru::makeObject<CFileTypesEnumeration::CFileType>(u".x", mime);
        EXPECT_EQ(type->getMediaClass(), expected) << wideToUtf8(mime);
    }
    auto bare = peru::makeObject<CFileTypesEnumeration::CFileType>(u".x", u"");
    // An empty MIME type is reported as null, which is what listAll turns into "-".
    EXPECT_EQ(bare->getMimeType(), nullptr);
}

class FileTypesWithPlugins : public PlexoContextTest {
protected:
    void SetUp() override {
        PlexoContextTest::SetUp();
        ASSERT_NE(plexo_loadPluginModule(ctx, "ffmpeg05"), 0);
        ASSERT_NE(plexo_loadPluginModule(ctx, "wmf"), 0);
    }
    // Registers a plugin whose decoder claims the given extensions; an empty second string stands
    // for no MIME type. The local reference ends here, yet the types remain known to the context.
    void offer(const char* plugin, std::initializer_list<std::pair<const char*, const char*>> types) {
        Owned<PlexoPlugin> p = plexo_newPlugin(ctx, plugin);
        for (const auto& [extension, mime] : types) plexo_pluginAddDecodeFileExtension(p, extension, mime);
    }
};

TEST_F(FileTypesWithPlugins, MediaKindsOfExtensions) {
    offer("test.decoder", {{".zzv", "video/x-zz"}, {".zzn", ""}, {".zza", "audio/x-zz"}});
    // The kinds add up: 1 for video, 2 for sound, 4 for pictures, so .mpg gives 1 + 2 = 3. A
    // plugin's video type or missing MIME type also gives 3. Built-in extensions match in any
    // case, but .ZZV does not find the plugin's .zzv.
    const std::pair<const char*, int32_t> cases[] = {
        {".mpg", 3}, {".MPG", 3}, {".m2v", 1}, {".M1V", 1}, {".mp3", 2}, {".jpg", 4}, {".rm", 0},
        {".zzv", 3}, {".zzn", 3}, {".zza", 2}, {".zzq", 0}, {".ZZV", 0}, {"", 0},
    };
    for (const auto& [extension, kinds] : cases) EXPECT_EQ(getMediaKinds(ctx, extension), kinds) << extension;
}

TEST_F(FileTypesWithPlugins, PluginTypesComeFirstThenEveryOfferedPictureFormat) {
    offer("test.decoder", {{".DVR-MS", "video/mpeg"}, {".zzn", ""}});
    auto withPlugins = peru::makeObject<CFileTypesEnumeration>(ctx);
    // With a null context there are no plugins to ask, so this listing holds the picture formats
    // alone.
    auto picturesOnly = peru::makeObject<CFileTypesEnumeration>(nullptr);
    const std::vector<SListed> all = listAll(*withPlugins);
    const std::vector<SListed> pictures = listAll(*picturesOnly);
    // Also guards the unsigned subtraction below, which would wrap round if the full listing were
    // the shorter one.
    ASSERT_GT(all.size(), pictures.size());
    const size_t pluginCount = all.size() - pictures.size();

    std::set<std::string> pluginExtensions;
    for (size_t i = 0; i < pluginCount; ++i) pluginExtensions.insert(all[i].extension);
    for (const char* expected : {".mpg", ".m2v", ".mp3", ".wmv", ".wma", ".asf", ".zzn"}) {
        EXPECT_TRUE(pluginExtensions.count(expected)) << expected;
    }
    // The tail of the full listing must repeat the pictures row by row, in the same order.
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(all[pluginCount + i].extension, pictures[i].extension);
        EXPECT_EQ(all[pluginCount + i].mimeType, pictures[i].mimeType);
    }
    for (const SListed& type : all) {
        // Offered above in capitals with a MIME type, and still absent from the listing in either
        // spelling.
        EXPECT_NE(type.extension, ".dvr-ms");
        EXPECT_NE(type.extension, ".DVR-MS");
        if (type.extension == ".zzn") {
            EXPECT_EQ(type.mimeType, "-");
        }
    }

    // Every enabled readable FreeImage format offered for pictures, the last index
    // included, with its MIME type.
    size_t expectedPictures = 0;
    std::map<std::string, std::string> firstOfFormat;
    const int count = FreeImage_GetFIFCount();
    for (int i = 0; i < count; ++i) {
        auto format = static_cast<FREE_IMAGE_FORMAT>(i);
        // Compared with TRUE because FreeImage answers -1 for a format it doesn't know, which
        // would otherwise pass as enabled.
        if (FreeImage_IsPluginEnabled(format) != TRUE || !FreeImage_FIFSupportsReading(format)) continue;
        if (!peru::gui::isOfferedPictureFormat(format)) continue;
        std::string list = FreeImage_GetFIFExtensionList(format);
        const char* mime = FreeImage_GetFIFMimeType(format);
        size_t start = 0;
        // Counts the parts between commas. For "tif,tiff" the parts are 0 to 3 and 4 to 8, then
        // start becomes 9 and the loop ends; an empty list or part adds nothing.
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) ++expectedPictures;
            start = end + 1;
        }
        // Keeps the first extension of each format with a dot in front, and writes a missing or
        // empty MIME type as "-" to match listAll.
        firstOfFormat["." + list.substr(0, list.find(','))] = mime && *mime ? mime : "-";
    }
    EXPECT_EQ(pictures.size(), expectedPictures);
    // Both values must stand in the same row; an extension listed with another MIME type is not
    // enough.
    auto listedWith = [&](const std::string& extension, const std::string& mime) {
        for (const SListed& type : pictures) {
            if (type.extension == extension && type.mimeType == mime) return true;
        }
        return false;
    };
    for (const auto& [extension, mime] : firstOfFormat) EXPECT_TRUE(listedWith(extension, mime)) << extension;
    EXPECT_TRUE(listedWith(".png", FreeImage_GetFIFMimeType(FIF_PNG)));
    EXPECT_TRUE(listedWith(".jpg", FreeImage_GetFIFMimeType(FIF_JPEG)));
    EXPECT_TRUE(listedWith(".tif", FreeImage_GetFIFMimeType(FIF_TIFF)));
    // These are looked up by extension alone, whatever their MIME type.
    for (const char* offered : {".bmp", ".gif", ".webp", ".psd", ".tga", ".ico", ".jpeg", ".tiff"}) {
        bool listed = false;
        for (const SListed& type : pictures) listed = listed || type.extension == offered;
        EXPECT_TRUE(listed) << offered;
    }
    // Formats whose decoders loop, allocate without bound or leak on small damaged files.
    for (const char* left : {".pct", ".pict", ".exr", ".jng", ".mng", ".xpm", ".hdr", ".pfm", ".wbmp", ".iff", ".dds"}) {
        for (const SListed& type : pictures) EXPECT_NE(type.extension, left);
    }
}

TEST_F(FileTypesWithPlugins, TheEnumerationRestartsAndEachNextIsANewReference) {
    auto types = peru::makeObject<CFileTypesEnumeration>(ctx);
    peru::P<IFileType> first = types->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(wideToUtf8(first->getExtension()), ".mpg");
    EXPECT_EQ(wideToUtf8(first->getMimeType()), "video/mpeg");
    while (types->next()) {
    }
    // Once at the end, a further call still gives null until reset is called.
    EXPECT_FALSE(types->next());
    types->reset();
    peru::P<IFileType> again = types->next();
    // The first reference is still held, so an equal address means the enumeration gave out the
    // same object again and did not build a new one.
    EXPECT_EQ(again.get(), first.get());
}

}  // namespace
}  // namespace reelforge::test
