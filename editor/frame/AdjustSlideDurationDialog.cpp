/*
 * Runs two modal dialogs: one for slide and transition lengths, the other for the set that random
 * transitions are drawn from. The first copies a CSlideDuration into its controls and members in
 * run(), lets the handlers change those, and writes them back after OK. Lengths are set by hand
 * with sliders, or split from the music's length, the loop count and a proportion. The second
 * dialog edits a vector passed by reference in the same manner. Both preview the chosen transition
 * in a player that calls paintOverlay, which draws the icon held in m_pOverlayIcon.
 */
#include "editor/frame/AdjustSlideDurationDialog.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dc.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/frame/SelectMusicDialog.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/MusicManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "editor/media/ReelforgeWriter.h"

namespace med {

namespace {

constexpr double kAspect16to9 = 16.0 / 9.0;

// Null when the program's plug-in manager is not a CPluginManager; the callers test for it and
// then show no transitions.
CPluginManager* catalogue() {
    return peru::tryCast<CPluginManager>(CRivazAdozezApp::getInstance()->getPluginManager());
}

// Both dialogs filter by this test and so offer the same transitions.
bool isListedTransition(const CPluginItem& item) { return item.getUseOnly() == 0 || item.getUseOnly() == 2; }

// Keeps other characters out while typing; the range of the number is checked later by
// validateLoopCount.
wxTextValidator digitsOnly() {
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    wxArrayString digits;
    for (char c = '0'; c <= '9'; ++c) digits.Add(wxString(c));
    validator.SetIncludes(digits);
    return validator;
}

// A window that is missing or is no static bitmap, or a skin without the picture, leaves the
// dialog as it was; the icon is mere decoration.
void setSkinIcon(wxWindow* window, const char* name) {
    auto* icon = dynamic_cast<wxStaticBitmap*>(window);
    if (!icon) return;
    peru::P<CSkinManagerBitmap> bitmap = CSkinManager::getInstance()->getBitmap(name);
    if (bitmap && bitmap->getBitmap()) icon->SetBitmap(*bitmap->getBitmap());
}

// The preview players of both dialogs: no controls row of their own, the
// idle picture while nothing plays.
mpl::CWXDadirEzudivPanel* createPreviewPlayer(wxWindow* host, mpl::IReelforgeOverlayPainterListener* painter) {
    auto* player = new mpl::CWXDadirEzudivPanel(host, 0, wxID_ANY, kAspect16to9, wxDefaultPosition, wxDefaultSize, 0,
                                                "CWXDadirEzudivPanel", true);
    player->setOverlayTextEnabled(false);
    player->setOverlayPainterListener(painter);
    player->setControlsVisible(true);
    // The player fills its host through a sizer, so one is added when the resource gave the host
    // none.
    if (!host->GetSizer()) host->SetSizer(new wxBoxSizer(wxVERTICAL));
    host->GetSizer()->Add(player, 1, wxEXPAND | wxALL, 0);
    return player;
}

void playTransition(mpl::CWXDadirEzudivPanel* player, CPluginItem* transition) {
    player->loadProject(createTransitionPreviewXml(transition));
    player->play();
    // The preview may be null and is therefore fetched after play() and tested before it is
    // resumed.
    if (reelforge::IPreview* preview = player->getPreview()) preview->resume();
}

// Places the icon in the lower right corner, kOverlayMargin away from both edges. In an area 320
// wide, an icon 32 wide starts at 288 minus the margin. No icon draws nothing.
void drawIcon(wxDC& dc, const wxRect& area, const wxBitmap* icon) {
    if (!icon || !icon->IsOk()) return;
    const int margin = CAdjustSlideDurationDialog::kOverlayMargin;
    dc.DrawBitmap(*icon, area.x + area.width - icon->GetWidth() - margin,
                  area.y + area.height - icon->GetHeight() - margin, true);
}

wxString oneDecimal(double value) { return wxString::Format("%1.1f", value); }

// A length's slider position: the exact product truncated, so that 2.3 s is
// below 23 tenths as it is in binary.
int sliderPosition(double value, int scale) {
    return static_cast<int>(static_cast<long double>(value) * static_cast<long double>(scale));
}

}  // namespace

// Builds a small slideshow of two skin pictures with the transition between them; playTransition
// loads the XML into the player.
wxString createTransitionPreviewXml(CPluginItem* transition) {
    CSkinManager* skin = CSkinManager::getInstance();
    peru::P<CTracklistSlideshowXmlWriter> writer = peru::makeObject<CTracklistSlideshowXmlWriter>(false);
    writer->writePicture(skin->getFilePath("preview_transition_first_image.jpg"), 0.0, 4.0, 0.0, nullptr);
    writer->writePicture(skin->getFilePath("preview_transition_second_image.jpg"), 1.0, 4.0, 0.0, nullptr);
    writer->writeTransition(transition, 1.0, 3.0, 0);
    return writer->getXML();
}

// --- the timing dialog ---

wxBEGIN_EVENT_TABLE(CAdjustSlideDurationDialog, wxDialog)
    EVT_BUTTON(XRCID("OKButton"), CAdjustSlideDurationDialog::onOk)
    EVT_BUTTON(XRCID("CancelButton"), CAdjustSlideDurationDialog::onCancel)
    EVT_BUTTON(XRCID("HelpButton"), CAdjustSlideDurationDialog::onHelp)
    EVT_BUTTON(XRCID("SelectRandomTransitionButton"), CAdjustSlideDurationDialog::onSelectRandomTransitions)
    EVT_TEXT(XRCID("TextControlMusicLoopcount"), CAdjustSlideDurationDialog::onLoopCount)
    // Every way a slider moves arrives as a scroll event.
    EVT_COMMAND_SCROLL(XRCID("TransitionLengthSlider"), CAdjustSlideDurationDialog::onTransitionLength)
    EVT_COMMAND_SCROLL(XRCID("PictureLengthSlider"), CAdjustSlideDurationDialog::onPictureLength)
    EVT_COMMAND_SCROLL(XRCID("ProportionSlider"), CAdjustSlideDurationDialog::onProportion)
    EVT_CHECKBOX(XRCID("CheckBoxAutoLength"), CAdjustSlideDurationDialog::onAutoLength)
    EVT_CHECKBOX(XRCID("RandomTransitionCheckbox"), CAdjustSlideDurationDialog::onRandomTransitions)
    EVT_SIZE(CAdjustSlideDurationDialog::onSize)
    EVT_UPDATE_UI(XRCID("TransitionListbox"), CAdjustSlideDurationDialog::onUpdateTransitionList)
    EVT_UPDATE_UI(XRCID("TransitionLabel"), CAdjustSlideDurationDialog::onUpdateTransitionList)
    EVT_UPDATE_UI(XRCID("PreviewLabel"), CAdjustSlideDurationDialog::onUpdateTransitionList)
    EVT_UPDATE_UI(XRCID("SelectRandomTransitionButton"), CAdjustSlideDurationDialog::onUpdateSelectRandomButton)
    EVT_LISTBOX(XRCID("TransitionListbox"), CAdjustSlideDurationDialog::onTransitionSelected)
wxEND_EVENT_TABLE()

CAdjustSlideDurationDialog::CAdjustSlideDurationDialog(wxWindow* parent, CMusicManager* music, double musicLength,
                                                       int slideCount)
    : m_fMusicLength(static_cast<float>(music ? music->getTotalDuration() : musicLength)),
      m_nSlideCount(slideCount),
      m_pMusic(music) {
    // Loads the windows first, because control() below finds nothing before that. The musicLength
    // argument counts only without a music list; with one, the list's total is used.
    wxXmlResource::Get()->LoadDialog(this, parent, "med.AdjustSlideDurationDialog");
    // Escape presses the dialog's own cancel button: no button has wxID_CANCEL.
    SetEscapeId(XRCID("CancelButton"));
    control<wxStaticText>("StaticProportionShort")
        ->SetLabel(peru::localizeToWx("med.CAdjustSlideDurationDialog.PercentShort", "Short"));
    control<wxStaticText>("StaticProportionLong")
        ->SetLabel(peru::localizeToWx("med.CAdjustSlideDurationDialog.PercentLong", "Long"));
    control<wxTextCtrl>("TextControlMusicLoopcount")->SetValidator(digitsOnly());

    // F1 sends the same command as the help button and so ends in onHelp.
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, XRCID("HelpButton"));
    SetAcceleratorTable(wxAcceleratorTable(1, &help));

