/*
 * Shows a rectangle in four text fields and reads it back when the user confirms. The base
 * constructor builds the whole window with placeholder texts, so the derived constructor can put
 * localized texts on controls that already exist; the four unit labels wait until setRect.
 * editRect drives a run: setRect fills the fields, ShowModal blocks, and getRect overwrites the
 * rectangle if the result is wxID_OK. The controls held by the base class are the state these
 * steps share, so setRect and getRect must agree on which field stands for which side.
 */
#include "graphics/dialogs/MoveResizeDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/XmlValues.h"

namespace graphics::components {

namespace {

using wxutil::text;

// Whatever the unit, at most 999 of it.
constexpr double kLargestValue = 999.0;

}  // namespace

CMoveResizeDialogBaseFB::CMoveResizeDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                                 const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(0, 4, 0, wxEXPAND, 5);

    auto* headerRow = new wxBoxSizer(wxHORIZONTAL);
    m_pHeaderLabel = new wxStaticText(this, wxID_ANY, "m_pHeaderLabel");
    m_pHeaderLabel->Wrap(-1);
    headerRow->Add(m_pHeaderLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    headerRow->Add(0, 0, 1, wxEXPAND, 5);
    mainSizer->Add(headerRow, 0, wxEXPAND, 5);

    auto* grid = new wxFlexGridSizer(6, 3, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    // Fills one grid row: title, field, unit. The pointers come in by reference because the lambda
    // creates the controls and stores them in the members passed to it. Four calls use 12 of the
    // grid's 6 x 3 = 18 cells, and their order is the order on screen and of the Tab key.
    auto addRow = [&](wxStaticText*& title, const char* titleText, wxTextCtrl*& field, wxStaticText*& unit,
                      const char* unitText) {
        title = new wxStaticText(this, wxID_ANY, titleText);
        title->Wrap(-1);
        grid->Add(title, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1), 0);
        grid->Add(field, 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
        unit = new wxStaticText(this, wxID_ANY, unitText);
        unit->Wrap(-1);
        grid->Add(unit, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    addRow(m_pLeftLabelTitle, "m_pLeftLabelTitle", m_pLeftText, m_pLeftLabel, "$-$LeftLabel");
    addRow(m_pTopLabelTitle, "m_pTopLabelTitle", m_pTopText, m_pTopLabel, "$-$TopLabel");
    addRow(m_pWidthLabelTitle, "m_pWidthLabelTitle", m_pWidthText, m_pWidthLabel, "$-$WidthLabel");
    addRow(m_pHeightLabelTitle, "m_pHeightLabelTitle", m_pHeightText, m_pHeightLabel, "$-$HeightLabel");
    mainSizer->Add(grid, 1, wxEXPAND, 5);

    m_pSeparatorLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    mainSizer->Add(m_pSeparatorLine, 0, wxEXPAND | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // The stretching spacer ahead of the buttons takes up the spare width and so holds them at the
    // right edge.
    buttonRow->Add(0, 0, 1, wxEXPAND, 5);
    // The standard ids let wxDialog end the modal run by itself, with the button's id as the
    // result that editRect compares.
    m_pOkButton = new wxButton(this, wxID_OK, "m_pOkButton");
    buttonRow->Add(m_pOkButton, 0, wxALL, 5);
    m_pAbortButton = new wxButton(this, wxID_CANCEL, "m_pAbortButton");
    buttonRow->Add(m_pAbortButton, 0, wxALL, 5);
    mainSizer->Add(buttonRow, 0, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();
}

CMoveResizeDialogBaseFB::~CMoveResizeDialogBaseFB() = default;

// No rows: OK, Abort and Esc are the dialog's own.
wxBEGIN_EVENT_TABLE(CMoveResizeDialog, CMoveResizeDialogBaseFB)
wxEND_EVENT_TABLE()

CMoveResizeDialog::CMoveResizeDialog(wxWindow* parent)
    : CMoveResizeDialogBaseFB(parent, wxID_ANY, "m_pTitle", wxDefaultPosition, wxSize(359, 191),
                              wxDEFAULT_DIALOG_STYLE) {
    SetTitle(text("CMoveResizeDialog.Title", "Move or Resize"));
    m_pOkButton->SetLabel(text("CMoveResizeDialog.OK", "OK"));
    m_pAbortButton->SetLabel(text("CMoveResizeDialog.Abort", "Abort"));
    m_pHeaderLabel->SetLabel(text("CMoveResizeDialog.DefinePositionAndSize", "Define position and size"));
    m_pLeftLabelTitle->SetLabel(text("CMoveResizeDialog.Left", "Left:"));
    m_pTopLabelTitle->SetLabel(text("CMoveResizeDialog.Top", "Top:"));
    m_pWidthLabelTitle->SetLabel(text("CMoveResizeDialog.Width", "Width:"));
    m_pHeightLabelTitle->SetLabel(text("CMoveResizeDialog.Height", "Height:"));
}

CMoveResizeDialog::~CMoveResizeDialog() = default;

bool CMoveResizeDialog::editRect(graphics::CRect2D& rect) {
    setRect(rect);
    const int result = ShowModal();
    // All four sides are read back from the text, so a side the user left alone also takes the
    // value its field shows.
    if (result == wxID_OK) getRect(rect);
    return result == wxID_OK;
}

void CMoveResizeDialog::setRect(const graphics::CRect2D& rect) {
    showMeasurement(rect.left, m_pLeftText, m_pLeftLabel);
    showMeasurement(rect.top, m_pTopText, m_pTopLabel);
    showMeasurement(rect.width, m_pWidthText, m_pWidthLabel);
    showMeasurement(rect.height, m_pHeightText, m_pHeightLabel);
    // The unit texts are longer than the placeholders' room may be.
    Layout();
}

void CMoveResizeDialog::getRect(graphics::CRect2D& rect) const {
    // The same range, 0 to kLargestValue, is passed for position and size, so a width or height of
    // zero lies within it.
    rect.left = readMeasurement(m_pLeftText, 0.0, kLargestValue);
    rect.top = readMeasurement(m_pTopText, 0.0, kLargestValue);
    rect.width = readMeasurement(m_pWidthText, 0.0, kLargestValue);
    rect.height = readMeasurement(m_pHeightText, 0.0, kLargestValue);
}

}  // namespace graphics::components
