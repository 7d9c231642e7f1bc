/*
 * Runs a dialog that shows one wizard page at a time. RunWizard or a button press leads to
 * ShowPage, which asks the old page for permission, swaps the pages, updates the buttons and tells
 * the new page; a null page finishes. Pages reach the layout in one of two ways: added to the page
 * sizer beforehand, which sets m_usingSizer and measures them all, or put into the bitmap row one
 * by one as they are shown. Create must come before a page is shown, since it makes the buttons
 * and sizers. The first page shown sets m_started, which freezes the page size and border
 * settings.
 */
#include "appbase/wxutil/Wizard.h"

#include <wx/settings.h>
#include <wx/statline.h>

namespace wxutil {

namespace {

// The screen types are ordered by size, so this also covers the unknown type and the tiny one.
bool isSmallScreen() { return wxSystemSettings::GetScreenType() <= wxSYS_SCREEN_PDA; }

}  // namespace

// ---------------------------------------------------------------------------
// wxWizardSizer

wxWizardSizer::wxWizardSizer(CwxWizard* owner) : m_owner(owner) {}

wxSizerItem* wxWizardSizer::Insert(size_t index, wxSizerItem* item) {
    m_owner->m_usingSizer = true;
    // Counted as shown for the measuring only: the window itself stays
    // hidden.
    if (item->IsWindow()) item->GetWindow()->wxWindowBase::Show();
    return wxSizer::Insert(index, item);
}

void wxWizardSizer::HidePages() {
    for (wxSizerItemList::compatibility_iterator node = GetChildren().GetFirst(); node; node = node->GetNext()) {
        wxSizerItem* item = node->GetData();
        if (item->IsWindow()) item->GetWindow()->wxWindowBase::Show(false);
    }
}

void wxWizardSizer::RecalcSizes() {
    if (m_owner->m_page) m_owner->m_page->SetSize(wxRect(m_position, m_size), wxSIZE_AUTO);
}

// This does not recurse: GetPageSize asks GetMaxChildSize, which measures the pages and not this
// sizer.
wxSize wxWizardSizer::CalcMin() { return m_owner->GetPageSize(); }

wxSize wxWizardSizer::GetMaxChildSize() {
    // The cache starts as wxDefaultSize, which is not fully specified, and is filled only once the
    // wizard has started, since pages may still be added before that.
    if (m_childSize.IsFullySpecified()) return m_childSize;
    wxSize maxOfMin;
    for (wxSizerItemList::compatibility_iterator node = m_children.GetFirst(); node; node = node->GetNext()) {
        wxSizerItem* child = node->GetData();
        maxOfMin.IncTo(child->CalcMin());
        maxOfMin.IncTo(SiblingSize(child));
    }
    if (m_owner->m_started) m_childSize = maxOfMin;
    return maxOfMin;
}

// Measures the pages reached through GetNext, which need not have been added to the sizer
// themselves. The chain must end in null or the loop does not return; pages without a sizer count
// as zero.
wxSize wxWizardSizer::SiblingSize(wxSizerItem* child) {
    wxSize maxSibling;
    if (child->IsWindow()) {
        if (auto* page = wxDynamicCast(child->GetWindow(), wxWizardPage)) {
            for (wxWizardPage* sibling = page->GetNext(); sibling; sibling = sibling->GetNext()) {
                if (sibling->GetSizer()) maxSibling.IncTo(sibling->GetSizer()->CalcMin());
            }
        }
    }
    return maxSibling;
}

// ---------------------------------------------------------------------------
// CwxWizard

wxIMPLEMENT_DYNAMIC_CLASS(CwxWizard, wxDialog);

wxBEGIN_EVENT_TABLE(CwxWizard, wxDialog)
    EVT_BUTTON(wxID_CANCEL, CwxWizard::OnCancel)
    EVT_BUTTON(wxID_BACKWARD, CwxWizard::OnBackOrNext)
    EVT_BUTTON(wxID_FORWARD, CwxWizard::OnBackOrNext)
    EVT_BUTTON(wxID_HELP, CwxWizard::OnHelp)
    EVT_WIZARD_PAGE_CHANGED(wxID_ANY, CwxWizard::OnWizEvent)
    EVT_WIZARD_PAGE_CHANGING(wxID_ANY, CwxWizard::OnWizEvent)
    EVT_WIZARD_CANCEL(wxID_ANY, CwxWizard::OnWizEvent)
    EVT_WIZARD_FINISHED(wxID_ANY, CwxWizard::OnWizEvent)
    EVT_WIZARD_HELP(wxID_ANY, CwxWizard::OnWizEvent)
wxEND_EVENT_TABLE()

void CwxWizard::Init() {
    m_posWizard = wxDefaultPosition;
    m_page = nullptr;
    m_statbmp = nullptr;
    m_btnPrev = m_btnNext = m_btnHelp = m_btnCancel = nullptr;
    m_sizerBmpAndPage = nullptr;
    m_sizerPage = nullptr;
    m_border = 5;
    m_sizePage = wxDefaultSize;
    m_started = m_wasModal = m_usingSizer = m_navigationLocked = m_cancelLocked = false;
}

CwxWizard::~CwxWizard() {
    // Handed to the window only when pages were added to it and the wizard
    // started.
    if (!m_usingSizer || !m_started) delete m_sizerPage;
}

bool CwxWizard::Create(wxWindow* parent, int id, const wxString& title, const wxBitmap& bitmap, const wxPoint& pos,
                       long style) {
    const bool created = wxDialog::Create(parent, id, title, pos, wxDefaultSize, style, wxDialogNameStr);
    m_posWizard = pos;
    m_bitmap = bitmap;
    // The buttons read these texts when DoCreateControls makes them, so they are set first. A text
    // given before Create is overwritten here.
    m_sFinishText = "&Finish";
    m_sNextText = "&Next >";
    m_sBackText = "< &Back";
    m_sHelpText = "&Help";
    m_sCancelText = "&Cancel";
    DoCreateControls();
    return created;
}

void CwxWizard::AddBitmapRow(wxBoxSizer* mainColumn) {
    m_sizerBmpAndPage = new wxBoxSizer(wxHORIZONTAL);
    mainColumn->Add(m_sizerBmpAndPage, 1, wxEXPAND);
    mainColumn->Add(0, 5, 0, wxEXPAND);
    if (m_bitmap.IsOk()) {
        m_statbmp = new wxStaticBitmap(this, wxID_ANY, m_bitmap);
        m_sizerBmpAndPage->Add(m_statbmp, 0, wxALL, 5);
        m_sizerBmpAndPage->Add(5, 0, 0, wxEXPAND);
    }
    // Left outside the window's sizers for now: ShowPage adds it to the bitmap row when pages were
    // put into it, and the destructor deletes it otherwise.
    m_sizerPage = new wxWizardSizer(this);
}

void CwxWizard::AddStaticLine(wxBoxSizer* mainColumn) {
    mainColumn->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 5);
    mainColumn->Add(0, 5, 0, wxEXPAND);
}

