// Editing one element of the editor's document through its dialog, and
// moving or resizing the selection by numbers. The dialogs work on copies;
// a confirmed edit becomes one operation that the history records.
#include <cmath>

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/NativeWindow.h"
#include "base/object/Cast.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/Helpers.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"
#include "graphics/dialogs/EditShapeDialog.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/dialogs/MoveResizeDialog.h"
#include "graphics/editing/Editor.h"
#include "graphics/table/EditTableDialog.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

using graphics::CGraphicElement;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

// Pictures larger than this on either side are scaled down to fit into it.
constexpr double kLargestPicture = 3000.0;

// Holds the editor's edit switch for the time of one dialog.
class CEditingScope {
public:
    // Sets the switch at once. Scopes on the same switch must not be nested, because the
    // destructor writes false and not the earlier value; the callers test the switch before they
    // create one.
    explicit CEditingScope(bool& editing) : m_editing(editing) { m_editing = true; }
    // Also runs when a dialog throws, so a failed edit does not lock the editor against the next
    // one.
    ~CEditingScope() { m_editing = false; }
    // A copy would reset the switch when it ends, while the first dialog is still open.
    CEditingScope(const CEditingScope&) = delete;
    CEditingScope& operator=(const CEditingScope&) = delete;

private:
    // A reference to the editor's own member, which must outlive the scope.
    bool& m_editing;
};

// What the move/resize dialog reads back from a length it showed and the user left alone.
double shownLength(double millimetres) {
    // Takes the length through the same text form and back, so it carries the same rounding as the
    // dialog's field. If 12.3456 is shown as 12.35, this gives 12.35: a field that still reads
    // 12.35 then counts as untouched and yields 12.3456, while a typed 12.4 stands. Formatting and
    // parsing here must stay in step with the dialog, because the results are compared for exact
    // equality.
    double value = 0;
    switch (graphics::getMeasureUnit()) {
    case 1:
        // The bounds apply to the number in the shown unit, so 999 centimetres correspond to 9990
        // millimetres.
        graphics::parseNumber(graphics::formatDouble(millimetres / 10, 1, 2), value, 0.0, 999.0);
        return value * 10;
    case 2:
        // The factor is 1 / 25.4, from millimetres to inches, and the return reverses it.
        graphics::parseNumber(graphics::formatDouble(millimetres * 0.03937007874015748, 1, 3), value, 0.0, 999.0);
        return value * 25.4;
    default:
        graphics::parseNumber(graphics::formatDouble(millimetres, 1, 2), value, 0.0, 999.0);
        return value;
    }
}

// A field left as shown keeps its exact value: the rounding of the display is no change.
double unlessUntouched(double edited, double old) { return edited == shownLength(old) ? old : edited; }

}  // namespace

wxString CFilePrompt::askForFile(wxWindow* parent, const wxString& title, const wxString& wildcard,
                                 const wxString& folder) {
    // Cancelling is reported as an empty string, which callers must test for. The chosen file is
    // not examined here; editImage finds out whether it can be loaded.
    wxFileDialog dialog(parent, title, wxEmptyString, wxEmptyString, wildcard, wxFD_OPEN | wxFD_PREVIEW);
    wxutil::placeNativeChooser(&dialog, parent);
    dialog.SetDirectory(folder);
    if (dialog.ShowModal() != wxID_OK) return wxString();
    return dialog.GetPath();
}

void CEditor::setFilePrompt(std::unique_ptr<CFilePrompt> prompt) {
    // Null restores the standard prompt, so after this call there is one to ask.
    m_pFilePrompt = prompt ? std::move(prompt) : std::make_unique<CFilePrompt>();
}

