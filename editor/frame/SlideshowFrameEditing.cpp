// The frame's side of editing: the editor's element changes mirrored onto
// the time line's subtitle items, the editor following the current time,
// the direct picture and clip commands, the subtitle duration dialog and the
// editor's context-menu entry.
#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "editor/frame/EditGraphicElementDialog.h"
#include "editor/frame/SlideshowRivazAdozezFrame.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Theme.h"
#include "editor/shell/ThemeOperationStack.h"
#include "editor/timeline/TrackListBox.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/SkinManager.h"
#include "graphics/view/ElementOperations.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace med {

namespace {

using graphics::components::COperation;
using graphics::components::COperationDeleteElement;
using graphics::components::COperationElement;
using graphics::components::COperationFrontBack;
using graphics::components::COperationNewElement;
using graphics::components::COperationStack;

// Keeps the editor's graphic elements and the time line's subtitle items in step. An element finds
// its item through its user data, which executeOperation sets when the element is first added and
// on which undo, redo, delete and reordering then rely. showTime works the other way: it gathers
// the subtitles of one moment into a fresh document for the editor, so what is added or removed
// there has to be mirrored back into the items. The duration dialog and the picture rotation
// change the items directly and mark the project as modified themselves.
const wxString kThemeTag = "med.theme";
constexpr double kDefaultElementDuration = 10.0;

// The element's subtitle item; anything else in its user data, or none, is a
// cast error.
CTrackListBoxSubtitleItem* subtitleItemOf(graphics::CGraphicElement* element) {
    // The user data is read back as ISubtitleTrackItem because executeOperation stores it through
    // that same interface; both casts have to change together.
    auto* data = static_cast<ISubtitleTrackItem*>(element->getUserData());
    if (!data) throw peru::CCastError(element, typeid(CTrackListBoxSubtitleItem));
    return peru::cast<CTrackListBoxSubtitleItem>(static_cast<const peru::IBase*>(data));
}

// All items first, so that a bad element stops the mirror before it changed anything.
std::vector<CTrackListBoxSubtitleItem*> subtitleItemsOf(const COperationElement& operation) {
    std::vector<CTrackListBoxSubtitleItem*> items;
    for (int i = 0; i < operation.getElementCount(); ++i) items.push_back(subtitleItemOf(operation.getElement(i).get()));
    return items;
}

// Tells whether the item still stands in the subtitle row; indexOf gives a negative number for an
// item that is not there.
bool inRow(CTrackListBox& list, const CTrackListBoxSubtitleItem* item) {
    return list.getSubtitleRow()->indexOf(item) >= 0;
}

// Puts an operation's elements back into their subtitle items, or takes them
// out; an item left empty leaves the row, held by the operation so that the
// opposite step brings this same item back.
void mirrorElements(CTrackListBox& list, COperationElement& operation,
                    const std::vector<CTrackListBoxSubtitleItem*>& items, bool present) {
    // Elements of one item are handled one by one. Say two elements shown in a collected document
    // share an item and both are deleted: the first pass takes the count from 2 to 1 and the item
    // stays, the second takes it to 0 and the item leaves the row. Undoing puts the item back in
    // the first pass, while it is empty, and the second pass only adds its element.
    for (size_t i = 0; i < items.size(); ++i) {
        CTrackListBoxSubtitleItem* item = items[i];
        graphics::CGraphicElement* element = operation.getElement(int(i)).get();
        // When the operation worked on the item's own document, that document already has the
        // change, and adding or removing here would do it twice. Only a different container, such
        // as the one showTime builds, needs the element carried over.
        const bool ownDocument = item->getDocument().get() == operation.getContainer().get();
        if (present) {
            if (item->getElementCount() == 0 && !inRow(list, item))
                list.addSubtitleToRow(peru::P<CTrackListBoxSubtitleItem>(item));
            if (!ownDocument && item->getDocument()->indexOf(element) < 0) item->addElement(element);
        } else {
            if (!ownDocument) item->removeElement(element);
            if (item->getElementCount() == 0 && inRow(list, item)) {
                // The operation must get hold of the item before the row lets go of it: the
                // pointers in items are plain ones and keep nothing alive.
                operation.attachObject(static_cast<peru::IBase*>(static_cast<ISubtitleTrackItem*>(item)));
                list.removeSubtitleFromRow(item);
            }
        }
    }
    list.Refresh();
}

}  // namespace

