/*
 * Runs an encoder to its end on the calling thread while keeping the window alive, and turns the
 * outcome into what the user sees. The encoder gets the dialog as its work listener, and each
 * onGraphWork call shows the window and drains the event queue. The progress listener queues
 * events holding copied positions and pictures, which ProcessEvent hands to updateProgress and
 * showPicture. Abort raises a flag that the listener passes back through isAborted. Cleanup of
 * files follows the work in either case, and none of the run's flags are reset, so one dialog
 * serves one run.
 */
#include "editor/production/EncodeStatusDialog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/time.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "editor/shell/Error.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "graphics/controls/ImageDisplay.h"
#include "editor/media/EngineErrorTexts.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerError.h"
#include "editor/production/GraphErrorTexts.h"
#include "editor/production/mge/Error.h"

namespace med {

namespace {

constexpr int kPreviewColour = 11;

using wxutil::text;



// The context of the encoder's graphs, which outlives the work; null when
// the encoder is of another kind or has no graph.
PlexoContext* contextOf(mge::IEncoder* encoder) {
    // The two kinds keep their graphs differently: one has a numbered list that may be empty, so
    // its count is checked before graph 0 is taken. A null encoder fails both casts and ends with
    // a null context.
    PlexoGraph* graph = nullptr;
    if (auto* ffmpeg = dynamic_cast<mge::CFfmpegEncoder*>(encoder)) {
        if (ffmpeg->getGraphCount() > 0) graph = ffmpeg->getGraph(0);
    } else if (auto* wmf = dynamic_cast<mge::CWmfEncoder*>(encoder)) {
        graph = wmf->getGraph();
    }
    return graph ? plexo_objectGetContext(graph) : nullptr;
}

// What an engine node that failed said, kept by the encoder.
std::string engineErrorOf(mge::IEncoder* encoder) {
    if (auto* ffmpeg = dynamic_cast<mge::CFfmpegEncoder*>(encoder)) return ffmpeg->getEngineError();
    if (auto* wmf = dynamic_cast<mge::CWmfEncoder*>(encoder)) return wmf->getEngineError();
    return std::string();
}

// Answers a copy of the log so far, or an empty text when there is no context, log or text. The
// log and its string are released here once their contents have been copied.
std::string frameworkLog(PlexoContext* context) {
    if (!context) return std::string();
    PlexoLog* log = plexo_getLog(context);
    if (!log) return std::string();
    std::string text;
    if (PlexoString* value = plexo_logGetText(log)) {
        // The characters belong to value, so they are copied before the release below.
        if (const char* chars = plexo_stringGetValue(value)) text = chars;
        plexo_release(value);
    }
    plexo_release(log);
    return text;
}

}  // namespace

// --- events ---------------------------------------------------------------

CEncodeStatusSetPositionEvent::CEncodeStatusSetPositionEvent(double fraction, int pass)
    : wxCommandEvent(wxEVT_NULL, kId), m_dFraction(fraction), m_nPass(pass) {}

CEncodeStatusSetPictureEvent::CEncodeStatusSetPictureEvent(int width, int height, const uint8_t* pixels,
                                                           int lineDistance)
    : wxCommandEvent(wxEVT_NULL, kId) {
    // A refused picture keeps width and height 0 and no pixels, which showPicture recognises by
    // the null pointer. The limit also bounds the copy: 16384 x 16384 x 4 is 1 GiB.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    m_nWidth = width;
    m_nHeight = height;
    // The size must be set first, since copyRows takes it from the members.
    copyRows(pixels, lineDistance);
}

// Queuing an event clones it, and the pixels sit in a unique_ptr, so the copy needs a buffer of
// its own. The other event's rows are already packed, hence its getLineDistance.
CEncodeStatusSetPictureEvent::CEncodeStatusSetPictureEvent(const CEncodeStatusSetPictureEvent& other)
    : wxCommandEvent(other), m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight) {
    if (other.m_pPixels) copyRows(other.m_pPixels.get(), other.getLineDistance());
}

