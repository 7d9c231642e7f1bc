// The produce command's wizard: a video file (output format, profile of that
// format, quality with a size estimate, target file) or a disc (TV norm,
// burner with write speed, disc title with or without a menu). The answers
// are checked when the user moves on and are read through the getters once
// the wizard has ended. The page texts and the default file name come from
// the program's variant.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/clntdata.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/wizard.h>

#include "appbase/wxutil/Wizard.h"
#include "base/object/Pointer.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/profile/MediaFormats.h"

class wxRadioButton;

namespace graphics::components {
class CAnimationControl;
class CQualityControlGauge;
}  // namespace graphics::components

namespace med {

class IKilnHandler;

class CEncodeWizard : public wxutil::CwxWizard {
public:
    static constexpr int kId = 6229;
    static constexpr int kFormatSelectedId = 6230;
    static constexpr int kProfileSelectedId = 6231;
    static constexpr int kDriveTimerId = 6232;
    // The choice key of the disc; a format's key is its address.
    static constexpr intptr_t kDiscChoiceKey = 1;
    static constexpr int kDriveTimerInterval = 500;

    static constexpr const char* kFormatPage = "med.EncodeWizard.SelectFormat";
    static constexpr const char* kQualityPage = "med.EncodeWizard.SelectQuality";
    static constexpr const char* kProfilePage = "med.EncodeWizard.SelectProfile";
    static constexpr const char* kFilePage = "med.EncodeWizard.SelectFilename";
    static constexpr const char* kNormPage = "med.EncodeWizard.SelectNorm";
    static constexpr const char* kBurnerPage = "med.EncodeWizard.SelectBurner";
    static constexpr const char* kDiscTitlePage = "med.EncodeWizard.SelectDiscTitle";
    static constexpr const char* kDiscChoice = "reelforgedvdoutput";

    using TTexts = std::map<wxString, wxString>;

    // A page showing the XRC panel of its key.
    class CEncodeWizardPage : public wxWizardPage {
    public:
        CEncodeWizardPage(wxWindow* wizard, const wxString& key, const wxString& helpId);
        wxWizardPage* GetPrev() const override { return m_pPrev; }
        wxWizardPage* GetNext() const override { return m_pNext; }
        void setPrev(wxWizardPage* page) { m_pPrev = page; }
        void setNext(wxWizardPage* page) { m_pNext = page; }
        wxString getKey() const { return m_sKey; }
        wxString getHelpId() const { return m_sHelpId; }

    protected:
        wxString m_sKey, m_sHelpId;
        wxWizardPage* m_pNext = nullptr;
        wxWizardPage* m_pPrev = nullptr;
    };

    // The format page: its next page follows the choice.
    class CFirstWizardPage : public CEncodeWizardPage {
    public:
        using CEncodeWizardPage::CEncodeWizardPage;
        wxWizardPage* GetNext() const override;
        void setNextPage(intptr_t key, wxWizardPage* page) { m_nextPages[key] = page; }
        const std::map<intptr_t, wxWizardPage*>& getNextPages() const { return m_nextPages; }
        void setSelectedKey(intptr_t key) { m_nSelectedKey = key; }
        intptr_t getSelectedKey() const { return m_nSelectedKey; }

    private:
        std::map<intptr_t, wxWizardPage*> m_nextPages;
        intptr_t m_nSelectedKey = 0;
    };

    // The write speed of a SpeedCombo entry; -1 for "automatic".
    class CSpeedComboClientData : public wxClientData {
    public:
        explicit CSpeedComboClientData(double speed) : m_dSpeed(speed) {}
        double getSpeed() const { return m_dSpeed; }

    private:
        double m_dSpeed;
    };

    class CProfileFormatSelectionTextPanel;

    // One choice: a radio button beside a painted title and description.
    // The choices are no radio group; a choice posts a command
    // (kProfileSelectedId with a profile, else kFormatSelectedId) and the
    // wizard sets every radio button of the list.
    class CProfileFormatSelectionPanel : public wxPanel {
    public:
        CProfileFormatSelectionPanel(wxWindow* parent, const wxString& key, const wxString& title,
                                     const wxString& description, const peru::P<profile::IMediaFormat>& format,
                                     const peru::P<profile::IProfile>& profile);
        ~CProfileFormatSelectionPanel() override;

        peru::P<profile::IMediaFormat> getFormat() const { return m_pFormat; }
        peru::P<profile::IProfile> getProfile() const { return m_pProfile; }
        wxString getKey() const { return m_sKey; }
        wxRadioButton* getRadio() const { return m_pRadio; }
        CProfileFormatSelectionTextPanel* getTextPanel() const { return m_pTextPanel; }
        bool isChecked() const;
        void setChecked(bool checked);

        void onRadioSelected(wxCommandEvent& event);

    private:
        void onLeftDown(wxMouseEvent& event);

        wxRadioButton* m_pRadio = nullptr;
        wxRadioButton* m_pUnchecked = nullptr;
        CProfileFormatSelectionTextPanel* m_pTextPanel = nullptr;
        peru::P<profile::IMediaFormat> m_pFormat;
        peru::P<profile::IProfile> m_pProfile;
        wxString m_sKey;