void CEditor::editSelectedElement() {
    // The dialogs edit one element at a time, so a selection of several is ignored, as is a call
    // while another dialog is open.
    if (m_selection.size() != 1 || m_bEditing) return;
    // Keeps the element alive while the dialog runs, whatever happens to the selection meanwhile.
    const peru::P<CGraphicElement> element = m_selection.front();
    const peru::P<COperation> operation = editElement(element.get());
    if (!operation) return;
    addSelectionToOperation(peru::tryCast<COperationElement>(static_cast<const peru::IBase*>(operation.get())));
    // Up to here the element itself is unchanged by the built-in dialogs; they only return an
    // operation. Running it through the editor makes the edit one step that can be undone.
    if (!executeOperation(operation.get())) return;
    notifyContentEdited();
    updateHandles();
}

// Lets the user edit the element and returns the change as an operation that has not been run. The
// caller decides how: editSelectedElement sends it through the history, insertElement runs it
// directly on an element not yet added. Null means there is nothing to run.
peru::P<COperation> CEditor::editElement(CGraphicElement* element) {
    // A second dialog opened from inside the first would edit what the first still holds.
    if (!element || m_bEditing) return nullptr;
    // Covers the listener's editor as well as the built-in dialogs.
    const CEditingScope scope(m_bEditing);
    if (m_pListener) {
        peru::P<COperation> operation;
        bool handled = false;
        m_pListener->editElement(operation, element, handled);
        // A listener that handled the call may still leave the operation null, for instance after
        // a cancel. The built-in dialog does not open then.
        if (handled) return operation;
    }
    const peru::IBase* object = element;
    // Each type value must match the class in its cast. Circular text shares the text dialog.
    switch (element->getType()) {
    case graphics::kGraphicImage:
        return editImage(peru::cast<graphics::CGraphicImage>(object));
    case graphics::kGraphicText:
    case graphics::kGraphicTextCircle:
        return editText(peru::cast<graphics::CGraphicText>(object));
    case graphics::kGraphicTable:
        return editTable(peru::cast<graphics::CGraphicTable>(object));
    case graphics::kGraphicShape:
        return editShape(peru::cast<graphics::CGraphicShape>(object));
    default:
        return nullptr;
    }
}

peru::P<COperation> CEditor::editText(graphics::CGraphicText* text) {
    // Created with new and ended with Destroy, as wxWidgets expects of its top-level windows. The
    // catch block does the same before it passes the exception on.
    auto* dialog = new CEditTextDialog(graphics::findTopLevelParent(this), wxDEFAULT_FRAME_STYLE, true, true);
    // The dialog works on this separate buffer, so cancelling leaves the text as it was.
    std::unique_ptr<wxRichTextBuffer> buffer(
        graphics::CSkinManager::getInstance()->createRichTextBuffer(text->getBuffer()));
    // Applies to a text that has no buffer yet; an existing one keeps its own formatting. Style
    // flags of zero mean that no style has been set.
    if (!text->getBuffer() && m_newTextStyle.GetFlags() != 0) {
        // What is typed into the empty paragraph takes the style.
        buffer->SetDefaultStyle(m_newTextStyle);
        for (wxRichTextObjectList::compatibility_iterator node = buffer->GetChildren().GetFirst(); node;
             node = node->GetNext())
            node->GetData()->GetAttributes().Apply(m_newTextStyle);
    }
    dialog->setContentId(text->getContentId());
    bool confirmed = false;
    try {
        confirmed = dialog->editBuffer(getTextEditMode(), buffer.get());
    } catch (...) {
        dialog->Destroy();
        throw;
    }
    dialog->Destroy();
    if (!confirmed) return nullptr;
    // The inner operations are created without a document and bundled, so that mark and content
    // are done and undone together.
    const auto outer = peru::makeObject<COperationStackElement>(
        nullptr, peru::localizeToWx("graphics.CGraphicText.ChangeText", "Change Text"));
    const auto modified = peru::makeObject<COperationSetModified>(nullptr, wxString(), true);
    modified->addElement(text);
    const auto content = peru::makeObject<COperationSetRichTextBuffer>(nullptr, wxString());
    content->addElement(text);
    content->setBuffer(*buffer);
    if (m_pDocument) content->setFrame(m_pDocument->getContentBox());
    outer->addOperation(modified.get(), true);
    outer->addOperation(content.get(), true);
    return outer;
}