void CEncodeStatusSetPictureEvent::copyRows(const uint8_t* pixels, int lineDistance) {
    const size_t row = static_cast<size_t>(m_nWidth) * 4;
    m_pPixels.reset(new uint8_t[row * static_cast<size_t>(m_nHeight)]);
    for (int y = 0; y < m_nHeight; ++y) {
        // Computed signed, so that a negative distance walks backwards: at -1280, row 2 starts
        // 2560 bytes before pixels, which then points at the top row, the last one in memory.
        const uint8_t* source = pixels + static_cast<ptrdiff_t>(y) * lineDistance;
        std::memcpy(m_pPixels.get() + row * static_cast<size_t>(y), source, row);
    }
}

// --- dialog ---------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CEncodeStatusDialog, wxDialog)
    EVT_BUTTON(XRCID("AbortButton"), CEncodeStatusDialog::onAbort)
    EVT_CLOSE(CEncodeStatusDialog::onClose)
wxEND_EVENT_TABLE()

CEncodeStatusDialog::CEncodeStatusDialog(wxWindow* parent) : m_clock([] { return wxGetLocalTime(); }) {
    // The resource builds its controls into this window; control finds nothing before that.
    wxXmlResource::Get()->LoadDialog(this, parent, "med.EncodeStatusDialog");
    // Without this panel in the resource m_pPreview stays null and showPicture drops its pictures.
    if (auto* panel = dynamic_cast<wxPanel*>(control("PreviewPanel"))) {
        m_pPreview = new graphics::components::CImageDisplay(panel);
        m_pPreview->setColour(CSkinManager::getInstance()->getColour(kPreviewColour));
        if (!panel->GetSizer()) panel->SetSizer(new wxBoxSizer(wxVERTICAL));
        panel->GetSizer()->Add(m_pPreview, 1, wxEXPAND, 0);
    }
    // The resource's placeholders stay empty until the run fills them.
    for (const char* name : {"FilenameLabel", "PassLabel", "ProgressLabel", "TimeestimationLabel"})
        setLabel(name, wxString());
    if (parent) centerWindowOn(parent, this);
    Layout();
}

CEncodeStatusDialog::~CEncodeStatusDialog() = default;

// Null when the resource has no control of that name; the callers then leave that part of the
// window out.
wxWindow* CEncodeStatusDialog::control(const char* name) const { return FindWindow(XRCID(name)); }

// Text that has not changed is not set again, as position events often repeat the same percentage
// or estimate.
void CEncodeStatusDialog::setLabel(const char* name, const wxString& value) {
    if (wxWindow* window = control(name)) {
        if (window->GetLabel() != value) window->SetLabel(value);
    }
}

// The steps are ordered: work, read the log, remove temporary files, drain events, and on failure
// remove the output and show the end state. Each cleanup has its own try block, so one that throws
// does not keep the next from running.
bool CEncodeStatusDialog::run(mge::IGraphBuilder* builder, mge::IEncoder* encoder, const wxString& path) {
    wxString label = text("med.CEncodeStatusDialog.filelabel", "Creating file \"%FILENAME%\"");
    label.Replace("%FILENAME%", path);
    setLabel("FilenameLabel", label);
    setLabel("TimeestimationLabel", wxString());
    setLabel("ProgressLabel", wxString());
    setPassText(1);

    PlexoContext* context = contextOf(encoder);
    // The context's log may already hold text from before this run. With 1200 bytes now and 1500
    // after the work, only the last 300 are reported.
    const size_t logStart = frameworkLog(context).size();
    bool result = false;
    wxString failure;
    try {
        // A null encoder counts as a failed run.
        result = encoder && encoder->work(this);
    } catch (...) {
        result = false;
        failure = workFailed(std::current_exception());
    }
    // A failed step raises nothing: what the failing node said is in the
    // framework's log.
    if (!result && !m_bAborted && failure.empty()) {
        // Read only after a failure that raised nothing and that the user did not ask for; an
        // abort needs no explanation.
        const std::string log = frameworkLog(context);
        // A log cleared meanwhile is taken whole.
        failure = stepFailed(log.size() >= logStart ? log.substr(logStart) : log, engineErrorOf(encoder));
    }
    // Whatever happened, the temporary files go; a failure to remove them
    // does not make a written file a failure.
    try {
        if (builder) builder->deleteTemporaryFiles();
    } catch (...) {
        workFailed(std::current_exception());
    }
    // The events the last steps posted are shown before the end state.
    mpl::waitForPendingEvents();

    // A finished file returns at once without the modal wait; only a failed or aborted run stays
    // open to tell the user.
    if (!result) {
        try {
            if (builder) builder->deleteOutputFiles();
        } catch (...) {
            workFailed(std::current_exception());
        }
        // The full bar marks the end of the run here, not the share of the work done.
        if (auto* gauge = dynamic_cast<wxGauge*>(control("ProgressBar"))) gauge->SetValue(gauge->GetRange());
        setLabel("ProgressLabel", wxString());
        if (m_bAborted) {
            setLabel("FilenameLabel", text("med.CEncodeStatusDialog.encodingaborted", "encoding aborted"));
            setLabel("TimeestimationLabel", wxString());
        } else {
            setLabel("FilenameLabel", text("med.CEncodeStatusDialog.encodingfailed", "encoding failed"));
            showFailure(failure);
        }
        setLabel("PassLabel", wxString());
        // onAbort disabled this button when it was pressed, so it has to be enabled again or the
        // modal window could not be left.
        if (wxWindow* button = control("AbortButton")) {
            button->Enable(true);
            button->SetLabel(text("med.CEncodeStatusDialog.closebutton", "&Close"));
        }
        // From here on the same button ends the dialog instead of aborting, so this must be set
        // before ShowModal.
        m_bFinished = true;
        Layout();
        ShowModal();
    }
    return result;
}

