/*
 * Lets the user edit the display time and the fade time of a subtitle element, each on a slider in
 * whole seconds. The constructor builds the window from its XRC resource and labels the sliders
 * with the ranges found there. A caller may then narrow or widen the duration range with
 * setMaxDuration, and should do so before run, which clamps the incoming values to the ranges in
 * force. During the modal loop the scroll handlers only refresh the labels; the sliders themselves
 * hold the state, and run reads them back after OK.
 */
#include "editor/frame/EditGraphicElementDialog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/XrcChild.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"

namespace med {

namespace {

// Wide enough for the English explanation in one line.
constexpr int kTextWidth = 460;
// Far beyond any video, and leaves the toolkit room for its page-step sum
// (maximum - minimum + 9), which would overflow near INT_MAX.
constexpr int kLongestDuration = std::numeric_limits<int>::max() / 2;

// Callers use the result without a null check, because a control absent from the resource ends in
// an exception here.
template <class T>
T* find(const wxWindow* parent, const char* name) {
    T* found = wxutil::xrcChild<T>(parent, name);
    if (!found) throw CError(8, wxString("The element dialog lacks the control ") + name);
    return found;
}

wxString seconds(int value) { return wxString::Format("%ds", value); }

// Seconds truncated into [low, high]; not a number gives low. The range
// check comes first, so that no value outside int is converted.
int truncatedInto(double value, int low, int high) {
    // Every ordered comparison with NaN is false, so without isnan it would slip past both bounds
    // and reach the cast, which is undefined for it. Within [1, 300], 12.9 gives 12, 0.4 gives 1
    // and 1e12 gives 300.
    if (std::isnan(value) || value < low) return low;
    if (value >= static_cast<double>(high)) return high;
    return static_cast<int>(value);
}

}  // namespace

wxBEGIN_EVENT_TABLE(CEditGraphicElementDialog, wxDialog)
    EVT_BUTTON(XRCID("OkButton"), CEditGraphicElementDialog::onOk)
    EVT_BUTTON(XRCID("AbortButton"), CEditGraphicElementDialog::onAbort)
    EVT_BUTTON(XRCID("HelpButton"), CEditGraphicElementDialog::onHelp)
    // Every way a slider moves arrives as a scroll event.
    EVT_COMMAND_SCROLL(XRCID("DurationSlider"), CEditGraphicElementDialog::onDurationScroll)
    EVT_COMMAND_SCROLL(XRCID("FadeInOutSlider"), CEditGraphicElementDialog::onFadeScroll)
wxEND_EVENT_TABLE()

CEditGraphicElementDialog::CEditGraphicElementDialog(wxWindow* parent) {
    // The controls exist only once this load has succeeded, so it has to come before any find
    // call.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "med.EditGraphicElementDialog"))
        throw CError(8, "The resource med.EditGraphicElementDialog is missing");
    const wxSlider* duration = find<wxSlider>(this, "DurationSlider");
    find<wxStaticText>(this, "MinDurationLabel")->SetLabel(seconds(duration->GetMin()));
    find<wxStaticText>(this, "MaxDurationLabel")->SetLabel(formatSeconds(duration->GetMax()));
    const wxSlider* fade = find<wxSlider>(this, "FadeInOutSlider");
    find<wxStaticText>(this, "MinFadeInOutLabel")->SetLabel(seconds(fade->GetMin()));
    find<wxStaticText>(this, "MaxFadeInOutLabel")->SetLabel(seconds(fade->GetMax()));
    find<wxStaticText>(this, "FirstTextLabel")
        ->SetLabel(peru::localizeToWx("med.CEditGraphicElementDialog.editsubtitle", "Subtitle element"));
    auto* second = find<wxStaticText>(this, "SecondTextLabel");
    second->SetLabel(peru::localizeToWx("med.CEditGraphicElementDialog.editsubtitle.description",
                                        "In this dialog you can edit the display times of a subtitle element."));
    // Wrapping puts line breaks into the current label text, so it must follow SetLabel, which
    // would replace them.
    second->Wrap(kTextWidth);
    // The icon is optional: without the bitmap the dialog keeps whatever the resource shows there.
    peru::P<CSkinManagerBitmap> bitmap = CSkinManager::getInstance()->getBitmap("32x32_edit_graphical_element.png");
    if (bitmap && bitmap->getBitmap()) find<wxStaticBitmap>(this, "TopLeftIcon")->SetBitmap(*bitmap->getBitmap());
    // Escape and the close box answer as Abort does.
    SetEscapeId(XRCID("AbortButton"));
    // Order matters: Fit sizes the window around the final texts, and centring needs that final
    // size.
    Layout();
    Fit();
    CentreOnParent();
}

CEditGraphicElementDialog::~CEditGraphicElementDialog() = default;

// Below a minute the result is like "59s", from there on minutes and two-digit seconds: 125 leaves
// 5, padded to "05", and gives "2:05". Minutes are not carried into hours, so 3725 gives "62:05".
wxString CEditGraphicElementDialog::formatSeconds(int s) {
    if (s < 60) return wxString::Format("%ds", s);
    const int part = s % 60;
    const wxString rest = part > 9 ? wxString::Format("%d", part) : wxString::Format("0%d", part);
    return wxString::Format("%d:%s", s / 60, rest);
}

// Fractions are dropped, so 95.7 becomes a maximum of 95, labelled "1:35". The label of the
// current duration is not refreshed here; run does that when it sets the slider.
void CEditGraphicElementDialog::setMaxDuration(double value) {
    auto* slider = find<wxSlider>(this, "DurationSlider");
    // A slider needs a range of at least one step: with less time left than
    // the shortest duration, the shortest is all there is.
    const int maximum = truncatedInto(value, slider->GetMin() + 1, kLongestDuration);
    slider->SetRange(slider->GetMin(), maximum);
    find<wxStaticText>(this, "MaxDurationLabel")->SetLabel(formatSeconds(slider->GetMax()));
    Layout();
}

// Both arguments are input and output. On OK they receive whole seconds, so 4.8 comes back as 4
// even if no slider was moved; on any other ending both become -1.
bool CEditGraphicElementDialog::run(double& duration, double& fade) {
    auto* durationSlider = find<wxSlider>(this, "DurationSlider");
    auto* fadeSlider = find<wxSlider>(this, "FadeInOutSlider");
    durationSlider->SetValue(truncatedInto(duration, durationSlider->GetMin(), durationSlider->GetMax()));
    // Setting a slider from code sends no scroll event, so the label has to be updated by hand.
    showDuration(durationSlider->GetValue());
    fadeSlider->SetValue(truncatedInto(fade, fadeSlider->GetMin(), fadeSlider->GetMax()));
    showFade(fadeSlider->GetValue());
    if (ShowModal() != wxID_OK) {
        duration = -1.0;
        fade = -1.0;
        return false;
    }
    // The last position has no special value: "Until end of video" is display text only, and the
    // caller receives the slider's maximum as a number.
    duration = durationSlider->GetValue();
    fade = fadeSlider->GetValue();
    return true;
}

void CEditGraphicElementDialog::showDuration(int position) {
    const wxSlider* slider = find<wxSlider>(this, "DurationSlider");
    find<wxStaticText>(this, "CurDurationLabel")
        ->SetLabel(position >= slider->GetMax()
                       ? peru::localizeToWx("med.CEditGraphicElementDialog.untilendofvideo", "Until end of video")
                       : formatSeconds(position));
}

// The lowest position reads as no fading, whatever minimum the resource sets.
void CEditGraphicElementDialog::showFade(int position) {
    const wxSlider* slider = find<wxSlider>(this, "FadeInOutSlider");
    find<wxStaticText>(this, "CurFadeInOutLabel")
        ->SetLabel(position <= slider->GetMin()
                       ? peru::localizeToWx("med.CEditGraphicElementDialog.nofade", "no fading")
                       : formatSeconds(position));
}

void CEditGraphicElementDialog::onOk(wxCommandEvent&) { EndModal(wxID_OK); }

// run compares only with wxID_OK, so this code takes the cancel path and overwrites both values
// with -1.
void CEditGraphicElementDialog::onAbort(wxCommandEvent&) { EndModal(wxID_ABORT); }

void CEditGraphicElementDialog::onHelp(wxCommandEvent&) {
    wxutil::runCommand(
        this, [] { CRivazAdozezApp::getInstance()->showHelpTopic("med_CEditGraphicElementDialog"); });
}

// The position comes from the event and goes only to the label; nothing is stored until run reads
// the slider.
void CEditGraphicElementDialog::onDurationScroll(wxScrollEvent& event) {
    wxutil::runCommand(this, [&] { showDuration(event.GetPosition()); });
}

void CEditGraphicElementDialog::onFadeScroll(wxScrollEvent& event) {
    wxutil::runCommand(this, [&] { showFade(event.GetPosition()); });
}

}  // namespace med