peru::P<COperation> CEditor::editTable(graphics::CGraphicTable* table) {
    auto* dialog = new CEditTableDialog(graphics::findTopLevelParent(this));
    bool confirmed = false;
    peru::P<CGraphicElement> copy;
    try {
        dialog->setDocument(buildBackgroundDocument().get(), table);
        dialog->setMaskDocument(m_pMaskDocument.get());
        dialog->setShowContentIds(m_bShowContentIds);
        // The dialog changes this copy. The original is only read, to fill the copy and to show
        // the table in its surroundings.
        copy = graphics::newGraphicTable();
        copy->assign(table);
        confirmed = dialog->editTable(getTextEditMode(),
                                      peru::cast<graphics::CGraphicTable>(static_cast<const peru::IBase*>(copy.get())));
    } catch (...) {
        dialog->Destroy();
        throw;
    }
    dialog->Destroy();
    if (!confirmed) return nullptr;
    const auto outer = peru::makeObject<COperationStackElement>(
        nullptr, peru::localizeToWx("graphics.CGraphicTable.ChangeTable", "Change Table"));
    const auto assign = peru::makeObject<COperationAssignElement>(nullptr, wxString(), copy.get());
    assign->addElement(table);
    // Added after the assignment, since assigning also carries over the copy's mark and would
    // overwrite one that was set earlier. editShape uses the other order and therefore marks its
    // copy.
    const auto modified = peru::makeObject<COperationSetModified>(nullptr, wxString(), true);
    modified->addElement(table);
    outer->addOperation(assign.get(), true);
    outer->addOperation(modified.get(), true);
    return outer;
}

peru::P<graphics::CGraphicDocument> CEditor::buildBackgroundDocument() {
    const peru::P<graphics::CGraphicDocument> background = graphics::newGraphicDocument();
    const std::vector<SViewLayer> layers = getLayers();
    for (const SViewLayer& layer : layers) {
        // Layers below the document go in first and the document's own elements follow, which
        // keeps the order of drawing. Layers above it are left out here, though the shape preview
        // includes them.
        if (layer.m_nOrder < 0 && layer.m_drawn) background->addAll(*layer.m_drawn);
    }
    if (m_pDocument) {
        background->setContentBox(m_pDocument->getContentBox());
        background->addAll(*m_pDocument);
    }
    return background;
}

peru::P<COperation> CEditor::editShape(graphics::CGraphicShape* shape) {
    auto* dialog = new CEditShapeDialog(peru::P<CGraphicElement>(shape), graphics::findTopLevelParent(this));
    bool confirmed = false;
    peru::P<CGraphicElement> copy;
    try {
        dialog->getPreviewView()->setColours(getColours());
        copy = graphics::newGraphicShape();
        copy->assign(shape);
        const std::vector<SViewLayer> layers = getLayers();
        for (const SViewLayer& layer : layers) {
            // The preview is filled from bottom to top: negative orders, then the document, then
            // positive orders. The two loops over the layers must stay on either side of the
            // document's line.
            if (layer.m_nOrder < 0 && layer.m_drawn) dialog->addPreviewElements(layer.m_drawn.get());
        }
        if (m_pDocument) dialog->addPreviewElements(m_pDocument.get());
        for (const SViewLayer& layer : layers) {
            if (layer.m_nOrder > 0 && layer.m_drawn) dialog->addPreviewElements(layer.m_drawn.get());
        }
        confirmed = dialog->editShape(peru::cast<graphics::CGraphicShape>(static_cast<const peru::IBase*>(copy.get())));
    } catch (...) {
        dialog->Destroy();
        throw;
    }
    dialog->Destroy();
    if (!confirmed) return nullptr;
    // The assignment comes after the mark and copies the copy's mark too.
    copy->setModified(true);
    const auto outer = peru::makeObject<COperationStackElement>(
        nullptr, peru::localizeToWx("graphics.CGraphicText.ChangeShape", "Change shape"));
    const auto modified = peru::makeObject<COperationSetModified>(nullptr, wxString(), true);
    modified->addElement(shape);
    const auto assign = peru::makeObject<COperationAssignElement>(nullptr, wxString(), copy.get());
    assign->addElement(shape);
    outer->addOperation(modified.get(), true);
    outer->addOperation(assign.get(), true);
    return outer;
}

