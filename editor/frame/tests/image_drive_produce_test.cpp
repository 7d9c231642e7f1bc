// A DVD produced without any burner, as the produce command makes it: no
// real or pseudo-drive, so the encode wizard offers the image drive, asks for
// the image file (the saved project's name proposed), and the engine's tiny
// disc lands in that file, which isoinfo and lsdvd read as a DVD-Video whose
// volume id is the title in d-characters; then the folder drive, asked for
// its folder and for leave to replace a DVD already there. The status window
// names each step, says where the DVD went and opens its folder through a
// fake xdg-open. Built beside the editor's data; an Xvfb of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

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

// The fake opener writes what it was asked to open here.
std::string openedPath() { return home() / "opened.txt"; }

// The initialiser of this constant runs before main, so the environment, the fake opener and the
// factories are in place before a test starts. The value itself is only there to make the lambda
// run.
const bool g_production = [] {
    // No burner at all: the machine's drives are not scanned and no pseudo-drive is named.
    ::setenv("VISTALUME_BURN_SCAN", "0", 1);
    ::unsetenv("VISTALUME_BURN_DRIVES");
    mainframetest::putRecordingOpenerOnPath(home() / "bin", openedPath());
    med::installProductionServices();
    // The path passed in is ignored and the profiles are read from the location the build
    // supplies.
    med::CRivazAdozezApp::hooks().loadMediaFormats = [](const wxString&) -> peru::P<peru::IBase> {
        return med::profile::loadMediaFormats(wxString::FromUTF8(SHIPPED_PROFILES));
    };
    return true;
}();

wxString pageKey(med::CEncodeWizard* wizard) {
    auto* page = dynamic_cast<med::CEncodeWizard::CEncodeWizardPage*>(wizard->GetCurrentPage());
    // A missing page or one of another class gives "none", so comparing with a page key simply
    // fails and the caller needs no null check.
    return page ? page->getKey() : wxString("none");
}

// Each test starts from the same remembered choices, as the wizard's last format, profile, drive,
// title and menu state live in the application object and would carry over from an earlier run.
class ImageDriveProduce : public mainframetest::CMainFrameTest {
protected:
    void SetUp() override {
        mainframetest::CMainFrameTest::SetUp();
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        services->setLogManager(med::createLogManager(wxString::FromUTF8(home() / "produce.log"), "1.0", "med.log"));
        services->loadEncodingProfiles();
        services->setLastSelectedFormat(med::CEncodeWizard::kDiscChoice);
        services->setLastSelectedProfile("");
        services->setLastDriveIndex(0);
        services->setLastDiscTitle("");
        services->setLastAddMenuState(false);
        med::produceHooks() = med::SProduceHooks();
    }
    void TearDown() override {
        // The prompts installed by the test capture its local variables by reference, so they must
        // be gone before anything could call them after the test has returned.
        med::CRivazAdozezApp::hooks().promptSaveFile = nullptr;
        med::CRivazAdozezApp::hooks().promptFolder = nullptr;
        med::produceHooks() = med::SProduceHooks();
        mainframetest::CMainFrameTest::TearDown();
    }
};

