// Modal frames from a resource file written by the test, loaded through a
// resource object of the test's own with the handler added before the stock
// ones.
#include <gtest/gtest.h>

#include <memory>

#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "graphics/controls/tests/ComponentsTestSupport.h"

using graphics::components::CModalFrame;
using graphics::components::CModalFrameXmlHandler;

namespace {

// "modal" leaves the style out and "styled" sets its own, to test the default style; "plain" has
// no subclass and "lower" differs from CModalFrame only in case, to test which nodes the handler
// takes.
const char* const kResources = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxFrame" name="modal" subclass="CModalFrame">
    <title>Modal title</title>
    <size>300,200</size>
    <object class="wxButton" name="wxID_OK"><label>OK</label></object>
  </object>
  <object class="wxFrame" name="styled" subclass="CModalFrame">
    <title>Styled</title>
    <style>wxCAPTION|wxRESIZE_BORDER|wxSTAY_ON_TOP</style>
  </object>
  <object class="wxFrame" name="plain">
    <title>Plain</title>
  </object>
  <object class="wxFrame" name="lower" subclass="cmodalframe">
    <title>Lower</title>
  </object>
</resource>
)";

// Limits style comparisons to the bits of a frame's decoration, so that others, such as
// wxTAB_TRAVERSAL, do not disturb them.
constexpr long kFrameStyleBits = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxMINIMIZE_BOX |
                                 wxMAXIMIZE_BOX | wxSTAY_ON_TOP;

class ModalFrameXrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        vltest::writeFile(m_folder / "frames.xrc", kResources);
        m_resources = std::make_unique<wxXmlResource>(wxXRC_USE_LOCALE);
        // The resource object takes ownership in AddHandler, so m_handler is valid only as long as
        // m_resources. It goes in before InitAllHandlers because handlers are asked in order and
        // the stock frame handler also takes nodes of class wxFrame.
        m_handler = new CModalFrameXmlHandler();
        m_resources->AddHandler(m_handler);
        m_resources->InitAllHandlers();
        ASSERT_TRUE(m_resources->Load(wxString::FromUTF8((m_folder / "frames.xrc").c_str())));
        // A second, plain parse of the same file gives the tests raw nodes to pass to CanHandle.
        ASSERT_TRUE(m_document.Load(wxString::FromUTF8((m_folder / "frames.xrc").c_str())));
    }
    void TearDown() override { vltest::pumpEvents(20); }

    // Looks only at the root's direct children and returns null for an unknown name, so callers
    // must ask for names that are in kResources.
    wxXmlNode* node(const wxString& name) {
        for (wxXmlNode* child = m_document.GetRoot()->GetChildren(); child; child = child->GetNext()) {
            if (child->GetAttribute("name") == name) return child;
        }
        return nullptr;
    }

    vltest::CTempFolder m_folder;
    std::unique_ptr<wxXmlResource> m_resources;
    CModalFrameXmlHandler* m_handler = nullptr;
    wxXmlDocument m_document;
};

TEST_F(ModalFrameXrcTest, AFrameMarkedAsModalLoadsWithItsTitleAndClientSize) {
    // Default construction makes no window yet; LoadFrame creates it through the handler and fills
    // this object.
    auto* frame = new CModalFrame();
    ASSERT_TRUE(m_resources->LoadFrame(frame, nullptr, "modal"));
    EXPECT_EQ(frame->GetTitle(), "Modal title");
    EXPECT_EQ(frame->GetClientSize(), wxSize(300, 200));
    EXPECT_NE(wxWindow::FindWindowById(wxID_OK, frame), nullptr);
    // Made by the modal frame's own creation.
    EXPECT_EQ(frame->GetExtraStyle() & 0x40008, 0x40008);
    EXPECT_TRUE(frame->HasFlag(wxTAB_TRAVERSAL));
    EXPECT_FALSE(frame->IsShown());
    frame->Destroy();
}

TEST_F(ModalFrameXrcTest, WithoutAStyleTheFrameGetsTheDialogStyle) {
    auto* frame = new CModalFrame();
    ASSERT_TRUE(m_resources->LoadFrame(frame, nullptr, "modal"));
    // 0x20001800 is wxCAPTION (0x20000000) with wxCLOSE_BOX (0x1000) and wxSYSTEM_MENU (0x800), so
    // the resize border and the minimise and maximise boxes are absent.
    EXPECT_EQ(frame->GetWindowStyleFlag() & kFrameStyleBits, 0x20001800);
    frame->Destroy();

    auto* styled = new CModalFrame();
    ASSERT_TRUE(m_resources->LoadFrame(styled, nullptr, "styled"));
    EXPECT_EQ(styled->GetWindowStyleFlag() & kFrameStyleBits, wxCAPTION | wxRESIZE_BORDER | wxSTAY_ON_TOP);
    styled->Destroy();
}

TEST_F(ModalFrameXrcTest, WithoutAnInstanceTheHandlerMakesAModalFrame) {
    wxObject* made = m_resources->LoadObject(nullptr, "modal", "wxFrame");
    // Null if the object were only a stock wxFrame.
    auto* frame = wxDynamicCast(made, CModalFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Modal title");
    frame->Destroy();
}

TEST_F(ModalFrameXrcTest, OnlyTheExactSubclassIsTaken) {
    EXPECT_TRUE(m_handler->CanHandle(node("modal")));
    EXPECT_FALSE(m_handler->CanHandle(node("plain")));
    EXPECT_FALSE(m_handler->CanHandle(node("lower")));

    // Those two go to the stock frame handler, with the frame's own default style.
    for (const char* name : {"plain", "lower"}) {
        SCOPED_TRACE(name);
        // A CModalFrame is passed in here too, so the differences checked below come from the
        // handler that created the window, not from the object's class.
        auto* frame = new CModalFrame();
        ASSERT_TRUE(m_resources->LoadFrame(frame, nullptr, name));
        EXPECT_EQ(frame->GetWindowStyleFlag() & kFrameStyleBits, wxDEFAULT_FRAME_STYLE & kFrameStyleBits);
        EXPECT_EQ(frame->GetExtraStyle() & 0x40000, 0);
        frame->Destroy();
    }
}

TEST_F(ModalFrameXrcTest, TheHandlerIsKnownByItsClassName) {
    // Lookup by name finds only classes registered with the toolkit's run-time class information.
    wxClassInfo* info = wxClassInfo::FindClass("CModalFrameXmlHandler");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxXmlResourceHandler)));
    std::unique_ptr<wxObject> made(info->CreateObject());
    EXPECT_NE(dynamic_cast<CModalFrameXmlHandler*>(made.get()), nullptr);
}

}  // namespace