void CEncodeStatusDialog::showFailure(const wxString& failure) {
    setLabel("TimeestimationLabel", failure);
    auto* label = dynamic_cast<wxStaticText*>(control("TimeestimationLabel"));
    if (!label || failure.empty()) return;
    // An error's text may be long: it takes the whole row, now that there is
    // no percentage, wrapped over the row's width, and the window grows in
    // height to hold it.
    label->SetToolTip(failure);
    // A hidden control gives up its place in the sizer. The row is laid out again before its width
    // is read, so that the width includes the freed room.
    if (wxWindow* percent = control("ProgressLabel")) percent->Hide();
    wxSizer* row = label->GetContainingSizer();
    if (row) row->Layout();
    // A row 400 wide gives 386; a very narrow one still wraps at 100.
    const int width = std::max(100, (row ? row->GetSize().x : GetClientSize().x) - 14);
    label->Wrap(width);
    label->InvalidateBestSize();
    // Wrap puts line breaks into the label itself, so two breaks mean three lines. Their height is
    // the lower bound in case the best size comes out smaller.
    const int lines = static_cast<int>(label->GetLabel().Freq('\n')) + 1;
    label->SetMinSize(wxSize(width, std::max(label->GetBestSize().y, lines * label->GetCharHeight())));
    if (row) row->Layout();
    if (wxSizer* sizer = GetSizer()) {
        // A shown window takes its new size only when it is mapped again.
        const bool shown = IsShown();
        if (shown) Hide();
        // The width stays and the height can only grow, so a short message does not shrink the
        // window.
        SetClientSize(GetClientSize().x, std::max(GetClientSize().y, sizer->GetMinSize().y));
        if (shown) Show();
    }
    Layout();
}

wxString CEncodeStatusDialog::stepFailed(const std::string& log, const std::string& engineError) {
    std::string last = engineError;
    size_t start = 0;
    // Keeps the last line that is not empty: "open\nfailed\n\n" gives "failed", because the empty
    // piece after it fails the end > start test. An engine error skips the search.
    while (engineError.empty() && start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        if (end > start) last = log.substr(start, end - start);
        start = end + 1;
    }
    const wxString line = last.empty() ? wxString("the encoder stopped before the file was complete")
                                       : wxString::FromUTF8(last.c_str());
    if (CRivazAdozezApp* services = CRivazAdozezApp::getInstance()) {
        services->logException(line);
        services->logText("plexo log");
        services->logText(wxString::FromUTF8(log.c_str()));
    }
    return line;
}

// Called from catch blocks with the current exception. Without an application object nothing is
// logged, but the text is still answered.
wxString CEncodeStatusDialog::workFailed(const std::exception_ptr& error) {
    if (CRivazAdozezApp* services = CRivazAdozezApp::getInstance()) logError(error, *services);
    return describeError(error);
}

// This is how Abort clicks and queued progress get through while run is inside work. The window
// appears with the first call, so a run that fails before it shows only the end state.
void CEncodeStatusDialog::onGraphWork(peru::IBase*) {
    if (!IsShown()) Show(true);
    mpl::waitForPendingEvents();
}

