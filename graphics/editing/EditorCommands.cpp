// The editor's commands that add, copy and remove elements: the add
// commands, paste, duplicate, cut, delete and clear, select all, undo and
// redo. Each change is one operation run through the editor's history.
#include <cmath>

#include <wx/richtext/richtextbuffer.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/Clipboard.h"
#include "graphics/FreeForm.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"
#include "graphics/editing/Editor.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

using graphics::CGraphicElement;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

// Starting point of the search for a free place when no corner is given. Text, shapes and tables
// start here, pictures and pasted content further left at 35, 35.
const CVector2D kDefaultCentre(60.0, 35.0);
const CVector2D kImageCentre(35.0, 35.0);
const CVector2D kPasteCentre(35.0, 35.0);
const CVector2D kDuplicateOffset(10.0, 10.0);
// Step handed to findFreeCenter with each starting point in this file.
constexpr double kFreePlaceStep = 10.0;
// New elements are sized as a share of the document's content box, so a box 200 wide gives an
// element 60 wide.
constexpr double kWidthFraction = 0.3;
constexpr double kHeightFraction = 0.3;
constexpr double kTableHeightFraction = 0.15;
// Text height and table column width are fixed lengths and do not follow the content box.
constexpr double kTextHeight = 20.0;
constexpr double kTableColumnWidth = 50.0;

template <class T>
T* as(const peru::P<CGraphicElement>& element) {
    // The cast goes through IBase. Callers dereference the result without a null check, so use
    // this only on an element whose class is known from the factory that has just made it.
    return peru::cast<T>(static_cast<const peru::IBase*>(element.get()));
}

bool isFiniteBox(const CRect2D& box) {
    // One NaN or infinite value is enough to refuse the box.
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.width) &&
           std::isfinite(box.height);
}

}  // namespace

// --- adding ---

peru::P<CGraphicElement> CEditor::insertElement(CGraphicElement* element, const wxString& name, bool editFirst,
                                                bool select, bool addedFirst, bool keepCorner) {
    // Holds a reference of its own through the dialog, the operation and the notifications, and is
    // what the caller gets back on success.
    const peru::P<CGraphicElement> keep(element);
    if (!m_pDocument) return nullptr;
    // In extended mode no dialog opens and the element goes in as the add command prepared it.
    if (editFirst && !isExtendedMode()) {
        // The element enters the document already edited: adding it stays one step.
        const peru::P<COperation> edit = editElement(element);
        // A cancelled dialog, one that is already open or a type without an editor all give null
        // here, and then nothing is added.
        if (!edit) return nullptr;
        // The edit methods give the element to their inner operations only, so the outer one
        // receives it here. The cast can fail because a listener may supply an operation of
        // another class.
        if (auto* elementEdit = peru::tryCast<COperationElement>(static_cast<const peru::IBase*>(edit.get()))) {
            elementEdit->addElement(element);
        }
        // Corner and box are read before the edit runs, because running it can change both.
        const CVector2D corner = element->getPosition();
        const CRect2D before = element->getBoundingRect();
        // Runs directly and not through executeOperation, so the history gets no step for it.
        // Undoing the add then takes the element away together with what was typed.
        edit->execute();
        // A text that grew for what was typed still starts where it was put, inside the picture.
        if (keepCorner) {
            element->setPosition(corner.x, corner.y);
            // Elements other than text only get their corner back. A text is also checked against
            // the content box, with the box it had before the edit for comparison.
            if (auto* text = peru::tryCast<graphics::CGraphicText>(static_cast<const peru::IBase*>(element)))
                text->keepInFrame(m_pDocument->getContentBox(), before);
        }
    }
    const auto operation = peru::makeObject<COperationNewElement>(m_pDocument.get(), name);
    operation->addElement(element);
    // If the operation is refused, the old selection stays, no one is told of a new element and
    // the caller gets null.
    if (!executeOperation(operation.get())) return nullptr;
    // Decides whether listeners hear of the new element before or after it is selected and drawn.
    // Only addTable asks for the early call.
    if (addedFirst) notifyElementAdded(element);
    if (select) {
        // The old selection goes first, and the two notifications follow once the new element is
        // selected, so a listener that reads the selection finds the new one.
        deselectAll(false);
        selectElement(element, true);
        notifyElementsChanged();
        notifySelectionChanged();
    }
    Refresh(false);
    if (!addedFirst) notifyElementAdded(element);
    return keep;
}

