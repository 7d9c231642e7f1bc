// The shape dialog on the test program's own Xvfb: modal runs driven from
// inside through the modal dialog hook, controls driven by their own events,
// the preview judged by the pixels of paintTo and by a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/xml/xml.h>

#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/ResourceStores.h"
#include "graphics/SimpleElements.h"
#include "graphics/SkinManager.h"
#include "graphics/controls/ColorComboBox.h"
#include "graphics/controls/tests/ComponentsTestSupport.h"
#include "graphics/dialogs/EditShapeDialog.h"
#include "graphics/tests/DocumentXml.h"
#include "graphics/view/View.h"

using graphics::CGradient;
using graphics::CGraphicShape;
using graphics::CRect2D;
using graphics::components::CColorComboBox;
using graphics::components::CEditShapeDialog;

namespace {

// These variables exist so that the registration runs before main. GoogleTest sets environments up
// in the order they were registered and tears them down in reverse, so swapping the two lines
// would bring the display up before the localizer. GoogleTest also owns and deletes the objects.
auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst);
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The order is that of icons(): the kind at index i belongs to the icon at index i. By the checks
// below, 1000 is the rectangle, 1001 the rounded one, 1002 the ellipse, 1003 the star, 1004 the
// trapeze, 1005 the parallelogram and 1006 the triangle.
const int kKindIds[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006};

// The dialog with its controls in reach and driven by the events the
// toolkit sends when the user works them.
class CShapeDialogUnderTest : public CEditShapeDialog {
public:
    using CEditShapeDialog::CEditShapeDialog;
    using CEditShapeDialog::applyToShape;
    using CEditShapeDialog::readShape;

    // The cast gives nullptr both when no window has the id and when the window is of another
    // type, so a null check on the result covers the two at once.
    wxRadioButton* choice(int id) const { return dynamic_cast<wxRadioButton*>(FindWindow(id)); }
    CColorComboBox* combo(int id) const { return dynamic_cast<CColorComboBox*>(FindWindow(id)); }
    wxSlider* transparency() const { return m_pTransparencySlider; }
    wxSlider* cornerRadius() const { return m_pCornerRadiusSlider; }
    wxStaticText* transparencyValue() const { return m_pTransparencyValueLabel; }
    wxStaticText* cornerRadiusValue() const { return m_pCornerRadiusValueLabel; }
    wxStaticText* cornerRadiusLabel() const { return m_pCornerRadiusLabel; }
    wxCheckBox* noPen() const { return m_pNoPenCheckbox; }
    wxCheckBox* noBrush() const { return m_pNoBrushCheckbox; }
    CGraphicShape* previewShape() const { return m_pPreviewShape.get(); }
    graphics::CGraphicContainer* previewDocument() const { return m_pPreviewDocument.get(); }
    std::vector<wxStaticBitmap*> icons() const {
        return {m_pRectangleIcon, m_pRoundedRectangleIcon, m_pEllipseIcon,  m_pStarIcon,
                m_pTrapezeIcon,   m_pParallelogramIcon,    m_pTriangleIcon};
    }

    // The one selected kind, -1 for none.
    int selectedKind() const {
        // A second selected choice gives -2, so comparing the result with one id also proves that
        // the others are off.
        int selected = -1;
        for (int id : kKindIds) {
            if (!choice(id)->GetValue()) continue;
            if (selected != -1) return -2;
            selected = id;
        }
        return selected;
    }

