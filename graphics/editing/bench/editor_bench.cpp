// One step of a move drag over a document of 200 elements: the controller
// moves the selection, the handles follow, and the view paints from the
// drag snapshot. Runs on an Xvfb of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "base/tests/XvfbServer.h"
#include "graphics/GraphicContainer.h"
#include "graphics/SimpleElements.h"
#include "graphics/editing/DragMoveController.h"
#include "graphics/editing/Editor.h"

namespace {

using namespace graphics;
using namespace graphics::components;

// Times one pointer step of a running drag, painted into a memory bitmap. The untimed setup builds
// a window and its document, selects one box and starts the drag; each timed pass moves the
// pointer, updates the handles if the controller asks for it, and paints. Google Benchmark may
// call the function several times, so each call creates and destroys its own frame. The main
// function brings up the display and the toolkit before any of this runs.
void BM_EditorDragStep(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 620));
    auto* editor = new CEditor(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
    frame->Show();
    const peru::P<CGraphicDocument> document = newGraphicDocument();
    document->setContentBox(CRect2D(0, 0, 400, 300));
    peru::P<CGraphicElement> dragged;
    // The boxes fill the page in 20 columns and 10 rows; number 105 is column 5, row 5, at (100,
    // 150).
    for (int i = 0; i < 200; ++i) {
        const wxColour colour((i * 37) % 256, (i * 91) % 256, (i * 53) % 256);
        auto box = peru::makeObject<CGraphicRectangle>(CRect2D((i % 20) * 20, (i / 20) * 30, 15, 20), wxPen(colour),
                                                       wxBrush(colour));
        box->setFlags(kGraphicFlagNew | kGraphicFlagSelectable);
        document->add(box.get());
        if (i == 105) dragged = box;
    }
    editor->setContainer(document.get());
    editor->updateTransform();
    editor->selectElement(dragged.get(), true);
    const CVector2D centre = editor->documentToDevice(dragged->getCenter());
    const int x = int(centre.x), y = int(centre.y);
    const auto controller =
        peru::makeObject<CDragMoveController>(editor->getHandle(4).get(), editor->buildDragInfos().get(), x, y,
                                              editor->getTransform());
    editor->startDrag(controller.get(), x, y);
    wxBitmap target(800, 600, 24);
    wxMemoryDC dc(target);
    editor->paintTo(dc);
    int step = 0;
    for (auto _ : state) {
        // Runs 1 to 39, then 0, so the pointer stays within 39 x 19 pixels of the press.
        step = (step + 1) % 40;
        if (controller->dragTo(x + step, y + step / 2, editor->getTransform())) editor->updateHandles();
        editor->paintTo(dc);
    }
    dc.SelectObject(wxNullBitmap);
    editor->endDrag(true);
    frame->Destroy();
    // Destroy only queues the frame; with no event loop running, this idle pass deletes it.
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_EditorDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vltest::CXvfbServer server;
    if (!server.start("1024x768x24")) return 1;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    static char name[] = "bench";
    // The toolkit gets its own arguments, leaving the command line to the benchmark library.
    static char* toolkitArgv[] = {name, nullptr};
    int toolkitArgc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The toolkit closes its display connection while the server still runs.
    wxEntryCleanup();
    server.stop();
    return 0;
}
