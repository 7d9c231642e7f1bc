// Showing one 1280x720 picture of the engine on the player's render window:
// the copy into the window's bitmap and its drawing. Needs a display (run it
// under xvfb-run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "editor/media/DadirEzudivPanel.h"

namespace {

void BM_ShowFrame(benchmark::State& state) {
    static char name[] = "show-bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        state.SkipWithError("no display");
        return;
    }
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "show", wxPoint(0, 0), wxSize(1280, 720));
        reelforge::IPreview* none = nullptr;
        auto* window = new mpl::CWXDadirEzudivPanel::CInternalPreviewPanel(frame, &none);
        window->SetSize(0, 0, 1280, 720);
        frame->Show();
        std::vector<uint8_t> pixels(1280 * 720 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        for (auto _ : state) window->show(pixels.data(), 1280 * 4, 1280, 720, 0);
        state.SetItemsProcessed(state.iterations());
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
}
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
