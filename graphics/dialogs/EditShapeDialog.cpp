/*
 * Lets the user change a shape's outline, pen, brush, transparency and corner radius beside a live
 * preview. The base class builds the bare controls; the derived dialog adds texts, icons, colour
 * combos and the logic. editShape copies the shape into a preview shape, readShape sets the
 * controls from it, and applyToShape writes the controls into a shape: the preview after each
 * change, the real one only on OK. While m_bUpdating is true the handlers ignore events. Call
 * addPreviewElements before editShape, so that the preview shape takes the edited element's place
 * among its neighbours.
 */
#include "graphics/dialogs/EditShapeDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/SkinManager.h"
#include "graphics/controls/ColorComboBox.h"
#include "graphics/view/View.h"

namespace graphics::components {

namespace {

using wxutil::text;

// Used both to ask for the icons and to size the controls that show them, so the two agree.
const wxSize kIconSize(40, 40);

// Gives a bitmap in any case: wxNullBitmap stands in when the skin manager returns null or an icon
// that is not usable. The outline matters for free forms; the plain kinds pass null.
wxBitmap shapeIcon(int shapeType, CFreeForm* freeForm) {
    const wxBitmap* icon = CSkinManager::getInstance()->getShapeIcon(kIconSize.x, kIconSize.y, shapeType, freeForm);
    return icon && icon->IsOk() ? *icon : wxNullBitmap;
}

// Outlines count as the same kind when their names match, whatever their points, so a star with
// altered points is still a star. If either is null the answer is false, even when both are.
bool sameName(const peru::P<CFreeForm>& a, const peru::P<CFreeForm>& b) {
    return a && b && a->getName() == b->getName();
}

}  // namespace

// --- layout ---

CEditShapeDialogBaseFB::CEditShapeDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    // The controls are children of the dialog and the sizers end up under mainSizer, so nothing
    // here is deleted by hand. The nesting is an upper row (kinds and properties on the left,
    // preview on the right), a separator and the button row.
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* upperRow = new wxBoxSizer(wxHORIZONTAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);

