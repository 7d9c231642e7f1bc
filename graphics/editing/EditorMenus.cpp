// The editor's menus and tools: the texts of its commands, the items it
// puts into its host's Edit, Insert, Element and View menus and tool bar,
// the right-click menu it builds itself, and the undo and redo texts.
// What an item does is the command of the same id.
#include <algorithm>

#include <wx/menu.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/Clipboard.h"
#include "graphics/GraphicImage.h"
#include "graphics/Helpers.h"
#include "graphics/SkinManager.h"
#include "graphics/editing/Editor.h"

namespace graphics::components {

using graphics::CGraphicElement;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

// Tag of the element that serves as the document's background. The context menu tests it to choose
// between loading or clearing a background and offering a selected image as one.
const char* const kBackgroundTag = "background";
// Tag that is either present or absent on an element. The context menu reads it only to pick the
// wording of one toggle item, whose id is the same in both states.
const char* const kTransparentHitTag = "transparent-hit";
// One id per item: the handlers answer no more than these.
constexpr int kMaxAutoTextItems = kEditorAutoTextLast - kEditorAutoTextFirst + 1;
// Both ends of an id range belong to it, hence the plus one: a range from 100 to 109 holds ten
// items. Menus that number their entries from the first id must stop at this count, or the ids
// would run into those of other commands.
constexpr int kMaxAssignItems = kEditorAssignLast - kEditorAssignFirst + 1;
// This limit covers the whole arrange menu, not each of its submenus, because the entries of all
// kinds are numbered in one run.
constexpr int kMaxArrangeItems = kEditorArrangeLast - kEditorArrangeFirst + 1;

// One row ties a command id to its localization key and to the English text handed over with that
// key. The context menu reuses the type for its own turn and flip items.
struct SCommandText {
    int id;
    const char* key;
    const char* text;
};

// Searched from the top by getMenuText, so an id should stand here once; a second row for it would
// not be reached. Commands that appear only in the context menu, such as grouping or fitting the
// placeholder, have no row, because that menu passes its own key and text.
const SCommandText kCommandTexts[] = {
    {kEditorSelectAll, "graphics.CEditor.SelectAll", "Select all"},
    {kEditorUndo, "graphics.CEditor.Undo", "Undo"},
    {kEditorRedo, "graphics.CEditor.Redo", "Redo"},
    {kEditorEditElement, "graphics.CEditor.Edit", "Edit"},
    {kEditorClear, "graphics.CEditor.Clear", "Clear"},
    {kEditorSetBackground, "graphics.CEditor.EditBackground", "&Load Background"},
    {kEditorClearBackground, "graphics.CEditor.ClearBackground", "&Clear Background"},
    {kEditorDelete, "graphics.CEditor.Delete", "Delete"},
    {kEditorCut, "graphics.CEditor.Cut", "Cut"},
    {kEditorCopy, "graphics.CEditor.Copy", "Copy"},
    {kEditorPaste, "graphics.CEditor.Paste", "Paste"},
    {kEditorDuplicate, "graphics.CEditor.Duplicate", "Duplicate"},
    {kEditorToFront, "graphics.CEditor.ToFront", "Send to front"},
    {kEditorToBack, "graphics.CEditor.ToBack", "Send to back"},
    {kEditorAddText, "graphics.CEditor.AddText", "Text"},
    {kEditorAddCircularText, "graphics.CEditor.AddTextCircle", "Circular Text"},
    {kEditorAddTable, "graphics.GraphicElementType.Table", "Table"},
    {kEditorRotateLeft, "graphics.CEditor.RotateLeft", "Rotate Left"},
    {kEditorFlipVertical, "graphics.CEditor.MirrorX", "Flip vertical"},
    {kEditorFlipHorizontal, "graphics.CEditor.MirrorY", "Flip horizontal"},
    {kEditorRotateRight, "graphics.CEditor.RotateRight", "Rotate Right"},
    {kEditorAddImage, "graphics.CEditor.AddImage", "Image"},
    {kEditorAddShape, "graphics.CEditor.AddShape", "Shape"},
    {kEditorZoomSelection, "graphics.CEditor.ZoomElement", "Zoom selection"},
};

// Maps a command to the name of its skin bitmap. Null means the command has no picture, which
// pictureFor passes on without asking the skin manager. Paste and paste with resize share one
// picture, as do the two commands that set a background.
const char* pictureOf(int id) {
    switch (id) {
    case kEditorUndo:
        return "16x16_Undo.png";
    case kEditorRedo:
        return "16x16_Redo.png";
    case kEditorCut:
        return "16x16_Cut.png";
    case kEditorCopy:
        return "16x16_Copy.png";
    case kEditorPaste:
    case kEditorPasteAndResize:
        return "16x16_Paste from Clipboard.png";
    case kEditorDuplicate:
        return "16x16_duplicate.png";
    case kEditorDelete:
        return "16x16_Remove (Delete).png";
    case kEditorZoomSelection:
        return "16x16_Zoom_Selection.png";
    case kEditorToFront:
        return "16_16_frontbutton.png";
    case kEditorToBack:
        return "16x16_backbutton.png";
    case kEditorRotateLeft:
        return "16x16_RotateLeft.png";
    case kEditorRotateRight:
        return "16x16_RotateRight.png";
    case kEditorFlipVertical:
        return "16x16_mirror_x.png";
    case kEditorFlipHorizontal:
        return "16x16_mirror_y.png";
    case kEditorClear:
        return "16x16_clear_content.png";
    case kEditorUseAsBackground:
    case kEditorSetBackground:
        return "16x16_background.png";
    default:
        return nullptr;
    }
}

// Null when the skin lacks it; the item is then made without one.
const wxBitmap* pictureFor(int id) {
    const char* name = pictureOf(id);
    if (!name) return nullptr;
    const wxBitmap* bitmap = graphics::CSkinManager::getInstance()->getBitmap(name, false);
    // A bitmap that exists but failed to load counts as missing too, so callers need to test only
    // for null before using the result.
    return bitmap && bitmap->IsOk() ? bitmap : nullptr;
}

// A tool needs some picture; a missing one stays an empty square.
wxBitmap toolPicture(int id) {
    if (const wxBitmap* bitmap = pictureFor(id)) return *bitmap;
    wxBitmap empty(16, 16, 32);
    return empty;
}

// The same filter as pictureFor, but for the icon of an element type. The insert items use it, so
// they show what kind of element they create instead of a command picture.
const wxBitmap* typeIcon(int type) {
    const wxBitmap* bitmap = graphics::CSkinManager::getInstance()->getElementTypeBitmap(type);
    return bitmap && bitmap->IsOk() ? bitmap : nullptr;
}

// Adds an item under a key and text given by the caller, not the ones in kCommandTexts. The
// context menu needs this because its wording differs from the main menus, for instance "&Clear"
// with a mnemonic where the table has "Clear". Items made here carry no accelerator.
wxMenuItem* appendCommand(wxMenu* menu, int id, const char* key, const char* text, bool withPicture) {
    return graphics::appendMenuItem(menu, id, peru::localizeToWx(key, text), wxEmptyString,
                                    withPicture ? pictureFor(id) : nullptr);
}

// Accepts null and answers false for it. The context menu relies on that: it passes the first
// selected element unchecked and dereferences it only after this test has succeeded.
bool isImageWithPicture(const CGraphicElement* element) {
    return element && element->getType() == graphics::kGraphicImage && !element->isEmpty();
}

}  // namespace