namespace {

// At the top-left corner given, or at the first free centre from the default one.
void place(const CEditor& editor, CGraphicElement& element, double x, double y, const CVector2D& centre) {
    // Both coordinates must be zero or more to count as a corner. The point 0, 0 is therefore a
    // real corner, while -1, 20 starts the search for a free centre. Callers set the size
    // beforehand, so the centre is applied to the box the element will have.
    if (x >= 0 && y >= 0) {
        element.setPosition(x, y);
    } else {
        element.setCenter(editor.findFreeCenter(centre, kFreePlaceStep));
    }
}

// A placed text's box grows for the provider's text, inside the frame; given a corner, it
// still starts there.
void giveContentId(CGraphicElement& element, graphics::CGraphicText& text, const wxString& contentId,
                   const CRect2D& frame, bool keepCorner) {
    // The id is stored even when no provider is registered or the provider has no text for it; the
    // element's text is then left as it was.
    element.setContentId(contentId);
    if (contentId.empty()) return;
    if (const peru::P<graphics::IContentIdProvider> provider = graphics::getContentIdProvider()) {
        const wxString shown = provider->getContentIdText(contentId);
        if (!shown.empty()) {
            // Both values must be read before the text is set and the box grows, since they are
            // what the corner is restored from.
            const CRect2D before = element.getBoundingRect();
            const CVector2D corner = element.getPosition();
            text.setPlainText(shown, false);
            text.growToText(frame);
            if (keepCorner) {
                // Growing may have shifted the box, so the corner is put back first and
                // keepInFrame then works from that position.
                element.setPosition(corner.x, corner.y);
                text.keepInFrame(frame, before);
            }
        }
    }
}

}  // namespace

// Adds a text box and either fills it from a content id or opens the text dialog for it. The steps
// build on each other: the size is needed for placing, and the place is the corner that must
// survive the growth of the text.
peru::P<CGraphicElement> CEditor::addText(double x, double y, bool select, const wxString& contentId) {
    if (!m_pDocument) return nullptr;
    const wxString name = peru::localizeToWx("graphics.CEditor.AddNewText", "Add Text");
    const peru::P<CGraphicElement> element = graphics::newGraphicText();
    const CRect2D box = m_pDocument->getContentBox();
    element->setSize(CVector2D(kWidthFraction * box.width, kTextHeight));
    place(*this, *element, x, y, kDefaultCentre);
    // The last argument repeats the test in place(), so the corner is kept only if the caller gave
    // one. A text put at a free centre may grow away from its first corner.
    giveContentId(*element, *as<graphics::CGraphicText>(element), contentId, box, x >= 0 && y >= 0);
    // Without a content id the user types the text first, and cancelling adds nothing. With an id
    // the provider's text is used and no dialog opens.
    return insertElement(element.get(), name, contentId.empty(), select, false, x >= 0 && y >= 0);
}

// Adds a circular text in the middle of a control or of the content box. Unlike in the other add
// commands, x and y do not give the position; they only pick the control whose centre is used.
peru::P<CGraphicElement> CEditor::addCircularText(double x, double y, bool select, const wxString& contentId) {
    if (!m_pDocument) return nullptr;
    const wxString name = peru::localizeToWx("graphics.CEditor.AddNewTextCircle", "Add Circular Text");
    const peru::P<CGraphicElement> element = graphics::newGraphicTextCircle();
    CRect2D reference = m_pDocument->getContentBox();
    if (x >= 0 && y >= 0 && m_pControls) {
        // Runs from the last control to the first, so where several overlap at the point the one
        // with the highest index wins. If none contains it, the content box stays the reference.
        for (int i = m_pControls->getCount(); i-- > 0;) {
            const CRect2D bounds = m_pControls->getEntry(i)->getBoundingRect();
            if (bounds.contains(x, y)) {
                reference = bounds;
                break;
            }
        }
    }
    // The shorter side decides, so the circle fits either way: a control of 80 by 40 gives a
    // diameter of 12.
    const double diameter = kWidthFraction * std::min(reference.width, reference.height);
    element->setSize(CVector2D(diameter, diameter));
    // The circle decides where its text runs: its box neither grows nor moves for it.
    giveContentId(*element, *as<graphics::CGraphicText>(element), contentId, CRect2D(), false);
    element->setCenter(reference.getCenter());
    // The dialog opens here even when a content id was given, so the user can still change the
    // provider's text.
    return insertElement(element.get(), name, true, select, false);
}

