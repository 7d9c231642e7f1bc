/*
 * Leads the user from a format to everything an encoding or disc run needs: profile, bit rates,
 * file name, or drive, norm and disc title. buildPages links two paths from the format page:
 * profile, quality and file for a format, or norm, burner and disc title for a disc, which a null
 * selected format stands for. Choice panels report upward through radio events, and the handlers
 * keep the selected format and profile in step. onPageChanging checks a page before it is left and
 * vetoes, onPageChanged fills the page arrived at, and onFinished stores the choices for next
 * time. The getters read the controls directly, so they are asked while the wizard exists.
 */
#include "editor/production/EncodeWizard.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "appbase/wxutil/XrcChild.h"
#include "base/object/Cast.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "graphics/controls/Animation.h"
#include "graphics/controls/ImageDisplay.h"
#include "platform/zorv/zorv.h"
#include "editor/production/KilnHandler.h"

namespace med {

namespace {

using wxutil::text;

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// The localized text when both are set; the default alone when only it is.
wxString localizedOrDefault(const std::string& id, const std::string& defaultText) {
    if (!id.empty() && !defaultText.empty())
        return peru::localizeToWx(wxutil::toPeruString(fromUtf8(id)), wxutil::toPeruString(fromUtf8(defaultText)));
    if (id.empty() && !defaultText.empty()) return fromUtf8(defaultText);
    // An id without a default text also ends here; nothing is looked up for it.
    return wxString();
}

using wxutil::xrcChild;

// The pointer is borrowed from the bitmap object that the skin manager answers. Both users copy
// the bitmap at once and do not keep the pointer.
const wxBitmap* skinBitmap(const wxString& name) {
    try {
        peru::P<CSkinManagerBitmap> bitmap = CSkinManager::getInstance()->getBitmap(name);
        return bitmap ? bitmap->getBitmap() : nullptr;
    } catch (const std::exception&) {
        // A picture missing from the skin leaves the place empty.
        return nullptr;
    }
}

// Telephone country codes that stand for NTSC, compared as whole numbers. 81 (Japan) is listed; 49
// (Germany) is not and so means PAL, as does the 0 of an unknown code.
constexpr int kNtscCallingCodes[] = {1,   2,   51,  52,  55,  56,  57,  58,  63,  81,  82, 263,
                                     501, 502, 503, 504, 505, 506, 507, 591, 593, 886};

}  // namespace

// --- pages ---

CEncodeWizard::CEncodeWizardPage::CEncodeWizardPage(wxWindow* wizard, const wxString& key, const wxString& helpId)
    : m_sKey(key), m_sHelpId(helpId) {
    // Pages share one area of the wizard, so a page stays hidden until the wizard turns to it.
    wxPanel::Create(wizard, wxID_ANY);
    Hide();
}

// The next page depends on the choice: the key is a format's address as an integer, or
// kDiscChoiceKey. A key without a page gives null, which the wizard takes as the end, with Finish
// in place of Next.
wxWizardPage* CEncodeWizard::CFirstWizardPage::GetNext() const {
    const auto found = m_nextPages.find(m_nSelectedKey);
    return found == m_nextPages.end() ? nullptr : found->second;
}

// --- choices ---

wxBEGIN_EVENT_TABLE(CEncodeWizard::CProfileFormatSelectionPanel, wxPanel)
    EVT_RADIOBUTTON(XRCID("RadioButton"), CEncodeWizard::CProfileFormatSelectionPanel::onRadioSelected)
    EVT_LEFT_DOWN(CEncodeWizard::CProfileFormatSelectionPanel::onLeftDown)
wxEND_EVENT_TABLE()

CEncodeWizard::CProfileFormatSelectionPanel::CProfileFormatSelectionPanel(
    wxWindow* parent, const wxString& key, const wxString& title, const wxString& description,
    const peru::P<profile::IMediaFormat>& format, const peru::P<profile::IProfile>& profile) {
    // Without the resource the choice is a bare panel that still shows its texts.
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "med.ProfileFormatSelection")) Create(parent, wxID_ANY);
    m_pRadio = xrcChild<wxRadioButton>(this, "RadioButton");
    if (m_pRadio) {
        // A toolkit radio button alone in its group cannot be cleared: a
        // hidden partner in the same group takes the check instead.
        m_pUnchecked = new wxRadioButton(m_pRadio->GetParent(), wxID_ANY, wxEmptyString);
        m_pUnchecked->Hide();
        // Checking the partner leaves the new choice cleared until setChecked is called on it.
        m_pUnchecked->SetValue(true);
    }
    SetBackgroundColour(parent->GetBackgroundColour());
    // A null format is the disc choice, which has a fixed icon. A format with an empty icon name
    // gets no picture.
    const wxString iconName = format ? fromUtf8(format->getIcon()) : wxString("videodvdfile.png");
    const wxBitmap* icon = iconName.empty() ? nullptr : skinBitmap(iconName);
    m_pTextPanel = new CProfileFormatSelectionTextPanel(this, title, description, m_pRadio, icon);
    if (!GetSizer()) SetSizer(new wxBoxSizer(wxHORIZONTAL));
    GetSizer()->Add(m_pTextPanel, 1, wxEXPAND | wxALL, 5);
    GetSizer()->Layout();
    Layout();
    // A format choice has no profile and the disc choice has neither. onRadioSelected and the
    // wizard's handlers tell the kinds apart by these.
    m_pFormat = format;
    m_pProfile = profile;
    m_sKey = key;
}

CEncodeWizard::CProfileFormatSelectionPanel::~CProfileFormatSelectionPanel() = default;

// Without the resource's radio button a choice always counts as unchecked.
bool CEncodeWizard::CProfileFormatSelectionPanel::isChecked() const { return m_pRadio && m_pRadio->GetValue(); }

// Each choice's radio button is grouped only with its own hidden partner, so the toolkit does not
// clear the other choices. The wizard does that by calling this for the panels of a list.
void CEncodeWizard::CProfileFormatSelectionPanel::setChecked(bool checked) {
    if (!m_pRadio) return;
    if (checked) m_pRadio->SetValue(true);
    else if (m_pUnchecked) m_pUnchecked->SetValue(true);
}

// Turns the click into an event that climbs to the wizard. The id tells a profile choice from a
// format or disc choice, and the event object is this panel, which the handlers cast back to reach
// its format and profile.
void CEncodeWizard::CProfileFormatSelectionPanel::onRadioSelected(wxCommandEvent&) {
    wxCommandEvent selected(wxEVT_RADIOBUTTON, m_pProfile ? kProfileSelectedId : kFormatSelectedId);
    selected.SetEventObject(this);
    // At once, not when the program next idles: a click on Next queued behind this
    // one would otherwise follow the choice before it.
    GetEventHandler()->ProcessEvent(selected);
}

void CEncodeWizard::CProfileFormatSelectionPanel::onLeftDown(wxMouseEvent&) {}

wxBEGIN_EVENT_TABLE(CEncodeWizard::CProfileFormatSelectionTextPanel, wxWindow)
    EVT_PAINT(CEncodeWizard::CProfileFormatSelectionTextPanel::onPaint)
    EVT_LEFT_DOWN(CEncodeWizard::CProfileFormatSelectionTextPanel::onLeftDown)
wxEND_EVENT_TABLE()

CEncodeWizard::CProfileFormatSelectionTextPanel::CProfileFormatSelectionTextPanel(CProfileFormatSelectionPanel* owner,
                                                                                   const wxString& title,
                                                                                   const wxString& description,
                                                                                   wxWindow* radio,
                                                                                   const wxBitmap* icon)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr),
      m_sTitle(title),
      m_sDescription(description),
      m_pRadio(radio),
      m_pOwner(owner) {
    // A copy of its own, deleted in the destructor, so the picture does not depend on the skin's
    // bitmap staying alive.
    if (icon && icon->IsOk()) m_pIcon = new wxBitmap(*icon);
    // wxAutoBufferedPaintDC needs this style. Nothing erases the background then, so onPaint has
    // to fill the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The best size depends on the texts and the icon, so any size cached before they were set is
    // dropped.
    InvalidateBestSize();
}

CEncodeWizard::CProfileFormatSelectionTextPanel::~CProfileFormatSelectionTextPanel() { delete m_pIcon; }