// Looks the id up in kCommandTexts and localizes the text on each call, so nothing is cached here.
// A tab separates label and accelerator, as wxWidgets expects: undo with "Ctrl+Z" gives "Undo", a
// tab and "Ctrl+Z" if the text is not translated.
wxString CEditor::getMenuText(int id, const wxString& accelerator) const {
    for (const SCommandText& command : kCommandTexts) {
        if (command.id != id) continue;
        wxString text = peru::localizeToWx(command.key, command.text);
        if (!accelerator.empty()) text += "\t" + accelerator;
        return text;
    }
    // Ids without a row belong to the base view or are unknown here; the base class decides what
    // they are called.
    return CView::getMenuText(id, accelerator);
}

void CEditor::buildViewMenu(wxMenu* menu) {
    if (!menu) return;
    // The base view fills the menu first, so the zoom on the selection comes after its items.
    CView::buildViewMenu(menu);
    graphics::appendMenuItem(menu, kEditorZoomSelection, getMenuText(kEditorZoomSelection, wxEmptyString), "F5",
                             nullptr);
}

void CEditor::buildToolBar(wxEvtHandler* handler, wxToolBar* toolBar) {
    if (!toolBar) return;
    // A toolbar label takes no accelerator, so the text is fetched with an empty one. The picture
    // comes from toolPicture, not pictureFor, because it returns a bitmap even when the skin has
    // none.
    auto tool = [&](int id) { graphics::addPlainToolBarTool(toolBar, id, getMenuText(id, wxEmptyString), toolPicture(id)); };
    tool(kEditorUndo);
    tool(kEditorRedo);
    toolBar->AddSeparator();
    for (const int id : {kEditorCut, kEditorCopy, kEditorPaste, kEditorDuplicate}) tool(id);
    toolBar->AddSeparator();
    tool(kEditorDelete);
    toolBar->AddSeparator();
    // The base view's tools go in at this point, between delete and the zoom on the selection,
    // which puts the editor's own zoom tool directly behind them. Moving the call changes the
    // order of the bar.
    CView::buildToolBar(handler, toolBar);
    tool(kEditorZoomSelection);
    toolBar->AddSeparator();
    tool(kEditorToFront);
    tool(kEditorToBack);
    toolBar->AddSeparator();
    for (const int id : {kEditorRotateLeft, kEditorRotateRight, kEditorFlipVertical, kEditorFlipHorizontal}) tool(id);
}