// Adds a picture, either from the bitmap given or from a file the user is asked for. Cancelling
// the file prompt adds no element.
peru::P<CGraphicElement> CEditor::addImage(double x, double y, bool select, const wxBitmap* bitmap) {
    if (!m_pDocument) return nullptr;
    const wxString name = peru::localizeToWx("graphics.CEditor.AddNewImage", "Add Image");
    const peru::P<CGraphicElement> element = graphics::newGraphicImage();
    const CRect2D box = m_pDocument->getContentBox();
    element->setSize(CVector2D(kWidthFraction * box.width, kHeightFraction * box.height));
    if (bitmap) as<graphics::CGraphicImage>(element)->setBitmap(*bitmap);
    place(*this, *element, x, y, kImageCentre);
    // The missing bitmap is what triggers the edit step: editImage then asks for the file and fits
    // the box set above to the picture.
    return insertElement(element.get(), name, !bitmap, select, false);
}

peru::P<CGraphicElement> CEditor::addShape(double x, double y, bool select, int shapeType,
                                           graphics::CFreeForm* freeForm) {
    if (!m_pDocument) return nullptr;
    const wxString name = peru::localizeToWx("graphics.CEditor.AddNewShape", "Add shape");
    const peru::P<CGraphicElement> element = graphics::newGraphicShape();
    const CRect2D box = m_pDocument->getContentBox();
    element->setSize(CVector2D(kWidthFraction * box.width, kHeightFraction * box.height));
    auto* shape = as<graphics::CGraphicShape>(element);
    // Brush, pen, type and free form are set before the dialog opens, because editShape copies the
    // shape and shows that copy to the user.
    shape->setBrush(*wxWHITE_BRUSH);
    shape->setPen(*wxBLACK_PEN);
    shape->setShapeType(shapeType);
    // Null is a valid argument and means a shape without a free form, as onAddShape passes it.
    shape->setFreeForm(peru::P<graphics::CFreeForm>(freeForm));
    place(*this, *element, x, y, kDefaultCentre);
    return insertElement(element.get(), name, true, select, false);
}

// Adds a table of one cell at the given corner or a free centre. It opens no dialog; the user
// edits the table afterwards.
peru::P<CGraphicElement> CEditor::addTable(double x, double y) {
    if (!m_pDocument) return nullptr;
    const wxString name = peru::localizeToWx("graphics.CEditor.AddNewTable", "Add Table");
    const peru::P<CGraphicElement> element = graphics::newGraphicTable();
    const CRect2D box = m_pDocument->getContentBox();
    element->setSize(CVector2D(kWidthFraction * box.width, kTableHeightFraction * box.height));
    auto* table = as<graphics::CGraphicTable>(element);
    // Must come before the next three lines, which address column 0, row 0 and their cell.
    table->setDimensions(1, 1);
    table->getColumn(0)->setExtent(kTableColumnWidth);
    table->getRow(0)->setExtent(-1.0);
    table->getCell(0, 0)->setPlainText("_(Title)", true);
    place(*this, *element, x, y, kDefaultCentre);
    // The last argument sends the notification of the new element ahead of the selection, the
    // reverse of the order used for text, pictures and shapes.
    return insertElement(element.get(), name, false, true, true);
}

// --- the clipboard ---

void CEditor::insertAndSelect(COperationElement* operation) {
    // An operation without elements is dropped, so a paste that yielded nothing leaves no empty
    // step in the history. If execution is refused, the old selection stays.
    if (operation->getElementCount() == 0 || !executeOperation(operation)) return;
    deselectAll(false);
    // The operation still holds its elements after it ran, which makes it the list of what to
    // select. The handles are rebuilt once after the loop and not per element.
    for (int i = 0; i < operation->getElementCount(); ++i) selectElement(operation->getElement(i).get(), false);
    rebuildHandles();
    notifyElementsChanged();
    notifySelectionChanged();
    Refresh(false);
}

