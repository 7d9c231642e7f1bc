// The enlarged preview of the player panel's full-screen command: a modal
// frame with a second player panel that plays the same job from where the
// small one stood and hands the position back when it closes.
#pragma once

#include <vector>

#include <wx/string.h>

#include "graphics/controls/ModalFrame.h"
#include "editor/media/DadirEzudivPanel.h"

namespace mpl {

class CBigVideoFrame : public graphics::components::CModalFrame, public IWXDadirEzudivListener {
public:
    // The result with which the inner panel's close command ends the run.
    static constexpr int kCloseResult = 5100;

    // Loaded from "mpl.BigVideoFrame" of "mpl.xrc".
    CBigVideoFrame(CWXDadirEzudivPanel* parent, double aspectRatio);
    ~CBigVideoFrame() override;

    void setMarkers(const std::vector<double>& markers);
    // Plays the job modally from position; on return position holds where
    // the inner preview stood, which is then stopped. A job the preview
    // rejects raises the panel's CError kind 3.
    void run(const wxString& jobXml, double& position);

    CWXDadirEzudivPanel* getPanel() const { return m_pPanel; }

    void onPositionChanged(CWXDadirEzudivPanel* panel, double position, double duration) override;
    // The job is loaded by run before anything plays.
    bool onPreparePlayback(CWXDadirEzudivPanel* panel) override;
    void onCloseRequested(CWXDadirEzudivPanel* panel) override;

private:
    void onClose(wxCommandEvent& event);

    CWXDadirEzudivPanel* m_pPanel = nullptr;
    // Where the inner preview stood when its close command stopped it.
    double m_dClosedAt = -1.0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace mpl