// The icon is drawn at 4 and followed by a gap of 8: one 32 wide puts the text at 44. Without an
// icon the text starts at 4.
int CEncodeWizard::CProfileFormatSelectionTextPanel::getTextLeft() const {
    return m_pIcon ? m_pIcon->GetWidth() + 12 : 4;
}

// Shared by DoGetBestSize and onPaint, so that the size asked for and the positions drawn agree.
// The title is measured bold and the description normal, and the dc is left with the normal font.
void CEncodeWizard::CProfileFormatSelectionTextPanel::measureTexts(wxDC& dc, wxSize& title,
                                                                    wxSize& description) const {
    wxFont font = GetFont();
    font.SetStyle(wxFONTSTYLE_NORMAL);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(font);
    title = dc.GetTextExtent(m_sTitle);
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    dc.SetFont(font);
    description = dc.GetTextExtent(m_sDescription);
}

wxSize CEncodeWizard::CProfileFormatSelectionTextPanel::DoGetBestSize() const {
    wxMemoryDC dc;
    wxSize title, description;
    measureTexts(dc, title, description);
    // The 12 covers three gaps of 4: above the title, between the texts and below. A title of 100
    // x 16 and a description of 180 x 14 need 188 x 42; an icon of 32 x 32 makes that 228 x 42.
    wxSize best(std::max(title.x, description.x) + 8, title.y + description.y + 12);
    if (m_pIcon) {
        best.x += m_pIcon->GetWidth() + 8;
        best.y = std::max(best.y, m_pIcon->GetHeight() + 8);
    }
    return best;
}

void CEncodeWizard::CProfileFormatSelectionTextPanel::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // The parent's colour is used so that the text area does not stand out from the choice around
    // it.
    const wxColour background = GetParent()->GetBackgroundColour();
    dc.SetPen(wxPen(background, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(background, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 1, wxPENSTYLE_SOLID));
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.SetBackgroundMode(wxTRANSPARENT);

    wxSize title, description;
    measureTexts(dc, title, description);
    if (m_pIcon) dc.DrawBitmap(*m_pIcon, 4, (size.y - m_pIcon->GetHeight()) / 2, true);
    const int x = getTextLeft();
    wxFont font = GetFont();
    font.SetStyle(wxFONTSTYLE_NORMAL);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(font);
    // Both texts hang from the bottom edge. At a height of 42 with texts 16 and 14 high, the title
    // starts at 4 and the description at 24; extra height appears above the title.
    dc.DrawText(m_sTitle, x, size.y - description.y - title.y - 8);
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    dc.SetFont(font);
    dc.DrawText(m_sDescription, x, size.y - description.y - 4);
}

// A click on the texts counts as one on the radio button. It goes straight to the owner, and the
// button itself becomes checked when the wizard's handler calls setChecked.
void CEncodeWizard::CProfileFormatSelectionTextPanel::onLeftDown(wxMouseEvent&) {
    wxCommandEvent event(wxEVT_RADIOBUTTON, m_pRadio ? m_pRadio->GetId() : wxID_ANY);
    m_pOwner->onRadioSelected(event);
}

// --- the wizard ---

wxBEGIN_EVENT_TABLE(CEncodeWizard, wxutil::CwxWizard)
    EVT_COMMAND_SCROLL(XRCID("QualitySlider"), CEncodeWizard::onQualityScroll)
    EVT_BUTTON(XRCID("SelectFileButton"), CEncodeWizard::onSelectFile)
    EVT_BUTTON(XRCID("OpenDriveButton"), CEncodeWizard::onOpenDrive)
    EVT_COMBOBOX(XRCID("DriveCombo"), CEncodeWizard::onDriveSelected)
    EVT_RADIOBUTTON(CEncodeWizard::kFormatSelectedId, CEncodeWizard::onFormatPanelSelected)
    EVT_RADIOBUTTON(CEncodeWizard::kProfileSelectedId, CEncodeWizard::onProfilePanelSelected)
    EVT_TIMER(CEncodeWizard::kDriveTimerId, CEncodeWizard::onTimer)
    EVT_WIZARD_PAGE_CHANGED(CEncodeWizard::kId, CEncodeWizard::onPageChanged)
    EVT_WIZARD_PAGE_CHANGING(CEncodeWizard::kId, CEncodeWizard::onPageChanging)
    EVT_WIZARD_FINISHED(CEncodeWizard::kId, CEncodeWizard::onFinished)
    EVT_WIZARD_HELP(CEncodeWizard::kId, CEncodeWizard::onHelp)
    EVT_UPDATE_UI(XRCID("PalRadio"), CEncodeWizard::onUpdateNormRadio)
    EVT_UPDATE_UI(XRCID("NtscRadio"), CEncodeWizard::onUpdateNormRadio)
    EVT_CHECKBOX(XRCID("DefaultCheckBox"), CEncodeWizard::onDefaultNormClicked)
wxEND_EVENT_TABLE()

CEncodeWizard::CEncodeWizard(wxWindow* parent, double duration) : m_dDuration(duration) {
    // Create makes the buttons, so the help style has to be set before it.
    SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
    Create(parent, kId, text("med.CEncodeWizard.title", "Encoding"), wxNullBitmap, wxDefaultPosition,
           wxDEFAULT_DIALOG_STYLE);
    setNextText(text("med.CEncodeWizard.nextbutton", "&Next >"));
    setBackText(text("med.CEncodeWizard.prevbutton", "< &Back"));
    setHelpText(text("med.CEncodeWizard.helpbutton", "&Help"));
    setCancelText(text("med.CEncodeWizard.cancelbutton", "&Cancel"));
    setFinishText(text("med.CEncodeWizard.finishbutton", "&Produce"));
    setPageBorder(-5);
    // Only created here; arriving at the burner page starts it.
    m_pDriveTimer = new wxTimer(this, kDriveTimerId);
    if (parent) centerWindowOn(parent, this);
}

CEncodeWizard::~CEncodeWizard() {
    if (m_pDriveTimer) {
        // Stopped before it is deleted, so no tick reaches a wizard that is being taken down.
        m_pDriveTimer->Stop();
        delete m_pDriveTimer;
        m_pDriveTimer = nullptr;
    }
    // The containers hold plain pointers. The panels are child windows and are deleted by their
    // parents, not here.
    m_profilePanels.clear();
    m_formatPanels.clear();
}

// buildPages loads the same table again, so this is needed only where texts are asked for before
// the pages exist.
void CEncodeWizard::loadTexts() { m_texts = getTexts(); }

wxString CEncodeWizard::getText(const wxString& name) { return m_texts[name]; }

// The name "disctitle" takes the first label from "disctitle" and the second from
// "disctitle.description". The search starts at the page, because several pages have labels of
// these names.
void CEncodeWizard::labelPage(wxWindow* page, const wxString& name) {
    if (auto* label = xrcChild<wxStaticText>(page, "FirstTextLabel")) label->SetLabel(getText(name));
    if (auto* label = xrcChild<wxStaticText>(page, "SecondTextLabel")) label->SetLabel(getText(name + ".description"));
}

// Null when the application's handler does not offer this interface. The callers treat that as
// having no drives rather than as an error.
peru::P<IKilnHandler> CEncodeWizard::kilnHandler() {
    return peru::P<IKilnHandler>(peru::tryCast<IKilnHandler>(CRivazAdozezApp::getInstance()->getKilnHandler()));
}

// The key serves twice, as the name findPage looks for and as the name of the panel resource. If
// that resource is missing, the page is still made and linked, but stays empty.
CEncodeWizard::CEncodeWizardPage* CEncodeWizard::createPage(const wxString& key, bool first, int proportion,
                                                             const wxString& helpId, const wxString& title,
                                                             const wxString& description, const wxString& icon) {
    CEncodeWizardPage* page = first ? new CFirstWizardPage(this, key, helpId) : new CEncodeWizardPage(this, key, helpId);
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(page, key);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    if (panel) {
        // Searched within this panel and not the wizard, where the same names occur on other
        // pages.
        if (auto* label = xrcChild<wxStaticText>(panel, "FirstTextLabel")) label->SetLabel(title);
        if (auto* label = xrcChild<wxStaticText>(panel, "SecondTextLabel")) label->SetLabel(description);
        if (auto* picture = xrcChild<wxStaticBitmap>(panel, "TopLeftIcon")) {
            if (const wxBitmap* bitmap = skinBitmap(icon)) picture->SetBitmap(*bitmap);
        }
        page->GetSizer()->Add(panel, proportion, wxEXPAND);
    }
    // The sizer of the page area lets the wizard be sized for its pages.
    GetPageAreaSizer()->Add(page, 0, wxEXPAND);
    m_pages.push_back(page);
    return page;
}

