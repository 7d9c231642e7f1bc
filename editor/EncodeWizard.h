// The produce command's wizard: output format and profile, quality, target
// file, or a disc. This is its base: the dialog, its buttons, the page
// labels taken from the text map, and the extension of the chosen format.
// The page texts and the default file name come from the program's variant.
#pragma once

#include <map>

#include <wx/string.h>

#include "appbase/wxutil/Wizard.h"

class wxWizardPage;

namespace med {

class CEncodeWizard : public wxutil::CwxWizard {
public:
    static constexpr int kId = 6229;

    using TTexts = std::map<wxString, wxString>;

    // duration: the length of the movie in seconds.
    CEncodeWizard(wxWindow* parent, double duration);
    ~CEncodeWizard() override;

    // The full path proposed for the output file.
    virtual wxString getDefaultFileName() = 0;
    // Page texts by text name ("targetformat", "targetformat.description", ...).
    virtual TTexts getTexts() = 0;

    double getDuration() const { return m_dDuration; }
    // The extension of the output format chosen (without the point); empty
    // while the disc is chosen.
    wxString getSelectedExtension() const { return m_sSelectedExtension; }
    void setSelectedExtension(const wxString& extension) { m_sSelectedExtension = extension; }

    // Copies the text map; must come before the labels are asked for.
    void loadTexts();
    // The entry of the text map; a name it lacks reads as empty.
    wxString getText(const wxString& name);
    // Sets a page's "FirstTextLabel" and "SecondTextLabel" from the entries
    // name and name + ".description".
    void labelPage(wxWindow* page, const wxString& name);

private:
    double m_dDuration;
    wxString m_sSelectedExtension;
    TTexts m_texts;
};

// The slideshow editor's variant: its default file name and page texts.
class CSlideshowEncodeWizard : public CEncodeWizard {
public:
    using CEncodeWizard::CEncodeWizard;

    wxString getDefaultFileName() override;
    TTexts getTexts() override;
};

}  // namespace med