    m_pPlayer = createPreviewPlayer(control<wxPanel>("PreviewPanel"), this);
    fillTransitionList();

    control<wxStaticText>("StaticTransitionRangeMin")->SetLabel(wxString::Format("%1.0f", 0.0));
    control<wxStaticText>("StaticTransitionRangeMax")->SetLabel(wxString::Format("%1.0f", 5.0));
    control<wxStaticText>("StaticPictureRangeMin")->SetLabel(wxString::Format("%1.0f", 1.0));
    control<wxStaticText>("StaticPictureRangeMax")->SetLabel(wxString::Format("%1.0f", 10.0));
    // The slider counts tenths of a second: 0 to 50 for the 0 to 5 seconds on the labels, so
    // position 23 means 2.3 seconds.
    auto* transition = control<wxSlider>("TransitionLengthSlider");
    transition->SetTickFreq(10);
    transition->SetRange(0, 50);

    control<wxStaticText>("FirstTextLabel")
        ->SetLabel(peru::localizeToWx("med.CAdjustSlideDurationDialog.title1", "Transition settings"));
    control<wxStaticText>("SecondTextLabel")
        ->SetLabel(peru::localizeToWx("med.CAdjustSlideDurationDialog.title2",
                                      "Specify the durations manually or let the program automatically adapt them to "
                                      "the length of the music."));
    setSkinIcon(FindWindow(XRCID("TopLeftIcon")), "32x32_slideshow_settings.png");
    Layout();
    Fit();
    if (parent) centerWindowOn(parent, this);
    else Centre();
}

