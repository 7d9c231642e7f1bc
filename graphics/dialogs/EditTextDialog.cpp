/*
 * Runs a modal window in which the user edits a rich text buffer and formats it by menu, tool bar
 * or key. The constructor builds the controls once; editBuffer then places the window, loads the
 * caller's buffer into the rich text control, waits for the user and writes the result back on OK.
 * Between these two points the handlers work on the control and its buffer, not on the caller's.
 * Command events are offered to the focused control before the window's own event table sees them.
 * The colour box and the tool bar width belong to the optional tool bar, so code that uses them
 * first checks that they are there.
 */
#include "graphics/dialogs/EditTextDialog.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/richtext/richtextsymboldlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/GraphicElement.h"
#include "graphics/Helpers.h"
#include "graphics/SkinManager.h"
#include "graphics/controls/ColorComboBox.h"
#include "graphics/controls/RichTextCtrl.h"
#include "graphics/controls/SkinTools.h"

namespace graphics::components {

namespace {

using wxutil::text;

}  // namespace

// A menu item and its tool share one id, so one entry serves both. Cut, copy, paste, undo, redo
// and the menu's select-all have no entry here: they are standard ids that the rich text control
// handles itself once ProcessEvent has passed them on.
wxBEGIN_EVENT_TABLE(CEditTextDialog, CModalFrame)
    EVT_COMBOBOX(CEditTextDialog::ID_TEXT_COLOUR, CEditTextDialog::onTextColourSelected)
    EVT_MENU(CEditTextDialog::ID_BOLD, CEditTextDialog::onBold)
    EVT_MENU(CEditTextDialog::ID_ITALIC, CEditTextDialog::onItalic)
    EVT_MENU(CEditTextDialog::ID_UNDERLINE, CEditTextDialog::onUnderline)
    EVT_UPDATE_UI(CEditTextDialog::ID_BOLD, CEditTextDialog::onUpdateBold)
    EVT_UPDATE_UI(CEditTextDialog::ID_ITALIC, CEditTextDialog::onUpdateItalic)
    EVT_UPDATE_UI(CEditTextDialog::ID_UNDERLINE, CEditTextDialog::onUpdateUnderline)
    EVT_MENU(CEditTextDialog::ID_ALIGN_LEFT, CEditTextDialog::onAlignLeft)
    EVT_MENU(CEditTextDialog::ID_ALIGN_CENTRE, CEditTextDialog::onAlignCentre)
    EVT_MENU(CEditTextDialog::ID_ALIGN_RIGHT, CEditTextDialog::onAlignRight)
    EVT_UPDATE_UI(CEditTextDialog::ID_ALIGN_LEFT, CEditTextDialog::onUpdateAlignLeft)
    EVT_UPDATE_UI(CEditTextDialog::ID_ALIGN_CENTRE, CEditTextDialog::onUpdateAlignCentre)
    EVT_UPDATE_UI(CEditTextDialog::ID_ALIGN_RIGHT, CEditTextDialog::onUpdateAlignRight)
    EVT_MENU(CEditTextDialog::ID_FONT, CEditTextDialog::onFontDialog)
    EVT_UPDATE_UI(CEditTextDialog::ID_FONT, CEditTextDialog::onUpdateFont)
    EVT_MENU(CEditTextDialog::ID_INDENT_MORE, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_INDENT_LESS, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_LINE_SPACING_ONE_AND_HALF, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_LINE_SPACING_NORMAL, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_LINE_SPACING_DOUBLE, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_PARAGRAPH_SPACING_MORE, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_PARAGRAPH_SPACING_LESS, CEditTextDialog::onParagraphCommand)
    EVT_MENU(CEditTextDialog::ID_SYMBOL, CEditTextDialog::onSymbols)
    EVT_MENU(CEditTextDialog::ID_URL, CEditTextDialog::onInsertUrl)
    EVT_TEXT_URL(wxID_ANY, CEditTextDialog::onUrl)
    EVT_BUTTON(CEditTextDialog::ID_OK, CModalFrame::onOk)
    EVT_BUTTON(wxID_CANCEL, CModalFrame::onCancel)
    // On GTK an accelerator whose command is a button's id arrives as a menu command.
    EVT_MENU(CEditTextDialog::ID_OK, CModalFrame::onOk)
    EVT_MENU(wxID_CANCEL, CModalFrame::onCancel)
    EVT_MENU(CEditTextDialog::ID_SELECT_ALL_KEY, CEditTextDialog::onSelectAll)
wxEND_EVENT_TABLE()

CEditTextDialog::CEditTextDialog(wxWindow* parent, long style, bool withMenuBar, bool withToolBar)
    : CModalFrame(parent, wxID_ANY, text("graphics.CEditTextDialog.Title", "Text Editor"), wxDefaultPosition,
                  wxSize(600, 400), style, wxDialogNameStr) {
    buildLayout(withMenuBar, withToolBar);
}

CEditTextDialog::~CEditTextDialog() = default;

// The two flags are independent: either bar can be left out, and the text control and the buttons
// are made in any case. Everything created with new here passes to the frame, directly or through
// a menu, bar or sizer, and is not deleted by this class.
void CEditTextDialog::buildLayout(bool withMenuBar, bool withToolBar) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    if (withMenuBar) {
        auto* edit = new wxMenu;
        appendWithBitmap(edit, wxID_UNDO, text("graphics.CEditTextDialog.Undo", "&Undo"), "Ctrl+Z", "16x16_Undo.png");
        appendWithBitmap(edit, wxID_REDO, text("graphics.CEditTextDialog.Redo", "&Redo"), "Ctrl+Y", "16x16_Redo.png");
        edit->AppendSeparator();
        appendWithBitmap(edit, wxID_CUT, text("graphics.CEditTextDialog.Cut", "Cu&t"), "Ctrl+X", "16x16_Cut.png");
        appendWithBitmap(edit, wxID_COPY, text("graphics.CEditTextDialog.Copy", "&Copy"), "Ctrl+C", "16x16_Copy.png");
        appendWithBitmap(edit, wxID_PASTE, text("graphics.CEditTextDialog.Paste", "&Paste"), "Ctrl+V",
                         "16x16_Paste from Clipboard.png");
        edit->AppendSeparator();
        // Ctrl+A is the frame's own key (editBuffer), shown only as help.
        appendPlainMenuItem(edit, wxID_SELECTALL, text("graphics.CEditTextDialog.SetAllSelected", "Select A&ll"))
            ->SetHelp("Ctrl+A");

        auto* format = new wxMenu;
        // The check marks are not kept here: the EVT_UPDATE_UI handlers for the same ids set them
        // from the current selection.
        appendCheckMenuItem(format, ID_BOLD, text("graphics.CEditTextDialog.Bold", "&Bold"), "Ctrl+B");
        appendCheckMenuItem(format, ID_ITALIC, text("graphics.CEditTextDialog.Italic", "&Italic"), "Ctrl+I");
        appendCheckMenuItem(format, ID_UNDERLINE, text("graphics.CEditTextDialog.Underline", "&Underline"), "Ctrl+U");
        format->AppendSeparator();
        appendCheckMenuItem(format, ID_ALIGN_LEFT, text("graphics.CEditTextDialog.LeftAlign", "L&eft Align"), "");
        appendCheckMenuItem(format, ID_ALIGN_RIGHT, text("graphics.CEditTextDialog.RightAlign", "&Right Align"), "");
        appendCheckMenuItem(format, ID_ALIGN_CENTRE, text("graphics.CEditTextDialog.CenterAlign", "&Center"), "");
        format->AppendSeparator();
        appendWithBitmap(format, ID_INDENT_MORE, text("graphics.CEditTextDialog.IndentMore", "Indent &More"), "",
                         "16x16_indent_more.png");
        appendWithBitmap(format, ID_INDENT_LESS, text("graphics.CEditTextDialog.IndentLess", "Indent &Less"), "",
                         "16x16_indent_less.png");
        format->AppendSeparator();
        appendPlainMenuItem(format, ID_PARAGRAPH_SPACING_MORE,
                            text("graphics.CEditTextDialog.IncreaseParagraph", "Increase Paragraph &Spacing"));
        appendPlainMenuItem(format, ID_PARAGRAPH_SPACING_LESS,
                            text("graphics.CEditTextDialog.DecreaseParagraph", "Decrease &Paragraph Spacing"));
        format->AppendSeparator();
        appendPlainMenuItem(format, ID_LINE_SPACING_NORMAL,
                            text("graphics.CEditTextDialog.NormalLineSpacing", "Normal Line Spacing"));
        appendPlainMenuItem(format, ID_LINE_SPACING_ONE_AND_HALF,
                            text("graphics.CEditTextDialog.1.5LineSpacing", "1.5x Line Spacing"));
        appendPlainMenuItem(format, ID_LINE_SPACING_DOUBLE,
                            text("graphics.CEditTextDialog.DoubleLineSpacing", "Double Line Spacing"));
        format->AppendSeparator();
        appendWithBitmap(format, ID_FONT, text("graphics.CEditTextDialog.Font", "&Font..."), "", "16x16_font.png");

        auto* insert = new wxMenu;
        // Ctrl+I stays with Italic.
        appendWithBitmap(insert, ID_SYMBOL, text("graphics.CEditTextDialog.Symbol", "&Symbol..."), "",
                         "16x16_Symbol.png");
        appendWithBitmap(insert, ID_URL, text("graphics.CEditTextDialog.UrlMenu", "&URL..."), "", "16x16_url.png");

        // Ownership goes up in steps, from the menus to the bar and from the bar to the frame, so
        // the local pointers need no clean-up.
        auto* menuBar = new wxMenuBar;
        menuBar->Append(edit, text("graphics.CEditTextDialog.Edit", "&Edit"));
        menuBar->Append(format, text("graphics.CEditTextDialog.Format", "F&ormat"));
        menuBar->Append(insert, text("graphics.CEditTextDialog.Insert", "&Insert"));
        SetMenuBar(menuBar);
    }

