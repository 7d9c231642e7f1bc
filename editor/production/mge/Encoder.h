// Encoders that own built graphs and work them to the end on the caller's
// thread, and the progress listener the status nodes report to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <plexo.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/mge/ReelforgeHandler.h"

namespace mge {

class IGraphWorkListener {
public:
    // Before every work step; the encoder is handed over as peru::IBase.
    virtual void onGraphWork(peru::IBase* encoder) = 0;

protected:
    ~IGraphWorkListener() = default;
};

class IEncoder : public virtual peru::IBase {
public:
    // True when every graph finished; false at the first failed step.
    virtual bool work(IGraphWorkListener* listener) = 0;
};

class IEncodeProcessListener : public virtual peru::IBase {
public:
    virtual void onProgressTimestamp(PlexoNode* node, double seconds) = 0;
    // line: the first pixel row; lineDelta: signed bytes from one row to the next.
    virtual void onPicture(int32_t width, int32_t height, const uint8_t* line, int32_t lineDelta) = 0;
    virtual bool isAborted() = 0;
};

class CFfmpegEncoder : public virtual IEncoder, public peru::CObject {
public:
    CFfmpegEncoder() = default;
    ~CFfmpegEncoder() override;
    CFfmpegEncoder(const CFfmpegEncoder&) = delete;
    CFfmpegEncoder& operator=(const CFfmpegEncoder&) = delete;

    // Takes a reference of its own, and the engine's nodes in the graph: they
    // go as soon as the graph is worked, so that a first pass's decoded pictures
    // and frames read ahead are not held through the second. engine keeps the
    // library the nodes came from.
    void addGraph(PlexoGraph* graph, std::vector<CReelforgeNodeHolder> engineNodes = {},
                  peru::P<peru::IBase> engine = nullptr);
    bool work(IGraphWorkListener* listener) override;
    size_t getGraphCount() const { return m_graphs.size(); }
    // Borrowed; the graphs in the order they are worked.
    PlexoGraph* getGraph(size_t index) const { return m_graphs.at(index).graph; }
    size_t getEngineNodeCount(size_t index) const { return m_graphs.at(index).engineNodes.size(); }
    // The text of the engine error a node of the failed graph left; empty when none did.
    const std::string& getEngineError() const { return m_sEngineError; }

private:
    struct SGraph {
        PlexoGraph* graph = nullptr;
        std::vector<CReelforgeNodeHolder> engineNodes;
        peru::P<peru::IBase> engine;
    };
    static void release(SGraph& graph);

    std::vector<SGraph> m_graphs;
    std::string m_sEngineError;
};

class CWmfEncoder : public peru::CObject, public virtual IEncoder {
public:
    // Takes over the caller's reference.
    explicit CWmfEncoder(PlexoGraph* graph) : m_pGraph(graph) {}
    ~CWmfEncoder() override;
    CWmfEncoder(const CWmfEncoder&) = delete;
    CWmfEncoder& operator=(const CWmfEncoder&) = delete;

    bool work(IGraphWorkListener* listener) override;
    PlexoGraph* getGraph() const { return m_pGraph; }
    const std::string& getEngineError() const { return m_sEngineError; }

private:
    PlexoGraph* m_pGraph;
    std::string m_sEngineError;
};

// Works one graph until it is finished for now; false at the first failed step, with
// the text of the engine error a node left in the graph's status table, if any, in
// engineError.
bool workGraph(PlexoGraph* graph, IGraphWorkListener* listener, peru::IBase* encoder,
               std::string* engineError = nullptr);

}  // namespace mge