void CEditor::buildEditMenu(wxMenu* menu) {
    if (!menu) return;
    // The accelerator is passed on its own, so the text is requested without one; giving it in
    // both places would put it into the label twice.
    auto item = [&](int id, const char* accelerator, bool withPicture) {
        graphics::appendMenuItem(menu, id, getMenuText(id, wxEmptyString), accelerator,
                                 withPicture ? pictureFor(id) : nullptr);
    };
    item(kEditorUndo, "Ctrl+Z", true);
    item(kEditorRedo, "Ctrl+Y", true);
    menu->AppendSeparator();
    // The separator belongs to the group above it and is added inside the condition. A host that
    // switches the clipboard commands off therefore gets no second line straight after the one
    // below redo.
    if (hasStyleFlags(kEditorMenuCut | kEditorMenuCopy | kEditorMenuPaste | kEditorMenuDuplicate)) {
        if (hasStyleFlags(kEditorMenuCut)) item(kEditorCut, "Ctrl+X", true);
        if (hasStyleFlags(kEditorMenuCopy)) item(kEditorCopy, "Ctrl+C", true);
        if (hasStyleFlags(kEditorMenuPaste)) item(kEditorPaste, "Ctrl+V", true);
        if (hasStyleFlags(kEditorMenuDuplicate)) item(kEditorDuplicate, "Ctrl+D", false);
        menu->AppendSeparator();
    }
    if (hasStyleFlags(kEditorMenuDelete)) {
        item(kEditorDelete, "Delete", true);
        menu->AppendSeparator();
    }
    // Select all, like undo and redo, depends on no style flag, so the menu never ends in one of
    // the separators added above.
    item(kEditorSelectAll, "Ctrl+A", false);
}