    if (withToolBar) {
        wxToolBar* toolBar = CreateToolBar(wxNO_BORDER, wxID_ANY);
        // The last field of an entry is true for the tools whose state an update handler reports
        // with Check, and false for those that just carry out a command.
        const auto addTools = [toolBar](std::initializer_list<SSkinTool> tools) { addSkinTools(toolBar, tools); };
        addTools({{wxID_CUT, "graphics.CEditTextDialog.ToolCut", "Cut", "16x16_Cut.png", false},
                  {wxID_COPY, "graphics.CEditTextDialog.ToolCopy", "Copy", "16x16_Copy.png", false},
                  {wxID_PASTE, "graphics.CEditTextDialog.ToolPaste", "Paste", "16x16_Paste from Clipboard.png", false}});
        toolBar->AddSeparator();
        addTools({{wxID_UNDO, "graphics.CEditTextDialog.ToolUndo", "Undo", "16x16_Undo.png", false},
                  {wxID_REDO, "graphics.CEditTextDialog.ToolRedo", "Redo", "16x16_Redo.png", false}});
        toolBar->AddSeparator();
        addTools({{ID_BOLD, "graphics.CEditTextDialog.ToolBold", "Bold", "16x16_bold.png", true},
                  {ID_ITALIC, "graphics.CEditTextDialog.ToolItalic", "Italic", "16x16_italic.png", true},
                  {ID_UNDERLINE, "graphics.CEditTextDialog.ToolUnderline", "Underline", "16x16_underline.png", true}});
        toolBar->AddSeparator();
        addTools({{ID_ALIGN_LEFT, "graphics.CEditTextDialog.ToolAlignLeft", "Align Left", "16x16_align_left.png", true},
                  {ID_ALIGN_CENTRE, "graphics.CEditTextDialog.ToolAlignCentre", "Centre", "16x16_align_center.png",
                   true},
                  {ID_ALIGN_RIGHT, "graphics.CEditTextDialog.ToolAlignRight", "Align Right", "16x16_align_right.png",
                   true}});
        toolBar->AddSeparator();
        addTools(
            {{ID_INDENT_LESS, "graphics.CEditTextDialog.ToolIndentLess", "Indent Less", "16x16_indent_less.png", false},
             {ID_INDENT_MORE, "graphics.CEditTextDialog.ToolIndentMore", "Indent More", "16x16_indent_more.png",
              false}});
        toolBar->AddSeparator();
        addTools({{ID_FONT, "graphics.CEditTextDialog.ToolFont", "Font", "16x16_font.png", false}});
        // The box is a child of the tool bar, yet its selection event is a command event and
        // travels up to the frame, where the event table finds it by ID_TEXT_COLOUR.
        m_pColourCombo = new CColorComboBox(toolBar, ID_TEXT_COLOUR, wxDefaultPosition, wxSize(50, -1));
        toolBar->AddControl(m_pColourCombo);
        toolBar->AddSeparator();
        addTools({{ID_SYMBOL, "graphics.CEditTextDialog.ToolInsertSymbol", "Insert symbol", "16x16_Symbol.png", false},
                  {ID_URL, "graphics.CEditTextDialog.ToolInsertUrl", "Insert URL", "16x16_url.png", false}});
        // Realize lays out the tools added so far, so it has to follow the last of them and come
        // before the width is measured.
        toolBar->Realize();
        // Narrower, the toolkit folds the last tools, the colour box among them, behind an arrow.
        m_nToolBarWidth = toolBar->GetBestSize().x;
    }