    // SetValue moves the thumb without sending an event, so the event is sent by hand. A thumb
    // track is what dragging produces, and as a command event it travels up from the slider to the
    // dialog.
    void slide(wxSlider* slider, int value) {
        slider->SetValue(value);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), value, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    void choose(int id) {
        wxRadioButton* radio = choice(id);
        // Setting one radio button on switches the others of its group off but sends no event; the
        // handler runs through the event built below.
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetInt(1);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    }
    void tick(wxCheckBox* box, bool on) {
        // The box changes first, so a handler that asks the control rather than the event sees the
        // new state as well.
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(on ? 1 : 0);
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    void pick(int comboId, const wxColour& colour) {
        CColorComboBox* box = combo(comboId);
        // setColour appends a colour the list lacks, so a test may pick one outside the 28. It has
        // to come before the event is filled in, since the event carries the index then selected.
        box->setColour(colour);
        wxCommandEvent event(wxEVT_COMBOBOX, comboId);
        event.SetInt(box->GetSelection());
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
};

// Ends a modal run that a failed script left running.
class CDialogWatchdog : public wxTimer {
public:
    // One shot after 20 seconds, so that a script which never closes its dialog makes the test
    // fail rather than hang.
    explicit CDialogWatchdog(wxDialog* dialog) : m_dialog(dialog) { StartOnce(20000); }
    void Notify() override {
        // EndModal is valid only during a modal run, hence the IsModal check. The code -999 is
        // neither wxID_OK nor wxID_CANCEL.
        if (m_dialog && m_dialog->IsModal()) m_dialog->EndModal(-999);
    }

private:
    // Turns null by itself when the dialog is destroyed, so a late timer does not reach a deleted
    // window.
    wxWeakRef<wxDialog> m_dialog;
};

// The type is 0 for a rectangle, 1 for a rounded one, 2 for an ellipse and 3 for a free form. The
// outline matters for type 3, where the tests also pass nullptr to get a shape without one.
peru::P<CGraphicShape> makeShape(int type, const peru::P<graphics::CFreeForm>& freeForm, const wxColour& pen,
                                 const wxColour& brush, const CRect2D& box = CRect2D(10, 10, 60, 40)) {
    auto shape = peru::makeObject<CGraphicShape>(box, wxPen(pen, 3), wxBrush(brush));
    shape->setShapeType(type);
    shape->setFreeForm(freeForm);
    return shape;
}

// The shape as a saved document holds it.
std::string shapeXml(CGraphicShape& shape) { return vltest::elementXml(shape); }

// Paints the view into a bitmap of its client size instead of reading the screen, so the result
// does not depend on what covers the window. A position from documentToDevice can be used in the
// image directly.
wxImage paintedPreview(graphics::components::CView& view) {
    const wxSize size = view.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        view.paintTo(dc);
        // The bitmap has to leave the DC before it is converted.
        dc.SelectObject(wxNullBitmap);
    }
    return bitmap.ConvertToImage();
}

// Allows each channel to be off by 3, for the rounding of blended colours. Alpha is not compared.
bool near(const wxColour& a, const wxColour& b) {
    const int tolerance = 3;
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

class EditShapeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skin manager is a single shared instance, so the art folder is set here, before any
        // test opens a dialog.
        graphics::CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(10, 10), wxSize(700, 500));
        frame->Show();
    }
    void TearDown() override {
        // The dialog goes before the frame that is its parent; the other way round its pointer
        // would already be stale. The pumping lets the queued deletions happen before the next
        // test.
        if (dialog) dialog->Destroy();
        frame->Destroy();
        vltest::pumpEvents(30);
    }
    CShapeDialogUnderTest* open(const peru::P<CGraphicShape>& element) {
        // Keeps one dialog at a time: the pointer from an earlier call must not be used after the
        // next one. The element handed to the constructor is the one whose place the preview shape
        // takes.
        if (dialog) dialog->Destroy();
        dialog = new CShapeDialogUnderTest(element, frame);
        return dialog;
    }
    // editShape with the script run inside its modal loop.
    bool runModal(CGraphicShape* shape, std::function<void(CShapeDialogUnderTest*)> script) {
        // The hook has to exist before editShape, which blocks until the dialog ends. The script
        // gets the fixture's own dialog, since the hook's argument is a plain wxDialog without the
        // test helpers. It must end the run itself, by a button, a key or Close, or the watchdog
        // does so.
        vltest::CModalScript hook([this, script](wxDialog*) { script(dialog); });
        CDialogWatchdog watchdog(dialog);
        const bool result = dialog->editShape(shape);
        return result;
    }
    void pressOk() { vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK))); }
    void pressAbort() { vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL))); }

    wxFrame* frame = nullptr;
    CShapeDialogUnderTest* dialog = nullptr;
};