CAdjustSlideDurationDialog::~CAdjustSlideDurationDialog() = default;

// Finds a control by its resource name and throws when it is missing or of another type. Callers
// can use the result without a test, and a resource that does not fit shows up at the first use.
template <class T>
T* CAdjustSlideDurationDialog::control(const char* name) const {
    T* found = dynamic_cast<T*>(FindWindow(XRCID(name)));
    if (!found) throw CError(8, wxString("The dialog lacks the control ") + name);
    return found;
}

// Each row carries a bare pointer to its plug-in, which the list box does not own. m_listed holds
// the references that keep those items alive, so the two are cleared and filled together.
void CAdjustSlideDurationDialog::fillTransitionList() {
    auto* list = control<wxListBox>("TransitionListbox");
    list->Clear();
    m_listed.clear();
    CPluginManager* plugins = catalogue();
    if (!plugins) return;
    for (int i = 0; i < plugins->getAnimationCount(); ++i) {
        peru::P<CPluginItem> item = plugins->getAnimation(static_cast<unsigned>(i));
        if (!item || !isListedTransition(*item)) continue;
        m_listed.push_back(item);
        list->Append(plugins->getAnimationName(i), static_cast<void*>(item.get()));
    }
}

// Shows the dialog for the record, which must not be null, and returns true after OK. Apart from
// the automatic mode, which is switched off when there is nothing to fit, the record changes only
// on OK.
bool CAdjustSlideDurationDialog::run(CSlideDuration* record) {
    // Set before the controls are filled, because showManualControls and updateAutoLengths read
    // it.
    m_pRecord = record;
    m_dPictureLength = record->getPictureDuration();
    m_dTransitionLength = record->isTransitionEnabled() ? record->getTransitionDuration() : 0.0;
    m_dProportion = record->getProportion();
    // Stays off even when the dialog is cancelled: there is nothing to fit.
    if (m_nSlideCount < 2 || !(m_fMusicLength > 0.0f)) record->setAutoMode(false);
    m_bAutomatic = record->isAutoMode();
    m_nLoopCount = record->getLoopCount();
    control<wxCheckBox>("CheckBoxAutoLength")->SetValue(m_bAutomatic);

    auto* transitionSlider = control<wxSlider>("TransitionLengthSlider");
    auto* pictureSlider = control<wxSlider>("PictureLengthSlider");
    transitionSlider->SetValue(sliderPosition(m_dTransitionLength, kSliderScale));
    pictureSlider->SetValue(sliderPosition(m_dPictureLength, kSliderScale));
    showManualControls(!m_bAutomatic);

    // Read back from the slider, so that the value kept is the one shown: 2.35 seconds become
    // position 23 and then 2.3.
    m_dTransitionLength = static_cast<double>(transitionSlider->GetValue()) / kSliderScale;
    control<wxTextCtrl>("TextControlMusicLoopcount")->ChangeValue(wxString::Format("%d", m_nLoopCount));
    control<wxStaticText>("TransitionLengthStaticText")
        ->SetLabel(oneDecimal(static_cast<double>(transitionSlider->GetValue()) / kSliderScale));

    pictureSlider->SetTickFreq(10);
    pictureSlider->SetRange(10, 100);
    m_dPictureLength = static_cast<double>(pictureSlider->GetValue()) / kSliderScale;
    control<wxStaticText>("PictureLengthStaticText")->SetLabel(oneDecimal(m_dPictureLength));

    auto* proportionSlider = control<wxSlider>("ProportionSlider");
    proportionSlider->SetTickFreq(10);
    proportionSlider->SetRange(0, 100);
    // The proportion is a fraction from 0 to 1 and the slider a percentage: 0.5 becomes 50.
    proportionSlider->SetValue(sliderPosition(m_dProportion * 1.0, 100));
    // Comes after the slider is set, because the position is read from the control.
    updateAutoLengths();

    control<wxCheckBox>("CheckBoxKenBurns")->SetValue(record->isKenBurns());
    control<wxCheckBox>("CheckBoxVideoFadeInOut")->SetValue(record->isGlobalFadeInOut());
    // Also starts the preview of the record's transition, if it has one.
    selectTransition(record->getFixedTransition().get());
    // A copy, so that changes made in the random transitions dialog reach the record only when
    // this dialog is confirmed.
    m_randomSet = record->getRandomTransitions();

    const int result = ShowModal();
    if (result == wxID_OK) {
        record->setPictureDuration(m_dPictureLength);
        record->setTransitionDuration(m_dTransitionLength);
        record->setProportion(m_dProportion);
        record->setAutoMode(m_bAutomatic);
        record->setLoopCount(m_nLoopCount);
        // Null while the random box is ticked or nothing is selected; selectTransition turns null
        // back into a ticked random box the next time.
        record->setFixedTransition(getSelectedTransition().get());
        record->setRandomTransitions(m_randomSet);
        record->setKenBurns(control<wxCheckBox>("CheckBoxKenBurns")->GetValue());
        record->setGlobalFadeInOut(control<wxCheckBox>("CheckBoxVideoFadeInOut")->GetValue());
    }
    // Stops the preview after either way of closing.
    m_pPlayer->stop();
    return result == wxID_OK;
}

