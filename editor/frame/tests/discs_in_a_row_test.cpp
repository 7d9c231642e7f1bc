// Discs produced one after another in one editor process, as the produce command makes
// them: the encode wizard answered page by page, the engine authoring a tiny project, the
// burner erasing and writing a rewritable pseudo-drive. Memory stays flat from the first
// discs to the last, and each disc leaves nothing behind in $TMPDIR: the folder holds what
// it held before the first disc (the services' own folder with the log and the last job's
// copy). The program starts as the editor's main() does, with its heap settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "base/tests/ResidentMemory.h"
#include "base/util/HeapSettings.h"
#include "editor/frame/FrameProduce.h"
#include "editor/frame/tests/MainFrameFixture.h"
#include "editor/shell/Factories.h"
#include "editor/production/EncodeWizard.h"
#include "editor/production/ProductionServices.h"
#include "editor/production/ReelforgeEncodeStatusDialog.h"
#include "editor/production/profile/MediaFormats.h"

namespace {

using dialogtest::home;
using mainframetest::picture;

// The pseudo-drive's file: the disc itself, not something left behind.
std::string discImage() { return home() / "drive/disc.iso"; }

const bool g_production = [] {
    // As the program's main() starts.
    peru::keepLargeBlocksInHeap();
    std::filesystem::create_directories(home() / "drive");
    // Only the test's own rewritable pseudo-drive, never the machine's.
    ::setenv("VISTALUME_BURN_SCAN", "0", 1);
    ::setenv("VISTALUME_BURN_DRIVES", ("stdio:" + discImage() + ",medium=5").c_str(), 1);
    med::installProductionServices();
    med::CRivazAdozezApp::hooks().loadMediaFormats = [](const wxString&) -> peru::P<peru::IBase> {
        return med::profile::loadMediaFormats(wxString::FromUTF8(SHIPPED_PROFILES));
    };
    return true;
}();

// Every path below the folder but the disc's.
std::set<std::string> temporaryFiles() {
    std::set<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(::getenv("TMPDIR"), ec))
        if (entry.path() != discImage()) paths.insert(entry.path().string());
    return paths;
}

std::string listed(const std::set<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += "\n  " + path;
    return text;
}

// Samples the resident size every 20 ms into the part of the disc being made.
class CSampler {
public:
    explicit CSampler(int discs) : peaks(discs), m_nDiscs(discs) {
        m_thread = std::thread([this] {
            while (!m_bStop.load()) {
                peaks.sample(m_nDisc.load(), m_nDiscs);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~CSampler() { stop(); }
    void setDisc(int disc) { m_nDisc.store(disc); }
    void stop() {
        m_bStop.store(true);
        if (m_thread.joinable()) m_thread.join();
    }
    // Read once stopped.
    peru_test::CResidentPeaks peaks;

private:
    int m_nDiscs;
    std::atomic<int> m_nDisc{0};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

class DiscsInARow : public mainframetest::CMainFrameTest {
protected:
    static void SetUpTestSuite() {
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        services->setLogManager(med::createLogManager(wxString::FromUTF8(home() / "produce.log"), "1.0", "med.log"));
        services->loadEncodingProfiles();
    }

    void SetUp() override {
        mainframetest::CMainFrameTest::SetUp();
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        services->setLastSelectedFormat(med::CEncodeWizard::kDiscChoice);
        services->setLastSelectedProfile("");
        services->setLastDriveIndex(0);
        services->setLastDiscTitle("");
        services->setLastAddMenuState(false);
        med::SProduceHooks& hooks = med::produceHooks();
        hooks = med::SProduceHooks();
        hooks.runDiscDialog = [this, real = hooks.runDiscDialog](med::CReelforgeEncodeStatusDialog& dialog, int drive,
                                                                 double speed, const wxString& job,
                                                                 const wxString& title, bool addMenu) {
            ++m_nRuns;
            m_bWritten = real(dialog, drive, speed, job, title, addMenu);
            return m_bWritten;
        };
    }
    void TearDown() override {
        med::produceHooks() = med::SProduceHooks();
        mainframetest::CMainFrameTest::TearDown();
    }

    static wxString pageKey(med::CEncodeWizard* wizard) {
        auto* page = dynamic_cast<med::CEncodeWizard::CEncodeWizardPage*>(wizard->GetCurrentPage());
        return page ? page->getKey() : wxString("none");
    }

    // The wizard's disc road to its last page, the title and the menu choice made there, and
    // Finish.
    static void answerWizard(med::CEncodeWizard* wizard, const wxString& title, bool menu) {
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return wizard->IsShown() && pageKey(wizard) != "none"; }));
        for (const char* page : {med::CEncodeWizard::kNormPage, med::CEncodeWizard::kBurnerPage,
                                     med::CEncodeWizard::kDiscTitlePage}) {
            vltest::click(wizard->getNextButton());
            vltest::pumpEvents(20);
            ASSERT_TRUE(vltest::pumpEventsUntil([&] { return pageKey(wizard) == page; })) << pageKey(wizard);
        }
        dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("DisclabelEdit")))->SetValue(title);
        dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("AddMenuCheckbox")))->SetValue(menu);
        vltest::click(wizard->getNextButton());
        vltest::pumpEvents(20);
    }

    // One produce command on the disc road; the status window is closed at its end.
    void produceDisc(mainframetest::CTestFrame* frame, const wxString& title, bool menu) {
        m_nRuns = 0;
        m_bWritten = false;
        dialogtest::CDialogScript script([&](wxDialog* dialog) {
            if (auto* wizard = dynamic_cast<med::CEncodeWizard*>(dialog)) {
                answerWizard(wizard, title, menu);
                if (wizard->IsModal()) {
                    ADD_FAILURE() << "the wizard stayed on " << pageKey(wizard);
                    wizard->EndModal(wxID_CANCEL);
                }
            } else if (dynamic_cast<med::CReelforgeEncodeStatusDialog*>(dialog)) {
                vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("AbortButton"))));
            } else {
                ADD_FAILURE() << "an unexpected dialog " << dialog->GetTitle();
                dialog->EndModal(wxID_CANCEL);
            }
        });
        command(frame, wxEVT_BUTTON, XRCID("RivazAdozezFooterPanel_EncodeButton"));
        vltest::pumpEvents(20);
        for (const auto& box : script.boxes) ADD_FAILURE() << box.caption << ": " << box.message;
    }

    int m_nRuns = 0;
    bool m_bWritten = false;
};

