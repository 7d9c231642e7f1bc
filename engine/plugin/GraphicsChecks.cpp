/*
 * Reports on the hardware and software renderers as XML and decides whether the hardware one is
 * good enough. The report puts a failing adapter's error inside that adapter's element and goes
 * on, while the check answers false and leaves the reason as the last error. Both create their
 * renderer for the current focus window.
 */
#include "engine/plugin/GraphicsChecks.h"

#include "engine/core/Error.h"
#include "engine/core/ForeignErrors.h"
#include "engine/core/RendererFactory.h"
#include "engine/core/Utilities.h"

#include <tinyxml.h>

namespace reelforge {

namespace {

const char* adapterName(int32_t adapter) { return adapter == 0 ? "hardware" : "software"; }

CError noRuntimeError() { return CError(20, 0, static_cast<const char*>(nullptr)); }

std::string videoMemoryElement(m3d::dx9::IFactory& factory) {
    TiXmlElement element("d3d:video-mem");
    element.SetAttribute("xmlns:d3d", m3d::dx9::kReportNamespaceD3D);
    // Narrowed because TinyXML's attribute setter takes an int.
    element.SetAttribute("size", static_cast<int>(factory.getTextureMemory()));
    TiXmlPrinter printer;
    element.Accept(&printer);
    return printer.Str();
}

void appendAdapter(std::string& text, int32_t adapter) {
    text += "<reelforge:adapter id=\"";
    text += adapterName(adapter);
    text += "\">";
    try {
        // The inner try turns renderer errors into code 19, so the outer one can write them and
        // code 20 alike as XML.
        try {
            // Adapter 1 needs no Direct3D 9, so it is tried even where the runtime is missing.
            if (adapter != 1 && !m3d::dx9::isDirect3D9Available()) throw noRuntimeError();
            peru::P<m3d::dx9::IFactory> factory = createRendererFactoryFor(getFocusWindow(), adapter);
            if (factory) {
                text += factory->getGraphicsInfo();
                // Caught separately, or a failed memory query would add an error after valid
                // information.
                try {
                    text += videoMemoryElement(*factory);
                } catch (const m3d::dx9::CError&) {
                    // no device to ask: the element is left out
                }
            }
        } catch (const m3d::dx9::CError& e) {
            throw CError(19, e.getCode(), e.getText().c_str());
        }
    } catch (const CError& e) {
        text += e.getXML();
    } catch (const std::bad_alloc&) {
        // Out of memory ends the whole report.
        throw;
    } catch (...) {
        // a missing renderer library and the like: the element closes at once
    }
    text += "</reelforge:adapter>";
}

}  // namespace

std::string getGraphicsInfo() {
    std::string text = "<reelforge:graphics-info xmlns:reelforge=\"";
    text += kReportNamespaceBase;
    text += "/report/reelforge\" selected-adapter=\"";
    text += getGraphicsAdapterChoice() == 0 ? "hardware" : "software";
    text += "\">";
    appendAdapter(text, 0);
    appendAdapter(text, 1);
    text += "</reelforge:graphics-info>";
    return text;
}

bool checkGraphicsAdapter() {
    try {
        if (!m3d::dx9::isDirect3D9Available()) {
            setLastError(noRuntimeError());
            return false;
        }
        // Tests adapter 0 whatever adapter is selected.
        peru::P<m3d::dx9::IFactory> factory = createRendererFactoryFor(getFocusWindow(), 0);
        if (factory->checkAdapter()) {
            uint32_t vertexVersion = 0, pixelVersion = 0;
            factory->getShaderVersions(&vertexVersion, &pixelVersion);
            // All three must hold; texture memory of exactly 128 fails.
            if (vertexVersion >= 0x200 && pixelVersion >= 0x200 && factory->getTextureMemory() > 128) return true;
        }
        TiXmlDocument report;
        tryParseDocumentText(report, factory->getGraphicsInfo().c_str(), TIXML_DEFAULT_ENCODING);
        // Code 21 carries the adapter's report as its detail.
        setLastError(CError(21, 0, report.RootElement()));
    } catch (...) {
        setLastError(toEngineError(std::current_exception(), true));
    }
    return false;
}

}  // namespace reelforge