// Answers the first match. The profile pages share the key kProfilePage, one page per format, so a
// particular one has to come from getProfilePage.
CEncodeWizard::CEncodeWizardPage* CEncodeWizard::findPage(const wxString& key) const {
    for (CEncodeWizardPage* page : m_pages) {
        if (page->getKey() == key) return page;
    }
    return nullptr;
}

CEncodeWizard::CEncodeWizardPage* CEncodeWizard::getProfilePage(const profile::IMediaFormat* format) const {
    const auto found = m_profilePages.find(format);
    return found == m_profilePages.end() ? nullptr : found->second;
}

std::vector<CEncodeWizard::CProfileFormatSelectionPanel*> CEncodeWizard::getProfilePanels(
    const profile::IMediaFormat* format) const {
    const auto found = m_profilePanels.find(format);
    return found == m_profilePanels.end() ? std::vector<CProfileFormatSelectionPanel*>() : found->second;
}

// The extension is derived from the profile, so both change together here. Setting the profile
// elsewhere would leave the old extension behind; null clears both.
void CEncodeWizard::setSelectedProfile(const peru::P<profile::IProfile>& profile) {
    m_pSelectedProfile = profile;
    m_sSelectedExtension = profile ? fromUtf8(profile->getExtension()) : wxString();
}

// Adds one choice per format, then the disc choice, and checks the one remembered from last time.
// formats receives the formats in the same order, for buildPages to make their profile pages.
void CEncodeWizard::buildFormatPanels(CEncodeWizardPage* page, std::vector<peru::P<profile::IMediaFormat>>& formats) {
    auto* container = new wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    // Set, so that the choices and the texts they paint share one colour.
    container->SetBackgroundColour(container->GetBackgroundColour());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    container->SetSizer(sizer);
    page->GetSizer()->Add(container, 0, wxEXPAND);

    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    const wxString last = services->getLastSelectedFormat();
    bool matched = false;
    if (auto* all = peru::tryCast<profile::IMediaFormats>(services->getEncodingProfiles())) {
        for (int i = 0; i < all->getFormatCount(); ++i) {
            peru::P<profile::IMediaFormat> format = all->getFormat(i);
            if (!format) continue;
            auto* panel = new CProfileFormatSelectionPanel(
                container, fromUtf8(format->getTextId()), localizedOrDefault(format->getTextId(), format->getText()),
                localizedOrDefault(format->getDescriptionTextId(), format->getDescriptionText()), format, nullptr);
            sizer->Add(panel, 0, wxLEFT | wxRIGHT, 10);
            m_formatPanels.push_back(panel);
            formats.push_back(format);
            // The stored key is the format's text id. Only the first match is checked, even if two
            // formats share an id.
            if (!matched && panel->getKey() == last) {
                matched = true;
                panel->setChecked(true);
                m_pSelectedFormat = format;
                // A provisional profile, so that one is set before the profile page is reached.
                // onPageChanging replaces it with the one checked there.
                if (format->getProfileCount() > 0 && !m_pSelectedProfile) setSelectedProfile(format->getProfile(0));
            }
        }
    }
    // Neither format nor profile: this null format is what the rest of the wizard reads as the
    // disc choice.
    auto* disc = new CProfileFormatSelectionPanel(container, kDiscChoice, m_texts[kDiscChoice],
                                                  m_texts[wxString(kDiscChoice) + ".description"], nullptr, nullptr);
    sizer->Add(disc, 0, wxLEFT | wxRIGHT, 10);
    m_formatPanels.push_back(disc);
    if (!matched && last == kDiscChoice) {
        matched = true;
        disc->setChecked(true);
        m_pSelectedFormat = nullptr;
    }
    // Nothing was remembered, or the remembered format is gone. The list cannot be empty here
    // because the disc choice was just added.
    if (!matched) {
        CProfileFormatSelectionPanel* first = m_formatPanels.front();
        first->setChecked(true);
        m_pSelectedFormat = first->getFormat();
    }
}

// Aspect 1 is 16:9 and 2 is 4:3. One video entry with an aspect for the project's ratio is enough;
// with another ratio value no profile is usable.
bool CEncodeWizard::isProfileUsable(const profile::IProfile* profile) const {
    if (!profile) return false;
    const int aspect = CRivazAdozezApp::getInstance()->getAspectRatio();
    for (int i = 0; i < profile->getVideoCount(); ++i) {
        peru::P<profile::IVideo> video = profile->getVideo(i);
        if (!video) continue;
        if (aspect == 1 && video->getAspect169()) return true;
        if (aspect == 2 && video->getAspect43()) return true;
    }
    return false;
}

bool CEncodeWizard::hasUsableProfile(const profile::IMediaFormat* format) const {
    // The loop condition also covers a null format, which has no usable profile.
    for (int i = 0; format && i < format->getProfileCount(); ++i) {
        if (isProfileUsable(format->getProfile(i).get())) return true;
    }
    return false;
}

// Profiles that do not fit the project's aspect ratio get no choice. If none fits, the container
// stays empty and onPageChanging keeps the user from going on.
wxPanel* CEncodeWizard::buildProfilePanels(CEncodeWizardPage* page, const peru::P<profile::IMediaFormat>& format) {
    auto* container = new wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    // Set, so that the choices and the texts they paint share one colour.
    container->SetBackgroundColour(container->GetBackgroundColour());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    container->SetSizer(sizer);
    const wxString last = CRivazAdozezApp::getInstance()->getLastSelectedProfile();
    std::vector<CProfileFormatSelectionPanel*> panels;
    if (hasUsableProfile(format.get())) {
        bool matched = false;
        for (int i = 0; i < format->getProfileCount(); ++i) {
            peru::P<profile::IProfile> profile = format->getProfile(i);
            if (!isProfileUsable(profile.get())) continue;
            // The format goes along with the profile, because onProfilePanelSelected finds the
            // list of sibling choices through it.
            auto* panel = new CProfileFormatSelectionPanel(
                container, fromUtf8(profile->getTextId()), localizedOrDefault(profile->getTextId(), profile->getText()),
                localizedOrDefault(profile->getDescriptionTextId(), profile->getDescriptionText()), format, profile);
            sizer->Add(panel, 0, wxLEFT | wxRIGHT, 10);
            if (!matched && panel->getKey() == last) {
                matched = true;
                panel->setChecked(true);
            }
            panels.push_back(panel);
        }
        // A remembered profile may belong to another format or be unusable now, so a list with
        // choices still starts with one checked.
        if (!matched && !panels.empty()) panels.front()->setChecked(true);
    }
    // Stored for an empty list too, so the format has an entry in either case.
    m_profilePanels[format.get()] = panels;
    return container;
}

