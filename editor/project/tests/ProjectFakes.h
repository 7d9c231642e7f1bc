// Recording stand-ins for what a project save and load reach besides the
// project code: the time line, the engine's media information, the status
// window with its decoder listener, and the transition catalogue; plus a
// fixture with the services object and a log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/plugins/PluginItem.h"
#include "editor/project/MusicManager.h"
#include "editor/project/ProjectTrackList.h"
#include "editor/project/SlideDuration.h"
#include "editor/shell/Error.h"
#include "editor/shell/Factories.h"
#include "editor/shell/MediaInfoSource.h"
#include "editor/shell/ProjectStatus.h"
#include "editor/shell/TracklistWriter.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "engine/api/DecoderProgress.h"
#include "graphics/GraphicContainer.h"

namespace vltest {

// One program-wide display with the toolkit, and the application's texts.
inline const bool g_projectLocalizer = wxutil::installStringLocalizer();
// GoogleTest takes ownership of the environment, sets it up before the first test and tears it
// down after the last one. As an inline variable it exists once per program, however many test
// sources include this header, so the display is registered a single time.
inline auto* const g_projectDisplay = ::testing::AddGlobalTestEnvironment(new CXvfbEnvironment(true));

// The copy goes by the buffer's length, not by a terminating zero, so text with embedded zeros
// arrives whole. The buffer is kept in a variable because it must outlive the reading of its
// bytes.
inline std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}
// Expects valid UTF-8: FromUTF8 answers an empty string for anything else. Because of c_str() the
// text also ends at its first zero byte.
inline wxString wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// Lengths by file name; a name not listed has none. A file named in
// failing makes the engine fail.
class CFakeMediaInfo : public peru::CObject, public med::IMediaInfoSource {
public:
    // The part after the last slash is the key, still spelled as in the URI. A name with a space
    // therefore has to be listed with its %20.
    double readMediaDuration(const wxString& fileUri, reelforge::IDecoderProgress*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Noted before the failure check, so a file that makes the engine fail is in uris as well.
        uris.push_back(utf8(fileUri));
        const std::string name = utf8(fileUri.AfterLast('/'));
        if (name == failing) throw med::CError(9, "Could not load reelforgeplugin");
        const auto found = durations.find(name);
        return found == durations.end() ? 0.0 : found->second;
    }
    // Filled directly by a test, without the lock, so this must happen before a load starts.
    std::map<std::string, double> durations;
    std::string failing;
    std::vector<std::string> uris;

private:
    std::mutex m_mutex;
};

class CTestTransition : public med::CPluginItem {
public:
    // Sets the base class's name itself, as no description is read; loadDescription merely reports
    // success.
    explicit CTestTransition(const wxString& name) { m_sName = name; }
    bool loadDescription(const wxString&) override { return true; }
};

class CFakeTransitions : public med::ITransitionLookup {
public:
    explicit CFakeTransitions(std::initializer_list<const char*> names) {
        for (const char* name : names) m_items[name] = peru::makeObject<CTestTransition>(name);
    }
    // The name must match exactly, including case. An unknown name gives a null pointer, not an
    // exception.
    peru::P<med::CPluginItem> findTransition(const wxString& name) override {
        const auto found = m_items.find(name);
        return found == m_items.end() ? nullptr : peru::P<med::CPluginItem>(found->second.get());
    }

private:
    std::map<wxString, peru::P<CTestTransition>> m_items;
};

// The time line: every call in a line of text, and the items kept in order
// so that they can be written again.
class CFakeTrackList : public med::IProjectTrackList {
public:
    // One struct plays all three kinds of item, so a single list can hold them in the order they
    // were added. The kind field tells them apart: 'p' picture, 'v' clip, 's' subtitle.
    struct SItem : public peru::CObject,
                   public med::IPictureTrackItem,
                   public med::IVideoClipTrackItem,
                   public med::ISubtitleTrackItem {
        explicit SItem(CFakeTrackList& owner) : list(owner) {}
        void setRotation(double degrees) override {
            rotation = degrees;
            // std::to_string writes six decimals, so 90 is recorded as "rotation 90.000000";
            // expected call texts have to be spelled that way.
            list.record("rotation " + std::to_string(degrees));
        }
        // Not a line of its own: the load's calls stay as they were.
        void setMissing(const wxXmlNode* element) override {
            missing = true;
            // The copy takes attributes and children but neither parent nor siblings, so the
            // element stays usable after the document it came from is gone. With null the item
            // still counts as missing, just without an element.
            stored.reset(element ? new wxXmlNode(*element) : nullptr);
        }
        void setCutList(const med::TCutList& list_) override {
            cuts = list_;
            // The line holds the number of cuts alone; a test that cares about their times looks
            // at the cuts field.
            list.record("cuts " + std::to_string(list_.size()));
        }
        void setFadeDuration(double seconds) override {
            fade = seconds;
            list.record("fade " + std::to_string(seconds));
        }
        void setSpecialUse(int use) override {
            specialUse = use;
            list.record("specialuse " + std::to_string(use));
        }
        // A plain reference, so an item must not be used after its time line is destroyed.
        CFakeTrackList& list;
        char kind = 'p';
        wxFileName file;
        // For a clip, start is the in-point within the file; position is the place handed over for
        // a picture or subtitle. Values that a kind of item isn't given stay 0.
        double start = 0, duration = 0, position = 0, rotation = 0, fade = 0;
        int specialUse = 0;
        bool singleElement = false;
        bool missing = false;
        std::unique_ptr<wxXmlNode> stored;
        // Kept as the object model keeps any object: with a reference.
        peru::P<reelforge::IDecoderProgress> progress;
        med::TCutList cuts;
        peru::P<graphics::CGraphicDocument> document;
    };