TEST_F(EditShapeDialogTest, HasItsTitleSizeTextsRangesIdsAndIcons) {
    open(makeShape(0, nullptr, *wxBLACK, *wxBLUE));
    EXPECT_EQ(dialog->GetTitle(), "Edit shape");
    // As wide as asked; taller only where this toolkit's rows need it, and then
    // every row has room.
    const wxSize size = dialog->GetSize();
    EXPECT_EQ(size.x, 529);
    EXPECT_GE(size.y, 339);
    // The height is the larger of 339 and the best size, so this holds on toolkits with low rows
    // and with tall ones, while the width stays fixed.
    EXPECT_EQ(size.y, std::max(339, dialog->GetBestSize().y));
    for (wxSlider* slider : {dialog->transparency(), dialog->cornerRadius()}) {
        EXPECT_GE(slider->GetSize().y, slider->GetBestSize().y);
        EXPECT_GT(slider->GetSize().x, 50);
    }
    EXPECT_TRUE(dialog->HasFlag(wxDEFAULT_DIALOG_STYLE));

    // Looks at the dialog's direct children only, so a label placed inside a nested panel would
    // not be collected.
    std::vector<wxString> labels;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) labels.push_back(text->GetLabel());
        if (auto* box = dynamic_cast<wxCheckBox*>(child)) labels.push_back(box->GetLabel());
        if (auto* button = dynamic_cast<wxButton*>(child)) labels.push_back(button->GetLabel());
    }
    for (const char* expected : {"Pen:", "Brush:", "Transparency:", "Corner radius:", "No pen", "No brush", "OK",
                                 "Abort"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), wxString(expected)), labels.end()) << expected;
    }
    // The placeholder texts start with "m_p", so this catches a control whose real text was not
    // set.
    for (const wxString& label : labels) EXPECT_FALSE(label.StartsWith("m_p")) << label;
    EXPECT_EQ(dynamic_cast<wxCheckBox*>(dialog->FindWindow(1007))->GetLabel(), "No pen");
    EXPECT_EQ(dynamic_cast<wxCheckBox*>(dialog->FindWindow(1008))->GetLabel(), "No brush");
    EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "OK");
    EXPECT_EQ(dialog->FindWindow(wxID_CANCEL)->GetLabel(), "Abort");

    EXPECT_EQ(dialog->cornerRadius()->GetMin(), 0);
    EXPECT_EQ(dialog->cornerRadius()->GetMax(), 20);
    EXPECT_EQ(dialog->transparency()->GetMin(), 0);
    EXPECT_EQ(dialog->transparency()->GetMax(), 255);

    for (int id : kKindIds) EXPECT_NE(dialog->choice(id), nullptr) << id;
    // Pen, brush and gradient colours.
    for (int id : {1102, 1100, 1101}) {
        ASSERT_NE(dialog->combo(id), nullptr) << id;
        EXPECT_EQ(dialog->combo(id)->GetCount(), 28u);
    }
    EXPECT_EQ(dialog->combo(1102)->GetParent(), dialog->combo(1102)->GetParent());
    // Positions are relative to the parent, so the comparison of heights on the next line means
    // something only if both combos share one.
    EXPECT_EQ(dialog->combo(1100)->GetParent(), dialog->combo(1101)->GetParent());
    EXPECT_LT(dialog->combo(1100)->GetPosition().y, dialog->combo(1101)->GetPosition().y);

    // Each kind shows its own icon, 40 x 40, under its choice.
    const std::vector<wxStaticBitmap*> icons = dialog->icons();
    std::vector<wxImage> images;
    for (size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(i);
        const wxBitmap bitmap = icons[i]->GetBitmap();
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(40, 40));
        EXPECT_EQ(icons[i]->GetSize(), wxSize(40, 40));
        EXPECT_GT(icons[i]->GetPosition().y, dialog->choice(kKindIds[i])->GetPosition().y);
        images.push_back(bitmap.ConvertToImage());
    }
    // Compares all 7 x 6 / 2 = 21 pairs, so that one image loaded for two kinds is noticed. The
    // size check stands first because memcmp reads a fixed 40 x 40 x 3 = 4800 bytes of colour, and
    // && stops before it if the sizes differ.
    for (size_t i = 0; i < images.size(); ++i) {
        for (size_t j = i + 1; j < images.size(); ++j) {
            const bool same = images[i].GetSize() == images[j].GetSize() &&
                              memcmp(images[i].GetData(), images[j].GetData(), 40 * 40 * 3) == 0 &&
                              (!images[i].HasAlpha() || memcmp(images[i].GetAlpha(), images[j].GetAlpha(), 40 * 40) == 0);
            EXPECT_FALSE(same) << "icons " << i << " and " << j << " are the same";
        }
    }
}

