// The editor's background picture, the content id of an element and the
// fitting of an image placeholder to its picture. The background is an
// image tagged "background", lowest in the drawing order and covering the
// content box.
#include <algorithm>
#include <cmath>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/GraphicImage.h"
#include "graphics/SkinManager.h"
#include "graphics/editing/Editor.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

using graphics::CGraphicElement;
using graphics::CGraphicImage;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

// The tag is both written by replaceBackground and searched for by isBackgroundImage. With a
// different string, pictures that carry this one would no longer be found as backgrounds.
const char* const kBackgroundTag = "background";

// Holds the editor's busy switch while a background command runs.
class CBusyScope {
public:
    // The switch is set without looking at its earlier value and is cleared, not restored, at the
    // end. Callers must therefore test it first; a nested scope would clear it while the outer
    // command is still running.
    explicit CBusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    // Clearing in the destructor covers every early return and any exception, so a cancelled
    // prompt cannot leave the editor busy.
    ~CBusyScope() { m_busy = false; }
    // A copy would clear the switch when it died, while the first scope still needs it.
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    bool& m_busy;
};

// Accepts null and answers false, which lets clearBackground pass on elements without testing
// them. The tag alone is not enough; the element must also be an image.
bool isBackgroundImage(const CGraphicElement* element) {
    return element && element->getType() == graphics::kGraphicImage && element->hasTag(kBackgroundTag);
}

// NaN fails the comparisons with zero, and infinity is caught by isfinite.
bool isUsableBox(const CRect2D& box) {
    return box.width > 0 && box.height > 0 && std::isfinite(box.width) && std::isfinite(box.height);
}

}  // namespace

