/*
 * Builds the slideshow variant of the editor window and ties its pictures, music and timing
 * together. The CSlideDuration record holds the title and timing choices; picture and transition
 * lengths are computed from it, the number of pictures and the length of the music, and
 * relayoutSlideshow() hands them to the track list. Commands that change any of these therefore
 * end in a new layout, and subtitles are trimmed if the slides became shorter. The constructor
 * creates the record before the track list, which works on a bare pointer to it. Most button
 * handlers first stop the player and run inside wxutil::runCommand.
 */
#include "editor/frame/SlideshowEditorFrame.h"

#include "editor/frame/EditTitleDialog.h"

#include <cmath>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/frame/AdjustSlideDurationDialog.h"
#include "editor/frame/SelectMusicDialog.h"
#include "editor/frame/SettingsDialog.h"
#include "editor/project/MusicManager.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/SlideshowTrackListBox.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/controls/BitmapButton.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/media/videopanel/VideoEditorPanel.h"
#include "editor/production/EncodeWizard.h"

namespace med {

namespace {

using wxutil::text;

// A function and not a constant, so the text is looked up when it is needed and not during static
// initialisation.
wxString addPictureHint() { return text("med.CSlideshowEditorFrame.addpicturehint", "Please add pictures"); }

// The arc cosine of 0 is half of pi, about 1.5708: a quarter turn in radians.
const double kQuarterTurn = std::acos(0.0);

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CSlideshowEditorFrame, CSlideshowRivazAdozezFrame)
    EVT_BUTTON(XRCID("MovieMusicButton"), CSlideshowEditorFrame::onSelectMusic)
    EVT_BUTTON(XRCID("ChangePictureDurationButton"), CSlideshowEditorFrame::onChangePictureDuration)
    EVT_BUTTON(XRCID("PropertiesButton"), CSlideshowEditorFrame::onProperties)
    EVT_BUTTON(XRCID("EditMovieButton"), CSlideshowEditorFrame::onEditMovie)
    EVT_BUTTON(XRCID("RivazAdozezLibFooterPanel_HelpButton"), CSlideshowEditorFrame::onHelp)
    EVT_BUTTON(XRCID("RivazAdozezFooterPanel_HelpButton"), CSlideshowEditorFrame::onHelp)
    EVT_UPDATE_UI(kRotateRightId, CSlideshowEditorFrame::onUpdateSingleSelection)
    EVT_UPDATE_UI(kRotateLeftId, CSlideshowEditorFrame::onUpdateSingleSelection)
    EVT_MAXIMIZE(CSlideshowEditorFrame::onMaximize)
    EVT_MENU(kSettingsMenuId, CSlideshowEditorFrame::onSettings)
    EVT_MENU(kNewProjectMenuId, CSlideshowEditorFrame::onNewProjectWizard)
    EVT_SIZE(CSlideshowEditorFrame::onSize)
wxEND_EVENT_TABLE()
// clang-format on

CSlideshowEditorFrame::CSlideshowEditorFrame(wxWindow* parent) : CSlideshowRivazAdozezFrame(parent) {
    // Both lookups tolerate a layout without the button.
    if (wxWindow* split = FindWindow(XRCID("SplitvideoButton"))) split->Hide();
    if (wxWindow* cut = FindWindow(XRCID("CutAreasButton"))) cut->Hide();
    // Must exist before the track list is constructed below, since that receives the bare pointer.
    m_pSlideDuration = peru::makeObject<CSlideDuration>();

    CSkinManager* skin = CSkinManager::getInstance();
    wxPanel* editorButtons = XRCCTRL(*this, "EditorButtonPanel", wxPanel);
    // A sizer that came with the resource is kept; setting a second one would replace it.
    if (!editorButtons->GetSizer()) editorButtons->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    wxSizer* buttonSizer = editorButtons->GetSizer();
    buttonSizer->AddSpacer(2);
    // Each name stands for three skin images, such as rotate_left.png, rotate_left_hover.png and
    // rotate_left_pressed.png. All six have to be in the skin, because the results are
    // dereferenced directly.
    for (const auto& [id, name] : {std::pair<int, const char*>{kRotateLeftId, "rotate_left"},
                                   std::pair<int, const char*>{kRotateRightId, "rotate_right"}}) {
        const wxString base(name);
        auto* button = new graphics::components::CBitmapButton(
            editorButtons, id, wxString(), *skin->getBitmap(base + ".png")->getBitmap(),
            *skin->getBitmap(base + "_hover.png")->getBitmap(), *skin->getBitmap(base + "_pressed.png")->getBitmap(),
            wxDefaultPosition, wxSize(42, 22));
        button->SetMinSize(wxSize(42, 22));
        buttonSizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    }
    buttonSizer->AddSpacer(2);

    const wxSize size = GetSize();
    SetSize(wxSize(size.x - 1, size.y));

    wxPanel* trackPanel = XRCCTRL(*this, "TracklistPanel", wxPanel);
    auto* trackList = new CSlideshowTrackListBox(trackPanel, this, m_pSlideDuration.get());
    // The inherited pointer serves the shared code; getSlideshowTrackList() gives the slideshow
    // type back.
    m_pTrackList = trackList;
    auto* trackSizer = new wxBoxSizer(wxHORIZONTAL);
    trackSizer->Add(trackList, 1, wxEXPAND);
    trackPanel->SetSizer(trackSizer);
    trackPanel->Layout();

    // The frame itself is the listener for all of the list's events, so it must stay alive as long
    // as the list can send them.
    trackList->setSelectTimeListener(this);
    trackList->setDragListener(this);
    trackList->setItemChangeListener(this);
    trackList->setResizeListener(this);
    trackList->setEmptyClickListener(this);
    trackList->setEmptyText(addPictureHint());

    if (auto* produce = XRCCTRL(*this, "RivazAdozezFooterPanel_EncodeButton", wxButton))
        produce->SetLabel(text("med.CSlideshowEditorFrame.encodebutton", "&Produce slideshow"));
    if (wxWindow* footer = FindWindow("med.RivazAdozezFooterPanel")) footer->Layout();
    // The resolver may be null, in which case neither handler is set.
    if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = trackList->getVideoItemResolver()) {
        resolver->setFinishedHandler(this);
        resolver->setStartedHandler([this] { onThumbnailWorkerStarted(); });
    }

