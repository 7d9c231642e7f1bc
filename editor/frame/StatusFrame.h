// The small progress window of long file work (adding files, loading a
// project, finishing thumbnails): an animation, a title, the file at work,
// the decoder being tried, a gauge with its label and an abort button. It
// closes only when its owner destroys it.
#pragma once

#include <atomic>
#include <mutex>

#include <wx/event.h>
#include <wx/frame.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/ProjectStatus.h"
#include "engine/api/DecoderProgress.h"

class wxGauge;
class wxStaticText;

namespace graphics::components {
class CAnimationControl;
}

namespace med {

class CStatusFrame;

// What the engine tells about the decoders tried goes to the window as a
// posted event; the window may be gone by the time an engine thread calls.
class CStatusFrameDecoderProgress : public peru::CObject, public reelforge::IDecoderProgress {
public:
    explicit CStatusFrameDecoderProgress(CStatusFrame* frame) : m_pFrame(frame) {}
    void detach();
    void nextDecoder() override {}
    void finished() override {}
    int32_t tryingDecoder(int32_t phase, const char* decoderName, const char* streamName) override;

private:
    std::mutex m_mutex;
    CStatusFrame* m_pFrame;
};

class CStatusFrame : public wxFrame, public IProjectStatusWindow {
public:
    static constexpr int kUpdateStatusEventId = 6362;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 220;

    // Carries the decoder text to the window.
    class CUpdateReelforgeStatusEvent : public wxCommandEvent {
    public:
        explicit CUpdateReelforgeStatusEvent(const wxString& text);
        wxEvent* Clone() const override;
        wxString getText() const { return m_sText; }

    private:
        wxString m_sText;
    };

    explicit CStatusFrame(wxWindow* parent);
    ~CStatusFrame() override;

    bool isAborted() const { return m_bAborted; }
    void setCountHidden(bool hidden) { m_bCountHidden = hidden; }
    // A total of 0 or less: the gauge pulses and the label is empty.
    void setProgress(int current, int total) override;
    void setStatusTitle(const wxString& text);
    void setStatusText(const wxString& text);
    // Any thread: posts the text to the window; -1 once aborted, else 0.
    int onDecoderProgress(const char* decoderName, const char* portName);
    reelforge::IDecoderProgress* getDecoderProgress() override { return m_pDecoderProgress.get(); }
    graphics::components::CAnimationControl* getAnimationControl() const { return m_pAnimation; }

    bool ProcessEvent(wxEvent& event) override;

private:
    void onAbort(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    std::atomic<bool> m_bAborted{false};
    bool m_bCountHidden = false;
    // Localized once, here: engine threads only fill it in.
    wxString m_sDecoderText;
    graphics::components::CAnimationControl* m_pAnimation = nullptr;
    wxGauge* m_pGauge = nullptr;
    wxStaticText* m_pProgressLabel = nullptr;
    wxStaticText* m_pStatusText = nullptr;
    wxStaticText* m_pDecoderStatus = nullptr;
    peru::P<CStatusFrameDecoderProgress> m_pDecoderProgress;
};

}  // namespace med
