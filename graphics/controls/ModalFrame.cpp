/*
 * Lets a frame be run like a modal dialog, and lets XML resources create one. showModal creates
 * the run's data, which carries the event loop and the result, and blocks in that loop; endModal
 * and hiding the frame both end it through the data. Buttons and the Escape key lead to endDialog,
 * which also serves a frame that is merely shown. The frame may be destroyed during its run, so
 * showModal watches it through a weak reference and a Destroy that wx would defer waits until the
 * loop has returned.
 */
#include "graphics/controls/ModalFrame.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/CommandEdge.h"

namespace graphics::components {

// ---------------------------------------------------------------------------
// Modal data

CDialogModalData::CDialogModalData(wxWindow* window) : m_loop(window, this) {}

CDialogModalData::~CDialogModalData() = default;

void CDialogModalData::exitLoop() {
    // An outer run's loop is left alone: it ends when control is back in it.
    if (wxEventLoopBase::GetActive() == &m_loop && m_loop.IsRunning()) m_loop.Exit(0);
}

// The result and the flag are set before the loop is asked to exit, so both hold even where
// exitLoop leaves an outer loop running.
void CDialogModalData::endModal(int retCode) {
    m_nResult = retCode;
    m_bEnded = true;
    exitLoop();
}

// Leaves the result alone: a hide that follows endModal does not overwrite its code.
void CDialogModalData::onHide() {
    m_bEnded = true;
    exitLoop();
}

// ---------------------------------------------------------------------------
// Modal frame

wxIMPLEMENT_DYNAMIC_CLASS(CModalFrame, wxFrame);

wxBEGIN_EVENT_TABLE(CModalFrame, wxFrame)
    EVT_BUTTON(wxID_ANY, CModalFrame::onButton)
    EVT_CHAR_HOOK(CModalFrame::onCharHook)
wxEND_EVENT_TABLE()

CModalFrame::CModalFrame() { initMembers(); }

CModalFrame::CModalFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name) {
    initMembers();
    Create(parent, id, title, position, size, style, name);
}

CModalFrame::~CModalFrame() { m_pModalData = nullptr; }

void CModalFrame::initMembers() {
    m_bModal = false;
    m_pModalData = nullptr;
    m_pOldFocus = nullptr;
    m_nAffirmativeId = wxID_OK;
    m_nEscapeId = wxID_CANCEL;
}

bool CModalFrame::Create(wxWindow* parent, int id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name) {
    SetExtraStyle(GetExtraStyle() | 0x00040000 | wxTOPLEVEL_EX_DIALOG);
    // Read before the window is created, since the new frame can take the focus itself. showModal
    // later returns the focus to this window, so it is the focus at creation that counts, not the
    // one when the run starts.
    m_pOldFocus = wxWindow::FindFocus();
    if (!wxFrame::Create(parent, id, title, position, size, style | wxTAB_TRAVERSAL, name)) return false;
    if (!m_hasFont) SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return true;
}

int CModalFrame::showModal() {
    m_bModal = true;
    Show(true);
    wxWindow* target = m_pOldFocus ? m_pOldFocus.get() : GetParent();
    // Either one may be destroyed during the run.
    wxWeakRef<wxWindow> focusTarget(target);
    wxWeakRef<wxWindow> self(this);
    // Made right before the loop runs: making it disables the other windows,
    // and only the loop's end enables them again.
    peru::P<CModalFrameModalData> data(peru::makeObject<CModalFrameModalData>(this));
    // The frame's reference is for endModal and Show during the run. The local one keeps the data
    // alive when the frame is deleted inside the loop, so that the result can still be read at the
    // end.
    m_pModalData = data;
    runModalLoop();
    if (focusTarget && focusTarget.get() != self.get()) focusTarget->SetFocus();
    // Empty when the frame was deleted during the run; its members must not be touched then.
    if (self) {
        m_bModal = false;
        // A Destroy during the run only left this flag. m_bModal is cleared first, or the call
        // here would be put off again.
        if (m_bDestroyAfterRun) {
            m_bDestroyAfterRun = false;
            Destroy();
        }
    }
    return data->getResult();
}