// Switches between the panel with the two length sliders and the one with the proportion slider.
// The loop count shows only in automatic mode, where it stretches the music length. The controls
// for transitions are disabled when the record has transitions switched off.
void CAdjustSlideDurationDialog::showManualControls(bool manual) {
    const bool transitions = m_pRecord ? m_pRecord->isTransitionEnabled() : true;
    for (const char* name :
         {"TransitionDurationStaticText", "TransitionSecondsStaticText", "TransitionLengthValueLabel",
          "ProportionSlider", "StaticProportionShort", "StaticProportionLong", "TransitionLengthLabel",
          "TransitionLengthStaticText", "TransitionLengthSlider", "StaticTransitionRangeMin",
          "StaticTransitionRangeMax", "TransitionLengthSecondsStaticText"}) {
        // Looked up as plain windows, because the names cover labels and sliders alike.
        control<wxWindow>(name)->Enable(transitions);
    }
    auto* duration = control<wxPanel>("PanelDuration");
    auto* proportion = control<wxPanel>("PanelProportion");
    wxPanel* shown = manual ? duration : proportion;
    wxPanel* hidden = manual ? proportion : duration;
    shown->SetSize(-1, -1);
    shown->Show();
    shown->Enable();
    // The hidden panel is shrunk and disabled as well as hidden, so that it takes no room and no
    // input.
    hidden->SetSize(0, 0);
    hidden->Hide();
    hidden->Disable();
    control<wxWindow>("StaticMusicLoopcount")->Show(!manual);
    control<wxWindow>("TextControlMusicLoopcount")->Show(!manual);
    Layout();
    Refresh();
}