// Removes the old pictures, adds the new one and sends it to the back as one history step. Returns
// null if the document or a usable bitmap is missing or the step fails. It does not look at the
// busy switch; changeBackground and useAsBackground hold it around the call.
peru::P<CGraphicImage> CEditor::replaceBackground(const wxBitmap& bitmap, CGraphicImage* source) {
    if (!m_pDocument || !bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return nullptr;
    const auto outer = peru::makeObject<COperationStackElement>(
        nullptr, peru::localizeToWx("graphics.CGraphicImage.ChangeBackground", "Change Background"));

    // The pictures that stand for a control's background, every earlier background picture (the
    // new one would go below it unseen) and the source; each once.
    const auto removal = peru::makeObject<COperationDeleteElement>(m_pDocument.get(), wxString());
    // Elements are just collected here and removed when the step runs, so the indices do not shift
    // during the walk. An image qualifies by the background tag or by a tag equal to the name of
    // one of the controls.
    for (int i = 0; i < m_pDocument->getCount(); ++i) {
        const peru::P<CGraphicElement> element = m_pDocument->getElement(i);
        if (!element || element->getType() != graphics::kGraphicImage) continue;
        bool named = isBackgroundImage(element.get());
        for (int c = 0; m_pControls && !named && c < m_pControls->getCount(); ++c) {
            const wxString name = m_pControls->getEntry(c)->getName();
            named = !name.empty() && element->hasTag(name);
        }
        if (named) removal->addElement(element.get());
    }
    if (source) removal->addElement(source);

    const peru::P<CGraphicElement> created = graphics::newGraphicImage();
    // The raw pointer borrows from created, which must live until the returned smart pointer has
    // taken its own reference.
    auto* picture = peru::cast<CGraphicImage>(static_cast<const peru::IBase*>(created.get()));
    // Copying the source comes before the setters below, so that the new bitmap, size, centre and
    // name win over what was copied.
    if (source) picture->assign(source);
    CRect2D box = m_pDocument->getContentBox();
    if (m_pControls && isUsableBox(m_pControls->getContentBox())) box = m_pControls->getContentBox();
    // The larger ratio makes the picture cover the box without distortion. A 400 x 300 bitmap in
    // an 800 x 800 box has ratios 2 and 2.67; with 2.67 it becomes about 1067 x 800 and, being
    // centred, juts out about 133 on the left and right. The smaller ratio would leave strips
    // uncovered.
    const double scale = std::max(box.width / bitmap.GetWidth(), box.height / bitmap.GetHeight());
    picture->setBitmap(bitmap);
    picture->setSize(CVector2D(bitmap.GetWidth() * scale, bitmap.GetHeight() * scale));
    picture->setCenter(box.getCenter());
    picture->addTag(kBackgroundTag);
    picture->setName(peru::localizeToWx("graphics.CEditor.Background", "<Background>"));

    const auto addition = peru::makeObject<COperationNewElement>(m_pDocument.get(), wxString());
    addition->addElement(picture);
    const auto lowest = peru::makeObject<COperationFrontBack>(m_pDocument.get(), wxString(), false);
    lowest->addElement(picture);
    // The order matters: the picture has to be in the document before it can be sent to its back.
    outer->addOperation(removal.get(), false);
    outer->addOperation(addition.get(), false);
    outer->addOperation(lowest.get(), false);
    if (!executeOperation(outer.get())) return nullptr;
    // The selection may still hold pictures that the step has just removed, so it is emptied
    // before the new one is selected.
    deselectAll(false);
    selectElement(picture, true);
    notifyElementsChanged();
    return peru::P<CGraphicImage>(picture);
}

// With a bitmap the background is replaced at once; with null the user is asked for a file. The
// result is null if the command is refused, cancelled or fails.
peru::P<CGraphicImage> CEditor::changeBackground(const wxBitmap* bitmap) {
    // Only one at a time: the prompt's modal loop still delivers accelerators.
    if (!m_pDocument || m_bEditing) return nullptr;
    const CBusyScope busy(m_bEditing);
    if (bitmap) return replaceBackground(*bitmap, nullptr);

    wxString valid = peru::localizeToWx("graphics.CEditor.Files", "All valid formats %FORMATS%");
    // The replacement supplies both halves of a wxWidgets filter, the visible text and the
    // pattern, parted by a bar. A translation that lacks %FORMATS% would leave its filter without
    // a pattern.
    valid.Replace("%FORMATS%", "(*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif");
    wxString all = peru::localizeToWx("graphics.CGraphicImage.AllFiles", "All files %FORMATS%");
    all.Replace("%FORMATS%", "(*.*)|*.*");
    if (!m_pFilePrompt) m_pFilePrompt = std::make_unique<CFilePrompt>();
    const wxString path = m_pFilePrompt->askForFile(
        graphics::findTopLevelParent(this), peru::localizeToWx("graphics.CEditor.OpenDialog", "Open Background Image"),
        valid + "|" + all, getLastFolder(1).GetFullPath());
    if (path.empty()) return nullptr;
    wxImage loaded;
    {
        // wxLogNull silences the library's own error messages while it lives. The inner block ends
        // that before the message box below reports the failure.
        const wxLogNull quiet;
        loaded.LoadFile(path, wxBITMAP_TYPE_ANY);
    }
    if (!loaded.IsOk()) {
        wxMessageBox(peru::localizeToWx("graphics.CEditor.BitmapInvalid", "The image could'nt be loaded."),
                     peru::localizeToWx("graphics.CEditor.Information", "Information"), wxOK | wxCENTRE, nullptr);
        return nullptr;
    }
    // Events are left to the main loop: dispatched here, a click could start a second command.
    Refresh(false);
    const wxFileName chosen(path);
    // The folder is remembered after the image has loaded, so a file that cannot be read does not
    // change it. Slot 1 is also the one the prompt starts from.
    m_lastFolders[1] = wxFileName::DirName(chosen.GetPath());
    if (m_pListener) m_pListener->onFolderChosen(1, m_lastFolders[1]);
    return replaceBackground(wxBitmap(loaded), nullptr);
}

void CEditor::useAsBackground(CGraphicImage* image) {
    if (!image || !m_pDocument || m_bEditing) return;
    // The step removes this image from the document; the extra reference keeps it alive until the
    // command is done.
    const peru::P<CGraphicImage> keep(image);
    const wxBitmap* bitmap = image->getBitmap();
    if (!bitmap) return;
    const CBusyScope busy(m_bEditing);
    // The pointer belongs to the image, so the command works on its own wxBitmap, which shares the
    // pixel data by reference count and costs little.
    const wxBitmap copy(*bitmap);
    replaceBackground(copy, image);
}

// Deletes the images with the background tag. Pictures that merely carry a control's name stay,
// although replaceBackground would remove them.
void CEditor::clearBackground() {
    if (!m_pDocument || m_bEditing) return;
    const auto operation = peru::makeObject<COperationDeleteElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.ClearBackgroundOperation", "Clear Background"));
    for (int i = 0; i < m_pDocument->getCount(); ++i) {
        const peru::P<CGraphicElement> element = m_pDocument->getElement(i);
        if (isBackgroundImage(element.get())) operation->addElement(element.get());
    }
    // Without a background there is nothing to record.
    if (operation->getElementCount() == 0 || !executeOperation(operation.get())) return;
    deselectAll(true);
    notifyElementsChanged();
}

void CEditor::insertContentId() {
    if (m_selection.empty()) return;
    // Only the first selected element is edited. The smart pointer holds it through the modal
    // dialog, even if the selection changes meanwhile.
    const peru::P<CGraphicElement> element = m_selection.front();
    wxTextEntryDialog dialog(this, peru::localizeToWx("graphics.CEditor.ContentId", "Content Id:"),
                             peru::localizeToWx("graphics.CEditor.InsertContentId", "Insert Content Id"),
                             element->getContentId(), wxOK | wxCANCEL | wxCENTRE);
    // Cancel keeps the id; an empty answer given with OK clears it.
    if (dialog.ShowModal() != wxID_OK) return;
    element->setContentId(dialog.GetValue());
    notifyGeometryChanged();
    Refresh(false);
}

// Shrinks the first selected image's frame to the proportions of its bitmap; the bitmap itself is
// not changed.
void CEditor::fitPlaceholderToImage() {
    if (m_selection.empty() || !m_pDocument) return;
    const peru::P<CGraphicElement> element = m_selection.front();
    auto* image = peru::cast<CGraphicImage>(static_cast<const peru::IBase*>(element.get()));
    const wxBitmap* bitmap = image->getBitmap();
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return;
    const CVector2D size = image->getSize();
    // The smaller ratio keeps the result inside the present frame. For a 300 x 200 frame and a 400
    // x 100 bitmap the ratios are 0.75 and 2, so the target is 300 x 75.
    const double factor = std::min(size.x / bitmap->GetWidth(), size.y / bitmap->GetHeight());
    const CVector2D target(bitmap->GetWidth() * factor, bitmap->GetHeight() * factor);
    const auto operation = peru::makeObject<COperationResize>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEdit.PlaceholderFitToImage", "Fit placeholder to image"), 0);
    // The operation takes a difference, not a final size: in that example (0, -125).
    operation->setDelta(target.subtract(size));
    operation->addElement(image);
    if (!executeOperation(operation.get())) return;
    Refresh(false);
    notifyGeometryChanged();
    updateHandles();
}

// --- handlers; a read-only editor changes nothing ---

void CEditor::onUseAsBackground(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (m_bReadOnly || m_selection.empty()) return;
        // useAsBackground returns at once on a null pointer or an image without a bitmap, so
        // neither is tested here.
        useAsBackground(peru::cast<CGraphicImage>(static_cast<const peru::IBase*>(m_selection.front().get())));
    });
}

void CEditor::onSetBackground(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // Null asks for a file instead of supplying a bitmap.
        if (!m_bReadOnly) changeBackground(nullptr);
    });
}

void CEditor::onClearBackground(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) clearBackground();
    });
}

void CEditor::onEditContentId(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) insertContentId();
    });
}

void CEditor::onFitPlaceholder(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) fitPlaceholderToImage();
    });
}

}  // namespace graphics::components
