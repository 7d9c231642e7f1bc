// A push button drawn from three pictures (normal, hover, pressed) with an
// optional label below the picture. It follows the mouse itself and sends an
// ordinary button command; animated, the hover picture fades in and out.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/thread.h>
#include <wx/timer.h>

namespace graphics::components {

class CBitmapButton : public wxControl {
public:
    // The blend of the hover picture over the normal one, moved by the
    // button's fade timer on the main thread.
    class CButtonAnimator {
    public:
        static constexpr double kStep = 0.1;
        static constexpr int kTickMilliseconds = 20;

        explicit CButtonAnimator(CBitmapButton* owner) : m_pOwner(owner) {}
        CBitmapButton* getOwner() const { return m_pOwner; }
        double getBlend() const { return m_dBlend; }
        double getStep() const { return m_dStep; }
        void setStep(double step) { m_dStep = step; }
        // One tick: moves the blend by the step and clamps it to 0..1, where
        // the step ends. False once the blend rests.
        bool advance();

    private:
        CBitmapButton* m_pOwner;
        double m_dStep = 0;
        double m_dBlend = 0;
    };

    CBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal,
                  const wxBitmap& hover, const wxBitmap& pressed, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = "CBitmapButton");
    ~CBitmapButton() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal,
                const wxBitmap& hover, const wxBitmap& pressed, const wxPoint& position, const wxSize& size,
                long style, const wxValidator& validator, const wxString& name);

    // Always wxTHREAD_NO_ERROR: the fade needs no thread.
    wxThreadError setAnimated(bool on);
    void setImageCentered(bool on) { m_bImageCentered = on; }
    // The same switch as setImageCentered.
    void setToggle(bool on) { setImageCentered(on); }

    bool Enable(bool enable = true) override;

    // The hover picture with its alpha capped at blend x 255; an opaque one
    // gets an alpha channel of that cap, so that it fades too. Invalid
    // without a normal picture, the normal one without a hover picture.
    wxBitmap makeHoverBlend(double blend) const;

    // For tests and callers that look at the state.
    CButtonAnimator* getAnimator() const { return m_pAnimator.get(); }
    int getPressCount() const { return m_nPressCount; }
    bool isHover() const { return m_bHover; }
    bool isImageCentered() const { return m_bImageCentered; }
    bool isFading() const { return m_fadeTimer.IsRunning(); }
    const wxBitmap& getDisabledImage() const { return m_disabledImage; }
    // One tick of the fade timer.
    void stepFade();

protected:
    wxSize DoGetBestSize() const override;

private:
    class CFadeTimer : public wxTimer {
    public:
        explicit CFadeTimer(CBitmapButton* owner) : m_pOwner(owner) {}
        void Notify() override { m_pOwner->stepFade(); }

    private:
        CBitmapButton* m_pOwner;
    };

    void initMembers();
    void layoutContent();
    // The label wrapped to the width less the text margins, and its extent.
    wxString wrapLabel(int width, wxSize* extent) const;
    void paintButton(wxDC& dc);
    void sendClick();
    void startFade(double step);

    void onPaint(wxPaintEvent& event);
    void onMouse(wxMouseEvent& event);
    void onSize(wxSizeEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);

    wxString m_sLabel;
    bool m_bHover = false;
    wxSize m_textMargin{4, 4};
    wxSize m_imageMargin{2, 2};
    int m_nPressCount = 0;
    bool m_bImageCentered = false;
    std::unique_ptr<CButtonAnimator> m_pAnimator;
    CFadeTimer m_fadeTimer{this};
    wxBitmap m_disabledImage;
    wxBitmap m_normalImage;
    wxBitmap m_hoverImage;
    wxBitmap m_pressedImage;
    wxPoint m_textTop{0, 0};
    int m_nTextHeight = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
