// The engine library as the application sees it: loaded with dlopen, every export resolved by
// name, objects used only through their interfaces.
#include "engine/encode/BitrateToSize.h"
#include "engine/core/Context.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/themes/PacksEnumeration.h"
#include "engine/media/PictureReader.h"
#include "engine/themes/ThemesEnumeration.h"
#include "engine/api/ReelforgeLibrary.h"
#include "engine/api/ReelforgeLibraryPath.h"
#include "engine/plugin/tests/LoadedEngineTest.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace reelforge {
namespace {

// Calls the engine's exports through rf() and checks the exact answers, the objects handed out and
// the last error they leave. Several tests share one pattern: failEstimate() plants error 18, the
// calls under test run, and lastError() then shows whether that code was replaced or left alone.
// Objects go back through release(), error copies through destroy(), and smart pointers hold the
// themes and packs. The library path test needs no loaded library and works on temporary folders,
// while the export list test compares the file's symbol table with the REELFORGE_EXPORTS list.
class ExportsTest : public CLoadedEngineTest {
protected:

    // Sets a known last error: a capacity that cannot hold the lowest rates.
    void failEstimate() {
        // Ten hours, in seconds, against a capacity of 1000 bytes: getQuality answers -1.0 and
        // leaves code 18, which a later check can recognise.
        const double hours[] = {36000.0};
        // A fatal assertion in a helper returns from the helper alone, so after a failure here the
        // calling test still goes on.
        ASSERT_EQ(rf().getQuality(0, hours, 1, 1000), -1.0);
    }
    // Holds the texts as strings of its own, so they outlive the destroy() of the error they came
    // from. The member order must match the braces in lastError().
    struct SErrorCopy {
        int32_t code, addCode;
        std::string string, what, xml;
    };
    // Takes a copy of the last error from the library, moves its contents into an SErrorCopy and
    // destroys it. A null answer is recorded as a failure and gives zero codes and empty texts, so
    // a caller that compares with 18 fails as well.
    SErrorCopy lastError() {
        IError* e = rf().getLastError();
        EXPECT_NE(e, nullptr);
        if (!e) return {};
        // A std::string cannot be built from a null pointer, so this needs all three texts to be
        // present, even if empty.
        SErrorCopy copy{e->getCode(), e->getAdditionalCode(), e->getString(), e->getWhat(), e->getXML()};
        e->destroy();
        return copy;
    }
};

// Returns what the command prints on standard output. The wait status is stored only once the pipe
// was opened, so callers start their variable at -1: a popen that fails then cannot pass for
// success.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the command and gives the raw wait status, not the exit code. Zero still
    // means a normal exit with code 0, which is what the callers compare with.
    const int s = pclose(pipe);
    if (status) *status = s;
    return out;
}

// A program in <prefix>/bin takes the library of <prefix>/lib before one beside it; a
// program of the build folder has only the one beside it.
TEST(LibraryPathTest, InstallPrefixFirstThenBesideTheProgram) {
    namespace fs = std::filesystem;
    // The two flags say where a library file is put before the lookup; expected is relative to the
    // temporary root. With no file in either place the answer is still the path beside the
    // program.
    struct SCase {
        const char* name;
        bool inLib, beside;
        const char* expected;
    } const cases[] = {
        {"installed", true, false, "lib/libreelforgeplugin.so"},
        {"both", true, true, "lib/libreelforgeplugin.so"},
        {"build folder", false, true, "bin/libreelforgeplugin.so"},
        {"nowhere", false, false, "bin/libreelforgeplugin.so"},
    };
    for (const SCase& c : cases) {
        // mkdtemp writes the final name over the X characters, so it needs a writable array,
        // filled afresh for each case.
        char pattern[] = "/tmp/reelforge-path-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::string root = pattern;
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/lib");
        // The unnamed stream closes at the end of the statement, so the file exists before the
        // lookup. One letter is enough content, because the function under test only has to choose
        // a path.
        if (c.inLib) std::ofstream(root + "/lib/libreelforgeplugin.so") << "x";
        if (c.beside) std::ofstream(root + "/bin/libreelforgeplugin.so") << "x";
        EXPECT_EQ(libraryPathForProgramFolder(root + "/bin"), root + "/" + c.expected) << c.name;
        // A trailing slash must not show in the answer: both spellings give the same text, with no
        // doubled slash and no "bin/../lib".
        EXPECT_EQ(libraryPathForProgramFolder(root + "/bin/"), root + "/" + c.expected) << c.name;
        // The path checks are non-fatal, so the folder is removed even after a mismatch.
        fs::remove_all(root);
    }
}

