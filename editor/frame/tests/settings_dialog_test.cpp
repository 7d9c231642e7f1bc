// The settings dialog in its real modal loop: durations, autosave, the
// hardware notice, the internet services' channels from a channels.xml of
// the test's own, cancelling, and a screenshot.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <filesystem>
#include <wx/textctrl.h>

#include "appbase/inet/BrlInetManager.h"
#include "editor/frame/SettingsDialog.h"
#include "editor/frame/tests/DialogsFixture.h"

namespace {

using dialogtest::CDialogScript;
using med::CRivazAdozezApp;
using med::CSettingsDialog;

struct SSettings {
    double element = 15.0, fade = 1.0;
    bool safeZone = false, hardware = true;
    int autosave = 5;
};

void apply(const SSettings& s) {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    services->setGlobalElementDuration(s.element);
    services->setGlobalFadeInOutDuration(s.fade);
    services->setDisplaySafeZone(s.safeZone);
    services->setHardwareSupport(s.hardware);
    services->setAutosaveInterval(s.autosave);
}

SSettings current() {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    return {services->getGlobalElementDuration(), services->getGlobalFadeInOutDuration(),
            services->isDisplaySafeZone(), services->isHardwareSupport(), services->getAutosaveInterval()};
}

class SettingsDialogTest : public dialogtest::CDialogTest {
protected:
    void SetUp() override {
        CDialogTest::SetUp();
        apply(SSettings());
    }
    // An internet-services manager over a folder of the test's own.
    peru::P<brl_manager::IBrlInetManager> inet(const std::string& channels) {
        const std::string folder = m_inetFolder / std::to_string(++m_nManagers);
        std::filesystem::create_directories(folder);
        if (!channels.empty()) vltest::writeFile(folder + "/channels.xml", channels);
        return brl_manager2::createBrlInetManager(m_pParent, "Brindell Vistalume", "0001", "1.0.0.14 (0001)", "",
                                                  "Software\\Brindell\\Brindell Vistalume", "en-us",
                                                  peru::String::fromUTF8(folder));
    }
    bool runDialog(std::function<void(wxDialog*)> inside, CDialogScript& script,
                   brl_manager::IBrlInetManager* manager = nullptr, wxSize* size = nullptr) {
        auto* dialog = new CSettingsDialog(m_pParent, manager);
        m_pDialog = dialog;
        script.onDialog = [inside, dialog](wxDialog* d) {
            if (d == dialog) inside(d);
        };
        const bool result = dialog->run();
        if (size) *size = dialog->GetSize();
        dialog->Destroy();
        m_pDialog = nullptr;
        return result;
    }
    CSettingsDialog* m_pDialog = nullptr;
    vltest::CTempFolder m_inetFolder;
    int m_nManagers = 0;
};

TEST_F(SettingsDialogTest, DurationsOpenTruncatedAndComeBackWhole) {
    struct SCase {
        double element, fade;
        int elementPosition, fadePosition;
        const char *elementLabel, *fadeLabel;
    } cases[] = {{15.9, 1.7, 15, 1, "15s", "1s"}, {3.0, 0.0, 3, 0, "3s", "0s"}, {500.0, 99.0, 60, 10, "60s", "10s"}};
    for (const SCase& c : cases) {
        SSettings s;
        s.element = c.element;
        s.fade = c.fade;
        apply(s);
        int element = -1, fade = -1;
        wxString elementLabel, fadeLabel, rangeLabels;
        CDialogScript script;
        EXPECT_TRUE(runDialog([&](wxDialog* d) {
            element = find<wxSlider>(d, "DurationSlider")->GetValue();
            fade = find<wxSlider>(d, "FadeSlider")->GetValue();
            elementLabel = label(d, "CurDurationLabel");
            fadeLabel = label(d, "CurFadeLabel");
            rangeLabels = label(d, "MinDurationLabel") + " " + label(d, "MaxDurationLabel") + " " +
                          label(d, "MinFadeLabel") + " " + label(d, "MaxFadeLabel");
            click(d, "OkButton");
        }, script));
        EXPECT_EQ(element, c.elementPosition);
        EXPECT_EQ(fade, c.fadePosition);
        EXPECT_EQ(elementLabel, c.elementLabel);
        EXPECT_EQ(fadeLabel, c.fadeLabel);
        EXPECT_EQ(rangeLabels, "1s 60s 0s 10s");
        EXPECT_EQ(current().element, static_cast<double>(c.elementPosition));
        EXPECT_EQ(current().fade, static_cast<double>(c.fadePosition));
    }
}

TEST_F(SettingsDialogTest, OpensCentredOnTheWindowOverWhichItOpensAtItsFinalSize) {
    m_pParent->SetSize(150, 100, 900, 700);
    vltest::pumpEventsUntil([&] { return m_pParent->GetScreenPosition() == wxPoint(150, 100); });
    wxRect placed;
    CDialogScript script;
    runDialog([&](wxDialog* d) {
        placed = d->GetScreenRect();
        click(d, "AbortButton");
    }, script);
    ASSERT_FALSE(placed.IsEmpty());
    EXPECT_NEAR(placed.x + placed.width / 2, 150 + 450, 1) << placed.x << " width " << placed.width;
    EXPECT_NEAR(placed.y + placed.height / 2, 100 + 350, 1) << placed.y << " height " << placed.height;
}

TEST_F(SettingsDialogTest, DraggedSlidersShowTheirSeconds) {
    wxString element, fade;
    CDialogScript script;
    runDialog([&](wxDialog* d) {
        drag(d, "DurationSlider", 42);
        drag(d, "FadeSlider", 7);
        element = label(d, "CurDurationLabel");
        fade = label(d, "CurFadeLabel");
        click(d, "OkButton");
    }, script);
    EXPECT_EQ(element, "42s");
    EXPECT_EQ(fade, "7s");
    EXPECT_EQ(current().element, 42.0);
    EXPECT_EQ(current().fade, 7.0);
}

TEST_F(SettingsDialogTest, AutosaveIntervalFollowsTheBoxAndTheMinutes) {
    struct SCase {
        int stored;
        bool openedChecked;
        const char* openedText;
        bool check;
        const char* text;  // null: left as opened
        int written;
    } cases[] = {{0, false, "5", true, nullptr, 5},  {7, true, "7", false, nullptr, 0}, {7, true, "7", true, "", 0},
                 {0, false, "5", false, nullptr, 0}, {3, true, "3", true, "12", 12}};
    for (const SCase& c : cases) {
        SSettings s;
        s.autosave = c.stored;
        apply(s);
        bool openedChecked = !c.openedChecked, minutesEnabled = false;
        wxString openedText;
        CDialogScript script;
        runDialog([&](wxDialog* d) {
            openedChecked = find<wxCheckBox>(d, "AutoSafeCheckbox")->GetValue();
            openedText = find<wxTextCtrl>(d, "AutosaveMinutesEdit")->GetValue();
            check(d, "AutoSafeCheckbox", c.check);
            if (c.text) find<wxTextCtrl>(d, "AutosaveMinutesEdit")->SetValue(c.text);
            d->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            minutesEnabled = find<wxWindow>(d, "AutosaveMinutesEdit")->IsEnabled() &&
                             find<wxWindow>(d, "m_staticText831")->IsEnabled();
            click(d, "OkButton");
        }, script);
        EXPECT_EQ(openedChecked, c.openedChecked) << c.stored;
        EXPECT_EQ(openedText, c.openedText) << c.stored;
        EXPECT_EQ(minutesEnabled, c.check);
        EXPECT_EQ(current().autosave, c.written) << c.stored;
    }
}

TEST_F(SettingsDialogTest, ToggledHardwareSupportShowsTheRestartNoticeOnce) {
    const wxString notice = "In order to apply the graphics hardware settings, you have to restart the programm.";
    struct SCase {
        bool stored, set;
        size_t notices;
    } cases[] = {{true, false, 1}, {false, true, 1}, {true, true, 0}, {false, false, 0}};
    for (const SCase& c : cases) {
        SSettings s;
        s.hardware = c.stored;
        apply(s);
        CDialogScript script;
        runDialog([&](wxDialog* d) {
            check(d, "HardwareSupportCheckBox", c.set);
            click(d, "OkButton");
        }, script);
        ASSERT_EQ(script.boxes.size(), c.notices);
        if (c.notices) {
            EXPECT_EQ(script.boxes[0].caption, "Information");
            EXPECT_EQ(script.boxes[0].message, notice);
        }
        EXPECT_EQ(current().hardware, c.set);
    }
}

TEST_F(SettingsDialogTest, AbortChangesNothing) {
    SSettings s;
    s.element = 12.0;
    s.autosave = 9;
    s.hardware = false;
    apply(s);
    peru::P<brl_manager::IBrlInetManager> manager =
        inet("<channels><channel id='news' description='News' hint='Weekly' enabled='true'/></channels>");
    CDialogScript script;
    EXPECT_FALSE(runDialog([&](wxDialog* d) {
        drag(d, "DurationSlider", 40);
        check(d, "AutoSafeCheckbox", false);
        check(d, "HardwareSupportCheckBox", true);
        check(d, "SafeZoneCheckBox", true);
        for (const auto& channel : m_pDialog->getChannelBoxes()) channel.second->SetValue(false);
        click(d, "AbortButton");
    }, script, manager.get()));
    const SSettings after = current();
    EXPECT_EQ(after.element, 12.0);
    EXPECT_EQ(after.autosave, 9);
    EXPECT_FALSE(after.hardware);
    EXPECT_FALSE(after.safeZone);
    EXPECT_TRUE(manager->isChannelEnabled("news"));
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(SettingsDialogTest, ChannelsComeFromTheServicesChannelsFile) {
    // Without configurable channels the dialog is as the resource made it.
    wxSize plain, none, locked, one;
    int linesPlain = -1, linesNone = -1, linesLocked = -1, linesOne = -1;
    auto lines = [](wxWindow* d) {
        int count = 0;
        for (wxWindow* child : d->GetChildren()) count += dynamic_cast<wxStaticLine*>(child) ? 1 : 0;
        return count;
    };
    CDialogScript script;
    runDialog([&](wxDialog* d) { linesPlain = lines(d); click(d, "OkButton"); }, script, nullptr, &plain);
    peru::P<brl_manager::IBrlInetManager> empty = inet("");
    runDialog([&](wxDialog* d) { linesNone = lines(d); click(d, "OkButton"); }, script, empty.get(), &none);
    peru::P<brl_manager::IBrlInetManager> fixed =
        inet("<channels><channel id='fixed' description='Fixed' settings='false'/></channels>");
    runDialog([&](wxDialog* d) { linesLocked = lines(d); click(d, "OkButton"); }, script, fixed.get(), &locked);
    EXPECT_EQ(none, plain);
    EXPECT_EQ(locked, plain);
    EXPECT_EQ(linesNone, linesPlain);
    EXPECT_EQ(linesLocked, linesPlain);

    peru::P<brl_manager::IBrlInetManager> manager = inet(
        "<channels><channel id='tips' name='Tips' description='Tips and tricks' hint='A hint now and then.' "
        "enabled='false'/><channel id='fixed' description='Fixed' settings='false'/></channels>");
    wxString boxLabel, hint;
    bool boxValue = true, hintBelow = false;
    size_t boxes = 0;
    wxImage shot;
    runDialog([&](wxDialog* d) {
        linesOne = lines(d);
        boxes = m_pDialog->getChannelBoxes().size();
        auto found = m_pDialog->getChannelBoxes().find("tips");
        if (found != m_pDialog->getChannelBoxes().end()) {
            wxCheckBox* box = found->second;
            boxLabel = box->GetLabel();
            boxValue = box->GetValue();
            auto* hintLabel = find<wxStaticText>(box->GetParent(), "HintLabel");
            hint = hintLabel->GetLabel();
            hintBelow = hintLabel->GetScreenPosition().y > box->GetScreenPosition().y;
            box->SetValue(true);
        }
        shot = screenshot(d, "settings_dialog");
        click(d, "OkButton");
    }, script, manager.get(), &one);
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(boxLabel, "Tips and tricks");
    EXPECT_FALSE(boxValue);
    EXPECT_EQ(hint, "A hint now and then.");
    EXPECT_TRUE(hintBelow);
    EXPECT_EQ(linesOne, linesPlain + 1);
    EXPECT_GT(one.GetHeight(), plain.GetHeight());
    EXPECT_TRUE(manager->isChannelEnabled("tips"));
    EXPECT_TRUE(shot.IsOk());
}

// The header's explanation is shown whole: every line it wraps into fits the
// label's width, the label is tall enough for all of them and lies inside the
// header panel, which lies inside the dialog; with a channel section too.
TEST_F(SettingsDialogTest, TheHeaderTextIsShownWhole) {
    peru::P<brl_manager::IBrlInetManager> manager = inet(
        "<channels><channel id='tips' name='Tips' description='Tips and tricks' hint='A hint now and then, long "
        "enough to be wrapped over more than one line of the dialog.' enabled='false'/></channels>");
    for (brl_manager::IBrlInetManager* channels : {static_cast<brl_manager::IBrlInetManager*>(nullptr), manager.get()}) {
        SCOPED_TRACE(channels ? "with a channel" : "without channels");
        CDialogScript script;
        runDialog([&](wxDialog* d) {
            auto* header = find<wxStaticText>(d, "SecondTextLabel");
            auto* panel = find<wxWindow>(d, "TopStatusPanel");
            const wxString text = header->GetLabel();
            EXPECT_TRUE(text.EndsWith("creating a new element.")) << text;
            int lines = 0;
            for (const wxString& line : wxSplit(text, '\n', '\0')) {
                ++lines;
                EXPECT_LE(header->GetTextExtent(line).x, header->GetSize().x) << line;
            }
            EXPECT_GE(header->GetSize().y, lines * header->GetCharHeight()) << lines << " lines";
            const wxRect inPanel(panel->ScreenToClient(header->GetScreenPosition()), header->GetSize());
            EXPECT_TRUE(wxRect(panel->GetClientSize()).Contains(inPanel));
            const wxRect inDialog(d->ScreenToClient(panel->GetScreenPosition()), panel->GetSize());
            EXPECT_TRUE(wxRect(d->GetClientSize()).Contains(inDialog));
            click(d, "AbortButton");
        }, script, channels);
    }
}

TEST_F(SettingsDialogTest, HelpOpensTheSettingsTopic) {
    std::vector<wxString> pages;
    CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& page) { pages.push_back(page); };
    CDialogScript script;
    runDialog([&](wxDialog* d) {
        click(d, "HelpButton");
        click(d, "AbortButton");
    }, script);
    EXPECT_EQ(pages, (std::vector<wxString>{"med_CSettingsDialog.htm"}));
}

}  // namespace
