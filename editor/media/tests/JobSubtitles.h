// What the engine's subtitle filter reads of a job: the texts of every
// subtitle document, for tests of the job writers and of the frame's jobs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicContainer.h"
#include "graphics/GraphicText.h"
#include "graphics/ResourceStores.h"

namespace jobtest {

// The texts of every subtitle document of the job, as the engine's filter
// reads them; UTF-8, so that a failure prints them.
inline std::vector<std::string> subtitleTexts(const wxString& job) {
    std::vector<std::string> texts;
    wxStringInputStream in(job);
    wxXmlDocument document;
    if (job.empty() || !document.Load(in)) return {"unreadable job"};
    std::function<void(const wxXmlNode*)> walk = [&](const wxXmlNode* node) {
        for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
            if (child->GetName() == "passthrough" && child->GetAttribute("name") == "plugindata") {
                std::vector<unsigned char> bytes;
                if (!graphics::decodeResourceBase64(child->GetNodeContent(), bytes) || bytes.empty()) {
                    texts.push_back("not base64");
                    continue;
                }
                wxMemoryInputStream data(bytes.data(), bytes.size());
                wxXmlDocument saved;
                if (!saved.Load(data)) {
                    texts.push_back("not a document");
                    continue;
                }
                auto store = peru::makeObject<graphics::CBase64Resources>();
                auto subtitle = graphics::newGraphicDocument();
                subtitle->readXml(saved.GetRoot(), store.get());
                for (int i = 0; i < subtitle->getCount(); ++i) {
                    if (auto* text = dynamic_cast<graphics::CGraphicText*>(subtitle->getElement(i).get()))
                        texts.push_back(text->getPlainText().utf8_string());
                }
            }
            walk(child);
        }
    };
    walk(document.GetRoot());
    return texts;
}

}  // namespace jobtest