peru::P<COperation> CEditor::editImage(graphics::CGraphicImage* image) {
    wxString title = peru::localizeToWx("graphics.CGraphicImage.OpenDialog", "Open image %IMAGENAME%");
    title.Replace("%IMAGENAME%", image->getName());
    wxString valid = peru::localizeToWx("graphics.CGraphicImage.Files", "All valid formats %FORMATS%");
    // The file patterns are put in after translation, so translators handle only the placeholder.
    // In the wildcard each description is followed by its pattern, with a bar between them.
    valid.Replace("%FORMATS%", "(*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif");
    wxString all = peru::localizeToWx("graphics.CGraphicImage.AllFiles", "All files %FORMATS%");
    all.Replace("%FORMATS%", "(*.*)|*.*");
    if (!m_pFilePrompt) m_pFilePrompt = std::make_unique<CFilePrompt>();
    const wxString path = m_pFilePrompt->askForFile(graphics::findTopLevelParent(this), title, valid + "|" + all,
                                                    getLastFolder(0).GetFullPath());
    if (path.empty()) return nullptr;
    // Events are left to the main loop: dispatched here, a click could start a second edit.
    Refresh(false);

    const wxFileName chosen(path);
    // Remembered before loading, so the next prompt opens in this folder even if the picture turns
    // out to be unreadable.
    m_lastFolders[0] = wxFileName::DirName(chosen.GetPath());
    if (m_pListener) m_pListener->onFolderChosen(0, m_lastFolders[0]);

    wxImage picture;
    {
        // Silences the messages wxWidgets logs about a failed load, so the user sees only the box
        // below. The braces end this right after the load.
        const wxLogNull quiet;
        picture.LoadFile(path, wxBITMAP_TYPE_ANY);
    }
    if (!picture.IsOk()) {
        wxMessageBox(peru::localizeToWx("graphics.CEditor.BitmapInvalid", "The image could'nt be loaded."),
                     peru::localizeToWx("graphics.CEditor.Information", "Information"), wxOK | wxCENTRE, nullptr);
        return nullptr;
    }
    if (picture.GetWidth() > kLargestPicture || picture.GetHeight() > kLargestPicture) {
        const CVector2D size = graphics::scaleToFit(CVector2D(kLargestPicture, kLargestPicture),
                                                    CVector2D(picture.GetWidth(), picture.GetHeight()));
        // Reduced in proportion, 6000 by 3000 becomes 3000 by 1500. With 9000 by 1 the height
        // would be a third and round to 0, hence the lower limit of one pixel.
        picture.Rescale(std::max(1, int(std::lround(size.x))), std::max(1, int(std::lround(size.y))),
                        wxIMAGE_QUALITY_HIGH);
    }
    const wxBitmap bitmap(picture);

    const auto change = peru::makeObject<COperationImageChangeBitmap>(nullptr, wxString());
    // An image that has just been created has no bitmap, and then there is no old one to record.
    // Old and new values together let the change run in both directions.
    if (const wxBitmap* old = image->getBitmap()) change->setOldBitmap(*old);
    change->setOldName(image->getName());
    change->setOldFileName(image->getFileName());
    change->setNewBitmap(bitmap);
    change->setNewName(chosen.GetFullName());
    change->setNewFileName(chosen);
    change->addElement(image);

    const CVector2D size = image->getSize();
    const auto resize = peru::makeObject<COperationResize>(nullptr, wxString(), 0);
    // Fits the picture's proportions into the element's present box and passes on the difference.
    // A box of 60 by 30 with a square picture becomes 30 by 30, so the delta is -30, 0.
    resize->setDelta(
        graphics::scaleToFit(size, CVector2D(bitmap.GetWidth(), bitmap.GetHeight())).subtract(size));
    resize->addElement(image);

    const auto modified = peru::makeObject<COperationSetModified>(nullptr, wxString(), true);
    modified->addElement(image);

    const auto outer = peru::makeObject<COperationStackElement>(
        nullptr, peru::localizeToWx("graphics.CGraphicImage.ChangeImage", "Change Image"));
    // Bitmap, size and mark form one step, so an undo never leaves the old picture in the new box.
    outer->addOperation(change.get(), false);
    outer->addOperation(resize.get(), false);
    outer->addOperation(modified.get(), false);
    return outer;
}