void CEncodeWizard::buildPages() {
    // A second run keeps the pages and what was entered on them.
    if (m_pFirstPage) return;
    m_texts = getTexts();

    // The cast holds because createPage makes a CFirstWizardPage when its second argument is true.
    m_pFirstPage = static_cast<CFirstWizardPage*>(createPage(kFormatPage, true, 0,
                                                             "med_CSlideshowEncodeWizard_SelectFormat",
                                                             m_texts["targetformat"],
                                                             m_texts["targetformat.description"],
                                                             "32x32_select_target_format.png"));
    std::vector<peru::P<profile::IMediaFormat>> formats;
    buildFormatPanels(m_pFirstPage, formats);

    // Made before the profile pages, which link to it. Its own Back link is set in onPageChanging,
    // since it depends on the page the user came from.
    m_pQualityPage = createPage(kQualityPage, false, 1, "med_CSlideshowEncodeWizard_SelectQuality",
                                m_texts["filesize"], m_texts["filesize.description"], "32x32_select_filesize.png");

    for (const peru::P<profile::IMediaFormat>& format : formats) {
        CEncodeWizardPage* page = createPage(kProfilePage, false, 0, "med_CSlideshowEncodeWizard_SelectProfile",
                                             m_texts["targetprofile"], m_texts["targetprofile.description"],
                                             "32x32_select_filesize.png");
        // The spacers above and below keep the choices in the vertical middle of the page.
        page->GetSizer()->AddStretchSpacer(1);
        page->GetSizer()->Add(buildProfilePanels(page, format), 0, wxEXPAND);
        page->GetSizer()->AddStretchSpacer(1);
        page->setPrev(m_pFirstPage);
        page->setNext(m_pQualityPage);
        // The format's address is the key that selecting it sets on the first page, so both sides
        // must use the same cast.
        m_pFirstPage->setNextPage(reinterpret_cast<intptr_t>(format.get()), page);
        m_profilePages[format.get()] = page;
    }

    CEncodeWizardPage* filePage = createPage(kFilePage, false, 1, "med_CSlideshowEncodeWizard_TargetFile",
                                             m_texts["targetfile"], m_texts["targetfile.description"],
                                             "32x32_choose_output_filename.png");

    CEncodeWizardPage* normPage = createPage(kNormPage, false, 1, "med_CEncodeWizardSelectNorm",
                                             m_texts["reelforgeselectnorm"],
                                             m_texts["reelforgeselectnorm.description"], "32x32_select_burner.png");
    // Has to follow the making of the norm page, whose radio buttons and check box it looks up by
    // name.
    showProjectNorm();
    m_pFirstPage->setNextPage(kDiscChoiceKey, normPage);
    normPage->setPrev(m_pFirstPage);

    CEncodeWizardPage* burnerPage = createPage(kBurnerPage, false, 1, "med_CSlideshowEncodeWizard_SelectBurner",
                                               m_texts["targetburner"], m_texts["targetburner.description"],
                                               "32x32_select_burner.png");
    // Wrapped at 400 pixels so that the long hints do not widen the wizard.
    if (auto* label = xrcChild<wxStaticText>(this, "PleaseInsertLabel")) label->Wrap(400);
    if (auto* label = xrcChild<wxStaticText>(this, "NonEmptyLabel")) label->Wrap(400);

    CEncodeWizardPage* discTitlePage = createPage(kDiscTitlePage, false, 1, "med_CEncodeWizardSelectDiscTitle",
                                                  m_texts["disctitle"], m_texts["disctitle.description"],
                                                  "32x32_select_burner.png");

    // The disc path. The title page gets no next page, which makes it the last one and gives it
    // the Finish button.
    normPage->setNext(burnerPage);
    burnerPage->setPrev(normPage);
    burnerPage->setNext(discTitlePage);
    discTitlePage->setPrev(burnerPage);

    // Without this panel m_pDiscAnimation stays null, and checkDrive then returns at once.
    if (auto* panel = xrcChild<wxWindow>(this, "SelectBurnerAnimationPanel")) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        panel->SetSizer(sizer);
        m_pDiscAnimation = new graphics::components::CAnimationControl(panel);
        m_pDiscAnimation->setRepeat(false);
        sizer->Add(m_pDiscAnimation, 1, wxEXPAND);
    }

    // buildFormatPanels preselected a choice without any event, so the first page is told here
    // which way it leads.
    m_pFirstPage->setSelectedKey(m_pSelectedFormat ? reinterpret_cast<intptr_t>(m_pSelectedFormat.get())
                                                   : kDiscChoiceKey);

    // The file path ends here: the file page has no next page, and onPageChanging takes that as
    // the sign to check the file.
    m_pQualityPage->setNext(filePage);
    filePage->setPrev(m_pQualityPage);

    if (auto* panel = xrcChild<wxWindow>(this, "QualityPanel")) {
        m_pQualityGauge = new graphics::components::CQualityControlGauge(panel, wxColour(200, 0, 0, 255),
                                                                         wxColour(0, 230, 0, 255));
        if (!panel->GetSizer()) panel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
        panel->GetSizer()->Add(m_pQualityGauge, 1, wxEXPAND | wxALL, 5);
    }
}

bool CEncodeWizard::run() {
    buildPages();
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    auto* slider = xrcChild<wxSlider>(this, "QualitySlider");
    // Set before the wizard starts, so that the first size estimate already uses the remembered
    // quality.
    if (slider) slider->SetValue(services->getLastQualitySliderPosition());
    wxWizardPage* start = m_pFirstPage;
    const auto& next = m_pFirstPage->getNextPages();
    // With no format loaded only the disc path remains and the choice is skipped. The page started
    // on loses its Back link, or Back would lead to the skipped page.
    if (next.size() == 1) {
        start = next.begin()->second;
        if (auto* page = dynamic_cast<CEncodeWizardPage*>(start)) page->setPrev(nullptr);
    }
    const bool finished = RunWizard(start);
    // Cancelled on the burner page: no more polling while the wizard waits to go.
    stopDriveTimer();
    // Stored only when the wizard was finished; cancelling keeps the earlier position.
    if (finished && slider) services->setLastQualitySliderPosition(slider->GetValue());
    return finished;
}

// --- getters ---

peru::P<profile::IVideoAspect> CEncodeWizard::getVideoAspect() {
    // No profile is selected on the disc path, so the answer there is null. The first video entry
    // of the profile is the one used.
    if (!m_pSelectedProfile || m_pSelectedProfile->getVideoCount() < 1) return nullptr;
    peru::P<profile::IVideo> video = m_pSelectedProfile->getVideo(0);
    if (!video) return nullptr;
    switch (CRivazAdozezApp::getInstance()->getAspectRatio()) {
        case 1:
            return video->getAspect169();
        case 2:
            return video->getAspect43();
        default:
            return nullptr;
    }
}

// Made anew for each call, so it follows the profile, norm, aspect and still time as they are now.
// Norm 1 is PAL with 25 frames in 1 second, 2 is NTSC with 2997 in 100; another norm passes -1 for
// both.
peru::P<CBitrateCalculator> CEncodeWizard::createBitrateCalculator() {
    int seconds = -1, frames = -1;
    switch (CRivazAdozezApp::getInstance()->getTvNorm()) {
        case 1:
            seconds = 1;
            frames = 25;
            break;
        case 2:
            seconds = 100;
            frames = 2997;
            break;
        default:
            break;
    }
    // A null audio entry is passed on when no profile is selected.
    peru::P<profile::IAudio> audio = m_pSelectedProfile ? m_pSelectedProfile->getAudio(0) : nullptr;
    const auto calculator = peru::makeObject<CBitrateCalculator>(getVideoAspect(), audio, m_dDuration, seconds, frames);
    calculator->setStillTime(m_still);
    return calculator;
}

double CEncodeWizard::estimateFileSize(double quality) {
    // Without an aspect entry there is nothing to estimate.
    if (!getVideoAspect()) return -1.0;
    peru::P<CBitrateCalculator> calculator = createBitrateCalculator();
    const double minimum = calculator->getMinimumSize();
    // The slider runs straight between the two limits: with a minimum of 100 MB and a maximum of
    // 500, a quality of 0.25 asks for 200.
    return minimum + (calculator->getMaximumSize() - minimum) * quality;
}

// Cube root above one half and a straight line below it. The two meet at 0.5, so the gauge does
// not jump. With a maximum of 100, a quality of 0.25 gives 39, 0.5 gives 79 and 1.0 gives 100.
int CEncodeWizard::gaugeValue(double quality, int maximum) {
    const double value = quality > 0.5 ? maximum * std::cbrt(quality) : maximum * std::cbrt(0.5) * 2 * quality;
    return static_cast<int>(value);
}

