// What the editor asks of the graphic documents: their skin's art folder and
// the captions that replace the placeholder words of theme titles.
#include <wx/filename.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"
#include "graphics/GraphicContainer.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"

namespace med {

void setGraphicsSkinArtDirectory(const wxString& folder) {
    graphics::CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(folder));
}

void addTitlePlaceholders(graphics::CGraphicElementTextReplacer& replacer) {
    replacer.addReplacement("$$INSERTTITLE$$", peru::localizeToWx("med.theme.inserttitle", "Click here to edit title"));
    replacer.addReplacement("$$INSERTSUBTITLE$$",
                            peru::localizeToWx("med.theme.insertsubtitle", "Click here to edit subtitle"));
}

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