    m_zoomLevels.clear();
    // The levels start at 2.0 and stay one step below 60.0: 29 levels would give a step of 2 and a
    // last value of 58.
    const double step = (60.0 - 2.0) / kZoomLevelCount;
    for (int level = 0; level < kZoomLevelCount; ++level) m_zoomLevels.push_back(2.0 + level * step);
    m_nZoomLevel = kStartZoomLevel;
    // kStartZoomLevel indexes the vector filled above, so it has to be smaller than
    // kZoomLevelCount.
    trackList->setZoom(m_zoomLevels[kStartZoomLevel]);

    updateTitle();
    updateStatusBar();
    Layout();
}

CSlideshowEditorFrame::~CSlideshowEditorFrame() = default;

CSlideshowTrackListBox* CSlideshowEditorFrame::getSlideshowTrackList() const {
    // The unchecked cast relies on the constructor having put a CSlideshowTrackListBox into
    // m_pTrackList.
    return static_cast<CSlideshowTrackListBox*>(m_pTrackList);
}

wxString CSlideshowEditorFrame::getProjectFileDescription() {
    return text("med.CSlideshowEditorFrame.projectfile", "SlideshowEditor project");
}

void CSlideshowEditorFrame::getAcceptedFileKinds(bool& videos, bool& pictures) {
    // Clips have their place on the time line beside the pictures: without
    // the engine's video extensions the add run would refuse every clip.
    videos = true;
    pictures = true;
}

// Left turns by a positive angle and right by the same negative one, so the two undo each other.
// Other keys do nothing.
void CSlideshowEditorFrame::onArrowKey(int keyCode) {
    if (keyCode == WXK_LEFT) rotateCurrentPicture(kQuarterTurn);
    else if (keyCode == WXK_RIGHT) rotateCurrentPicture(-kQuarterTurn);
}

// A new writer for each call, which takes the Ken Burns choice and the title as they are at that
// moment; later changes need another writer.
peru::P<ITracklistWriter> CSlideshowEditorFrame::createJobWriter() {
    const peru::P<CTracklistSlideshowXmlWriter> writer =
        peru::makeObject<CTracklistSlideshowXmlWriter>(m_pSlideDuration->isKenBurns());
    writer->setProjectTitle(getProjectTitle());
    return writer;
}

wxString CSlideshowEditorFrame::getProjectTitle() const {
    // A default title stands in for the dialogs only: nobody gave it to the film.
    const wxString title = m_pSlideDuration->isDefaultTitle() ? wxString() : m_pSlideDuration->getTitle();
    // Stripping serves the test only: a title of blanks counts as none, but a real title is
    // returned with its spaces. Next comes the project file's name without folder and extension,
    // then an empty string.
    if (!title.Strip(wxString::both).empty()) return title;
    return m_projectFile.IsOk() ? m_projectFile.GetName() : wxString();
}

