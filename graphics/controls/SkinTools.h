// Tool-bar buttons and menu items from the graphic editor's skin pictures with
// localized tips, as the text and table editors lay out their tool bars and menus.
#pragma once

#include <initializer_list>

#include <wx/bitmap.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/Helpers.h"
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

// The skin's picture; a missing one leaves an empty one, which menus and the
// tool bar still take.
inline wxBitmap skinBitmap(const wxString& name) {
    const wxBitmap* found = CSkinManager::getInstance()->getBitmap(name, true);
    return found && found->IsOk() ? *found : wxBitmap(16, 16);
}

// "label\taccelerator" with the skin's picture.
inline void appendWithBitmap(wxMenu* menu, int id, const wxString& label, const wxString& accelerator,
                             const wxString& bitmapName) {
    const wxBitmap bitmap = skinBitmap(bitmapName);
    appendMenuItem(menu, id, label, accelerator, &bitmap);
}

// Appends the tools in order.
inline void addSkinTools(wxToolBar* toolBar, std::initializer_list<SSkinTool> tools) {
    for (const SSkinTool& tool : tools) {
        const wxBitmap bitmap = skinBitmap(tool.bitmap);
        toolBar->AddTool(tool.id, wxEmptyString, bitmap, wxNullBitmap, tool.toggle ? wxITEM_CHECK : wxITEM_NORMAL,
                         peru::localizeToWx(peru::String(tool.key), peru::String(tool.tip)), wxEmptyString, nullptr);
    }
}

}  // namespace graphics::components