namespace {

// Hands the container's elements to the operation and detaches them from it.
void moveElementsInto(graphics::CGraphicContainer& container, COperationElement& operation) {
    // Entries that are not graphic elements are passed over here and go with the removeAll below.
    for (int i = 0; i < container.getCount(); ++i) {
        if (auto* element = peru::tryCast<CGraphicElement>(container.getEntry(i).get())) operation.addElement(element);
    }
    // Comes last: the operation must hold the elements before the container lets go of them.
    container.removeAll();
}

}  // namespace

// A graphic document on the clipboard takes precedence. Without one, a picture and a text may both
// be present and then enter as two elements of one operation, so a single undo removes both.
void CEditor::paste() {
    if (!m_pDocument) return;
    graphics::CClipboard* clipboard = graphics::CClipboard::get();
    const bool document = clipboard->hasGraphicDocument();
    const bool bitmap = !document && clipboard->hasBitmap();
    const bool text = !document && clipboard->hasText();
    if (!document && !bitmap && !text) return;
    const auto operation = peru::makeObject<COperationNewElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.PasteFromClipboard", "Paste from clipboard"));
    const CRect2D box = m_pDocument->getContentBox();
    if (document) {
        const peru::P<graphics::CGraphicDocument> pasted = clipboard->pasteGraphicDocument();
        if (!pasted || pasted->isEmpty()) return;
        const CVector2D centre = pasted->getBoundingBox().getCenter();
        // Content whose centre lies in the content box keeps its place. Otherwise the whole is
        // shifted as one, which preserves the distances between its elements: with a centre at
        // 300, 40 and a free centre at 35, 35 the offset is -265, -5.
        if (!box.containsPoint(centre)) {
            const CVector2D offset = findFreeCenter(kPasteCentre, kFreePlaceStep).subtract(centre);
            pasted->transform(graphics::makeTranslationMatrix(offset.x, offset.y));
        }
        moveElementsInto(*pasted, *operation);
    } else {
        // Both searches run before anything is added, so picture and text share a centre.
        const CVector2D size(kWidthFraction * box.width, kHeightFraction * box.height);
        const CVector2D centre = findFreeCenter(kPasteCentre, kFreePlaceStep);
        if (bitmap) {
            const wxBitmap picture = clipboard->getBitmap();
            // The clipboard can announce a picture and still deliver none that is usable. The
            // text, if there is one, is pasted all the same.
            if (picture.IsOk()) {
                const peru::P<CGraphicElement> element = graphics::newGraphicImage();
                element->setSize(size);
                element->setCenter(centre);
                auto* image = as<graphics::CGraphicImage>(element);
                image->setBitmap(picture);
                image->fitSizeToBitmap();
                operation->addElement(element.get());
            }
        }
        if (text) {
            const wxString words = clipboard->getText();
            if (!words.empty()) {
                const peru::P<CGraphicElement> element = graphics::newGraphicText();
                element->setSize(size);
                element->setCenter(centre);
                std::unique_ptr<wxRichTextBuffer> buffer(
                    graphics::CSkinManager::getInstance()->createRichTextBuffer(nullptr));
                // Keeps the insertion out of the buffer's own undo list; the editor's history
                // records the paste as a whole.
                buffer->BeginSuppressUndo();
                buffer->InsertTextWithUndo(0, words, nullptr, 0);
                buffer->EndSuppressUndo();
                as<graphics::CGraphicText>(element)->setBuffer(*buffer);
                // Growth depends on the text, so it can only follow setBuffer.
                as<graphics::CGraphicText>(element)->growToText(m_pDocument->getContentBox());
                operation->addElement(element.get());
            }
        }
    }
    // The operation may still be empty at this point, when neither picture nor words were usable.
    // insertAndSelect then does nothing.
    insertAndSelect(operation.get());
}

