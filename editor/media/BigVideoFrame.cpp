/*
 * Builds the enlarged player from a frame resource and runs it modally over the display of the
 * small one. run passes the start position and the job to the inner panel, plays it and waits in
 * showModal; the position then travels back through the reference argument. Closing from the inner
 * panel comes in as a listener call and leaves its position in m_dClosedAt, while the frame's own
 * button leaves that at -1.
 */
#include "editor/media/BigVideoFrame.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/media/PlayerError.h"

namespace mpl {

wxBEGIN_EVENT_TABLE(CBigVideoFrame, graphics::components::CModalFrame)
    EVT_BUTTON(XRCID("CloseButton"), CBigVideoFrame::onClose)
wxEND_EVENT_TABLE()

CBigVideoFrame::CBigVideoFrame(CWXDadirEzudivPanel* parent, double aspectRatio) {
    if (!wxXmlResource::Get()->LoadFrame(this, parent, "mpl.BigVideoFrame"))
        throw CError(kResourceError, "Error loading XRC file");
    SetParent(parent);
    SetTitle(peru::localizeToWx("mpl.CBigVideoFrame.Caption", "Fullscreenpreview"));

    wxWindow* host = FindWindow(XRCID("VideoPanel"));
    if (!host || !host->GetSizer()) throw CError(kResourceError, "Error loading XRC file");
    // Sets every control bit but the full-screen one, so the enlarged player offers no further
    // enlargement.
    m_pPanel = new CWXDadirEzudivPanel(host, 0x7FFFFFFF & ~kControlFullScreen, wxID_ANY, aspectRatio,
                                       wxDefaultPosition, wxDefaultSize, 0, "CWXDadirEzudivPanel", true);
    m_pPanel->setPlayerListener(this);
    host->GetSizer()->Add(m_pPanel, 1, wxEXPAND | wxALL, 0);

    SetMinSize(wxSize(-1, -1));
    SetSize(640, 480);
    Layout();
    // Escape leaves the full screen as the close button does.
    setEscapeId(XRCID("CloseButton"));
}

CBigVideoFrame::~CBigVideoFrame() {
    // The panel is a child window and outlives this destructor body, so it must stop naming the
    // frame as its listener first.
    if (m_pPanel) m_pPanel->setPlayerListener(nullptr);
}

void CBigVideoFrame::setMarkers(const std::vector<double>& markers) { m_pPanel->setMarkers(markers); }

void CBigVideoFrame::run(const wxString& jobXml, double& position) {
    m_dClosedAt = -1.0;
    // The start position has to be set before the load, because loadProject seeks to it.
    m_pPanel->setStartPosition(position);
    m_pPanel->loadProject(jobXml);
    // The whole display the small player is on, also where no window
    // manager honours the full-screen request.
    const int display = wxDisplay::GetFromWindow(GetParent());
    SetSize(wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry());
    Show();
    ShowFullScreen(true, wxFULLSCREEN_ALL);
    m_pPanel->play();
    showModal();
    // A panel closed at 12.5 returns 12.5; at -1 the preview is asked instead, which has to happen
    // before the stop below.
    if (m_dClosedAt >= 0.0)
        position = m_dClosedAt;
    else if (m_pPanel->getPreview())
        position = m_pPanel->getPreview()->getPosition();
    m_pPanel->stop();
}

void CBigVideoFrame::onPositionChanged(CWXDadirEzudivPanel*, double, double) {}

bool CBigVideoFrame::onPreparePlayback(CWXDadirEzudivPanel*) { return true; }

void CBigVideoFrame::onCloseRequested(CWXDadirEzudivPanel*) {
    // A stopped preview stands at 0: run reports where it was before.
    m_dClosedAt = m_pPanel->getPreview() ? std::max(0.0, m_pPanel->getPreview()->getPosition()) : 0.0;
    m_pPanel->stop();
    endModal(kCloseResult);
}

void CBigVideoFrame::onClose(wxCommandEvent& event) { onOk(event); }

}  // namespace mpl
