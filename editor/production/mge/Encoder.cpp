#include "editor/production/mge/Encoder.h"

#include "engine/api/ReelforgeError.h"

#include <string>
#include <utility>

namespace mge {

namespace {

// A failing engine node leaves its error in its graph's status table: its text says what
// went wrong (a picture that cannot be read, and which) where the framework's log only
// names the node.
std::string engineErrorOf(PlexoGraph* graph) {
    PlexoTable* status = plexo_graphGetStatusTable(graph);
    if (!status) return std::string();
    const char* what = plexo_tableGetString(status, reelforge::kErrorTableWhatKey, nullptr);
    std::string text = what ? what : "";
    plexo_release(status);
    return text;
}

}  // namespace

bool workGraph(PlexoGraph* graph, IGraphWorkListener* listener, peru::IBase* encoder, std::string* engineError) {
    while (!plexo_graphGetFinishedForNow(graph)) {
        if (listener) listener->onGraphWork(encoder);
        if (!plexo_graphWork(graph)) {
            if (engineError) *engineError = engineErrorOf(graph);
            return false;
        }
    }
    return true;
}

CFfmpegEncoder::~CFfmpegEncoder() {
    for (SGraph& graph : m_graphs) release(graph);
}

void CFfmpegEncoder::release(SGraph& graph) {
    if (PlexoGraph* built = std::exchange(graph.graph, nullptr)) plexo_release(built);
    graph.engineNodes.clear();
    graph.engine = nullptr;
}

void CFfmpegEncoder::addGraph(PlexoGraph* graph, std::vector<CReelforgeNodeHolder> engineNodes,
                              peru::P<peru::IBase> engine) {
    plexo_addRef(graph);
    m_graphs.push_back(SGraph{graph, std::move(engineNodes), std::move(engine)});
}

bool CFfmpegEncoder::work(IGraphWorkListener* listener) {
    std::vector<SGraph> graphs;
    graphs.swap(m_graphs);
    bool finished = true;
    size_t next = 0;
    try {
        for (; next < graphs.size() && finished; ++next) {
            finished = workGraph(graphs[next].graph, listener, static_cast<IEncoder*>(this), &m_sEngineError);
            release(graphs[next]);
        }
    } catch (...) {
        // The listener's error goes on to the caller; no graph stays behind.
        for (SGraph& graph : graphs) release(graph);
        throw;
    }
    // The graphs not worked go with the failed one.
    for (; next < graphs.size(); ++next) release(graphs[next]);
    return finished;
}

CWmfEncoder::~CWmfEncoder() {
    if (m_pGraph) plexo_release(m_pGraph);
}

bool CWmfEncoder::work(IGraphWorkListener* listener) {
    return workGraph(m_pGraph, listener, static_cast<IEncoder*>(this), &m_sEngineError);
}

}  // namespace mge