TEST_F(EditShapeDialogTest, ReadsTheShapeIntoTheControls) {
    struct SCase {
        const char* name;
        // A function instead of a finished shape, so that the case builds a fresh one when its
        // turn comes and no case sees another's changes.
        std::function<peru::P<CGraphicShape>()> shape;
        std::function<void(CShapeDialogUnderTest*)> check;
    };
    const wxColour blue(0, 0, 255);
    // The lambdas that build shapes capture blue by reference, which is fine as long as the table
    // is used within this test.
    const std::vector<SCase> cases = {
        {"rectangle", [&] { return makeShape(0, nullptr, *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) {
             EXPECT_EQ(d->selectedKind(), 1000);
             // The label, slider and value of the corner radius are hidden together for a plain
             // rectangle and shown for the rounded one.
             EXPECT_FALSE(d->cornerRadiusLabel()->IsShown());
             EXPECT_FALSE(d->cornerRadius()->IsShown());
             EXPECT_FALSE(d->cornerRadiusValue()->IsShown());
         }},
        {"rounded rectangle", [&] { return makeShape(1, nullptr, *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) {
             EXPECT_EQ(d->selectedKind(), 1001);
             EXPECT_TRUE(d->cornerRadius()->IsShown());
         }},
        {"ellipse", [&] { return makeShape(2, nullptr, *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) { EXPECT_EQ(d->selectedKind(), 1002); }},
        {"star", [&] { return makeShape(3, graphics::newFreeFormStar(), *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) { EXPECT_EQ(d->selectedKind(), 1003); }},
        {"trapeze", [&] { return makeShape(3, graphics::newFreeFormTrapeze(), *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) { EXPECT_EQ(d->selectedKind(), 1004); }},
        {"parallelogram", [&] { return makeShape(3, graphics::newFreeFormParallelogram(), *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) { EXPECT_EQ(d->selectedKind(), 1005); }},
        {"triangle", [&] { return makeShape(3, graphics::newFreeFormTriangle(), *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) { EXPECT_EQ(d->selectedKind(), 1006); }},
        {"free form without outline", [&] { return makeShape(3, nullptr, *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) { EXPECT_EQ(d->selectedKind(), -1); }},
        {"corner radius 7.9",
         [&] {
             auto shape = makeShape(1, nullptr, *wxBLACK, blue);
             shape->setCornerRadius(7.9);
             return shape;
         },
         [](CShapeDialogUnderTest* d) {
             // The slider holds whole numbers, and the fraction is cut off rather than rounded:
             // 7.9 shows as 7.
             EXPECT_EQ(d->cornerRadius()->GetValue(), 7);
             EXPECT_EQ(d->cornerRadiusValue()->GetLabel(), "7");
         }},
        {"brush alpha 200", [&] { return makeShape(0, nullptr, *wxBLACK, wxColour(0, 0, 255, 200)); },
         [](CShapeDialogUnderTest* d) {
             // The slider runs against alpha: 255 - 200 = 55. The label is the percentage without
             // its fraction: 55 x 100 / 255 is 21.5, shown as 21.
             EXPECT_EQ(d->transparency()->GetValue(), 55);
             EXPECT_EQ(d->transparencyValue()->GetLabel(), "21 %");
         }},
        {"opaque brush", [&] { return makeShape(0, nullptr, *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) {
             EXPECT_EQ(d->transparency()->GetValue(), 0);
             EXPECT_EQ(d->transparencyValue()->GetLabel(), "0 %");
         }},
        {"gradient",
         [&] {
             auto shape = makeShape(0, nullptr, *wxBLACK, blue);
             shape->setGradient(CGradient(wxColour(255, 0, 0), wxColour(0, 255, 0), 0));
             return shape;
         },
         [](CShapeDialogUnderTest* d) {
             EXPECT_EQ(d->combo(1100)->getColour(), wxColour(255, 0, 0));
             EXPECT_EQ(d->combo(1101)->getColour(), wxColour(0, 255, 0));
         }},
        {"no gradient", [&] { return makeShape(0, nullptr, *wxBLACK, wxColour(128, 0, 128)); },
         [](CShapeDialogUnderTest* d) {
             // Without a gradient both brush combos show the brush colour, which makes the two
             // ends equal. GradientFollowsTheTwoBrushColours shows that equal ends mean no
             // gradient. (128, 0, 128) is entry 14 of the list.
             EXPECT_EQ(d->combo(1100)->getColour(), wxColour(128, 0, 128));
             EXPECT_EQ(d->combo(1101)->getColour(), wxColour(128, 0, 128));
             EXPECT_EQ(d->combo(1100)->GetSelection(), 14);
         }},
        {"pen colour outside the list", [&] { return makeShape(0, nullptr, wxColour(1, 2, 3), blue); },
         [](CShapeDialogUnderTest* d) {
             // A colour the list lacks is appended as entry 28, so the dialog can show it and give
             // it back unchanged.
             EXPECT_EQ(d->combo(1102)->GetCount(), 29u);
             EXPECT_EQ(d->combo(1102)->GetSelection(), 28);
             EXPECT_EQ(d->combo(1102)->getColour(), wxColour(1, 2, 3));
         }},
        {"pen colour in the list", [&] { return makeShape(0, nullptr, wxColour(192, 192, 192), blue); },
         [](CShapeDialogUnderTest* d) {
             EXPECT_EQ(d->combo(1102)->GetCount(), 28u);
             EXPECT_EQ(d->combo(1102)->GetSelection(), 3);
         }},
        {"no pen, no brush",
         [&] {
             auto shape = makeShape(0, nullptr, *wxBLACK, blue);
             // The two check boxes stand for the transparent style. The colours stay in the pen
             // and brush, so ticking a box need not lose them.
             shape->setPen(wxPen(*wxBLACK, 1, wxPENSTYLE_TRANSPARENT));
             shape->setBrush(wxBrush(blue, wxBRUSHSTYLE_TRANSPARENT));
             return shape;
         },
         [](CShapeDialogUnderTest* d) {
             EXPECT_TRUE(d->noPen()->GetValue());
             EXPECT_TRUE(d->noBrush()->GetValue());
         }},
        {"pen and brush", [&] { return makeShape(0, nullptr, *wxBLACK, blue); },
         [](CShapeDialogUnderTest* d) {
             EXPECT_FALSE(d->noPen()->GetValue());
             EXPECT_FALSE(d->noBrush()->GetValue());
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const peru::P<CGraphicShape> shape = c.shape();
        open(shape);
        // The checks sit in the callback. Without this flag a run that never reached the script
        // would pass with nothing checked.
        bool ran = false;
        runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
            ran = true;
            c.check(d);
            pressAbort();
        });
        EXPECT_TRUE(ran);
    }
}

TEST_F(EditShapeDialogTest, ChoosingTheRoundedRectangleShowsTheCornerRadiusAndLaysOutAgain) {
    const auto shape = makeShape(0, nullptr, *wxBLACK, *wxBLUE);
    open(shape);
    runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
        EXPECT_FALSE(d->cornerRadius()->IsShown());
        // Taken while the corner radius row is hidden and compared again after it has been shown
        // and hidden, to prove that the layout returns to where it was.
        const wxPoint valueAt = d->transparencyValue()->GetPosition();
        d->choose(1001);
        EXPECT_TRUE(d->cornerRadiusLabel()->IsShown());
        EXPECT_TRUE(d->cornerRadius()->IsShown());
        EXPECT_TRUE(d->cornerRadiusValue()->IsShown());
        // Laid out: the row sits below the transparency row.
        EXPECT_GT(d->cornerRadius()->GetPosition().y, d->transparency()->GetPosition().y);
        // A control shown without a new layout could keep a width near zero; a real width proves
        // that Layout ran.
        EXPECT_GT(d->cornerRadius()->GetSize().x, 20);
        EXPECT_EQ(d->previewShape()->getShapeType(), 1);
        d->choose(1002);
        EXPECT_FALSE(d->cornerRadius()->IsShown());
        EXPECT_EQ(d->transparencyValue()->GetPosition().y, valueAt.y);
        pressAbort();
    });
}

TEST_F(EditShapeDialogTest, OkWithoutAKindKeepsAnUnknownFreeForm) {
    // An outline of another name, as a registry of more free forms would give.
    class COtherForm : public graphics::CFreeForm {
    public:
        // The name matches none of the outlines the dialog offers, so no choice can be selected
        // for it.
        COtherForm() : CFreeForm("freeform.hexagon", graphics::newGraphicDocument()) {}
        wxString getDisplayName() const override { return "Hexagon"; }
        peru::P<graphics::CFreeForm> clone() const override { return peru::makeObject<COtherForm>(); }
    };
    const peru::P<graphics::CFreeForm> hexagon = peru::makeObject<COtherForm>();
    const auto shape = makeShape(3, hexagon, *wxBLACK, *wxBLUE);
    open(shape);
    EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
        EXPECT_EQ(d->selectedKind(), -1);
        pressOk();
    }));
    EXPECT_EQ(shape->getShapeType(), 3);
    // Compares pointers: with no kind chosen, OK must leave the very same outline in place, not an
    // equal copy or nullptr.
    EXPECT_EQ(shape->getFreeForm().get(), hexagon.get());
}

TEST_F(EditShapeDialogTest, OkKeepsTheShapesOwnOutlineOfTheSameKind) {
    const peru::P<graphics::CFreeForm> star = graphics::newFreeFormStar();
    const auto shape = makeShape(3, star, *wxBLACK, *wxBLUE);
    open(shape);
    EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) { pressOk(); }));
    // Pressing OK without changing the kind keeps the pointer, so an outline that came with the
    // shape is not swapped for a standard one.
    EXPECT_EQ(shape->getFreeForm().get(), star.get());

    // Another kind: a fresh outline of that kind, not one the dialog keeps.
    open(shape);
    EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
        d->choose(1006);
        pressOk();
    }));
    ASSERT_TRUE(shape->getFreeForm());
    EXPECT_EQ(shape->getFreeForm()->getName(), "freeform.triangle");
    // If the shape and the preview shared one outline object, a change to either would show in the
    // other after the dialog has closed.
    EXPECT_NE(shape->getFreeForm().get(), dialog->previewShape()->getFreeForm().get());

    open(shape);
    EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
        d->choose(1002);
        pressOk();
    }));
    // A kind other than a free form has no use for an outline, so the triangle from the run before
    // must be gone.
    EXPECT_EQ(shape->getShapeType(), 2);
    EXPECT_FALSE(shape->getFreeForm());
}