    // With wxWANTS_CHARS keys such as Tab and Enter reach the text instead of being used up for
    // moving between controls.
    m_pRichText = new CRichTextCtrl(this, ID_RICH_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxVSCROLL | wxHSCROLL | wxWANTS_CHARS);
    m_pRichText->SetFont(wxFont(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
    // The buffer stores just the pointer, so the style sheet has to outlive its use by the
    // control.
    m_pRichText->GetBuffer().SetStyleSheet(CSkinManager::getInstance()->getStyleSheet());

    auto* main = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 gives the text all the spare room, while the button row keeps its height. The
    // sizing in editBuffer relies on this: a change in the frame's size turns up in the text
    // control.
    main->Add(m_pRichText, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // An empty stretching item takes the spare width and so pushes both buttons to the right.
    buttons->Add(0, 0, 1, wxEXPAND, 5);
    buttons->Add(new wxButton(this, ID_OK, text("graphics.CEditTextDialog.Ok", "&Ok")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, text("graphics.CEditTextDialog.Cancel", "&Cancel")), 0, wxALL, 5);
    main->Add(buttons, 0, wxEXPAND, 5);
    SetSizer(main);
    Layout();
}

// Gives the focused control the first chance at a command, so that Copy or Undo from a menu acts
// where the user is typing. What it doesn't handle goes on to the base class and with it to the
// event table.
bool CEditTextDialog::ProcessEvent(wxEvent& event) {
    // A child focus event counts as a command event in wxWidgets, but it reports a focus change
    // and is no command for the focused control, so it takes the normal way.
    if (event.IsCommandEvent() && event.GetEventType() != wxEVT_CHILD_FOCUS) {
        // The frame itself is ruled out as the receiver, since handing it the event would lead
        // straight back into this method.
        wxWindow* focus = wxFindFocusDescendant(this);
        if (focus && focus != this && m_eventFilter.filter(event, focus->GetEventHandler(), true)) return true;
    }
    return CModalFrame::ProcessEvent(event);
}

bool CEditTextDialog::editBuffer(int textEditMode, wxRichTextBuffer* buffer) {
    // An empty rectangle has width 0, which the other overload takes as "no target" and answers by
    // centring the window.
    return editBuffer(textEditMode, buffer, wxRect(), nullptr);
}

// Returns true just when the user confirmed and the buffer was rewritten; a null buffer or any
// other way of closing gives false, before the write-back is reached. The target is in screen
// coordinates and says where the text itself should appear, not the window. The start event may be
// null.
bool CEditTextDialog::editBuffer(int textEditMode, wxRichTextBuffer* buffer, const wxRect& target,
                                 wxEvent* startEvent) {
    if (!buffer) return false;
    if (target.width != 0) {
        wxRect r(target);
        // Small targets are enlarged to a usable size: 300 by 30 becomes 450 by 50, with the top
        // left corner kept.
        r.width = std::max(r.width, 450);
        r.height = std::max(r.height, 50);
        const wxPoint offset = controlOffset();
        // Moves the frame so that the text control lands 4 pixels left of and above the target's
        // corner. With a target at (200, 100) and an offset of (8, 80) the frame goes to (188, 16)
        // and the control to (196, 96).
        Move(r.GetTopLeft() - offset - wxPoint(4, 4));
        // Swaps the control's present size for the wanted one and keeps all that surrounds it. A
        // frame of 600 by 400 around a control of 580 by 300 becomes 470 by 150 for a target of
        // 450 by 50.
        SetSize(GetSize() - m_pRichText->GetSize() + r.GetSize());
        fitToolBar();
    } else {
        // The width has to be final before centring, or a later widening would shift the window
        // off centre.
        fitToolBar();
        CenterOnParent(wxBOTH);
    }

    m_pRichText->setBuffer(*buffer);
    const wxRichTextRange range = m_pRichText->GetBuffer().GetOwnRange();
    // Rich text ranges include their end here, hence the + 1: a range from 0 to 4 holds five
    // positions.
    if (range.GetEnd() - range.GetStart() + 1 > 0) {
        m_pRichText->SelectAll();
        m_pRichText->MoveEnd(0);
    }
    // The caret at the start of the text: the control's caret position 0 lies after the first
    // character, which for an empty text is past its end, so a typed key made a new paragraph.
    m_pRichText->MoveCaret(-1, true);
    // Replayed after the caret has its place, so that a key that opened the editor takes effect at
    // the start of the text.
    if (startEvent) forwardStartEvent(startEvent);
    m_pRichText->SetFocus();
    // Runs the update handlers at once, so that check marks and the colour box fit the loaded text
    // without waiting for idle time.
    UpdateWindowUI(wxUPDATE_UI_NONE);

    // Plain Enter is left out because the text needs it for new paragraphs; Ctrl+Enter and Alt+S
    // confirm instead. The array size and the count given to the table must change together when a
    // key is added.
    wxAcceleratorEntry entries[4];
    entries[0].Set(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CANCEL);
    entries[1].Set(wxACCEL_CTRL, WXK_RETURN, ID_OK);
    entries[2].Set(wxACCEL_CTRL, 'A', ID_SELECT_ALL_KEY);
    entries[3].Set(wxACCEL_ALT, 'S', ID_OK);
    SetAcceleratorTable(wxAcceleratorTable(4, entries));
    Layout();

    const int result = showModal();
    if (result != wxID_OK) return false;

    wxRichTextBuffer& edited = m_pRichText->GetBuffer();
    wxString plain = edited.GetTextForRange(edited.GetOwnRange());
    // Outside theme mode text and formatting are taken over whole. Theme mode keeps just the
    // characters and a single style; an empty text has no first character to take that style from
    // and so also goes the full way.
    if (textEditMode != TEXT_EDIT_THEME || plain.empty()) {
        m_pRichText->copyBufferTo(buffer);
    } else {
        wxRichTextAttr style;
        // The style at position 0 stands for the whole text, so differing formats further on are
        // dropped in this mode.
        edited.GetStyle(0, style);
        buffer->BeginSuppressUndo();
        buffer->Clear();
        // Text supplied for the content id takes the place of what was typed. Without an id, a
        // provider or a non-empty answer the typed text stays.
        if (!m_sContentId.empty()) {
            if (const peru::P<IContentIdProvider> provider = getContentIdProvider()) {
                const wxString contentText = provider->getContentIdText(m_sContentId);
                if (!contentText.empty()) plain = contentText;
            }
        }
        buffer->InsertTextWithUndo(0, plain, nullptr, 0);
        buffer->EndSuppressUndo();
        // Has to follow the insertion, because the range is read anew and must cover the new text.
        buffer->SetStyle(buffer->GetOwnRange(), style, wxRICHTEXT_SETSTYLE_NONE);
    }
    // Laid out again by whoever draws it next.
    buffer->Invalidate(wxRICHTEXT_ALL);
    return true;
}

// Widens the window until the whole tool bar fits and stops the user from making it narrower.
// Without a tool bar the width is not positive and nothing happens.
void CEditTextDialog::fitToolBar() {
    if (m_nToolBarWidth <= 0) return;
    const wxSize client = GetClientSize();
    if (client.x < m_nToolBarWidth) SetClientSize(m_nToolBarWidth, client.y);
    // The minimum applies to the whole window, so the borders are added: a window 516 wide with a
    // client area of 500 has 16 of border, and a tool bar of 560 gives a minimum of 576. The
    // height of -1 sets no limit.
    SetMinSize(wxSize(GetSize().x - GetClientSize().x + m_nToolBarWidth, -1));
}

// Distance from the frame's top left corner to that of the text control, which editBuffer
// subtracts to put the text, not the frame, on the target.
wxPoint CEditTextDialog::controlOffset() const {
    if (IsShown()) return ClientToScreen(m_pRichText->GetPosition()) - GetPosition();
    // A hidden frame has no place on the screen yet: the client area lies below the menu and
    // tool bars, inside borders taken as equal on the sides and at the bottom.
    const wxSize frame = GetSize() - GetClientSize();
    // Half the extra width is one side border, and the same amount is taken off the extra height
    // for the bottom. With 16 by 70 of extra the border is 8 and the top part 62, so a control at
    // (5, 5) has the offset (13, 67).
    const int border = frame.x / 2;
    return m_pRichText->GetPosition() + wxPoint(border, frame.y - border);
}

// The event must not be null; editBuffer checks that. A filter of its own is used here, apart from
// the one that ProcessEvent works with.
void CEditTextDialog::forwardStartEvent(wxEvent* event) {
    CEventFilter filter;
    filter.filter(*event, m_pRichText->GetEventHandler(), true);
}

// ---------------------------------------------------------------------------
// Character formats

void CEditTextDialog::onBold(wxCommandEvent&) { m_pRichText->ApplyBoldToSelection(); }
// As with bold and underline, the control toggles: a selection that is already italic loses it.
// Without a selection the change applies to the text typed next.
void CEditTextDialog::onItalic(wxCommandEvent&) { m_pRichText->ApplyItalicToSelection(); }
void CEditTextDialog::onUnderline(wxCommandEvent&) { m_pRichText->ApplyUnderlineToSelection(); }
void CEditTextDialog::onUpdateBold(wxUpdateUIEvent& event) { event.Check(m_pRichText->IsSelectionBold()); }
void CEditTextDialog::onUpdateItalic(wxUpdateUIEvent& event) { event.Check(m_pRichText->IsSelectionItalics()); }
void CEditTextDialog::onUpdateUnderline(wxUpdateUIEvent& event) { event.Check(m_pRichText->IsSelectionUnderlined()); }

// Alignment is set, not toggled, and belongs to whole paragraphs, so a selection of a few
// characters aligns the entire paragraph.
void CEditTextDialog::onAlignLeft(wxCommandEvent&) { m_pRichText->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_LEFT); }
void CEditTextDialog::onAlignCentre(wxCommandEvent&) {
    m_pRichText->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_CENTRE);
}
void CEditTextDialog::onAlignRight(wxCommandEvent&) { m_pRichText->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_RIGHT); }
void CEditTextDialog::onUpdateAlignLeft(wxUpdateUIEvent& event) {
    event.Check(m_pRichText->IsSelectionAligned(wxTEXT_ALIGNMENT_LEFT));
}
void CEditTextDialog::onUpdateAlignCentre(wxUpdateUIEvent& event) {
    event.Check(m_pRichText->IsSelectionAligned(wxTEXT_ALIGNMENT_CENTRE));
}
void CEditTextDialog::onUpdateAlignRight(wxUpdateUIEvent& event) {
    event.Check(m_pRichText->IsSelectionAligned(wxTEXT_ALIGNMENT_RIGHT));
}

