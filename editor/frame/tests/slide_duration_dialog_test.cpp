// The timing dialog and the random-transitions dialog in their real modal
// loops: slider and number conversions, the automatic fit to the music, the
// loop count, the transition list and its preview, help, and a screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/object/Cast.h"
#include "editor/frame/AdjustSlideDurationDialog.h"
#include "editor/frame/SelectMusicDialog.h"
#include "editor/frame/tests/DialogsFixture.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/MusicManager.h"

namespace {

using dialogtest::CDialogScript;
using med::CAdjustSlideDurationDialog;
using med::CSelectRandomTransitionsDialog;
using med::CSlideDuration;

med::CPluginManager& catalogue() {
    return *peru::tryCast<med::CPluginManager>(med::CRivazAdozezApp::getInstance()->getPluginManager());
}

// The catalogue's transitions a user may pick, in order.
std::vector<peru::P<med::CPluginItem>> pickable() {
    std::vector<peru::P<med::CPluginItem>> items;
    for (int i = 0; i < catalogue().getAnimationCount(); ++i) {
        peru::P<med::CPluginItem> item = catalogue().getAnimation(static_cast<unsigned>(i));
        if (item->getUseOnly() == 0 || item->getUseOnly() == 2) items.push_back(item);
    }
    return items;
}

class SlideDurationDialogTest : public dialogtest::CDialogTest {
protected:
    // Runs the dialog on the record with the script inside its modal loop.
    bool runDialog(CSlideDuration* record, int slides, double music, std::function<void(wxDialog*)> inside,
                   med::CMusicManager* manager = nullptr, CDialogScript* script = nullptr) {
        auto* dialog = new CAdjustSlideDurationDialog(m_pParent, manager, music, slides);
        m_pDialog = dialog;
        std::unique_ptr<CDialogScript> own;
        if (!script) {
            own = std::make_unique<CDialogScript>();
            script = own.get();
        }
        script->onDialog = inside;
        const bool result = dialog->run(record);
        m_boxes = script->boxes;
        dialog->Destroy();
        m_pDialog = nullptr;
        return result;
    }
    peru::P<CSlideDuration> record() { return peru::makeObject<CSlideDuration>(); }

    CAdjustSlideDurationDialog* m_pDialog = nullptr;
    std::vector<CDialogScript::SBox> m_boxes;
};

TEST_F(SlideDurationDialogTest, PictureLengthsOpenTruncatedAndClampedAndComeBackFromThePosition) {
    struct SCase {
        double stored;
        int position;
        double written;
    } cases[] = {{30.0, 100, 10.0}, {2.3, 22, 2.2}, {0.5, 10, 1.0}, {3.0, 30, 3.0}, {10.0, 100, 10.0}};
    for (const SCase& c : cases) {
        peru::P<CSlideDuration> r = record();
        r->setPictureDuration(c.stored);
        int position = -1;
        wxString shown;
        EXPECT_TRUE(runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
            position = find<wxSlider>(d, "PictureLengthSlider")->GetValue();
            shown = label(d, "PictureLengthStaticText");
            click(d, "OKButton");
        }));
        EXPECT_EQ(position, c.position) << c.stored;
        EXPECT_EQ(shown, wxString::Format("%1.1f", c.written)) << c.stored;
        EXPECT_DOUBLE_EQ(r->getPictureDuration(), c.written) << c.stored;
    }
}

TEST_F(SlideDurationDialogTest, ProportionOpensTruncatedToPercent) {
    struct SCase {
        double proportion;
        int position;
    } cases[] = {{0.29, 28}, {0.5, 50}, {0.0, 0}, {1.0, 100}, {0.999, 99}};
    for (const SCase& c : cases) {
        peru::P<CSlideDuration> r = record();
        r->setProportion(c.proportion);
        int position = -1;
        runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
            position = find<wxSlider>(d, "ProportionSlider")->GetValue();
            click(d, "CancelButton");
        });
        EXPECT_EQ(position, c.position) << c.proportion;
    }
}

