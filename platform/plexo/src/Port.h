// Ports and connectors. A connection joins an output port to an input port; each side has
// its own connector (user data, disconnect and work functions) and both share the queue
// in which packets for the input side pile up.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plexo.h"
#include "List.h"
#include "Table.h"

namespace plexo {

class Node;
class Connector;

using GraphMutex = std::shared_ptr<std::recursive_mutex>;

class Port final : public Object {
public:
    Port(Context* c, GraphMutex mx, Node* node, PlexoID id, std::string name, bool output);

    std::recursive_mutex& mutex() const { return *m_mx; }
    PlexoID id() const { return m_id; }
    const std::string& name() const { return m_name; }
    bool output() const { return m_output; }
    Node* node() const { return m_node; } // null once the graph let it go

    // All of the following are called with the graph mutex held.
    Ref<Object> description() const { return m_description; }
    void setDescription(Ref<Object> d);
    int minConnections = 0;
    int maxConnections = 1;
    PlexoPortConnectFunc onConnect = nullptr;
    PlexoPortDestroyFunc destroyFunc = nullptr;
    void* userData = nullptr;
    std::vector<Ref<Connector>> connectors;

    void teardown(); // destroy callback once, then detach from the node

private:
    GraphMutex m_mx;
    Node* m_node;
    PlexoID m_id;
    std::string m_name;
    bool m_output;
    Ref<Object> m_description;
    bool m_tornDown = false;
};

class Connector final : public Object {
public:
    Connector(Context* c, GraphMutex mx, Port* port, Ref<List> queue, PlexoID connection);

    std::recursive_mutex& mutex() const { return *m_mx; }
    Port* port() const { return m_port; }
    Connector* peer() const { return m_peer; }
    void setPeer(Connector* p) { m_peer = p; }
    Ref<List> queue() const { return m_queue; }
    PlexoID connectionId() const { return m_connection; }

    void* userData = nullptr;
    PlexoConnectorDisconnectFunc disconnectFunc = nullptr;
    PlexoConnectorWorkFunc workFunc = nullptr;

    // Calls the disconnect function once and cuts the connector loose.
    void disconnect();
    void detach();

private:
    GraphMutex m_mx;
    Port* m_port;
    Connector* m_peer = nullptr;
    Ref<List> m_queue;
    PlexoID m_connection;
    bool m_disconnected = false;
};

// All alternatives of a description: a table, or the tables of a list; empty for none.
std::vector<Ref<Table>> descriptionAlternatives(const Ref<Object>& description);
// True when some alternative of each side agrees on every key both name.
bool descriptionsMatch(const Ref<Object>& a, const Ref<Object>& b);
// True when two tables agree on every scalar key both name.
bool tablesAgree(const Table& a, const Table& b);

} // namespace plexo