// Carries one editor operation over to the time line. With undo and redo both false it is the
// first execution; theme is the one handed down from an enclosing stack, or null. The result is
// true on every path, also for a null operation, so it tells nothing about whether something
// changed. A cast error from a bad element leaves as an exception.
bool CSlideshowRivazAdozezFrame::executeOperation(COperation* operation, bool undo, bool redo, theme::CTheme* theme) {
    if (!operation) return true;
    switch (operation->getKind()) {
        case COperationStack::kKind: {
            auto* stack = dynamic_cast<COperationStack*>(operation);
            if (!stack) break;
            // A themed stack replaces the theme for its own children; a plain stack nested in it
            // passes the same theme on, so new elements further down still get the theme's times.
            if (auto* themed = dynamic_cast<CThemeOperationStack*>(stack)) theme = themed->getTheme().get();
            // First to last also when undoing: each child only touches its own elements.
            for (int i = 0; i < stack->getCount(); ++i) executeOperation(stack->getAt(i).get(), undo, redo, theme);
            break;
        }
        case COperationNewElement::kKind: {
            auto* added = dynamic_cast<COperationElement*>(operation);
            if (!added || !m_pTrackList) break;
            // Undo and redo reuse the item made at the first execution. Making a new one here
            // would lose its times and leave the elements' user data pointing at the old item.
            if (undo || redo) {
                // The items are resolved before markModified, so a cast error leaves both the
                // modified mark and the row as they were.
                const std::vector<CTrackListBoxSubtitleItem*> items = subtitleItemsOf(*added);
                markModified();
                mirrorElements(*m_pTrackList, *added, items, redo);
                break;
            }
            markModified();
            CRivazAdozezApp* app = CRivazAdozezApp::getInstance();
            double length = app->getGlobalElementDuration();
            // A global duration of 0 stands for no setting and becomes 10 seconds.
            if (length == 0) length = kDefaultElementDuration;
            double fade = app->getGlobalFadeInOutDuration();
            bool themed = false;
            std::vector<peru::P<graphics::CGraphicElement>> elements;
            for (int i = 0; i < added->getElementCount(); ++i) {
                elements.push_back(added->getElement(i));
                themed = themed || elements.back()->hasTag(kThemeTag);
            }
            // The theme's times win only if at least one element carries the theme tag and a theme
            // was handed down; otherwise the global times stay.
            if (themed && theme) {
                length = theme->getDuration();
                fade = theme->getFadeDuration();
            }
            const double start = m_pEditor ? m_pEditor->getPosition() : 0.0;
            // All elements of one operation share a single item, which starts at the editor's
            // current time.
            const peru::P<CTrackListBoxSubtitleItem> item = m_pTrackList->addSubtitleItem(elements, start, length);
            const double total = m_pTrackList->getTotalDuration();
            // A title may not outlast the film: with a total of 30, a start of 25 and a length of
            // 10, the end moves from 35 to 30.
            if (item->getEndTime() > total) item->setEndTime(total);
            item->setFadeDuration(fade);
            if (themed) item->setSpecialUse(1);
            // From here on undo, redo, delete and reordering can find the item. An element without
            // this link makes subtitleItemOf throw.
            for (const auto& element : elements) element->setUserData(static_cast<ISubtitleTrackItem*>(item.get()));
            m_pTrackList->Refresh();
            break;
        }
        case COperationDeleteElement::kKind: {
            auto* deleted = dynamic_cast<COperationElement*>(operation);
            if (!deleted || !m_pTrackList) break;
            const std::vector<CTrackListBoxSubtitleItem*> items = subtitleItemsOf(*deleted);
            markModified();
            // The elements are present again only after an undo; the first execution and a redo
            // both take them out.
            mirrorElements(*m_pTrackList, *deleted, items, undo);
            break;
        }
        case COperationFrontBack::kKind: {
            auto* order = dynamic_cast<COperationFrontBack*>(operation);
            if (!order || !m_pTrackList) break;
            const std::vector<CTrackListBoxSubtitleItem*> items = subtitleItemsOf(*order);
            markModified();
            // Undo turns the direction round. Front means the end of the row and back its
            // beginning.
            const bool toFront = undo ? !order->isToFront() : order->isToFront();
            for (CTrackListBoxSubtitleItem* item : items) {
                if (toFront)
                    m_pTrackList->getSubtitleRow()->moveItemToLast(item);
                else
                    m_pTrackList->getSubtitleRow()->moveItemToFirst(item);
            }
            m_pTrackList->Refresh();
            break;
        }
        default:
            // Text, geometry and every other change of a title belong to the project too:
            // closing must ask about them.
            markModified();
            break;
    }
    return true;
}