// Shows the lengths that the automatic mode would give. Music of 180 seconds looped twice makes
// 360 seconds, which splitSlideDuration divides among the slides by the proportion. Only labels
// change here; m_dPictureLength and m_dTransitionLength keep the values of the manual sliders.
void CAdjustSlideDurationDialog::updateAutoLengths() {
    const double proportion = control<wxSlider>("ProportionSlider")->GetValue() / 1.0 / 100;
    const double total = m_nLoopCount * static_cast<double>(m_fMusicLength);
    const bool transitions = m_pRecord ? m_pRecord->isTransitionEnabled() : true;
    double picture = 0.0, transition = 0.0;
    splitSlideDuration(proportion, m_nSlideCount, total, transitions, picture, transition);
    control<wxStaticText>("PictureLengthValueLabel")->SetLabel(oneDecimal(picture));
    control<wxStaticText>("TransitionLengthValueLabel")->SetLabel(oneDecimal(transition));
}

// Accepts 1 up to kMaxLoopCount and otherwise shows a message. An empty field arrives as 0 and a
// number that is too large as kMaxLoopCount + 1, both set by onLoopCount, so both are refused.
bool CAdjustSlideDurationDialog::validateLoopCount() {
    wxString sentence = peru::localizeToWx(
        "med.error.loopcount",
        "The number of times the music should be looped must be between %LOOPMINVALUE% and %LOOPMAXVALUE%.");
    sentence.Replace("%LOOPMINVALUE%", wxString::Format("%d", kMinLoopCount));
    sentence.Replace("%LOOPMAXVALUE%", wxString::Format("%d", kMaxLoopCount));
    if (m_nLoopCount > 0 && m_nLoopCount <= kMaxLoopCount) return true;
    wxMessageDialog box(this,
                        peru::localizeToWx("med.error.wrongvalues", "The following errors were found:") + "\n\n" +
                            sentence,
                        peru::localizeToWx("med.error.error", "Error"), wxOK | wxICON_ERROR);
    box.CenterOnParent(wxBOTH);
    box.ShowModal();
    return false;
}

// Returns the selected transition, or null when the random box is ticked or no row is selected. It
// also sets the overlay icon to match, so callers that start a preview from the result get the
// right icon drawn over it.
peru::P<CPluginItem> CAdjustSlideDurationDialog::getSelectedTransition() {
    auto* list = control<wxListBox>("TransitionListbox");
    const int selected = list->GetSelection();
    if (control<wxCheckBox>("RandomTransitionCheckbox")->GetValue() || selected == wxNOT_FOUND) {
        m_pOverlayIcon = nullptr;
        return nullptr;
    }
    peru::P<CPluginItem> item(static_cast<CPluginItem*>(list->GetClientData(static_cast<unsigned>(selected))));
    m_pOverlayIcon = item ? item->getIcon() : nullptr;
    return item;
}

// Shows the record's transition in the controls. Null, or the catalogue's special item, ticks the
// random box; any other is looked up in the list. Items are compared by their text id, so another
// object for the same plug-in matches too.
void CAdjustSlideDurationDialog::selectTransition(CPluginItem* transition) {
    CPluginManager* plugins = catalogue();
    peru::P<CPluginItem> random = plugins ? plugins->getSpecialUse1() : nullptr;
    const bool fixed = transition && !(random && transition->getTextId() == random->getTextId());
    auto* randomBox = control<wxCheckBox>("RandomTransitionCheckbox");
    if (fixed) {
        auto* list = control<wxListBox>("TransitionListbox");
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            auto* item = static_cast<CPluginItem*>(list->GetClientData(i));
            if (item && item->getTextId() == transition->getTextId()) {
                list->SetSelection(static_cast<int>(i));
                // Selecting a row from code sends no list event, so onTransitionSelected does not
                // run and the icon has to be set here.
                m_pOverlayIcon = item->getIcon();
                break;
            }
        }
        randomBox->SetValue(false);
    } else {
        randomBox->SetValue(true);
    }
    if (transition) previewTransition(transition);
}

// Null stops a running preview; otherwise the transition's sample slideshow is loaded and played.
void CAdjustSlideDurationDialog::previewTransition(CPluginItem* transition) {
    if (!transition) {
        if (reelforge::IPreview* preview = m_pPlayer->getPreview()) preview->stop();
        return;
    }
    playTransition(m_pPlayer, transition);
}

// With a bad loop count the dialog stays open and the focus goes to the field that needs
// correcting.
void CAdjustSlideDurationDialog::onOk(wxCommandEvent&) {
    if (validateLoopCount()) {
        EndModal(wxID_OK);
        return;
    }
    control<wxWindow>("TextControlMusicLoopcount")->SetFocus();
}