TEST_F(SlideDurationDialogTest, DraggedSlidersStoreSinglePrecisionTenths) {
    struct SCase {
        const char* slider;
        int position;
        double stored;
        const char* shown;
        int reopened;
    } cases[] = {{"TransitionLengthSlider", 3, 0.30000001192092896, "0.3", 3},
                 {"TransitionLengthSlider", 23, 2.299999952316284, "2.3", 22},
                 {"TransitionLengthSlider", 50, 5.0, "5.0", 50},
                 {"PictureLengthSlider", 23, 2.299999952316284, "2.3", 22},
                 {"PictureLengthSlider", 45, 4.5, "4.5", 45}};
    for (const SCase& c : cases) {
        const bool transition = std::string(c.slider) == "TransitionLengthSlider";
        const char* text = transition ? "TransitionLengthStaticText" : "PictureLengthStaticText";
        peru::P<CSlideDuration> r = record();
        wxString shown;
        EXPECT_TRUE(runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
            drag(d, c.slider, c.position);
            shown = label(d, text);
            click(d, "OKButton");
        }));
        const double stored = transition ? r->getTransitionDuration() : r->getPictureDuration();
        EXPECT_EQ(stored, c.stored) << c.slider << " " << c.position;
        EXPECT_EQ(shown, c.shown);
        int reopened = -1;
        runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
            reopened = find<wxSlider>(d, c.slider)->GetValue();
            click(d, "CancelButton");
        });
        EXPECT_EQ(reopened, c.reopened) << c.slider << " " << c.position;
    }
}

TEST_F(SlideDurationDialogTest, AutomaticLengthsFollowTheProportionSlider) {
    struct SCase {
        int proportion, slides, loops;
        double music;
        const char *picture, *transition;
    } cases[] = {{50, 4, 1, 60.0, "7.5", "10.0"},
                 {90, 4, 1, 60.0, "1.5", "18.0"},
                 {99, 4, 1, 60.0, "1.0", "19.8"},
                 {50, 4, 2, 60.0, "15.0", "20.0"}};
    for (const SCase& c : cases) {
        peru::P<CSlideDuration> r = record();
        r->setAutoMode(true);
        r->setLoopCount(c.loops);
        wxString picture, transition;
        bool automaticShown = false;
        EXPECT_TRUE(runDialog(r.get(), c.slides, c.music, [&](wxDialog* d) {
            automaticShown = find<wxWindow>(d, "PanelProportion")->IsShown() &&
                             !find<wxWindow>(d, "PanelDuration")->IsShown() &&
                             find<wxWindow>(d, "TextControlMusicLoopcount")->IsShown();
            drag(d, "ProportionSlider", c.proportion);
            picture = label(d, "PictureLengthValueLabel");
            transition = label(d, "TransitionLengthValueLabel");
            click(d, "OKButton");
        }));
        EXPECT_TRUE(automaticShown);
        EXPECT_EQ(picture, c.picture) << c.proportion;
        EXPECT_EQ(transition, c.transition) << c.proportion;
        EXPECT_TRUE(r->isAutoMode());
        EXPECT_DOUBLE_EQ(r->getProportion(), c.proportion / 100.0);
        // The record keeps its manual lengths.
        EXPECT_DOUBLE_EQ(r->getPictureDuration(), 3.0);
    }
}

TEST_F(SlideDurationDialogTest, NothingToFitSwitchesAutomaticModeOffEvenWhenCancelled) {
    struct SCase {
        int slides;
        double music;
        bool staysOn;
    } cases[] = {{1, 60.0, false}, {4, 0.0, false}, {0, 60.0, false}, {2, 60.0, true}};
    for (const SCase& c : cases) {
        peru::P<CSlideDuration> r = record();
        r->setAutoMode(true);
        bool checked = !c.staysOn;
        EXPECT_FALSE(runDialog(r.get(), c.slides, c.music, [&](wxDialog* d) {
            checked = find<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
            click(d, "CancelButton");
        }));
        EXPECT_EQ(checked, c.staysOn) << c.slides << " " << c.music;
        EXPECT_EQ(r->isAutoMode(), c.staysOn) << c.slides << " " << c.music;
    }
}