TEST_F(EditShapeDialogTest, AppliesTransparencyPenAndBrush) {
    struct SCase {
        const char* name;
        int transparency;
        bool noPen, noBrush;
        const char* label;
        unsigned char alpha;
    };
    // Alpha is 255 minus the slider, and the label is the slider x 100 / 255 without its fraction.
    // So 254 gives alpha 1 and 99.6, shown as 99 %, and 128 gives alpha 127 and 50.2, shown as 50
    // %. A barely visible shape is therefore not labelled 100 %.
    const std::vector<SCase> cases = {
        {"opaque", 0, false, false, "0 %", 255},
        {"clear", 255, false, false, "100 %", 0},
        {"almost clear", 254, false, false, "99 %", 1},
        {"half", 128, false, false, "50 %", 127},
        {"no pen", 0, true, false, "0 %", 255},
        {"no brush", 0, false, true, "0 %", 255},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = makeShape(0, nullptr, wxColour(0, 128, 0), wxColour(255, 0, 0));
        // No control sets the pen width, so an unusual width of 7 shows whether OK carries over
        // what it cannot edit.
        shape->setPen(wxPen(wxColour(0, 128, 0), 7));
        open(shape);
        EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
            d->slide(d->transparency(), c.transparency);
            EXPECT_EQ(d->transparencyValue()->GetLabel(), c.label);
            d->tick(d->noPen(), c.noPen);
            d->tick(d->noBrush(), c.noBrush);
            pressOk();
        }));
        EXPECT_EQ(shape->getBrush().GetColour(), wxColour(255, 0, 0, c.alpha));
        // The one slider governs pen and brush alike, so the pen's alpha changes too.
        EXPECT_EQ(shape->getPen().GetColour(), wxColour(0, 128, 0, c.alpha));
        EXPECT_EQ(shape->getPen().GetWidth(), 7);
        // Ticking a box changes the style alone; the colour checks above hold for these cases as
        // well.
        EXPECT_EQ(shape->getPen().GetStyle(), c.noPen ? wxPENSTYLE_TRANSPARENT : wxPENSTYLE_SOLID);
        EXPECT_EQ(shape->getBrush().GetStyle(), c.noBrush ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
        EXPECT_FALSE(shape->getGradient().valid);
    }
}