// Fills both the Insert menu of the host and the Insert submenu of the context menu. The flag
// selects the wording and the order: the context version puts the table before the image and shows
// no accelerators, while the other puts it last and gives text its "Ctrl+T".
void CEditor::appendInsertItems(wxMenu* menu, bool contextTexts) {
    const wxBitmap* textIcon = typeIcon(graphics::kGraphicText);
    auto item = [&](int id, const wxString& label, const char* accelerator, int type) {
        graphics::appendMenuItem(menu, id, label, accelerator, typeIcon(type));
    };
    const bool shape = hasStyleFlags(kEditorMenuShape);
    if (contextTexts) {
        item(kEditorAddText, peru::localizeToWx("graphics.CEditor.AddTextMenu", "Text"), "", graphics::kGraphicText);
        item(kEditorAddCircularText, peru::localizeToWx("graphics.CEditor.AddTextCircleMenu", "Circular Text"), "",
             graphics::kGraphicTextCircle);
        item(kEditorAddTable, graphics::graphicTypeDisplayName(graphics::kGraphicTable), "", graphics::kGraphicTable);
        item(kEditorAddImage, getMenuText(kEditorAddImage, wxEmptyString), "", graphics::kGraphicImage);
        if (shape) item(kEditorAddShape, getMenuText(kEditorAddShape, wxEmptyString), "", graphics::kGraphicShape);
    } else {
        item(kEditorAddText, getMenuText(kEditorAddText, wxEmptyString), "Ctrl+T", graphics::kGraphicText);
        item(kEditorAddCircularText, getMenuText(kEditorAddCircularText, wxEmptyString), "",
             graphics::kGraphicTextCircle);
        item(kEditorAddImage, getMenuText(kEditorAddImage, wxEmptyString), "", graphics::kGraphicImage);
        if (shape) item(kEditorAddShape, getMenuText(kEditorAddShape, wxEmptyString), "", graphics::kGraphicShape);
        item(kEditorAddTable, getMenuText(kEditorAddTable, wxEmptyString), "", graphics::kGraphicTable);
    }
    // The listener adds its entries after the built-in elements and before the automatic texts.
    // This happens in both versions of the menu, so a listener must expect the call from either.
    if (m_pListener) m_pListener->extendAddMenu(menu);
    const peru::P<graphics::IContentIdProvider> provider = graphics::getContentIdProvider();
    // Without a provider there are no automatic texts, and leaving before the separator keeps the
    // menu from ending in a line.
    if (!provider) return;
    menu->AppendSeparator();
    auto* texts = new wxMenu;
    // Content ids beyond the reserved id range are left out of the menu, since no command id is
    // free for them.
    const int count = std::min(provider->getContentIdCount(), kMaxAutoTextItems);
    for (int i = 0; i < count; ++i) {
        // The command id carries the provider's index: the entry for index 2 gets
        // kEditorAutoTextFirst + 2. Whoever handles the command has to subtract the first id and
        // ask the provider in the same order.
        graphics::appendMenuItem(texts, kEditorAutoTextFirst + i,
                                 provider->getContentIdDisplayName(provider->getContentId(i)), wxEmptyString,
                                 textIcon);
    }
    graphics::appendSubMenu(menu, texts, peru::localizeToWx("ced.CEditorPanel.AddTextFieldMenu", "Automatic Text"),
                            nullptr);
}

void CEditor::buildInsertMenu(wxMenu* menu) {
    if (!menu || !hasStyleFlags(kEditorMenuInsert)) return;
    appendInsertItems(menu, false);
}

