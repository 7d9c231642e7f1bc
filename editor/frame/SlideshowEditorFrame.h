// The main window for slideshows: pictures only, one picture and one
// transition length for all, worked out from the music, the slideshow's
// own settings, the rotate buttons and the slideshow's time line.
#pragma once

#include "editor/frame/SlideshowRivazAdozezFrame.h"
#include "editor/project/SlideDuration.h"

namespace med {

class CSlideshowTrackListBox;

class CSlideshowEditorFrame : public CSlideshowRivazAdozezFrame {
public:
    static constexpr int kZoomLevelCount = 15;
    static constexpr int kStartZoomLevel = 4;
    static constexpr int kSettingsMenuId = 6359;

    explicit CSlideshowEditorFrame(wxWindow* parent);
    ~CSlideshowEditorFrame() override;

    wxString getProjectFileDescription() override;
    wxString getProjectFilePattern() override { return "*.sedprj"; }
    void getAcceptedFileKinds(bool& videos, bool& pictures) override;
    using CSlideshowRivazAdozezFrame::getAcceptedFileKinds;
    void onArrowKey(int keyCode) override;
    peru::P<ITracklistWriter> createJobWriter() override;
    double getPictureDuration() override;
    double getTransitionDuration() override;
    bool isGlobalFadeInOut() override;
    void checkCanProduce() override;
    CEncodeWizard* runEncodeWizard() override;
    void keepDiscTitle(const wxString& title) override;
    void newProject() override;
    bool editTitle() override;
    void addFiles(double position) override;
    void onFilesAdded() override;
    void updateTitle() override;
    void addTheme(wxString& title, wxString& message) override;
    void readProject(const wxString& xml, bool showProgress) override;
    wxString writeProject(bool showProgress) override;
    CNewProjectWizard* runNewProjectWizard(const wxArrayString& patterns, const wxString& wildcard) override;
    void getProduceMenuText(std::map<wxString, wxString>& texts) override;

    // Asks for the slideshow's title; true with the new text when the user
    // confirmed.
    virtual bool runTitleDialog(const wxString& caption, const wxString& label, wxString& title);

    CSlideDuration* getSlideDuration() const { return m_pSlideDuration.get(); }
    // The project's name as the film shows it for a theme's title: the title
    // the user gave, else the project file's name without its extension;
    // empty for a project never saved.
    wxString getProjectTitle() const;
    CSlideshowTrackListBox* getSlideshowTrackList() const;

protected:
    void relayoutSlideshow();

    void onSelectMusic(wxCommandEvent& event);
    void onChangePictureDuration(wxCommandEvent& event);
    void onProperties(wxCommandEvent& event);
    void onEditMovie(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onUpdateSingleSelection(wxUpdateUIEvent& event);
    void onMaximize(wxMaximizeEvent& event);
    void onSettings(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);
    void onNewProjectWizard(wxCommandEvent& event);

    peru::P<CSlideDuration> m_pSlideDuration;

    wxDECLARE_EVENT_TABLE();
};

// The program's start-up makes, connects and shows this frame.
void installMainFrameStartup();

}  // namespace med
