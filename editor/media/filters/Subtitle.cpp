// A subtitle: the graphic document of its "plugindata" (base64 of a document
// whose root is "graphicdocument"), its content box rendered onto the frame
// with alpha. The document is rendered once, when it arrives, on the thread
// that loads the job; every frame shows that picture.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/thread.h>
#include <wx/xml/xml.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "graphics/GraphicContainer.h"
#include "graphics/Painting.h"
#include "graphics/ResourceStores.h"
#include "graphics/SkinManager.h"
#include "editor/media/filters/FilterBase.h"

namespace filters {

namespace {

const char* const kNeedsDisplay = "the subtitle filter needs a display";

void endToolkit() {
    if (::gettid() == ::getpid()) wxEntryCleanup();
}

// In the editor wx runs already; a process without it (the harness) gets
// wx's GUI started here, once, on the thread that loads the job.
bool ensureToolkit(bool& startedHere) {
    static std::mutex lock;
    static int state = 0;  // 0 not tried, 1 running, 2 failed
    static bool started = false;
    std::lock_guard<std::mutex> guard(lock);
    if (state == 0) {
        if (wxTheApp) {
            state = 1;
        } else {
            wxApp::SetInstance(new wxApp);
            static int argc = 1;
            static char name[] = "subtitle";
            static char* argv[] = {name, nullptr};
            if (wxEntryStart(argc, argv)) {
                state = 1;
                started = true;
                wxInitAllImageHandlers();
                // Ended with the process, on the thread that started it, so what the
                // toolkit holds is given back rather than left behind.
                std::atexit(endToolkit);
            } else {
                state = 2;
            }
        }
    }
    startedHere = started;
    return state == 1;
}

}  // namespace

class CSubtitle : public CFilter {
public:
    int inputCount() const override { return 0; }

    bool setParam(const std::string& name, const std::string& value) override {
        if (!CFilter::setParam(name, value)) return false;
        if (name == "plugindata") return renderDocument(value);
        return true;
    }

    bool render(double) override {
        if (m_picture.size() != frame().size()) {
            // Nothing arrived: a clear frame.
            std::fill(frame().begin(), frame().end(), 0u);
            return true;
        }
        std::copy(m_picture.begin(), m_picture.end(), frame().begin());
        return true;
    }

private:
    bool renderDocument(const std::string& base64) {
        // wx may only be touched from its main thread; before it runs, the
        // thread that starts it becomes that thread.
        // Without wx running, only the process's first thread may start it.
        if (wxTheApp ? !wxThread::IsMain() : ::gettid() != ::getpid()) {
            fail("the subtitle filter must be loaded on the toolkit's thread");
            return false;
        }
        bool startedHere = false;
        if (!ensureToolkit(startedHere)) {
            fail(kNeedsDisplay);
            return false;
        }
        if (!wxThread::IsMain()) {
            fail("the subtitle filter must be loaded on the toolkit's thread");
            return false;
        }
        if (width() <= 0 || height() <= 0) {
            fail("no frame size before the subtitle");
            return false;
        }
        wxLogNull quiet;
        std::vector<unsigned char> bytes;
        if (!graphics::decodeResourceBase64(wxString::FromUTF8(base64), bytes) || bytes.empty()) {
            fail("the subtitle is not base64");
            return false;
        }
        wxMemoryInputStream input(bytes.data(), bytes.size());
        wxXmlDocument document;
        if (!document.Load(input) || !document.GetRoot() || document.GetRoot()->GetName() != "graphicdocument") {
            fail("the subtitle is not a graphic document");
            return false;
        }
        setArtFolder();
        peru::P<graphics::CBase64Resources> store = peru::makeObject<graphics::CBase64Resources>();
        graphics::CGraphicDocument content;
        content.readXml(document.GetRoot(), store.get());
        const graphics::CRect2D box = content.getContentBox();
        // Drawn at the shape the frame is shown at, centred as the picture is,
        // then squeezed into the frame's pixels, which need not be square.
        const double aspect = pixelAspect();
        const graphics::CVector2D shown(aspect > 1.0 ? std::round(width() * aspect) : width(),
                                        aspect < 1.0 ? std::round(height() / aspect) : height());
        std::unique_ptr<wxBitmap> bitmap(graphics::renderContainerToBitmap(&content, nullptr, shown, box, true));
        if (!bitmap || !bitmap->IsOk()) {
            fail("the subtitle could not be rendered");
            return false;
        }
        wxImage image = bitmap->ConvertToImage();
        if (image.GetWidth() != width() || image.GetHeight() != height())
            image.Rescale(width(), height(), wxIMAGE_QUALITY_BILINEAR);
        m_picture.assign(size_t(width()) * size_t(height()), 0u);
        const unsigned char* rgb = image.GetData();
        const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
        for (size_t i = 0; i < m_picture.size(); ++i)
            m_picture[i] = pack(rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], alpha ? alpha[i] : 255);
        return true;
    }

    // The frame's pixel aspect as the engine names it; square when it does not.
    double pixelAspect() const {
        const int x = std::atoi(param("pixelaspectx").c_str()), y = std::atoi(param("pixelaspecty").c_str());
        return x > 0 && y > 0 ? double(x) / y : 1.0;
    }

    // The graphic documents' skin pictures: "graphics" beside the skin folder
    // the job names, else that folder itself.
    void setArtFolder() {
        const std::string skin = param("skinpath");
        if (skin.empty()) return;
        wxFileName folder = wxFileName::DirName(wxString::FromUTF8(skin));
        wxFileName graphicsFolder = folder;
        if (graphicsFolder.GetDirCount() > 0) graphicsFolder.RemoveLastDir();
        graphicsFolder.AppendDir("graphics");
        graphics::CSkinManager::getInstance()->setArtDirectory(graphicsFolder.DirExists() ? graphicsFolder : folder);
    }

    std::vector<uint32_t> m_picture;
};

CFilter* makeFilter() { return new CSubtitle; }

}  // namespace filters