void CEncodeWizard::updateSizeEstimate() {
    auto* slider = xrcChild<wxSlider>(this, "QualitySlider");
    const double quality = slider ? slider->GetValue() / 100.0 : 0.0;
    // Stays empty without a video aspect, so no size is claimed; the gauge still follows the
    // slider.
    wxString label;
    if (getVideoAspect()) {
        label = text("med.CEncodeWizard.filesizelabel", "Resulting filesize: %SIZEMB% mb");
        // The file the encoders make of that target, not the target itself.
        const double target = estimateFileSize(quality);
        // Negative when calculate finds no bit rates for the target; the label then falls back to
        // the target.
        const double produced = createBitrateCalculator()->getProducedSize(target);
        label.Replace("%SIZEMB%", wxString::Format("%2.2f", produced >= 0 ? produced : target));
    }
    if (m_pQualityGauge) m_pQualityGauge->setValue(gaugeValue(quality, m_pQualityGauge->getMaximum()));
    if (auto* size = xrcChild<wxStaticText>(this, "SizeLabel")) {
        size->SetLabel(label);
        // The number's width changes with the size, so the label's surroundings are laid out
        // again.
        if (size->GetParent()) size->GetParent()->Layout();
    }
}

// Calculates from the target size, not from the produced size shown in the label. Null means that
// the quality cannot be encoded, and onPageChanging keeps the user on the quality page for it.
peru::P<CBitrateCalculatorResult> CEncodeWizard::getBitrateResult() {
    peru::P<profile::IVideoAspect> aspect = getVideoAspect();
    if (!aspect || !m_pSelectedProfile) return nullptr;
    auto* slider = xrcChild<wxSlider>(this, "QualitySlider");
    const double quality = slider ? slider->GetValue() / 100.0 : 0.0;
    return createBitrateCalculator()->calculate(estimateFileSize(quality), aspect, m_pSelectedProfile->getAudio(0));
}

wxString CEncodeWizard::getFileName() {
    auto* edit = xrcChild<wxTextCtrl>(this, "FileEdit");
    wxFileName file(edit ? edit->GetValue() : wxString());
    const wxString extension = m_pSelectedProfile ? fromUtf8(m_pSelectedProfile->getExtension()) : wxString();
    // The extension is added, not exchanged, so a name with a dot in it survives: with "mp4",
    // "trip.v2" becomes "trip.v2.mp4" and "trip.mp4" stays.
    if (file.GetExt() != extension) return file.GetFullPath() + "." + extension;
    return file.GetFullPath();
}

// The list is filled in the handler's order, so the position is also the drive's number. -1 means
// that nothing is selected or that there is no list.
int CEncodeWizard::getDriveIndex() {
    auto* combo = xrcChild<wxComboBox>(this, "DriveCombo");
    return combo ? combo->GetSelection() : -1;
}

// -1 stands for the automatic speed. The first list entry carries that value itself, and a missing
// list or selection gives the same.
double CEncodeWizard::getWriteSpeed() {
    auto* combo = xrcChild<wxComboBox>(this, "SpeedCombo");
    if (!combo || combo->GetSelection() < 0) return -1;
    auto* data = dynamic_cast<CSpeedComboClientData*>(combo->GetClientObject(combo->GetSelection()));
    return data ? data->getSpeed() : -1;
}

wxString CEncodeWizard::getDiscTitle() {
    auto* edit = xrcChild<wxTextCtrl>(this, "DisclabelEdit");
    return edit ? edit->GetValue() : wxString();
}

wxString CEncodeWizard::getNamedDiscTitle() {
    return m_sProjectName.empty() ? getText("reelforgedefaultdisctitle") : m_sProjectName;
}

// The title stored with the project comes first, then the project's name, then the default title.
wxString CEncodeWizard::getProposedDiscTitle() {
    return m_sProjectDiscTitle.empty() ? getNamedDiscTitle() : m_sProjectDiscTitle;
}

// An empty answer means that there is nothing worth storing. In a project named "Rome" the title
// "Rome" gives an empty text, while "Our trip" is kept.
wxString CEncodeWizard::getDiscTitleToKeep() {
    const wxString title = getDiscTitle();
    // The name's own proposal follows the name: a project saved under another name proposes that.
    if (title.Strip(wxString::both).empty() || title == getNamedDiscTitle()) return wxString();
    return title;
}

// The norm page decides once it exists; before that the project's norm is answered. The codes are
// the project's own, 1 for PAL and 2 for NTSC.
int CEncodeWizard::getTvNorm() {
    auto* ntsc = xrcChild<wxRadioButton>(this, "NtscRadio");
    if (!ntsc) return CRivazAdozezApp::getInstance()->getTvNorm();
    return ntsc->GetValue() ? 2 : 1;
}

bool CEncodeWizard::isAddMenuChecked() {
    auto* box = xrcChild<wxCheckBox>(this, "AddMenuCheckbox");
    return box && box->GetValue();
}

// --- drives ---

void CEncodeWizard::checkDrive() {
    // Runs on timer ticks, on arrival at the burner page and after a target was chosen. Without
    // the animation or the drive list there is nothing to show.
    if (!m_pDiscAnimation) return;
    if (!xrcChild<wxComboBox>(this, "DriveCombo")) return;
    const int drive = getDriveIndex();
    showDriveHints(drive);
    // State 2 is the one the wizard goes on with; 0 and 1 have pictures of their own. Another
    // state leaves name null and so clears the animation.
    const int state = checkDisc(drive);
    const char* name = nullptr;
    switch (state) {
        case 0:
            name = "insert_disc.anm";
            break;
        case 1:
            name = "burnfailed.anm";
            break;
        case 2:
            name = "burndone.anm";
            break;
        default:
            break;
    }
    peru::P<graphics::components::CAnimation> animation =
        name ? CSkinManager::getInstance()->getAnimation(name, 100) : nullptr;
    // While the same animation object and drive come back, nothing is touched. Otherwise each tick
    // would restart the animation and reset the chosen speed to automatic.
    if (animation.get() != m_pDiscAnimation->getAnimation().get() || drive != m_nLastCheckedDrive) {
        m_pDiscAnimation->setAnimation(animation);
        m_pDiscAnimation->start();
        refreshWriteSpeeds(drive);
        m_nLastCheckedDrive = drive;
    }
}

void CEncodeWizard::refreshWriteSpeeds(int drive) {
    auto* combo = xrcChild<wxComboBox>(this, "SpeedCombo");
    if (!combo) return;
    // The list owns the client data added to it, so Clear also deletes the speed objects of the
    // previous drive.
    combo->Clear();
    combo->Append(text("med.CEncodeWizard.automaticspeed", "automatic"), new CSpeedComboClientData(-1));
    combo->SetSelection(0);
    peru::P<IKilnHandler> handler = kilnHandler();
    if (handler) {
        for (double speed : handler->getWriteSpeeds(drive))
            combo->Append(wxString::Format("%2.1fx", speed), new CSpeedComboClientData(speed));
    }
    // Needs a real speed beside the automatic entry and a disc that can be used; otherwise
    // automatic is the only choice and the list is disabled.
    combo->Enable(combo->GetCount() >= 2 && checkDisc(drive) == 2);
}

void CEncodeWizard::stopDriveTimer() {
    if (m_pDriveTimer && m_pDriveTimer->IsRunning()) m_pDriveTimer->Stop();
}

// Takes the folder of the default file and the project's name: "/films/show.mp4" in a project
// named "Rome" gives "/films/Rome.iso". Without a project name the default file's own name stays.
wxString CEncodeWizard::getDefaultImageFile() {
    wxFileName file(getDefaultFileName());
    if (!m_sProjectName.empty()) file.SetName(m_sProjectName);
    file.SetExt("iso");
    return file.GetFullPath();
}

// Empty means that no target was chosen for this drive in this wizard, which checkDisc and
// onPageChanging rely on.
wxString CEncodeWizard::getDriveTarget(int drive) const {
    const auto found = m_driveTargets.find(drive);
    return found != m_driveTargets.end() ? found->second : wxString();
}

