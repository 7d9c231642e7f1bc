// The engine binding over the built engine and over a stand-in library that
// lacks exports and fails with a stored error: loading, export look-up, the
// error bridge, file-type extensions, display systems and the display area.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

#include <wx/arrstr.h>

#include "editor/shell/Error.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "editor/media/ReelforgeError.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/tests/MediaTestSupport.h"

namespace {

// Runs med::CReelforgeHandler against two libraries, and checks what it returns and which errors
// it raises. BindingTest makes one services object per test and passes it to handlers over kEngine
// or kFakeEngine. CFakeControls opens the fake library a second time to read its error counters
// and flip its null-error switch, which lets a test count how often an engine error is made and
// destroyed. The registration here runs during static initialisation, so the display environment
// is in place before the first test; GoogleTest owns the object.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

std::vector<std::string> texts(const wxArrayString& list) {
    std::vector<std::string> out;
    for (const wxString& item : list) out.push_back(item.ToStdString());
    return out;
}

// Compares without regard to letter case, so {".mp3", ".MP3"} is not unique. Items are taken by
// value because they are lower-cased on the way.
bool unique(const std::vector<std::string>& list) {
    std::set<std::string> seen;
    for (std::string item : list) {
        // tolower is undefined for negative values, hence the step through unsigned char.
        for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!seen.insert(item).second) return false;
    }
    return true;
}

// The stand-in library's counters, through a handle of the test's own.
class CFakeControls {
public:
    // Opening a library that is already loaded yields the same instance, so these counters are the
    // ones the handler under test changes.
    CFakeControls() : m_hLibrary(::dlopen(mediatest::kFakeEngine, RTLD_NOW | RTLD_LOCAL)) {}
    ~CFakeControls() {
        // The switch lives in the library and may outlast this object, so it is put back for later
        // tests. This has to come before dlclose, as the look-up needs the handle.
        answerNullError(false);
        if (m_hLibrary) ::dlclose(m_hLibrary);
    }
    int destroyed() const { return call<int (*)()>("FakeEngine_destroyedErrors")(); }
    int made() const { return call<int (*)()>("FakeEngine_madeErrors")(); }
    void answerNullError(bool on) const { call<void (*)(int)>("FakeEngine_answerNullError")(on ? 1 : 0); }

private:
    // F must match the export's real signature; the cast from dlsym's untyped pointer is not
    // checked by anything.
    template <typename F>
    F call(const char* name) const {
        return reinterpret_cast<F>(::dlsym(m_hLibrary, name));
    }
    void* m_hLibrary;
};

class BindingTest : public vltest::CServicesTest {
protected:
    void SetUp() override {
        CServicesTest::SetUp();
        m_services = makeServices();
    }
    peru::P<med::CReelforgeHandler> engine() {
        return peru::makeObject<med::CReelforgeHandler>(mediatest::kEngine, m_services.get());
    }
    peru::P<med::CReelforgeHandler> fake() {
        return peru::makeObject<med::CReelforgeHandler>(mediatest::kFakeEngine, m_services.get());
    }
    // Handlers get this object as a raw pointer. As a fixture member it outlives the handlers
    // local to a test body.
    peru::P<med::CRivazAdozezApp> m_services;
};

TEST_F(BindingTest, NoLibraryAtThePathRaisesCodeNine) {
    // One path does not exist, the other is a folder that does. Both must give the same code and
    // the same text, which names the library and not the path tried.
    for (const std::string& path : {m_tmp / "libreelforgeplugin.so", m_tmp.path()}) {
        try {
            med::CReelforgeHandler handler(wxString::FromUTF8(path.c_str()), m_services.get());
            FAIL() << "loaded " << path;
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), 9);
            EXPECT_STREQ(e.getString(), "Could not load libreelforgeplugin.so");
        }
    }
}

TEST_F(BindingTest, MissingExportIsNamedWhileOthersWork) {
    // Made outside the try block: a missing export must not stop the handler from being built,
    // only the call that needs it.
    peru::P<med::CReelforgeHandler> handler = fake();
    try {
        handler->queryDisplayInfo(0, 1, 1);
        FAIL() << "no error";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getString(), "Could not find function in dll: Functionname: Reelforge_queryDisplayInfo");
    }
    // Asked again: nothing was remembered.
    EXPECT_THROW(handler->queryDisplayInfo(), med::CError);
    int count = -1;
    wxArrayString list;
    handler->getExtensionsOfKind(0, count, list);
    // The count covers the built-in extensions at the front of the list, not the whole list: three
    // built in, then ".ogg" from the library makes four entries.
    EXPECT_EQ(count, 3);
    // ".MP3" is a built-in one in other letters, ".OGG" the same as ".ogg".
    EXPECT_EQ(texts(list), (std::vector<std::string>{".mp3", ".wma", ".wav", ".ogg"}));
    handler->getExtensionsOfKind(7, count, list);
    EXPECT_EQ(count, 0);
    // The same list is passed again and holds only the new kind's entry, so each call replaces the
    // contents.
    EXPECT_EQ(texts(list), (std::vector<std::string>{".xyz"}));
}