// Both progress events carry the type wxEVT_NULL and are told apart by their ids here, ahead of
// the event table. One with a matching id but another class goes on to the base class.
bool CEncodeStatusDialog::ProcessEvent(wxEvent& event) {
    if (event.GetEventType() == wxEVT_NULL) {
        if (event.GetId() == CEncodeStatusSetPositionEvent::kId) {
            if (auto* position = dynamic_cast<CEncodeStatusSetPositionEvent*>(&event)) {
                updateProgress(position->getFraction());
                setPassText(position->getPass());
                return true;
            }
        } else if (event.GetId() == CEncodeStatusSetPictureEvent::kId) {
            if (auto* picture = dynamic_cast<CEncodeStatusSetPictureEvent*>(&event)) {
                showPicture(*picture);
                return true;
            }
        }
    }
    return wxDialog::ProcessEvent(event);
}

void CEncodeStatusDialog::showPicture(const CEncodeStatusSetPictureEvent& event) {
    if (!m_pPreview || !event.getPixels()) return;
    wxBitmap bitmap(event.getWidth(), event.getHeight(), 32);
    wxAlphaPixelData data(bitmap);
    if (!data) return;
    wxAlphaPixelData::Iterator rowStart(data);
    for (int y = 0; y < event.getHeight(); ++y) {
        // The row's start is kept apart from the moving iterator, because OffsetY steps by the
        // bitmap's own row distance, which need not be width x 4.
        wxAlphaPixelData::Iterator p = rowStart;
        const uint8_t* source = event.getPixels() + static_cast<size_t>(y) * event.getLineDistance();
        for (int x = 0; x < event.getWidth(); ++x, ++p, source += 4) {
            // Red in bits 16-23, green in 8-15, blue in 0-7 of a little-endian word.
            p.Red() = source[2];
            p.Green() = source[1];
            p.Blue() = source[0];
            // The source's fourth byte is not used; the preview is opaque.
            p.Alpha() = 255;
        }
        rowStart.OffsetY(data, 1);
    }
    m_pPreview->setImage(bitmap);
}

// A pass other than 1 or 2 clears the label.
void CEncodeStatusDialog::setPassText(int pass) {
    wxString value;
    if (pass == 1) value = text("med.CEncodeStatusDialog.firstpass", "(Analyzing video)");
    else if (pass == 2) value = text("med.CEncodeStatusDialog.secondpass", "(Creating video)");
    setLabel("PassLabel", value);
}

void CEncodeStatusDialog::updateProgress(double fraction) {
    if (auto* gauge = dynamic_cast<wxGauge*>(control("ProgressBar")))
        gauge->SetValue(std::clamp(static_cast<int>(gauge->GetRange() * fraction), 0, gauge->GetRange()));
    wxString percent = text("med.CEncodeStatusDialog.percenttext", "%PERCENT%% processed");
    // The text's second percent sign survives the replacement: 0.427 gives "42% processed", cut
    // off rather than rounded.
    percent.Replace("%PERCENT%", wxString::Format("%d", static_cast<int>(fraction * 100)));
    setLabel("ProgressLabel", percent);

    const long now = m_clock ? m_clock() : wxGetLocalTime();
    if (!m_bStarted) {
        m_bStarted = true;
        // Time counts from the first position, not from the start of run, so setting up the graph
        // does not distort the estimate.
        m_nStartTime = now;
    } else {
        const long elapsed = now - m_nStartTime;
        if (elapsed <= 30 || fraction <= 0.0) {
            // Too early to tell, or nothing done yet to tell from.
            setLabel("TimeestimationLabel", wxString());
        } else {
            // After 60 seconds at a fraction of 0.25 the whole is taken as 240 seconds, which
            // leaves 180, or 3 minutes.
            const long total = static_cast<long>(static_cast<double>(elapsed) / fraction);
            int minutes = static_cast<int>(std::max(0L, total - elapsed) / 60);
            // Once shown the estimate never rises, unless it had come down to nothing.
            if (m_nLastMinutes > 0 && minutes > m_nLastMinutes) minutes = m_nLastMinutes;
            // The initial -1 lets the first estimate through unchanged, as 0 does later. After 3
            // minutes were shown, a computed 5 is stored and shown as 3.
            m_nLastMinutes = minutes;
            wxString estimate;
            if (minutes == 0) {
                estimate = text("med.CEncodeStatusDialog.lessthanaminute", "less than a minute remaining...");
            } else if (minutes == 1) {
                estimate = text("med.CEncodeStatusDialog.minuteremaining", "one minute remaining...");
            } else {
                estimate = text("med.CEncodeStatusDialog.minutesremaining", "%MINUTES% minutes remaining...");
                estimate.Replace("%MINUTES%", wxString::Format("%d", minutes));
            }
            setLabel("TimeestimationLabel", estimate);
        }
    }
    // The percentage changes its width as digits are added, so its row is laid out again.
    if (wxWindow* label = control("ProgressLabel")) {
        if (wxSizer* sizer = label->GetParent()->GetSizer()) sizer->Layout();
    }
}

