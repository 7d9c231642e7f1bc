/*
 * Checks the video filters that are loaded as shared libraries from the filter folder. A
 * CVideoFilterExtractor takes the library's path without its ending, loads it and drives it
 * through open, next, getFrameBuffer and releaseFrameBuffer. The tests cover which paths are
 * accepted, how failures are worded, how the clock runs and when the plug-in is opened. The folder
 * is one setting shared by the whole process, so the fixture sets it before each test and clears
 * it afterwards. Extractors of the same filter share the loaded module, while each has a store of
 * its own.
 */
#include "engine/core/Error.h"
#include "engine/video/VideoFilter.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace reelforge {
namespace {

const std::string kFilters = VL_FILTER_DIR;
const std::string kBadFilters = VL_BAD_FILTER_DIR;

class FilterPlugins : public ::testing::Test {
protected:
    void SetUp() override { setFilterFolder(kFilters); }
    // An empty name brings back the default folder, so a test that switches folders leaves nothing
    // to the next one.
    void TearDown() override { setFilterFolder(""); }

    // The counter is an extra export of the test plug-ins, so it is looked up by name in the
    // loaded module. A result of -1 means that the library has no such function.
    static int openCount(CVideoFilterExtractor& filter) {
        auto count = reinterpret_cast<int (*)(mfilter_store)>(::dlsym(filter.getHandler()->getModule(),
                                                                      "test_openCount"));
        return count ? count(filter.getHandler()->getStore()) : -1;
    }

