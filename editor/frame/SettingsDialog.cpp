/*
 * Loads the form from the XRC resource, fills its controls from the application object and, after
 * a modal OK, writes them back there. The constructor sets up the fixed texts and adds one check
 * box per configurable internet channel; run() then loads the current values, shows the dialog and
 * stores the results. Controls are looked up by name whenever they are needed, and just the
 * channel boxes are remembered, in m_channels. While the dialog is open, scroll handlers keep the
 * "current" labels in step with the sliders, and update-UI handlers grey out the autosave fields.
 */
#include "editor/frame/SettingsDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "appbase/wxutil/XrcChild.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"

namespace med {

namespace {

// Turns a failed lookup into a CError, so callers can use the result without a null check. A
// control renamed in the resource therefore shows up as an exception at the first lookup, not as a
// crash later.
template <class T>
T* find(const wxWindow* parent, const char* name) {
    T* found = wxutil::xrcChild<T>(parent, name);
    if (!found) throw CError(8, wxString("The settings dialog lacks the control ") + name);
    return found;
}

// A value of 7 gives "7s".
wxString seconds(int value) { return wxString::Format("%ds", value); }

}  // namespace

wxBEGIN_EVENT_TABLE(CSettingsDialog, wxDialog)
    EVT_BUTTON(XRCID("OkButton"), CSettingsDialog::onOk)
    EVT_BUTTON(XRCID("AbortButton"), CSettingsDialog::onAbort)
    EVT_BUTTON(XRCID("HelpButton"), CSettingsDialog::onHelp)
    EVT_BUTTON(XRCID("SafeZoneLabel"), CSettingsDialog::onSafeZoneLabel)
    EVT_UPDATE_UI(XRCID("AutosaveMinutesEdit"), CSettingsDialog::onUpdateAutosaveControls)
    EVT_UPDATE_UI(XRCID("m_staticText831"), CSettingsDialog::onUpdateAutosaveControls)
    EVT_UPDATE_UI(XRCID("m_staticText130"), CSettingsDialog::onUpdateAutosaveControls)
    EVT_COMMAND_SCROLL(XRCID("DurationSlider"), CSettingsDialog::onDurationScroll)
    EVT_COMMAND_SCROLL(XRCID("FadeSlider"), CSettingsDialog::onFadeScroll)
    EVT_COMMAND_SCROLL(XRCID("PictureSlider"), CSettingsDialog::onPictureScroll)
wxEND_EVENT_TABLE()

CSettingsDialog::CSettingsDialog(wxWindow* parent, brl_manager::IBrlInetManager* inet)
    : m_pInet(inet ? peru::P<brl_manager::IBrlInetManager>(inet)
                   : CRivazAdozezApp::getInstance()->getInetManager()) {
    // Builds the controls into this already constructed object, so it has to run before the first
    // find().
    wxXmlResource::Get()->LoadDialog(this, parent, "med.SettingsDialog");
    // Escape presses the dialog's own cancel button: no button has wxID_CANCEL.
    SetEscapeId(XRCID("AbortButton"));
    // The names are put together from the prefix: "Fade" leads to FadeSlider, MinFadeLabel and
    // MaxFadeLabel. The limits come from the sliders in the resource, so changing a range there
    // changes the labels too.
    for (const char* prefix : {"Duration", "Fade", "Picture"}) {
        const wxSlider* slider = find<wxSlider>(this, (wxString(prefix) + "Slider").c_str());
        find<wxStaticText>(this, (wxString("Min") + prefix + "Label").c_str())->SetLabel(seconds(slider->GetMin()));
        find<wxStaticText>(this, (wxString("Max") + prefix + "Label").c_str())->SetLabel(seconds(slider->GetMax()));
    }
    find<wxStaticText>(this, "FirstTextLabel")->SetLabel(peru::localizeToWx("med.CSettingsDialog.title1", "Settings"));
    auto* second = find<wxStaticText>(this, "SecondTextLabel");
    second->SetLabel(peru::localizeToWx(
        "med.CSettingsDialog.title2",
        "In this window you can modify the default durations for the graphical elements like subtitles or images. "
        "These settings are only default values for creating a new element."));
    // The panel has its real width only after a layout, and the text below is wrapped to that
    // width less 40 pixels.
    Layout();
    second->Wrap(find<wxWindow>(this, "TopStatusPanel")->GetSize().GetWidth() - 40);
    auto* autosave = find<wxStaticText>(this, "AutoSaveEveryLabel");
    autosave->SetLabel(peru::localizeToWx("med.CSettingsDialog.autosaveevery", "Autosave every"));
    if (autosave->GetParent()) autosave->GetParent()->Layout();
    // The icon is optional, unlike the controls fetched through find(): a missing control or
    // bitmap just leaves the picture as it is.
    if (auto* icon = dynamic_cast<wxStaticBitmap*>(FindWindow(XRCID("TopLeftIcon")))) {
        peru::P<CSkinManagerBitmap> bitmap = CSkinManager::getInstance()->getBitmap("32x32_rivazadozez_settings.png");
        if (bitmap && bitmap->getBitmap()) icon->SetBitmap(*bitmap->getBitmap());
    }
    // Has to precede the channel section, which wraps its hints to the dialog's width at that
    // moment.
    Fit();
    addServiceChannelSection();
}

CSettingsDialog::~CSettingsDialog() = default;

// Adds a captioned panel with a row for each channel whose settings may be changed, and fills
// m_channels for run() to read. Without a manager or such a channel the dialog stays as loaded.
void CSettingsDialog::addServiceChannelSection() {
    if (!m_pInet) return;
    brl_manager::IBrlInetManager& inet = *m_pInet;
    const int count = inet.getChannelCount();
    // Counted ahead of building, so that no caption or separator appears above an empty section.
    int configurable = 0;
    for (int j = 0; j < count; ++j) {
        if (inet.areChannelSettingsAllowed(inet.getChannelId(j))) ++configurable;
    }
    if (configurable == 0) return;

    auto* section = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    section->SetSizer(sizer);
    auto* caption = new wxStaticText(
        section, wxID_ANY,
        peru::localizeToWx("med.CSettingsDialo g.servicechannelcaption", "Service Channel Settings"));
    wxFont font = section->GetFont();
    font.MakeBold();
    font.MakeUnderlined();
    caption->SetFont(font);
    sizer->Add(caption, 0, wxEXPAND | wxALL, 5);

    for (int j = 0; j < count; ++j) {
        const peru::String id = inet.getChannelId(j);
        const wxString description = wxutil::toWxString(inet.getChannelDescription(id));
        const wxString hint = wxutil::toWxString(inet.getChannelHint(id));
        if (!inet.areChannelSettingsAllowed(id)) continue;
        wxPanel* channel = wxXmlResource::Get()->LoadPanel(section, "ServiceChannelPanel");
        // A channel whose panel can't be loaded gets no map entry, so run() leaves its enabled
        // state alone.
        if (!channel) continue;
        auto* box = find<wxCheckBox>(channel, "CheckBox");
        box->SetLabel(description);
        box->SetValue(inet.isChannelEnabled(id));
        auto* hintLabel = find<wxStaticText>(channel, "HintLabel");
        hintLabel->SetLabel(hint);
        hintLabel->Wrap(GetSize().GetWidth() - 20);
        sizer->Add(channel, 0, wxEXPAND | wxALL, 0);
        // The window tree owns the box; the map holds a plain pointer that is valid as long as the
        // dialog's children are. The key is converted back to a peru::String when the state is
        // saved.
        m_channels[wxutil::toWxString(id)] = box;
    }

    wxSizer* top = GetSizer();
    auto* line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    // Keeps the last two items of the top sizer below the new ones: with 5 items the line goes in
    // at 3 and the section at 4. With fewer than two items they go to the front.
    const size_t before = top->GetItemCount() >= 2 ? top->GetItemCount() - 2 : 0;
    top->Insert(before, line, 0, wxEXPAND, 0);
    top->Insert(before + 1, section, 0, wxEXPAND | wxALL, 5);
    Fit();
    Layout();
}

// Values outside a slider's range move to its nearest end: with a range of 1 to 20, 0 becomes 1
// and 30 becomes 20.
void CSettingsDialog::setSliderValues(int duration, int fade, int picture) {
    const int values[] = {duration, fade, picture};
    const char* names[] = {"DurationSlider", "FadeSlider", "PictureSlider"};
    for (int i = 0; i < 3; ++i) {
        auto* slider = find<wxSlider>(this, names[i]);
        slider->SetValue(std::clamp(values[i], slider->GetMin(), slider->GetMax()));
    }
}

void CSettingsDialog::updateLabel(const char* slider, const char* label) {
    find<wxStaticText>(this, label)->SetLabel(seconds(find<wxSlider>(this, slider)->GetValue()));
}

// Returns true only after OK. Every setter is called after that check, so leaving the dialog
// another way changes no setting.
bool CSettingsDialog::run() {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    auto* picturePanel = find<wxWindow>(this, "PictureDurationPanel");
    picturePanel->Hide();
    const wxSize size = GetSize();
    // Hiding the panel does not shrink the dialog by itself, so its height is taken off: 600 with
    // an 80 pixel panel gives 520.
    SetSize(size.GetWidth(), size.GetHeight() - picturePanel->GetSize().GetHeight());
    Layout();
    // Centred at its final size, else it sits low by the hidden panel's height.
    if (GetParent()) centerWindowOn(GetParent(), this);
    else CentreOnScreen(wxBOTH);

    find<wxCheckBox>(this, "SafeZoneCheckBox")->SetValue(services->isDisplaySafeZone());
    auto* autosave = find<wxCheckBox>(this, "AutoSafeCheckbox");
    // An interval of 0 stands for autosave switched off, both here and when storing.
    autosave->SetValue(services->getAutosaveInterval() > 0);
    auto* minutes = find<wxTextCtrl>(this, "AutosaveMinutesEdit");
    wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
    wxArrayString includes;
    for (char c = '0'; c <= '9'; ++c) includes.Add(wxString(c));
    digits.SetIncludes(includes);
    // The control keeps its own clone of the validator, so the local object may go out of scope.
    minutes->SetValidator(digits);
    // The "5" is only a suggestion while autosave is off; it is stored only if the user ticks the
    // box and confirms.
    minutes->ChangeValue(autosave->GetValue() ? wxString::Format("%d", services->getAutosaveInterval())
                                              : wxString("5"));
    setSliderValues(static_cast<int>(services->getGlobalElementDuration()),
                    static_cast<int>(services->getGlobalFadeInOutDuration()), 0);
    auto* hardware = find<wxCheckBox>(this, "HardwareSupportCheckBox");
    hardware->SetValue(services->isHardwareSupport());
    // Read back from the sliders, so the labels show the clamped values and not the ones passed
    // in.
    updateLabel("DurationSlider", "CurDurationLabel");
    updateLabel("FadeSlider", "CurFadeLabel");
    updateLabel("PictureSlider", "CurPictureLabel");

    const int result = ShowModal();
    if (result != wxID_OK) return false;
    services->setGlobalElementDuration(find<wxSlider>(this, "DurationSlider")->GetValue());
    services->setGlobalFadeInOutDuration(find<wxSlider>(this, "FadeSlider")->GetValue());
    services->setDisplaySafeZone(find<wxCheckBox>(this, "SafeZoneCheckBox")->GetValue());
    if (autosave->GetValue()) services->setAutosaveInterval(wxutil::stringToLong(minutes->GetValue(), 0));
    else services->setAutosaveInterval(0);
    // m_pInet needs no check here: m_channels has entries only if the manager was there when the
    // section was built.
    for (const auto& channel : m_channels)
        m_pInet->enableChannel(wxutil::toPeruString(channel.first), channel.second->GetValue());
    // Compared before the setter below stores the new value; afterwards the two would no longer
    // differ and the restart message would not appear.
    if (hardware->GetValue() != services->isHardwareSupport()) {
        wxMessageBox(peru::localizeToWx("med.CSettingsDialog.hardware.message",
                                        "In order to apply the graphics hardware settings, you have to restart the "
                                        "programm."),
                     peru::localizeToWx("med.CSettingsDialog.hardware.caption", "Information"),
                     wxICON_INFORMATION | wxCENTRE, this);
    }
    services->setHardwareSupport(hardware->GetValue());
    return true;
}

void CSettingsDialog::onOk(wxCommandEvent&) { EndModal(wxID_OK); }
void CSettingsDialog::onAbort(wxCommandEvent&) { EndModal(wxID_ABORT); }

void CSettingsDialog::onHelp(wxCommandEvent&) { CRivazAdozezApp::getInstance()->showHelpTopic("med_CSettingsDialog"); }

void CSettingsDialog::onSafeZoneLabel(wxCommandEvent&) {}

// wxWidgets sends update-UI events repeatedly, so the minutes field and its two texts follow the
// check box without a click handler of its own.
void CSettingsDialog::onUpdateAutosaveControls(wxUpdateUIEvent& event) {
    event.Enable(find<wxCheckBox>(this, "AutoSafeCheckbox")->GetValue());
}

// Only the label changes while the slider moves; the setting itself waits for OK in run().
void CSettingsDialog::onDurationScroll(wxScrollEvent& event) {
    find<wxStaticText>(this, "CurDurationLabel")->SetLabel(seconds(event.GetPosition()));
}

void CSettingsDialog::onFadeScroll(wxScrollEvent& event) {
    find<wxStaticText>(this, "CurFadeLabel")->SetLabel(seconds(event.GetPosition()));
}

void CSettingsDialog::onPictureScroll(wxScrollEvent& event) {
    find<wxStaticText>(this, "CurPictureLabel")->SetLabel(seconds(event.GetPosition()));
}

}  // namespace med
