/*
 * Sets up the encoding wizard's window with localized button texts and puts texts on its pages.
 * The constructor does not fill the text table, so loadTexts must run before labelPage or getText
 * can find the page texts.
 */
#include "editor/EncodeWizard.h"

#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/Utilities.h"

namespace med {

namespace {

wxString text(const char* key, const char* defaultText) { return peru::localizeToWx(key, defaultText); }

}  // namespace

CEncodeWizard::CEncodeWizard(wxWindow* parent, double duration) : m_dDuration(duration) {
    // Has to precede Create, which builds the button row and adds Help only if this style is set.
    SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
    Create(parent, kId, text("med.CEncodeWizard.title", "Encoding"), wxNullBitmap, wxDefaultPosition,
           wxDEFAULT_DIALOG_STYLE);
    setNextText(text("med.CEncodeWizard.nextbutton", "&Next >"));
    setBackText(text("med.CEncodeWizard.prevbutton", "< &Back"));
    setHelpText(text("med.CEncodeWizard.helpbutton", "&Help"));
    setCancelText(text("med.CEncodeWizard.cancelbutton", "&Cancel"));
    setFinishText(text("med.CEncodeWizard.finishbutton", "&Produce"));
    setPageBorder(-5);
    if (parent) centerWindowOn(parent, this);
}

CEncodeWizard::~CEncodeWizard() = default;

void CEncodeWizard::loadTexts() { m_texts = getTexts(); }

wxString CEncodeWizard::getText(const wxString& name) { return m_texts[name]; }

// One name serves two labels: "start" would fill the first and "start.description" the second. A
// page lacking either label is left as it is there.
void CEncodeWizard::labelPage(wxWindow* page, const wxString& name) {
    if (auto* label = dynamic_cast<wxStaticText*>(page->FindWindow(XRCID("FirstTextLabel"))))
        label->SetLabel(getText(name));
    if (auto* label = dynamic_cast<wxStaticText*>(page->FindWindow(XRCID("SecondTextLabel"))))
        label->SetLabel(getText(name + ".description"));
}

}  // namespace med