TEST_F(DiscsInARow, MemoryStaysFlatAndNoDiscLeavesAnythingInTheTemporaryFolder) {
    constexpr int kDiscs = 20;
    mainframetest::CTestFrame* frame = makeFrame();
    med::CSlideDuration* durations = frame->getSlideDuration();
    durations->setAutoMode(false);
    durations->setPictureDuration(2.0);
    durations->setTransitionDuration(0.5);
    addPictures(frame, {picture("row-red", *wxRED), picture("row-blue", *wxBLUE)}, 2.0);
    // The autosave would add its file along the way.
    frame->getAutosaveTimer()->Stop();
    // Every job written leaves its copy, "reelforge.log", beside the services' log: the
    // preview's job has left it before the first disc.
    frame->getJobXml();
    vltest::pumpEvents(200);

    const std::set<std::string> before = temporaryFiles();
    CSampler sampler(kDiscs);
    for (int disc = 0; disc < kDiscs; ++disc) {
        SCOPED_TRACE(disc);
        sampler.setDisc(disc);
        // Every other disc with the theme's menu.
        produceDisc(frame, "ROW" + std::to_string(disc), disc % 2 == 1);
        frame->getAutosaveTimer()->Stop();
        EXPECT_EQ(m_nRuns, 1);
        EXPECT_TRUE(m_bWritten);
        const std::set<std::string> after = temporaryFiles();
        std::set<std::string> added, gone;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(added, added.end()));
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                            std::inserter(gone, gone.end()));
        EXPECT_TRUE(added.empty()) << "left behind:" << listed(added);
        EXPECT_TRUE(gone.empty()) << "gone:" << listed(gone);
        if (HasFailure()) break;
    }
    sampler.stop();
    const std::string volume = vltest::commandOutput("isoinfo -d -i '" + discImage() + "'");
    EXPECT_NE(volume.find("Volume id: ROW" + std::to_string(kDiscs - 1)), std::string::npos) << volume;
    EXPECT_TRUE(sampler.peaks.complete());
    if (peru_test::kResidentSizeIsOurs) {
        EXPECT_TRUE(sampler.peaks.flat(10.0)) << "first fifth " << sampler.peaks.firstFifth() << " kB, last fifth "
                                              << sampler.peaks.lastFifth() << " kB; every disc's: " << sampler.peaks.listed();
    }
    std::printf("%d discs; resident peak: first fifth %lld kB, last fifth %lld kB; every disc's: %s\n", kDiscs,
                static_cast<long long>(sampler.peaks.firstFifth()),
                static_cast<long long>(sampler.peaks.lastFifth()), sampler.peaks.listed().c_str());
}

}  // namespace
