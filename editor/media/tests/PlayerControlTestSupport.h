// The player's controls on a panel of the test's own: the player installed
// once over the shipped skin, a panel that lays the controls out, paints
// them and feeds them the mouse as the player's panel does, and records what
// they tell it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/window.h>

#include "appbase/tests/ScreenSupport.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerControlFader.h"
#include "editor/media/PlayerControlNotify.h"
#include "editor/media/PlayerControls.h"
#include "editor/media/PlayerSkinManager.h"
#include "editor/media/PlayerSliders.h"

namespace controltest {

// The player over a copy of the shipped skin, made once for the program: its
// application object is a process singleton.
class CPlayerEnvironment : public ::testing::Environment {
public:
    explicit CPlayerEnvironment(const char* library) : m_sLibrary(library) {}
    void SetUp() override {
        const std::string program = m_folder / "program";
        const std::string skin = program + "/skins/dadirezudiv";
        std::filesystem::create_directories(skin);
        std::filesystem::create_directories(m_folder / "tmp");
        std::filesystem::copy(PLAYER_SKIN_SOURCE, skin, std::filesystem::copy_options::recursive);
        mpl::SAppPlaces places;
        places.programDir = wxString::FromUTF8(program.c_str());
        places.libraryPath = wxString::FromUTF8(m_sLibrary.c_str());
        places.tempDir = wxString::FromUTF8((m_folder / "tmp").c_str());
        mpl::installPlayer(places);
        ASSERT_NE(mpl::CApp::getInstance(), nullptr);
        s_skin = skin;
    }
    // Where the pictures are, to judge the screen against.
    static const std::string& skinFolder() { return s_skin; }

private:
    std::string m_sLibrary;
    vltest::CTempFolder m_folder;
    static inline std::string s_skin;
};

inline wxImage skinPicture(const std::string& name) {
    wxImage image;
    EXPECT_TRUE(image.LoadFile(wxString::FromUTF8((CPlayerEnvironment::skinFolder() + "/" + name).c_str()),
                               wxBITMAP_TYPE_PNG))
        << name;
    return image;
}

// Pixels opaque in both pictures of one size whose colours differ.
inline int mismatchesBetween(const wxImage& a, const wxImage& b) {
    if (a.GetSize() != b.GetSize()) return a.GetWidth() * a.GetHeight();
    int differ = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            if ((a.HasAlpha() && a.GetAlpha(x, y) != 255) || (b.HasAlpha() && b.GetAlpha(x, y) != 255)) continue;
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                ++differ;
        }
    return differ;
}

struct SCommand {
    mpl::IPlayerControl* control;
    int command;
    // A slider's pending value while its command is handled.
    double pending;
};

// What the controls told their notify target.
class CRecordingNotify : public mpl::IControlNotify {
public:
    void onControlResized(mpl::IPlayerControl* control) override {
        ++resized;
        events.push_back("resized");
    }
    void onControlCommand(mpl::IPlayerControl* control, int command) override {
        auto* slider = dynamic_cast<mpl::CPlayerSliderControl*>(control);
        commands.push_back({control, command, slider ? slider->getPendingValue() : -2.0});
        events.push_back("command " + std::to_string(command));
        if (onCommand) onCommand(control, command);
    }
    int resized = 0;
    std::vector<std::string> events;
    std::vector<SCommand> commands;
    std::function<void(mpl::IPlayerControl*, int)> onCommand;
};

inline const wxColour kPanelColour(200, 30, 160);

