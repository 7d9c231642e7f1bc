/*
 * Builds and fills an About dialog: the base class lays out empty controls, and CAboutDialog puts
 * in bitmap, texts and notices. Notices go one below the other into a scrolled area, and each is
 * reported to entryAdded, which refreshes the scrollable height. Just before the dialog is shown,
 * a greeting picture is added if today is one of four fixed days. The date comes from a
 * replaceable source shared by all dialogs and guarded by a mutex.
 */
#include "appbase/dialog/AboutDialog.h"

#include <memory>
#include <mutex>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "appbase/dialog/SplashFrame.h"
#include "appbase/wxutil/LocaleManager.h"

namespace common::dialog::wx {

namespace {

// Four greeting banners of 150 x 73 pixels each, red, green, blue, alpha.
const unsigned char kBadgePixels[] = {
#include "GreetingBadges.inc"
};
// Ties the included data to the constants that addGreetingBadge uses for its offsets: 150 * 73 * 4
// is 43800 bytes a banner, 175200 for four. Data of another size stops the build instead of
// causing reads past the array.
static_assert(sizeof kBadgePixels ==
              size_t(CAboutDialog::kBadgeCount) * CAboutDialog::kBadgeWidth * CAboutDialog::kBadgeHeight * 4);

struct SBadgeDay {
    // Months count from 1 here, unlike those of wxDateTime.
    int month, day;
};
// New Year, the start of spring and of summer, Christmas Eve.
constexpr SBadgeDay kBadgeDays[CAboutDialog::kBadgeCount] = {{1, 1}, {3, 20}, {6, 21}, {12, 24}};

// Must be held for each use of installedDateSource, as setDateSource and today do.
std::mutex g_dateGuard;
CAboutDialog::DateSource& installedDateSource() {
    // A local static is constructed on first use, so it is ready even for a call made while other
    // globals are still being set up.
    static CAboutDialog::DateSource source;
    return source;
}

wxDateTime today() {
    CAboutDialog::DateSource source;
    {
        std::lock_guard<std::mutex> lock(g_dateGuard);
        // Copied under the lock and called after it is released, so a source may itself call
        // setDateSource without a deadlock.
        source = installedDateSource();
    }
    // With no source installed, or an empty one set to undo an earlier one, the system clock
    // decides.
    return source ? source() : wxDateTime::Now();
}

}  // namespace

// --- CAboutDialogBase ---

CAboutDialogBase::CAboutDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    // The controls made here belong to their parent windows and the sizers to the window or sizer
    // they are put in, so nothing is deleted by hand.
    auto* main = new wxBoxSizer(wxVERTICAL);

    m_pHeaderBitmap = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    main->Add(m_pHeaderBitmap, 0, wxEXPAND, 5);