void CwxWizard::AddBackNextPair(wxBoxSizer* buttonRow) {
    auto* pair = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(pair, 0, wxALL, 5);
    pair->Add(m_btnPrev);
    pair->Add(0, 0, 0, wxEXPAND);
    pair->Add(m_btnNext);
}

void CwxWizard::AddButtonRow(wxBoxSizer* mainColumn) {
    const bool small = isSmallScreen();
    const long exact = small ? wxBU_EXACTFIT : 0;
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // wx 3.2 refuses wxALIGN_RIGHT beside wxEXPAND, which overrides it anyway.
    mainColumn->Add(buttonRow, 0, wxEXPAND);
    // Created in keyboard order.
    m_btnNext = new wxButton(this, wxID_FORWARD, m_sNextText);
    m_btnCancel = new wxButton(this, wxID_CANCEL, m_sCancelText, wxDefaultPosition, wxDefaultSize, exact);
    // Read here once, so the extra style must be set before Create.
    if (HasExtraStyle(wxWIZARD_EX_HELPBUTTON))
        m_btnHelp = new wxButton(this, wxID_HELP, m_sHelpText, wxDefaultPosition, wxDefaultSize, exact);
    m_btnPrev = new wxButton(this, wxID_BACKWARD, m_sBackText, wxDefaultPosition, wxDefaultSize, exact);
    if (m_btnHelp) {
        buttonRow->Add(m_btnHelp, 0, wxALL, 5);
        buttonRow->AddStretchSpacer(1);
    }
    AddBackNextPair(buttonRow);
    buttonRow->Add(m_btnCancel, 0, wxALL, 5);
}