// Any result other than wxID_OK makes run() leave out the write-back.
void CAdjustSlideDurationDialog::onCancel(wxCommandEvent&) { EndModal(wxID_ABORT); }

void CAdjustSlideDurationDialog::onHelp(wxCommandEvent&) {
    CRivazAdozezApp::getInstance()->showHelpTopic("med_CAdjustSlideDurationDialog");
}

void CAdjustSlideDurationDialog::onSelectRandomTransitions(wxCommandEvent&) {
    // Stopped first, because the other dialog plays previews in a player of its own.
    m_pPlayer->stop();
    auto* dialog = new CSelectRandomTransitionsDialog(this);
    // The result is not needed: m_randomSet is left untouched when the other dialog is cancelled.
    dialog->run(m_randomSet);
    dialog->Destroy();
}

// Called for each change of the text. An empty field counts as 0, which onOk refuses, and the
// length labels stay as they are until a number is typed.
void CAdjustSlideDurationDialog::onLoopCount(wxCommandEvent& event) {
    const wxString text = event.GetString();
    if (text.empty()) {
        m_nLoopCount = 0;
        return;
    }
    // A number past any int is simply too many; converting it would be undefined.
    const double count = wxutil::stringToDouble(text, 0.0);
    // Both bounds lie just outside the accepted range, so a value that is too small or too large
    // stays invalid instead of turning into a valid one.
    m_nLoopCount = static_cast<int>(std::clamp(count, -1.0, kMaxLoopCount + 1.0));
    updateAutoLengths();
}

void CAdjustSlideDurationDialog::onTransitionLength(wxScrollEvent& event) {
    // Kept as the single-precision value the project has always stored.
    const float seconds = static_cast<float>(event.GetPosition()) / kSliderScale;
    control<wxStaticText>("TransitionLengthStaticText")->SetLabel(oneDecimal(seconds));
    m_dTransitionLength = seconds;
}

void CAdjustSlideDurationDialog::onPictureLength(wxScrollEvent& event) {
    const float seconds = static_cast<float>(event.GetPosition()) / kSliderScale;
    control<wxStaticText>("PictureLengthStaticText")->SetLabel(oneDecimal(seconds));
    m_dPictureLength = seconds;
}

// updateAutoLengths reads the slider itself; the event's position is then kept as a fraction, 35
// becoming 0.35.
void CAdjustSlideDurationDialog::onProportion(wxScrollEvent& event) {
    if (m_fMusicLength < 0.0f) return;
    updateAutoLengths();
    m_dProportion = event.GetPosition() / 100.0;
}

// Clearing the box returns to the manual sliders. Ticking it needs music and at least two slides;
// otherwise the user is told what is missing or is offered the music dialog. m_bAutomatic becomes
// true only where the switch succeeds.
void CAdjustSlideDurationDialog::onAutoLength(wxCommandEvent& event) {
    auto* box = control<wxCheckBox>("CheckBoxAutoLength");
    if (!box->GetValue()) {
        showManualControls(true);
        // Writes the manual labels again from the sliders, which kept their positions while their
        // panel was hidden.
        control<wxStaticText>("PictureLengthStaticText")
            ->SetLabel(oneDecimal(control<wxSlider>("PictureLengthSlider")->GetValue() / 10.0));
        control<wxStaticText>("TransitionLengthStaticText")
            ->SetLabel(oneDecimal(control<wxSlider>("TransitionLengthSlider")->GetValue() / 10.0));
        m_bAutomatic = false;
        return;
    }
    // The usual case: the proportion panel appears and its labels are worked out before the mode
    // is noted as automatic.
    if (m_fMusicLength > 0.0f && m_nSlideCount >= 2) {
        showManualControls(false);
        updateAutoLengths();
        m_bAutomatic = true;
        return;
    }
    const wxString title =
        peru::localizeToWx("med.CAdjustSlideDurationDialog.adjustnotpossible.title", "Could not enable automatic adaption");
    if (m_nSlideCount <= 0) {
        wxMessageBox(peru::localizeToWx("med.CAdjustSlideDurationDialog.adjustnotpossible.message",
                                        "Please add at least two pictures and a music title to enable the auto "
                                        "adjustment."),
                     title, wxOK | wxICON_INFORMATION, this);
        // The click has already ticked the box, so it is cleared again. Setting it from code sends
        // no event, and this handler is not entered a second time.
        box->SetValue(false);
        event.Skip();
        return;
    }
    const int answer = wxMessageBox(
        peru::localizeToWx("med.CAdjustSlideDurationDialog.adjustnotpossible.message.addmusic",
                           "Please add at least a music title to enable the auto adjustment.\nDo you want to start "
                           "the music selection dialog?"),
        title, wxYES_NO | wxICON_QUESTION, this);
    // Without a music list of the project there is nothing to add music to.
    if (answer == wxYES && m_pMusic) {
        auto* dialog = new CSlideshowSelectMusicDialog(this);
        // The length is read again only when the music dialog reports success, as its music list
        // may have changed then.
        if (dialog->run(m_pMusic.get(), m_pRecord.get(), m_nSlideCount))
            m_fMusicLength = static_cast<float>(m_pMusic->getTotalDuration());
        dialog->Destroy();
    }
    // Tests the length afresh, so music added a moment ago switches the mode on without another
    // click.
    if (m_fMusicLength > 0.0f) {
        showManualControls(false);
        updateAutoLengths();
        m_bAutomatic = true;
        return;
    }
    box->SetValue(false);
    event.Skip();
}

