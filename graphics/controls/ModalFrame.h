// A frame that can also run modally, the way a dialog does, and returns an
// integer result: 5100 (OK), 5101 (cancel), -1 when it was closed otherwise.
// It carries the dialog protocol itself: OK, Cancel and Apply buttons, Esc,
// validation and data transfer on OK, and the focus put back after a run.
#pragma once

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace graphics::components {

class CDialogModalData;

// The event loop of one modal run. Made, it disables every other shown top-level window;
// they are enabled again when it exits, so a loop that is made must be run.
class CModalEventLoop : public wxModalEventLoop {
public:
    CModalEventLoop(wxWindow* window, CDialogModalData* owner) : wxModalEventLoop(window), m_pOwner(owner) {}
    CDialogModalData* getOwner() const { return m_pOwner; }

private:
    CDialogModalData* m_pOwner;
};

// The state of one modal run.
class CDialogModalData : public peru::CObject {
public:
    explicit CDialogModalData(wxWindow* window);
    ~CDialogModalData() override;

    // Stores the result and ends the loop when it is the innermost one.
    void endModal(int retCode);
    // Ends the loop the same way; the result stays.
    void onHide();
    int getResult() const { return m_nResult; }
    bool isEnded() const { return m_bEnded; }
    CModalEventLoop& getLoop() { return m_loop; }

private:
    void exitLoop();

    CModalEventLoop m_loop;
    int m_nResult = -1;
    bool m_bEnded = false;
};

class CModalFrameModalData : public CDialogModalData {
public:
    explicit CModalFrameModalData(wxWindow* frame) : CDialogModalData(frame) {}
};

class CModalFrame : public wxFrame {
public:
    CModalFrame();
    CModalFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE,
                const wxString& name = wxFrameNameStr);
    ~CModalFrame() override;

    bool Create(wxWindow* parent, int id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE,
                const wxString& name = wxFrameNameStr);

    int showModal();
    void endModal(int retCode);
    // endModal while a run goes on; otherwise only hides the frame.
    void endDialog(int retCode);
    // Validates and transfers the data; only when both succeed, ends with OK.
    void acceptAndClose();
    // Clicks the enabled, shown button of that id; false when there is none.
    bool emulateButtonClick(int id);

    bool Show(bool show = true) override;
    // Queues the frame for deletion and hides it; a second call does no harm.
    bool Destroy() override;
    virtual void runModalLoop();

    bool isModal() const { return m_bModal; }
    int getAffirmativeId() const { return m_nAffirmativeId; }
    int getEscapeId() const { return m_nEscapeId; }
    void setEscapeId(int id) { m_nEscapeId = id; }
    // The latest run's state; null before the first run.
    const peru::P<CModalFrameModalData>& getModalData() const { return m_pModalData; }

    void onButton(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    // For a subclass's own OK and Cancel buttons.
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);

private:
    void initMembers();

    peru::P<CModalFrameModalData> m_pModalData;
    // Taken when Create runs; empty again once that window is gone.
    wxWeakRef<wxWindow> m_pOldFocus;
    int m_nAffirmativeId = wxID_OK;
    int m_nEscapeId = wxID_CANCEL;
    bool m_bModal = false;
    // Destroy was called during the run.
    bool m_bDestroyAfterRun = false;

    wxDECLARE_DYNAMIC_CLASS(CModalFrame);
    wxDECLARE_EVENT_TABLE();
};

// Creates the "wxFrame" nodes of the resource files whose "subclass" is
// "CModalFrame" as modal frames. Added before the stock handlers, so that it
// is asked first.
class CModalFrameXmlHandler : public wxXmlResourceHandler {
public:
    CModalFrameXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CModalFrameXmlHandler);
};

}  // namespace graphics::components
