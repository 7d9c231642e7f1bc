// The shared about box: a header picture, the product name with its version,
// a description, and a scrolling column of notices, links and logos that the
// caller fills before showing it. On a few days of the year a greeting badge
// closes the column.
#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/datetime.h>
#include <wx/dialog.h>

class wxButton;
class wxPanel;
class wxScrolledWindow;
class wxSizer;
class wxStaticBitmap;
class wxStaticText;

namespace common::dialog::wx {

// The fixed layout; the close handler lets the event pass on.
class CAboutDialogBase : public wxDialog {
public:
    CAboutDialogBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "About",
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(499, 347),
                     long style = wxDEFAULT_DIALOG_STYLE);
    ~CAboutDialogBase() override;

    wxStaticBitmap* getHeaderBitmap() const { return m_pHeaderBitmap; }
    wxPanel* getTitlePanel() const { return m_pTitlePanel; }
    wxStaticBitmap* getSmallBitmap() const { return m_pSmallBitmap; }
    wxStaticText* getNameText() const { return m_pNameText; }
    wxStaticText* getDescriptionText() const { return m_pDescriptionText; }
    wxScrolledWindow* getNoticeArea() const { return m_pNoticeArea; }
    wxSizer* getNoticeSizer() const { return m_pNoticeSizer; }
    wxStaticBitmap* getFooterBitmap() const { return m_pFooterBitmap; }
    wxButton* getCloseButton() const { return m_pCloseButton; }

protected:
    virtual void onClose(wxCommandEvent& event) { event.Skip(); }

    wxStaticBitmap* m_pHeaderBitmap;
    wxPanel* m_pTitlePanel;
    wxStaticBitmap* m_pSmallBitmap;
    wxStaticText* m_pNameText;
    wxStaticText* m_pDescriptionText;
    wxScrolledWindow* m_pNoticeArea;
    wxSizer* m_pNoticeSizer;
    wxStaticBitmap* m_pFooterBitmap;
    wxButton* m_pCloseButton;
};

class CAboutDialog : public CAboutDialogBase {
public:
    static constexpr int kBadgeWidth = 150;
    static constexpr int kBadgeHeight = 73;
    static constexpr int kBadgeCount = 4;
    // Room the notice area keeps free on its right.
    static constexpr int kNoticeMargin = 25;
    static constexpr const char* kMakerName = "Brindell";
    static constexpr const char* kMakerAddress = "https://vistalume.invalid/";
    static constexpr const char* kToolkitAddress = "https://www.wxwidgets.org/";
    static constexpr const char* kLibraryAddress = "https://ffmpeg.org/";

    // Today's local date; the system clock's unless replaced (tests).
    using DateSource = std::function<wxDateTime()>;
    static void setDateSource(DateSource source);
    // The month (1 to 12) and day of badge index.
    static void getBadgeDay(int index, int& month, int& day);

    CAboutDialog(wxWindow* parent, const wxBitmap& header, const wxString& description, const wxString& productName,
                 const wxString& version);

    void addText(const wxString& text);
    void addHyperlink(const wxString& label, const wxString& address);
    // A bitmap without an image is not added.
    void addLogo(const wxBitmap& bitmap);
    void addToolkitLink();
    void addLibraryNotice(const wxString& productName);
    void addGreetingBadge();
    int showModal();

    // Lower edge of the last entry in the notice area.
    int getContentHeight() const { return m_nContentHeight; }

protected:
    void onClose(wxCommandEvent& event) override;

private:
    // Lays the area out and lets it scroll down to the entry's lower edge.
    void entryAdded(wxWindow* entry);

    int m_nContentHeight = 0;
};

}  // namespace common::dialog::wx
