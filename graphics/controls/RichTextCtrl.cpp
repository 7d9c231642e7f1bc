/*
 * Loads a buffer into the control as a new document, copies the content out by writing and reading
 * it as XML in memory, and replaces the stock paint with one that draws through a CEffectPaintDC
 * with a text halo. onPaint lays out a dirty buffer before it draws, then draws the caret itself.
 * It hides and shows the real caret around that work with m_bPainting set, and Refresh does
 * nothing while the flag is set.
 */
#include "graphics/controls/RichTextCtrl.h"

#include <wx/caret.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "graphics/EffectDC.h"

namespace graphics::components {

// This table is searched before the one of wxRichTextCtrl. As onPaint does not skip its event, the
// stock paint handler does not run after it.
wxBEGIN_EVENT_TABLE(CRichTextCtrl, wxRichTextCtrl)
    EVT_PAINT(CRichTextCtrl::onPaint)
wxEND_EVENT_TABLE()

CRichTextCtrl::CRichTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxRichTextCtrl(parent, id, value, position, size, style, validator, name) {}

CRichTextCtrl::~CRichTextCtrl() = default;

bool CRichTextCtrl::setBuffer(const wxRichTextBuffer& source) {
    wxRichTextBuffer& buffer = GetBuffer();
    // The undo commands refer to the content that is about to go, so they are dropped before it
    // is.
    buffer.GetCommandProcessor()->ClearCommands();
    buffer.Clear();
    // Must be read before Copy, which can leave the buffer without a style sheet.
    wxRichTextStyleSheet* styleSheet = buffer.GetStyleSheet();
    buffer.Copy(source);
    // A source without a style sheet keeps the control's.
    if (!buffer.GetStyleSheet()) buffer.SetStyleSheet(styleSheet);
    // The copy takes the source's owner along; this buffer stays the control's.
    buffer.SetRichTextCtrl(this);
    buffer.GetCommandProcessor()->ClearCommands();
    buffer.Invalidate(wxRICHTEXT_ALL);
    DiscardEdits();
    // The old caret position may lie beyond the new text, so it goes to the start first. The
    // layout follows, because the caret's place and the scroll range are taken from it.
    SetInsertionPoint(0);
    LayoutContent(false);
    PositionCaret();
    SetupScrollbars(true);
    Refresh(false);
    return true;
}

// The XML round trip through memory gives the target objects of its own, sharing none with this
// control's buffer. A null target is ignored.
void CRichTextCtrl::copyBufferTo(wxRichTextBuffer* target) {
    if (!target) return;
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    wxMemoryOutputStream out;
    handler.SaveFile(&GetBuffer(), out);
    wxMemoryInputStream in(out);
    handler.LoadFile(target, in);
}

bool CRichTextCtrl::DeleteSelectedContent(long* newPos) {
    if (!HasSelection()) return wxRichTextCtrl::DeleteSelectedContent(newPos);
    wxRichTextAttr style;
    style.SetFlags(wxTEXT_ATTR_CHARACTER);
    // The style has to be read before the deletion, which may remove the run that carries it. It
    // is set as the default style only after the deletion succeeded.
    const bool known = GetUncombinedStyle(GetSelectionRange().GetStart(), style);
    if (!wxRichTextCtrl::DeleteSelectedContent(newPos)) return false;
    if (known) SetAndShowDefaultStyle(style);
    return true;
}

void CRichTextCtrl::Refresh(bool eraseBackground, const wxRect* rect) {
    if (m_bPainting) return;
    wxRichTextCtrl::Refresh(eraseBackground, rect);
}

void CRichTextCtrl::onPaint(wxPaintEvent&) {
    wxCaret* caret = GetCaret();
    const bool caretShown = caret && caret->IsVisible();
    m_bPainting = true;
    // Hidden after the flag is set, so that a refresh caused by hiding is swallowed by Refresh.
    if (caretShown) caret->Hide();
    {
        // Made even when the control is frozen, since a paint event has to be answered with a
        // paint DC. Its scope ends before the caret is shown again.
        CEffectPaintDC dc(this);
        dc.setTextHalo(true);
        dc.setHaloBackgroundColour(GetBackgroundColour());
        if (!IsFrozen()) {
            PrepareDC(dc);
            dc.SetFont(GetFont());

            // The update box is in window pixels, but Draw works in unscaled document coordinates,
            // so the scroll offset and the scale are taken out here.
            wxRect drawingArea(GetUpdateRegion().GetBox());
            drawingArea.SetPosition(GetUnscaledPoint(GetLogicalPoint(drawingArea.GetPosition())));
            drawingArea.SetSize(GetUnscaledSize(drawingArea.GetSize()));
            const wxRect availableSpace(GetUnscaledSize(GetClientSize()));

            wxRichTextBuffer& buffer = GetBuffer();
            wxRichTextDrawingContext context(&buffer);
            // The layout needs the same scale as the drawing below. Afterwards the buffer is
            // marked as up to date, and the scale returns to 1 for the scrollbars.
            if (buffer.IsDirty()) {
                dc.SetUserScale(GetScale() * GetDPIScaleFactor(), GetScale() * GetDPIScaleFactor());
                buffer.Defragment(context);
                buffer.UpdateRanges();
                buffer.Layout(dc, context, availableSpace, availableSpace,
                              wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
                buffer.Invalidate(wxRICHTEXT_NONE);
                dc.SetUserScale(1.0, 1.0);
                SetupScrollbars(false, true);
            }

            PaintBackground(dc);

            wxRect clipRect(availableSpace);
            clipRect.x += buffer.GetLeftMargin();
            clipRect.y += buffer.GetTopMargin();
            clipRect.width -= buffer.GetLeftMargin() + buffer.GetRightMargin();
            clipRect.height -= buffer.GetTopMargin() + buffer.GetBottomMargin();
            // The margins are unscaled, so the rectangle is scaled after they are taken off, then
            // moved by the scroll offset. At scale 1, a 400 x 300 client area with margins of 5
            // gives 390 x 290 at (5, 5).
            clipRect = GetScaledRect(clipRect);
            clipRect.SetPosition(GetLogicalPoint(clipRect.GetPosition()));
            dc.SetClippingRegion(clipRect);

            int flags = 0;
            if ((GetExtraStyle() & wxRICHTEXT_EX_NO_GUIDELINES) == 0) flags |= wxRICHTEXT_DRAW_GUIDELINES;
            dc.SetUserScale(GetScale() * GetDPIScaleFactor(), GetScale() * GetDPIScaleFactor());
            buffer.Draw(dc, context, buffer.GetOwnRange(), GetSelection(), drawingArea, 0, flags);
            dc.DestroyClippingRegion();
            PaintAboveContent(dc);

            // The toolkit's own caret of this control is drawn by the control's paint, which this
            // one replaces: it is drawn here, steady while the control has the focus.
            if (caretShown && HasFocus()) {
                PositionCaret();
                // The caret's position is relative to the window, while PrepareDC has shifted the
                // DC's origin by the scroll offset.
                const wxPoint at = CalcUnscrolledPosition(caret->GetPosition());
                dc.SetUserScale(1.0, 1.0);
                dc.SetPen(*wxBLACK_PEN);
                dc.SetBrush(*wxBLACK_BRUSH);
                dc.DrawRectangle(at, caret->GetSize());
            }
            dc.SetUserScale(1.0, 1.0);
        }
    }
    if (caretShown) caret->Show();
    m_bPainting = false;
    PositionCaret();
}

}  // namespace graphics::components
