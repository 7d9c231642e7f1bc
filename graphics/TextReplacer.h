// Replacing search texts inside the formatted text of elements, keeping
// every character format, and filling "%NAME%" placeholders of interface
// texts.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include "base/object/Base.h"

class wxRichTextBuffer;
class wxRichTextParagraph;
class wxRichTextPlainText;

namespace graphics {

class CGraphicContainer;
class CGraphicElement;

class CGraphicElementTextReplacer : public peru::CObject {
public:
    CGraphicElementTextReplacer() = default;

    // Pairs are applied in the order added, each to what the ones before left.
    void addReplacement(const wxString& search, const wxString& replacement);
    bool replaceIn(CGraphicElement* element) { return replaceInElement(element); }
    // True when a text of the element was treated; only text and table elements have any.
    bool replaceInElement(CGraphicElement* element);
    // Every element of the container; nested containers are not entered.
    void replaceInAll(CGraphicContainer* container);
    bool replaceInBuffer(wxRichTextBuffer* buffer);
    bool replaceInParagraph(wxRichTextParagraph* paragraph);
    // A search text is found only inside one run, so one that spans two formats stays.
    bool replaceInText(wxRichTextPlainText* run);

private:
    wxArrayString m_search;
    wxArrayString m_replacements;
};

wxString copyString(const wxString& text);
// Every "%name%" becomes value; true when there was one. The value is not searched again.
bool replacePlaceholder(wxString& text, const wxString& name, const wxString& value);
bool replacePlaceholderInt(wxString& text, const wxString& name, int value);
wxString formatPlaceholder(const wxString& text, const wxString& name, const wxString& value);

}  // namespace graphics
