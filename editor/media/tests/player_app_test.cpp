// The player's application object over places of the test's own: its
// folders, volume and settings, its resources, and its binding of the
// engine (the built engine and the stand-in library).
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "base/win32/RegistryValueStore.h"
#include "editor/shell/Utilities.h"
#include "graphics/controls/ModalFrame.h"
#include "editor/media/PlayerError.h"
#include "editor/media/PlayerReelforgeHandler.h"
#include "editor/media/PlayerSkinManager.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/tests/PlayerTestSupport.h"

namespace {

// Builds a fresh application object from places() in almost every test and judges it by its
// getters, the error it throws or the registry file it writes. Settings tests put values into the
// user's key with userKey() or writeSettings() and let readSettings() pick them up, so both ends
// must name the same key. Resource tests load into wxWidgets' process-wide resource object, and
// those that make a frame unload the skin's file again at their end. Binding tests choose the
// library through places(); where a preview is wanted, the editor's handler first creates the
// decode info store that the application is then given.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Opened for reading and writing because the tests set and delete values through it. The path has
// to name the same key as kKey: SettingsReadTheVolumeClampedOrFull writes here and reads through
// readSettings(kKey).
peru::P<peru::IValueStore> userKey() {
    return peru::makeObject<peru::win32::CRegistryValueStore>(
        peru::win32::getRegistryRoot(peru::win32::ERegistryRoot::CurrentUser), peru::String("Software\\Brindell\\Brindell Vistalume"),
        peru::IValueStore::kAccessRead | peru::IValueStore::kAccessWrite);
}

class PlayerAppTest : public playertest::CPlayerTest {};

TEST_F(PlayerAppTest, StartsWithFullVolumeAndItsFolders) {
    auto app = peru::makeObject<mpl::CApp>(places());
    EXPECT_EQ(app->getVolume(), 100);
    EXPECT_EQ(app->getDecodeInfoStore(), nullptr);
    EXPECT_EQ(app->getFocusWindow(), nullptr);
    EXPECT_TRUE(app->getSkinFolder().GetPath().EndsWith("skins/dadirezudiv"));
    EXPECT_EQ(app->getSkinFolder().GetPath().ToStdString(), skinFolder());
    EXPECT_EQ(app->getSkinManager()->getSkinFolder(), app->getSkinFolder());
    const std::string cache = app->getCacheFolder().GetPath().ToStdString();
    EXPECT_EQ(cache, m_tmp / "dadirezudiv");
    struct stat st {};
    // lstat reports on a symbolic link itself instead of its target, so a link to a directory
    // would fail the check below.
    ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and keeps the permissions, which must be exactly those of
    // the owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second object takes the same folder over.
    EXPECT_NO_THROW(peru::makeObject<mpl::CApp>(places()));
}

// An installed layout: the program lies in prefix/bin, and the skin is found one level up, below
// prefix/share/vistalume.
TEST_F(PlayerAppTest, SkinFolderIsFoundBelowTheSharedDataToo) {
    const std::string prefix = program() + "/prefix";
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::create_directories(prefix + "/share/vistalume/skins/dadirezudiv");
    mpl::SAppPlaces installed = places();
    installed.programDir = wxString::FromUTF8((prefix + "/bin").c_str());
    auto app = peru::makeObject<mpl::CApp>(installed);
    EXPECT_EQ(app->getSkinFolder().GetPath().ToStdString(), prefix + "/share/vistalume/skins/dadirezudiv");
    // Before one beside the program.
    std::filesystem::create_directories(prefix + "/bin/skins/dadirezudiv");
    app = nullptr;
    // A new object has to choose again now that both folders exist, and the shared data still wins
    // over the folder beside the program.
    app = peru::makeObject<mpl::CApp>(installed);
    EXPECT_EQ(app->getSkinFolder().GetPath().ToStdString(), prefix + "/share/vistalume/skins/dadirezudiv");
}

TEST_F(PlayerAppTest, CacheFolderOthersCanEnterIsRefused) {
    const std::string cache = m_tmp / "dadirezudiv";
    ASSERT_EQ(::mkdir(cache.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask: under 077 the folder would come out as 0700, private
    // after all, and there would be nothing to refuse. chmod sets 0755 whatever the umask.
    ASSERT_EQ(::chmod(cache.c_str(), 0755), 0);
    try {
        peru::makeObject<mpl::CApp>(places());
        FAIL() << "a shared cache folder was taken";
    } catch (const mpl::CError& e) {
        // The code tells the kinds of failure apart: 2 here for the cache folder, 0 for the
        // resources and 1 for the engine in the tests below.
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_NE(std::string(e.getString()).find("is not private"), std::string::npos) << e.getString();
    }
}

TEST_F(PlayerAppTest, VolumeIsClampedToPercent) {
    auto app = peru::makeObject<mpl::CApp>(places());
    const struct {
        // 101 and -1 are the nearest values outside the range, so a limit that is off by one
        // shows.
        int given, kept;
    } cases[] = {{0, 0}, {37, 37}, {100, 100}, {101, 100}, {140, 100}, {-1, 0}, {-3, 0}};
    for (const auto& c : cases) {
        app->setVolume(c.given);
        EXPECT_EQ(app->getVolume(), c.kept) << c.given;
    }
}

TEST_F(PlayerAppTest, InitWithoutResourcesRaisesTheResourceError) {
    auto app = peru::makeObject<mpl::CApp>(places());
    try {
        app->init();
        FAIL() << "init without mpl.xrc";
    } catch (const mpl::CError& e) {
        EXPECT_EQ(e.getCode(), 0);
        EXPECT_STREQ(e.getWhat(), "ResourceError");
        EXPECT_STREQ(e.getString(), "Error loading XRC file");
        EXPECT_STREQ(e.getXML(), "");
    }
    // A broken file is no better than none.
    std::filesystem::create_directories(skinFolder());
    // The text breaks off inside a tag, so it is not well-formed XML. The file now exists, which
    // makes this a failure of parsing and not of finding it.
    vltest::writeFile(skinFolder() + "/mpl.xrc", "<resource><object class=");
    EXPECT_THROW(app->init(), mpl::CError);
}

TEST_F(PlayerAppTest, ShippedResourcesHoldTheFullScreenFrame) {
    // Captures from the start, so that the empty text expected at the end covers loading, making
    // the frame and unloading.
    playertest::CLogCapture log;
    copyShippedSkin();
    auto app = peru::makeObject<mpl::CApp>(places());
    // The reference keeps the first skin manager alive past init(). Were it freed, the new one
    // could get the same address and the comparison below would prove nothing.
    peru::P<mpl::CSkinManager> before = app->getSkinManager();
    EXPECT_TRUE(app->init());
    EXPECT_NE(app->getSkinManager().get(), before.get());
    // Loading twice replaces the file's resources instead of doubling them.
    EXPECT_TRUE(app->init());

    wxXmlResource* resources = wxXmlResource::Get();
    // InsertHandler puts the handler at the front of the list, while InitAllHandlers appends the
    // stock ones, so the modal frame's handler is asked first. The resource object takes ownership
    // of the handler.
    resources->InsertHandler(new graphics::components::CModalFrameXmlHandler());
    resources->InitAllHandlers();
    wxFrame* frame = resources->LoadFrame(nullptr, "mpl.BigVideoFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(dynamic_cast<graphics::components::CModalFrame*>(frame), nullptr);
    wxWindow* panel = frame->FindWindow(XRCID("VideoPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->GetSizer(), nullptr);
    EXPECT_NE(frame->FindWindow(XRCID("CloseButton")), nullptr);
    frame->Destroy();
    // wxXmlResource::Get() is one object for the whole process, so the file would otherwise stay
    // loaded for the tests that follow.
    resources->Unload(wxString::FromUTF8((skinFolder() + "/mpl.xrc").c_str()));
    EXPECT_EQ(log.text(), "");
}

// Unlike the test above, this one registers no handler itself: loadResources() alone must be
// enough for the frame to come out as a modal frame. The second call checks that loading can be
// repeated without a log message.
TEST_F(PlayerAppTest, LoadingTheResourcesMakesTheFullScreenFrameAModalFrame) {
    playertest::CLogCapture log;
    copyShippedSkin();
    auto app = peru::makeObject<mpl::CApp>(places());
    app->loadResources();
    app->loadResources();
    wxFrame* frame = wxXmlResource::Get()->LoadFrame(nullptr, "mpl.BigVideoFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(dynamic_cast<graphics::components::CModalFrame*>(frame), nullptr);
    // Made by the modal frame's own handler, not the stock one through the subclass name.
    EXPECT_NE(frame->GetExtraStyle() & wxTOPLEVEL_EX_DIALOG, 0);
    frame->Destroy();
    wxXmlResource::Get()->Unload(wxString::FromUTF8((skinFolder() + "/mpl.xrc").c_str()));
    EXPECT_EQ(log.text(), "");
}

// Each case stores the volume either as a number or, where text is given, as a string. Numbers are
// clamped, text that holds a number counts even after a leading blank, and text without one gives
// the full volume, as a missing value does.
TEST_F(PlayerAppTest, SettingsReadTheVolumeClampedOrFull) {
    const struct {
        const char* name;
        int32_t number;
        const char* text;
        int expected;
    } cases[] = {{"above", 140, nullptr, 100}, {"below", -3, nullptr, 0},      {"inside", 37, nullptr, 37},
                 {"text", 0, "abc", 100},       {"number text", 0, " 55", 55}, {"missing", 0, nullptr, 100}};
    for (const auto& c : cases) {
        peru::P<peru::IValueStore> key = userKey();
        // Another value keeps the key in existence, so the case "missing" stands for a key without
        // a volume and not for an absent key, which the next test covers.
        key->setInt(peru::String("med.autosaveinterval"), 5);
        if (std::string(c.name) != "missing") {
            if (c.text) key->setString(peru::String("mpl.volume"), peru::String(c.text));
            else key->setInt(peru::String("mpl.volume"), c.number);
        } else {
            // The cases share one key, so the volume stored by the case before is still there and
            // must go. An exception from the deletion is ignored; only the value's absence
            // matters.
            try {
                key->deleteValue(peru::String("mpl.volume"));
            } catch (...) {
            }
        }
        key = nullptr;
        auto app = peru::makeObject<mpl::CApp>(places());
        // 12 is none of the expected results, so a readSettings() that left the volume alone would
        // fail in each case.
        app->setVolume(12);
        app->readSettings(kKey);
        EXPECT_EQ(app->getVolume(), c.expected) << c.name;
    }
}

TEST_F(PlayerAppTest, WritesTheVolumeAndReadsItBack) {
    auto app = peru::makeObject<mpl::CApp>(places());
    app->setVolume(37);
    // An empty key name means that nothing is stored: not even the registry file comes into being.
    app->writeSettings("");
    EXPECT_FALSE(std::filesystem::exists(userRegistryFile()));
    app->writeSettings(kKey);
    EXPECT_EQ(xpath("string(//key[@name='Brindell Vistalume']/value[@name='mpl.volume'])"), "37");
    EXPECT_EQ(xpath("string(//key[@name='Brindell Vistalume']/value[@name='mpl.volume']/@type)"), "dword");
    // A new object starts at 100, so the 37 can only have come from the stored value.
    auto again = peru::makeObject<mpl::CApp>(places());
    again->readSettings(kKey);
    EXPECT_EQ(again->getVolume(), 37);
    // No key at all: full volume.
    again->readSettings("Software\\Nobody\\Nothing");
    EXPECT_EQ(again->getVolume(), 100);
}

TEST_F(PlayerAppTest, PendingEventsAreDispatchedUntilNoneIsLeft) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    int ran = 0;
    wxTheApp->CallAfter([&ran] {
        ++ran;
        // Queued while dispatching: still done before the wait returns.
        wxTheApp->CallAfter([&ran] { ++ran; });
    });
    mpl::waitForPendingEvents();
    // 2 proves that the event queued by the first handler ran as well; handling only those pending
    // at the call would give 1.
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(wxTheApp->HasPendingEvents());
}

// The player's binding.
class PlayerBindingTest : public playertest::CPlayerTest {
protected:
    // The engine's last error's text, read through the editor's binding.
    static std::string editorsLastError(med::CReelforgeHandler& editor) {
        // decltype takes the signature from the engine's declaration without calling or linking
        // the function; the address comes from the library the editor's handler has loaded.
        auto last = reinterpret_cast<decltype(&::Reelforge_getLastError)>(editor.resolveFunction("Reelforge_getLastError"));
        reelforge::IError* error = last();
        EXPECT_NE(error, nullptr);
        // EXPECT_NE records a failure but goes on, and the ASSERT macros cannot be used in a
        // function that returns a value, so a null error must be left here before it is
        // dereferenced.
        if (!error) return "";
        const std::string text = error->getString() ? error->getString() : "";
        // The caller has to destroy the error, and only after its text has been copied.
        error->destroy();
        return text;
    }
};

TEST_F(PlayerBindingTest, MissingLibraryIsTheReelforgeError) {
    try {
        // The library is loaded during construction, so the object itself cannot be made. The
        // message names the file without its folder.
        peru::makeObject<mpl::CApp>(places("/nonexistent/libreelforgeplugin.so"));
        FAIL() << "made without its library";
    } catch (const mpl::CError& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_STREQ(e.getWhat(), "ReelforgeError");
        EXPECT_STREQ(e.getString(), "Could not load libreelforgeplugin.so");
        EXPECT_STREQ(e.getXML(), "");
    }
}

TEST_F(PlayerBindingTest, MissingExportIsNamed) {
    auto app = peru::makeObject<mpl::CApp>(places(mediatest::kFakeEngine));
    try {
        app->getEngineHandler()->createPreview(nullptr, "", "");
        FAIL() << "no export, no error";
    } catch (const mpl::CError& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_STREQ(e.getString(), "Could not find function in dll: Functionname: Reelforge_createPreview");
    }
    // One failed lookup does not spoil the binding: other exports still resolve.
    EXPECT_NE(app->getEngineHandler()->resolveFunction("Reelforge_getLastError"), nullptr);
}

TEST_F(PlayerBindingTest, RealEngineMakesAContextAndAPreviewOverTheEditorsStore) {
    auto services = makeServices();
    med::CReelforgeHandler editor(wxString::FromUTF8(mediatest::kEngine), services.get());
    // The editor's handler creates the store and also releases it at the end, after the preview
    // and the context made over it are gone. Keep that order when adding steps.
    ReelforgeDecodeInfoStore* store = editor.createDecodeInfoStore();
    auto app = peru::makeObject<mpl::CApp>(places());
    app->setDecodeInfoStore(store);
    peru::P<mpl::CReelforgeHandler> engine = app->getEngineHandler();

    peru::P<reelforge::IReelforgeContext> context = engine->createContext();
    ASSERT_NE(context, nullptr);
    context->setSizeLimitX(320);
    context->setSizeLimitY(180);
    EXPECT_EQ(context->getSizeLimitX(), 320);
    EXPECT_EQ(context->getSizeLimitY(), 180);

    const std::string cache = app->getCacheFolder().GetPath().utf8_string();
    reelforge::IPreview* preview = engine->createPreview(nullptr, "", cache.c_str());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getPlayerState(), 2);
    preview->release();
    context = nullptr;
    editor.releaseDecodeInfoStore(store);
}

TEST_F(PlayerBindingTest, FailingCreationRaisesTheEnginesErrorSharedWithTheEditorsBinding) {
    auto services = makeServices();
    med::CReelforgeHandler editor(wxString::FromUTF8(mediatest::kEngine), services.get());
    auto app = peru::makeObject<mpl::CApp>(places());
    // No store: the engine refuses the preview.
    try {
        app->getEngineHandler()->createPreview(nullptr, "", "");
        FAIL() << "a preview without a store";
    } catch (const mpl::CReelforgeError& e) {
        // Only the derived error type is caught, so a plain CError would escape and fail the test.
        // It carries the engine's own error object, whose texts the getters must pass on
        // unchanged.
        EXPECT_EQ(e.getCode(), 1);
        ASSERT_NE(e.getEngineError(), nullptr);
        EXPECT_STRNE(e.getString(), "");
        EXPECT_STREQ(e.getString(), e.getEngineError()->getString());
        EXPECT_STREQ(e.getWhat(), e.getEngineError()->getWhat());
        EXPECT_STREQ(e.getXML(), e.getEngineError()->getXML());
        // One loaded engine: its last error is the same through the editor's binding.
        EXPECT_EQ(editorsLastError(editor), e.getString());
    }
}

TEST(PlayerFileUriTest, FileUriToPathIsTheInverseOfToFileUri) {
    // The paths hold a blank, which a URI has to escape, a backslash, which is an ordinary
    // character in a POSIX file name, and the bare root.
    for (const char* path : {"/home/u/a b.jpg", "/tmp/x\\y.png", "/"}) {
        const wxString text = wxString::FromUTF8(path);
        EXPECT_EQ(med::fileUriToPath(med::toFileUri(text)).utf8_string(), path);
    }
    EXPECT_EQ(med::fileUriToPath("file:///home/u/a.jpg").utf8_string(), "/home/u/a.jpg");
    // The scheme is matched in lower case only. What does not match comes back unchanged, like the
    // plain path below.
    EXPECT_EQ(med::fileUriToPath("FILE:///x").utf8_string(), "FILE:///x");
    EXPECT_EQ(med::fileUriToPath("/plain/path").utf8_string(), "/plain/path");
}

}  // namespace