// Runs the display update only for undo and redo; showTime then builds the editor's document anew
// from the items at the same position.
void CSlideshowRivazAdozezFrame::onOperationExecuted(COperation*, bool undo, bool redo) {
    // The change went into the subtitle items; what the editor shows may be
    // an earlier document made of them.
    if ((undo || redo) && m_pEditor && m_pTrackList) showTime(m_pEditor->getPosition());
}

void CSlideshowRivazAdozezFrame::clearEditorHistory() {
    if (auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_pEditor)) editor->clearHistory();
}

// Moves the whole window to one moment: editor, rotate buttons, player, title document, time
// marker, selection and status times. Without a track list only the editor and the status times
// follow, and the time is merely kept from going below 0.
void CSlideshowRivazAdozezFrame::showTime(double seconds, bool select) {
    if (!m_pTrackList) {
        if (m_pEditor) m_pEditor->setPosition(std::max(0.0, seconds));
        updateStatusTimes();
        return;
    }
    const double total = m_pTrackList->getTotalDuration();
    // Keeps the time just inside the film: with a total of 12, a request for 12 becomes 11.99. The
    // check against 0 has to come second, because an empty film gives -0.01 here.
    if (seconds > total - 0.01) seconds = total - 0.01;
    if (seconds < 0) seconds = 0;

    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    for (const peru::P<CTrackListBoxVideoItem>& item : m_pTrackList->getVideoItemsAt(seconds)) items.push_back(item);
    const std::vector<peru::P<CTrackListBoxSubtitleItem>> subtitles = m_pTrackList->getSubtitlesAt(seconds);

    if (m_pEditor) {
        m_pEditor->setItems(items);
        m_pEditor->setPosition(seconds);
    }
    // Rotation needs one clear target. No item, several items at the same moment or a single item
    // that is not a picture leave the buttons disabled.
    const bool onePicture = items.size() == 1 && dynamic_cast<CTrackListBoxPictureItem*>(items.front().get());
    for (int id : {int(kRotateLeftId), int(kRotateRightId)}) {
        if (wxWindow* button = FindWindow(id)) button->Enable(onePicture);
    }
    if (onePicture) {
        if (wxWindow* panel = FindWindow(wxXmlResource::GetXRCID("EditorButtonPanel"))) panel->Layout();
    }
    // Within the last second playing starts from the beginning instead: with a total of 12, a time
    // of 11.5 gives 0, while 10.5 stays 10.5.
    if (m_pPlayerPanel) m_pPlayerPanel->setStartPosition(total - seconds < 1.0 ? 0.0 : seconds);

    if (m_pEditor) {
        if (!subtitles.empty()) {
            // The editor takes a single document, so the entries of all subtitles at this moment
            // are gathered in a new one, in the order getSubtitlesAt gives them. It is no item's
            // own document, which is the case mirrorElements provides for.
            const peru::P<graphics::CGraphicDocument> document = graphics::newGraphicDocument();
            document->setContentBox(CRivazAdozezApp::getInstance()->getDisplayAreaRect());
            for (const auto& subtitle : subtitles) {
                const peru::P<graphics::CGraphicDocument> own = subtitle->getDocument();
                for (int i = 0; own && i < own->getCount(); ++i) document->add(own->getEntry(i).get());
            }
            m_pEditor->setDocument(document.get());
        } else {
            m_pEditor->setDocument(nullptr);
        }
    }
    m_pTrackList->setTimeMarker(1, seconds);
    // Without select the current selection is cleared, not kept; a caller that wants the items at
    // this time selected must ask for it.
    if (select) {
        std::vector<peru::P<CDynamicRowListBoxRowItem>> selected = items;
        for (const auto& subtitle : subtitles) selected.emplace_back(subtitle.get());
        m_pTrackList->selectItems(selected);
    } else {
        m_pTrackList->selectItems({});
    }
    updateStatusTimes();
}