TEST_F(ImageDriveProduce, WithoutABurnerTheDiscBecomesAnImageFileOrAFolderThatPlayersRead) {
    const std::string out = home() / "out", image = out + "/Holiday 2026.iso";
    std::filesystem::create_directories(out);
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    services->setLastEncodedFileSaveDir(wxFileName::DirName(wxString::FromUTF8(out.c_str())));

    mainframetest::CTestFrame* frame = makeFrame();
    med::CSlideDuration* durations = frame->getSlideDuration();
    durations->setAutoMode(false);
    durations->setPictureDuration(1.0);
    durations->setTransitionDuration(0.5);
    addPictures(frame, {picture("image-red", *wxRED), picture("image-blue", *wxBLUE)}, 1.0);
    // The test pumps events for a long time, and the autosave must not fire in between.
    frame->getAutosaveTimer()->Stop();
    // The saved name matters: the image prompt is expected to propose it with another extension,
    // "Holiday 2026.iso" from "Holiday 2026.sedprj".
    frame->saveProjectFile(wxFileName(wxString::FromUTF8((home() / "Holiday 2026.sedprj").c_str())));

    std::vector<wxString> proposed, folderStarts;
    std::vector<std::string> folders;
    med::CRivazAdozezApp::hooks().promptSaveFile = [&](wxWindow*, const wxString&, const wxString& name,
                                                       const wxString&) {
        proposed.push_back(name);
        // The proposed name is accepted in the out folder, which gives exactly the path in image
        // as long as the proposal is right.
        return wxString::FromUTF8(out.c_str()) + "/" + name;
    };
    med::CRivazAdozezApp::hooks().promptFolder = [&](wxWindow*, const wxString&, const wxString& start) {
        folderStarts.push_back(start);
        // With no answer queued the prompt returns an empty string. Otherwise each call uses up
        // one folder, so the queue's order is the order of the answers.
        if (folders.empty()) return wxString();
        const std::string next = folders.front();
        folders.erase(folders.begin());
        return wxString::FromUTF8(next.c_str());
    };
    bool written = false;
    med::SProduceHooks& hooks = med::produceHooks();
    // The capture copies the existing runner before the assignment replaces it. Calling
    // hooks.runDiscDialog inside the lambda instead would call the lambda itself without end.
    hooks.runDiscDialog = [&, real = hooks.runDiscDialog](med::CReelforgeEncodeStatusDialog& dialog, int drive,
                                                          double speed, const wxString& job, const wxString& title,
                                                          bool addMenu) {
        written = real(dialog, drive, speed, job, title, addMenu);
        return written;
    };
    // Each run: the drive to pick on the burner page (-1: the one shown), the
    // drives listed, and the status window's last words.
    int pickDrive = -1;
    std::vector<wxString> drives;
    wxString result, where;
    bool openShown = false;
    // The script is called for each dialog that opens and tells them apart by class: the wizard is
    // walked through, the status window is read and closed, anything else is a failure.
    dialogtest::CDialogScript script([&](wxDialog* dialog) {
        if (auto* wizard = dynamic_cast<med::CEncodeWizard*>(dialog)) {
            for (const char* page : {med::CEncodeWizard::kNormPage, med::CEncodeWizard::kBurnerPage,
                                     med::CEncodeWizard::kDiscTitlePage}) {
                vltest::click(wizard->getNextButton());
                vltest::pumpEvents(20);
                // A page that does not appear ends the walk. The wizard is then still modal, and
                // the check further down reports the page it stopped on.
                if (!vltest::pumpEventsUntil([&] { return pageKey(wizard) == page; })) break;
                // Turning one side into a std::string compares the text; two plain character
                // pointers would be compared by address.
                if (page == std::string(med::CEncodeWizard::kBurnerPage)) {
                    auto* combo = dynamic_cast<wxComboBox*>(wizard->FindWindow(XRCID("DriveCombo")));
                    // The list is read anew in each run, so drives holds what the latest wizard
                    // offered.
                    drives.clear();
                    for (unsigned i = 0; combo && i < combo->GetCount(); ++i) drives.push_back(combo->GetString(i));
                    if (combo && pickDrive >= 0) {
                        // As the list does when the user picks an entry.
                        combo->SetSelection(pickDrive);
                        // SetSelection changes the combo box without sending an event, so the
                        // wizard would not notice the choice unless one is sent by hand.
                        wxCommandEvent picked(wxEVT_COMBOBOX, combo->GetId());
                        picked.SetInt(pickDrive);
                        picked.SetEventObject(combo);
                        combo->GetEventHandler()->ProcessEvent(picked);
                        vltest::pumpEvents(50);
                    }
                }
            }
            if (pageKey(wizard) == med::CEncodeWizard::kDiscTitlePage) {
                dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("DisclabelEdit")))->SetValue("Holiday 2026");
                dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("AddMenuCheckbox")))->SetValue(false);
                vltest::click(wizard->getNextButton());
                vltest::pumpEvents(20);
            }
            // A wizard still open here would keep its modal loop, and with it the test, waiting
            // for good, so the failure is recorded and the dialog cancelled.
            if (wizard->IsModal()) {
                ADD_FAILURE() << "the wizard stayed on " << pageKey(wizard);
                wizard->EndModal(wxID_CANCEL);
            }
        } else if (dynamic_cast<med::CReelforgeEncodeStatusDialog*>(dialog)) {
            // Shown modal only once the run is over.
            result = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("MessageLabel")))->GetLabel();
            auto* label = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("ResultLabel")));
            where = label && label->IsShown() ? label->GetLabel() : wxString();
            auto* open = dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("OpenFolderButton")));
            openShown = open && open->IsShown();
            // The folder button is pressed first, because the button after it closes the window.
            if (open) vltest::click(open);
            vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("AbortButton"))));
        } else {
            ADD_FAILURE() << "an unexpected dialog " << dialog->GetTitle();
            dialog->EndModal(wxID_CANCEL);
        }
    });
    // Message boxes are answered with No, which decides the second run: the question about
    // replacing a DVD folder is declined.
    script.boxAnswer = wxID_NO;
    const auto produce = [&] {
        // The opener's file from an earlier run is removed, otherwise opened() would find it at
        // once and return the old path.
        std::filesystem::remove(openedPath());
        written = false;
        result = where = wxString();
        openShown = false;
        command(frame, wxEVT_BUTTON, XRCID("RivazAdozezFooterPanel_EncodeButton"));
        vltest::pumpEvents(20);
    };
    const auto opened = [] {
        // The opener is a separate process, so its file may appear only after the click has
        // returned. If it never does, the result is empty and the comparison fails.
        vltest::pumpEventsUntil([] { return std::filesystem::exists(openedPath()); }, 10000);
        return std::filesystem::exists(openedPath()) ? vltest::readFile(openedPath()) : std::string();
    };

    produce();
    // No message box is expected in the image run, so any that came up is reported with its text.
    for (const auto& box : script.boxes) ADD_FAILURE() << box.caption << ": " << box.message;
    // The image file comes first and is the entry shown, which is why the first run can leave
    // pickDrive at -1.
    EXPECT_EQ(drives, (std::vector<wxString>{"Image file (ISO)", "Folder (VIDEO_TS)"}));
    EXPECT_EQ(proposed, std::vector<wxString>{"Holiday 2026.iso"}) << "asked once, after the project";
    EXPECT_TRUE(written);
    EXPECT_EQ(result, "image file written");
    EXPECT_EQ(where, "Saved as " + wxString::FromUTF8(image.c_str()));
    EXPECT_TRUE(openShown);
    EXPECT_EQ(opened(), out) << "the image file's folder is opened";
    ASSERT_TRUE(std::filesystem::is_regular_file(image));
    // An ISO 9660 image is made of 2048-byte sectors, so a remainder would mean a truncated file.
    EXPECT_EQ(std::filesystem::file_size(image) % 2048, 0u);
    // The path contains a space, so the shell needs it in quotes.
    const std::string quoted = "'" + image + "'";
    const std::string volume = vltest::commandOutput("isoinfo -d -i " + quoted);
    // The title "Holiday 2026" is upper-cased and its space becomes an underscore, as d-characters
    // allow only capitals, digits and underscores. The line break in the pattern ensures nothing
    // follows the name.
    EXPECT_NE(volume.find("Volume id: HOLIDAY_2026\n"), std::string::npos) << volume;
    const std::string files = vltest::commandOutput("isoinfo -f -i " + quoted);
    EXPECT_NE(files.find("/VIDEO_TS/VIDEO_TS.IFO"), std::string::npos) << files;
    EXPECT_NE(files.find("/VIDEO_TS/VTS_01_1.VOB"), std::string::npos) << files;
    const std::string titles = vltest::commandOutput("lsdvd " + quoted + " 2>&1");
    // The pattern leaves the last digit open: two pictures of about a second each give a title
    // under ten seconds, whatever the exact rounding.
    EXPECT_NE(titles.find("Title: 01, Length: 00:00:0"), std::string::npos) << titles;
    EXPECT_EQ(services->getLastEncodedFileSaveDir().GetPath(), wxString::FromUTF8(out.c_str()));

    // Then the folder drive: asked for, also after the image run; a folder
    // holding a DVD is replaced only on Yes, so No asks again.
    const std::string earlier = home() / "earlier", dvd = home() / "dvd";
    std::filesystem::create_directories(earlier + "/VIDEO_TS");
    // A marker text stands in for a real DVD, so the check at the end can tell whether the folder
    // was touched.
    vltest::writeFile(earlier + "/VIDEO_TS/VIDEO_TS.IFO", "earlier DVD");
    // The first answer leads to the replace question, which is declined, and the second prompt
    // then gets the free folder.
    folders = {earlier, dvd};
    // Index 1 is the "Folder (VIDEO_TS)" entry in the list checked above.
    pickDrive = 1;
    script.boxes.clear();
    produce();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Replace DVD folder");
    EXPECT_EQ(script.boxes[0].message, "The folder \"" + wxString::FromUTF8(earlier.c_str()) +
                                           "\" already holds a DVD's VIDEO_TS folder. Do you want to replace it?");
    // The first prompt starts in the last save folder, the second in the folder just refused.
    // Exactly two entries over both runs also shows that the image run never asked for a folder.
    EXPECT_EQ(folderStarts, (std::vector<wxString>{wxString::FromUTF8(out.c_str()), wxString::FromUTF8(earlier.c_str())}));
    EXPECT_TRUE(written);
    EXPECT_EQ(result, "VIDEO_TS folder written");
    EXPECT_EQ(where, "Saved in " + wxString::FromUTF8(dvd.c_str()) + "/VIDEO_TS");
    EXPECT_TRUE(openShown);
    // The label names the VIDEO_TS folder, but the folder opened is the chosen one above it.
    EXPECT_EQ(opened(), dvd);
    EXPECT_NE(vltest::commandOutput("lsdvd '" + dvd + "' 2>&1").find("Title: 01, Length: 00:00:0"), std::string::npos);
    EXPECT_EQ(vltest::readFile(earlier + "/VIDEO_TS/VIDEO_TS.IFO"), "earlier DVD");
    // Neither the folder the prompt started in nor the test's home may receive a disc, since
    // neither was given as an answer.
    for (const std::string& folder : {out, home().path()})
        EXPECT_FALSE(std::filesystem::exists(folder + "/VIDEO_TS")) << "nothing written where nobody chose: " << folder;
}

}  // namespace