    auto* shapeBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxHORIZONTAL);
    auto* kindRow = new wxBoxSizer(wxHORIZONTAL);
    // Builds one column, a radio button above its icon, and hands both back through the reference
    // parameters, which are the dialog's member pointers. The icon starts empty at its fixed size;
    // the derived constructor sets the bitmap.
    auto addKind = [&](wxRadioButton*& choice, wxStaticBitmap*& icon, int choiceId, long choiceStyle, int iconFlags,
                       int iconBorder) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        choice = new wxRadioButton(this, choiceId, wxEmptyString, wxDefaultPosition, wxDefaultSize, choiceStyle);
        column->Add(choice, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        icon = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, kIconSize, 0);
        column->Add(icon, 0, wxALL | iconFlags, iconBorder);
        kindRow->Add(column, 0, wxEXPAND, 5);
    };
    // The first choice opens the group the others join.
    addKind(m_pRectangleChoice, m_pRectangleIcon, ID_RECTANGLE, wxRB_GROUP, 0, 2);
    // Without wxRB_GROUP each of these joins the group opened just before, so the creation order
    // must keep them directly behind the first one.
    addKind(m_pRoundedRectangleChoice, m_pRoundedRectangleIcon, ID_ROUNDED_RECTANGLE, 0, 0, 2);
    addKind(m_pEllipseChoice, m_pEllipseIcon, ID_ELLIPSE, 0, 0, 2);
    addKind(m_pStarChoice, m_pStarIcon, ID_STAR, 0, 0, 2);
    addKind(m_pTrapezeChoice, m_pTrapezeIcon, ID_TRAPEZE, 0, 0, 2);
    addKind(m_pParallelogramChoice, m_pParallelogramIcon, ID_PARALLELOGRAM, 0, wxALIGN_CENTER_HORIZONTAL, 2);
    addKind(m_pTriangleChoice, m_pTriangleIcon, ID_TRIANGLE, 0, 0, 0);
    // A hidden member of the same group. Selecting it clears the visible choices, which is how
    // readShape shows a shape whose kind is none of them; applyToShape does not list it and then
    // leaves type and outline alone.
    m_pNoKindChoice = new wxRadioButton(this, wxID_ANY, wxEmptyString);
    m_pNoKindChoice->Hide();
    shapeBox->Add(kindRow, 0, wxEXPAND, 5);
    leftColumn->Add(shapeBox, 0, wxEXPAND | wxALL, 5);

    auto* propertyBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);
    // Three columns, as many rows as are added.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    // Columns count from 0, so the middle one, with the colour panels and sliders, takes the spare
    // width.
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    // The texts given here are placeholders; the derived constructor replaces them.
    m_pChangePenLabel = new wxStaticText(this, wxID_ANY, "m_pChangePenLabel");
    m_pChangePenLabel->Wrap(-1);
    grid->Add(m_pChangePenLabel, 0, wxALL, 5);
    // The panel gets an empty sizer to which the derived constructor adds the colour combo; the
    // brush panel below works the same way.
    m_pPenPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_pPenPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    grid->Add(m_pPenPanel, 1, wxEXPAND | wxALL, 5);
    m_pNoPenCheckbox = new wxCheckBox(this, ID_NO_PEN, "m_pNoPenCheckbox");
    grid->Add(m_pNoPenCheckbox, 0, wxALL, 5);

    m_pChangeBrushLabel = new wxStaticText(this, wxID_ANY, "m_pChangeBrushLabel");
    m_pChangeBrushLabel->Wrap(-1);
    grid->Add(m_pChangeBrushLabel, 0, wxALL, 5);
    m_pBrushPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_pBrushPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    grid->Add(m_pBrushPanel, 1, wxEXPAND | wxALL, 5);
    m_pNoBrushCheckbox = new wxCheckBox(this, ID_NO_BRUSH, "m_pNoBrushCheckbox");
    grid->Add(m_pNoBrushCheckbox, 0, wxALL, 5);

    // An empty row 10 pixels high. The grid fills cell by cell, so three spacers are needed; with
    // fewer, the transparency label would not start in the first column.
    grid->Add(0, 10, 0, 0, 5);
    grid->Add(0, 0, 0, 0, 5);
    grid->Add(0, 0, 0, 0, 5);

    m_pTransparencyLabel = new wxStaticText(this, wxID_ANY, "m_pTransparencyLabel");
    m_pTransparencyLabel->Wrap(-1);
    grid->Add(m_pTransparencyLabel, 0, wxALL, 5);
    // Range and value are provisional: the derived constructor sets 0 to 255 here and 0 to 20 for
    // the corner radius.
    m_pTransparencySlider = new wxSlider(this, wxID_ANY, 50, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    grid->Add(m_pTransparencySlider, 1, wxEXPAND | wxALL, 5);
    m_pTransparencyValueLabel = new wxStaticText(this, wxID_ANY, "m_pTransparencyLabel");
    m_pTransparencyValueLabel->Wrap(-1);
    grid->Add(m_pTransparencyValueLabel, 0, wxALL, 5);

    m_pCornerRadiusLabel = new wxStaticText(this, wxID_ANY, "m_pCornerRadiusLabel");
    m_pCornerRadiusLabel->Wrap(-1);
    grid->Add(m_pCornerRadiusLabel, 0, wxALL, 5);
    m_pCornerRadiusSlider = new wxSlider(this, wxID_ANY, 50, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    grid->Add(m_pCornerRadiusSlider, 0, wxEXPAND | wxALL, 5);
    m_pCornerRadiusValueLabel = new wxStaticText(this, wxID_ANY, "m_pCornerRadiusValueLabel");
    m_pCornerRadiusValueLabel->Wrap(-1);
    grid->Add(m_pCornerRadiusValueLabel, 0, wxALL, 5);

    propertyBox->Add(grid, 1, wxEXPAND, 5);
    leftColumn->Add(propertyBox, 3, wxEXPAND | wxALL, 5);
    // With 2 here and 1 for the preview, the left column gets two thirds of the width and the
    // preview one third.
    upperRow->Add(leftColumn, 2, wxEXPAND, 5);

    m_pPreviewPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_pPreviewPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    upperRow->Add(m_pPreviewPanel, 1, wxEXPAND | wxALL, 5);
    mainSizer->Add(upperRow, 1, wxEXPAND, 5);

    m_pSeparatorLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    mainSizer->Add(m_pSeparatorLine, 0, wxEXPAND | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // A stretching spacer that pushes the buttons to the right edge.
    buttonRow->Add(0, 0, 1, wxEXPAND, 5);
    // The stock ids let wxDialog end the modal run by itself; ShowModal then returns wxID_OK or
    // wxID_CANCEL, and editShape tests for the first.
    m_pOKButton = new wxButton(this, wxID_OK, "m_pOKButton");
    buttonRow->Add(m_pOKButton, 0, wxALL, 5);
    m_pAbortButton = new wxButton(this, wxID_CANCEL, "m_pAbortButton");
    buttonRow->Add(m_pAbortButton, 0, wxALL, 5);
    mainSizer->Add(buttonRow, 0, wxEXPAND, 5);

    SetSizer(mainSizer);
    growToRows();
    Layout();
}

void CEditShapeDialogBaseFB::growToRows() {
    // This toolkit's controls are taller than the given size was made for:
    // the dialog grows to the height its rows need (all of them shown), so
    // that no slider is squeezed out of sight. The width is enough as it is.
    wxSize size = GetSize();
    // IncTo only ever enlarges, and the width is compared with itself, so just the height can
    // change: 529 x 339 with a best height of 420 becomes 529 x 420, while a best height of 300
    // leaves it at 339.
    size.IncTo(wxSize(size.x, GetBestSize().y));
    SetSize(size);
}

CEditShapeDialogBaseFB::~CEditShapeDialogBaseFB() = default;

// --- the dialog ---

wxBEGIN_EVENT_TABLE(CEditShapeDialog, CEditShapeDialogBaseFB)
    EVT_SCROLL(CEditShapeDialog::onSliderChanged)
    EVT_CHECKBOX(CEditShapeDialogBaseFB::ID_NO_BRUSH, CEditShapeDialog::onOptionChanged)
    EVT_CHECKBOX(CEditShapeDialogBaseFB::ID_NO_PEN, CEditShapeDialog::onOptionChanged)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_RECTANGLE, CEditShapeDialog::onShapeKindSelected)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_ROUNDED_RECTANGLE, CEditShapeDialog::onShapeKindSelected)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_ELLIPSE, CEditShapeDialog::onShapeKindSelected)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_STAR, CEditShapeDialog::onShapeKindSelected)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_PARALLELOGRAM, CEditShapeDialog::onShapeKindSelected)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_TRAPEZE, CEditShapeDialog::onShapeKindSelected)
    EVT_RADIOBUTTON(CEditShapeDialogBaseFB::ID_TRIANGLE, CEditShapeDialog::onShapeKindSelected)
    EVT_COMBOBOX(CEditShapeDialog::ID_BRUSH_COLOUR, CEditShapeDialog::onBrushColourSelected)
    EVT_COMBOBOX(CEditShapeDialog::ID_GRADIENT_COLOUR, CEditShapeDialog::onOptionChanged)
    EVT_COMBOBOX(CEditShapeDialog::ID_PEN_COLOUR, CEditShapeDialog::onOptionChanged)
