// The editor's settings: default durations of new elements, the safe zone,
// autosave, graphics hardware, and the internet services' channels.
#pragma once

#include <map>

#include <wx/dialog.h>
#include <wx/string.h>

#include "appbase/inet/BrlInetManager.h"
#include "base/object/Pointer.h"

class wxCheckBox;
class wxScrollEvent;
class wxUpdateUIEvent;

namespace med {

class CSettingsDialog : public wxDialog {
public:
    // The channels are those of inet, else of the services object's manager.
    explicit CSettingsDialog(wxWindow* parent, brl_manager::IBrlInetManager* inet = nullptr);
    ~CSettingsDialog() override;

    // The slideshow's form; the settings are written on OK.
    bool run();

    // The channel check boxes by channel id.
    const std::map<wxString, wxCheckBox*>& getChannelBoxes() const { return m_channels; }

private:
    void addServiceChannelSection();
    void setSliderValues(int duration, int fade, int picture);
    void updateLabel(const char* slider, const char* label);

    void onOk(wxCommandEvent& event);
    void onAbort(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onSafeZoneLabel(wxCommandEvent& event);
    void onUpdateAutosaveControls(wxUpdateUIEvent& event);
    void onDurationScroll(wxScrollEvent& event);
    void onFadeScroll(wxScrollEvent& event);
    void onPictureScroll(wxScrollEvent& event);

    peru::P<brl_manager::IBrlInetManager> m_pInet;
    std::map<wxString, wxCheckBox*> m_channels;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
