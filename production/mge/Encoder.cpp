/*
 * Drives encoder graphs step by step until the graph library reports them finished for now or a
 * step fails. One encoder works a list of graphs in order, the other a single graph. Both go
 * through workGraph, which calls the listener before each step.
 */
#include "production/mge/Encoder.h"

#include <utility>

namespace mge {

bool workGraph(PlexoGraph* graph, IGraphWorkListener* listener, peru::IBase* encoder) {
    while (!plexo_graphGetFinishedForNow(graph)) {
        if (listener) listener->onGraphWork(encoder);
        if (!plexo_graphWork(graph)) return false;
    }
    return true;
}

CFfmpegEncoder::~CFfmpegEncoder() {
    for (SGraph& graph : m_graphs) release(graph);
}

// A second call finds a null pointer and releases nothing again; the error path of work relies on
// this.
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
    // The list leaves the member before the walk, so a graph added by the listener waits for
    // another call instead of growing the vector in use.
    graphs.swap(m_graphs);
    bool finished = true;
    size_t next = 0;
    try {
        for (; next < graphs.size() && finished; ++next) {
            finished = workGraph(graphs[next].graph, listener, static_cast<IEncoder*>(this));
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
    return workGraph(m_pGraph, listener, static_cast<IEncoder*>(this));
}

}  // namespace mge