// Each block is added only if its style flags ask for it, and each puts its separator in front of
// itself, not behind. The menu therefore does not end in a line, whichever blocks are switched
// off.
void CEditor::buildElementMenu(wxMenu* menu) {
    if (!menu) return;
    auto item = [&](int id, const wxString& accelerator, bool withPicture) {
        graphics::appendMenuItem(menu, id, getMenuText(id, wxEmptyString), accelerator,
                                 withPicture ? pictureFor(id) : nullptr);
    };
    if (hasStyleFlags(kEditorMenuEdit)) item(kEditorEditElement, wxEmptyString, false);
    if (hasStyleFlags(kEditorMenuClear)) {
        graphics::appendSeparatorOnce(menu);
        item(kEditorClear, wxEmptyString, true);
    }
    if (hasStyleFlags(kEditorMenuToFront | kEditorMenuToBack)) {
        graphics::appendSeparatorOnce(menu);
        if (hasStyleFlags(kEditorMenuToFront)) item(kEditorToFront, "Ctrl+F", true);
        if (hasStyleFlags(kEditorMenuToBack)) item(kEditorToBack, "Ctrl+B", true);
    }
    if (hasStyleFlags(kEditorMenuRotateLeft | kEditorMenuRotateRight | kEditorMenuFlipVertical |
                      kEditorMenuFlipHorizontal)) {
        graphics::appendSeparatorOnce(menu);
        if (hasStyleFlags(kEditorMenuRotateLeft)) item(kEditorRotateLeft, "Ctrl+L", true);
        if (hasStyleFlags(kEditorMenuRotateRight)) item(kEditorRotateRight, "Ctrl+R", true);
        if (hasStyleFlags(kEditorMenuFlipVertical)) item(kEditorFlipVertical, "Ctrl+Q", true);
        if (hasStyleFlags(kEditorMenuFlipHorizontal)) item(kEditorFlipHorizontal, "Ctrl+W", true);
    }
    if (hasStyleFlags(kEditorMenuBackground)) {
        graphics::appendSeparatorOnce(menu);
        item(kEditorSetBackground, wxEmptyString, true);
        item(kEditorClearBackground, wxEmptyString, false);
    }
}

// Builds one submenu per kind of arrangement, each listing the controls as targets. The caller has
// to make sure that m_pControls is set and must have stored the insertion point and emptied
// m_arrangeTargets, because both are used here as they stand.
void CEditor::appendArrangeMenu(wxMenu* menu) {
    auto* arrange = new wxMenu;
    const int count = m_pControls->getCount();
    // Counts through the arrange kinds by value, so the kinds from the first to the last named
    // here have to stay consecutive. A new kind placed between them gets its submenu without
    // further change, provided ArrangeTypeToStr knows it.
    for (int kind = kArrangeCenter; kind <= kArrangeFitHorizontal; ++kind) {
        auto* targets = new wxMenu;
        // Controls are split by whether they lie under the clicked point, so the likely targets
        // come first. Both lists keep the order of m_pControls, and a line separates them only
        // when neither is empty.
        std::vector<int> inside, outside;
        for (int i = 0; i < count; ++i) {
            const CRect2D bounds = m_pControls->getEntry(i)->getBoundingRect();
            (bounds.containsPoint(m_insertionPoint) ? inside : outside).push_back(i);
        }
        auto add = [&](int index) {
            // Once the id range is used up, further targets are neither recorded nor shown, which
            // keeps the list and the menu in step.
            if (int(m_arrangeTargets.size()) >= kMaxArrangeItems) return;
            const peru::P<CGraphicControl> control = m_pControls->getControl(index);
            // The target is recorded first and its id is then taken from the new size, so id minus
            // kEditorArrangeFirst is the index into m_arrangeTargets. With three controls the
            // first kind takes indexes 0 to 2, and the second kind starts at 3. The bounds are
            // those at the time the menu is built.
            m_arrangeTargets.push_back({kind, control->getBoundingRect()});
            graphics::appendPlainMenuItem(targets, kEditorArrangeFirst + int(m_arrangeTargets.size()) - 1,
                                          control->getText());
        };
        for (const int index : inside) add(index);
        if (!inside.empty() && !outside.empty()) targets->AppendSeparator();
        for (const int index : outside) add(index);
        graphics::appendSubMenu(arrange, targets, graphics::ArrangeTypeToStr(kind), nullptr);
    }
    graphics::appendSubMenu(menu, arrange, peru::localizeToWx("graphics.CEditor.ArrangeMenu", "&Arrange"), nullptr);
    graphics::appendSeparatorOnce(menu);
}

