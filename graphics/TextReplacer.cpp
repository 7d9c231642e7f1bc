/*
 * Runs search and replacement pairs over the rich text inside graphic elements, changing the runs
 * in place. The work goes down from container to element, buffer, paragraph and run, and a flag
 * comes back up that tells each level whether its lines, ranges or layout have to be renewed.
 * Pairs must be added before a replace call, since they are read while the runs are walked. The
 * free functions at the end fill named placeholders in plain strings and share no state with the
 * class.
 */
#include "graphics/TextReplacer.h"

#include <wx/richtext/richtextbuffer.h>

#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"

namespace graphics {

// The two arrays are paired by index, so they must grow together; an empty search is stored too
// and skipped in replaceInText.
void CGraphicElementTextReplacer::addReplacement(const wxString& search, const wxString& replacement) {
    m_search.Add(search);
    m_replacements.Add(replacement);
}

bool CGraphicElementTextReplacer::replaceInElement(CGraphicElement* element) {
    if (!element) return false;
    switch (element->getType()) {
    case kGraphicText:
    case kGraphicTextCircle: {
        CGraphicText* text = peru::cast<CGraphicText>(element);
        wxRichTextBuffer* buffer = text->getBuffer();
        if (!buffer || !replaceInBuffer(buffer)) return false;
        buffer->Invalidate(wxRICHTEXT_ALL);
        // The element's name follows its new text, with line breaks turned into spaces so that it
        // stays on one line.
        wxString name = buffer->GetText();
        name.Replace("\n", " ");
        text->setName(name);
        return true;
    }
    case kGraphicTable: {
        // Every cell, row by row; the table's name stays.
        CGraphicTable* table = peru::cast<CGraphicTable>(element);
        bool treated = false;
        for (int row = 0; row < table->getRowCount(); ++row) {
            for (int column = 0; column < table->getColumnCount(); ++column) {
                wxRichTextBuffer* buffer = table->getCell(column, row)->getBuffer();
                if (!buffer || !replaceInBuffer(buffer)) continue;
                buffer->Invalidate(wxRICHTEXT_ALL);
                treated = true;
            }
        }
        if (treated) table->setLayoutDirty(true);
        return treated;
    }
    default:
        return false;
    }
}

void CGraphicElementTextReplacer::replaceInAll(CGraphicContainer* container) {
    if (!container) return;
    for (int i = 0; i < container->getCount(); ++i) {
        const peru::P<CGraphicBase>& entry = container->getEntry(i);
        const peru::P<CGraphicElement> element(peru::tryCast<CGraphicElement>(entry.get()));
        if (element) replaceInElement(element.get());
    }
}

bool CGraphicElementTextReplacer::replaceInBuffer(wxRichTextBuffer* buffer) {
    bool treated = false;
    for (wxRichTextObjectList::compatibility_iterator node = buffer->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        if (auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph)) {
            if (replaceInParagraph(paragraph)) treated = true;
        }
    }
    // Runs may have changed length, so character ranges are counted afresh from the buffer's own
    // start; the end position handed back is not needed.
    if (treated) {
        long end = 0;
        buffer->CalculateRange(buffer->GetOwnRange().GetStart(), end);
    }
    return treated;
}

bool CGraphicElementTextReplacer::replaceInParagraph(wxRichTextParagraph* paragraph) {
    bool treated = false;
    for (wxRichTextObjectList::compatibility_iterator node = paragraph->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        if (auto* run = wxDynamicCast(node->GetData(), wxRichTextPlainText)) {
            if (replaceInText(run)) treated = true;
        }
    }
    if (treated) paragraph->ClearLines();
    return treated;
}

// True means the run held text, not that a search matched, so callers renew ranges and layout even
// when nothing changed. With the pairs a to b and b to c, "ab" becomes "bb" and then "cc".
bool CGraphicElementTextReplacer::replaceInText(wxRichTextPlainText* run) {
    wxString text = run->GetText();
    if (text.empty()) return false;
    for (size_t i = 0; i < m_search.size(); ++i) {
        if (!m_search[i].empty()) text.Replace(m_search[i], m_replacements[i], true);
    }
    run->SetText(text);
    return true;
}

wxString copyString(const wxString& text) { return wxString(text); }

bool replacePlaceholder(wxString& text, const wxString& name, const wxString& value) {
    return text.Replace("%" + name + "%", value, true) > 0;
}

bool replacePlaceholderInt(wxString& text, const wxString& name, int value) {
    return replacePlaceholder(text, name, wxString::Format("%d", value));
}

wxString formatPlaceholder(const wxString& text, const wxString& name, const wxString& value) {
    wxString copy(text);
    replacePlaceholder(copy, name, value);
    return copy;
}

}  // namespace graphics
