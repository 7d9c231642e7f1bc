// What the editor asks of the graphic documents: the captions that replace the
// placeholder words of theme titles, and what the film shows of those captions.
#pragma once

#include <wx/string.h>

#include "base/object/Pointer.h"

namespace graphics {
class CGraphicContainer;
class CGraphicDocument;
class CGraphicElement;
class CGraphicElementTextReplacer;
}  // namespace graphics

namespace med {

// The placeholder words of theme titles, "$$INSERTTITLE$$" and
// "$$INSERTSUBTITLE$$", become the localized click-here-to-edit captions.
void addTitlePlaceholders(graphics::CGraphicElementTextReplacer& replacer);
void replaceTitlePlaceholdersInAll(graphics::CGraphicContainer* container);
void replaceTitlePlaceholdersIn(graphics::CGraphicElement* element);
// The captions are hints for the editor, never part of the film: a caption
// still there (or a placeholder word never replaced) becomes the project's
// title where it stands for the title and nothing where it stands for the
// subtitle. Both the localized and the English captions count, so that a
// project saved under another language is shown the same.
void addFilmTitleReplacements(graphics::CGraphicElementTextReplacer& replacer, const wxString& title);
// The document as the player, the video file and the disc show it: its texts
// copied with the captions filled (above), every other element shared. The
// document itself keeps its captions for the editor.
peru::P<graphics::CGraphicDocument> withTitleCaptionsFilled(graphics::CGraphicContainer& document,
                                                            const wxString& title);

}  // namespace med