void CEditor::buildContextMenu(wxMenu* menu, int x, int y, bool withInsert) {
    // Kept in document coordinates and set even when no menu follows, because this comes before
    // the early return. The arrange menu uses it to find the controls under the click.
    m_insertionPoint = deviceToDocument(CVector2D(x, y));
    // Has to be emptied for each new menu, since the arrange ids count from the start of this
    // list. Entries left from an earlier menu would shift the ids and use up the range.
    m_arrangeTargets.clear();
    if (!menu || m_bReadOnly) return;
    // Stays null when nothing is selected. In the tests below it stands for the whole selection:
    // type and tags are read from this element alone, even when several are selected.
    const peru::P<CGraphicElement> first = m_selection.empty() ? nullptr : m_selection.front();
    const int selected = int(m_selection.size());

    // The listener is asked before any built-in item is added, so its entries stand at the top. It
    // is not asked when nothing is selected or when editing is switched off.
    if (first && hasStyleFlags(kEditorMenuEdit) && m_pListener) m_pListener->extendContextMenu(menu);

    if (withInsert && hasStyleFlags(kEditorMenuInsert)) {
        auto* insert = new wxMenu;
        appendInsertItems(insert, true);
        graphics::appendSubMenu(menu, insert, peru::localizeToWx("graphics.CEditor.InsertMenu", "&Insert"),
                                typeIcon(graphics::kGraphicText));
        graphics::appendSeparatorOnce(menu);
    }

    if (hasStyleFlags(kEditorMenuGroups) && selected > 1) {
        if (!getCommonGroupIds(true).empty()) {
            appendCommand(menu, kEditorUngroup, "graphics.CEditor.GroupSelecttion", "Ungroup elements", false);
        }
        // Grouping is offered as soon as one pair in the selection has no group in common; both
        // loops stop there. With A and B in one group and C outside it, the pair A and C is
        // enough. Ungrouping is tested separately, so both items can appear together.
        bool apart = false;
        for (int i = 0; i < selected && !apart; ++i) {
            for (int j = i; j < selected && !apart; ++j) apart = !m_selection[i]->sharesGroupWith(*m_selection[j]);
        }
        if (apart) appendCommand(menu, kEditorGroup, "graphics.CEditor.UngroupSelection", "Group elements", false);
    }

    // Two cases lead here: the first selected element is the background itself, or nothing is
    // selected and the menu was asked for with insert items. The style flag counts only in the
    // second case.
    if ((first && first->hasTag(kBackgroundTag)) || (!first && withInsert && hasStyleFlags(kEditorMenuBackground))) {
        appendCommand(menu, kEditorSetBackground, "graphics.CEditor.EditBackgroundMenu", "&Load Background", true);
        // Clearing is offered only if the document has a background to clear, while loading is
        // offered in either case.
        if (m_pDocument && m_pDocument->hasElementWithTag(kBackgroundTag)) {
            appendCommand(menu, kEditorClearBackground, "graphics.CEditor.ClearBackgroundMenu", "&Clear Background",
                          false);
        }
        graphics::appendSeparatorOnce(menu);
    }
    // Excludes the block above, because it needs a selected element without the background tag.
    // The image test must stay ahead of the tag test, as it also catches the null element.
    if (hasStyleFlags(kEditorMenuBackground) && isImageWithPicture(first.get()) && !first->hasTag(kBackgroundTag)) {
        appendCommand(menu, kEditorUseAsBackground, "graphics.CEditor.UseAsBackgroundMenu", "Use as background", true);
    }

    if (first) {
        // These commands work on a single element, so they are left out when several are selected.
        if (selected == 1) {
            if (hasStyleFlags(kEditorMenuEdit)) {
                appendCommand(menu, kEditorEditElement, "graphics.CEditor.EditMenu", "&Edit", false);
            }
            if (hasStyleFlags(kEditorMenuProperties)) {
                appendCommand(menu, kEditorMoveResize, "graphics.CEditor.MoveResizeProperties", "&Properties", false);
            }
            if (isImageWithPicture(first.get()) && hasStyleFlags(kEditorMenuFitPlaceholder)) {
                appendCommand(menu, kEditorFitPlaceholder, "graphics.CEditor.FitToBitmapMenu",
                              "Fit placeholder to image", false);
            }
            if (isExtendedMode()) {
                appendCommand(menu, kEditorEditContentId, "graphics.CEditor.EditContentIdMenu", "Edit Content-Id",
                              false);
                auto* assign = new wxMenu;
                // The id holds the control's index counted from kEditorAssignFirst, limited to the
                // reserved range. Without controls the count is zero and the submenu stays empty.
                const int controls = m_pControls ? std::min(m_pControls->getCount(), kMaxAssignItems) : 0;
                for (int i = 0; i < controls; ++i) {
                    graphics::appendPlainMenuItem(assign, kEditorAssignFirst + i, m_pControls->getControl(i)->getText());
                }
                graphics::appendSubMenu(menu, assign,
                                        peru::localizeToWx("graphics.CEditor.AssignToMenu", "&Assign to"), nullptr);
                if (first->hasTag(kTransparentHitTag)) {
                    appendCommand(menu, kEditorTransparentHitTest, "graphics.CEditor.DeActiveTransparentHitTest",
                                  "Deactivate Transparent Hittest", false);
                } else {
                    appendCommand(menu, kEditorTransparentHitTest, "graphics.CEditor.ActiveTransparentHitTest",
                                  "Activate Transparent Hittest", false);
                }
            }
        }
        // Avoids opening the menu with a separator when none of the blocks above has added an
        // item.
        if (menu->GetMenuItemCount() > 0) graphics::appendSeparatorOnce(menu);
        if (hasStyleFlags(kEditorMenuClear)) {
            appendCommand(menu, kEditorClear, "graphics.CEditor.ClearMenu", "&Clear", true);
            graphics::appendSeparatorOnce(menu);
        }
        // Moving to front or back needs a second element to move past, so a document with one
        // element does not get these items.
        if (m_pDocument && m_pDocument->getCount() > 1) {
            if (hasStyleFlags(kEditorMenuToFront)) {
                appendCommand(menu, kEditorToFront, "graphics.CEditor.ToFrontMenu", "&Send to front", true);
            }
            if (hasStyleFlags(kEditorMenuToBack)) {
                appendCommand(menu, kEditorToBack, "graphics.CEditor.ToBackMenu", "&Send to back", true);
            }
            graphics::appendSeparatorOnce(menu);
        }
        // This array and the flags below it are read with the same index, so a new turn must be
        // added to both at the same position, and the loop limit raised with it.
        const SCommandText turns[] = {
            {kEditorRotateLeft, "graphics.CEditor.RotateLeftMenu", "Rotate Left"},
            {kEditorRotateRight, "graphics.CEditor.RotateRightMenu", "Rotate Right"},
            {kEditorFlipVertical, "graphics.CEditor.MirrorXMenu", "Flip vertical"},
            {kEditorFlipHorizontal, "graphics.CEditor.MirrorYMenu", "Flip horizontal"},
        };
        const unsigned bits[] = {kEditorMenuRotateLeft, kEditorMenuRotateRight, kEditorMenuFlipVertical,
                                 kEditorMenuFlipHorizontal};
        bool turned = false;
        for (int i = 0; i < 4; ++i) {
            if (!hasStyleFlags(bits[i])) continue;
            appendCommand(menu, turns[i].id, turns[i].key, turns[i].text, true);
            turned = true;
        }
        if (turned) graphics::appendSeparatorOnce(menu);
        // The check for controls is what allows appendArrangeMenu to use m_pControls without
        // testing it. Outside extended mode the submenu appears only if Shift is held while the
        // menu is being built.
        if (hasStyleFlags(kEditorMenuArrange) && m_pControls && m_pControls->getCount() > 0 &&
            (graphics::isShiftDown() || isExtendedMode())) {
            appendArrangeMenu(menu);
        }
    }

    const bool anySelected = first.get() != nullptr;
    // The style flag decides whether a clipboard item is present, and the last argument whether it
    // can be chosen. With an empty selection, cut and copy are thus still shown but greyed out.
    auto clipboardItem = [&](int id, const char* key, const char* text, const char* accelerator, bool withPicture,
                             bool enabled) {
        wxMenuItem* item = graphics::appendMenuItem(menu, id, peru::localizeToWx(key, text), accelerator,
                                                    withPicture ? pictureFor(id) : nullptr);
        item->Enable(enabled);
    };
    if (hasStyleFlags(kEditorMenuCut)) {
        clipboardItem(kEditorCut, "graphics.CEditor.CutMenu", "Cut", "Ctrl+X", true, anySelected);
    }
    if (hasStyleFlags(kEditorMenuCopy)) {
        clipboardItem(kEditorCopy, "graphics.CEditor.CopyMenu", "Copy", "Ctrl+C", true, anySelected);
    }
    if (hasStyleFlags(kEditorMenuPaste)) {
        // Paste relies on the stored flag m_bClipboardPaste, whereas paste with resize below asks
        // the clipboard itself while the menu is built.
        clipboardItem(kEditorPaste, "graphics.CEditor.PasteMenu", "Paste", "Ctrl+V", true, m_bClipboardPaste);
    }
    if (isExtendedMode()) {
        clipboardItem(kEditorPasteAndResize, "graphics.CEditor.PasteAndResizeMenu", "Paste and Resize", "", true,
                      graphics::CClipboard::get()->hasGraphicDocument());
    }
    if (hasStyleFlags(kEditorMenuDuplicate)) {
        clipboardItem(kEditorDuplicate, "graphics.CEditor.DuplicateMenu", "Duplicate", "Ctrl+D", false, anySelected);
    }
    // With nothing selected a delete would only record an empty step.
    if (hasStyleFlags(kEditorMenuDelete)) {
        clipboardItem(kEditorDelete, "graphics.CEditor.DeleteMenu", "&Delete", "Delete", true, anySelected);
    }
}

