// The main window's choice of a first project on the test program's Xvfb:
// the offered autosave declined or too old, the new-project wizard's two
// results and its cancel from the menu and at start-up, a damaged project
// chosen in the wizard, the player's aspect after a load, and the question
// before a changed project is replaced.
#include <wx/radiobut.h>

#include <cstdlib>

#include "editor/frame/NewProjectWizard.h"
#include "editor/frame/tests/MainFrameFixture.h"

namespace {

using dialogtest::CDialogScript;
using med::CNewProjectWizard;
using namespace mainframetest;

// What the wizard is told to do once it shows.
enum class EWizard { kNewWidescreen, kNewNormal, kOpen, kClose };

// Fixture for opening and replacing projects. A test prepares the autosave file and the file
// chooser, makes a frame, then keeps the result of script() alive while it calls the frame; the
// script's callback reports into m_nWizards and m_pages, and the message boxes are read from the
// script itself.
class CStartProjectTest : public CMainFrameTest {
protected:
    // The services pointer is set before autosave() is called, which reads the path from it. A
    // file left at that path could be offered to a test that expects no question.
    void SetUp() override {
        CMainFrameTest::SetUp();
        m_pServices = med::CRivazAdozezApp::getInstance();
        wxRemoveFile(autosave());
    }
    // The removal follows the base class's teardown, so an autosave written during it goes as
    // well. The hook is cleared because it can hold references to a test's locals, as the one in
    // the command-line test does.
    void TearDown() override {
        CMainFrameTest::TearDown();
        wxRemoveFile(autosave());
        med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
    }

    wxString autosave() const { return m_pServices->getAutosaveFile().GetFullPath(); }

    // Sets the file's modification time with touch; age is a relative date such as "-6 hours". The
    // path stands between single quotes for the shell, so it must not contain one. A failed ASSERT
    // leaves this helper only, not the calling test.
    void ageAutosave(const char* age) {
        const std::string touch = "touch -d '" + std::string(age) + "' '" + std::string(autosave().utf8_str()) + "'";
        ASSERT_EQ(std::system(touch.c_str()), 0);
    }

    // A saved project of count pictures at path.
    void saveProject(const std::string& path, int count) {
        // The file is written by a real frame, so it has the format the program itself saves. The
        // pictures are named start0, start1 and so on.
        CTestFrame* source = makeFrame();
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) paths.push_back(picture("start" + std::to_string(i), *wxBLUE));
        addPictures(source, paths);
        source->saveProjectFile(wxFileName(wxString::FromUTF8(path)));
        source->Destroy();
        // Destroy leaves the deletion of the frame to the event loop. The wait ends when no
        // top-level window is left, so this helper belongs before the test makes its own frame.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }

    // Drives the wizard as the user would; message boxes are answered with boxAnswer.
    std::unique_ptr<CDialogScript> script(EWizard action, int boxAnswer = wxID_OK) {
        // The callback captures the fixture, so the script must not outlive the test.
        auto made = std::make_unique<CDialogScript>([this, action](wxDialog* dialog) {
            auto* wizard = dynamic_cast<CNewProjectWizard*>(dialog);
            // Dialogs other than the wizard are neither counted nor acted on.
            if (!wizard) return;
            ++m_nWizards;
            // Noted before the first click, so it is the page the wizard opened on and not one the
            // script went to.
            m_pages.push_back(wizard->GetCurrentPage() == wizard->getAspectPage() ? "aspect" : "first");
            switch (action) {
            case EWizard::kNewWidescreen:
            case EWizard::kNewNormal: {
                // At start-up the wizard opens on its first page and needs this click to reach the
                // aspect page; from the menu it is there already.
                if (wizard->GetCurrentPage() != wizard->getAspectPage())
                    vltest::clickId(wizard, CNewProjectWizard::kNewProjectButtonId);
                const char* radio =
                    action == EWizard::kNewWidescreen ? "WidescreenAspectRadio" : "NormalAspectRadio";
                // The choice has to be made before the forward click, which leaves the page with
                // the aspect as it is set then.
                dynamic_cast<wxRadioButton*>(wizard->FindWindow(XRCID(radio)))->SetValue(true);
                vltest::clickId(wizard, wxID_FORWARD);
                break;
            }
            case EWizard::kOpen:
                vltest::clickId(wizard, CNewProjectWizard::kOpenProjectButtonId);
                break;
            case EWizard::kClose:
                // The title bar's close box, which works even where cancel is locked.
                wizard->Close();
                break;
            }
        });
        made->boxAnswer = boxAnswer;
        return made;
    }