TEST_F(EditShapeDialogTest, GradientFollowsTheTwoBrushColours) {
    struct SCase {
        const char* name;
        std::function<void(CShapeDialogUnderTest*)> act;
        bool valid;
    };
    const wxColour red(255, 0, 0), yellow(255, 255, 0);
    const std::vector<SCase> cases = {
        {"two colours",
         [&](CShapeDialogUnderTest* d) {
             // The brush colour is picked first because picking it resets the other end, as the
             // last case shows.
             d->pick(1100, red);
             d->pick(1101, yellow);
         },
         true},
        {"equal colours",
         [&](CShapeDialogUnderTest* d) {
             d->pick(1100, red);
             d->pick(1101, red);
         },
         false},
        {"no brush",
         [&](CShapeDialogUnderTest* d) {
             d->pick(1100, red);
             d->pick(1101, yellow);
             // The colours differ here, but without a brush the gradient must still be off.
             d->tick(d->noBrush(), true);
         },
         false},
        // A newly chosen brush colour drops the gradient until another end is chosen.
        {"brush chosen last",
         [&](CShapeDialogUnderTest* d) {
             d->pick(1101, yellow);
             d->pick(1100, red);
             EXPECT_EQ(d->combo(1101)->getColour(), red);
         },
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shape = makeShape(0, nullptr, *wxBLACK, *wxBLUE);
        open(shape);
        EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
            // Slider 55 means alpha 255 - 55 = 200, which is expected below in the brush and in
            // both ends of the gradient.
            d->slide(d->transparency(), 55);
            c.act(d);
            pressOk();
        }));
        const CGradient gradient = shape->getGradient();
        EXPECT_EQ(gradient.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(gradient.mode, 0);
            EXPECT_EQ(gradient.start, wxColour(255, 0, 0, 200));
            EXPECT_EQ(gradient.end, wxColour(255, 255, 0, 200));
        }
        // Holds for all four cases: the first combo sets the brush colour whether or not a
        // gradient results, and even when the brush is off.
        EXPECT_EQ(shape->getBrush().GetColour(), wxColour(255, 0, 0, 200));
    }
}

TEST_F(EditShapeDialogTest, AbortEscapeAndTheCloseBoxLeaveTheShapeAlone) {
    struct SCase {
        const char* name;
        std::function<void(CShapeDialogUnderTest*)> end;
    };
    const std::vector<SCase> cases = {
        {"abort", [&](CShapeDialogUnderTest*) { pressAbort(); }},
        {"escape",
         [](CShapeDialogUnderTest* d) {
             // wxDialog takes Escape from the char hook event and treats it as Cancel, so the key
             // is sent to the dialog itself rather than to a child.
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             key.SetEventObject(d);
             d->GetEventHandler()->ProcessEvent(key);
         }},
        {"close box", [](CShapeDialogUnderTest* d) { d->Close(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a shape with a gradient, a fractional radius and a partly clear brush, so
        // that an unwanted write has something visible to spoil. The radius of 4.5 would even
        // reveal a mere round trip through the whole-number slider.
        auto shape = makeShape(1, nullptr, wxColour(0, 128, 0), wxColour(0, 0, 255, 180));
        shape->setGradient(CGradient(wxColour(0, 0, 255, 180), wxColour(255, 0, 0, 180), 0));
        shape->setCornerRadius(4.5);
        // Comparing the saved XML covers everything that a document stores about the shape,
        // without naming the properties one by one.
        const std::string before = shapeXml(*shape);
        open(shape);
        EXPECT_FALSE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
            // Several controls are worked before the run ends, so a handler that wrote straight
            // into the shape instead of the preview would be caught.
            d->choose(1003);
            d->slide(d->transparency(), 0);
            d->slide(d->cornerRadius(), 12);
            d->tick(d->noPen(), true);
            d->pick(1100, *wxWHITE);
            c.end(d);
        }));
        EXPECT_EQ(shapeXml(*shape), before);
    }
}

