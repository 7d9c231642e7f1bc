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
    for (PlexoGraph* graph : m_graphs) plexo_release(graph);
}

void CFfmpegEncoder::addGraph(PlexoGraph* graph) {
    plexo_addRef(graph);
    m_graphs.push_back(graph);
}

bool CFfmpegEncoder::work(IGraphWorkListener* listener) {
    std::vector<PlexoGraph*> graphs;
    graphs.swap(m_graphs);
    bool finished = true;
    size_t next = 0;
    try {
        for (; next < graphs.size() && finished; ++next) {
            finished = workGraph(graphs[next], listener, static_cast<IEncoder*>(this));
            plexo_release(std::exchange(graphs[next], nullptr));
        }
    } catch (...) {
        // The listener's error goes on to the caller; no graph stays behind.
        for (PlexoGraph* graph : graphs) plexo_release(graph);
        throw;
    }
    // The graphs not worked go with the failed one.
    for (; next < graphs.size(); ++next) plexo_release(graphs[next]);
    return finished;
}

CWmfEncoder::~CWmfEncoder() {
    if (m_pGraph) plexo_release(m_pGraph);
}

bool CWmfEncoder::work(IGraphWorkListener* listener) {
    return workGraph(m_pGraph, listener, static_cast<IEncoder*>(this));
}

}  // namespace mge