TEST_F(SlideDurationDialogTest, TransitionsOffDisableTheirControlsAndWriteZero) {
    peru::P<CSlideDuration> r = record();
    r->setTransitionDuration(2.5);
    r->setTransitionEnabled(false);
    int position = -1;
    std::vector<std::string> enabled;
    EXPECT_TRUE(runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
        position = find<wxSlider>(d, "TransitionLengthSlider")->GetValue();
        for (const char* name : {"TransitionLengthSlider", "ProportionSlider", "TransitionLengthStaticText",
                                 "TransitionLengthLabel", "StaticTransitionRangeMin", "StaticTransitionRangeMax"}) {
            if (find<wxWindow>(d, name)->IsEnabled()) enabled.push_back(name);
        }
        click(d, "OKButton");
    }));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(enabled.empty()) << enabled.front();
    r->setTransitionEnabled(true);
    EXPECT_EQ(r->getTransitionDuration(), 0.0);
}

TEST_F(SlideDurationDialogTest, LoopCountOutsideOneToFiveHundredIsRefusedOnOk) {
    const wxString error =
        "The following errors were found:\n\nThe number of times the music should be looped must be between 1 and "
        "500.";
    struct SCase {
        const char* text;
        bool automatic;
        bool accepted;
        int stored;
    } cases[] = {{"0", true, false, 0},  {"501", true, false, 0}, {"", true, false, 0},
                 {"1", true, true, 1},   {"500", true, true, 500}, {"1", false, true, 1},
                 {"500", false, true, 500}, {"0", false, false, 0},
                 {"99999999999999999999", true, false, 0}, {"2147483648", true, false, 0}};
    for (const SCase& c : cases) {
        peru::P<CSlideDuration> r = record();
        r->setAutoMode(c.automatic);
        r->setLoopCount(c.automatic ? 3 : 7);
        bool stayed = false, focused = false;
        size_t boxesAfterFirstOk = 0;
        CDialogScript script;
        const bool ok = runDialog(
            r.get(), 4, 60.0,
            [&](wxDialog* d) {
                find<wxTextCtrl>(d, "TextControlMusicLoopcount")->SetValue(c.text);
                click(d, "OKButton");
                boxesAfterFirstOk = script.boxes.size();
                stayed = d->IsModal();
                focused = wxWindow::FindFocus() == find<wxWindow>(d, "TextControlMusicLoopcount");
                if (stayed) click(d, "CancelButton");
            },
            nullptr, &script);
        EXPECT_EQ(ok, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(boxesAfterFirstOk, 0u);
            EXPECT_EQ(r->getLoopCount(), c.stored) << c.text;
        } else {
            ASSERT_EQ(m_boxes.size(), 1u) << c.text;
            EXPECT_EQ(m_boxes[0].caption, "Error");
            EXPECT_EQ(m_boxes[0].message, error);
            EXPECT_TRUE(m_boxes[0].style & wxICON_ERROR);
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(focused) << c.text;
        }
    }
}

TEST_F(SlideDurationDialogTest, CheckingAutomaticModeWithoutSlidesExplainsAndUnchecks) {
    peru::P<CSlideDuration> r = record();
    bool checked = true;
    auto music = med::createMusicManager();
    runDialog(
        r.get(), 0, 0.0,
        [&](wxDialog* d) {
            check(d, "CheckBoxAutoLength", true);
            checked = find<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
            click(d, "OKButton");
        },
        music.get());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Could not enable automatic adaption");
    EXPECT_EQ(m_boxes[0].message,
              "Please add at least two pictures and a music title to enable the auto adjustment.");
    EXPECT_FALSE(checked);
    EXPECT_FALSE(r->isAutoMode());
}