TEST_F(EditShapeDialogTest, OkWritesEverySettingIntoTheShape) {
    const auto shape = makeShape(0, nullptr, *wxBLACK, *wxBLUE);
    open(shape);
    EXPECT_TRUE(runModal(shape.get(), [&](CShapeDialogUnderTest* d) {
        // The radius row is hidden until the rounded kind is chosen, so the script follows the
        // order a user would have to take.
        d->choose(1001);
        d->slide(d->cornerRadius(), 12);
        EXPECT_EQ(d->cornerRadiusValue()->GetLabel(), "12");
        d->pick(1102, wxColour(255, 0, 128));
        d->pick(1100, wxColour(0, 255, 0));
        pressOk();
    }));
    EXPECT_EQ(shape->getShapeType(), 1);
    EXPECT_DOUBLE_EQ(shape->getCornerRadius(), 12.0);
    EXPECT_EQ(shape->getPen().GetColour(), wxColour(255, 0, 128));
    EXPECT_EQ(shape->getBrush().GetColour(), wxColour(0, 255, 0));
}

// --- the preview ---

class ShapePreviewTest : public EditShapeDialogTest {
protected:
    // An editor's scene: a back rectangle, the edited shape and one in front.
    void SetUp() override {
        // The base set-up comes first, since it makes the frame that open needs as parent.
        EditShapeDialogTest::SetUp();
        document = graphics::newGraphicDocument();
        // The back rectangle covers the middle of the edited shape at (40, 35), while the one in
        // front stays clear of it. A pixel there thus shows the edited shape, or the grey behind
        // it where that shape is clear.
        back = makeShape(0, nullptr, *wxBLACK, wxColour(200, 200, 200), CRect2D(0, 0, 100, 80));
        edited = makeShape(0, nullptr, *wxBLACK, wxColour(0, 0, 255), CRect2D(20, 20, 40, 30));
        front = makeShape(2, nullptr, *wxBLACK, wxColour(0, 128, 0), CRect2D(70, 5, 10, 10));
        document->add(back.get());
        document->add(edited.get());
        document->add(front.get());
    }
    // The colour at the middle of the edited element, as the preview paints it.
    wxColour previewCentre() {
        graphics::components::CView* view = dialog->getPreviewView();
        const wxImage image = paintedPreview(*view);
        // The position comes from the editor's element, not the preview shape. This works because
        // the tests edit a copy with the same box. The view converts it, as the preview may be
        // scaled or moved.
        const graphics::CVector2D at = view->documentToDevice(edited->getBoundingRect().getCenter());
        return vltest::pixelAt(image, static_cast<int>(at.x), static_cast<int>(at.y));
    }

    peru::P<graphics::CGraphicDocument> document;
    peru::P<CGraphicShape> back, edited, front;
};

TEST_F(ShapePreviewTest, TheShapeTakesTheEditedElementsPlaceOnce) {
    // The dialog is opened for the very element in the scene; that identity is what lets
    // addPreviewElements find the place to take over.
    open(edited);
    dialog->addPreviewElements(document.get());
    // A second container holding it again (a layer) shows no second copy.
    const peru::P<graphics::CGraphicDocument> layer = graphics::newGraphicDocument();
    layer->add(edited.get());
    layer->add(front.get());
    dialog->addPreviewElements(layer.get());

    graphics::CGraphicContainer* preview = dialog->previewDocument();
    // The first document gives back, preview shape and front. The layer adds one more, since the
    // edited element is left out the second time while front is taken again: 3 + 1 = 4.
    ASSERT_EQ(preview->getCount(), 4);
    EXPECT_EQ(preview->getEntry(0).get(), back.get());
    EXPECT_EQ(preview->getEntry(1).get(), dialog->previewShape());
    EXPECT_EQ(preview->getEntry(2).get(), front.get());
    EXPECT_EQ(preview->getEntry(3).get(), front.get());
    // The original must not be in the preview, or its old look would be painted along with the
    // changing one.
    EXPECT_EQ(preview->indexOf(edited.get()), -1);

    // A non-element entry, such as a plain rectangle of a layer, is shown too.
    const peru::P<graphics::CGraphicDocument> plain = graphics::newGraphicDocument();
    auto rectangle = peru::makeObject<graphics::CGraphicRectangle>(CRect2D(0, 0, 5, 5), *wxBLACK_PEN, *wxRED_BRUSH);
    plain->add(rectangle.get());
    dialog->addPreviewElements(plain.get());
    EXPECT_EQ(preview->getCount(), 5);

    // editShape does not add it again.
    const peru::P<CGraphicShape> copy = peru::cast<CGraphicShape>(graphics::newGraphicShape());
    copy->assign(edited.get());
    runModal(copy.get(), [&](CShapeDialogUnderTest*) { pressAbort(); });
    // The preview shape already has its place, so editShape must not append it; the count stays at
    // 4 + 1 = 5.
    EXPECT_EQ(preview->getCount(), 5);
    EXPECT_EQ(dialog->getPreviewView()->getContainer().get(), preview);
}