TEST_F(BindingTest, FailingExportRaisesTheEngineErrorWhichIsDestroyedOnce) {
    CFakeControls controls;
    peru::P<med::CReelforgeHandler> handler = fake();
    // The counters run on for as long as the library stays loaded, so only differences from these
    // starting values mean anything.
    const int destroyedBefore = controls.destroyed();
    const int madeBefore = controls.made();
    {
        // Declared outside the try so that the copies outlive the caught exception; the
        // surrounding block then ends their life before the final counts.
        std::vector<med::CReelforgeError> copies;
        try {
            handler->createDecodeInfoStore();
            FAIL() << "no error";
        } catch (const med::CReelforgeError& e) {
            EXPECT_EQ(e.getCode(), 33);
            EXPECT_STREQ(e.getString(), "fake failure");
            EXPECT_STREQ(e.getWhat(), "FakeWhat");
            EXPECT_STREQ(e.getXML(), "<error code=\"33\"/>");
            ASSERT_NE(e.getEngineError(), nullptr);
            EXPECT_EQ(e.getEngineError()->getAdditionalCode(), 7);
            for (int i = 0; i < 3; ++i) copies.push_back(e);
        }
        med::CReelforgeError assigned = copies.front();
        assigned = copies.back();
        // Copies share one engine error instead of cloning it, so the pointers are equal after
        // assignment too.
        EXPECT_EQ(assigned.getEngineError(), copies.front().getEngineError());
        // The thrown exception is gone by now but its copies are not, so the engine error must
        // still exist.
        EXPECT_EQ(controls.destroyed(), destroyedBefore);
    }
    EXPECT_EQ(controls.made(), madeBefore + 1);
    // Five copies were made or assigned, yet the last one to go releases the engine error exactly
    // once.
    EXPECT_EQ(controls.destroyed(), destroyedBefore + 1);
}

TEST_F(BindingTest, NullLastErrorGivesAnEmptyError) {
    CFakeControls controls;
    controls.answerNullError(true);
    peru::P<med::CReelforgeHandler> handler = fake();
    try {
        handler->createDecodeInfoStore();
        // Caught through the interface, as general callers would do, and only then checked for its
        // concrete type.
        FAIL() << "no error";
    } catch (const med::IError& e) {
        auto* bridged = dynamic_cast<const med::CReelforgeError*>(&e);
        ASSERT_NE(bridged, nullptr);
        EXPECT_EQ(bridged->getEngineError(), nullptr);
        EXPECT_EQ(e.getCode(), 0);
        // EXPECT_STREQ tells null from "", so the texts must be real empty strings even without an
        // engine error behind them.
        EXPECT_STREQ(e.getString(), "");
        EXPECT_STREQ(e.getWhat(), "");
        EXPECT_STREQ(e.getXML(), "");
    }
}