void CModalFrame::runModalLoop() {
    if (m_pModalData) m_pModalData->getLoop().Run();
}

void CModalFrame::endModal(int retCode) {
    // Keeps the run's state alive through the close, which may delete the frame's reference.
    peru::P<CModalFrameModalData> data = m_pModalData;
    // A close handler may veto, and the run then goes on. The default handler calls Destroy, which
    // hides the frame and so already asks the loop to exit; the result set below still arrives in
    // time, because the loop returns to showModal only after this call has unwound. From here on
    // only the local data is used, as the frame may be gone.
    if (!Close(false)) return;
    if (data) data->endModal(retCode);
}

void CModalFrame::endDialog(int retCode) {
    // Outside a modal run there is nobody to receive retCode, so the frame is just hidden.
    if (m_bModal) endModal(retCode);
    else Hide();
}

void CModalFrame::acceptAndClose() {
    // A failed validation or transfer leaves the frame open and the run going.
    if (Validate() && TransferDataFromWindow()) endDialog(m_nAffirmativeId);
}

bool CModalFrame::emulateButtonClick(int id) {
    auto* button = dynamic_cast<wxButton*>(FindWindow(id));
    // False means that there was no usable button, which lets the caller try another one or pass
    // the key on. True says only that the click was sent, not that a handler took it.
    if (!button || !button->IsEnabled() || !button->IsShown()) return false;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

bool CModalFrame::Show(bool show) {
    // Hiding by any route through Show ends the run; without this, showModal would go on blocking
    // behind an invisible frame. Data left from a finished run does no harm, as exitLoop checks
    // that its loop is running.
    if (!show && m_pModalData) m_pModalData->onHide();
    return wxFrame::Show(show);
}

bool CModalFrame::Destroy() {
    // Without a native window, or with a parent being deleted, wx deletes the
    // frame at once: it must not be touched afterwards.
    wxWindow* parent = GetParent();
    const bool deferred = GetHandle() && !(parent && parent->IsBeingDeleted());
    if (deferred && m_bModal) {
        // wx deletes queued windows also inside a nested loop: the frame is
        // queued only once its run has returned, so that the caller can
        // still read its controls and destroy it.
        m_bDestroyAfterRun = true;
        // Goes through Show(false) and onHide, which ends the loop; showModal then finds the flag
        // and calls Destroy again.
        Hide();
        return true;
    }
    wxFrame::Destroy();
    if (deferred) Hide();
    return true;
}

void CModalFrame::onButton(wxCommandEvent& event) {
    const int id = event.GetId();
    // The affirmative id is tested first and so wins if it equals one of the others. Apply
    // validates and stores the values but keeps the frame open. The escape button reports
    // wxID_CANCEL whatever its own id is.
    if (id == m_nAffirmativeId) {
        wxutil::runCommand(this, [this] { acceptAndClose(); });
    } else if (id == wxID_APPLY) {
        wxutil::runCommand(this, [this] {
            if (Validate()) TransferDataFromWindow();
        });
    } else if (id == m_nEscapeId || (id == wxID_CANCEL && m_nEscapeId == wxID_ANY)) {
        wxutil::runCommand(this, [this] { endDialog(wxID_CANCEL); });
    } else {
        // Passes other buttons on to the handlers further along.
        event.Skip();
    }
}

void CModalFrame::onCharHook(wxKeyEvent& event) {
    bool clicked = false;
    if (event.GetKeyCode() == WXK_ESCAPE) {
        wxutil::runCommand(this, [this, &clicked] {
            // wxID_NONE turns the key off. wxID_ANY tries the Cancel button and then the
            // affirmative one, so a frame with only an OK button can still be left with Escape.
            // Any other value names the one button to press.
            if (m_nEscapeId == wxID_NONE) return;
            if (m_nEscapeId == wxID_ANY) {
                clicked = emulateButtonClick(wxID_CANCEL) || emulateButtonClick(m_nAffirmativeId);
            } else {
                clicked = emulateButtonClick(m_nEscapeId);
            }
        });
    }
    // Without a click the key goes on to the focused control; this includes every key other than
    // Escape.
    if (!clicked) event.Skip();
}

void CModalFrame::onOk(wxCommandEvent&) {
    // Goes straight to endModal, without the validation and transfer that acceptAndClose performs.
    wxutil::runCommand(this, [this] { endModal(wxID_OK); });
}

void CModalFrame::onCancel(wxCommandEvent&) {
    wxutil::runCommand(this, [this] { endModal(wxID_CANCEL); });
}

// ---------------------------------------------------------------------------
// Resource handler

wxIMPLEMENT_DYNAMIC_CLASS(CModalFrameXmlHandler, wxXmlResourceHandler);

CModalFrameXmlHandler::CModalFrameXmlHandler() {
    // The style names a resource may use. wxDEFAULT_DIALOG_STYLE is the sum of caption, system
    // menu and close box as listed here: 0x20000000 + 0x800 + 0x1000. Names with the value 0 are
    // recognised but add nothing.
    static const struct {
        const char* name;
        int value;
    } styles[] = {
        {"wxSTAY_ON_TOP", 0x8000},
        {"wxCAPTION", 0x20000000},
        {"wxDEFAULT_DIALOG_STYLE", 0x20001800},
        {"wxSYSTEM_MENU", 0x800},
        {"wxRESIZE_BORDER", 0x40},
        {"wxCLOSE_BOX", 0x1000},
        {"wxDIALOG_NO_PARENT", 0x1},
        {"wxTAB_TRAVERSAL", 0x80000},
        {"wxWS_EX_VALIDATE_RECURSIVELY", 0x1},
        {"wxDIALOG_EX_METAL", 0x40},
        {"wxMAXIMIZE_BOX", 0x200},
        {"wxMINIMIZE_BOX", 0x400},
        {"wxFRAME_SHAPED", 0x10},
        {"wxDIALOG_EX_CONTEXTHELP", 0x80},
        {"wxDIALOG_MODAL", 0},
        {"wxTHICK_FRAME", 0x40},
        {"wxRESIZE_BOX", 0x200},
        {"wxDIALOG_MODELESS", 0},
        {"wxNO_3D", 0},
    };
    for (const auto& style : styles) AddStyle(style.name, style.value);
    AddWindowStyles();
}

bool CModalFrameXmlHandler::CanHandle(wxXmlNode* node) {
    // The handler that wx has for frames accepts wxFrame nodes too, so the order of registration
    // decides which of the two is asked first.
    return IsOfClass(node, "wxFrame") && node->GetAttribute("subclass", wxEmptyString) == "CModalFrame";
}

wxObject* CModalFrameXmlHandler::DoCreateResource() {
    CModalFrame* frame = nullptr;
    // Set when the resource is loaded into an object the caller already has; otherwise a new frame
    // is made. Either way Create builds the window below, so an existing frame must not have been
    // created yet.
    if (m_instance) {
        frame = wxDynamicCast(m_instance, CModalFrame);
        // Another frame class cannot take this node's creation.
        if (!frame) {
            ReportError("the instance to load into is not a CModalFrame");
            return nullptr;
        }
    } else {
        frame = new CModalFrame();
    }
    frame->Create(m_parentAsWindow, GetID(), GetText("title"), wxDefaultPosition, wxDefaultSize,
                  GetStyle("style", 0x20001800), GetName());
    if (HasParam("size")) frame->SetClientSize(GetSize("size", frame));
    if (HasParam("pos")) frame->Move(GetPosition());
    if (HasParam("icon")) frame->SetIcon(GetIcon("icon", wxART_FRAME_ICON));
    SetupWindow(frame);
    CreateChildren(frame);
    // Centred last, because the position depends on the final size; it overrides a position given
    // in the resource.
    if (GetBool("centered", false)) frame->Centre(wxBOTH);
    return frame;
}

}  // namespace graphics::components
