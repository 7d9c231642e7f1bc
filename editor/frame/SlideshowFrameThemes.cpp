// The frame's theme change, its overlay over the editor (the display safe
// zone and the overlay text) and the reset to a new project.
#include <memory>

#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/frame/SlideshowRivazAdozezFrame.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Theme.h"
#include "editor/shell/ThemeList.h"
#include "editor/shell/ThemeOperationStack.h"
#include "editor/shell/GraphicsServices.h"
#include "editor/timeline/TrackListBox.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/EffectDC.h"
#include "graphics/GraphicContainer.h"
#include "graphics/PaintInfo.h"
#include "graphics/TextReplacer.h"
#include "graphics/view/ElementOperations.h"
#include "editor/media/TextBitmap.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace med {

namespace {

// Marks the elements that a theme change has put into the document. The next change deletes by
// this tag, so elements without it, such as a text the user added, stay in place.
const wxString kThemeTag = "med.theme";

// The empty string for other categories is a valid answer: changeTheme reads it as no restriction
// and then exchanges the elements of the whole theme. With category 1 it touches those tagged as
// logo and leaves a theme's remaining elements alone.
wxString categoryTag(int category) {
    switch (category) {
        case 1: return "med.CThemeCategory.logo";
        case 2: return "med.CThemeCategory.tc_subtitle";
        default: return wxString();
    }
}

// A copy of the format's document fitted onto the display area, so that the
// theme's own stays untouched.
peru::P<graphics::CGraphicDocument> copyFitted(theme::CThemeFormat& format) {
    const peru::P<graphics::CGraphicDocument> source = format.getDocument();
    const peru::P<graphics::CGraphicDocument> copy = copyGraphicDocument(*source);
    const graphics::CRect2D area = CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    // The copy carries the source's own content box while fitInto runs, and takes the display area
    // as its box only afterwards. Keep this order, since the box is replaced by the second call.
    copy->setContentBox(source->getContentBox());
    copy->fitInto(area);
    copy->setContentBox(area);
    return copy;
}

// Strips of no width or height are skipped, and so are negative ones, which arise when the inner
// rectangle reaches beyond the outer one.
void fillRectIfVisible(graphics::TEffectGraphicsContext& context, const graphics::CRect2D& r) {
    if (r.width > 0.0001 && r.height > 0.0001) context.drawRectangle(r.left, r.top, r.width, r.height);
}

// The frame between outer and inner: full-width strips above and below, side
// strips between them.
void fillBandBetweenRects(graphics::TEffectGraphicsContext& context, const graphics::CRect2D& outer,
                          const graphics::CRect2D& inner) {
    // The strips must not overlap, because the brushes are translucent and a corner painted twice
    // would look darker. With outer 0,0,100,100 and inner 5,5,90,90 the top strip is 100 by 5, the
    // bottom one starts at 95, and the side strips are 5 by 90 starting at 5.
    fillRectIfVisible(context, graphics::CRect2D(outer.left, outer.top, outer.width, inner.top - outer.top));
    const double innerBottom = inner.top + inner.height;
    fillRectIfVisible(context,
                      graphics::CRect2D(outer.left, innerBottom, outer.width, outer.top + outer.height - innerBottom));
    fillRectIfVisible(context, graphics::CRect2D(outer.left, inner.top, inner.left - outer.left, inner.height));
    const double innerRight = inner.left + inner.width;
    fillRectIfVisible(context,
                      graphics::CRect2D(innerRight, inner.top, outer.left + outer.width - innerRight, inner.height));
}

graphics::CRect2D shrunk(const graphics::CRect2D& r, double fraction) {
    const double w = r.width * fraction;
    const double h = r.height * fraction;
    return graphics::CRect2D(r.left + (r.width - w) / 2, r.top + (r.height - h) / 2, w, h);
}

}  // namespace

wxString CSlideshowRivazAdozezFrame::changeThemeText() {
    return peru::localizeToWx("med.CSlideshowRivazAdozezFrame.themeundo", "change theme");
}

void CSlideshowRivazAdozezFrame::onChangeTheme(wxListEvent& event) {
    wxutil::runCommand(this, [&] { changeTheme(dynamic_cast<CThemeList*>(event.GetEventObject())); });
}

