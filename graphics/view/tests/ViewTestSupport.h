// Shared by the view tests: a view that counts its repaints and element
// entries, a borderless frame that holds it at a known place, documents
// with a content box, and pixels of the view painted into a memory bitmap.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/GraphicContainer.h"
#include "graphics/SimpleElements.h"
#include "graphics/SkinManager.h"
#include "graphics/view/View.h"

namespace vltest {

class CTestView : public graphics::components::CView {
public:
    using CView::CView;

    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        ++refreshes;
        CView::Refresh(eraseBackground, rect);
    }
    void onElementEnter(wxMouseEvent& event, graphics::CGraphicBase* hit) override {
        enters.push_back(hit);
        CView::onElementEnter(event, hit);
    }
    void onElementMouseDown(wxMouseEvent& event, graphics::CGraphicBase* hit) override {
        downs.push_back(hit);
        CView::onElementMouseDown(event, hit);
    }
    void onElementDoubleClicked(wxMouseEvent& event, graphics::CGraphicBase* hit) override {
        doubleClicks.push_back(hit);
        CView::onElementDoubleClicked(event, hit);
    }
    void updateTransform() override {
        if (failTransform) throw std::runtime_error("the transform broke");
        CView::updateTransform();
    }

    int refreshes = 0;
    std::vector<graphics::CGraphicBase*> enters;
    std::vector<graphics::CGraphicBase*> downs;
    std::vector<graphics::CGraphicBase*> doubleClicks;
    bool failTransform = false;
};

// A borderless frame at a known place with the view at its top left corner; a second child
// keeps the frame from stretching the view.
struct SViewPlace {
    explicit SViewPlace(long style = 0, const wxSize& size = wxSize(400, 300)) {
        frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(40, 40), wxSize(600, 450), wxBORDER_NONE);
        view = new CTestView(frame, wxID_ANY, wxPoint(0, 0), size, style);
        new wxWindow(frame, wxID_ANY, wxPoint(599, 449), wxSize(1, 1));
        frame->Show();
        pumpEventsUntil([&] { return view->IsShownOnScreen() && view->GetClientSize() == size; });
    }
    ~SViewPlace() {
        frame->Destroy();
        pumpEvents(30);
    }
    SViewPlace(const SViewPlace&) = delete;
    SViewPlace& operator=(const SViewPlace&) = delete;

    wxFrame* frame;
    CTestView* view;
};

inline peru::P<graphics::CGraphicDocument> documentWithBox(const graphics::CRect2D& box) {
    peru::P<graphics::CGraphicDocument> document = graphics::newGraphicDocument();
    document->setContentBox(box);
    return document;
}

inline peru::P<graphics::CGraphicRectangle> addRectangle(graphics::CGraphicContainer& container,
                                                         const graphics::CRect2D& box,
                                                         const wxColour& colour = *wxBLUE) {
    auto rectangle = peru::makeObject<graphics::CGraphicRectangle>(box, wxPen(colour), wxBrush(colour));
    // Plain shapes are not pickable of their own; these stand for elements that are.
    rectangle->setFlags(graphics::kGraphicFlagNew | graphics::kGraphicFlagSelectable);
    container.add(rectangle.get());
    return rectangle;
}

// The view as paintTo draws it, into a memory bitmap of the client size.
inline wxImage paintedView(graphics::components::CView& view) {
    const wxSize size = view.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        view.paintTo(dc);
        dc.SelectObject(wxNullBitmap);
    }
    return bitmap.ConvertToImage();
}

inline wxColour pixel(const wxImage& image, int x, int y) { return pixelAt(image, x, y); }

inline bool colourNear(const wxColour& a, const wxColour& b, int tolerance) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs(const wxImage& image, int x, int y, const wxColour& expected,
                                          int tolerance = 0) {
    const wxColour shown = pixelAt(image, x, y);
    if (colourNear(shown, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                         << shown.GetAsString(wxC2S_CSS_SYNTAX) << ", expected "
                                         << expected.GetAsString(wxC2S_CSS_SYNTAX);
}

// The colour over the background at that alpha, as Cairo blends it.
inline wxColour blend(const wxColour& over, const wxColour& under, int alpha) {
    auto channel = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return wxColour(channel(over.Red(), under.Red()), channel(over.Green(), under.Green()),
                    channel(over.Blue(), under.Blue()));
}

inline void useShippedSkin() {
    graphics::CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
}

}  // namespace vltest