// Ticking the box removes the icon and stops the preview, as no single transition is chosen any
// more. Clearing it needs a selected row, so the first is taken when there is none and the list is
// not empty.
void CAdjustSlideDurationDialog::onRandomTransitions(wxCommandEvent& event) {
    if (event.IsChecked()) {
        m_pOverlayIcon = nullptr;
        m_pPlayer->stop();
        return;
    }
    auto* list = control<wxListBox>("TransitionListbox");
    if (list->GetSelection() == wxNOT_FOUND && list->GetCount() > 0) list->SetSelection(0);
    // Called by hand because SetSelection sends no event. getSelectedTransition sets the icon
    // before the preview starts.
    previewTransition(getSelectedTransition().get());
}

void CAdjustSlideDurationDialog::onSize(wxSizeEvent& event) {
    Layout();
    event.Skip();
}

// The list and its labels are enabled while the random box is clear, the button for the random set
// while it is ticked. wx asks for these states again and again, so no handler has to update them
// when the box changes.
void CAdjustSlideDurationDialog::onUpdateTransitionList(wxUpdateUIEvent& event) {
    event.Enable(!control<wxCheckBox>("RandomTransitionCheckbox")->GetValue());
}

void CAdjustSlideDurationDialog::onUpdateSelectRandomButton(wxUpdateUIEvent& event) {
    event.Enable(control<wxCheckBox>("RandomTransitionCheckbox")->GetValue());
}

void CAdjustSlideDurationDialog::onTransitionSelected(wxCommandEvent&) {
    previewTransition(getSelectedTransition().get());
}

// Called by the player as its overlay painter; without an icon drawIcon does nothing.
void CAdjustSlideDurationDialog::paintOverlay(wxDC& dc, const wxRect& renderArea) {
    drawIcon(dc, renderArea, m_pOverlayIcon);
}

// --- the random transitions dialog ---

wxBEGIN_EVENT_TABLE(CSelectRandomTransitionsDialog, wxDialog)
    EVT_BUTTON(XRCID("OkButton"), CSelectRandomTransitionsDialog::onOk)
    EVT_BUTTON(XRCID("AbortButton"), CSelectRandomTransitionsDialog::onAbort)
    EVT_LISTBOX(CSelectRandomTransitionsDialog::kCheckListId, CSelectRandomTransitionsDialog::onTransitionSelected)
wxEND_EVENT_TABLE()