TEST_F(ShapePreviewTest, WithoutTheElementInTheSceneTheShapeGoesOnTop) {
    // Opened for a shape that is not in the document, so the three elements are copied over and
    // none is replaced.
    open(makeShape(0, nullptr, *wxBLACK, *wxBLUE));
    dialog->addPreviewElements(document.get());
    EXPECT_EQ(dialog->previewDocument()->getCount(), 3);
    const peru::P<CGraphicShape> copy = peru::cast<CGraphicShape>(graphics::newGraphicShape());
    copy->assign(edited.get());
    runModal(copy.get(), [&](CShapeDialogUnderTest*) { pressAbort(); });
    // editShape appends the shape that has found no place. The last entry is painted last, which
    // puts it on top.
    ASSERT_EQ(dialog->previewDocument()->getCount(), 4);
    EXPECT_EQ(dialog->previewDocument()->getEntry(3).get(), dialog->previewShape());
}

TEST_F(ShapePreviewTest, EveryControlChangeShowsAtOnce) {
    open(edited);
    dialog->addPreviewElements(document.get());
    const peru::P<CGraphicShape> copy = peru::cast<CGraphicShape>(graphics::newGraphicShape());
    // The run works on a copy, as the edited element itself is checked for changes at the end.
    copy->assign(edited.get());
    const wxColour grey(200, 200, 200);
    runModal(copy.get(), [&](CShapeDialogUnderTest* d) {
        EXPECT_PRED2(near, previewCentre(), wxColour(0, 0, 255));
        d->pick(1100, wxColour(255, 0, 0));
        EXPECT_PRED2(near, previewCentre(), wxColour(255, 0, 0));
        // Fully transparent: the back rectangle shows through.
        d->slide(d->transparency(), 255);
        // Slider 255 gives alpha 0 for the fill, so the grey of the back rectangle is what remains
        // in the middle.
        EXPECT_PRED2(near, previewCentre(), grey);
        d->slide(d->transparency(), 0);
        EXPECT_PRED2(near, previewCentre(), wxColour(255, 0, 0));
        d->tick(d->noBrush(), true);
        EXPECT_PRED2(near, previewCentre(), grey);
        d->tick(d->noBrush(), false);
        // The star leaves the box's top left corner free.
        d->choose(1003);
        EXPECT_EQ(d->previewShape()->getShapeType(), 3);
        // Goes back to a plain rectangle before the gradient and pen checks, so these do not
        // depend on the star's outline.
        d->choose(1000);
        d->pick(1101, wxColour(255, 255, 0));
        // Only the second colour was picked, and the brush is red from before, so the two ends
        // differ and the gradient becomes valid.
        EXPECT_TRUE(d->previewShape()->getGradient().valid);
        d->pick(1102, wxColour(0, 255, 255));
        EXPECT_EQ(d->previewShape()->getPen().GetColour(), wxColour(0, 255, 255));
        pressAbort();
    });
    // The editor's element is never the one changed.
    EXPECT_EQ(edited->getBrush().GetColour(), wxColour(0, 0, 255));
}

TEST_F(ShapePreviewTest, ScreenShowsTheDialogWithTheChangedPreview) {
    open(edited);
    dialog->addPreviewElements(document.get());
    const peru::P<CGraphicShape> copy = peru::cast<CGraphicShape>(graphics::newGraphicShape());
    copy->assign(edited.get());
    runModal(copy.get(), [&](CShapeDialogUnderTest* d) {
        // A fixed place near the corner of the display and the raise keep the whole dialog visible
        // and uncovered for the screenshot.
        d->Move(20, 20);
        d->Raise();
        d->pick(1100, wxColour(255, 0, 0));
        d->choose(1001);
        d->slide(d->transparency(), 100);
        const wxImage shot = vltest::takeSettledScreenshot(vltest::screenshotFolder(testing::TempDir()) +
                                                           "/edit_shape_dialog.png");
        // Inside the lambda a failed ASSERT returns from the script alone. pressAbort is then not
        // reached, and the watchdog ends the run.
        ASSERT_TRUE(shot.IsOk());
        graphics::components::CView* view = d->getPreviewView();
        const graphics::CVector2D at = view->documentToDevice(edited->getBoundingRect().getCenter());
        const wxPoint onScreen = view->ClientToScreen(wxPoint(static_cast<int>(at.x), static_cast<int>(at.y)));
        // Red at 155 of 255 over the grey back rectangle.
        EXPECT_PRED2(near, vltest::pixelAt(shot, onScreen.x, onScreen.y), wxColour(233, 78, 78));
        // 100 x 100 / 255 is 39.2, shown without its fraction.
        EXPECT_EQ(d->transparencyValue()->GetLabel(), "39 %");
        // The star icon shows black outline pixels inside its 40 x 40.
        const wxRect icon = d->icons()[3]->GetScreenRect();
        // Counts pixels with all three channels below 60. Asking for more than 20 proves that the
        // icon is really drawn, without fixing its exact shape or smoothing.
        int dark = 0;
        for (int y = icon.y; y < icon.GetBottom(); ++y) {
            for (int x = icon.x; x < icon.GetRight(); ++x) {
                const wxColour c = vltest::pixelAt(shot, x, y);
                if (c.Red() < 60 && c.Green() < 60 && c.Blue() < 60) ++dark;
            }
        }
        EXPECT_GT(dark, 20);
        pressAbort();
    });
}

}  // namespace
