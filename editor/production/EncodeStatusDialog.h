// The window that works a video file's encoder on the main thread and shows
// its progress: file name, pass, bar, percentage, time left and a preview
// picture, with an Abort button that becomes Close when the run failed or
// was aborted. The status nodes reach it through the progress listener
// below, which turns their calls into events posted to the window.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/mge/Encoder.h"
#include "editor/production/mge/GraphBuilder.h"

class wxGauge;

namespace graphics::components {
class CImageDisplay;
}

namespace med {

class CEncodeStatusSetPositionEvent : public wxCommandEvent {
public:
    static constexpr int kId = 6357;

    CEncodeStatusSetPositionEvent(double fraction, int pass);
    wxEvent* Clone() const override { return new CEncodeStatusSetPositionEvent(*this); }

    double getFraction() const { return m_dFraction; }
    int getPass() const { return m_nPass; }

private:
    double m_dFraction;
    int m_nPass;
};

// Carries its own copy of the picture: 32-bit pixels, blue in the lowest
// byte, rows top to bottom width x 4 bytes apart.
class CEncodeStatusSetPictureEvent : public wxCommandEvent {
public:
    static constexpr int kId = 6358;
    // The largest side taken; anything larger (or 0 or less) is an empty picture.
    static constexpr int kMaxSide = 16384;

    // Copies height rows of width x 4 bytes, the source rows lineDistance
    // bytes apart (negative for a picture stored bottom-up).
    CEncodeStatusSetPictureEvent(int width, int height, const uint8_t* pixels, int lineDistance);
    CEncodeStatusSetPictureEvent(const CEncodeStatusSetPictureEvent& other);
    wxEvent* Clone() const override { return new CEncodeStatusSetPictureEvent(*this); }

    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }
    const uint8_t* getPixels() const { return m_pPixels.get(); }
    // The bytes from one row to the next.
    int getLineDistance() const { return m_nWidth * 4; }

private:
    void copyRows(const uint8_t* pixels, int lineDistance);

    int m_nWidth = 0;
    int m_nHeight = 0;
    std::unique_ptr<uint8_t[]> m_pPixels;
};

class CEncodeStatusDialog : public wxDialog, public mge::IGraphWorkListener {
public:
    // Seconds since some fixed moment; wxGetLocalTime unless a test steps it.
    using Clock = std::function<long()>;

    explicit CEncodeStatusDialog(wxWindow* parent);
    ~CEncodeStatusDialog() override;

    // Works the encoder, then removes the temporary files, and after a
    // failure or an abort the output file too; then waits, modally, for the
    // user to close the window. True when the file was written.
    bool run(mge::IGraphBuilder* builder, mge::IEncoder* encoder, const wxString& path);

    void onGraphWork(peru::IBase* encoder) override;
    bool ProcessEvent(wxEvent& event) override;

    bool isAborted() const { return m_bAborted; }
    bool isFinished() const { return m_bFinished; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    graphics::components::CImageDisplay* getPreviewDisplay() const { return m_pPreview; }

    // One position: bar, percentage and time estimate.
    void updateProgress(double fraction);
    void setPassText(int pass);

private:
    // Both log the failure and answer its text for the window.
    wxString workFailed(const std::exception_ptr& error);
    // The engine's error when a node left one, else the log's last line; logged with the log.
    wxString stepFailed(const std::string& log, const std::string& engineError);
    void showFailure(const wxString& failure);
    void showPicture(const CEncodeStatusSetPictureEvent& event);
    void setLabel(const char* name, const wxString& text);
    wxWindow* control(const char* name) const;

    void onAbort(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    graphics::components::CImageDisplay* m_pPreview = nullptr;
    Clock m_clock;
    bool m_bStarted = false;
    long m_nStartTime = 0;
    int m_nLastMinutes = -1;
    bool m_bAborted = false;
    bool m_bFinished = false;

    wxDECLARE_EVENT_TABLE();
};

// The status nodes' listener: every 11th timestamp becomes a position event,
// every picture a picture event, both posted to the dialog.
class CReelforgeEncodeProcess : public virtual mge::IEncodeProcessListener, public peru::CObject {
public:
    CReelforgeEncodeProcess(CEncodeStatusDialog* dialog, bool twoPass, double duration);

    void onProgressTimestamp(PlexoNode* node, double seconds) override;
    void onPicture(int32_t width, int32_t height, const uint8_t* line, int32_t lineDelta) override;
    bool isAborted() override;

    bool isSecondPass() const { return m_bSecondPass; }
    // The share of the whole work done at that time, 0 to 1.
    double fractionAt(double seconds) const;

private:
    CEncodeStatusDialog* m_pDialog;
    bool m_bTwoPass;
    double m_dDuration;
    bool m_bSecondPass = false;
    double m_dLastTimestamp = -1.0;
    int m_nCalls = 0;
    // The first status node that reported: in a Windows Media graph both
    // passes' chains run in one graph, and the second chain may report its
    // first frames while the first pass is still going.
    PlexoNode* m_pFirstNode = nullptr;
    bool m_bFirstNodeKnown = false;
};

peru::P<CReelforgeEncodeProcess> createEncodeProcess(CEncodeStatusDialog* dialog, bool twoPass, double duration);

}  // namespace med