TEST_F(SlideDurationDialogTest, CheckingAutomaticModeWithoutMusicAsksAndNoUnchecks) {
    peru::P<CSlideDuration> r = record();
    auto music = med::createMusicManager();
    CDialogScript script;
    script.boxAnswer = wxID_NO;
    bool checked = true;
    runDialog(
        r.get(), 3, 0.0,
        [&](wxDialog* d) {
            check(d, "CheckBoxAutoLength", true);
            checked = find<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
            click(d, "OKButton");
        },
        music.get(), &script);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Could not enable automatic adaption");
    EXPECT_EQ(m_boxes[0].message,
              "Please add at least a music title to enable the auto adjustment.\nDo you want to start the music "
              "selection dialog?");
    EXPECT_TRUE(m_boxes[0].style & wxYES_NO);
    EXPECT_FALSE(checked);
    EXPECT_FALSE(r->isAutoMode());
}

TEST_F(SlideDurationDialogTest, AnsweringYesOpensTheMusicDialogAndAddedMusicSwitchesAutomaticModeOn) {
    peru::P<CSlideDuration> r = record();
    auto music = med::createMusicManager();
    const std::string file = dialogtest::tone("auto-60.wav", 6.0);
    CDialogScript script;
    script.boxAnswer = wxID_YES;
    bool checked = false, musicDialogOpened = false;
    wxString picture, transition;
    const bool ok = runDialog(
        r.get(), 3, 0.0,
        [&](wxDialog* d) {
            if (auto* musicDialog = dynamic_cast<med::CSelectMusicDialog*>(d)) {
                musicDialogOpened = true;
                wxArrayString files;
                files.Add(wxString::FromUTF8(file.c_str()));
                musicDialog->addFiles(files);
                click(d, "OKButton");
                return;
            }
            check(d, "CheckBoxAutoLength", true);
            checked = find<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
            picture = label(d, "PictureLengthValueLabel");
            transition = label(d, "TransitionLengthValueLabel");
            click(d, "OKButton");
        },
        music.get(), &script);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(musicDialogOpened);
    ASSERT_EQ(music->getCount(), 1);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(r->isAutoMode());
    // 6 s over three slides at half for the transitions.
    EXPECT_EQ(picture, "1.0");
    EXPECT_EQ(transition, "1.5");
}

TEST_F(SlideDurationDialogTest, OneSlideWithMusicAsksAndClosingTheMusicDialogFitsTheOnePicture) {
    peru::P<CSlideDuration> r = record();
    auto music = med::createMusicManager();
    music->addItem(peru::makeObject<med::CMusicItem>("song", wxFileName("/tmp/song.mp3"), 60.0).get());
    CDialogScript script;
    script.boxAnswer = wxID_YES;
    bool checked = false, musicDialogOpened = false;
    wxString picture, transition;
    runDialog(
        r.get(), 1, 0.0,
        [&](wxDialog* d) {
            if (dynamic_cast<med::CSelectMusicDialog*>(d)) {
                musicDialogOpened = true;
                click(d, "CancelButton");
                return;
            }
            check(d, "CheckBoxAutoLength", true);
            checked = find<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
            picture = label(d, "PictureLengthValueLabel");
            transition = label(d, "TransitionLengthValueLabel");
            click(d, "OKButton");
        },
        music.get(), &script);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].message.StartsWith("Please add at least a music title"));
    EXPECT_TRUE(musicDialogOpened);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(r->isAutoMode());
    EXPECT_EQ(picture, "60.0");
    EXPECT_EQ(transition, "0.0");
}