TEST_F(BindingTest, ExtensionsOfEachKind) {
    peru::P<med::CReelforgeHandler> handler = engine();
    struct SCase {
        int kind;
        // The built-in extensions that must lead the list, in this order; count is their number.
        // Kind 1 has none, so its count is 0 although the engine's own entries still fill the
        // list.
        std::vector<std::string> first;
        int count;
    };
    const std::vector<SCase> cases = {
        {0, {".mp3", ".wma", ".wav"}, 3},
        {1, {}, 0},
        {2, {".bmp", ".ico", ".jpg", ".jif", ".jpeg", ".jpe", ".png", ".tga", ".tif", ".tiff", ".gif", ".psd"}, 12},
        {7, {}, 0},
    };
    // What the engine itself lists as unclassed.
    std::vector<std::string> unclassed;
    // Kind 7 is checked against the engine's own enumeration, taking the types whose media class
    // is 0, so the expectation follows the engine and needs no fixed list.
    peru::P<reelforge::IFileTypesEnumeration> types = handler->enumerateFileTypes();
    types->reset();
    while (peru::P<reelforge::IFileType> type = types->next()) {
        if (type->getMediaClass() != 0) continue;
        std::string extension;
        // Narrowing each UTF-16 unit to a char keeps the text intact only for ASCII extensions.
        for (const char16_t* c = type->getExtension(); *c; ++c) extension += static_cast<char>(*c);
        unclassed.push_back(extension);
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        int count = -1;
        wxArrayString list;
        // Must be gone afterwards; if it stayed, it would sit in front of the expected first
        // entries.
        list.Add("left over");
        handler->getExtensionsOfKind(c.kind, count, list);
        const std::vector<std::string> got = texts(list);
        EXPECT_EQ(count, c.count);
        // Fatal, because the range built below would run past the end of a shorter list.
        ASSERT_GE(got.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(c.first.size())), c.first);
        EXPECT_TRUE(unique(got));
        if (c.kind == 1) { EXPECT_FALSE(got.empty()) << "the engine reads videos"; }
        if (c.kind == 7) {
            std::vector<std::string> expected;
            for (const std::string& e : unclassed) {
                // Adds an entry only if it differs from the earlier ones by more than letter case,
                // so the first spelling wins: ".abc", ".ABC" leaves ".abc".
                if (unique([&] { auto v = expected; v.push_back(e); return v; }())) expected.push_back(e);
            }
            EXPECT_EQ(got, expected);
        }
    }
}

TEST_F(BindingTest, DisplayInfoFollowsTheProjectSettings) {
    peru::P<med::CReelforgeHandler> handler = engine();
    struct SCase {
        int norm, aspect;
        double displayAspect, frameDuration;
    };
    // Norm 1 means 25 frames a second, 1 / 25 = 0.04 s; norm 2 means 30000 / 1001, about 29.97
    // frames or 0.03337 s each. Aspect 1 is 16:9 and 2 is 4:3.
    for (const SCase& c : std::vector<SCase>{{1, 1, 16.0 / 9.0, 0.04},
                                             {2, 1, 16.0 / 9.0, 1001.0 / 30000.0},
                                             {1, 2, 4.0 / 3.0, 0.04},
                                             {2, 2, 4.0 / 3.0, 1001.0 / 30000.0}}) {
        SCOPED_TRACE(testing::Message() << c.norm << " " << c.aspect);
        m_services->setTvNorm(c.norm);
        m_services->setAspectRatio(c.aspect);
        // The call without arguments must read the settings anew each time: one handler serves all
        // four rows, so a remembered answer would fail from the second row on.
        peru::P<med::CReelforgeHandlerDisplaySystemInfo> info = handler->queryDisplayInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getWidth(), 720);
        EXPECT_DOUBLE_EQ(info->getDisplayAspect(), c.displayAspect);
        EXPECT_NEAR(info->getFrameDuration(), c.frameDuration, 1e-12);
        EXPECT_DOUBLE_EQ(handler->queryDisplayAspect(0, c.norm, c.aspect), c.displayAspect);
    }
}

TEST_F(BindingTest, DisplayAreaTakesTheEnginesAspect) {
    med::CRivazAdozezApp::hooks().makeReelforgeHandler = []() -> peru::P<peru::IBase> {
        return peru::makeObject<med::CReelforgeHandler>(mediatest::kEngine);
    };
    peru::P<med::CRivazAdozezApp> services = makeServices();
    ASSERT_TRUE(services->getReelforgeHandler());
    services->setAspectRatio(1);
    graphics::CRect2D wide = services->getDisplayAreaRect();
    // The width stays 160 and the height follows the aspect: 160 / (16 / 9) = 90, and below 160 /
    // (4 / 3) = 120.
    EXPECT_EQ(std::vector<double>({wide.left, wide.top, wide.width, wide.height}),
              std::vector<double>({0, 0, 160, 90}));
    services->setAspectRatio(2);
    graphics::CRect2D narrow = services->getDisplayAreaRect();
    EXPECT_EQ(std::vector<double>({narrow.left, narrow.top, narrow.width, narrow.height}),
              std::vector<double>({0, 0, 160, 120}));

    // Over an engine without the display query the area cannot be had.
    med::CRivazAdozezApp::hooks().makeReelforgeHandler = []() -> peru::P<peru::IBase> {
        return peru::makeObject<med::CReelforgeHandler>(mediatest::kFakeEngine);
    };
    peru::P<med::CRivazAdozezApp> lacking = makeServices();
    // The fake library has no display query, so the binding's missing-function error must come
    // through here instead of some default area.
    EXPECT_THROW(lacking->getDisplayAreaRect(), med::CError);
}

}  // namespace