void CSlideshowEditorFrame::keepDiscTitle(const wxString& title) {
    // Goes into the file with the project's next save; a disc alone asks for no save.
    m_pSlideDuration->setDiscTitle(title);
}

void CSlideshowEditorFrame::newProject() {
    // The title and the disc title named the project that was open.
    m_pSlideDuration->setTitle(wxString());
    m_pSlideDuration->setDefaultTitle(false);
    m_pSlideDuration->setDiscTitle(wxString());
    // Before the player takes the display's aspect, which follows the norm.
    m_pApp->setTvNorm(CEncodeWizard::countryTvNorm());
    CSlideshowRivazAdozezFrame::newProject();
}

// Computed afresh on each call, so it follows every change to the pictures, the music or the
// record. While there is no track list, the count is 0. The other two results are dropped.
double CSlideshowEditorFrame::getPictureDuration() {
    double picture = 0, transition = 0, total = 0;
    m_pSlideDuration->compute(m_pTrackList ? m_pTrackList->countPictureItems() : 0,
                              m_pMusicManager->getTotalDuration(), picture, transition, total);
    return picture;
}

// Uses the same inputs as getPictureDuration(), so the two lengths fit together as long as nothing
// changes between the calls.
double CSlideshowEditorFrame::getTransitionDuration() {
    double picture = 0, transition = 0, total = 0;
    m_pSlideDuration->compute(m_pTrackList ? m_pTrackList->countPictureItems() : 0,
                              m_pMusicManager->getTotalDuration(), picture, transition, total);
    return transition;
}

bool CSlideshowEditorFrame::isGlobalFadeInOut() { return m_pSlideDuration->isGlobalFadeInOut(); }

// Puts back the hint that onFilesAdded() blanks.
void CSlideshowEditorFrame::checkCanProduce() {
    if (m_pTrackList) m_pTrackList->setEmptyText(addPictureHint());
}

bool CSlideshowEditorFrame::runTitleDialog(const wxString& caption, const wxString& label, wxString& title) {
    CEditTitleDialog dialog(this, caption, label);
    return dialog.run(title);
}

// Asks only while the title is still the default one, and returns false only if the user cancels.
// Cancelling leaves the record untouched, so the next call asks again.
bool CSlideshowEditorFrame::editTitle() {
    if (!m_pSlideDuration->isDefaultTitle()) return true;
    if (m_pPlayerPanel) m_pPlayerPanel->stop();
    wxString title = m_pSlideDuration->getTitle();
    const bool confirmed =
        runTitleDialog(text("med.CSlideshowEditorFrame.edittitle.caption", "Edit slideshow title"),
                       text("med.CSlideshowEditorFrame.edittitle.toplabel", "Please enter your title for this slideshow"),
                       title);
    if (confirmed) m_pSlideDuration->setTitle(title);
    return confirmed;
}

// Needed after each change to the pictures, the music or the record, since the list gets the
// lengths as plain values and would otherwise keep the old ones.
void CSlideshowEditorFrame::relayoutSlideshow() {
    getSlideshowTrackList()->layoutSlideshow(m_pSlideDuration->getFixedTransition().get(), getPictureDuration(),
                                             getTransitionDuration());
}

void CSlideshowEditorFrame::addFiles(double position) {
    // The base class adds the files first, so the picture count behind the new lengths already
    // includes them.
    CSlideshowRivazAdozezFrame::addFiles(position);
    relayoutSlideshow();
}

void CSlideshowEditorFrame::onFilesAdded() {
    // With editing disabled the player keeps running and the hint stays; the layout and status bar
    // are updated either way.
    if (m_pTrackList->isEditingEnabled()) {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        m_pTrackList->setEmptyText(wxString());
    }
    relayoutSlideshow();
    updateStatusBar();
}

void CSlideshowEditorFrame::updateTitle() {
    const wxString product(kProductName);
    const wxString description = getProjectFileDescription();
    // Checked on disk, so a project whose file has since been deleted is shown without a path.
    const bool exists = m_projectFile.IsOk() && m_projectFile.FileExists();
    wxString title;
    if (exists)
        title = wxString::Format("%s - %s (%s)", product, description, m_projectFile.GetFullPath());
    else
        title = wxString::Format("%s - %s", product, description);
    // Marks unsaved changes, as in "... (path)*".
    if (m_bModified) title += "*";
    SetTitle(title);
}

// Only supplies the two texts through its parameters; showing them is left to the caller.
void CSlideshowEditorFrame::addTheme(wxString& title, wxString& message) {
    title = text("med.CSlideshowEditorFrame.addtheme.noitems.title", "Adding not possible");
    message = text("med.CSlideshowEditorFrame.addtheme.noitems",
                   "Adding themes is only possible if at least one picture is added to the tracklist.");
}