TEST_F(SlideDurationDialogTest, YesWithoutAProjectMusicListOpensNoMusicDialogAndFitsTheGivenMusic) {
    // As the music dialog opens it: no music list, the listed music's total.
    peru::P<CSlideDuration> r = record();
    CDialogScript script;
    script.boxAnswer = wxID_YES;
    bool musicDialogOpened = false, checked = false;
    wxString picture;
    EXPECT_TRUE(runDialog(
        r.get(), 1, 42.0,
        [&](wxDialog* d) {
            if (dynamic_cast<med::CSelectMusicDialog*>(d)) {
                musicDialogOpened = true;
                click(d, "CancelButton");
                return;
            }
            check(d, "CheckBoxAutoLength", true);
            checked = find<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
            picture = label(d, "PictureLengthValueLabel");
            click(d, "OKButton");
        },
        nullptr, &script));
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(musicDialogOpened);
    EXPECT_TRUE(checked);
    EXPECT_EQ(picture, "42.0");
    EXPECT_TRUE(r->isAutoMode());
}

TEST_F(SlideDurationDialogTest, TheListHoldsThePickableTransitionsInCatalogueOrder) {
    const std::vector<peru::P<med::CPluginItem>> expected = pickable();
    ASSERT_FALSE(expected.empty());
    std::vector<void*> listed;
    std::vector<wxString> names;
    runDialog(record().get(), 4, 60.0, [&](wxDialog* d) {
        auto* list = find<wxListBox>(d, "TransitionListbox");
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            listed.push_back(list->GetClientData(i));
            names.push_back(list->GetString(i));
        }
        click(d, "CancelButton");
    });
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i], expected[i].get()) << i;
        EXPECT_EQ(names[i], expected[i]->getName()) << i;
    }
}

TEST_F(SlideDurationDialogTest, RandomMarkerOpensCheckedAndPreviewsItNullOpensCheckedWithoutPreview) {
    peru::P<med::CPluginItem> marker = catalogue().getSpecialUse1();
    ASSERT_TRUE(marker);
    struct SCase {
        med::CPluginItem* transition;
        bool previewed;
    } cases[] = {{marker.get(), true}, {nullptr, false}};
    for (const SCase& c : cases) {
        peru::P<CSlideDuration> r = record();
        r->setFixedTransition(c.transition);
        bool random = false, loaded = false, listEnabled = true, randomButton = false;
        wxString job;
        EXPECT_TRUE(runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
            random = find<wxCheckBox>(d, "RandomTransitionCheckbox")->GetValue();
            loaded = m_pDialog->getPlayerPanel()->isLoaded();
            job = m_pDialog->getPlayerPanel()->getJobXml();
            d->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            listEnabled = find<wxWindow>(d, "TransitionListbox")->IsEnabled();
            randomButton = find<wxWindow>(d, "SelectRandomTransitionButton")->IsEnabled();
            click(d, "OKButton");
        }));
        EXPECT_TRUE(random);
        EXPECT_EQ(loaded, c.previewed);
        if (c.previewed) { EXPECT_NE(job.Find(marker->getSourceFile().GetFullName()), wxNOT_FOUND); }
        EXPECT_FALSE(listEnabled);
        EXPECT_TRUE(randomButton);
        EXPECT_EQ(r->getFixedTransition(), nullptr);
    }
}

