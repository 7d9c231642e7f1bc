/*
 * Moves a highlight level between 0 and 1 and rebuilds the highlight bitmap with its opacity
 * limited to that level. A timer calls tick, which changes the level and calls show; show tells
 * the panel to repaint, and paint then draws the result over the normal picture. At either end the
 * timer stops until setHighlighted wakes it.
 */
#include "editor/media/PlayerControlFader.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/image.h>

#include "editor/media/PlayerControlNotify.h"

namespace mpl {

CPlayerControlFaderThread::CPlayerControlFaderThread(IPlayerControl* control, IControlNotify* notify,
                                                     const wxBitmap* normal, const wxBitmap* highlight)
    : m_pControl(control), m_pNotify(notify), m_pNormal(normal), m_pHighlight(highlight) {
    // Without a usable highlight this copy of the normal picture stays the faded one.
    if (m_pNormal && m_pNormal->IsOk()) m_pFaded = std::make_unique<wxBitmap>(*m_pNormal);
}

CPlayerControlFaderThread::~CPlayerControlFaderThread() { stop(); }

void CPlayerControlFaderThread::start(bool runTimer) {
    m_bStarted = true;
    m_bWaiting = false;
    m_bTimed = runTimer;
    show();
    if (runTimer) m_timer.Start(kStepMilliseconds);
}

void CPlayerControlFaderThread::stop() {
    m_timer.Stop();
    m_bStarted = false;
    m_bTimed = false;
}

void CPlayerControlFaderThread::setHighlighted(bool highlighted) {
    // Reversing in the middle of a fade continues from the current level: at 0.35, a fade out goes
    // to 0.175 next.
    m_dStep = highlighted ? kStep : -kStep;
    m_bWake = true;
    // The wake is seen one step from now, as by a timer that never rested.
    if (m_bStarted && m_bTimed && !m_timer.IsRunning()) m_timer.Start(kStepMilliseconds);
}

void CPlayerControlFaderThread::tick() {
    if (!m_bStarted) return;
    // The first tick after a wake leaves the waiting state and redraws the unchanged level; the
    // level moves from the following tick on.
    if (m_bWaiting) {
        if (!m_bWake) return;
        m_bWaiting = false;
        show();
        return;
    }
    m_dLevel += m_dStep;
    // From 0 the level runs 0.175, 0.35, 0.525, 0.7, 0.875, then 1.05, held at 1.0, so a full fade
    // takes six steps.
    if (m_dLevel < 0.05 || m_dLevel >= 1.0) {
        m_dLevel = m_dLevel < 0.05 ? 0.0 : 1.0;
        show();
        m_bWake = false;
        m_bWaiting = true;
        // Nothing changes until the next setHighlighted.
        m_timer.Stop();
        return;
    }
    show();
}

void CPlayerControlFaderThread::show() {
    if (m_pHighlight && m_pHighlight->IsOk()) {
        const unsigned char alpha = static_cast<unsigned char>(static_cast<int>(m_dLevel * 255.0));
        wxImage image = m_pHighlight->ConvertToImage();
        if (image.HasAlpha()) {
            unsigned char* values = image.GetAlpha();
            const size_t count = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
            // Taking the smaller value keeps transparent parts transparent. At level 0.35 the
            // limit is 89.
            for (size_t i = 0; i < count; ++i) values[i] = std::min(values[i], alpha);
        } else {
            image.InitAlpha();
            std::fill_n(image.GetAlpha(), static_cast<size_t>(image.GetWidth()) * image.GetHeight(), alpha);
        }
        m_pFaded = std::make_unique<wxBitmap>(image);
    }
    if (m_pNotify) m_pNotify->onControlResized(m_pControl);
}

void CPlayerControlFaderThread::paint(wxDC& dc, int x, int y) const {
    if (m_pNormal && m_pNormal->IsOk()) dc.DrawBitmap(*m_pNormal, x, y, true);
    if (m_pFaded && m_pFaded->IsOk()) dc.DrawBitmap(*m_pFaded, x, y, true);
}

wxString formatPlayerTime(int seconds) {
    int hours = seconds / 3600;
    if (hours > 0) hours %= 60;
    // 3725 seconds give 62 - 60 = 2 minutes, so the text is "01:02:05".
    const int minutes = seconds / 60 - 60 * (seconds / 3600);
    const wxString text = wxString::Format("%02d%s%02d", minutes, ":", seconds % 60);
    return hours > 0 ? wxString::Format("%02d%s", hours, ":") + text : text;
}

}  // namespace mpl