        wxDECLARE_EVENT_TABLE();
    };

    // The painted area of a choice: the icon, the bold title and the
    // description, both texts at the bottom.
    class CProfileFormatSelectionTextPanel : public wxWindow {
    public:
        CProfileFormatSelectionTextPanel(CProfileFormatSelectionPanel* owner, const wxString& title,
                                         const wxString& description, wxWindow* radio, const wxBitmap* icon);
        ~CProfileFormatSelectionTextPanel() override;

        const wxBitmap* getIcon() const { return m_pIcon; }
        const wxString& getTitle() const { return m_sTitle; }
        const wxString& getDescription() const { return m_sDescription; }
        // The painted title, for whoever reads the window's label.
        wxString GetLabel() const override { return m_sTitle; }
        // Where the texts start.
        int getTextLeft() const;
        // The heights of the bold title and the normal description.
        void measureTexts(wxDC& dc, wxSize& title, wxSize& description) const;

    protected:
        wxSize DoGetBestSize() const override;

    private:
        void onPaint(wxPaintEvent& event);
        void onLeftDown(wxMouseEvent& event);

        wxString m_sTitle, m_sDescription;
        wxWindow* m_pRadio;
        wxBitmap* m_pIcon = nullptr;
        CProfileFormatSelectionPanel* m_pOwner;

        wxDECLARE_EVENT_TABLE();
    };

    // duration: the length of the movie in seconds.
    CEncodeWizard(wxWindow* parent, double duration);
    ~CEncodeWizard() override;

    // The full path proposed for the output file.
    virtual wxString getDefaultFileName() = 0;
    // Names the proposed image file and disc title; empty: the default file's name.
    void setProjectName(const wxString& name) { m_sProjectName = name; }
    // The disc title kept with the project from its last disc; empty when none was.
    void setProjectDiscTitle(const wxString& title) { m_sProjectDiscTitle = title; }
    // What the disc title page proposes: the project's own disc title, else
    // the project's name, else the default title.
    wxString getProposedDiscTitle();
    // The disc title to keep with the project: empty when it is only the
    // proposal made from the project's name or the default title.
    wxString getDiscTitleToKeep();
    // The file proposed for the image drive: the project's name with
    // ".iso", in the folder of the proposed output file.
    wxString getDefaultImageFile();
    // The image file or folder named for the drive in this run; empty while
    // none is.
    wxString getDriveTarget(int drive) const;
    // Page texts by text name ("targetformat", "targetformat.description", ...).
    virtual TTexts getTexts() = 0;

    // Builds every page once; before run.
    void buildPages();
    // Modal; true when finished with the finish button.
    bool run();

    bool isDiscOutput() const { return m_bDiscOutput; }
    peru::P<profile::IProfile> getSelectedProfile() const { return m_pSelectedProfile; }
    peru::P<profile::IMediaFormat> getSelectedFormat() const { return m_pSelectedFormat; }
    // Null when the chosen size lies below what the profile can make.
    peru::P<CBitrateCalculatorResult> getBitrateResult();
    wxString getFileName();
    // -1 without a selection.
    int getDriveIndex();
    // -1 for "automatic" or without a selection.
    double getWriteSpeed();
    wxString getDiscTitle();
    bool isAddMenuChecked();
    // The TV norm chosen on its page: 1 PAL, 2 NTSC.
    int getTvNorm();

    double getDuration() const { return m_dDuration; }
    // What of the movie stands still: still pictures make smaller files than
    // the rate asks for.
    void setStillTime(const SStillTime& still) { m_still = still; }
    const SStillTime& getStillTime() const { return m_still; }
    // The extension of the chosen profile (without the point); empty while
    // none is chosen.
    wxString getSelectedExtension() const { return m_sSelectedExtension; }
    void setSelectedExtension(const wxString& extension) { m_sSelectedExtension = extension; }

    // Copies the text map; must come before the labels are asked for.
    void loadTexts();
    // The entry of the text map; a name it lacks reads as empty.
    wxString getText(const wxString& name);
    // Sets a page's "FirstTextLabel" and "SecondTextLabel" from the entries
    // name and name + ".description".
    void labelPage(wxWindow* page, const wxString& name);

    // The pages and choices, for the program's tests and variants.
    CFirstWizardPage* getFirstPage() const { return m_pFirstPage; }
    CEncodeWizardPage* getQualityPage() const { return m_pQualityPage; }
    CEncodeWizardPage* findPage(const wxString& key) const;
    CEncodeWizardPage* getProfilePage(const profile::IMediaFormat* format) const;
    const std::vector<CProfileFormatSelectionPanel*>& getFormatPanels() const { return m_formatPanels; }
    std::vector<CProfileFormatSelectionPanel*> getProfilePanels(const profile::IMediaFormat* format) const;
    graphics::components::CQualityControlGauge* getQualityGauge() const { return m_pQualityGauge; }
    graphics::components::CAnimationControl* getDiscAnimation() const { return m_pDiscAnimation; }
    wxTimer* getDriveTimer() const { return m_pDriveTimer; }