    // Replaces the file chooser by a function that returns this one path whatever it is asked. The
    // path is captured by value, so the caller's string may go; the hook stays until it is
    // replaced or TearDown clears it.
    void chooseInOpenDialog(const std::string& path) {
        med::CRivazAdozezApp::hooks().promptOpenFiles = [path](wxWindow*, const wxString&, const wxString&,
                                                               const wxString&, long) {
            wxArrayString chosen;
            chosen.Add(wxString::FromUTF8(path));
            return chosen;
        };
    }

    med::CRivazAdozezApp* m_pServices = nullptr;
    // Counts over the whole test. Tests that run several cases set it back to 0 before each case
    // whose count they check.
    int m_nWizards = 0;
    std::vector<std::string> m_pages;
};

// Together with the next test this fixes the age limit: 5 hours 59 minutes is offered, 6 hours is
// not.
TEST_F(CStartProjectTest, ADeclinedAutosaveIsDeletedAndTheWizardRuns) {
    // The content does not matter here, because the answer is No and the file is deleted.
    vltest::writeFile(std::string(autosave().utf8_str()), "<project/>");
    ageAutosave("-5 hours -59 minutes");
    CTestFrame* frame = makeFrame();
    auto dialogs = script(EWizard::kNewNormal, wxID_NO);
    // These tests call startProject with (true, false) for the start of the program and with
    // (false, true) for the menu.
    EXPECT_TRUE(frame->startProject(true, false));
    // ASSERT and not EXPECT, since the next lines read boxes[0], which an empty list does not
    // have.
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, "Found an autosave file");
    EXPECT_TRUE(dialogs->boxes[0].style & wxYES_NO);
    EXPECT_FALSE(wxFileExists(autosave()));
    EXPECT_EQ(m_nWizards, 1);
    EXPECT_EQ(m_pages, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

TEST_F(CStartProjectTest, AnAutosaveSixHoursOldIsNeitherOfferedNorDeleted) {
    vltest::writeFile(std::string(autosave().utf8_str()), "<project/>");
    ageAutosave("-6 hours");
    CTestFrame* frame = makeFrame();
    // The script would answer Yes to an offer, but the empty box list below shows that none was
    // made.
    auto dialogs = script(EWizard::kNewNormal, wxID_YES);
    EXPECT_TRUE(frame->startProject(true, false));
    EXPECT_TRUE(dialogs->boxes.empty());
    // An autosave too old to offer stays on the disk; only a declined offer deletes it, as the
    // test above shows.
    EXPECT_TRUE(wxFileExists(autosave()));
    EXPECT_EQ(m_nWizards, 1);
}

TEST_F(CStartProjectTest, NewProjectStoresTheChosenAspectAndEmptiesTheProject) {
    struct SCase {
        EWizard action;
        int aspect;
    };
    for (const SCase& c : {SCase{EWizard::kNewWidescreen, 1}, SCase{EWizard::kNewNormal, 2}}) {
        SCOPED_TRACE(c.aspect);
        // The opposite aspect is set first, so the check below cannot pass on a value left from
        // before: the case for 1 starts from 2 and the case for 2 from 1.
        m_pServices->setAspectRatio(c.aspect == 1 ? 2 : 1);
        CTestFrame* frame = makeFrame();
        addPictures(frame, {picture("red", *wxRED)});
        // Only the name is set; no file of that name is written. With the picture and the changed
        // mark it gives the new project something to clear.
        frame->setProjectFile(wxFileName(wxString::FromUTF8(dialogtest::home() / "old.sedprj")));
        frame->markModified();
        auto dialogs = script(c.action);
        // A direct call does not ask about unsaved changes. That question belongs to the menu
        // command, as the cancel test shows.
        EXPECT_TRUE(frame->startProject(false, true));
        EXPECT_EQ(m_pServices->getAspectRatio(), c.aspect);
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), 0);
        EXPECT_FALSE(frame->getProjectFile().IsOk());
        EXPECT_FALSE(frame->isModified());
        frame->Destroy();
        // The next round makes its own frame, so the old one must really be gone and not just
        // marked for deletion.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    // From the menu the wizard starts on its new-project page.
    EXPECT_EQ(m_pages, (std::vector<std::string>{"aspect", "aspect"}));
}

TEST_F(CStartProjectTest, OpenProjectLoadsTheChosenFile) {
    const std::string path = dialogtest::home() / "chosen.sedprj";
    // Saved before the frame under test exists, because saveProject waits until no top-level
    // window is left.
    saveProject(path, 2);
    CTestFrame* frame = makeFrame();
    chooseInOpenDialog(path);
    auto dialogs = script(EWizard::kOpen);
    EXPECT_TRUE(frame->startProject(true, false));
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
    EXPECT_EQ(frame->getProjectFile().GetFullPath(), wxString::FromUTF8(path));
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(CStartProjectTest, CancelledFromTheMenuAnswersFalseAndChangesNothingButAtStartUpTrue) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    frame->markModified();
    const int aspect = m_pServices->getAspectRatio();
    {
        // The answer No is for the question about changes that the menu asks. The enclosing block
        // ends this script before the second one is made.
        auto dialogs = script(EWizard::kClose, wxID_NO);
        EXPECT_FALSE(frame->startProject(false, true));
        EXPECT_TRUE(dialogs->boxes.empty());
        // And through the menu, which asks about the changes first.
        command(frame, wxEVT_MENU, med::CSlideshowRivazAdozezFrame::kNewProjectMenuId);
        // The list still held nothing after the direct call, so the one box comes from the menu
        // command.
        EXPECT_EQ(dialogs->boxes.size(), 1u);
    }
    EXPECT_EQ(m_nWizards, 2);
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
    // "Don't save" followed by a cancelled wizard leaves the project marked as changed; the answer
    // alone does not clear the mark.
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(m_pServices->getAspectRatio(), aspect);

    auto dialogs = script(EWizard::kClose);
    // Closing the wizard at start-up counts as going on with the project as it is, hence true and
    // still two pictures.
    EXPECT_TRUE(frame->startProject(true, false));
    EXPECT_EQ(m_nWizards, 3);
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
}

TEST_F(CStartProjectTest, ADamagedProjectChosenAtStartUpIsShownAndTheProgramGoesOnEmpty) {
    const std::string path = dialogtest::home() / "broken.sedprj";
    // Both elements are left open, so the parser fails at the end of the text.
    vltest::writeFile(path, "<rivazadozez slideshow=\"true\"><tracks>");
    CTestFrame* frame = makeFrame();
    chooseInOpenDialog(path);
    auto dialogs = script(EWizard::kOpen);
    // The program's own start-up step.
    med::startupHooks().openInitialProject(frame);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, "Error");
    EXPECT_NE(dialogs->boxes[0].message.Find("could not read the project xml"), wxNOT_FOUND)
        << dialogs->boxes[0].message;
    // After the error the frame has to be usable: shown, enabled, empty, without a project file
    // and with the autosave timer running.
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 0);
    EXPECT_FALSE(frame->getProjectFile().IsOk());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

