/*
 * Loads the progress window from its XRC frame and brings progress to its controls by two roads.
 * The owner sets title, text and gauge directly, and the title and text setters then let the event
 * loop run so that the change paints. Decoder names may arrive on engine threads: the progress
 * object passes them on under its mutex, the frame fills them into a text prepared at construction
 * and queues an event, and ProcessEvent shows it. The abort button sets a flag that the next
 * decoder report returns as -1.
 */
#include "editor/frame/StatusFrame.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "graphics/controls/Animation.h"

namespace med {

namespace {

constexpr int kMissingResource = 4;
constexpr int kAnimationInterval = 100;

// Lets the new texts paint while the caller keeps the main thread busy.
void dispatchPendingEvents() {
    // Handlers run inside this call, so a click on the abort button can take effect before it
    // returns. When a loop is already yielding, just the queued events are handled, since a second
    // yield must not start within the first.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsYielding()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    } else if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
    }
}

template <class T>
T* findControl(wxWindow* window, const char* name) {
    // The cast gives null for an absent control and for one of another type, so both end in the
    // same error.
    T* control = dynamic_cast<T*>(window->FindWindow(XRCID(name)));
    if (!control) throw CError(kMissingResource, wxString::Format("The frame \"med.StatusFrame\" lacks \"%s\"", name));
    return control;
}

}  // namespace

void CStatusFrameDecoderProgress::detach() {
    // Waits for a report in progress; later ones find null.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pFrame = nullptr;
}

int32_t CStatusFrameDecoderProgress::tryingDecoder(int32_t, const char* decoderName, const char* streamName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock is held through the frame's call, so the frame can't be destroyed halfway. That
    // call just queues an event, which keeps the wait short. A detached object answers like an
    // aborted one.
    return m_pFrame ? m_pFrame->onDecoderProgress(decoderName, streamName) : -1;
}

CStatusFrame::CUpdateReelforgeStatusEvent::CUpdateReelforgeStatusEvent(const wxString& text)
    : wxCommandEvent(wxEVT_COMMAND_TEXT_UPDATED, kUpdateStatusEventId), m_sText(text.wc_str()) {}

wxEvent* CStatusFrame::CUpdateReelforgeStatusEvent::Clone() const {
    // A deep copy: the clone crosses threads.
    return new CUpdateReelforgeStatusEvent(wxString(m_sText.wc_str()));
}

CStatusFrame::CStatusFrame(wxWindow* parent) {
    if (!wxXmlResource::Get()->LoadFrame(this, parent, "med.StatusFrame"))
        throw CError(kMissingResource, "Could not load the frame \"med.StatusFrame\"");
    m_pGauge = findControl<wxGauge>(this, "ProgressBar");
    m_pProgressLabel = findControl<wxStaticText>(this, "ProgressLabel");
    m_pStatusText = findControl<wxStaticText>(this, "StatusText2");
    m_pDecoderStatus = findControl<wxStaticText>(this, "StatusText3");
    // The result is dropped: a layout without the button fails here and not at the first click.
    findControl<wxButton>(this, "AbortButton");
    auto* panel = findControl<wxPanel>(this, "AnimationPanel");
    if (!panel->GetSizer()) panel->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pAnimation = new graphics::components::CAnimationControl(panel);
    panel->GetSizer()->Add(m_pAnimation, 1, wxALL | wxEXPAND, 5);
    m_pAnimation->setAnimation(CSkinManager::getInstance()->getAnimation("fileopenanimation.anm", kAnimationInterval));
    m_pAnimation->start();
    m_pDecoderStatus->SetLabel(wxEmptyString);
    m_sDecoderText = peru::localizeToWx("med.CStatusFrame.reelforgeprogresstext", "Trying %DECODER% on %PORT%");
    m_pDecoderProgress = peru::makeObject<CStatusFrameDecoderProgress>(this);

    const wxSize size(kWidth, kHeight);
    SetSize(size);
    if (parent) centerWindowOn(parent, this);
    Bind(wxEVT_BUTTON, &CStatusFrame::onAbort, this, XRCID("AbortButton"));
    Bind(wxEVT_CLOSE_WINDOW, &CStatusFrame::onClose, this);
    Layout();
}

CStatusFrame::~CStatusFrame() {
    // Comes first, while the frame's members still exist for a report that is just running.
    m_pDecoderProgress->detach();
    m_pAnimation->stop();
}

void CStatusFrame::setProgress(int current, int total) {
    if (total <= 0) {
        m_pGauge->Pulse();
        m_pProgressLabel->SetLabel(wxEmptyString);
        return;
    }
    m_pGauge->SetRange(total);
    // Keeps the value within the gauge's range, 0 to total.
    m_pGauge->SetValue(std::min(std::max(current, 0), total));
    const double percent = current * 100.0 / total;
    if (m_bCountHidden) {
        m_pProgressLabel->SetLabel(wxEmptyString);
        return;
    }
    wxString label =
        peru::localizeToWx("med.CStatusFrame.progresslabel", "%CURRENTFILE% of %FILECOUNT% (%PERCENTDONE%%)");
    // The default text ends in two percent signs, one closing the placeholder and one that stays.
    // 3 of 8 gives 37.5, cut to 37, and the label "3 of 8 (37%)".
    label.Replace("%CURRENTFILE%", wxString::Format("%d", current));
    label.Replace("%FILECOUNT%", wxString::Format("%d", total));
    label.Replace("%PERCENTDONE%", wxString::Format("%d", static_cast<int>(percent)));
    m_pProgressLabel->SetLabel(label);
}

void CStatusFrame::setStatusTitle(const wxString& text) {
    SetTitle(text);
    dispatchPendingEvents();
}

void CStatusFrame::setStatusText(const wxString& text) {
    m_pStatusText->SetLabel(text);
    dispatchPendingEvents();
}

int CStatusFrame::onDecoderProgress(const char* decoderName, const char* portName) {
    // Built from the characters, so the calling thread shares no string buffer with the member.
    wxString text(m_sDecoderText.wc_str());
    text.Replace("%DECODER%", wxString::FromUTF8(decoderName ? decoderName : ""));
    text.Replace("%PORT%", wxString::FromUTF8(portName ? portName : ""));
    wxQueueEvent(this, new CUpdateReelforgeStatusEvent(text));
    return m_bAborted ? -1 : 0;
}

bool CStatusFrame::ProcessEvent(wxEvent& event) {
    if (event.GetId() == kUpdateStatusEventId) {
        // The id alone doesn't prove the type, so another event with this id goes on to wxFrame.
        if (auto* update = dynamic_cast<CUpdateReelforgeStatusEvent*>(&event)) {
            m_pDecoderStatus->SetLabel(update->getText());
            return true;
        }
    }
    return wxFrame::ProcessEvent(event);
}

void CStatusFrame::onAbort(wxCommandEvent&) {
    findControl<wxButton>(this, "AbortButton")->Disable();
    // Atomic, because engine threads read it in onDecoderProgress.
    m_bAborted = true;
}

void CStatusFrame::onClose(wxCloseEvent& event) {
    // A vetoed close leaves the window to its owner; one that can't be vetoed has to destroy it.
    if (event.CanVeto())
        event.Veto();
    else
        Destroy();
}

}  // namespace med