CSelectRandomTransitionsDialog::CSelectRandomTransitionsDialog(wxWindow* parent) {
    // Loads the windows and then adds the check list and the player to the two host panels.
    // Without those panels the dialog cannot work, so their absence throws, while a missing icon
    // or header text is tolerated.
    wxXmlResource::Get()->LoadDialog(this, parent, "med.SelectRandomTransitionsDialog");
    wxWindow* listHost = FindWindow(XRCID("ListboxPanel"));
    wxWindow* previewHost = FindWindow(XRCID("PreviewPanel"));
    if (!listHost || !previewHost) throw CError(8, "The random transitions dialog lacks its panels");
    // Made in code with the id kCheckListId, by which the event table recognises its selection
    // events.
    m_pList = new wxCheckListBox(listHost, kCheckListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    if (!listHost->GetSizer()) listHost->SetSizer(new wxBoxSizer(wxVERTICAL));
    listHost->GetSizer()->Add(m_pList, 1, wxEXPAND);
    m_pPlayer = createPreviewPlayer(previewHost, this);
    setSkinIcon(FindWindow(XRCID("TopLeftIcon")), "32x32_slideshow_settings.png");
    fillList();
    Layout();
    Fit();
    // The text is wrapped after Fit(), because only then does the panel have the width to wrap to;
    // 20 pixels are left free.
    if (wxWindow* top = FindWindow(XRCID("TopStatusPanel"))) {
        if (auto* second = dynamic_cast<wxStaticText*>(FindWindow(XRCID("SecondTextLabel"))))
            second->Wrap(top->GetSize().GetWidth() - 20);
    }
    if (parent) centerWindowOn(parent, this);
    else Centre();
}

CSelectRandomTransitionsDialog::~CSelectRandomTransitionsDialog() = default;

// Row i of the list box belongs to m_entries[i], and run() and onTransitionSelected rely on it.
// Both are filled in the same step, so the list must not be sorted or changed on its own.
void CSelectRandomTransitionsDialog::fillList() {
    m_pList->Clear();
    m_entries.clear();
    CPluginManager* plugins = catalogue();
    if (!plugins) return;
    for (int i = 0; i < plugins->getAnimationCount(); ++i) {
        peru::P<CPluginItem> item = plugins->getAnimation(static_cast<unsigned>(i));
        if (!item || !isListedTransition(*item)) continue;
        m_entries.push_back(item);
        m_pList->Append(plugins->getAnimationName(i));
    }
}

// Ticks the transitions of the set, shows the dialog and rewrites the set after OK; otherwise the
// set stays as it was and the result is false. An empty set means all: with A, B and C listed, an
// empty set ticks all three and a set of B ticks B alone.
bool CSelectRandomTransitionsDialog::run(std::vector<peru::P<CPluginItem>>& set) {
    for (unsigned i = 0; i < m_pList->GetCount(); ++i) m_pList->Check(i, set.empty());
    for (const peru::P<CPluginItem>& wanted : set) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // Compared by object, not by text id, so the set must hold the catalogue's own items.
            if (m_entries[i].get() == wanted.get()) {
                m_pList->Check(static_cast<unsigned>(i), true);
                break;
            }
        }
    }
    const int result = ShowModal();
    m_pPlayer->stop();
    if (result != wxID_OK) return false;
    // Rebuilt in list order from the ticked rows, so an entry of the old set that is not listed
    // drops out.
    set.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_pList->IsChecked(static_cast<unsigned>(i))) set.push_back(m_entries[i]);
    }
    return true;
}

// At least one tick is required, because run() would read an empty set as all transitions the next
// time.
void CSelectRandomTransitionsDialog::onOk(wxCommandEvent&) {
    for (unsigned i = 0; i < m_pList->GetCount(); ++i) {
        if (m_pList->IsChecked(i)) {
            EndModal(wxID_OK);
            return;
        }
    }
    wxMessageBox(peru::localizeToWx("med.CSelectRandomTransitions.notransitionselected",
                                    "Please select at least one transition."),
                 peru::localizeToWx("med.CSelectRandomTransitions.error", "Error"), wxOK, this);
}

void CSelectRandomTransitionsDialog::onAbort(wxCommandEvent&) { EndModal(wxID_ABORT); }

void CSelectRandomTransitionsDialog::onTransitionSelected(wxCommandEvent&) {
    const int selected = m_pList->GetSelection();
    // The index is checked against m_entries before it is used; without a valid row the icon is
    // removed and nothing is played.
    if (selected == wxNOT_FOUND || static_cast<size_t>(selected) >= m_entries.size()) {
        m_pOverlayIcon = nullptr;
        return;
    }
    CPluginItem* item = m_entries[static_cast<size_t>(selected)].get();
    // Set before the preview starts, so that the overlay shows this transition's icon from the
    // beginning.
    m_pOverlayIcon = item->getIcon();
    playTransition(m_pPlayer, item);
}

void CSelectRandomTransitionsDialog::paintOverlay(wxDC& dc, const wxRect& renderArea) {
    drawIcon(dc, renderArea, m_pOverlayIcon);
}

}  // namespace med