// A project named on the command line is opened at start as File > Open opens
// it, without the wizard (an autosave older than the project is not offered);
// one that cannot be read is shown with File > Open's error and leaves the
// empty project.
TEST_F(CStartProjectTest, TheProjectOfTheCommandLineIsOpenedAtStartUp) {
    // The space in the name shows that the path is passed on whole and not split into words.
    const std::string good = dialogtest::home() / "given show.sedprj";
    saveProject(good, 2);
    const std::string damaged = dialogtest::home() / "given broken.sedprj";
    vltest::writeFile(damaged, "<rivazadozez slideshow=\"true\"><tracks>");
    struct SCase {
        std::string path;
        int pictures;
    } const cases[] = {{good, 2}, {damaged, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        // This autosave cannot be read. If it were wrongly offered, the answer Yes below would
        // open it and add boxes to the list, so the counts would show it. One hour old, it is
        // older than the projects written just before.
        vltest::writeFile(std::string(autosave().utf8_str()), "<rivazadozez");
        ageAutosave("-1 hours");
        const wxString path = wxString::FromUTF8(c.path);
        CTestFrame* frame = makeFrame();
        // Stopped by hand, so that finding it running afterwards proves that opening the project
        // started it.
        frame->getAutosaveTimer()->Stop();
        auto dialogs = script(EWizard::kClose, wxID_YES);
        med::startupHooks().initialProject = path;
        med::startupHooks().openInitialProject(frame);
        // The hook is shared by the whole program; a path left in it would be opened by the next
        // start-up step.
        med::startupHooks().initialProject.clear();
        EXPECT_EQ(m_nWizards, 0);
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), c.pictures);
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
        if (c.pictures > 0) {
            EXPECT_TRUE(dialogs->boxes.empty());
            EXPECT_EQ(frame->getProjectFile().GetFullPath(), path);
            EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project (" + path + ")");
        } else {
            ASSERT_EQ(dialogs->boxes.size(), 1u);
            EXPECT_FALSE(frame->getProjectFile().IsOk());
            // Copied, because the next line destroys the script that owns the boxes.
            const CDialogScript::SBox shown = dialogs->boxes[0];
            // The first script must be gone before the second is made, so that the box of the menu
            // command is recorded by the second.
            dialogs.reset();
            EXPECT_EQ(shown.caption, "Error");
            EXPECT_NE(shown.message.Find("could not read the project xml"), wxNOT_FOUND) << shown.message;
            // The same box as File > Open shows for that file.
            med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString&, const wxString&,
                                                                const wxString&, long) {
                return wxArrayString(1, &path);
            };
            CDialogScript menu;
            command(frame, wxEVT_MENU, med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId);
            // The frame has no changes, so no question comes first and the single box is the
            // error.
            ASSERT_EQ(menu.boxes.size(), 1u);
            EXPECT_EQ(shown.caption, menu.boxes[0].caption);
            EXPECT_EQ(shown.message, menu.boxes[0].message);
        }
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// However a project is opened (named on the command line, as the file
// manager opens it, through File > Open or the wizard), an autosave newer
// than the project is offered first: Yes opens the autosave in its place, No
// deletes it and opens the project. One older than the project is neither
// offered nor deleted.
TEST_F(CStartProjectTest, AnAutosaveNewerThanTheOpenedProjectIsOfferedFirst) {
    const std::string project = dialogtest::home() / "offered show.sedprj";
    saveProject(project, 2);
    const std::string crashed = dialogtest::home() / "crashed.sedprj";
    // Three pictures against the project's two: the number of pictures after opening tells which
    // of the two files was loaded.
    saveProject(crashed, 3);
    // The same as ageAutosave for a path of choice. It returns nothing, as ASSERT requires of the
    // function it is used in.
    const auto age = [](const std::string& path, const char* when) {
        ASSERT_EQ(std::system(("touch -d '" + std::string(when) + "' '" + path + "'").c_str()), 0);
    };
    enum class ERoad { kCommandLine, kFileMenu, kWizard };
    // The project is set to two hours old in each round, so an autosave of one hour is newer and
    // offered, and one of three hours is older and passed over.
    const struct SCase {
        ERoad road;
        const char* autosaveAge;
        int answer;
        bool offered;
    } cases[] = {
        {ERoad::kCommandLine, "-1 hours", wxID_NO, true},  {ERoad::kCommandLine, "-1 hours", wxID_YES, true},
        {ERoad::kCommandLine, "-3 hours", wxID_YES, false}, {ERoad::kFileMenu, "-1 hours", wxID_NO, true},
        {ERoad::kFileMenu, "-1 hours", wxID_YES, true},     {ERoad::kFileMenu, "-3 hours", wxID_YES, false},
        {ERoad::kWizard, "-1 hours", wxID_NO, true},        {ERoad::kWizard, "-1 hours", wxID_YES, true},
        {ERoad::kWizard, "-3 hours", wxID_YES, false},
    };
    const wxString path = wxString::FromUTF8(project);
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.road) << " " << c.autosaveAge << " " << c.answer);
        // Copied anew for each case, since answering No deletes it and the end of the round
        // removes it. The copy comes before the ageing, which has to set the time of the new file.
        ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(crashed), autosave()));
        age(project, "-2 hours");
        ageAutosave(c.autosaveAge);
        CTestFrame* frame = makeFrame();
        // The start's roads start the autosave timer; File > Open finds it running.
        if (c.road == ERoad::kFileMenu)
            frame->restartAutosaveTimer();
        else
            frame->getAutosaveTimer()->Stop();
        chooseInOpenDialog(project);
        m_nWizards = 0;
        {
            // The action kOpen matters on the wizard's road only. On the other two no wizard may
            // show, and the script just answers the boxes.
            auto dialogs = script(EWizard::kOpen, c.answer);
            switch (c.road) {
            case ERoad::kCommandLine:
                med::startupHooks().initialProject = path;
                med::startupHooks().openInitialProject(frame);
                med::startupHooks().initialProject.clear();
                break;
            case ERoad::kFileMenu:
                command(frame, wxEVT_MENU, med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId);
                break;
            case ERoad::kWizard:
                // The frame has no changes, so the menu goes to the wizard without the question
                // about saving.
                command(frame, wxEVT_MENU, med::CSlideshowRivazAdozezFrame::kNewProjectMenuId);
                break;
            }
            ASSERT_EQ(dialogs->boxes.size(), c.offered ? 1u : 0u);
            if (c.offered) {
                EXPECT_EQ(dialogs->boxes[0].caption, "Found an autosave file");
                EXPECT_EQ(dialogs->boxes[0].message, "An autosavefile was found.\nDo you want to load this file?");
                EXPECT_TRUE(dialogs->boxes[0].style & wxYES_NO);
            }
        }
        EXPECT_EQ(m_nWizards, c.road == ERoad::kWizard ? 1 : 0);
        const bool autosaveTaken = c.offered && c.answer == wxID_YES;
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), autosaveTaken ? 3 : 2);
        // The autosave is no project file: a save asks for one.
        EXPECT_EQ(frame->getProjectFile().GetFullPath(), autosaveTaken ? wxString() : path);
        // An accepted autosave counts as changed, because its content is in no project file yet.
        EXPECT_EQ(frame->isModified(), autosaveTaken);
        // The file is gone in one case only, offered and declined. Offered and accepted it stays,
        // and not offered it is left alone.
        EXPECT_EQ(wxFileExists(autosave()), !c.offered || autosaveTaken);
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
        wxRemoveFile(autosave());
    }
}