// False only when the user cancels the choice; a burner needs no target and answers true at once.
// An answer of true does not mean that the drive is ready, which checkDisc decides.
bool CEncodeWizard::chooseDriveTarget(int drive) {
    peru::P<IKilnHandler> handler = kilnHandler();
    // No handler counts as a burner, so the branches that need a target, and the handler call
    // after them, are reached only with a handler.
    const int kind = handler ? handler->getDriveKind(drive) : ZORV_DRIVE_BURNER;
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    const wxString earlier = getDriveTarget(drive);
    wxString target;
    if (kind == ZORV_DRIVE_IMAGE_FILE) {
        // Starts from the earlier choice. After a No to overwriting it becomes the name just
        // refused, so the user can alter it instead of starting over.
        wxFileName proposal(earlier.empty() ? getDefaultImageFile() : earlier);
        for (;;) {
            wxString chosen;
            if (!services->selectSaveFile(
                    this, text("med.CEncodeWizard.SaveImage.title", "Please select the image file for the DVD."),
                    proposal.GetFullName(), proposal.GetPath(wxPATH_GET_VOLUME),
                    text("med.CEncodeWizard.SaveImage.filter", "DVD image (*.iso)|*.iso"), chosen, false))
                return false;
            wxFileName file(chosen);
            // Only a missing extension is added: "Rome" becomes "Rome.iso", while "Rome.img" stays
            // as typed.
            if (file.GetExt().empty()) file.SetExt("iso");
            // Asked here rather than by the dialog, so that every way of
            // answering it asks; No goes back to the choice as a save dialog does.
            if (!file.FileExists() ||
                showMessage("med.CEncodeWizard.FileExists.Title", "Overwrite file",
                            "med.CEncodeWizard.FileExists.Message",
                            "The file you have entered already exists. Do you want to overwrite it?",
                            wxYES_NO | wxICON_QUESTION) == wxID_YES) {
                target = file.GetFullPath();
                break;
            }
            proposal = file;
        }
    } else if (kind == ZORV_DRIVE_FOLDER) {
        // Opens at the earlier folder, or where encoded files go by default.
        wxString start = earlier.empty() ? wxFileName(getDefaultFileName()).GetPath(wxPATH_GET_VOLUME) : earlier;
        for (;;) {
            if (!services->selectFolder(
                    this, text("med.CEncodeWizard.SelectFolder.title", "Please select the folder for the DVD's files."),
                    start, target))
                return false;
            // No goes back to the choice, as for an image file.
            if (confirmFolderReplaced(target)) break;
            // The dialog opens again at the folder that was refused.
            start = target;
        }
    } else {
        return true;
    }
    // A target the library refuses leaves the drive without a disc, which
    // the disc check then reports.
    if (handler->setDriveTarget(drive, target, ZORV_SINGLE_LAYER_DVD_BYTES)) m_driveTargets[drive] = target;
    // Shows the new state now instead of at the next tick.
    checkDrive();
    return true;
}

bool CEncodeWizard::confirmFolderReplaced(const wxString& folder) {
    // DirName takes the last part of the path as a folder too, so VIDEO_TS is looked for inside
    // it. A folder with other contents but no VIDEO_TS is accepted without a question.
    wxFileName videoTs = wxFileName::DirName(folder);
    videoTs.AppendDir("VIDEO_TS");
    if (!wxFileName::Exists(videoTs.GetPath())) return true;
    return showMessage("med.CEncodeWizard.FolderExists.Title", "Replace DVD folder",
                       "med.CEncodeWizard.FolderExists.Message",
                       "The folder \"%DIRECTORY%\" already holds a DVD's VIDEO_TS folder. Do you want to replace it?",
                       wxYES_NO | wxICON_QUESTION, folder) == wxID_YES;
}

// Answers the handler's state, or 0, the missing disc, where it cannot or should not be asked.
int CEncodeWizard::checkDisc(int drive) {
    peru::P<IKilnHandler> handler = kilnHandler();
    if (!handler) return 0;
    // The library keeps an earlier run's target: that is no disc of this run.
    if (handler->getDriveKind(drive) != ZORV_DRIVE_BURNER && getDriveTarget(drive).empty()) return 0;
    return handler->checkDisc(drive);
}

// --- TV norm ---

int CEncodeWizard::userCallingCode() {
    // The user's telephone locale, whatever the process's own categories.
    locale_t telephone = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(0));
    // The locale named by the environment may not be installed. The 0 answered then matches no
    // listed code and so leads to PAL.
    if (telephone == static_cast<locale_t>(0)) return 0;
    const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, telephone);
    int code = 0;
    if (prefix && *prefix) {
        char* end = nullptr;
        const long value = std::strtol(prefix, &end, 10);
        // The whole text must be a number: "81" gives 81, while "81x" stops early and leaves 0.
        // The upper limit keeps the value well within an int.
        if (end && *end == '\0' && value > 0 && value < 100000) code = static_cast<int>(value);
    }
    // prefix points into the locale's data, so the locale is freed only after the number has been
    // read.
    freelocale(telephone);
    return code;
}

bool CEncodeWizard::isNtscCallingCode(int code) {
    for (int ntsc : kNtscCallingCodes) {
        if (ntsc == code) return true;
    }
    return false;
}

int CEncodeWizard::countryTvNorm() { return isNtscCallingCode(userCallingCode()) ? 2 : 1; }

// Sets the radio buttons to the norm of the user's country, whatever the project says. Called when
// the default box is ticked or starts out ticked.
void CEncodeWizard::applyDefaultNorm() {
    const bool ntsc = countryTvNorm() == 2;
    auto* pal = xrcChild<wxRadioButton>(this, "PalRadio");
    auto* ntscRadio = xrcChild<wxRadioButton>(this, "NtscRadio");
    if (ntscRadio) ntscRadio->SetValue(ntsc);
    if (pal) pal->SetValue(!ntsc);
}

void CEncodeWizard::showProjectNorm() {
    const int project = CRivazAdozezApp::getInstance()->getTvNorm();
    // The box starts ticked when the project has no known norm or has the country's own. An NTSC
    // project in a PAL country leaves it clear and checks the NTSC button below.
    const bool country = (project != 1 && project != 2) || project == countryTvNorm();
    if (auto* box = xrcChild<wxCheckBox>(this, "DefaultCheckBox")) box->SetValue(country);
    if (country) {
        applyDefaultNorm();
        return;
    }
    if (auto* ntsc = xrcChild<wxRadioButton>(this, "NtscRadio")) ntsc->SetValue(project == 2);
    if (auto* pal = xrcChild<wxRadioButton>(this, "PalRadio")) pal->SetValue(project == 1);
}

void CEncodeWizard::onUpdateNormRadio(wxUpdateUIEvent& event) {
    auto* box = xrcChild<wxCheckBox>(this, "DefaultCheckBox");
    // While the default box is ticked the norm is not the user's to choose, so both radio buttons
    // are disabled. A missing box leaves them enabled.
    event.Enable(!(box && box->GetValue()));
}

void CEncodeWizard::onDefaultNormClicked(wxCommandEvent& event) {
    // Clearing the box changes no norm; it only frees the radio buttons, which start from the
    // default.
    if (event.IsChecked()) applyDefaultNorm();
}

// --- events ---

void CEncodeWizard::onQualityScroll(wxScrollEvent&) { updateSizeEstimate(); }

void CEncodeWizard::onSelectFile(wxCommandEvent&) {
    auto* edit = xrcChild<wxTextCtrl>(this, "FileEdit");
    if (!edit || !m_pSelectedProfile) return;
    wxString folder;
    wxFileName current(edit->GetValue());
    // The dialog opens in the folder already typed. With an empty or unusable entry the folder
    // stays empty.
    if (!edit->GetValue().empty() && current.IsOk()) folder = current.GetPath(wxPATH_GET_VOLUME);
    const wxString extension = fromUtf8(m_pSelectedProfile->getExtension());
    const wxString formatText = m_pSelectedFormat ? fromUtf8(m_pSelectedFormat->getText()) : wxString();
    // For the extension "mp4" the filter ends in "(*.mp4)|*.mp4", after the format's name.
    const wxString filter = wxString::Format("%s (*.%s)|*.%s", formatText, extension, extension);
    const wxString proposed = wxFileName(getDefaultFileName()).GetFullName();
    wxString chosen;
    if (!CRivazAdozezApp::getInstance()->selectSaveFile(
            this, text("med.CEncodeWizard.SaveFile.title", "Please select a target file."), proposed, folder, filter,
            chosen))
        return;
    wxFileName file(chosen);
    // Here the extension is exchanged, unlike in getFileName: "trip.avi" chosen for an mp4 profile
    // becomes "trip.mp4".
    file.SetExt(extension);
    edit->SetValue(file.GetFullPath());
}

void CEncodeWizard::onOpenDrive(wxCommandEvent&) {
    if (peru::P<IKilnHandler> handler = kilnHandler()) handler->openTray(getDriveIndex());
}

