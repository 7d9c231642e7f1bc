// Graphs: nodes, connections between their ports, the work step and node commands.
#pragma once

#include <string>
#include <vector>

#include "Node.h"
#include "Table.h"

namespace plexo {

class Graph final : public Object {
public:
    Graph(Context* c, int flags);
    ~Graph() override;

    std::recursive_mutex& mutex() const { return *m_mx; }
    int flags() const { return m_flags; }
    Ref<Table> statusTable() const { return m_status; }

    Ref<Node> addNode(const std::string& name);
    Ref<Node> node(PlexoID id) const;
    Ref<Port> port(PlexoID id) const;
    PlexoID findNode(const std::string& name) const;
    std::vector<Ref<Node>> nodes() const;

    // Makes a node of a plug-in type of the graph's context.
    PlexoID createNode(const std::string& type, bool inBox);
    Ref<Node> addStaticCommandNode(const std::string& command, const Table& params, const std::string& nodeName);
    // Takes a node out again (one that could not be built whole): its connections go, its
    // destroy functions run.
    void removeNode(Node& n);

    PlexoID connect(PlexoID a, PlexoID b);
    void disconnect(PlexoID connection);

    // One step: each node that is not finished for now works once. Throws Failure.
    void work();
    bool finishedForNow() const;
    void doNodeCommand(PlexoID node, Table& command);

    std::string toXml() const;

private:
    struct Connection {
        PlexoID id;
        Ref<Connector> out;
        Ref<Connector> in;
    };
    void removeConnection(size_t index);
    void teardown();

    GraphMutex m_mx;
    int m_flags;
    Ref<Table> m_status;
    std::vector<Ref<Node>> m_nodes;
    std::vector<Connection> m_connections;
    bool m_tornDown = false;
};

// The description an output port should produce: the input port it feeds, with whatever
// that node's own outputs want added for keys it does not fix itself.
Ref<Table> wantedDescription(Port& port);

} // namespace plexo