// Aborting only raises the flag; work has to come back by itself before run can clean up. The
// disabled button shows that the click was taken.
void CEncodeStatusDialog::onAbort(wxCommandEvent&) {
    if (m_bFinished) {
        EndModal(wxID_OK);
        return;
    }
    m_bAborted = true;
    if (wxWindow* button = control("AbortButton")) button->Enable(false);
}

// The window must outlast work, which calls into it, so closing it by its frame is refused; the
// button is the way out.
void CEncodeStatusDialog::onClose(wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
}

// --- progress listener ----------------------------------------------------

CReelforgeEncodeProcess::CReelforgeEncodeProcess(CEncodeStatusDialog* dialog, bool twoPass, double duration)
    : m_pDialog(dialog), m_bTwoPass(twoPass), m_dDuration(duration) {}

double CReelforgeEncodeProcess::fractionAt(double seconds) const {
    // Written as a negation so that a NaN duration also gives 0.
    if (!(m_dDuration > 0.0)) return 0.0;
    double fraction = seconds / m_dDuration;
    if (m_bTwoPass) fraction = m_bSecondPass ? fraction * 0.6 + 0.4 : fraction * 0.4;
    return std::clamp(fraction, 0.0, 1.0);
}

void CReelforgeEncodeProcess::onProgressTimestamp(PlexoNode* node, double seconds) {
    if (!m_bFirstNodeKnown) {
        m_bFirstNodeKnown = true;
        m_pFirstNode = node;
    }
    const bool firstNode = node == m_pFirstNode;
    // Time running backwards at another node marks the second pass: 99.9 from the first node, then
    // 0.0 from a second one. The same jump at the first node does not count, and the switch is not
    // undone.
    if (!m_bSecondPass && seconds < m_dLastTimestamp && !firstNode) m_bSecondPass = true;
    // After the switch the first pass's node has nothing left to say about
    // the second; a late frame of it would pull the bar back.
    if (m_bSecondPass && firstNode && m_bTwoPass) return;
    m_dLastTimestamp = seconds;
    // AddPendingEvent queues a clone and may be called from another thread, so no control is
    // touched here. The count restarts after each event.
    if (++m_nCalls > 10) {
        m_nCalls = 0;
        if (m_pDialog)
            m_pDialog->GetEventHandler()->AddPendingEvent(CEncodeStatusSetPositionEvent(fractionAt(seconds), m_bSecondPass ? 2 : 1));
    }
}

// The event copies the rows before this call returns, so line need not stay valid afterwards.
void CReelforgeEncodeProcess::onPicture(int32_t width, int32_t height, const uint8_t* line, int32_t lineDelta) {
    if (!m_pDialog || !line || width <= 0 || height <= 0) return;
    m_pDialog->GetEventHandler()->AddPendingEvent(CEncodeStatusSetPictureEvent(width, height, line, lineDelta));
}

bool CReelforgeEncodeProcess::isAborted() { return m_pDialog && m_pDialog->isAborted(); }

// The dialog is held by a plain pointer and must outlive the calls to this listener. Null is
// accepted: then nothing is posted and isAborted answers false.
peru::P<CReelforgeEncodeProcess> createEncodeProcess(CEncodeStatusDialog* dialog, bool twoPass, double duration) {
    return peru::makeObject<CReelforgeEncodeProcess>(dialog, twoPass, duration);
}

}  // namespace med
