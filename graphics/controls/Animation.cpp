/*
 * Reads numbered pictures from a zip archive into a sequence of bitmaps and plays them in a
 * window. The animation keeps the frames and the current index, while the control owns the timer:
 * each tick advances the index and requests a repaint, and painting draws the frame at that index.
 * Since the index lives in the animation, controls that share one animation also share its
 * position. The resource handler at the end lets XRC files create the control.
 */
#include "graphics/controls/Animation.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "graphics/ResourceStores.h"

namespace graphics::components {

// --- CAnimation ---

CAnimation::CAnimation(int interval) : m_nInterval(interval) {}

CAnimation::~CAnimation() { clear(); }

// Digits are joined across the whole name, folders included: "set2/frame07.png" gives 207, not 7.
// The limit is tested after every digit, so the wider type cannot overflow however long the name
// is.
int CAnimation::frameNumber(const wxString& name) {
    long long number = 0;
    bool any = false;
    for (wxUniChar c : name) {
        if (c < '0' || c > '9') continue;
        any = true;
        number = number * 10 + (c.GetValue() - '0');
        if (number > INT_MAX) return 0;
    }
    return any ? static_cast<int>(number) : 0;
}

bool CAnimation::load(const wxFileName& file, const wxSize& size) {
    // Old frames go first, so a failed load leaves the animation empty.
    clear();
    wxLogNull quiet;
    wxFileInputStream input(file.GetFullPath());
    if (!input.IsOk()) return false;
    wxZipInputStream zip(input, wxConvLocal);
    CZipCatalogue catalogue(zip);
    struct SFrameEntry {
        int number;
        wxString name;
        wxZipEntry* entry;
    };
    // All entries are collected and sorted before any picture is read, because an archive may
    // store them in any order. The entry pointers are borrowed from the catalogue and not deleted
    // here.
    std::vector<SFrameEntry> entries;
    const int count = catalogue.getEntryCount();
    for (int i = 0; i < count; ++i) {
        wxZipEntry* entry = catalogue.getEntry(i);
        entries.push_back({frameNumber(entry->GetName(wxPATH_UNIX)), entry->GetName(wxPATH_UNIX), entry});
    }
    // Equal numbers fall back to the names, so every run plays the same order.
    std::stable_sort(entries.begin(), entries.end(), [](const SFrameEntry& a, const SFrameEntry& b) {
        if (a.number != b.number) return a.number < b.number;
        return a.name < b.name;
    });
    for (const SFrameEntry& e : entries) {
        // An entry that cannot be opened or read as a picture is skipped, so there may be fewer
        // frames than entries.
        if (!catalogue.openEntry(e.entry)) continue;
        if (wxBitmap* frame = catalogue.loadBitmap(e.name, size)) addFrame(frame, true);
    }
    return !m_frames.empty();
}

// An owned frame must be added only once, because clear deletes each pointer in m_ownedFrames.
void CAnimation::addFrame(wxBitmap* frame, bool owned) {
    m_frames.push_back(frame);
    if (owned) m_ownedFrames.push_back(frame);
}

void CAnimation::clear() {
    for (wxBitmap* frame : m_ownedFrames) delete frame;
    m_ownedFrames.clear();
    m_frames.clear();
    m_nIndex = 0;
}

// With 3 frames the index goes 0, 1, 2; the next call returns false and leaves it at 2, so the
// last frame stays on show.
bool CAnimation::next() {
    if (m_nIndex + 1 < static_cast<int>(m_frames.size())) {
        ++m_nIndex;
        return true;
    }
    return false;
}

wxBitmap* CAnimation::getCurrentFrame() const {
    if (m_nIndex < 0 || m_nIndex >= static_cast<int>(m_frames.size())) return nullptr;
    return m_frames[static_cast<size_t>(m_nIndex)];
}

int CAnimation::getInterval() const {
    if (m_nInterval > 0) return m_nInterval;
    if (m_frames.empty()) return 1000;
    // 8 frames get 125 ms each. Above 1000 frames the division gives 0, which is raised to 1.
    return std::max(1, 1000 / static_cast<int>(m_frames.size()));
}

// --- CAnimationControl ---

wxBEGIN_EVENT_TABLE(CAnimationControl, wxWindow)
    EVT_PAINT(CAnimationControl::onPaint)
    EVT_TIMER(CAnimationControl::kTimerId, CAnimationControl::onTimer)
wxEND_EVENT_TABLE()

CAnimationControl::CAnimationControl() { init(); }

CAnimationControl::CAnimationControl(wxWindow* parent) {
    init();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr);
}