// Compares two sets for equality, so a listed export that is missing fails the test just as a
// symbol that leaks out of the library does.
TEST_F(ExportsTest, TheLibraryDefinesExactlyTheExports) {
    int status = -1;
    // The name is the last field of an nm line, hence $NF. The status of a pipeline is that of its
    // last command, here awk; if nm itself fails, the names are missing and the set comparison
    // catches it.
    const std::string listing = run("nm -D --defined-only '" REELFORGE_PLUGIN_PATH "' | awk '{print $NF}'", &status);
    ASSERT_EQ(status, 0) << listing;
    std::set<std::string> names;
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = listing.find('\n', start);
        // On a last line without a newline, end is npos; the length is then larger than what
        // remains, and substr stops at the end of the text.
        const std::string line = listing.substr(start, end - start);
        if (!line.empty()) names.insert(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::set<std::string> expected;
// The list macro applies this to each of its entries: an entry abc adds the text "Reelforge_abc".
// The count after it makes a change of the list itself show up too.
#define REELFORGE_NAME(name) expected.insert("Reelforge_" #name);
    REELFORGE_EXPORTS(REELFORGE_NAME)
#undef REELFORGE_NAME
    EXPECT_EQ(expected.size(), 33u);
    EXPECT_EQ(names, expected);
}

TEST_F(ExportsTest, ConstantsAndSettings) {
    EXPECT_EQ(rf().getVersion(), 8);
    EXPECT_EQ(rf().init(), 1);
    EXPECT_EQ(rf().deinit(), 1);
    // The address of a local variable serves as a window handle; the setter is expected to hand
    // back the very pointer it was given, null included.
    int window = 0;
    EXPECT_EQ(rf().setFocusWindow(&window), &window);
    EXPECT_EQ(rf().setFocusWindow(nullptr), nullptr);
    EXPECT_EQ(rf().setGraphicsAdapter(1), 1);
    EXPECT_EQ(rf().setGraphicsAdapter(0), 0);

    // Planted before the null answers below, to show that an unknown format number and the
    // subtitle node call return null without recording an error.
    failEstimate();
    EXPECT_STREQ(rf().getFormatString(0), "dvd");
    EXPECT_STREQ(rf().getFormatString(1), "minidvd");
    EXPECT_EQ(rf().getFormatString(2), nullptr);
    EXPECT_EQ(rf().getSubtitlePlexoNode(&window, &window), nullptr);
    EXPECT_EQ(lastError().code, 18);  // neither touched it
}

// Two requests for the last error give two separate objects with equal contents, and a successful
// call between them does not clear the error.
TEST_F(ExportsTest, LastErrorCopiesAreDistinctAndStable) {
    failEstimate();
    IError* first = rf().getLastError();
    const double minute[] = {60.0};
    // One minute in 4.7 billion bytes has room to spare, so the quality comes out at exactly its
    // upper value, 1.0.
    EXPECT_EQ(rf().getQuality(0, minute, 1, 4700000000LL), 1.0);  // a success in between
    IError* second = rf().getLastError();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getCode(), 18);
    EXPECT_EQ(second->getCode(), first->getCode());
    EXPECT_EQ(second->getAdditionalCode(), first->getAdditionalCode());
    EXPECT_STREQ(second->getString(), first->getString());
    EXPECT_STREQ(second->getWhat(), first->getWhat());
    // EXPECT_STREQ compares characters, while the EXPECT_NE below compares the two addresses: same
    // text, different storage.
    EXPECT_STREQ(second->getXML(), first->getXML());
    EXPECT_NE(second->getXML(), first->getXML());  // each copy owns its texts
    // Destroying one copy must leave the other readable, so the second is queried again before it
    // is destroyed itself.
    first->destroy();
    EXPECT_EQ(second->getCode(), 18);
    second->destroy();
}

TEST_F(ExportsTest, ContextTypes) {
    // For types 0 to 3 the limit is 2048 halved once per step, so type 3 gives 2048 / 8 = 256.
    // Types outside that range still give a context, which keeps the number it was given and
    // reports a limit of 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 2048}, {1, 1024}, {2, 512}, {3, 256}, {7, 0}, {-1, 0}};
    for (auto [type, limit] : cases) {
        IReelforgeContext* context = rf().createContext(nullptr, type);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->getType(), type);
        EXPECT_EQ(context->getSizeLimitX(), limit) << type;
        EXPECT_EQ(context->getSizeLimitY(), limit) << type;
        context->setValue(1.5);
        EXPECT_EQ(context->getValue(), 1.5);
        context->release();
    }
}