// The autosave the run wrote itself holds nothing a crash left: opening a
// project older than it asks nothing.
TEST_F(CStartProjectTest, TheRunsOwnAutosaveIsNotOffered) {
    const std::string project = dialogtest::home() / "own autosave.sedprj";
    saveProject(project, 2);
    // By date alone the autosave written below would be newer than this project and would be
    // offered, so the test needs the old date.
    ASSERT_EQ(std::system(("touch -d '-2 hours' '" + project + "'").c_str()), 0);
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED)});
    frame->markModified();
    // Runs the timer's action at once instead of waiting for its interval.
    frame->getAutosaveTimer()->Notify();
    ASSERT_TRUE(wxFileExists(autosave()));
    chooseInOpenDialog(project);
    // No answers the question about the unsaved picture. Because that box may appear, the loop
    // below checks the captions and not that the list is empty.
    auto dialogs = script(EWizard::kOpen, wxID_NO);
    command(frame, wxEVT_MENU, med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId);
    for (const CDialogScript::SBox& box : dialogs->boxes) EXPECT_NE(box.caption, "Found an autosave file");
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
    EXPECT_EQ(frame->getProjectFile().GetFullPath(), wxString::FromUTF8(project));
}

TEST_F(CStartProjectTest, ALoadGivesThePlayerTheDisplaysAspect) {
    const std::string path = dialogtest::home() / "aspect.sedprj";
    saveProject(path, 1);
    CTestFrame* frame = makeFrame();
    // Set after the frame is made and before the load, so the load itself has to ask for the
    // aspect.
    med::mainFrameHooks().displayAspect = [] { return 1.25; };
    frame->loadProjectFile(wxFileName(wxString::FromUTF8(path)), false);
    EXPECT_DOUBLE_EQ(frame->getPlayerPanel()->getAspectRatio(), 1.25);
}

}  // namespace