// Lays the controls out along its bottom, paints them over a plain colour,
// the pressed look of the control under the mouse while the button is down,
// and hands a press to the control on top.
class CControlPanel : public wxWindow, public CRecordingNotify {
public:
    CControlPanel(wxWindow* parent, const wxSize& size) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CControlPanel::onPaint, this);
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { moveTo(e.GetX(), e.GetY()); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { press(e.GetX(), e.GetY()); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            m_bDown = false;
            Refresh();
        });
    }
    ~CControlPanel() override {
        // The faders tell this panel about every step: they go first.
        m_hover = nullptr;
        m_controls.clear();
    }

    void onControlResized(mpl::IPlayerControl* control) override {
        CRecordingNotify::onControlResized(control);
        Refresh();
    }

    template <class T>
    peru::P<T> add(peru::P<T> control) {
        m_controls.push_back(control);
        return control;
    }
    // As the player's panel places them: centred, 4 pixels apart plus each
    // one's spacing, 5 pixels above the bottom.
    void layout() {
        const wxSize size = GetClientSize();
        int height = 0, total = size.x;
        for (const auto& control : m_controls) {
            height = std::max(height, control->getHeight());
            total -= control->getWidth() + 4;
        }
        int x = (total - 1) / 2;
        const int y = size.y - height - 5;
        for (const auto& control : m_controls) {
            control->setTransform(graphics::makeTranslationMatrix(x, y));
            x += control->getWidth() + control->getSpacing() + 4;
        }
        Refresh();
    }
    void moveTo(int x, int y) {
        m_hover = nullptr;
        for (const auto& control : m_controls) {
            if (control->onMouseMove(x, y)) m_hover = control;
        }
        Refresh();
    }
    void press(int x, int y) {
        m_bDown = true;
        if (mpl::IPlayerControl* target = mpl::findPressTarget(m_controls)) target->onPress(x, y);
        Refresh();
    }
    const mpl::PlayerControlList& controls() const { return m_controls; }

private:
    void onPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(kPanelColour));
        dc.Clear();
        for (const auto& control : m_controls) control->paint(dc);
        if (m_bDown && m_hover) m_hover->paintPressed(dc);
    }

    mpl::PlayerControlList m_controls;
    peru::P<mpl::IPlayerControl> m_hover;
    bool m_bDown = false;
};

// A borderless frame at a known place around one control panel.
class ControlPanelTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 480, kHeight = 60;

    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(60, 60), wxSize(kWidth, kHeight), wxBORDER_NONE);
        m_panel = new CControlPanel(m_frame, wxSize(kWidth, kHeight));
        m_frame->Show();
        ASSERT_TRUE(vltest::pumpEventsUntil([this] { return m_panel->IsShownOnScreen(); }));
    }
    void TearDown() override {
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    void mouseMove(int x, int y) {
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    }
    void mouseDown(int x, int y) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(m_panel);
        event.SetLeftDown(true);
        m_panel->ProcessWindowEvent(event);
    }
    wxImage shot(const std::string& name) {
        m_panel->Refresh();
        m_panel->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_shots.path()) + "/" + name + ".png");
    }
    // The screen at a point of the panel.
    wxColour shown(const wxImage& image, int x, int y) const {
        const wxPoint at = m_panel->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(image, at.x, at.y);
    }
    // Pixels of the picture's opaque part that the screen shows otherwise
    // than the picture, with the picture's top left corner at (x, y).
    int mismatches(const wxImage& screen, const wxImage& picture, int x, int y, int tolerance = 3) const {
        int wrong = 0;
        for (int py = 0; py < picture.GetHeight(); ++py) {
            for (int px = 0; px < picture.GetWidth(); ++px) {
                if (picture.HasAlpha() && picture.GetAlpha(px, py) != 255) continue;
                const wxColour c = shown(screen, x + px, y + py);
                if (std::abs(c.Red() - picture.GetRed(px, py)) > tolerance ||
                    std::abs(c.Green() - picture.GetGreen(px, py)) > tolerance ||
                    std::abs(c.Blue() - picture.GetBlue(px, py)) > tolerance)
                    ++wrong;
            }
        }
        return wrong;
    }
    // The fader settles at the level the highlight asks for.
    static bool settled(const mpl::CPlayerControlFaderThread& fader, double level) {
        return vltest::pumpEventsUntil([&] { return fader.isWaiting() && fader.getLevel() == level; });
    }

    wxFrame* m_frame = nullptr;
    CControlPanel* m_panel = nullptr;
    vltest::CTempFolder m_shots;
};

}  // namespace controltest
