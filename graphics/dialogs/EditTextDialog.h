// The rich-text editor: a modal frame around one rich-text control, with an
// optional menu bar and tool bar (the text colour is a colour combo on the
// tool bar) and OK and Cancel. The editor opens it centred for a text
// element; the table control places it over the cell it edits.
#pragma once

#include <wx/richtext/richtextbuffer.h>

#include "graphics/controls/EventFilter.h"
#include "graphics/controls/ModalFrame.h"

namespace graphics::components {

class CColorComboBox;
class CRichTextCtrl;

class CEditTextDialog : public CModalFrame {
public:
    enum {
        ID_BOLD = 1200,
        ID_ITALIC = 1201,
        ID_UNDERLINE = 1202,
        ID_FONT = 1203,
        ID_SYMBOL = 1206,
        ID_URL = 1207,
        ID_ALIGN_LEFT = 1208,
        ID_ALIGN_CENTRE = 1209,
        ID_ALIGN_RIGHT = 1210,
        ID_INDENT_MORE = 1211,
        ID_INDENT_LESS = 1212,
        ID_PARAGRAPH_SPACING_MORE = 1213,
        ID_PARAGRAPH_SPACING_LESS = 1214,
        ID_LINE_SPACING_ONE_AND_HALF = 1215,
        ID_LINE_SPACING_DOUBLE = 1216,
        ID_LINE_SPACING_NORMAL = 1217,
        ID_RICH_TEXT = 1231,
        ID_OK = 1234,
        ID_TEXT_COLOUR = 1235,
        ID_SELECT_ALL_KEY = 1236,
    };
    // 0 normal; in theme mode OK keeps the plain text in the style of its first character.
    enum { TEXT_EDIT_NORMAL = 0, TEXT_EDIT_THEME = 1 };

    CEditTextDialog(wxWindow* parent, long style, bool withMenuBar, bool withToolBar);
    ~CEditTextDialog() override;

    void setContentId(const wxString& id) { m_sContentId = id; }
    const wxString& getContentId() const { return m_sContentId; }

    // Runs the frame over a copy of the buffer; on OK the buffer takes the
    // result and true is answered. A target of some width places the frame so
    // that the control covers it (at least 450 x 50), else the frame is centred
    // on its parent. A start event goes to the control before the frame shows.
    bool editBuffer(int textEditMode, wxRichTextBuffer* buffer, const wxRect& target, wxEvent* startEvent);
    bool editBuffer(int textEditMode, wxRichTextBuffer* buffer);

    // Command events go to the focused child first, once.
    bool ProcessEvent(wxEvent& event) override;

    CRichTextCtrl* getRichTextCtrl() const { return m_pRichText; }
    CColorComboBox* getColourCombo() const { return m_pColourCombo; }
    bool isUpdating() const { return m_bUpdating; }

protected:
    void buildLayout(bool withMenuBar, bool withToolBar);
    void forwardStartEvent(wxEvent* event);
    // Where the control's top-left corner lies from the frame's.
    wxPoint controlOffset() const;
    // At least as wide as the tool bar with all its tools, then and when resized.
    void fitToolBar();
    void applyParagraphCommand(int id);

    void onTextColourSelected(wxCommandEvent& event);
    void onBold(wxCommandEvent& event);
    void onItalic(wxCommandEvent& event);
    void onUnderline(wxCommandEvent& event);
    void onUpdateBold(wxUpdateUIEvent& event);
    void onUpdateItalic(wxUpdateUIEvent& event);
    void onUpdateUnderline(wxUpdateUIEvent& event);
    void onAlignLeft(wxCommandEvent& event);
    void onAlignCentre(wxCommandEvent& event);
    void onAlignRight(wxCommandEvent& event);
    void onUpdateAlignLeft(wxUpdateUIEvent& event);
    void onUpdateAlignCentre(wxUpdateUIEvent& event);
    void onUpdateAlignRight(wxUpdateUIEvent& event);
    void onFontDialog(wxCommandEvent& event);
    void onUpdateFont(wxUpdateUIEvent& event);
    void onParagraphCommand(wxCommandEvent& event);
    void onSymbols(wxCommandEvent& event);
    void onInsertUrl(wxCommandEvent& event);
    void onUrl(wxTextUrlEvent& event);
    void onSelectAll(wxCommandEvent& event);

    CRichTextCtrl* m_pRichText = nullptr;
    CColorComboBox* m_pColourCombo = nullptr;
    bool m_bUpdating = false;
    // The client width the tool bar needs to show every tool; 0 without one.
    int m_nToolBarWidth = 0;
    wxString m_sContentId;
    CEventFilter m_eventFilter;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