TEST_F(SlideDurationDialogTest, FixedTransitionIsSelectedAndItsIconDrawnTenPixelsIn) {
    const std::vector<peru::P<med::CPluginItem>> items = pickable();
    peru::P<med::CPluginItem> chosen;
    for (const auto& item : items) {
        if (item->getIcon() && item->getIcon()->IsOk()) chosen = item;
    }
    ASSERT_TRUE(chosen) << "no transition with an icon";
    peru::P<CSlideDuration> r = record();
    r->setFixedTransition(chosen.get());
    int selected = -1;
    bool random = true;
    const wxBitmap* icon = nullptr;
    wxImage painted;
    EXPECT_TRUE(runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
        selected = find<wxListBox>(d, "TransitionListbox")->GetSelection();
        random = find<wxCheckBox>(d, "RandomTransitionCheckbox")->GetValue();
        icon = m_pDialog->getOverlayIcon();
        wxBitmap canvas(320, 180, 24);
        {
            wxMemoryDC dc(canvas);
            dc.SetBackground(wxBrush(wxColour(1, 2, 3)));
            dc.Clear();
            m_pDialog->paintOverlay(dc, wxRect(10, 20, 300, 150));
        }
        painted = canvas.ConvertToImage();
        click(d, "OKButton");
    }));
    size_t index = 0;
    while (index < items.size() && items[index] != chosen) ++index;
    EXPECT_EQ(selected, static_cast<int>(index));
    EXPECT_FALSE(random);
    ASSERT_EQ(icon, chosen->getIcon());
    EXPECT_EQ(r->getFixedTransition(), chosen);
    // Ink only inside the icon's place: right edge 10 in from 310, bottom 10 in from 170.
    const int left = 310 - icon->GetWidth() - 10, top = 170 - icon->GetHeight() - 10;
    int inside = 0, outside = 0;
    for (int y = 0; y < painted.GetHeight(); ++y) {
        for (int x = 0; x < painted.GetWidth(); ++x) {
            const bool ink = vltest::pixelAt(painted, x, y) != wxColour(1, 2, 3);
            const bool within = x >= left && x < left + icon->GetWidth() && y >= top && y < top + icon->GetHeight();
            if (ink) ++(within ? inside : outside);
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(SlideDurationDialogTest, HelpButtonAndF1OpenTheDialogsTopic) {
    std::vector<wxString> pages;
    med::CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& page) { pages.push_back(page); };
    runDialog(record().get(), 4, 60.0, [&](wxDialog* d) {
        click(d, "HelpButton");
        find<wxWindow>(d, "OKButton")->SetFocus();
        wxUIActionSimulator keys;
        keys.Char(WXK_F1);
        vltest::pumpEventsUntil([&] { return pages.size() >= 2; }, 3000);
        click(d, "CancelButton");
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], "med_CAdjustSlideDurationDialog.htm");
    EXPECT_EQ(pages[1], "med_CAdjustSlideDurationDialog.htm");
}

TEST_F(SlideDurationDialogTest, ScreenshotShowsTheTransitionPreviewWithItsIcon) {
    const std::vector<peru::P<med::CPluginItem>> items = pickable();
    peru::P<med::CPluginItem> chosen;
    for (const auto& item : items) {
        if (item->getIcon() && item->getIcon()->IsOk() && !chosen) chosen = item;
    }
    ASSERT_TRUE(chosen);
    peru::P<CSlideDuration> r = record();
    r->setFixedTransition(chosen.get());
    wxImage shot;
    wxRect area;
    runDialog(r.get(), 4, 60.0, [&](wxDialog* d) {
        auto* render = m_pDialog->getPlayerPanel()->getRenderWindow();
        vltest::pumpEventsUntil([&] { return render->getShownBitmap().IsOk(); }, 20000);
        shot = screenshot(d, "slide_duration_dialog");
        area = render->GetScreenRect();
        click(d, "CancelButton");
    });
    ASSERT_TRUE(shot.IsOk());
    // The preview shows pictures: many colours inside the render area.
    std::set<unsigned long> colours;
    for (int y = area.y; y < area.GetBottom(); y += 3)
        for (int x = area.x; x < area.GetRight(); x += 3) colours.insert(vltest::pixelAt(shot, x, y).GetRGB());
    EXPECT_GT(colours.size(), 20u);
}

// --- the random transitions dialog ---

class RandomTransitionsDialogTest : public dialogtest::CDialogTest {
protected:
    bool runDialog(std::vector<peru::P<med::CPluginItem>>& set, std::function<void(CSelectRandomTransitionsDialog*)> inside,
                   CDialogScript& script) {
        auto* dialog = new CSelectRandomTransitionsDialog(m_pParent);
        script.onDialog = [inside, dialog](wxDialog*) { inside(dialog); };
        const bool result = dialog->run(set);
        dialog->Destroy();
        return result;
    }
    static std::vector<bool> checks(CSelectRandomTransitionsDialog* d) {
        std::vector<bool> result;
        for (unsigned i = 0; i < d->getCheckList()->GetCount(); ++i) result.push_back(d->getCheckList()->IsChecked(i));
        return result;
    }
};

TEST_F(RandomTransitionsDialogTest, EmptySetChecksAllAndAGivenSetChecksItsObjects) {
    const std::vector<peru::P<med::CPluginItem>> items = pickable();
    ASSERT_GE(items.size(), 4u);
    struct SCase {
        std::vector<size_t> given;
    } cases[] = {{{}}, {{1, 3}}, {{0}}};
    for (const SCase& c : cases) {
        std::vector<peru::P<med::CPluginItem>> set;
        for (size_t i : c.given) set.push_back(items[i]);
        std::vector<bool> seen;
        std::vector<peru::P<med::CPluginItem>> entries;
        CDialogScript script;
        EXPECT_FALSE(runDialog(set, [&](CSelectRandomTransitionsDialog* d) {
            seen = checks(d);
            entries = d->getEntries();
            click(d, "AbortButton");
        }, script));
        ASSERT_EQ(entries.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(entries[i], items[i]);
            const bool wanted = c.given.empty() || std::find(c.given.begin(), c.given.end(), i) != c.given.end();
            EXPECT_EQ(seen[i], wanted) << i;
        }
        EXPECT_EQ(set.size(), c.given.size());
    }
}

TEST_F(RandomTransitionsDialogTest, NothingCheckedIsRefusedOtherwiseTheCheckedComeBackInListOrder) {
    const std::vector<peru::P<med::CPluginItem>> items = pickable();
    std::vector<peru::P<med::CPluginItem>> set{items[2], items[0]};
    bool stayed = false;
    CDialogScript script;
    EXPECT_TRUE(runDialog(set, [&](CSelectRandomTransitionsDialog* d) {
        for (unsigned i = 0; i < d->getCheckList()->GetCount(); ++i) d->getCheckList()->Check(i, false);
        click(d, "OkButton");
        stayed = d->IsModal();
        d->getCheckList()->Check(3, true);
        d->getCheckList()->Check(1, true);
        click(d, "OkButton");
    }, script));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error");
    EXPECT_EQ(script.boxes[0].message, "Please select at least one transition.");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0], items[1]);
    EXPECT_EQ(set[1], items[3]);
}

