// Every resource of the editor's resource file loads, and every named
// control in it is found with its class: a name the program looks up and
// the file lacks would otherwise be a null pointer at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/ScreenSupport.h"
#include "editor/frame/tests/DialogsFixture.h"

namespace {

// One window element of the XML. className is the subclass where the element names one, since that
// is the class the loaded object must turn out to have.
struct SNamedControl {
    std::string name;
    std::string className;
};

struct SResource {
    std::string name;
    std::string className;
    std::vector<SNamedControl> controls;
};

// Sizers, spacers and tools are no windows.
bool isWindowClass(const wxString& className) {
    // "sizeritem" and "spacer" need their own tests because EndsWith compares case and whole
    // endings: it catches wxBoxSizer but not these two.
    return className != "sizeritem" && className != "spacer" && !className.EndsWith("Sizer") &&
           className != "tool" && className != "separator";
}

// Walks the tree depth first and appends to out, so nested controls end up in one flat list, a
// parent before its children.
void collect(const wxXmlNode* node, std::vector<SNamedControl>& out) {
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "object") continue;
        const wxString className = child->GetAttribute("subclass", child->GetAttribute("class"));
        const wxString name = child->GetAttribute("name");
        if (!name.empty() && isWindowClass(className))
            out.push_back({name.ToStdString(), className.ToStdString()});
        // The descent also goes through objects that were not recorded: a sizer is no window but
        // holds controls.
        collect(child, out);
    }
}

std::vector<SResource> resources() {
    wxXmlDocument document;
    EXPECT_TRUE(document.Load(wxString::FromUTF8(dialogtest::kData + "skins/default/med.xrc")));
    std::vector<SResource> out;
    // EXPECT_TRUE records the failure and goes on, so a document that did not load has to be left
    // here before its root is used.
    if (!document.IsOk()) return out;
    for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != "object") continue;
        SResource resource{node->GetAttribute("name").ToStdString(), node->GetAttribute("class").ToStdString(), {}};
        collect(node, resource.controls);
        out.push_back(resource);
    }
    return out;
}

class CResourceTest : public dialogtest::CDialogTest {};

TEST_F(CResourceTest, EveryResourceLoadsWithEveryNamedControlOfItsClass) {
    const std::vector<SResource> all = resources();
    // Without a lower bound an empty list would let the loop below pass having checked nothing.
    ASSERT_GE(all.size(), 20u);
    for (const char* needed : {"med.RivazAdozezFrame", "med.RivazAdozezPanel", "med.RivazAdozezFooterPanel"}) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const SResource& r) { return r.name == needed; }))
            << needed;
    }
    for (const SResource& resource : all) {
        SCOPED_TRACE(resource.name);
        // Stays null for a class other than the three handled below, so a resource of a new kind
        // fails the test instead of being skipped.
        wxWindow* window = nullptr;
        wxXmlResource& xrc = *wxXmlResource::Get();
        if (resource.className == "wxDialog") window = xrc.LoadDialog(m_pParent, resource.name);
        else if (resource.className == "wxFrame") window = xrc.LoadFrame(m_pParent, resource.name);
        else if (resource.className == "wxPanel") window = xrc.LoadPanel(m_pParent, resource.name);
        ASSERT_NE(window, nullptr) << resource.className;
        for (const SNamedControl& control : resource.controls) {
            wxWindow* found = window->FindWindow(wxXmlResource::GetXRCID(control.name));
            ASSERT_NE(found, nullptr) << control.name;
            // The lookup goes by name through wxWidgets' run-time class table; a class missing
            // from that table gives null.
            const wxClassInfo* info = wxClassInfo::FindClass(control.className);
            ASSERT_NE(info, nullptr) << control.className;
            EXPECT_TRUE(found->IsKindOf(info)) << control.name << " is " << found->GetClassInfo()->GetClassName();
        }
        window->Destroy();
        // Destroy may only queue a top-level window for deletion, so events are run before the
        // next resource loads.
        vltest::pumpEvents(10);
    }
}

// The buttons named by number keep that number as their id.
TEST_F(CResourceTest, NumberedControlsKeepTheirNumbersAsIds) {
    // A name that is itself a number becomes that number as id, which lets code look up a button
    // with FindWindow(6206).
    for (int id = 6205; id <= 6210; ++id) EXPECT_EQ(wxXmlResource::GetXRCID(std::to_string(id)), id);
}

}  // namespace
