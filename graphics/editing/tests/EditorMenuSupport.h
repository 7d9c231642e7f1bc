// Shared by the tests of the editor's menus and of its order, turn, group,
// arrangement and background commands: a fixture with an editor on the test
// program's Xvfb, a listener that adds its own menu items, menus read back
// item by item, and the document as XML text.
#pragma once

#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicImage.h"
#include "graphics/ResourceStores.h"
#include "graphics/editing/tests/EditorCommandSupport.h"
#include "graphics/tests/DocumentXml.h"

namespace vltest {

constexpr int kHostItem = 7001;
constexpr int kHostAddItem = 7002;

// Puts its own item into the menus it is offered, and can refuse every change.
class CMenuListener : public CRecordingListener {
public:
    using CRecordingListener::CRecordingListener;
    void extendAddMenu(wxMenu* menu) override { menu->Append(kHostAddItem, "Host shape"); }
    void extendContextMenu(wxMenu* menu) override { menu->Append(kHostItem, "Host item"); }
    void onFolderChosen(int kind, const wxFileName& folder) override {
        folders.emplace_back(kind, folder.GetFullPath());
    }
    std::vector<std::pair<int, wxString>> folders;
};

// "id|label|P or -|E or D" per item, "-" for a separator, "sub|label|P or -" for a sub-menu.
inline std::vector<std::string> describeMenu(const wxMenu& menu) {
    std::vector<std::string> items;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            items.push_back("-");
            continue;
        }
        const std::string picture = item->GetBitmap().IsOk() ? "P" : "-";
        const std::string label = item->GetItemLabel().utf8_string();
        if (item->IsSubMenu()) {
            items.push_back("sub|" + label + "|" + picture);
        } else {
            items.push_back(std::to_string(item->GetId()) + "|" + label + "|" + picture + "|" +
                            (item->IsEnabled() ? "E" : "D"));
        }
    }
    return items;
}

inline wxMenu* findSubMenu(const wxMenu& menu, const std::string& label) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu() && item->GetItemLabel().utf8_string() == label) return item->GetSubMenu();
    }
    return nullptr;
}

inline bool hasLabel(const wxMenu& menu, const std::string& label) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (!item->IsSeparator() && item->GetItemLabel().utf8_string() == label) return true;
    }
    return false;
}

// The container as a saved document would hold it.
inline std::string xmlOf(graphics::CGraphicContainer& container) { return documentXml(container); }

inline wxBitmap solidPicture(int width, int height, const wxColour& colour = *wxRED) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

inline peru::P<graphics::CGraphicImage> addPicture(graphics::CGraphicContainer& container,
                                                   const graphics::CRect2D& box, const wxBitmap* bitmap) {
    auto image = peru::makeObject<graphics::CGraphicImage>();
    image->setSize(box.getSize());
    image->setCenter(box.getCenter());
    if (bitmap) image->setBitmap(*bitmap);
    image->setFlags(graphics::kGraphicFlagNew | graphics::kGraphicFlagSelectable);
    container.add(image.get());
    return image;
}

class EditorMenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        useShippedSkin();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        editor.setContainer(document.get());
        editor.setEditorListener(listener.get());
        editor.updateTransform();
        recorder.subscribeAll(editor);
    }
    void TearDown() override {
        recorder.unsubscribeAll(editor);
        graphics::setContentIdProvider(nullptr);
    }
    peru::P<graphics::CGraphicRectangle> boxAt(const graphics::CRect2D& box) { return addRectangle(*document, box); }

    SCommandPlace place;
    CLoggingEditor& editor = *place.editor;
    peru::P<graphics::CGraphicDocument> document = documentWithBox(graphics::CRect2D(0, 0, 800, 450));
    EditorLog log;
    peru::P<CMenuListener> listener = peru::makeObject<CMenuListener>(log);
    CHubRecorder recorder{log};
};

}  // namespace vltest
