// Nodes: named members of a graph with ports, a work function called by the graph's work
// step, an optional command function and a finished-for-now flag.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "plexo.h"
#include "Port.h"

namespace plexo {

class Graph;
class Table;

// Node types built into the library implement this instead of the C callbacks.
class NodeBehaviour {
public:
    virtual ~NodeBehaviour() = default;
    virtual bool hasWork() const { return true; }
    virtual bool work(Node&) { return true; }
    // False when the node does not know the command; throw Failure for a specific error.
    virtual bool command(Node&, Table&) { return false; }
    virtual bool connect(Port&, Connector&) { return true; }
    // After both sides accepted the connection.
    virtual void connected(Port&, Connector&) {}
};

class Node final : public Object {
public:
    Node(Context* c, GraphMutex mx, Graph* graph, std::string name);

    std::recursive_mutex& mutex() const { return *m_mx; }
    const GraphMutex& sharedMutex() const { return m_mx; }
    PlexoID id() const { return m_id; }
    const std::string& name() const { return m_name; }
    Graph* graph() const { return m_graph; } // null once the graph let it go

    // Called with the graph mutex held.
    std::string type;   // plug-in name for nodes made by a plug-in
    bool inBox = false; // made "in a box": recorded only, everything runs in-process
    void* userData = nullptr;
    PlexoNodeWorkFunc workFunc = nullptr;
    PlexoNodeCommandFunc commandFunc = nullptr;
    PlexoNodeDestroyFunc destroyFunc = nullptr;
    std::unique_ptr<NodeBehaviour> behaviour;
    std::vector<Ref<Port>> ports;

    Ref<Port> addPort(bool output, const std::string& name);
    Ref<Port> findPort(const std::string& name) const;

    bool finished() const { return m_finished->load(); }
    void setFinished(bool f) { m_finished->store(f); }
    const std::shared_ptr<std::atomic<bool>>& finishedFlag() const { return m_finished; }

    bool hasWork() const { return behaviour ? behaviour->hasWork() : workFunc != nullptr; }
    bool callWork();

    void teardown(); // destroy callbacks once, then detach from the graph

private:
    GraphMutex m_mx;
    Graph* m_graph;
    PlexoID m_id;
    std::string m_name;
    std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
    bool m_tornDown = false;
};

PlexoID newId();

} // namespace plexo