void CEncodeWizard::showDriveHints(int drive) {
    peru::P<IKilnHandler> handler = kilnHandler();
    const int kind = handler ? handler->getDriveKind(drive) : ZORV_DRIVE_BURNER;
    // checkDrive calls this on timer ticks, so an unchanged kind ends here, without new labels or
    // another layout.
    if (kind == m_nHintedDriveKind) return;
    m_nHintedDriveKind = kind;
    // An image file or a folder has no tray to open and no disc that could hold data already.
    if (auto* button = xrcChild<wxButton>(this, "OpenDriveButton")) button->Enable(kind == ZORV_DRIVE_BURNER);
    if (auto* nonEmpty = xrcChild<wxStaticText>(this, "NonEmptyLabel")) nonEmpty->Show(kind == ZORV_DRIVE_BURNER);
    auto* insert = xrcChild<wxStaticText>(this, "PleaseInsertLabel");
    if (!insert) return;
    // The resource's own text is kept before it is first replaced, so that going back to a burner
    // can show it again.
    if (m_sInsertDiscText.empty()) m_sInsertDiscText = insert->GetLabel();
    wxString label = m_sInsertDiscText;
    if (kind == ZORV_DRIVE_IMAGE_FILE) {
        label = text("med.CEncodeWizard.ImageDriveHint",
                     "No disc is needed: the DVD is written into an image file (ISO) that you name, to burn or play later.");
    } else if (kind == ZORV_DRIVE_FOLDER) {
        label = text("med.CEncodeWizard.FolderDriveHint",
                     "No disc is needed: the DVD's VIDEO_TS folder is kept in a folder that you pick.");
    }
    insert->SetLabel(label);
    // A newly set label has lost its line breaks, so it is wrapped again to the width used in
    // buildPages.
    insert->Wrap(400);
    if (wxWindow* page = insert->GetParent()) page->Layout();
}

void CEncodeWizard::onDriveSelected(wxCommandEvent&) {
    // The hints change at once; the drive is read again when the delayed question runs.
    showDriveHints(getDriveIndex());
    // After the list has closed: the question is a dialog of its own.
    CallAfter([this] { chooseDriveTarget(getDriveIndex()); });
}

void CEncodeWizard::onFormatPanelSelected(wxCommandEvent& event) {
    auto* chosen = dynamic_cast<CProfileFormatSelectionPanel*>(event.GetEventObject());
    if (!chosen) return;
    // Checks the chosen panel and clears the others, which the toolkit does not do across these
    // separate groups.
    for (CProfileFormatSelectionPanel* panel : m_formatPanels) panel->setChecked(panel == chosen);
    m_pSelectedFormat = chosen->getFormat();
    // The format's first profile is provisional until the profile page is left. The disc choice
    // and a format without profiles clear the selection, and the extension with it.
    setSelectedProfile(m_pSelectedFormat && m_pSelectedFormat->getProfileCount() > 0 ? m_pSelectedFormat->getProfile(0)
                                                                                      : nullptr);
    // Decides which page Next leads to; without it the wizard would follow the earlier choice.
    if (m_pFirstPage)
        m_pFirstPage->setSelectedKey(m_pSelectedFormat ? reinterpret_cast<intptr_t>(m_pSelectedFormat.get())
                                                       : kDiscChoiceKey);
}

void CEncodeWizard::onProfilePanelSelected(wxCommandEvent& event) {
    auto* chosen = dynamic_cast<CProfileFormatSelectionPanel*>(event.GetEventObject());
    if (!chosen) return;
    m_pSelectedFormat = chosen->getFormat();
    // Only this format's list is changed, so what was checked on the other formats' pages stays.
    for (CProfileFormatSelectionPanel* panel : m_profilePanels[m_pSelectedFormat.get()])
        panel->setChecked(panel == chosen);
    setSelectedProfile(chosen->getProfile());
}

void CEncodeWizard::onTimer(wxTimerEvent&) { checkDrive(); }

void CEncodeWizard::onPageChanged(wxWizardEvent& event) {
    // Stopped on any page change and started again only for the burner page, so drives are not
    // polled behind other pages.
    stopDriveTimer();
    auto* page = dynamic_cast<CEncodeWizardPage*>(event.GetPage());
    if (!page) return;
    const wxString key = page->getKey();
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    if (key == kQualityPage) {
        // The profile may have changed since the last visit, and the size limits with it.
        updateSizeEstimate();
    } else if (key == kFilePage) {
        if (auto* edit = xrcChild<wxTextCtrl>(this, "FileEdit")) {
            if (edit->GetValue().empty()) {
                edit->SetValue(getDefaultFileName());
            } else {
                wxFileName file(edit->GetValue());
                if (file.IsOk() && m_pSelectedProfile) {
                    // A typed name survives a change of format but takes the new extension:
                    // "/films/trip.avi" becomes "/films/trip.mp4" for an mp4 profile.
                    file.SetExt(fromUtf8(m_pSelectedProfile->getExtension()));
                    edit->SetValue(file.GetFullPath());
                }
            }
        }
    } else if (key == kDiscTitlePage) {
        // Filled on the first visit only, so that going back and forth does not overwrite what the
        // user entered.
        if (!m_bDiscTitleProposed) {
            m_bDiscTitleProposed = true;
            if (auto* edit = xrcChild<wxTextCtrl>(this, "DisclabelEdit")) edit->SetValue(getProposedDiscTitle());
            if (auto* box = xrcChild<wxCheckBox>(this, "AddMenuCheckbox"))
                box->SetValue(services->getLastAddMenuState());
        }
    } else if (key == kBurnerPage) {
        if (auto* combo = xrcChild<wxComboBox>(this, "DriveCombo")) {
            peru::P<IKilnHandler> handler = kilnHandler();
            const wxArrayString names = handler ? handler->getDriveNames() : wxArrayString();
            if (combo->GetCount() == 0) {
                for (const wxString& name : names) combo->Append(name);
            }
            // The flag is set only once drives are there, so an empty first visit does not use up
            // the preselection. A later visit keeps the user's pick.
            if (!names.empty() && !m_bDrivePreselected) {
                m_bDrivePreselected = true;
                const int last = services->getLastDriveIndex();
                const int count = static_cast<int>(names.size());
                // A remembered drive may be gone: position 3 with two drives falls back to the
                // first.
                combo->SetSelection(last >= 0 && last < count ? last : 0);
            }
        }
        if (m_pDriveTimer && !m_pDriveTimer->IsRunning()) m_pDriveTimer->Start(kDriveTimerInterval);
        // Shows the drive's state right away instead of after the first interval.
        checkDrive();
    }
}

// Answers the id of the button pressed, so a question is compared with wxID_YES. The directory
// takes the place of %DIRECTORY% in the text, and an error of 0 adds no reason.
int CEncodeWizard::showMessage(const char* titleKey, const char* title, const char* textKey, const char* message,
                               long style, const wxString& directory, int error) {
    wxString body = text(textKey, message);
    body.Replace("%DIRECTORY%", directory);
    // The system's reason, as the engine's errors give theirs.
    if (error != 0) body += "\n" + wxString::FromUTF8(std::strerror(error));
    wxMessageDialog dialog(this, body, text(titleKey, title), style);
    return dialog.ShowModal();
}