void CSlideshowRivazAdozezFrame::onElementsChanged() {
    // Called from the editor's mouse and key handlers: a bad element ends here.
    wxutil::runCommand(this, [&] {
        auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_pEditor);
        if (!m_pTrackList || !editor) return;
        m_pTrackList->clearSubtitleFlags();
        editor->updateSubtitleElements();
        // Only the item of the editor's first element becomes selected. With no element, or none
        // that has an item, the selection stays as it is.
        if (editor->getElementCount() > 0) {
            if (const peru::P<CTrackListBoxSubtitleItem> item = editor->getSubtitleItem(0))
                m_pTrackList->selectItems({peru::P<CDynamicRowListBoxRowItem>(item.get())});
        }
        m_pTrackList->Refresh();
    });
}

// Puts the duration entry and a separator above whatever the menu already holds. The menu owns the
// entry once it is inserted.
void CSlideshowRivazAdozezFrame::buildContextMenu(wxMenu* menu) {
    if (!menu) return;
    auto* item = new wxMenuItem(menu, kChangeDisplayDurationId,
                                peru::localizeToWx("med.CSlideshowRivazAdozezFrame.editelementmenu",
                                                   "Change display duration"));
    // The small pictures of the editor's menus live with the graphics skin.
    const wxString picture = "16x16_edit_graphical_element.png";
    // The graphics skin is asked first and the program's own skin only when that has no usable
    // picture. The picture is set before the entry is inserted, since some platforms ignore one
    // that comes later.
    if (const wxBitmap* bitmap = graphics::CSkinManager::getInstance()->getBitmap(picture, false);
        bitmap && bitmap->IsOk()) {
        item->SetBitmap(*bitmap);
    } else {
        try {
            const peru::P<CSkinManagerBitmap> image = CSkinManager::getInstance()->getBitmap(picture);
            if (image && image->getBitmap() && image->getBitmap()->IsOk()) item->SetBitmap(*image->getBitmap());
        } catch (...) {
            // A skin without the icon still gets the entry.
        }
    }
    menu->Insert(0, item);
    menu->InsertSeparator(1);
}

