// The slideshow's timing dialog: picture and transition lengths, the
// automatic fit to the music, the transition used with its preview, and the
// dialog that picks the set random transitions are drawn from.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "base/object/Pointer.h"
#include "editor/plugins/PluginItem.h"
#include "editor/project/SlideDuration.h"
#include "editor/media/DadirEzudivPanel.h"

class wxCheckListBox;
class wxCommandEvent;
class wxScrollEvent;
class wxSizeEvent;
class wxUpdateUIEvent;

namespace med {

class CMusicManager;

// The job that plays transition between the skin's two preview pictures.
wxString createTransitionPreviewXml(CPluginItem* transition);

class CAdjustSlideDurationDialog : public wxDialog, public mpl::IReelforgeOverlayPainterListener {
public:
    static constexpr int kSliderScale = 10;
    static constexpr int kMinLoopCount = 1;
    static constexpr int kMaxLoopCount = 500;
    static constexpr int kOverlayMargin = 10;

    // With a music list the music length is its total and musicLength is
    // not used. The dialog centres itself over parent.
    CAdjustSlideDurationDialog(wxWindow* parent, CMusicManager* music, double musicLength, int slideCount);
    ~CAdjustSlideDurationDialog() override;

    // Edits the record in place on OK.
    bool run(CSlideDuration* record);

    void paintOverlay(wxDC& dc, const wxRect& renderArea) override;

    float getMusicLength() const { return m_fMusicLength; }
    mpl::CWXDadirEzudivPanel* getPlayerPanel() const { return m_pPlayer; }
    // The icon drawn over the preview; null for none.
    const wxBitmap* getOverlayIcon() const { return m_pOverlayIcon; }

private:
    template <class T>
    T* control(const char* name) const;
    void fillTransitionList();
    void showManualControls(bool manual);
    void updateAutoLengths();
    bool validateLoopCount();
    peru::P<CPluginItem> getSelectedTransition();
    void selectTransition(CPluginItem* transition);
    void previewTransition(CPluginItem* transition);

    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onSelectRandomTransitions(wxCommandEvent& event);
    void onLoopCount(wxCommandEvent& event);
    void onTransitionLength(wxScrollEvent& event);
    void onPictureLength(wxScrollEvent& event);
    void onProportion(wxScrollEvent& event);
    void onAutoLength(wxCommandEvent& event);
    void onRandomTransitions(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);
    void onUpdateTransitionList(wxUpdateUIEvent& event);
    void onUpdateSelectRandomButton(wxUpdateUIEvent& event);
    void onTransitionSelected(wxCommandEvent& event);

    peru::P<CSlideDuration> m_pRecord;
    float m_fMusicLength = 0.0f;
    int m_nSlideCount = 0;
    double m_dPictureLength = 0.0;
    double m_dTransitionLength = 0.0;
    double m_dProportion = 0.0;
    bool m_bAutomatic = false;
    int m_nLoopCount = 1;
    std::vector<peru::P<CPluginItem>> m_randomSet;
    peru::P<CMusicManager> m_pMusic;
    mpl::CWXDadirEzudivPanel* m_pPlayer = nullptr;
    const wxBitmap* m_pOverlayIcon = nullptr;
    // Keeps the list's client data alive.
    std::vector<peru::P<CPluginItem>> m_listed;

    wxDECLARE_EVENT_TABLE();
};

class CSelectRandomTransitionsDialog : public wxDialog, public mpl::IReelforgeOverlayPainterListener {
public:
    static constexpr int kCheckListId = 6361;

    explicit CSelectRandomTransitionsDialog(wxWindow* parent);
    ~CSelectRandomTransitionsDialog() override;

    // An empty set checks every entry. On OK the set becomes the checked
    // entries in list order.
    bool run(std::vector<peru::P<CPluginItem>>& set);

    void paintOverlay(wxDC& dc, const wxRect& renderArea) override;

    wxCheckListBox* getCheckList() const { return m_pList; }
    mpl::CWXDadirEzudivPanel* getPlayerPanel() const { return m_pPlayer; }
    const wxBitmap* getOverlayIcon() const { return m_pOverlayIcon; }
    // The plug-in of entry i.
    const std::vector<peru::P<CPluginItem>>& getEntries() const { return m_entries; }

private:
    void fillList();
    void onOk(wxCommandEvent& event);
    void onAbort(wxCommandEvent& event);
    void onTransitionSelected(wxCommandEvent& event);

    mpl::CWXDadirEzudivPanel* m_pPlayer = nullptr;
    wxCheckListBox* m_pList = nullptr;
    std::vector<peru::P<CPluginItem>> m_entries;
    const wxBitmap* m_pOverlayIcon = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