    peru::P<med::IPictureTrackItem> addPictureItem(const wxFileName& file, double duration,
                                                   double position) override {
        auto item = newItem('p');
        item->file = file;
        item->duration = duration;
        item->position = position;
        record("picture " + utf8(file.GetFullPath()) + " " + std::to_string(duration) + " " +
               std::to_string(position));
        return item;
    }
    peru::P<med::IVideoClipTrackItem> addVideoClipItem(const wxFileName& file, double start, double duration,
                                                       reelforge::IDecoderProgress* progress) override {
        // The order matters: the call is recorded first, then onClip runs, then the failure is
        // thrown. A failing clip thus shows up in calls but leaves nothing in items.
        record("video " + utf8(file.GetFullPath()) + " " + std::to_string(start) + " " + std::to_string(duration));
        if (onClip) onClip(progress);
        // Compared with the bare file name, without its folder.
        if (file.GetFullName() == failingClip) throw med::CError(9, "clip analysis failed");
        auto item = newItem('v');
        item->file = file;
        item->start = start;
        item->duration = duration;
        item->progress = progress;
        return item;
    }
    peru::P<med::IVideoClipTrackItem> addMissingVideoClipItem(const wxFileName& file, double start,
                                                              double duration) override {
        // Neither onClip nor failingClip applies here, as nothing is analysed. The item isn't
        // marked missing yet; that takes a separate setMissing call.
        record("missing video " + utf8(file.GetFullPath()) + " " + std::to_string(start) + " " +
               std::to_string(duration));
        auto item = newItem('v');
        item->file = file;
        item->start = start;
        item->duration = duration;
        return item;
    }
    peru::P<med::ISubtitleTrackItem> addSubtitleItem(graphics::CGraphicElement* element, double position,
                                                     double duration) override {
        // The word "one" keeps this overload apart from the list version, which records "subtitle
        // 1" for a list of one element.
        record("subtitle one " + std::to_string(position) + " " + std::to_string(duration));
        auto item = newSubtitle(position, duration);
        item->singleElement = true;
        item->document->add(element);
        return item;
    }
    peru::P<med::ISubtitleTrackItem> addSubtitleItem(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                                     double position, double duration) override {
        record("subtitle " + std::to_string(elements.size()) + " " + std::to_string(position) + " " +
               std::to_string(duration));
        auto item = newSubtitle(position, duration);
        for (const auto& element : elements) item->document->add(element.get());
        return item;
    }

    // As the slideshow's time line hands its items to a writer.
    void writeTracks(med::ITracklistWriter& writer) const {
        for (const auto& item : items) {
            // The items go out in list order, which decides the running index each one gets from
            // the writer. A missing item without an element passes null on.
            if (item->kind == 'p' && item->missing)
                writer.writeMissingPicture(item->file, 0.0, item->duration, item->rotation, item->stored.get());
            else if (item->kind == 'p')
                writer.writePicture(item->file, 0.0, item->duration, item->rotation, nullptr);
            // The clip's in-point goes in as startOffset, while the start on the time line is
            // always 0.0. A test that needs real start times has to call the writer itself.
            if (item->kind == 'v' && item->missing)
                writer.writeMissingVideo(item->file, item->cuts, 0.0, item->start, item->duration, item->stored.get());
            else if (item->kind == 'v')
                writer.writeVideo(item->file, item->cuts, 0.0, item->start, item->duration, 0.0, true, nullptr);
            if (item->kind == 's')
                writer.writeSubtitle(item->specialUse, item->document.get(), item->position, item->duration,
                                     item->fade);
        }
    }

    void record(const std::string& call) {
        calls.push_back(call);
        // Calls from another thread are counted here, so a test can tell where the load reached
        // the time line. There is no lock, so two threads must not record at the same time.
        if (!wxIsMainThread()) ++workerCalls;
    }

