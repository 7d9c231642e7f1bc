// Tool-bar buttons from the graphic editor's skin pictures with localized
// tips, as the text and table editors lay out their tool bars.
#pragma once

#include <initializer_list>

#include <wx/bitmap.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/SkinManager.h"

namespace graphics::components {

struct SSkinTool {
    int id;
    // The tip's text key and its English text.
    const char* key;
    const char* tip;
    const char* bitmap;
    // A check tool, else a plain button.
    bool toggle;
};

// Appends the tools in order. A missing picture leaves an empty one, which
// the tool bar still takes.
inline void addSkinTools(wxToolBar* toolBar, std::initializer_list<SSkinTool> tools) {
    for (const SSkinTool& tool : tools) {
        const wxBitmap* found = CSkinManager::getInstance()->getBitmap(tool.bitmap, true);
        const wxBitmap bitmap = found && found->IsOk() ? *found : wxBitmap(16, 16);
        toolBar->AddTool(tool.id, wxEmptyString, bitmap, wxNullBitmap, tool.toggle ? wxITEM_CHECK : wxITEM_NORMAL,
                         peru::localizeToWx(peru::String(tool.key), peru::String(tool.tip)), wxEmptyString, nullptr);
    }
}

}  // namespace graphics::components