namespace {

TEST_F(CStartProjectTest, AnAcceptedAutosaveThatCannotBeReadKeepsTheAutosaveRunning) {
    // The tag is never closed, so the offer can be accepted but the file cannot be parsed.
    vltest::writeFile(std::string(autosave().utf8_str()), "<rivazadozez");
    ageAutosave("-1 hours");
    CTestFrame* frame = makeFrame();
    frame->getAutosaveTimer()->Stop();
    auto dialogs = script(EWizard::kNewNormal, wxID_YES);
    med::startupHooks().openInitialProject(frame);
    // Two boxes in this order: the offer, answered Yes, then the error of the failed load.
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[0].caption, "Found an autosave file");
    EXPECT_EQ(dialogs->boxes[1].caption, "Error");
    EXPECT_TRUE(frame->IsEnabled());
    // Later changes are still saved in the background.
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

// Load and New on a changed project: Cancel keeps everything, "Don't save"
// goes on, Save writes the project first and goes on.
TEST_F(CStartProjectTest, ReplacingAChangedProjectAsksFirst) {
    const std::string other = dialogtest::home() / "other.sedprj";
    saveProject(other, 1);
    const std::string own = dialogtest::home() / "own.sedprj";
    // Whether the picture added after the first save reached the file.
    const auto thirdSaved = [&] { return vltest::readFile(own).find("blue.png") != std::string::npos; };
    // replaced and saved differ only for No, where the project is given up without being written;
    // Cancel gives false for both and Yes true for both.
    struct SCase {
        int menu;
        int answer;
        bool replaced;
        bool saved;
    } cases[] = {
        {med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId, wxID_CANCEL, false, false},
        {med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId, wxID_NO, true, false},
        {med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId, wxID_YES, true, true},
        {med::CSlideshowRivazAdozezFrame::kNewProjectMenuId, wxID_CANCEL, false, false},
        {med::CSlideshowRivazAdozezFrame::kNewProjectMenuId, wxID_NO, true, false},
        {med::CSlideshowRivazAdozezFrame::kNewProjectMenuId, wxID_YES, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.menu << " " << c.answer);
        CTestFrame* frame = makeFrame();
        addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
        // Writes the file with two pictures again. After a round answered Yes it still holds
        // blue.png, which the assertion on thirdSaved below would catch.
        frame->saveProjectFile(wxFileName(wxString::FromUTF8(own)));
        addPictures(frame, {picture("blue", *wxBLUE)});
        frame->markModified();
        ASSERT_FALSE(thirdSaved());
        // Used by the Load rows only, as kNewNormal below is used by the New rows only.
        chooseInOpenDialog(other);
        m_nWizards = 0;
        {
            auto dialogs = script(EWizard::kNewNormal, c.answer);
            command(frame, wxEVT_MENU, c.menu);
            ASSERT_EQ(dialogs->boxes.size(), 1u);
            EXPECT_EQ(dialogs->boxes[0].caption, "Save changes?");
            EXPECT_EQ(dialogs->boxes[0].message,
                      "The project has changes that are not saved. Do you want to save them first?");
            EXPECT_TRUE(dialogs->boxes[0].style & wxCANCEL);
        }
        EXPECT_EQ(thirdSaved(), c.saved);
        const bool load = c.menu == med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId;
        if (!c.replaced) {
            EXPECT_EQ(m_nWizards, 0);
            EXPECT_EQ(frame->getTrackList()->countPictureItems(), 3);
            EXPECT_TRUE(frame->isModified());
            // After Cancel the project keeps its file name as well as its third picture and its
            // changed mark.
            EXPECT_EQ(frame->getProjectFile().GetFullPath(), wxString::FromUTF8(own));
        } else if (load) {
            // The file loaded has one picture, the changed project three and a new one none, so
            // the count tells the three outcomes apart.
            EXPECT_EQ(frame->getTrackList()->countPictureItems(), 1);
            EXPECT_EQ(frame->getProjectFile().GetFullPath(), wxString::FromUTF8(other));
        } else {
            EXPECT_EQ(m_nWizards, 1);
            EXPECT_EQ(frame->getTrackList()->countPictureItems(), 0);
        }
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

}  // namespace