void CEditor::moveOrResize() {
    if (m_selection.empty() || m_bEditing) return;
    const CRect2D old = getSelectionBounds();
    // Serves as the dialog's starting value and receives its result; old stays as it was for the
    // comparison.
    CRect2D rect = old;
    bool confirmed = false;
    {
        // The inner block ends the scope before the operation runs, so the switch is already off
        // when listeners are called.
        const CEditingScope scope(m_bEditing);
        auto* dialog = new CMoveResizeDialog(this);
        try {
            confirmed = dialog->editRect(rect);
        } catch (...) {
            dialog->Destroy();
            throw;
        }
        dialog->Destroy();
    }
    if (!confirmed) return;
    // Without this, confirming the dialog untouched would shift the elements by the rounding of
    // the display.
    rect = CRect2D(unlessUntouched(rect.left, old.left), unlessUntouched(rect.top, old.top),
                   unlessUntouched(rect.width, old.width), unlessUntouched(rect.height, old.height));
    // A box without width or height cannot be scaled from or to; the elements would collapse.
    if (!(old.width > 0) || !(old.height > 0) || !(rect.width > 0) || !(rect.height > 0) ||
        !std::isfinite(rect.left) || !std::isfinite(rect.top) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height)) {
        return;
    }
    // One factor per axis. Changing bounds of 40 by 20 at 10, 10 to 80 by 20 at 30, 10 gives 2 and
    // 1.
    const CVector2D scale = CVector2D(1.0 / old.width, 1.0 / old.height).multiply(rect.getSize());
    const CVector2D oldCorner(old.left, old.top), newCorner(rect.left, rect.top);
    const auto outer = peru::makeObject<COperationStackElement>(
        nullptr, peru::localizeToWx("graphics.CEditor.MoveOrResize", "Move or Resize"));
    for (const auto& element : m_selection) {
        const CVector2D centre = element->getCenter();
        const CVector2D extent = element->getRotatedSize();
        // The centre's distance from the old corner is scaled and set off from the new one. With
        // the bounds above, a centre at 20, 15 lies 10, 5 from the corner and goes to 50, 15, an
        // offset of 30, 0.
        const CVector2D moved = newCorner.add(centre.subtract(oldCorner).multiply(scale));
        const auto move = peru::makeObject<COperationMove>(m_pDocument.get(), wxString());
        move->setOffset(moved.subtract(centre));
        move->addElement(element.get());
        const auto resize = peru::makeObject<COperationResize>(m_pDocument.get(), wxString(), 1);
        // The delta is measured on the rotated size, as the factors belong to the axes of the page
        // and not of the element. An extent of 10 by 10 gives 10, 0 in the example.
        resize->setDelta(extent.multiply(scale).subtract(extent));
        resize->addElement(element.get());
        outer->addOperation(move.get(), false);
        outer->addOperation(resize.get(), false);
    }
    // All offsets and deltas were computed from the state before the change, so no element's move
    // affects another's. The whole selection is one step in the history.
    if (!executeOperation(outer.get())) return;
    Refresh(false);
    notifyGeometryChanged();
    updateHandles();
}

void CEditor::onEditElement(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { editSelectedElement(); });
}

void CEditor::onMoveOrResize(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) moveOrResize();
    });
}

}  // namespace graphics::components