TEST_F(ExportsTest, DisplaySystemsAndBitrateLimits) {
    struct SCase {
        int32_t norm, aspect, height, numerator, denominator, rateNumerator, rateDenominator;
    };
    // In the first two rows, 702 of the 720 columns span the full picture: 702 * 512 / 351 = 1024,
    // which is 16:9 against 576 lines, and 702 * 128 / 117 = 768, which is 4:3.
    const SCase cases[] = {
        {1, 1, 576, 512, 351, 25, 1},
        {1, 2, 576, 128, 117, 25, 1},
        {2, 1, 480, 3888, 3199, 30000, 1001},
        {2, 2, 480, 72, 79, 30000, 1001},
    };
    for (const SCase& c : cases) {
        IDisplaySystemInfo* info = rf().queryDisplayInfo(0, c.norm, c.aspect);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getWidth(), 720);
        EXPECT_EQ(info->getHeight(), c.height);
        EXPECT_EQ(info->getPixelAspectNumerator(), c.numerator);
        EXPECT_EQ(info->getPixelAspectDenominator(), c.denominator);
        EXPECT_EQ(info->getFrameRateNumerator(), c.rateNumerator);
        EXPECT_EQ(info->getFrameRateDenominator(), c.rateDenominator);
        // Aspect code 1 is 16:9 and code 2 is 4:3, so the horizontal term is 16 or 4.
        EXPECT_EQ(info->getDisplayAspectX(), c.aspect == 2 ? 4 : 16);
        info->release();
    }
    // Two titles of 50 s make 100 s. At 1000000 + 256000 bits per second that is 15700000 bytes,
    // and the expected 17270000 is this plus one tenth.
    const double durations[] = {50.0, 50.0};
    // The two formats differ in the highest video rate only; the lowest rate and the size computed
    // from given rates are the same for both.
    for (auto [format, maximum] : {std::pair{0, 6000000}, std::pair{1, 3000000}}) {
        IBitrateToSize* sizes = rf().createBitrateToSize(format, durations, 2);
        ASSERT_NE(sizes, nullptr);
        EXPECT_EQ(sizes->getMaxVideoBitrate(), maximum);
        EXPECT_EQ(sizes->getMinVideoBitrate(), 1000000);
        EXPECT_EQ(sizes->getSize(1000000, 256000), 17270000);
        sizes->release();
    }
}

TEST_F(ExportsTest, Estimates) {
    EXPECT_EQ(rf().getMaxMenuMovieLength(99, 0), 20.0);
    EXPECT_EQ(rf().getMaxMenuMovieLength(99, 5), 80.0);
    const double hour[] = {3600.0};
    // The lowest rates for one hour: 3600 s * 1256000 bits / 8 = 565200000 bytes, and one tenth on
    // top gives 621720000.
    EXPECT_EQ(rf().getMinBytesNeeded(0, hour, 1), 621720000);
    const double twoHours[] = {7200.0};
    // This quality lies between the limits and is not a round number, so it is compared with a
    // tolerance where the other estimates are compared exactly.
    EXPECT_NEAR(rf().getQuality(0, twoHours, 1, 4700000000LL), 0.5927474, 1e-7);
    EXPECT_EQ(rf().getTempSpaceBytesNeeded(0, twoHours, 1, 4700000000LL), 8972725860LL);
    // A capacity that is too small answers -1 here as well and records the same code 18 as
    // getQuality.
    EXPECT_EQ(rf().getTempSpaceBytesNeeded(0, twoHours, 1, 1000), -1);
    EXPECT_EQ(lastError().code, 18);
}