void CEditTextDialog::onFontDialog(wxCommandEvent&) {
    // With nothing selected the dialog works on the whole text. The range is fixed before the
    // dialog opens, so reading and applying the style use the same one.
    const wxRichTextRange range =
        m_pRichText->HasSelection() ? m_pRichText->GetSelectionRange() : m_pRichText->GetBuffer().GetOwnRange();
    wxRichTextFormattingDialog dialog(wxRICHTEXT_FORMAT_FONT, this,
                                      text("graphics.CEditTextDialog.FontDialog", "Font Settings"), wxID_ANY,
                                      wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.GetStyle(m_pRichText, range);
    if (dialog.ShowModal() == wxID_OK) {
        // Limited to character attributes, so that indents, spacing and alignment stay as they
        // are, and the change can be undone.
        dialog.ApplyStyle(m_pRichText, range,
                          wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE |
                              wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    }
}

// Uses the update event of the font command as a regular occasion to show the selection's colour
// in the box; the command's own state is not touched. The first selected character decides.
void CEditTextDialog::onUpdateFont(wxUpdateUIEvent&) {
    if (!m_pColourCombo || !m_pRichText->HasSelection()) return;
    // While this is set, onTextColourSelected returns at once, so that showing a colour can't
    // write it back over a selection of mixed colours.
    m_bUpdating = true;
    wxRichTextAttr attr;
    // A run without a colour of its own leaves the combo as it is.
    if (m_pRichText->GetStyle(m_pRichText->GetSelectionRange().GetStart(), attr) && attr.HasTextColour() &&
        attr.GetTextColour().IsOk()) {
        m_pColourCombo->setColour(attr.GetTextColour());
    }
    m_bUpdating = false;
}

void CEditTextDialog::onTextColourSelected(wxCommandEvent&) {
    if (m_bUpdating || !m_pColourCombo || !m_pRichText->HasSelection()) return;
    wxRichTextAttr attr;
    // Just the colour is marked as set, so font and other attributes of the selected characters
    // survive.
    attr.SetFlags(wxTEXT_ATTR_TEXT_COLOUR);
    attr.SetTextColour(m_pColourCombo->getColour());
    m_pRichText->SetStyleEx(m_pRichText->GetSelectionRange(), attr,
                            wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

// ---------------------------------------------------------------------------
// Paragraph formats

void CEditTextDialog::onParagraphCommand(wxCommandEvent& event) { applyParagraphCommand(event.GetId()); }

// Reads the paragraph style at the caret, changes one value and writes it to each paragraph the
// range touches. The result is therefore uniform: if the caret's paragraph is indented by 100 and
// another selected one by 300, "more" gives both 200.
void CEditTextDialog::applyParagraphCommand(int id) {
    long flag = wxTEXT_ATTR_LINE_SPACING;
    if (id == ID_INDENT_MORE || id == ID_INDENT_LESS) flag = wxTEXT_ATTR_LEFT_INDENT;
    if (id == ID_PARAGRAPH_SPACING_MORE || id == ID_PARAGRAPH_SPACING_LESS) flag = wxTEXT_ATTR_PARA_SPACING_AFTER;

    wxRichTextAttr attr;
    attr.SetFlags(flag);
    const long caret = m_pRichText->GetInsertionPoint();
    if (!m_pRichText->GetStyle(caret, attr)) return;
    // The caret's own paragraph: an empty range at the start of the text would reach none.
    wxRichTextRange range(caret, caret + 1);
    if (m_pRichText->HasSelection()) range = m_pRichText->GetSelectionRange();

    switch (id) {
        case ID_INDENT_MORE:
            // Indents are in tenths of a millimetre, so a step is one centimetre. The 0 is the
            // extra indent of the lines after the first.
            attr.SetLeftIndent(attr.GetLeftIndent() + 100, 0);
            // GetStyle has filled attr with the caret's other attributes too. Narrowing the flags
            // again keeps those from being spread over all paragraphs in the range.
            attr.SetFlags(flag);
            break;
        case ID_INDENT_LESS:
            if (attr.GetLeftIndent() <= 0) return;
            attr.SetLeftIndent(std::max(0L, static_cast<long>(attr.GetLeftIndent()) - 100), 0);
            break;
        case ID_PARAGRAPH_SPACING_MORE:
            attr.SetParagraphSpacingAfter(attr.GetParagraphSpacingAfter() + 20);
            attr.SetFlags(flag);
            break;
        case ID_PARAGRAPH_SPACING_LESS:
            // Less than a full step is left alone: 35 becomes 15 and 20 becomes 0, but 19 stays
            // 19, so the value can't go negative.
            if (attr.GetParagraphSpacingAfter() <= 19) return;
            attr.SetParagraphSpacingAfter(attr.GetParagraphSpacingAfter() - 20);
            attr.SetFlags(flag);
            break;
        case ID_LINE_SPACING_ONE_AND_HALF:
            // This constant means one and a half lines, not half a line. The line spacings are
            // fixed values, so repeating the command changes nothing further.
            attr.SetLineSpacing(wxTEXT_ATTR_LINE_SPACING_HALF);
            attr.SetFlags(flag);
            break;
        case ID_LINE_SPACING_DOUBLE:
            attr.SetLineSpacing(wxTEXT_ATTR_LINE_SPACING_TWICE);
            attr.SetFlags(flag);
            break;
        default:
            // Tenths of a line: 0 would draw the lines over one another.
            attr.SetLineSpacing(wxTEXT_ATTR_LINE_SPACING_NORMAL);
            attr.SetFlags(flag);
            break;
    }
    m_pRichText->SetStyleEx(range, attr, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
}

// ---------------------------------------------------------------------------
// Insertions

void CEditTextDialog::onSymbols(wxCommandEvent&) {
    wxRichTextAttr attr;
    attr.SetFlags(wxTEXT_ATTR_FONT);
    m_pRichText->GetStyle(m_pRichText->GetInsertionPoint(), attr);
    wxString normalFontName;
    if (attr.HasFont()) {
        const wxFont font = attr.GetFont();
        if (font.IsOk()) normalFontName = font.GetFaceName();
    }
    const wxString title = wxutil::CLocaleManager::getInstance()->getTextById("Symbols", nullptr);
    wxSymbolPickerDialog picker("*", wxEmptyString, normalFontName, this, wxID_ANY, title, wxDefaultPosition,
                                wxSize(400, 300), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    if (picker.ShowModal() != wxID_OK || !picker.HasSelection()) return;
    // Taken before WriteText moves the caret on; the symbol's style is later set from this
    // position.
    const long position = m_pRichText->GetInsertionPoint();
    m_pRichText->WriteText(picker.GetSymbol());
    // A symbol from another font needs that face on its own character, or it would be drawn with
    // the surrounding font. The size and other traits come from the font at the caret, or from the
    // control's font if there is none.
    if (!picker.UseNormalFont()) {
        wxFont font = attr.GetFont();
        if (!font.IsOk()) font = m_pRichText->GetFont();
        font.SetFaceName(picker.GetFontName());
        attr.SetFont(font, wxTEXT_ATTR_FONT);
        m_pRichText->SetStyle(position, position + 1, attr);
    }
}

void CEditTextDialog::onInsertUrl(wxCommandEvent&) {
    const wxString url = wxGetTextFromUser(text("graphics.CEditTextDialog.Url", "URL:"),
                                           text("graphics.CEditTextDialog.InsertUrl", "Insert URL"), wxEmptyString,
                                           this, wxDefaultCoord, wxDefaultCoord, true);
    // Cancelling the prompt and leaving it empty both give an empty string, and neither inserts
    // anything.
    if (url.empty()) return;
    wxRichTextAttr style;
    style.SetTextColour(*wxBLUE);
    style.SetFontUnderlined(true);
    // The style and the link are opened around the writing and closed in reverse order. Each begin
    // needs its end, or text typed later would stay blue, underlined or part of the link. The
    // address serves as both the link's target and its visible text.
    m_pRichText->BeginStyle(style);
    m_pRichText->GetBuffer().BeginURL(url, wxEmptyString);
    m_pRichText->WriteText(url);
    m_pRichText->GetBuffer().EndURL();
    m_pRichText->EndStyle();
}

// A click on a link in the text opens nothing.
void CEditTextDialog::onUrl(wxTextUrlEvent&) {}

// Serves the Ctrl+A accelerator, which has an id of its own; the menu item uses the standard id
// and reaches the control through ProcessEvent.
void CEditTextDialog::onSelectAll(wxCommandEvent&) { m_pRichText->SelectAll(); }

}  // namespace graphics::components