void CwxWizard::DoCreateControls() {
    // The Back button marks the controls as made; a second call would otherwise add a second set.
    if (m_btnPrev) return;
    const bool small = isSmallScreen();
    auto* windowSizer = new wxBoxSizer(wxVERTICAL);
    auto* mainColumn = new wxBoxSizer(wxVERTICAL);
    windowSizer->Add(mainColumn, 1, small ? wxEXPAND : (wxALL | wxEXPAND), 5);
    AddBitmapRow(mainColumn);
    if (!small) AddStaticLine(mainColumn);
    AddButtonRow(mainColumn);
    SetSizer(windowSizer);
}

void CwxWizard::SetPageSize(const wxSize& size) {
    if (m_started) return;
    m_sizePage = size;
}

// Takes the largest width and the largest height separately. With m_sizePage 300 x 200 and a
// bitmap 400 high on a normal screen, 270 x 270 grows to 300 x 270 and then to 300 x 400, before
// the pages are measured. An unset m_sizePage is -1 x -1 and changes nothing.
wxSize CwxWizard::GetPageSize() const {
    wxSize size(270, 270);
    if (isSmallScreen())
        size = wxSize(wxSystemSettings::GetMetric(wxSYS_SCREEN_X) / 2, wxSystemSettings::GetMetric(wxSYS_SCREEN_Y) / 2);
    size.IncTo(m_sizePage);
    if (m_statbmp) size.IncTo(wxSize(0, m_bitmap.GetHeight()));
    if (m_usingSizer) size.IncTo(m_sizerPage->GetMaxChildSize());
    return size;
}

void CwxWizard::FitToPage(const wxWizardPage* page) {
    if (m_started) return;
    while (page) {
        m_sizePage.IncTo(page->GetBestSize());
        page = page->GetNext();
    }
}

void CwxWizard::setPageBorder(int border) {
    if (m_started) return;
    m_border = border;
}

void CwxWizard::setNextText(const wxString& text) {
    m_sNextText = text;
    if (m_btnNext) m_btnNext->SetLabel(text);
}

void CwxWizard::setBackText(const wxString& text) {
    m_sBackText = text;
    if (m_btnPrev) m_btnPrev->SetLabel(text);
}

void CwxWizard::setCancelText(const wxString& text) {
    m_sCancelText = text;
    if (m_btnCancel) m_btnCancel->SetLabel(text);
}

void CwxWizard::setHelpText(const wxString& text) {
    m_sHelpText = text;
    if (m_btnHelp) m_btnHelp->SetLabel(text);
}

// The flag is kept for ShowPage, which sets the state of Back anew for each page but does not
// touch that of Next. Unlocking leaves Back disabled on a page without a previous one.
void CwxWizard::lockNavigation(bool lock) {
    m_navigationLocked = lock;
    if (m_btnNext) m_btnNext->Enable(!lock);
    if (m_btnPrev) m_btnPrev->Enable(!lock && (!m_page || HasPrevPage(m_page)));
}

// True locks, that is, disables the button.
void CwxWizard::setCancelEnabledState(bool lock) {
    m_cancelLocked = lock;
    if (m_btnCancel) m_btnCancel->Enable(!lock);
}