// Takes graphic documents only; pictures and plain text on the clipboard are ignored. The content
// is scaled from the pasted document's content box to this one's, so it keeps its relative place
// on the page.
void CEditor::pasteAndResize() {
    if (!m_pDocument) return;
    graphics::CClipboard* clipboard = graphics::CClipboard::get();
    if (!clipboard->hasGraphicDocument()) return;
    const peru::P<graphics::CGraphicDocument> pasted = clipboard->pasteGraphicDocument();
    if (!pasted || pasted->isEmpty()) return;
    // A box without width or height would scale by infinity.
    const CRect2D source = pasted->getContentBox();
    const CRect2D target = m_pDocument->getContentBox();
    // Written as a negated comparison so that NaN is refused as well, since NaN compares false
    // with everything. The sign of a length does not matter here.
    if (!(std::fabs(source.width) > 0) || !(std::fabs(source.height) > 0) || !isFiniteBox(source) ||
        !isFiniteBox(target)) {
        pasted->removeAll();
        return;
    }
    // The scaling is done while the elements still sit in the pasted document, before they are
    // handed over.
    pasted->fitInto(target);
    const auto operation = peru::makeObject<COperationNewElement>(
        m_pDocument.get(),
        peru::localizeToWx("graphics.CEditor.PasteAndResize", "Paste from clipboard and resize"));
    moveElementsInto(*pasted, *operation);
    insertAndSelect(operation.get());
}

void CEditor::duplicate() {
    if (!m_pDocument || m_selection.empty()) return;
    const auto operation = peru::makeObject<COperationNewElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.Duplicate", "Duplicate"));
    const peru::P<graphics::CGraphicDocument> selected = graphics::newGraphicDocument();
    // This document is only a carrier for writing the selection. It is emptied right after, so the
    // originals do not stay in it.
    for (const auto& element : m_selection) selected->add(element.get());
    // Through the clipboard's form, so the copies share nothing with the originals.
    graphics::CDataObjectGraphicDocument data;
    data.writeDocument(selected.get());
    selected->removeAll();
    const peru::P<graphics::CGraphicDocument> copy = graphics::newGraphicDocument();
    // If the copies cannot be read back, the editor's document and selection are left as they
    // were.
    if (!data.readDocument(copy.get()) || copy->isEmpty()) return;
    const CVector2D centre = copy->getBoundingBox().getCenter();
    // The search starts 10 right of and 10 below the original centre. From 50, 40 it tries 60, 50,
    // and if that is free all copies move by 10, 10. As the copies become the selection,
    // duplicating again continues from their centre.
    const CVector2D offset = findFreeCenter(centre.add(kDuplicateOffset), kFreePlaceStep).subtract(centre);
    copy->transform(graphics::makeTranslationMatrix(offset.x, offset.y));
    moveElementsInto(*copy, *operation);
    insertAndSelect(operation.get());
}

void CEditor::cutElement() {
    if (!m_pDocument || m_selection.empty()) return;
    const auto operation = peru::makeObject<COperationDeleteElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.CutElement", "Cut Element"));
    const peru::P<graphics::CGraphicDocument> selected = graphics::newGraphicDocument();
    for (const auto& element : m_selection) {
        selected->add(element.get());
        operation->addElement(element.get());
    }
    // The copy is taken while the elements are still in the document, before the deletion runs.
    selected->copyToClipboard();
    selected->removeAll();
    refreshClipboardCache();
    if (!executeOperation(operation.get())) return;
    // The selected elements have left the document, so the selection must not go on pointing at
    // them.
    deselectAll(true);
    notifyElementsChanged();
}

void CEditor::deleteElement() {
    if (!m_pDocument || m_selection.empty()) return;
    const auto operation = peru::makeObject<COperationDeleteElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.DelteElement", "Delete Element"));
    // Same course as cutElement without the clipboard. The selection is put into the operation
    // before it is run, and is dropped only once that succeeded.
    addSelectionToOperation(operation.get());
    if (!executeOperation(operation.get())) return;
    deselectAll(true);
    notifyElementsChanged();
}

void CEditor::clear() {
    if (!m_pDocument || m_selection.empty()) return;
    const auto operation = peru::makeObject<COperationClearElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.Clear", "Clear"));
    addSelectionToOperation(operation.get());
    if (!executeOperation(operation.get())) return;
    // The elements stay in the document and selected, so in contrast to a deletion only their
    // content is reported and the handles are brought up to date.
    notifyContentEdited();
    updateHandles();
}

// --- selection and history ---