TEST_F(ExportsTest, LaterExportsFailWithALastError) {
    SMediaInfoRequest media{};
    // The size field tells the library how much of the record the caller provides, so it is set
    // even though the rest stays zero.
    media.size = sizeof media;
    SInfileMediaInfoRequest infile{};
    infile.size = sizeof infile;
    SPlexoNodeTarget target{};
    SAnimationNodeRequest animation{};
    SAudioNodeRequest audio{};
    struct SCase {
        const char* name;
        bool failed;
    };
    // The argument is evaluated before the body runs, so the export has already returned when
    // lastError() is read.
    auto failedWithError = [&](bool nullAnswer) {
        const SErrorCopy e = lastError();
        return nullAnswer && e.code == 32 && !e.what.empty();
    };
    // Initialisers in braces are evaluated from left to right, so the error read for a row follows
    // that row's own call.
    const SCase cases[] = {
        {"preview", failedWithError(rf().createPreview(nullptr, nullptr, "", "") == nullptr)},
        {"animation node", failedWithError(rf().getAnimationPlexoNode(&target, &animation) == nullptr)},
        {"audio node", failedWithError(rf().getAudioPlexoNode(&target, &audio) == nullptr)},
        {"media info", failedWithError(rf().readMediaInfoEx(&media) == nullptr)},
        {"media info, old form", failedWithError(rf().readMediaInfo(nullptr, "x.mpg", 0, 0, 1) == nullptr)},
        {"infile media info", failedWithError(rf().readInfileChildMediaInfoEx(&infile) == nullptr)},
        {"infile, old form", failedWithError(rf().readInfileChildMediaInfo(nullptr, "", "<infile/>", "a", 0, 0) == nullptr)},
    };
    for (const SCase& c : cases) EXPECT_TRUE(c.failed) << c.name;

    // An oversized request is refused without touching the last error.
    failEstimate();
    // One byte more than the record has is enough for a refusal. The null request after it must be
    // refused just as quietly.
    media.size = sizeof media + 1;
    EXPECT_EQ(rf().readMediaInfoEx(&media), nullptr);
    EXPECT_EQ(rf().readMediaInfoEx(nullptr), nullptr);
    EXPECT_EQ(lastError().code, 18);
}

TEST_F(ExportsTest, AWrongObjectFailsWithTheCastErrorInsteadOfAborting) {
    const double durations[] = {1.0};
    IBitrateToSize* notAContext = rf().createBitrateToSize(0, durations, 1);
    ASSERT_NE(notAContext, nullptr);
    // The cast to IBase comes first because it may move the address to the base part of the
    // object; the reinterpret_cast then changes only the type. Reinterpreting the original pointer
    // directly could pass another address.
    EXPECT_EQ(rf().encode("<reelforge/>", "", "/nonexistent", 0, nullptr, nullptr,
                          reinterpret_cast<ReelforgeContext*>(static_cast<peru::IBase*>(notAContext))),
              0);
    const SErrorCopy e = lastError();
    EXPECT_EQ(e.code, 33);
    EXPECT_FALSE(e.what.empty());
    EXPECT_EQ(rf().getDecodeInfoStoreXMLDebugInfo(static_cast<peru::IBase*>(notAContext)), nullptr);
    EXPECT_EQ(lastError().code, 33);
    // The refused calls did not take the object over, so the test still has to release it.
    notAContext->release();
}

TEST_F(ExportsTest, DecodeInfoStoreFileTypesAndPictures) {
    ReelforgeDecodeInfoStore* store = rf().createDecodeInfoStore();
    ASSERT_NE(store, nullptr);
    const char* report = rf().getDecodeInfoStoreXMLDebugInfo(store);
    ASSERT_NE(report, nullptr);
    EXPECT_NE(std::string(report).find('<'), std::string::npos);
    // The report text was searched before this release and is not touched afterwards.
    EXPECT_EQ(rf().releaseDecodeInfoStore(store), 1);

    ReelforgeFileTypesEnumeration* types = rf().enumerateFileTypes();
    EXPECT_NE(types, nullptr);
    // The handle types offer no interface here, so they are released through IBase. EXPECT_NE does
    // not stop the test, hence the separate null check.
    if (types) reinterpret_cast<peru::IBase*>(types)->release();
    ReelforgeFileTypes* extensions = rf().getValidExtensions();
    EXPECT_NE(extensions, nullptr);
    if (extensions) reinterpret_cast<peru::IBase*>(extensions)->release();

    // A 3 x 2 bitmap, rows padded to whole words.
    const std::string picture = ::testing::TempDir() + "exports_picture.bmp";
    // The explicit length of 30 is needed because the literal contains zero bytes; without it the
    // string would end at the first one.
    std::string bitmap = std::string("BM\x4e\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x03\0\0\0\x02\0\0\0\x01\0\x18\0", 30);
    // The second block of 24 bytes holds the two pixel rows, 12 bytes each with their padding.
    bitmap += std::string(24, '\0') + std::string(24, '\x40');
    std::ofstream(picture, std::ios::binary) << bitmap;
    IImageReader* reader = rf().getImageReader(picture.c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->load());
    EXPECT_EQ(reader->getWidth(), 3);
    EXPECT_EQ(reader->getHeight(), 2);
    // The reader is released before its file is removed.
    reader->release();
    std::remove(picture.c_str());
}