    // Size in MB for a quality fraction 0..1; negative when the profile
    // gives no estimate.
    double estimateFileSize(double quality);
    // The aspect entry of the selected profile's first video entry for the
    // project's aspect ratio; null without one.
    peru::P<profile::IVideoAspect> getVideoAspect();
    // The gauge value for a quality fraction and the gauge's maximum.
    static int gaugeValue(double quality, int maximum);
    // True for the country calling codes of NTSC countries.
    static bool isNtscCallingCode(int code);
    // The calling code of the user's telephone locale; 0 when unreadable.
    static int userCallingCode();
    // The TV norm of the user's country: 1 PAL, 2 NTSC.
    static int countryTvNorm();

    void checkDrive();
    void updateSizeEstimate();

protected:
    virtual peru::P<IKilnHandler> kilnHandler();

private:
    CEncodeWizardPage* createPage(const wxString& key, bool first, int proportion, const wxString& helpId,
                                  const wxString& title, const wxString& description, const wxString& icon);
    void buildFormatPanels(CEncodeWizardPage* page, std::vector<peru::P<profile::IMediaFormat>>& formats);
    wxPanel* buildProfilePanels(CEncodeWizardPage* page, const peru::P<profile::IMediaFormat>& format);
    bool isProfileUsable(const profile::IProfile* profile) const;
    bool hasUsableProfile(const profile::IMediaFormat* format) const;
    peru::P<CBitrateCalculator> createBitrateCalculator();
    void setSelectedProfile(const peru::P<profile::IProfile>& profile);
    void refreshWriteSpeeds(int drive);
    void applyDefaultNorm();
    // The page starts on the project's norm; the country's box stays checked
    // while that is the country's own.
    void showProjectNorm();
    bool checkFile();
    // 0 no disc, 1 unusable, 2 usable; an image or folder drive holds a disc
    // only once this run has named where it writes.
    int checkDisc(int drive);
    // The disc title made from the project's name, or the default title.
    wxString getNamedDiscTitle();
    // The folder's VIDEO_TS may go: true when it has none, or the user agreed.
    bool confirmFolderReplaced(const wxString& folder);
    void stopDriveTimer();
    // Asks where an image or folder drive writes and names it to the drive;
    // false when the user cancels. A burner asks nothing.
    bool chooseDriveTarget(int drive);
    // A drive without a burner has no tray and takes no disc: the page says where the disc goes.
    void showDriveHints(int drive);
    // error: an errno whose text follows the message.
    int showMessage(const char* titleKey, const char* title, const char* textKey, const char* text, long style,
                    const wxString& directory = wxString(), int error = 0);

    void onQualityScroll(wxScrollEvent& event);
    void onSelectFile(wxCommandEvent& event);
    void onOpenDrive(wxCommandEvent& event);
    void onDriveSelected(wxCommandEvent& event);
    void onFormatPanelSelected(wxCommandEvent& event);
    void onProfilePanelSelected(wxCommandEvent& event);
    void onTimer(wxTimerEvent& event);
    void onPageChanged(wxWizardEvent& event);
    void onPageChanging(wxWizardEvent& event);
    void onFinished(wxWizardEvent& event);
    void onHelp(wxWizardEvent& event);
    void onUpdateNormRadio(wxUpdateUIEvent& event);
    void onDefaultNormClicked(wxCommandEvent& event);

    peru::P<profile::IMediaFormat> m_pSelectedFormat;
    peru::P<profile::IProfile> m_pSelectedProfile;
    CFirstWizardPage* m_pFirstPage = nullptr;
    CEncodeWizardPage* m_pQualityPage = nullptr;
    std::vector<CEncodeWizardPage*> m_pages;
    double m_dDuration;
    SStillTime m_still;
    bool m_bDiscOutput = false;
    std::vector<CProfileFormatSelectionPanel*> m_formatPanels;
    std::map<const profile::IMediaFormat*, std::vector<CProfileFormatSelectionPanel*>> m_profilePanels;
    std::map<const profile::IMediaFormat*, CEncodeWizardPage*> m_profilePages;
    TTexts m_texts;
    wxTimer* m_pDriveTimer = nullptr;
    int m_nLastCheckedDrive = -1;
    graphics::components::CQualityControlGauge* m_pQualityGauge = nullptr;
    graphics::components::CAnimationControl* m_pDiscAnimation = nullptr;
    wxString m_sSelectedExtension;
    wxString m_sProjectName;
    wxString m_sProjectDiscTitle;
    std::map<int, wxString> m_driveTargets;
    // The burner page preselects the last drive once; after that the user's choice stays.
    bool m_bDrivePreselected = false;
    // The disc title is proposed once; what the user typed then stays.
    bool m_bDiscTitleProposed = false;
    int m_nHintedDriveKind = -1;
    wxString m_sInsertDiscText;

    wxDECLARE_EVENT_TABLE();
};

// The slideshow editor's variant: its default file name and page texts.
class CSlideshowEncodeWizard : public CEncodeWizard {
public:
    using CEncodeWizard::CEncodeWizard;

    wxString getDefaultFileName() override;
    TTexts getTexts() override;
};

}  // namespace med