// Selects the subtitle items behind the elements the editor shows, then edits through the same
// path as the time line. If no element has an item, the selection stays and the dialog works on
// that.
void CSlideshowRivazAdozezFrame::onChangeDisplayDuration(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_pEditor);
        if (!editor || !m_pTrackList) return;
        std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
        if (const peru::P<graphics::CGraphicContainer> shown = editor->getEditor()->getContainer()) {
            for (int i = 0; i < shown->getCount(); ++i) {
                auto* element = peru::tryCast<graphics::CGraphicElement>(shown->getEntry(i).get());
                // Elements without user data belong to no item and are passed over; subtitleItemOf
                // would throw and end the whole command.
                if (!element || !element->getUserData()) continue;
                CTrackListBoxSubtitleItem* item = subtitleItemOf(element);
                // Several elements can share one item, which must enter the selection only once.
                if (std::none_of(items.begin(), items.end(), [&](const auto& held) { return held.get() == item; }))
                    items.emplace_back(item);
            }
        }
        if (!items.empty()) m_pTrackList->selectItems(items);
        onEditSubtitleDuration();
    });
}

void CSlideshowRivazAdozezFrame::onEditItem() {
    wxutil::runCommand(this, [&] { onEditSubtitleDuration(); });
}

// Edits the first selected item only, and does nothing when that is not a subtitle. Errors are
// passed on, so the handlers call it inside runCommand.
void CSlideshowRivazAdozezFrame::onEditSubtitleDuration() {
    if (!m_pTrackList) return;
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> selected = m_pTrackList->getSelectedItems();
    if (selected.empty()) return;
    auto* item = dynamic_cast<CTrackListBoxSubtitleItem*>(selected.front().get());
    if (!item) return;
    auto* dialog = new CEditGraphicElementDialog(this);
    try {
        // The start time stays fixed, so the longest duration is what remains of the film: a start
        // of 25 in a total of 30 allows 5.
        dialog->setMaxDuration(m_pTrackList->getTotalDuration() - item->getStartTime());
        double duration = item->getEndTime() - item->getStartTime();
        double fade = item->getFadeDuration();
        // The dialog works on the local duration and fade, so a cancelled dialog leaves the item
        // and the modified mark untouched.
        if (dialog->run(duration, fade)) {
            item->setEndTime(item->getStartTime() + duration);
            item->setFadeDuration(fade);
            markModified();
            m_pTrackList->Refresh();
        }
    } catch (...) {
        // The dialog lives on the heap and is released through Destroy, as wxWidgets wants for its
        // windows, on this path as well as the normal one.
        dialog->Destroy();
        throw;
    }
    dialog->Destroy();
}

// Brings an angle into the range above -pi up to and including pi, then snaps it. Starting from 0,
// quarter turns give pi/2, then pi, then 3*pi/2, which becomes -pi/2, and then 0 again.
double CSlideshowRivazAdozezFrame::normalizeRotation(double radians) {
    // The arc cosine of 0 is pi/2, a quarter turn.
    static const double quarter = std::acos(0.0);
    const double half = 2 * quarter;
    while (radians > half) radians -= 2 * half;
    while (radians <= -half) radians += 2 * half;
    // Anything within 0.1 radians, a little under 6 degrees, becomes the exact angle: 1.53 turns
    // into pi/2. This also keeps rounding errors from adding up over many turns.
    for (double snap : {0.0, quarter, half}) {
        if (std::fabs(radians - snap) < 0.1) return snap;
    }
    return radians;
}

// Adds to the picture's present angle and shows the result at the unchanged time, with the items
// there selected.
void CSlideshowRivazAdozezFrame::rotatePicture(CTrackListBoxPictureItem& picture, double radians) {
    picture.setRotation(normalizeRotation(picture.getRotation() + radians));
    markModified();
    const double now = m_pEditor ? m_pEditor->getPosition() : 0.0;
    if (m_pEditor) m_pEditor->setPosition(now);
    showTime(now, true);
    if (m_pTrackList) {
        if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = m_pTrackList->getVideoItemResolver()) {
            // The small pictures still show the old angle. They are dropped only when a resolver
            // is there to deliver a new one, which is asked for at the picture's start.
            picture.clearThumbnails();
            resolver->requestThumbnails(&picture, {0.0});
        }
        m_pTrackList->Refresh();
    }
}

}  // namespace med
