// What the thumbnail worker's and the track items' tests share: the process's
// services object over the built engine with a log of the test's own, pictures
// made with convert and clips made with ffmpeg whose frames' colours are known,
// and an event target that records what the worker posts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/colour.h>

#include "appbase/tests/ScreenSupport.h"

#include "base/object/Cast.h"
#include "editor/shell/Error.h"
#include "editor/shell/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "editor/plugins/tests/TimelineTestSupport.h"
#include "editor/media/PlexoVideoManager.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/tests/PictureFiles.h"
#include "editor/media/tests/VideoTestSupport.h"

namespace trackitems_test {

inline std::string logPath() { return (timeline_test::home() / "track-items.log"); }

// The process's services object, as the program has it: the built engine, a
// reader registry and a log of the test's own.
class CEngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        med::CRivazAdozezApp::hooks().makeReelforgeHandler = []() -> peru::P<peru::IBase> {
            return peru::makeObject<med::CReelforgeHandler>(videotest::kEngine);
        };
        med::CRivazAdozezApp::hooks().makeVideoManager = []() -> peru::P<peru::IBase> {
            return peru::makeObject<med::CPlexoVideoManager>();
        };
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        engine = peru::tryCast<med::CReelforgeHandler>(services->getReelforgeHandler());
        ASSERT_TRUE(engine);
        services->setDecodeInfoStore(engine->createDecodeInfoStore());
        services->setLogManager(med::createLogManager(wxString::FromUTF8(logPath().c_str()), "1.0", "med.log"));
    }
    void TearDown() override {
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        if (engine) engine->releaseDecodeInfoStore(services->getDecodeInfoStore());
        services->setDecodeInfoStore(nullptr);
        engine.reset();
    }
    static peru::P<med::CReelforgeHandler> engine;
};
inline peru::P<med::CReelforgeHandler> CEngineEnvironment::engine;
inline auto* const g_engine = ::testing::AddGlobalTestEnvironment(new CEngineEnvironment);

// 5 s of 640 x 360 at 25 fps with a tone: red, green, blue, yellow, white,
// one second each.
inline std::string colourClip() {
    return videotest::clip("clip.mp4",
                           "-f lavfi -i color=c=red:s=640x360:r=25:d=1 -f lavfi -i color=c=lime:s=640x360:r=25:d=1 "
                           "-f lavfi -i color=c=blue:s=640x360:r=25:d=1 -f lavfi -i color=c=yellow:s=640x360:r=25:d=1 "
                           "-f lavfi -i color=c=white:s=640x360:r=25:d=1 -f lavfi -i sine=frequency=440:duration=5 "
                           "-filter_complex '[0][1][2][3][4]concat=n=5:v=1:a=0[v]' -map '[v]' -map 5 "
                           "-c:v mpeg4 -q:v 2 -c:a aac -shortest");
}
inline const std::vector<wxColour>& clipColours() {
    static const std::vector<wxColour> colours = {wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(0, 0, 255),
                                                  wxColour(255, 255, 0), wxColour(255, 255, 255)};
    return colours;
}

// 400 x 300 of one colour, with a recording date when one is given.
inline std::string picture(const std::string& name, const std::string& colour, const std::string& date = "") {
    return picturetest::CPictures::get().make(name, "-size 400x300 xc:" + colour + " -quality 95",
                                              date.empty() ? "" : "'-IFD0:ModifyDate=" + date + "'");
}

inline wxFileName fileName(const std::string& path) { return wxFileName(wxString::FromUTF8(path.c_str())); }

inline bool near(const wxColour& a, const wxColour& b, int tolerance) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// A transition plug-in with an icon and nothing else.
class CTestTransition : public med::CPluginItem {
public:
    explicit CTestTransition(const wxImage& icon) { m_pIcon = std::make_unique<wxBitmap>(icon); }
    bool loadDescription(const wxString&) override { return true; }
};

// What reached the time line, in order; thumbnails are handed to their item
// as the time line does.
class CRecordingTarget : public wxEvtHandler {
public:
    struct SThumbnail {
        peru::P<med::CTrackListBoxVideoItem> item;
        double time;
        wxSize size;
        wxColour centre;
        wxDateTime date;
    };
    bool ProcessEvent(wxEvent& event) override {
        if (auto* thumbnails = dynamic_cast<med::CTrackListBoxItemResolverCommandEvent*>(&event)) {
            EXPECT_EQ(event.GetId(), 6356);
            for (int i = 0; i < thumbnails->getCount(); ++i) {
                const wxImage* image = thumbnails->getImage(i);
                SThumbnail t{thumbnails->getItem(), thumbnails->getTime(i), image ? image->GetSize() : wxSize(),
                             wxColour(), thumbnails->getDate()};
                if (image && image->IsOk())
                    t.centre = wxColour(image->GetRed(image->GetWidth() / 2, image->GetHeight() / 2),
                                        image->GetGreen(image->GetWidth() / 2, image->GetHeight() / 2),
                                        image->GetBlue(image->GetWidth() / 2, image->GetHeight() / 2));
                received.push_back(t);
            }
            ids.push_back(6356);
            if (forward) thumbnails->getItem()->onThumbnailsResolved(*thumbnails);
            if (onThumbnail) onThumbnail(*thumbnails);
            return true;
        }
        if (auto* failed = dynamic_cast<med::CTrackListBoxPictureFailedEvent*>(&event)) {
            EXPECT_EQ(event.GetId(), 6363);
            EXPECT_EQ(event.GetEventType(), wxEVT_NULL);
            ids.push_back(6363);
            failedItems.push_back(failed->getItem());
            return true;
        }
        if (event.GetId() == 6364) {
            ids.push_back(6364);
            ++finished;
            return true;
        }
        return wxEvtHandler::ProcessEvent(event);
    }
    int count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    // Until the worker's run has ended (its 6364 arrived) count times.
    bool waitForRuns(int runs = 1) {
        return vltest::pumpEventsUntil([&] { return finished >= runs; }, 60000);
    }

    std::vector<int> ids;
    std::vector<SThumbnail> received;
    std::vector<peru::P<med::CTrackListBoxPictureItem>> failedItems;
    int finished = 0;
    bool forward = true;
    std::function<void(med::CTrackListBoxItemResolverCommandEvent&)> onThumbnail;
};

}  // namespace trackitems_test