void CSlideshowRivazAdozezFrame::changeTheme(CThemeList* list) {
    if (!m_pTrackList || !list) return;
    if (!m_pTrackList->isEditingEnabled()) {
        wxString title;
        wxString message;
        addTheme(title, message);
        wxMessageBox(message, title, wxOK | wxICON_INFORMATION, this);
        return;
    }
    // The list answers -1 when no row is selected.
    const long row = list->GetFirstSelected();
    if (row < 0) return;
    const wxString tag = categoryTag(list->getCategory());
    const peru::P<theme::CTheme> theme = list->getTheme(int(row));
    if (!theme) return;
    const int aspect = CRivazAdozezApp::getInstance()->getAspectRatio();
    // An aspect other than 1 or 2 gives an empty text. The loop below then does not run, no format
    // is found and the document stays as it is.
    const wxString wanted = aspect == 1 ? "16:9" : aspect == 2 ? "4:3" : wxString();
    peru::P<theme::CThemeFormat> format;
    for (int i = 0; i < theme->getFormatCount() && !wanted.empty(); ++i) {
        if (theme->getFormat(i)->getAspectRatioText() == wanted) format = theme->getFormat(i);
    }
    if (!format) return;
    auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_pEditor);
    if (!editor) return;
    graphics::components::CEditor* graphicEditor = editor->getEditor();
    const peru::P<graphics::CGraphicDocument> copy = copyFitted(*format);
    const peru::P<graphics::CGraphicContainer> current = graphicEditor->getContainer();
    if (!current) return;

    // The deletion and the insertion travel in one stack, so the editor receives the change of
    // theme as a single operation under one text.
    const auto stack = peru::makeObject<CThemeOperationStack>(changeThemeText(), theme.get());
    const auto removed = peru::makeObject<graphics::components::COperationDeleteElement>(current.get(), wxString());
    for (int i = 0; i < current->getCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = current->getElement(i);
        // Both tags have to match when a category is given. Without the test for the theme tag, an
        // element that merely carries the category's tag would be deleted too.
        if (element->hasTag(kThemeTag) && (tag.empty() || element->hasTag(tag))) removed->addElement(element.get());
    }
    if (removed->getElementCount() > 0) stack->add(removed.get());
    const auto added = peru::makeObject<graphics::components::COperationNewElement>(current.get(), wxString());
    graphics::CGraphicElementTextReplacer replacer;
    addTitlePlaceholders(replacer);
    for (int i = 0; i < copy->getCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = copy->getElement(i);
        if (!tag.empty() && !element->hasTag(tag)) continue;
        // The placeholders are filled in on the copy's element before it is handed to the
        // operation, so what enters the document is finished text.
        replacer.replaceIn(element.get());
        element->addTag(kThemeTag);
        added->addElement(element.get());
    }
    stack->add(added.get());
    // The selection is dropped first, because the stack may delete elements that are selected at
    // this moment.
    editor->deselectAll();
    graphicEditor->executeOperation(stack.get());
}

void CSlideshowRivazAdozezFrame::paint(graphics::components::IView* view, const graphics::CPaintInfo& info) {
    if (!info.m_pDC) return;
    wxDC& dc = *info.m_pDC;
    // The overlay text is drawn before the tests for the safe zone, so it also appears when the
    // zone is switched off or editing is disabled.
    if (!m_sOverlayText.empty()) {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPointSize(20);
        std::unique_ptr<wxBitmap> text(makeOutlinedTextBitmap(font, 150, m_sOverlayText));
        if (text && text->IsOk()) {
            const graphics::CRect2D area = info.m_viewRect;
            dc.DrawBitmap(*text, int(area.left + (area.width - text->GetWidth()) / 2),
                          int(area.top + (area.height - text->GetHeight()) / 2), true);
        }
    }
    if (!CRivazAdozezApp::getInstance()->isDisplaySafeZone() || !view || !m_pTrackList ||
        !m_pTrackList->isEditingEnabled())
        return;
    const peru::P<graphics::CGraphicContainer> document = view->getContainer();
    if (!document) return;
    // The context below draws on the graphics context that belongs to this object, so it has to
    // live until the last band is filled.
    const std::unique_ptr<graphics::CEffectGCDC> gcdc = graphics::newEffectGCDC(dc);
    if (!gcdc || !gcdc->getTarget().GetGraphicsContext()) return;
    graphics::TEffectGraphicsContext context(gcdc->getTarget().GetGraphicsContext(), false);
    context.setPen(*wxTRANSPARENT_PEN);
    const graphics::CRect2D outer = graphics::transformRect(info.m_matrix, document->getContentBox());
    // Both fractions refer to the outer rectangle and not to one another. At a width of 1000 the
    // inner widths are 900 and 800, which leaves a red and a yellow band of 50 on either side.
    const graphics::CRect2D r90 = shrunk(outer, 0.9);
    const graphics::CRect2D r80 = shrunk(outer, 0.8);
    context.setBrush(wxBrush(wxColour(255, 0, 0, 100)));
    fillBandBetweenRects(context, outer, r90);
    context.setBrush(wxBrush(wxColour(255, 255, 0, 100)));
    fillBandBetweenRects(context, r90, r80);
}

// The resolver is emptied and the player stopped before the list loses its items. Removing items
// can mark the project as modified (onItemRemoved), so the two flags are reset after the list, the
// history and the shown time, and the title is updated after the flags.
void CSlideshowRivazAdozezFrame::newProject() {
    m_projectFile = wxFileName();
    if (m_pTrackList) {
        if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = m_pTrackList->getVideoItemResolver())
            resolver->clear();
    }
    if (m_pPlayerPanel) {
        m_pPlayerPanel->stop();
        m_pPlayerPanel->setAspectRatio(mainFrameHooks().displayAspect());
    }
    for (CThemeList* list : m_themeLists) list->fill(list->getCategory());
    if (m_pTrackList) m_pTrackList->clearAll();
    clearEditorHistory();
    showTime(0.0, true);
    if (m_pTrackList && m_pTrackList->isEditingEnabled()) m_sOverlayText.clear();
    updateStatusBar();
    m_bModified = false;
    m_bAutosavePending = false;
    updateTitle();
    checkCanProduce();
}

}  // namespace med
