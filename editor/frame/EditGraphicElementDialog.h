// How long a subtitle element is shown and how long it fades in and out,
// in whole seconds. The duration slider's last position stands for "until
// the end of the video", the fade slider's first for no fade; what they
// mean for the element is the caller's business.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxCommandEvent;
class wxScrollEvent;

namespace med {

class CEditGraphicElementDialog : public wxDialog {
public:
    explicit CEditGraphicElementDialog(wxWindow* parent);
    ~CEditGraphicElementDialog() override;

    // The longest duration: the seconds truncated, at least one step above
    // the shortest (the slider needs a range).
    void setMaxDuration(double seconds);

    // Opens with both values truncated into the sliders' ranges. On OK they
    // become the sliders' positions; otherwise both become -1.0. True on OK.
    bool run(double& duration, double& fade);

    // "45s" below a minute, else minutes and two-digit seconds ("2:05").
    static wxString formatSeconds(int seconds);

private:
    void showDuration(int position);
    void showFade(int position);

    void onOk(wxCommandEvent& event);
    void onAbort(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onDurationScroll(wxScrollEvent& event);
    void onFadeScroll(wxScrollEvent& event);

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