bool CwxWizard::ShowPage(wxWizardPage* page, bool goingForward) {
    const wxSizerFlags flags = wxSizerFlags(1).Border(wxALL, m_border).Expand();
    if (!m_started && m_usingSizer) {
        m_sizerBmpAndPage->Add(m_sizerPage, flags);
        m_sizerPage->HidePages();
    }

    // The first page shown counts as following a page with a next one.
    bool hadNext = true;
    if (m_page) {
        wxWizardEvent changing(wxEVT_WIZARD_PAGE_CHANGING, GetId(), goingForward, m_page);
        // A veto counts only when a handler took the event without skipping it; the old page has
        // not been touched yet, so it simply stays.
        if (m_page->GetEventHandler()->ProcessEvent(changing) && !changing.IsAllowed()) return false;
        m_page->Hide();
        hadNext = HasNextPage(m_page);
        // Detach removes the page from the layout without destroying the window, so going back can
        // show it again.
        if (!m_usingSizer) m_sizerBmpAndPage->Detach(m_page);
    }

    m_page = page;
    if (!m_page) {
        if (IsModal()) {
            EndModal(wxID_OK);
        } else {
            SetReturnCode(wxID_OK);
            Hide();
        }
        wxWizardEvent finished(wxEVT_WIZARD_FINISHED, GetId(), false, nullptr);
        GetEventHandler()->ProcessEvent(finished);
        return true;
    }

    m_page->TransferDataToWindow();
    if (m_usingSizer) {
        m_sizerPage->RecalcSizes();
    } else {
        m_sizerBmpAndPage->Add(m_page, flags);
        m_page->SetMinSize(GetPageSize());
    }

    m_btnPrev->Enable(HasPrevPage(m_page) && !m_navigationLocked);
    const bool hasNext = HasNextPage(m_page);
    // Changed only where the last page is entered or left. For three pages, going from the second
    // to the third gives the finish text and going back restores the next text; a single page
    // gives the finish text at once.
    if (hasNext != hadNext) m_btnNext->SetLabel(hasNext ? m_sNextText : m_sFinishText);
    m_btnNext->SetDefault();

    // Sent while the page is still hidden, so a handler can fill or change it before it is seen.
    wxWizardEvent changed(wxEVT_WIZARD_PAGE_CHANGED, GetId(), goingForward, m_page);
    m_page->GetEventHandler()->ProcessEvent(changed);
    m_page->Show();
    m_page->SetFocus();
    if (!m_usingSizer) m_sizerBmpAndPage->Layout();

    if (!m_started) {
        // Set before SetSizeHints, so that the measuring it triggers is kept in m_childSize.
        m_started = true;
        if (!isSmallScreen()) {
            GetSizer()->SetSizeHints(this);
            // Its size is known only now: a wizard opened over a window centres on it.
            if (m_posWizard == wxDefaultPosition) {
                if (GetParent()) CentreOnParent(wxBOTH);
                else CentreOnScreen(wxBOTH);
            }
        }
    }
    return true;
}

bool CwxWizard::RunWizard(wxWizardPage* firstPage) {
    if (!firstPage) return false;
    ShowPage(firstPage, true);
    // Stays set after the modal loop, which keeps OnWizEvent from destroying a wizard that its
    // caller ran.
    m_wasModal = true;
    return ShowModal() == wxID_OK;
}

void CwxWizard::OnCancel(wxCommandEvent&) {
    wxWizardEvent cancel(wxEVT_WIZARD_CANCEL, GetId(), false, m_page);
    wxEvtHandler* handler = m_page ? m_page->GetEventHandler() : GetEventHandler();
    // An unhandled cancel event counts as consent.
    if (!handler->ProcessEvent(cancel) || cancel.IsAllowed()) {
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        } else {
            SetReturnCode(wxID_CANCEL);
            Hide();
        }
    }
}

void CwxWizard::OnBackOrNext(wxCommandEvent& event) {
    // Back validates and stores the page as Next does, so invalid input holds the user on the page
    // in both directions.
    if (!m_page || !m_page->Validate() || !m_page->TransferDataFromWindow()) return;
    const bool forward = event.GetEventObject() == m_btnNext;
    // Null going forward finishes in ShowPage. Back is disabled when there is no previous page,
    // since null would finish there as well.
    wxWizardPage* target = forward ? m_page->GetNext() : m_page->GetPrev();
    ShowPage(target, forward);
}

void CwxWizard::OnHelp(wxCommandEvent&) {
    if (!m_page) return;
    wxWizardEvent help(wxEVT_WIZARD_HELP, GetId(), true, m_page);
    m_page->GetEventHandler()->ProcessEvent(help);
}

void CwxWizard::OnWizEvent(wxWizardEvent& event) {
    // With wxWS_EX_BLOCK_EVENTS the event would stop at this dialog, so it is handed to the parent
    // directly; skipping marks it as unhandled when the parent does not take it.
    if (!HasExtraStyle(wxWS_EX_BLOCK_EVENTS)) {
        event.Skip();
    } else {
        wxWindow* parent = GetParent();
        if (!parent || !parent->GetEventHandler()->ProcessEvent(event)) event.Skip();
    }
    // A modeless wizard goes once it is done.
    const wxEventType type = event.GetEventType();
    if (!m_wasModal && event.IsAllowed() && (type == wxEVT_WIZARD_FINISHED || type == wxEVT_WIZARD_CANCEL))
        Destroy();
}

}  // namespace wxutil
