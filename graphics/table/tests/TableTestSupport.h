// Shared by the table tests: a table's XML as text, and a script run inside
// the modal run of the in-place text dialog.
#pragma once

#include <functional>
#include <string>

#include <wx/mstream.h>
#include <wx/timer.h>
#include <wx/xml/xml.h>

#include "graphics/ResourceStores.h"
#include "graphics/SimpleElements.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/tests/DocumentXml.h"

namespace tabletest {

inline std::string tableXml(const graphics::CGraphicTable& table) {
    return vltest::xmlText("table",
                           [&](wxXmlNode* root, graphics::CBase64Resources* store) { table.writeXml(root, store); });
}

// Runs the script once inside the modal run of the next text dialog that opens.
class CEditorScript : public wxTimer {
public:
    explicit CEditorScript(std::function<void(graphics::components::CEditTextDialog*)> script)
        : m_script(std::move(script)) {
        Start(20);
    }
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<graphics::components::CEditTextDialog*>(window);
            if (!dialog || !dialog->isModal() || !dialog->IsShown()) continue;
            Stop();
            ++runs;
            m_script(dialog);
            return;
        }
    }
    int runs = 0;

private:
    std::function<void(graphics::components::CEditTextDialog*)> m_script;
};

}  // namespace tabletest