    m_pTitlePanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    m_pSmallBitmap = new wxStaticBitmap(m_pTitlePanel, wxID_ANY, wxNullBitmap);
    titleRow->Add(m_pSmallBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    // This spacer and the one after the texts share the spare height equally, which centres the
    // two lines vertically.
    texts->AddStretchSpacer();
    m_pNameText = new wxStaticText(m_pTitlePanel, wxID_ANY, wxString());
    m_pNameText->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    // A negative width means no wrapping. The real width is not known until CAboutDialog has laid
    // out the title panel.
    m_pNameText->Wrap(-1);
    texts->Add(m_pNameText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_pDescriptionText = new wxStaticText(m_pTitlePanel, wxID_ANY, wxString());
    m_pDescriptionText->Wrap(-1);
    texts->Add(m_pDescriptionText, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    texts->AddStretchSpacer();
    titleRow->Add(texts, 1, wxEXPAND | wxALL, 5);
    m_pTitlePanel->SetSizer(titleRow);
    main->Add(m_pTitlePanel, 0, wxEXPAND | wxALL, 5);

    main->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
              wxEXPAND | wxALL, 0);

    m_pNoticeArea = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
    m_pNoticeArea->SetScrollRate(5, 5);
    m_pNoticeSizer = new wxBoxSizer(wxVERTICAL);
    m_pNoticeArea->SetSizer(m_pNoticeSizer);
    // The only entry with proportion 1, so the notices take all the height the other rows leave
    // over.
    main->Add(m_pNoticeArea, 1, wxEXPAND | wxALL, 5);

    main->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0, wxEXPAND, 5);

    auto* buttonPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_pFooterBitmap = new wxStaticBitmap(buttonPanel, wxID_ANY, wxNullBitmap);
    buttonRow->Add(m_pFooterBitmap, 0, wxALL, 5);
    buttonRow->AddStretchSpacer();
    m_pCloseButton = new wxButton(buttonPanel, wxID_ANY, "Close");
    buttonRow->Add(m_pCloseButton, 0, wxALL, 5);
    buttonPanel->SetSizer(buttonRow);
    main->Add(buttonPanel, 0, wxEXPAND, 5);

    SetSizer(main);
    Layout();
    m_pCloseButton->Bind(wxEVT_BUTTON, &CAboutDialogBase::onClose, this);
}

// The arguments must match those of Bind for the handler to be found. The button still exists
// here, since child windows are destroyed later, by the base class destructor.
CAboutDialogBase::~CAboutDialogBase() { m_pCloseButton->Unbind(wxEVT_BUTTON, &CAboutDialogBase::onClose, this); }

// --- CAboutDialog ---

void CAboutDialog::setDateSource(DateSource source) {
    std::lock_guard<std::mutex> lock(g_dateGuard);
    installedDateSource() = std::move(source);
}

void CAboutDialog::getBadgeDay(int index, int& month, int& day) {
    // The index is not checked; it must lie between 0 and kBadgeCount - 1.
    month = kBadgeDays[index].month;
    day = kBadgeDays[index].day;
}

CAboutDialog::CAboutDialog(wxWindow* parent, const wxBitmap& header, const wxString& description,
                           const wxString& productName, const wxString& version)
    : CAboutDialogBase(parent, wxID_ANY, "About", wxDefaultPosition, wxSize(499, 347)) {
    m_pHeaderBitmap->SetBitmap(header);
    // The dialog takes the width of the header picture and keeps its height. Without a valid
    // picture the width stays at 499.
    if (header.IsOk()) SetSize(header.GetWidth(), GetSize().GetHeight());
    m_pSmallBitmap->Hide();
    // Has to run after the resize and the hiding, because the width read next is what both texts
    // are wrapped to.
    Layout();
    const int width = m_pTitlePanel->GetSize().GetWidth();
    m_pDescriptionText->SetLabel(description);
    // Wrap breaks the text the label holds at that moment, so it must follow SetLabel.
    m_pDescriptionText->Wrap(width);
    m_pNameText->SetLabel(wxString::Format("%s, v%s", productName, version));
    m_pNameText->Wrap(width);
    m_pTitlePanel->Layout();
    SetTitle(peru::localizeToWx("common.dialog.wx.about.title", "About"));
    m_pCloseButton->SetLabel(peru::localizeToWx("common.dialog.wx.close", "Close"));
    addHyperlink(kMakerName, kMakerAddress);
    addToolkitLink();
}

void CAboutDialog::entryAdded(wxWindow* entry) {
    // The entry must already be in the notice sizer: this layout gives it the position that is
    // read next.
    m_pNoticeArea->Layout();
    const wxRect bounds = entry->GetRect();
    // GetBottom is the last row inside the rectangle, hence the 1: an entry at 20 with height 30
    // has its bottom at 49 and gives 50.
    m_nContentHeight = bounds.GetBottom() + 1;
    m_pNoticeArea->SetVirtualSize(m_pNoticeArea->GetVirtualSize().GetWidth() - kNoticeMargin, m_nContentHeight);
}

void CAboutDialog::addText(const wxString& text) {
    auto* label = new wxStaticText(m_pNoticeArea, wxID_ANY, text);
    // Wrapped before it is added, so that the sizer reserves the height of the broken lines.
    label->Wrap(m_pNoticeArea->GetSize().GetWidth() - kNoticeMargin);
    m_pNoticeSizer->Add(label, 0, wxEXPAND | wxALL, 5);
    entryAdded(label);
}

void CAboutDialog::addHyperlink(const wxString& label, const wxString& address) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(m_pNoticeArea, wxID_ANY, label), 0, wxEXPAND, 0);
    auto* link = new wxHyperlinkCtrl(m_pNoticeArea, wxID_ANY, address, address, wxDefaultPosition, wxDefaultSize,
                                     wxHL_DEFAULT_STYLE);
    box->Add(link, 0, 0, 0);
    m_pNoticeSizer->Add(box, 0, wxEXPAND | wxALL, 5);
    // The link is the lower of the two controls, so its bottom edge is that of the whole entry.
    entryAdded(link);
}

void CAboutDialog::addLogo(const wxBitmap& bitmap) {
    if (!bitmap.IsOk()) return;
    // wxBitmap copies share counted data, so the caller may destroy its own bitmap straight away,
    // as addGreetingBadge does.
    auto* logo = new wxStaticBitmap(m_pNoticeArea, wxID_ANY, wxBitmap(bitmap));
    m_pNoticeSizer->Add(logo, 0, wxEXPAND | wxALL, 5);
    entryAdded(logo);
}

void CAboutDialog::addToolkitLink() { addHyperlink("wxWidgets", kToolkitAddress); }

void CAboutDialog::addLibraryNotice(const wxString& productName) {
    wxString text = peru::localizeToWx(
        "common.dialog.wx.CAboutDialog.AboutFfmpeg",
        "%APPNAME% uses libraries of the FFmpeg project (FFmpeg developers, 2000-2022) to read and write audio and "
        "video. These libraries are free software, covered by the GNU Lesser General Public License version 2.1; "
        "you find the text of the licence in the installation directory.");
    // Replaced after the lookup, so a translation has to keep the placeholder for the product name
    // to appear.
    text.Replace("%APPNAME%", productName);
    addText(text);
    addHyperlink("ffmpeg", kLibraryAddress);
}

void CAboutDialog::addGreetingBadge() {
    // Asked once, so that month and day belong to the same moment even around midnight.
    const wxDateTime now = today();
    // wxDateTime counts January as 0 while the table counts it as 1.
    const int month = static_cast<int>(now.GetMonth()) + 1;
    const int day = now.GetDay();
    for (int i = 0; i < kBadgeCount; ++i) {
        if (kBadgeDays[i].month != month || kBadgeDays[i].day != day) continue;
        // The banners lie one after the other in table order: June 21 has index 2, so its pixels
        // start at byte 87600.
        const unsigned char* pixels = kBadgePixels + size_t(i) * kBadgeWidth * kBadgeHeight * 4;
        std::unique_ptr<wxBitmap> badge(createBitmapFromRgba(kBadgeWidth, kBadgeHeight, 0, pixels));
        addLogo(*badge);
        return;
    }
}

int CAboutDialog::showModal() {
    Layout();
    // Done here rather than in the constructor, so the badge comes below the notices added in
    // between, and before ShowModal, which returns only when the dialog is closed.
    addGreetingBadge();
    CentreOnParent(wxBOTH);
    return ShowModal();
}

// Ends the loop inside ShowModal, so showModal returns wxID_OK; the dialog object itself lives on.
void CAboutDialog::onClose(wxCommandEvent&) { EndModal(wxID_OK); }

}  // namespace common::dialog::wx
