// The move/resize dialog: left, top, width and height of the selection,
// shown and typed in the user's unit (centimetres, inches, or millimetres
// when the system names none). A modal wxDialog; the layout class creates
// the controls with placeholder texts, the dialog sets the texts.
#pragma once

#include <wx/dialog.h>

#include "graphics/Geometry.h"

class wxButton;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

namespace graphics::components {

class CMoveResizeDialogBaseFB : public wxDialog {
public:
    CMoveResizeDialogBaseFB(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "m_pTitle",
                            const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(359, 191),
                            long style = wxDEFAULT_DIALOG_STYLE);
    ~CMoveResizeDialogBaseFB() override;

protected:
    wxStaticText* m_pHeaderLabel;
    wxStaticText* m_pLeftLabelTitle;
    wxTextCtrl* m_pLeftText;
    wxStaticText* m_pLeftLabel;
    wxStaticText* m_pTopLabelTitle;
    wxTextCtrl* m_pTopText;
    wxStaticText* m_pTopLabel;
    wxStaticText* m_pWidthLabelTitle;
    wxTextCtrl* m_pWidthText;
    wxStaticText* m_pWidthLabel;
    wxStaticText* m_pHeightLabelTitle;
    wxTextCtrl* m_pHeightText;
    wxStaticText* m_pHeightLabel;
    wxStaticLine* m_pSeparatorLine;
    wxButton* m_pOkButton;
    wxButton* m_pAbortButton;
};

class CMoveResizeDialog : public CMoveResizeDialogBaseFB {
public:
    explicit CMoveResizeDialog(wxWindow* parent);
    ~CMoveResizeDialog() override;

    // Millimetres. On OK the typed values go into rect and true is answered;
    // otherwise rect keeps its values.
    bool editRect(graphics::CRect2D& rect);

protected:
    void setRect(const graphics::CRect2D& rect);
    void getRect(graphics::CRect2D& rect) const;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