void CEditor::selectAll() {
    deselectAll(false);
    if (m_pDocument) {
        for (int i = 0; i < m_pDocument->getCount(); ++i) {
            // The argument false defers the work on handles: one rebuild after the loop serves the
            // whole selection.
            selectElement(peru::tryCast<CGraphicElement>(m_pDocument->getEntry(i).get()), false);
        }
    }
    rebuildHandles();
    notifySelectionChanged();
}

void CEditor::undo() {
    if (!m_pHistory->canUndo()) return;
    // Fetched before the history moves on, since afterwards the top of the undo list is another
    // one. The listener gets this same operation before and after the step.
    const peru::P<COperation> operation = peekUndo();
    // The listener can refuse the step, and then history and selection stay unchanged. The flags
    // true, false mark an undo; redo passes them the other way round.
    if (m_pListener && !m_pListener->executeOperation(operation.get(), true, false)) return;
    m_pHistory->undo();
    if (m_pListener) m_pListener->onOperationExecuted(operation.get(), true, false);
    Refresh(false);
    // The step may have removed selected elements from the document, so the selection is dropped
    // whatever the operation was.
    deselectAll(true);
    notifyHistoryChanged();
    notifyElementsChanged();
    notifySelectionChanged();
}

void CEditor::redo() {
    if (!m_pHistory->canRedo()) return;
    // Mirrors undo, including the listener's right to refuse. Elements that a redo brings back are
    // not selected again.
    const peru::P<COperation> operation = peekRedo();
    if (m_pListener && !m_pListener->executeOperation(operation.get(), false, true)) return;
    m_pHistory->redo();
    if (m_pListener) m_pListener->onOperationExecuted(operation.get(), false, true);
    Refresh(false);
    deselectAll(true);
    notifyHistoryChanged();
    notifyElementsChanged();
    notifySelectionChanged();
}

// --- handlers; a read-only editor changes nothing ---

void CEditor::onSelectAll(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // The read-only test sits in the handlers. The commands themselves do not make it, so code
        // that calls them directly has to decide for itself.
        if (!m_bReadOnly) selectAll();
    });
}

void CEditor::onUndo(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) undo();
    });
}

void CEditor::onRedo(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) redo();
    });
}

void CEditor::onClear(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) clear();
    });
}

void CEditor::onDelete(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) deleteElement();
    });
}

void CEditor::onCut(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) cutElement();
    });
}

void CEditor::onPaste(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) paste();
    });
}

void CEditor::onPasteAndResize(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) pasteAndResize();
    });
}

void CEditor::onDuplicate(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) duplicate();
    });
}

void CEditor::onAddText(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // A negative coordinate in the insertion point leads to the search for a free place. The
        // empty content id makes addText open the dialog.
        if (!m_bReadOnly) addText(m_insertionPoint.x, m_insertionPoint.y, true, wxString());
    });
}

void CEditor::onAddCircularText(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // Here the insertion point picks the control in which the circle is centred.
        if (!m_bReadOnly) addCircularText(m_insertionPoint.x, m_insertionPoint.y, true, wxString());
    });
}

void CEditor::onAddTable(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) addTable(m_insertionPoint.x, m_insertionPoint.y);
    });
}

void CEditor::onAddImage(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // With null as the bitmap, addImage asks for a file.
        if (!m_bReadOnly) addImage(m_insertionPoint.x, m_insertionPoint.y, true, nullptr);
    });
}

void CEditor::onAddShape(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) addShape(m_insertionPoint.x, m_insertionPoint.y, true, 0, nullptr);
    });
}

void CEditor::onAddTextFromTemplate(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        if (m_bReadOnly) return;
        const peru::P<graphics::IContentIdProvider> provider = graphics::getContentIdProvider();
        // Command ids count up from kEditorAutoTextFirst in the order of the provider's ids, so
        // the first id plus 2 stands for index 2.
        const int index = event.GetId() - kEditorAutoTextFirst;
        // The index is checked against the count at the time of the click, not at the time the
        // menu was built.
        if (!provider || index < 0 || index >= provider->getContentIdCount()) return;
        addText(m_insertionPoint.x, m_insertionPoint.y, true, provider->getContentId(index));
    });
}

}  // namespace graphics::components
