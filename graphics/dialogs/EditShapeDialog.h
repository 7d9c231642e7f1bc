// The shape dialog: kind, pen and brush colours, a gradient, transparency
// and corner radius of one shape element, with a preview of the editor's
// scene in which the edited shape stands for the element. A modal wxDialog;
// the layout class creates the controls with placeholder texts, the dialog
// sets the texts and ranges.
#pragma once

#include <wx/dialog.h>

#include "base/object/Pointer.h"
#include "graphics/GraphicShape.h"

class wxCheckBox;
class wxPanel;
class wxRadioButton;
class wxScrollEvent;
class wxSlider;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;
class wxButton;

namespace graphics {
class CGraphicContainer;
class CGraphicDocument;
}  // namespace graphics

namespace graphics::components {

class CColorComboBox;
class CView;

class CEditShapeDialogBaseFB : public wxDialog {
public:
    enum {
        ID_RECTANGLE = 1000,
        ID_ROUNDED_RECTANGLE = 1001,
        ID_ELLIPSE = 1002,
        ID_STAR = 1003,
        ID_TRAPEZE = 1004,
        ID_PARALLELOGRAM = 1005,
        ID_TRIANGLE = 1006,
        ID_NO_PEN = 1007,
        ID_NO_BRUSH = 1008,
    };

    CEditShapeDialogBaseFB(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(529, 339),
                           long style = wxDEFAULT_DIALOG_STYLE);
    ~CEditShapeDialogBaseFB() override;

protected:
    // As tall as the rows need, at least the given height.
    void growToRows();

    wxRadioButton* m_pRectangleChoice;
    wxStaticBitmap* m_pRectangleIcon;
    wxRadioButton* m_pRoundedRectangleChoice;
    wxStaticBitmap* m_pRoundedRectangleIcon;
    wxRadioButton* m_pEllipseChoice;
    wxStaticBitmap* m_pEllipseIcon;
    wxRadioButton* m_pStarChoice;
    wxStaticBitmap* m_pStarIcon;
    wxRadioButton* m_pTrapezeChoice;
    wxStaticBitmap* m_pTrapezeIcon;
    wxRadioButton* m_pParallelogramChoice;
    wxStaticBitmap* m_pParallelogramIcon;
    wxRadioButton* m_pTriangleChoice;
    wxStaticBitmap* m_pTriangleIcon;
    // Not shown: selected when none of the seven kinds is, which a radio
    // group of this toolkit cannot otherwise show.
    wxRadioButton* m_pNoKindChoice;
    wxStaticText* m_pChangePenLabel;
    wxPanel* m_pPenPanel;
    wxCheckBox* m_pNoPenCheckbox;
    wxStaticText* m_pChangeBrushLabel;
    wxPanel* m_pBrushPanel;
    wxCheckBox* m_pNoBrushCheckbox;
    wxStaticText* m_pTransparencyLabel;
    wxSlider* m_pTransparencySlider;
    wxStaticText* m_pTransparencyValueLabel;
    wxStaticText* m_pCornerRadiusLabel;
    wxSlider* m_pCornerRadiusSlider;
    wxStaticText* m_pCornerRadiusValueLabel;
    wxPanel* m_pPreviewPanel;
    wxStaticLine* m_pSeparatorLine;
    wxButton* m_pOKButton;
    wxButton* m_pAbortButton;
};

class CEditShapeDialog : public CEditShapeDialogBaseFB {
public:
    enum { ID_BRUSH_COLOUR = 1100, ID_GRADIENT_COLOUR = 1101, ID_PEN_COLOUR = 1102 };

    // The element is the one the preview shape stands in for.
    CEditShapeDialog(const peru::P<graphics::CGraphicElement>& shape, wxWindow* parent);
    ~CEditShapeDialog() override;

    CView* getPreviewView() const { return m_pPreviewView; }
    // The preview shows the container's elements, with the preview shape in
    // the edited element's place; call it once per shown container, back first.
    void addPreviewElements(graphics::CGraphicContainer* container);
    // True on OK; only then does the shape take the dialog's settings.
    bool editShape(graphics::CGraphicShape* shape);

protected:
    void readShape(graphics::CGraphicShape* shape);
    void applyToShape(graphics::CGraphicShape* target);
    void updateValueLabels();
    void updateCornerRadiusVisibility();
    void refreshPreview();

    void onSliderChanged(wxScrollEvent& event);
    void onOptionChanged(wxCommandEvent& event);
    void onShapeKindSelected(wxCommandEvent& event);
    void onBrushColourSelected(wxCommandEvent& event);

    CView* m_pPreviewView = nullptr;
    CColorComboBox* m_pPenColour = nullptr;
    CColorComboBox* m_pBrushColour = nullptr;
    CColorComboBox* m_pGradientColour = nullptr;
    peru::P<graphics::CGraphicShape> m_pPreviewShape;
    peru::P<graphics::CFreeForm> m_pStar;
    peru::P<graphics::CFreeForm> m_pTrapeze;
    peru::P<graphics::CFreeForm> m_pTriangle;
    peru::P<graphics::CFreeForm> m_pParallelogram;
    peru::P<graphics::CGraphicDocument> m_pPreviewDocument;
    peru::P<graphics::CGraphicElement> m_pEditedElement;
    bool m_bUpdating = false;
    bool m_bPreviewShapeAdded = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