TEST_F(RandomTransitionsDialogTest, SelectingAnEntryPreviewsItAndScreenshot) {
    const std::vector<peru::P<med::CPluginItem>> items = pickable();
    std::vector<peru::P<med::CPluginItem>> set;
    wxString job;
    const wxBitmap* icon = nullptr;
    wxImage shot;
    CDialogScript script;
    runDialog(set, [&](CSelectRandomTransitionsDialog* d) {
        d->getCheckList()->SetSelection(1);
        wxCommandEvent event(wxEVT_LISTBOX, CSelectRandomTransitionsDialog::kCheckListId);
        event.SetEventObject(d->getCheckList());
        event.SetInt(1);
        d->getCheckList()->GetEventHandler()->ProcessEvent(event);
        job = d->getPlayerPanel()->getJobXml();
        icon = d->getOverlayIcon();
        auto* render = d->getPlayerPanel()->getRenderWindow();
        vltest::pumpEventsUntil([&] { return render->getShownBitmap().IsOk(); }, 20000);
        shot = screenshot(d, "random_transitions_dialog");
        click(d, "AbortButton");
    }, script);
    EXPECT_NE(job.Find(items[1]->getSourceFile().GetFullName()), wxNOT_FOUND);
    EXPECT_EQ(icon, items[1]->getIcon());
    EXPECT_TRUE(shot.IsOk());
}

}  // namespace