    static peru::P<CVideoFilterExtractor> make(const std::string& name, double duration = 2.0) {
        return peru::makeObject<CVideoFilterExtractor>(nullptr, kFilters + "/" + name, duration, 4, 3, 25, 1, 1, 1);
    }
};

// The error may come from loading the library or, if a parameter is named, from setting it to "1".
// Where nothing is thrown, the test is marked as failed and a default error is returned, so the
// caller's comparisons still run.
CError errorOf(const std::string& name, const char* param = nullptr) {
    try {
        auto filter = peru::makeObject<CVideoFilterExtractor>(nullptr, name, 1.0, 4, 3, 25, 1, 1, 1);
        if (param) filter->setParam(param, "1");
    } catch (const CError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << name;
    return CError();
}

TEST_F(FilterPlugins, FailuresCarryTheirCodesAndTexts) {
    peru_test::CTempFolder elsewhere;
    std::filesystem::copy_file(kFilters + "/test_invert.so", elsewhere.file("test_invert.so"));
    // The third path begins with the filter folder, but its ".." parts climb out: sub/.. is the
    // folder itself and the next .. its parent. The message repeats the path as it was given, with
    // .so added. The library without mfilter_open lies in the folder set for its row, so it gets
    // as far as the function lookup. In the last row the plug-in's own words, "refused fail=1",
    // end up inside the engine's message.
    const struct {
        std::string folder, name;
        const char* param;
        int code;
        std::string text;
    } cases[] = {
        {kFilters, kFilters + "/wave", nullptr, 16, "filterdll not found: \"" + kFilters + "/wave.so\""},
        // A library outside the filter folder is never loaded.
        {kFilters, elsewhere.file("test_invert"), nullptr, 16,
         "filterdll not found: \"" + elsewhere.file("test_invert") + ".so\""},
        {kFilters, kFilters + "/sub/../../test_invert", nullptr, 16,
         "filterdll not found: \"" + kFilters + "/sub/../../test_invert.so\""},
        {kBadFilters, kBadFilters + "/test_noopen", nullptr, 17,
         "required function not found in videofilterdll \"" + kBadFilters + "/test_noopen\"::\"mfilter_open\""},
        {kFilters, kFilters + "/test_invert", "fail", 9,
         "error in videofilterdll: Function: dllname=\"" + kFilters + "/test_invert\" \"setParam\" Message: "
         "\"refused fail=1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFilterFolder(c.folder);
        const CError error = errorOf(c.name, c.param);
        EXPECT_EQ(error.getCode(), c.code);
        EXPECT_EQ(error.getAdditionalCode(), 0);
        EXPECT_EQ(error.getString(), c.text);
    }
    // RTLD_NOLOAD only finds a library that is already in the process, so null shows that the copy
    // outside the folder was turned away before any of its code could run.
    EXPECT_EQ(::dlopen(elsewhere.file("test_invert.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(FilterPlugins, TheFolderIsTheOneSetElseBesideTheProgram) {
    EXPECT_EQ(getFilterFolder(), kFilters);
    setFilterFolder(kFilters + "//");
    EXPECT_EQ(getFilterFolder(), kFilters);
    setFilterFolder("");
    // On Linux this link leads to the running program's file, from whose folder the default is
    // built.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(getFilterFolder(), program + "/filter");
    setFilterFolder(kFilters);
    EXPECT_TRUE(liesInFilterFolder(kFilters + "/test_invert.filter"));
    // Refused are a name that is only a step upwards, a name with a colon, a relative path and a
    // path in another folder.
    EXPECT_FALSE(liesInFilterFolder(kFilters + "/.."));
    EXPECT_FALSE(liesInFilterFolder(kFilters + "/a:b"));
    EXPECT_FALSE(liesInFilterFolder("test_invert.filter"));
    EXPECT_FALSE(liesInFilterFolder(kBadFilters + "/test_noopen.so"));
}

TEST_F(FilterPlugins, FramesRunFromOneFrameDurationToTheDurationInclusive) {
    auto filter = make("test_invert", 2.0);
    filter->open();
    std::vector<double> times;
    while (filter->next()) times.push_back(filter->getTime());
    // Here the end is inclusive: 2 s at 25/1 give 50 frames, from 0.04 up to 2.0 itself.
    ASSERT_EQ(times.size(), 50u);
    EXPECT_DOUBLE_EQ(times.front(), 0.04);
    EXPECT_DOUBLE_EQ(times.back(), 2.0);
    EXPECT_DOUBLE_EQ(filter->getFrameDuration(), 0.04);
    EXPECT_DOUBLE_EQ(filter->getDuration(), 2.0);
}

TEST_F(FilterPlugins, SeekKeepsItsPositionOnlyOnAnOpenedFilter) {
    auto opened = make("test_invert");
    opened->open();
    opened->seek(1.0, false);
    // One second at 25/1 is frame 25. The count of 1 below shows that seeking did not open the
    // plug-in again.
    EXPECT_EQ(opened->getFrameIndex(), 25);
    EXPECT_DOUBLE_EQ(opened->getTime(), 1.0);
    EXPECT_EQ(openCount(*opened), 1);

    auto closed = make("test_invert");
    // Seeking on a closed filter opens it, but the position is then back at the start and the
    // second asked for is lost. Callers that need the position must open first.
    closed->seek(1.0, false);
    EXPECT_EQ(openCount(*closed), 1);
    EXPECT_EQ(closed->getFrameIndex(), 0);
    EXPECT_DOUBLE_EQ(closed->getTime(), 0.0);

    // close only clears the flag: the next open starts the plug-in again.
    closed->close();
    closed->open();
    // The filter is open by now, so this call must not reach the plug-in: the count is 2 and not
    // 3.
    closed->open();
    EXPECT_EQ(openCount(*closed), 2);
}

TEST_F(FilterPlugins, ExtractorsOfOneFilterShareTheLibraryNotTheStore) {
    auto first = make("test_mix");
    auto second = make("test_mix");
    EXPECT_EQ(first->getHandler()->getModule(), second->getHandler()->getModule());
    EXPECT_NE(first->getHandler()->getStore(), second->getHandler()->getStore());
    EXPECT_EQ(first->getInputCount(), 2);
    EXPECT_EQ(make("test_invert")->getInputCount(), 1);
}

TEST_F(FilterPlugins, ThreadsLoadingAtOnceGetOneModule) {
    std::vector<void*> modules(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < modules.size(); ++i) {
        threads.emplace_back([&modules, i] {
            auto filter = make(i % 2 ? "test_mix" : "test_invert");
            filter->open();
            // Each thread writes only its own slot, and the slots are read after the joins, so no
            // lock is needed. Even slots hold test_invert and odd ones test_mix.
            modules[i] = filter->getHandler()->getModule();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 2; i < modules.size(); ++i) EXPECT_EQ(modules[i], modules[i % 2]);
    EXPECT_NE(modules[0], modules[1]);
}

TEST_F(FilterPlugins, FramesComeFromThePluginWithTheInputsGiven) {
    auto filter = make("test_invert");
    // Twelve pixels fill the 4 x 3 frame, with rows of 16 bytes. The test plug-in keeps only the
    // pointer, so this vector has to live until the frame has been read.
    std::vector<uint32_t> input(12, 0x00102030u);
    input[11] = 0x00FFFFFFu;
    filter->setInputImage(0, reinterpret_cast<const uint8_t*>(input.data()), 16);
    filter->open();
    ASSERT_TRUE(filter->next());
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    filter->getFrameBuffer(pixels, stride);
    ASSERT_EQ(stride, 16);
    uint32_t first = 0, last = 0;
    std::memcpy(&first, pixels, 4);
    // The last pixel lies in row 2, column 3, so 12 bytes into its row. It checks that rows and
    // columns are walked right to the end.
    std::memcpy(&last, pixels + 2 * stride + 12, 4);
    // Each colour byte is taken from 255: 10, 20 and 30 (hex) become EF, DF and CF, and the white
    // last pixel becomes 0.
    EXPECT_EQ(first, 0x00EFDFCFu);
    EXPECT_EQ(last, 0u);
    filter->releaseFrameBuffer();
    // A second release has no frame begun: the plug-in's refusal comes back as code 9.
    try {
        filter->releaseFrameBuffer();
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 9);
        EXPECT_NE(std::string(error.getString()).find("\"EndReadFrame\" Message: \"no frame begun\""),
                  std::string::npos);
    }
    // Inputs of another size than the filter's are refused by the plug-in.
    EXPECT_THROW(make("test_mix")->getHandler()->setInputImage(0, 8, 3, input.data(), 32), CError);
}

}  // namespace
}  // namespace reelforge