wxEND_EVENT_TABLE()

CEditShapeDialog::CEditShapeDialog(const peru::P<graphics::CGraphicElement>& shape, wxWindow* parent)
    : CEditShapeDialogBaseFB(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(529, 339),
                             wxDEFAULT_DIALOG_STYLE) {
    SetTitle(text("CEditShapeDialog.Title", "Edit shape"));

    // The view is a child window of the panel, which deletes it. It arrives after the base class
    // has laid the dialog out, so the panel is laid out again.
    m_pPreviewView = new CView(m_pPreviewPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_pPreviewPanel->GetSizer()->Add(m_pPreviewView, 1, wxEXPAND | wxALL, 5);
    m_pPreviewPanel->Layout();

    m_pRectangleChoice->SetLabel(wxEmptyString);
    m_pRoundedRectangleChoice->SetLabel(wxEmptyString);
    m_pEllipseChoice->SetLabel(wxEmptyString);
    m_pOKButton->SetLabel(text("CEditShapeDialog.OK", "OK"));
    m_pAbortButton->SetLabel(text("CEditShapeDialog.Abort", "Abort"));
    m_pChangePenLabel->SetLabel(text("CEditShapeDialog.Pen", "Pen:"));
    m_pChangeBrushLabel->SetLabel(text("CEditShapeDialog.Brush", "Brush:"));
    m_pTransparencyLabel->SetLabel(text("CEditShapeDialog.Transparency", "Transparency:"));
    m_pCornerRadiusLabel->SetLabel(text("CEditShapeDialog.CornerRadius", "Corner radius:"));
    m_pNoBrushCheckbox->SetLabel(text("CEditShapeDialog.NoBrush", "No brush"));
    m_pNoPenCheckbox->SetLabel(text("CEditShapeDialog.NoPen", "No pen"));

    m_pCornerRadiusSlider->SetRange(0, 20);
    // The slider holds 255 minus the alpha value: 0 is opaque and 255 fully transparent.
    m_pTransparencySlider->SetRange(0, 255);

    // These outlines serve three purposes: they are drawn as icons, readShape compares a shape's
    // outline with them by name, and applyToShape clones them into the target.
    m_pStar = newFreeFormStar();
    m_pTrapeze = newFreeFormTrapeze();
    m_pTriangle = newFreeFormTriangle();
    m_pParallelogram = newFreeFormParallelogram();
    m_pRectangleIcon->SetBitmap(shapeIcon(kShapeRectangle, nullptr));
    m_pRoundedRectangleIcon->SetBitmap(shapeIcon(kShapeRoundedRectangle, nullptr));
    m_pEllipseIcon->SetBitmap(shapeIcon(kShapeEllipse, nullptr));
    m_pStarIcon->SetBitmap(shapeIcon(kShapeFreeForm, m_pStar.get()));
    m_pTrapezeIcon->SetBitmap(shapeIcon(kShapeFreeForm, m_pTrapeze.get()));
    m_pTriangleIcon->SetBitmap(shapeIcon(kShapeFreeForm, m_pTriangle.get()));
    m_pParallelogramIcon->SetBitmap(shapeIcon(kShapeFreeForm, m_pParallelogram.get()));

    // The ids tie the combos to the event table: pen and gradient colours go to onOptionChanged,
    // the brush colour to its own handler. The brush panel holds two combos, the start colour
    // above the gradient's end colour.
    m_pPenColour = new CColorComboBox(m_pPenPanel, ID_PEN_COLOUR);
    m_pPenPanel->GetSizer()->Add(m_pPenColour, 0, wxEXPAND, 5);
    m_pBrushColour = new CColorComboBox(m_pBrushPanel, ID_BRUSH_COLOUR);
    m_pBrushPanel->GetSizer()->Add(m_pBrushColour, 0, wxEXPAND, 5);
    m_pGradientColour = new CColorComboBox(m_pBrushPanel, ID_GRADIENT_COLOUR);
    m_pBrushPanel->GetSizer()->Add(m_pGradientColour, 0, wxEXPAND | wxTOP, 5);

    // The colour combos made the rows taller.
    growToRows();
    // Hands the new height out to the rows, now that the combos are in place.
    Layout();
    updateValueLabels();

    // Serves only to recognise the element in addPreviewElements and may be null, in which case
    // nothing is replaced there. The shape to edit is the one passed to editShape.
    m_pEditedElement = shape;
    m_pPreviewDocument = newGraphicDocument();
    // From here on the handlers act on what the user does; while the flag is true they return at
    // once.
    m_bUpdating = false;
    m_pPreviewShape = peru::cast<CGraphicShape>(newGraphicShape());
}

// The preview view is a child window and is deleted only in the base class's destructor, after
// this class's members have gone, so it must be detached here or it would be left with a container
// that no longer exists.
CEditShapeDialog::~CEditShapeDialog() {
    // The preview lets go of the document before the document goes.
    if (m_pPreviewView) m_pPreviewView->setContainer(nullptr);
    m_pEditedElement = nullptr;
    m_pPreviewDocument = nullptr;
    m_pStar = nullptr;
    m_pTrapeze = nullptr;
    m_pTriangle = nullptr;
    m_pParallelogram = nullptr;
    m_pPreviewShape = nullptr;
}

// Fills the preview with the shape's surroundings, in the container's order. The edited element is
// recognised by identity and replaced with the preview shape, so the user sees changes in place
// while the real element stays untouched. A null container adds nothing.
void CEditShapeDialog::addPreviewElements(graphics::CGraphicContainer* container) {
    if (!container) return;
    for (int i = 0; i < container->getCount(); ++i) {
        CGraphicBase* entry = container->getEntry(i).get();
        if (m_pEditedElement && entry == m_pEditedElement.get()) {
            // The element itself is never shown beside the shape that stands for it.
            if (!m_bPreviewShapeAdded) {
                // The flag lasts as long as the dialog, so the preview shape goes in once even if
                // this method is called again, and editShape knows whether it still has to add it.
                m_pPreviewDocument->add(m_pPreviewShape.get());
                m_bPreviewShapeAdded = true;
            }
            continue;
        }
        m_pPreviewDocument->add(entry);
    }
}

// Runs the dialog and returns true only on OK. The shape must not be null. It is written after the
// modal run has ended with OK, so any other ending leaves it as it was.
bool CEditShapeDialog::editShape(graphics::CGraphicShape* shape) {
    m_pPreviewShape->assign(shape);
    // Covers a caller that did not use addPreviewElements, or whose container did not hold the
    // edited element; the preview shape is then added last.
    if (!m_bPreviewShapeAdded) {
        m_pPreviewDocument->add(m_pPreviewShape.get());
        m_bPreviewShapeAdded = true;
    }
    m_pPreviewView->setContainer(m_pPreviewDocument.get());
    readShape(shape);
    const int result = ShowModal();
    if (result == wxID_OK) applyToShape(shape);
    return result == wxID_OK;
}

// Sets the controls from the shape, then writes them into the preview shape, so the preview shows
// what OK would produce even before the first change.
void CEditShapeDialog::readShape(graphics::CGraphicShape* shape) {
    // Setting controls may send the same events as a user's action; the flag keeps these from
    // updating the preview while only some controls are set.
    m_bUpdating = true;
    m_pPreviewView->setViewRect(shape->getBoundingRect());

    const int type = shape->getShapeType();
    const peru::P<CFreeForm> freeForm = shape->getFreeForm();
    const bool freeFormType = type == kShapeFreeForm;
    // Runs parallel to choices below, entry by entry: index 5 is the triangle and index 6 the
    // parallelogram in both. A new kind needs an entry at the same place in each array.
    const bool kinds[] = {
        type == kShapeRectangle,
        type == kShapeRoundedRectangle,
        type == kShapeEllipse,
        freeFormType && sameName(freeForm, m_pStar),
        freeFormType && sameName(freeForm, m_pTrapeze),
        freeFormType && sameName(freeForm, m_pTriangle),
        freeFormType && sameName(freeForm, m_pParallelogram),
    };
    wxRadioButton* const choices[] = {m_pRectangleChoice, m_pRoundedRectangleChoice, m_pEllipseChoice,
                                      m_pStarChoice,      m_pTrapezeChoice,          m_pTriangleChoice,
                                      m_pParallelogramChoice};
    bool any = false;
    for (size_t i = 0; i < std::size(choices); ++i) {
        if (kinds[i]) {
            choices[i]->SetValue(true);
            any = true;
        }
    }
    // Reached, for example, by a free form whose name matches none of the four built-in outlines.
    if (!any) m_pNoKindChoice->SetValue(true);

    // The slider holds whole numbers, so a radius of 7.8 is shown as 7.
    m_pCornerRadiusSlider->SetValue(static_cast<int>(shape->getCornerRadius()));
    m_pNoPenCheckbox->SetValue(shape->getPen().GetStyle() == wxPENSTYLE_TRANSPARENT);
    m_pNoBrushCheckbox->SetValue(shape->getBrush().GetStyle() == wxBRUSHSTYLE_TRANSPARENT);

    m_pPenColour->setColour(shape->getPen().GetColour());
    const CGradient gradient = shape->getGradient();
    // Without a gradient both combos get the brush colour, and applyToShape reads two equal
    // colours as no gradient.
    if (gradient.valid) {
        m_pBrushColour->setColour(gradient.start);
        m_pGradientColour->setColour(gradient.end);
    } else {
        m_pBrushColour->setColour(shape->getBrush().GetColour());
        m_pGradientColour->setColour(shape->getBrush().GetColour());
    }
    // An alpha of 255 gives 0 and an alpha of 55 gives 200. Only the brush's alpha is read, as the
    // dialog has one transparency for brush, gradient and pen.
    m_pTransparencySlider->SetValue(255 - shape->getBrush().GetColour().Alpha());

    updateValueLabels();
    applyToShape(m_pPreviewShape.get());
    m_pPreviewView->Refresh();
    // Comes after the radio buttons are set, because it looks at the rounded rectangle choice.
    updateCornerRadiusVisibility();
    m_bUpdating = false;
}

// Writes the state of the controls into the target, which is either the preview shape or, after
// OK, the edited shape. It reads the controls afresh on each call, so the handlers need not say
// what has changed.
void CEditShapeDialog::applyToShape(graphics::CGraphicShape* target) {
    struct SKind {
        wxRadioButton* choice;
        int type;
        // Points to the dialog's built-in outline, or is null for kinds that need none.
        const peru::P<CFreeForm>* freeForm;
    };
    const SKind kinds[] = {
        {m_pRectangleChoice, kShapeRectangle, nullptr},
        {m_pRoundedRectangleChoice, kShapeRoundedRectangle, nullptr},
        {m_pEllipseChoice, kShapeEllipse, nullptr},
        {m_pStarChoice, kShapeFreeForm, &m_pStar},
        {m_pTrapezeChoice, kShapeFreeForm, &m_pTrapeze},
        {m_pTriangleChoice, kShapeFreeForm, &m_pTriangle},
        {m_pParallelogramChoice, kShapeFreeForm, &m_pParallelogram},
    };
    // The buttons form one group, so at most one entry matches. If the hidden choice is selected
    // none does, and the target keeps its type and outline.
    for (const SKind& kind : kinds) {
        if (!kind.choice->GetValue()) continue;
        target->setShapeType(kind.type);
        // An outline of the chosen kind that the shape has already (with its
        // own stored points) stays; another gets a copy of the built-in one,
        // so the element shares nothing with the dialog.
        if (kind.freeForm && !sameName(target->getFreeForm(), *kind.freeForm)) {
            target->setFreeForm((*kind.freeForm)->clone());
        }
        break;
    }
    // Drops an outline left from an earlier free form once the target has become a plain kind.
    if (target->getShapeType() != kShapeFreeForm) target->setFreeForm(nullptr);

    // Written for whatever kind is chosen, even while the slider is hidden, so the value is still
    // there when the user goes back to the rounded rectangle.
    target->setCornerRadius(static_cast<double>(m_pCornerRadiusSlider->GetValue()));
    // The reverse of readShape: with the slider at 200 the alpha is 55. The range 0 to 255 set in
    // the constructor keeps the result within an unsigned char.
    const unsigned char alpha = static_cast<unsigned char>(255 - m_pTransparencySlider->GetValue());
    const wxPenStyle penStyle = m_pNoPenCheckbox->GetValue() ? wxPENSTYLE_TRANSPARENT : wxPENSTYLE_SOLID;
    const wxBrushStyle brushStyle = m_pNoBrushCheckbox->GetValue() ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID;

    const wxColour brush = m_pBrushColour->getColour();
    const wxColour gradientEnd = m_pGradientColour->getColour();
    const wxColour pen = m_pPenColour->getColour();
    const wxColour brushWithAlpha(brush.Red(), brush.Green(), brush.Blue(), alpha);
    target->setBrush(wxBrush(brushWithAlpha, brushStyle));
    // The dialog has no control for the pen width, so the target's own width is carried over.
    target->setPen(wxPen(wxColour(pen.Red(), pen.Green(), pen.Blue(), alpha), target->getPen().GetWidth(), penStyle));

    // Red to blue makes a gradient; red to red, or any colours under a transparent brush, makes
    // none. The colours are compared as chosen, before the common alpha is put in.
    if (brush != gradientEnd && brushStyle != wxBRUSHSTYLE_TRANSPARENT) {
        target->setGradient(
            CGradient(brushWithAlpha, wxColour(gradientEnd.Red(), gradientEnd.Green(), gradientEnd.Blue(), alpha), 0));
    } else {
        target->setGradient(CGradient());
    }
}

// Turns the slider's 0 to 255 into a percentage and cuts off the fraction: 128 gives 50.29, shown
// as 50, and 255 gives 100.2, shown as 100.
void CEditShapeDialog::updateValueLabels() {
    const int transparency = m_pTransparencySlider->GetValue();
    m_pTransparencyValueLabel->SetLabel(
        wxString::Format("%d", static_cast<int>(transparency * 0.3929273084479371)) + " %");
    m_pCornerRadiusValueLabel->SetLabel(wxString::Format("%d", m_pCornerRadiusSlider->GetValue()));
}

// Only the rounded rectangle has a corner radius to set. Sizers leave hidden controls out, so
// Layout is needed to close the row or open it again.
void CEditShapeDialog::updateCornerRadiusVisibility() {
    const bool shown = m_pRoundedRectangleChoice->GetValue();
    m_pCornerRadiusLabel->Show(shown);
    m_pCornerRadiusSlider->Show(shown);
    m_pCornerRadiusValueLabel->Show(shown);
    Layout();
}

// Touches only the preview shape; the edited shape waits for OK.
void CEditShapeDialog::refreshPreview() {
    applyToShape(m_pPreviewShape.get());
    m_pPreviewView->Refresh(true);
}

void CEditShapeDialog::onShapeKindSelected(wxCommandEvent&) {
    if (m_bUpdating) return;
    updateCornerRadiusVisibility();
    refreshPreview();
}

void CEditShapeDialog::onSliderChanged(wxScrollEvent& event) {
    // The preview's own scroll bars send scroll events too.
    if (event.GetEventObject() != m_pTransparencySlider && event.GetEventObject() != m_pCornerRadiusSlider) {
        // Passes foreign scroll events on, so that whoever else handles them still gets them.
        event.Skip();
        return;
    }
    if (m_bUpdating) return;
    updateValueLabels();
    refreshPreview();
}

// Shared by the two check boxes and by the pen and gradient combos. None of these changes the
// layout or the value labels, so renewing the preview is enough.
void CEditShapeDialog::onOptionChanged(wxCommandEvent&) {
    if (m_bUpdating) return;
    refreshPreview();
}

// A new brush colour is copied to the gradient's end colour, which removes any gradient; to get
// one, the user picks a different end colour afterwards.
void CEditShapeDialog::onBrushColourSelected(wxCommandEvent&) {
    if (m_bUpdating) return;
    // Keeps an event sent by setColour from reaching onOptionChanged and renewing the preview
    // twice. refreshPreview does not look at the flag, so the call below still works.
    m_bUpdating = true;
    m_pGradientColour->setColour(m_pBrushColour->getColour());
    refreshPreview();
    m_bUpdating = false;
}

}  // namespace graphics::components