// Goes from the name to the disk: valid path, file name present, overwriting agreed, folder
// present or made, folder writable. Each refusal answers false, which keeps the user on the page.
bool CEncodeWizard::checkFile() {
    auto* edit = xrcChild<wxTextCtrl>(this, "FileEdit");
    const wxString typed = edit ? edit->GetValue() : wxString();
    wxFileName file;
    if (!wxutil::sanitizeFilePath(typed, file)) {
        showMessage("med.CEncodeWizard.InvalidFile.Title", "Filename invalid", "med.CEncodeWizard.InvalidFile.Message",
                    "The filename you have entered is invalid. Please set a valid filename.", wxOK | wxICON_ERROR);
        // Puts what sanitizeFilePath left of the path into the field. The page still stays, so
        // that the user sees the changed name before going on.
        if (edit) edit->SetValue(file.GetFullPath());
        return false;
    }
    // A path such as "/films/" names only a folder and has no file name to write to.
    if (!file.IsOk() || file.GetFullName().empty()) {
        showMessage("med.CEncodeWizard.InvalidFile.Title", "Filename invalid", "med.CEncodeWizard.InvalidFile.Message",
                    "The filename you have entered is invalid. Please set a valid filename.", wxOK | wxICON_ERROR);
        return false;
    }
    if (file.FileExists()) {
        if (showMessage("med.CEncodeWizard.FileExists.Title", "Overwrite file", "med.CEncodeWizard.FileExists.Message",
                        "The file you have entered already exists. Do you want to overwrite it?",
                        wxYES_NO | wxICON_QUESTION) != wxID_YES)
            return false;
    }
    const wxString folder = file.GetPath(wxPATH_GET_VOLUME);
    if (!wxFileName::DirExists(folder)) {
        if (showMessage("med.CEncodeWizard.DirNotExist.Title", "Directory does not exist",
                        "med.CEncodeWizard.DirNotExist.Message",
                        "The directory \"%DIRECTORY%\" does not exist. Should it be created?",
                        wxYES_NO | wxICON_QUESTION, folder) != wxID_YES)
            return false;
        bool made = false;
        int error = 0;
        {
            // Keeps the library from reporting the failure itself, since a message with the folder
            // and the reason follows.
            wxLogNull quiet;
            made = wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
            // Read directly after the call, because later calls may change errno.
            error = errno;
        }
        if (!made) {
            showMessage("med.CEncodeWizard.CantCreateDir.Title", "Error creating directory",
                        "med.CEncodeWizard.CantCreateDir.Message", "The directory \"%DIRECTORY%\" cannot be created.",
                        wxOK | wxICON_ERROR, folder, error);
            return false;
        }
    }
    // Whether the folder takes a new file, tried with a file of our own: the
    // user's file stays until the encoder replaces it with a whole new one.
    std::string probe = std::string(folder.utf8_str()) + "/.vistalume-write-XXXXXX";
    // mkstemp replaces the six X in the string and creates a file that did not exist before, so
    // nothing of the user's is opened. It writes into its argument, so probe cannot be const.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        showMessage("med.CEncodeWizard.CantWriteDir.Title", "Cannot write to the folder",
                    "med.CEncodeWizard.CantWriteDir.Message", "No file can be written into the folder \"%DIRECTORY%\".",
                    wxOK | wxICON_ERROR, folder, errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void CEncodeWizard::onPageChanging(wxWizardEvent& event) {
    // Going back is allowed without checks, even from a page whose entries are not valid yet.
    if (!event.GetDirection()) return;
    auto* page = dynamic_cast<CEncodeWizardPage*>(event.GetPage());
    if (!page) return;
    const wxString key = page->getKey();
    if (key == kFormatPage || key == kProfilePage) {
        // Back from the quality page leads to the page left most recently. On the file path the
        // profile page comes after the format page and so replaces it.
        if (m_pQualityPage) m_pQualityPage->setPrev(page);
        bool checked = false;
        // Takes the profile that is really checked in place of the provisional one. On the disc
        // path the format is null and the list is empty, so nothing changes.
        for (CProfileFormatSelectionPanel* panel : m_profilePanels[m_pSelectedFormat.get()]) {
            if (panel->isChecked()) {
                setSelectedProfile(panel->getProfile());
                checked = true;
                break;
            }
        }
        // A format with no usable profile offers nothing to produce.
        if (key == kProfilePage && !checked) event.Veto();
        return;
    }
    if (key == kQualityPage) {
        // The bit rates are tried here, while the user can still move the slider, and are
        // calculated again when asked for later.
        if (!getBitrateResult()) {
            showMessage("med.CEncodeWizard.InvalidQuality.Title", "Quality not possible",
                        "med.CEncodeWizard.InvalidQuality.Message",
                        "The selected quality cannot be produced with this profile. Please choose another quality.",
                        wxOK | wxICON_ERROR);
            event.Veto();
        }
        return;
    }
    if (key == kDiscTitlePage || key == kBurnerPage) {
        // Both pages check the drive: the disc may have been taken out between the burner page and
        // Finish.
        const int drive = getDriveIndex();
        // An image or folder drive picked without a choice of where it writes asks now.
        if (getDriveTarget(drive).empty() && !chooseDriveTarget(drive)) {
            event.Veto();
            return;
        }
        if (checkDisc(drive) == 2) {
            // Only leaving the last page makes this a disc run, so someone who looks at the burner
            // page and goes back to a file format is not affected. The drive is remembered at the
            // same point.
            if (key == kDiscTitlePage) {
                m_bDiscOutput = true;
                CRivazAdozezApp::getInstance()->setLastDriveIndex(drive);
            }
            return;
        }
        // A drive the system refused is no missing disc: the user is told which and why.
        const peru::P<IKilnHandler> handler = kilnHandler();
        // Asked before the general message, because telling the user to insert a disc would not
        // help with a drive that cannot be opened.
        if (const wxString problem = handler ? handler->getDriveProblem(drive) : wxString(); !problem.empty()) {
            wxString body = text("med.CEncodeWizard.DriveRefused.Message", "The drive cannot be used:\n%REASON%");
            body.Replace("%REASON%", problem);
            wxMessageDialog(this, body, text("med.CEncodeWizard.DriveRefused.Title", "Drive not usable"),
                            wxOK | wxICON_ERROR)
                .ShowModal();
            event.Veto();
            return;
        }
        showMessage("med.CEncodeWizard.InvalidDisc.Title", "Disc missing", "med.CEncodeWizard.InvalidDisc.Message",
                    "Please insert an empty CD/DVD disc.", wxOK | wxICON_ERROR);
        event.Veto();
        return;
    }
    // A page without a next page is the last one. The disc title page has returned above, so this
    // is the file page, where Finish must wait for checkFile.
    if (!page->GetNext() && !checkFile()) event.Veto();
}

// Stores folder, format and profile for the next wizard. It relies on m_bDiscOutput, which
// onPageChanging sets before the wizard finishes.
void CEncodeWizard::onFinished(wxWizardEvent&) {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    auto* edit = xrcChild<wxTextCtrl>(this, "FileEdit");
    wxFileName folder(edit ? edit->GetValue() : wxString());
    // Dropping the file name leaves the folder, the only part remembered.
    folder.SetFullName(wxString());
    // A disc run writes no file: the folder of the last file stays, unless
    // the disc went into an image file or a folder of the user's.
    if (!isDiscOutput() && !folder.GetPath().empty()) services->setLastEncodedFileSaveDir(folder);
    if (isDiscOutput()) {
        const wxString target = getDriveTarget(getDriveIndex());
        peru::P<IKilnHandler> handler = kilnHandler();
        if (!target.empty() && handler) {
            const bool image = handler->getDriveKind(getDriveIndex()) == ZORV_DRIVE_IMAGE_FILE;
            // An image file is remembered by the folder around it, "/films/rome.iso" as "/films";
            // a folder target is remembered itself.
            services->setLastEncodedFileSaveDir(wxFileName::DirName(image ? wxFileName(target).GetPath() : target));
        }
    }
    CProfileFormatSelectionPanel* checked = nullptr;
    for (CProfileFormatSelectionPanel* panel : m_formatPanels) {
        if (panel->isChecked()) {
            checked = panel;
            break;
        }
    }
    // The key stored is the one buildFormatPanels compares with when the next wizard is built.
    if (checked) services->setLastSelectedFormat(checked->getKey());
    if (checked && checked->getFormat()) {
        // The profile is taken from the checked format's own list, since other formats' lists have
        // checked choices as well.
        for (CProfileFormatSelectionPanel* panel : m_profilePanels[checked->getFormat().get()]) {
            if (panel->isChecked()) {
                services->setLastSelectedProfile(panel->getKey());
                break;
            }
        }
    } else {
        // The disc choice has no profile, so the remembered one is cleared.
        services->setLastSelectedProfile(wxString());
    }
    stopDriveTimer();
}

void CEncodeWizard::onHelp(wxWizardEvent& event) {
    // The topic was given to the page when it was created, so help follows the page shown.
    if (auto* page = dynamic_cast<CEncodeWizardPage*>(event.GetPage()))
        CRivazAdozezApp::getInstance()->showHelpTopic(page->getHelpId());
}

}  // namespace med