// Runs in both constructors, so the timer exists even before the window does and the other methods
// need no null check. Its id must match the entry in the event table.
void CAnimationControl::init() {
    SetBackgroundStyle(wxBG_STYLE_CUSTOM);
    m_bRepeat = true;
    m_pTimer = new wxTimer(this, kTimerId);
}

CAnimationControl::~CAnimationControl() {
    m_pTimer->Stop();
    delete m_pTimer;
    m_pAnimation = nullptr;
}

void CAnimationControl::start() {
    // The interval is read only here and in setAnimation; frames added while the timer runs do not
    // change its pace.
    if (m_pAnimation && !m_pAnimation->isEmpty()) m_pTimer->Start(m_pAnimation->getInterval(), wxTIMER_CONTINUOUS);
}

void CAnimationControl::stop() { m_pTimer->Stop(); }

void CAnimationControl::setAnimation(const peru::P<CAnimation>& animation) {
    const bool running = m_pTimer->IsRunning();
    // The timer is stopped and started again because the new animation may have another interval.
    // Without frames it stays stopped.
    if (running) m_pTimer->Stop();
    if (animation) animation->rewind();
    m_pAnimation = animation;
    if (running && m_pAnimation && !m_pAnimation->isEmpty())
        m_pTimer->Start(m_pAnimation->getInterval(), wxTIMER_CONTINUOUS);
    Refresh(false);
}

void CAnimationControl::setAnimationFrames(const std::vector<wxBitmap*>& frames, int interval, bool owned) {
    peru::P<CAnimation> animation = peru::makeObject<CAnimation>(interval);
    for (wxBitmap* frame : frames) animation->addFrame(frame, owned);
    setAnimation(animation);
}

void CAnimationControl::onTimer(wxTimerEvent&) {
    if (!m_pAnimation || m_pAnimation->isEmpty()) return;
    if (m_pAnimation->next()) {
        Refresh(true);
        return;
    }
    // Playback ends only when both the control's repeat flag and the animation's looping flag are
    // off; either one alone starts it over.
    if (!m_bRepeat && !m_pAnimation->isLooping()) {
        m_pTimer->Stop();
        Refresh(true);
        return;
    }
    m_pAnimation->rewind();
    Refresh(true);
}

void CAnimationControl::onPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour background = GetBackgroundColour();
    dc.SetPen(wxPen(background, 0, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(background, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    if (!m_pAnimation || m_pAnimation->isEmpty()) return;
    if (const wxBitmap* frame = m_pAnimation->getCurrentFrame()) {
        // Centred by half the difference. A frame of 140 pixels in a window of 100 starts at -20
        // and is cut equally on both sides.
        dc.DrawBitmap(*frame, (size.GetWidth() - frame->GetWidth()) / 2, (size.GetHeight() - frame->GetHeight()) / 2,
                      true);
    }
}

// --- CAnimationControlXmlHandler ---

wxIMPLEMENT_DYNAMIC_CLASS(CAnimationControlXmlHandler, wxXmlResourceHandler);

CAnimationControlXmlHandler::CAnimationControlXmlHandler() { AddWindowStyles(); }

bool CAnimationControlXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "CAnimationControl"); }

wxObject* CAnimationControlXmlHandler::DoCreateResource() {
    // The XRC loader may supply an existing object to fill in; otherwise a new one is made.
    CAnimationControl* control = m_instance ? dynamic_cast<CAnimationControl*>(m_instance) : new CAnimationControl();
    control->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, "panel");
    SetupWindow(control);
    return control;
}

}  // namespace graphics::components