    std::vector<std::string> calls;
    std::vector<peru::P<SItem>> items;
    std::string failingClip;
    std::function<void(reelforge::IDecoderProgress*)> onClip;
    int workerCalls = 0;

private:
    peru::P<SItem> newItem(char kind) {
        auto item = peru::makeObject<SItem>(*this);
        item->kind = kind;
        // Added before the caller fills it in. List and caller hold the same object, so fields set
        // afterwards show in items too.
        items.push_back(item);
        return item;
    }
    peru::P<SItem> newSubtitle(double position, double duration) {
        auto item = newItem('s');
        item->position = position;
        item->duration = duration;
        // Each subtitle gets a new document, to which the caller then adds its elements.
        item->document = graphics::newGraphicDocument();
        return item;
    }
};

// Records what the window is told and whether that happened on the main
// thread.
class CFakeDecoderProgress : public peru::CObject, public reelforge::IDecoderProgress {
public:
    void nextDecoder() override { record("next"); }
    void finished() override { record("finished"); }
    int32_t tryingDecoder(int32_t phase, const char* decoderName, const char* streamName) override {
        // Both names are appended to a std::string and must not be null. The call is recorded even
        // when the answer is to abort.
        record("trying " + std::to_string(phase) + " " + decoderName + " " + streamName);
        return abort ? 1 : 0;
    }
    void record(const std::string& call) {
        calls.push_back(call);
        if (!wxIsMainThread()) ++offMainThread;
    }
    std::vector<std::string> calls;
    int offMainThread = 0;
    // While set, tryingDecoder answers 1 instead of 0; a test can change it at any point, for
    // instance from onClip.
    bool abort = false;
};

class CFakeStatus : public med::IProjectStatusWindow {
public:
    void setProgress(int step, int count) override {
        // Step 2 of 5 is kept as "2/5".
        steps.push_back(std::to_string(step) + "/" + std::to_string(count));
        if (!wxIsMainThread()) ++offMainThread;
    }
    // A borrowed pointer: the status object keeps the listener alive. Whoever needs it longer has
    // to hold a reference, as SItem::progress does.
    reelforge::IDecoderProgress* getDecoderProgress() override { return decoders.get(); }
    std::vector<std::string> steps;
    int offMainThread = 0;
    peru::P<CFakeDecoderProgress> decoders = peru::makeObject<CFakeDecoderProgress>();
};

// Answers every modal dialog with OK and keeps what message boxes showed.
class CMessageBoxes : public wxModalDialogHook {
public:
    struct SBox {
        wxString title, message;
        long style;
        bool mainThread;
    };
    // The hook works from construction to destruction, so this object has to exist before the
    // first dialog may open.
    CMessageBoxes() { Register(); }
    ~CMessageBoxes() override { Unregister(); }
    std::vector<SBox> boxes;

protected:
    int Enter(wxDialog* dialog) override {
        // Other dialogs are answered as well but leave no entry, so an empty list means no message
        // box, not no dialog.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            boxes.push_back({box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle(), wxIsMainThread()});
        // Any value but wxID_NONE makes ShowModal return it at once without showing the dialog, so
        // a test never waits for a click.
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// The services object with a fake engine binding and a log of its own.
class CProjectTest : public CServicesTest {
protected:
    void SetUp() override {
        CServicesTest::SetUp();
        m_pMediaInfo = peru::makeObject<CFakeMediaInfo>();
        // Set before the services are made, so a binding requested from then on is the fake. The
        // lambda holds its own reference, which keeps the fake alive as long as the hook is set.
        med::CRivazAdozezApp::hooks().makeReelforgeHandler = [media = m_pMediaInfo] {
            return peru::P<peru::IBase>(static_cast<peru::IBase*>(media.get()));
        };
        m_pServices = makeServices();
        m_pServices->setLogManager(med::createLogManager(wx(logPath()), "1.0", "vistalume"));
        m_pMusic = peru::makeObject<med::CMusicManager>(m_pServices.get());
        m_pDurations = peru::makeObject<med::CSlideDuration>();
    }
    void TearDown() override {
        // The music manager was built on the services and is released before them; the base
        // fixture tears down last.
        m_pMusic = nullptr;
        m_pServices = nullptr;
        CServicesTest::TearDown();
    }
    std::string logPath() const { return m_tmp / "med.log"; }

    peru::P<CFakeMediaInfo> m_pMediaInfo;
    peru::P<med::CRivazAdozezApp> m_pServices;
    peru::P<med::CMusicManager> m_pMusic;
    peru::P<med::CSlideDuration> m_pDurations;
};

}  // namespace vltest
