// What the editor asks of the graphic documents: their skin's art folder,
// the captions that replace the placeholder words of theme titles, and what
// the film shows of those captions.
#include "editor/shell/GraphicsServices.h"

#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/RivazAdozezApp.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicElement.h"
#include "graphics/ResourceStores.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"

namespace med {

namespace {

// These words and captions are also search keys: addFilmTitleReplacements looks for them
// literally, so a changed caption is no longer found in documents that already contain the old
// one.
const char* const kTitleWord = "$$INSERTTITLE$$";
const char* const kSubtitleWord = "$$INSERTSUBTITLE$$";
const char* const kTitleCaption = "Click here to edit title";
const char* const kSubtitleCaption = "Click here to edit subtitle";

// Looked up on each call rather than stored, so the caption follows the language in use at that
// moment.
wxString titleCaption() { return peru::localizeToWx("med.theme.inserttitle", kTitleCaption); }
wxString subtitleCaption() { return peru::localizeToWx("med.theme.insertsubtitle", kSubtitleCaption); }

// Decides which elements withTitleCaptionsFilled copies; a further element type that carries text
// has to be added here, or its captions stay in the film.
bool holdsText(const graphics::CGraphicElement& element) {
    const int type = element.getType();
    return type == graphics::kGraphicText || type == graphics::kGraphicTextCircle || type == graphics::kGraphicTable;
}

// Through the element's own XML, as the engine reads it.
peru::P<graphics::CGraphicElement> copyElement(const graphics::CGraphicElement& element) {
    // The same store serves writing and reading, so resources that writeXml puts there are at hand
    // for readXml.
    const peru::P<graphics::CBase64Resources> store = peru::makeObject<graphics::CBase64Resources>();
    wxXmlNode node(wxXML_ELEMENT_NODE, graphics::GraphicTypeToXml(element.getType()));
    element.writeXml(&node, store.get());
    const wxString typeName = element.getCustomTypeName();
    // An element with a custom type name is created by that name, since its type number alone
    // would not tell which one to make.
    const peru::P<graphics::CGraphicElement> copy =
        typeName.empty() ? graphics::newGraphicElement(element.getType()) : graphics::createGraphicElement(typeName);
    copy->readXml(&node, store.get());
    return copy;
}

}  // namespace

void setGraphicsSkinArtDirectory(const wxString& folder) {
    graphics::CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(folder));
}

// Puts an invitation to edit in place of the raw words. If the user leaves it untouched,
// addFilmTitleReplacements later finds and removes it.
void addTitlePlaceholders(graphics::CGraphicElementTextReplacer& replacer) {
    replacer.addReplacement(kTitleWord, titleCaption());
    replacer.addReplacement(kSubtitleWord, subtitleCaption());
}

void addFilmTitleReplacements(graphics::CGraphicElementTextReplacer& replacer, const wxString& title) {
    // Subtitles first: a title that happens to hold a caption must not lose it.
    wxArrayString subtitles;
    // Searches for the localized caption, the English one and the raw word. Where the localized
    // text equals the English one, the list keeps it once, so two searches remain instead of
    // three.
    for (const wxString& search : {subtitleCaption(), wxString(kSubtitleCaption), wxString(kSubtitleWord)}) {
        if (!search.empty() && subtitles.Index(search) == wxNOT_FOUND) subtitles.Add(search);
    }
    // An unedited subtitle becomes empty text in the film, while an unedited title becomes the
    // project's title.
    for (const wxString& search : subtitles) replacer.addReplacement(search, wxString());
    wxArrayString titles;
    for (const wxString& search : {titleCaption(), wxString(kTitleCaption), wxString(kTitleWord)}) {
        if (!search.empty() && titles.Index(search) == wxNOT_FOUND) titles.Add(search);
    }
    for (const wxString& search : titles) replacer.addReplacement(search, title);
}

// Builds a new document for showing and leaves the captions in the given one, where the user can
// still edit them.
peru::P<graphics::CGraphicDocument> withTitleCaptionsFilled(graphics::CGraphicContainer& document,
                                                            const wxString& title) {
    graphics::CGraphicElementTextReplacer replacer;
    addFilmTitleReplacements(replacer, title);
    const peru::P<graphics::CGraphicDocument> shown = graphics::newGraphicDocument();
    // Carried over just when the source has one, so that a document without a content box does not
    // gain one.
    if (document.hasContentBox()) shown->setContentBox(document.getContentBox());
    shown->beginUpdate();
    // Elements are added in source order, which keeps their sequence in the new document.
    for (int i = 0; i < document.getCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = document.getElement(i);
        if (holdsText(*element)) {
            const peru::P<graphics::CGraphicElement> copy = copyElement(*element);
            // Works on the copy; replacing in the element itself would change the source document.
            replacer.replaceIn(copy.get());
            shown->add(copy.get());
        } else {
            // Elements without text need no replacement, so they skip the XML round trip.
            shown->add(element.get());
        }
    }
    shown->endUpdate();
    return shown;
}

// Unlike withTitleCaptionsFilled, this changes the container's own elements.
void replaceTitlePlaceholdersInAll(graphics::CGraphicContainer* container) {
    graphics::CGraphicElementTextReplacer replacer;
    addTitlePlaceholders(replacer);
    replacer.replaceInAll(container);
}

void replaceTitlePlaceholdersIn(graphics::CGraphicElement* element) {
    graphics::CGraphicElementTextReplacer replacer;
    addTitlePlaceholders(replacer);
    replacer.replaceIn(element);
}

}  // namespace med