// --- the slideshow's buttons ---

void CSlideshowEditorFrame::onSelectMusic(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        const int pictures = m_pTrackList->countPictureItems();
        // Taken before the dialog opens, because its adjust button works on the same record. These
        // are the record's own values, not the computed ones from getPictureDuration().
        const double before = m_pSlideDuration->getTransitionDuration() + m_pSlideDuration->getPictureDuration();
        auto* dialog = new CSlideshowSelectMusicDialog(this);
        bool confirmed = false;
        try {
            confirmed = dialog->run(m_pMusicManager.get(), m_pSlideDuration.get(), pictures);
        } catch (...) {
            // The dialog is on the heap and must be given up through Destroy() on this path too,
            // before the exception goes on.
            dialog->Destroy();
            throw;
        }
        dialog->Destroy();
        // Leaves only the lambda; the project is not marked as modified.
        if (!confirmed) return;
        markModified();
        // Comes before the trimming below, which needs the total duration of the new layout.
        relayoutSlideshow();
        m_pMusicManager->logItems();
        const double after = m_pSlideDuration->getTransitionDuration() + m_pSlideDuration->getPictureDuration();
        // With 5 + 2 seconds before and 4 + 2 after, 6 is less than 7, so subtitles may reach past
        // the new end and are trimmed. Equal or longer slides need no trimming.
        if (after < before) m_pTrackList->trimSubtitles(m_pTrackList->getTotalDuration());
        updateStatusBar();
    });
}

void CSlideshowEditorFrame::onChangePictureDuration(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        CAdjustSlideDurationDialog dialog(this, m_pMusicManager.get(), m_pMusicManager->getTotalDuration(),
                                          m_pTrackList->countPictureItems());
        // Read before run(), which edits the record in place; later, the old sum would be lost.
        const double before = m_pSlideDuration->getTransitionDuration() + m_pSlideDuration->getPictureDuration();
        if (!dialog.run(m_pSlideDuration.get())) return;
        relayoutSlideshow();
        Refresh(true);
        markModified();
        const double after = m_pSlideDuration->getTransitionDuration() + m_pSlideDuration->getPictureDuration();
        if (after < before) m_pTrackList->trimSubtitles(m_pTrackList->getTotalDuration());
        updateStatusBar();
    });
}

void CSlideshowEditorFrame::onProperties(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        // Opens the same dialog as onChangePictureDuration(), but with -1.0 in place of the
        // music's length.
        CAdjustSlideDurationDialog dialog(this, m_pMusicManager.get(), -1.0, m_pTrackList->countPictureItems());
        const double before = m_pSlideDuration->getTransitionDuration() + m_pSlideDuration->getPictureDuration();
        if (dialog.run(m_pSlideDuration.get())) {
            relayoutSlideshow();
            showTime(0.0);
            m_pTrackList->relayout();
            markModified();
            const double after = m_pSlideDuration->getTransitionDuration() + m_pSlideDuration->getPictureDuration();
            if (after < before) m_pTrackList->trimSubtitles(m_pTrackList->getTotalDuration());
        }
        // Outside the condition, so the status bar is refreshed after a cancel as well.
        updateStatusBar();
    });
}

void CSlideshowEditorFrame::onSettings(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        CSettingsDialog dialog(this, m_pApp->getInetManager().get());
        if (!dialog.run()) return;
        // By now the dialog has stored the autosave interval, so the timer is stopped and started
        // again after it and not before.
        stopAutosaveTimer();
        restartAutosaveTimer();
    });
}

void CSlideshowEditorFrame::onEditMovie(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { onEditItem(); });
}

void CSlideshowEditorFrame::onHelp(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { m_pApp->showHelpTopic("med_CSlideshowEditorFrame"); });
}

void CSlideshowEditorFrame::onUpdateSingleSelection(wxUpdateUIEvent& event) {
    // Disabled for an empty selection as well as for several items, since the rotate buttons act
    // on one picture.
    event.Enable(m_pTrackList && m_pTrackList->getSelectedItems().size() == 1);
}

void CSlideshowEditorFrame::onMaximize(wxMaximizeEvent& event) {
    Layout();
    // Without Skip() the event would end here and the base class's handlers would not see it.
    event.Skip();
}

void CSlideshowEditorFrame::onSize(wxSizeEvent& event) {
    // Set before Layout() so that the sizers respect it: at least 300 pixels high, with -1 leaving
    // the width free.
    if (wxWindow* bottom = FindWindow(XRCID("BottomAreaPanel"))) bottom->SetMinSize(wxSize(-1, 300));
    Layout();
    event.Skip();
}

}  // namespace med