// Choice 0 reports the hardware adapter as selected and choice 2 the software one, but both
// adapters are listed either way.
TEST_F(ExportsTest, GraphicsReportAndCheck) {
    for (int32_t choice : {0, 2}) {
        rf().setGraphicsAdapter(choice);
        const char* text = rf().getGraphicsInfo();
        ASSERT_NE(text, nullptr);
        // Copied at once, so the checks below do not depend on how long the library keeps its
        // text.
        const std::string report = text;
        EXPECT_NE(report.find(choice == 0 ? "selected-adapter=\"hardware\"" : "selected-adapter=\"software\""),
                  std::string::npos);
        EXPECT_NE(report.find("<reelforge:adapter id=\"hardware\">"), std::string::npos) << report;
        EXPECT_NE(report.find("<reelforge:adapter id=\"software\">"), std::string::npos) << report;
#ifdef VL_XMLLINT
        const std::string file = ::testing::TempDir() + "graphics-info.xml";
        std::ofstream(file) << report;
        int status = -1;
        const std::string out = run(std::string(VL_XMLLINT) + " --noout '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
#endif
    }
    // Adapter choice 2 still checks the hardware adapter, llvmpipe here.
    EXPECT_EQ(rf().checkGraphicsAdapter(), 1);
    // The choice outlasts the call that made it, so it is set back for whatever uses the library
    // next.
    rf().setGraphicsAdapter(0);
}

TEST_F(ExportsTest, ThemesAndPacksOfAFolder) {
    IThemesEnumeration* themes = rf().enumerateThemes(VL_THEME_DATA "themes/");
    ASSERT_NE(themes, nullptr);
    std::vector<std::string> ids;
    peru::P<ITheme> classic;
    while (peru::P<ITheme> theme = themes->next()) {
        ids.push_back(theme->getId());
        // Keeping a second pointer lets the theme be used after the enumeration has been released.
        if (ids.back() == "classic") classic = theme;
    }
    themes->release();
    // The order counts as well: "plain" has to come before "classic".
    EXPECT_EQ(ids, (std::vector<std::string>{"plain", "classic"}));
    ASSERT_TRUE(classic);
    EXPECT_STREQ(classic->getName("de-de"), "Klassisch");
    EXPECT_STREQ(classic->getPack(), "classic");
    EXPECT_NE(classic->getThumbnail(), nullptr);
    SReelforgeBitmapInfo info{};
    ASSERT_EQ(classic->getThumbnailInfo(&info), 1);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 9);
    // Read as one little-endian number, the first pixel is the bytes 00 00 FF FF: no blue, no
    // green, full red and a full last byte.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(info.pixels), 0xFFFF0000u);

    // A failing conversion answers null with the last error; the next one works.
    failEstimate();
    // Code 0 alone would say little, but 18 was planted just before, so 0 together with its text
    // shows that the conversion recorded its own error.
    EXPECT_EQ(classic->convert("<job/>", nullptr, nullptr), nullptr);
    const SErrorCopy e = lastError();
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.string, "reelforge-content");
    std::ifstream in(VL_THEME_DATA "themes/job.xml");
    const std::string job{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* content = classic->convert(job.c_str(), "file:///base/", "/tmp/T");
    ASSERT_NE(content, nullptr);
    // rfind from position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(std::string(content).rfind("<reelforge>\n", 0), 0u);
    classic = nullptr;

    IPacksEnumeration* packs = rf().enumeratePacks(VL_THEME_DATA "packs");
    ASSERT_NE(packs, nullptr);
    ids.clear();
    while (peru::P<IPack> pack = packs->next()) ids.push_back(std::string(pack->getId()) + ":" + pack->getName("en-us"));
    // The loop above ran to the end of the list; after reset() next() has to deliver a pack again.
    packs->reset();
    EXPECT_TRUE(packs->next());
    packs->release();
    // The first pack has neither id nor name and "x.y" has no name for en-us. The others come in
    // the order b, a, so the list is not sorted by id.
    EXPECT_EQ(ids, (std::vector<std::string>{":", "x.y:", "b:Beta", "a:Alpha"}));

    // Nothing is read before the first next: a missing folder gives a list all the same.
    packs = rf().enumeratePacks("/nonexistent/folder/");
    ASSERT_NE(packs, nullptr);
    // The pack with the empty id comes even without a folder, and the list ends after it.
    EXPECT_STREQ(packs->next()->getId(), "");
    EXPECT_FALSE(packs->next());
    packs->release();
    // Themes behave differently: this location is refused at once, with null and code 16, before a
    // first next().
    EXPECT_EQ(rf().enumerateThemes("file://elsewhere/themes/"), nullptr);
    EXPECT_EQ(lastError().code, 16);
}

}  // namespace
}  // namespace reelforge