void CEditor::onUpdateUndoRedo(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] {
        // One handler serves both commands. Any id other than undo is treated as redo, so it must
        // not be bound to a third command.
        const bool isUndo = event.GetId() == kEditorUndo;
        const peru::P<COperation> operation = isUndo ? peekUndo() : peekRedo();
        wxString text;
        if (operation) {
            text = isUndo ? peru::localizeToWx("graphics.CEditor.UndoName", "Undo: %UNDONAME%")
                          : peru::localizeToWx("graphics.CEditor.RedoName", "Redo: %REDONAME%");
            // The name is put in after localization, so a translation may place the marker
            // anywhere in its sentence. An operation named "Move" turns the untranslated text into
            // "Undo: Move". Without an operation the plain text is used.
            text.Replace(isUndo ? "%UNDONAME%" : "%REDONAME%", operation->getName());
        } else {
            text = isUndo ? peru::localizeToWx("graphics.CEditor.UndoMenu", "Undo")
                          : peru::localizeToWx("graphics.CEditor.RedoMenu", "Redo");
        }
        // The new text replaces the whole label, so the accelerator has to be added again each
        // time or the menu item would lose it.
        event.SetText(text + "\t" + (isUndo ? "Ctrl+Z" : "Ctrl+Y"));
        event.Enable(m_pDocument && !m_bReadOnly && operation);
    });
}

}  // namespace graphics::components
