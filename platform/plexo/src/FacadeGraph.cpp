// C functions: graphs, nodes, ports and connectors.
#include "Facade.h"
#include "Graph.h"

using namespace plexo;
using namespace plexo::facade;

namespace {

// Graph objects are guarded by their graph's mutex; take it for the whole call.
template <class T> struct Locked {
    // Members are built in this order and destroyed in reverse. The lock needs obj to reach the
    // mutex, and on the way out the mutex is given back while obj still holds its reference, so
    // the object cannot go away under a held lock.
    Ref<T> obj;
    // The mutex is recursive, so a thread that already holds it can take it again in a nested call
    // without blocking itself. The lock is also released when an exception leaves the call.
    std::unique_lock<std::recursive_mutex> lock;
    // mutex() is called through obj straight away, so arg must either deliver a live object of
    // kind k or not return at all. T and k have to be matched by hand at each use.
    Locked(const void* h, Kind k) : obj(arg<T>(h, k)), lock(obj->mutex()) {}
    // This allows one-line use on a temporary, as in Locked<Node>(node, Kind::Node)->userData = x.
    // The temporary lives to the end of the full expression, so the assignment or read still
    // happens under the lock.
    T* operator->() const { return obj.get(); }
};

// The port knows its node by a plain pointer that is null once the port has left its graph. Call
// this with the graph's mutex held, so that the pointer cannot be cleared between the test and the
// moment share takes its own reference.
Ref<Node> liveNode(Port& p) {
    Node* n = p.node();
    if (!n)
        fail(PLEXO_ERROR_NOTFOUND, "port \"" + p.name() + "\" is no longer in a graph");
    return Ref<Node>::share(n);
}

} // namespace

extern "C" {

PlexoGraph* plexo_newGraph(PlexoContext* context, int flags) {
    return guarded("plexo_newGraph", static_cast<PlexoGraph*>(nullptr), [&] {
        // The named reference keeps the context alive while the Graph constructor works with the
        // plain pointer from c.get().
        Ref<Context> c = arg<Context>(context, Kind::Context);
        return giveAway<PlexoGraph>(make<Graph>(c.get(), flags));
    });
}

PlexoNode* plexo_graphAddNewNode(PlexoGraph* graph, const char* name) {
    return guarded("plexo_graphAddNewNode", static_cast<PlexoNode*>(nullptr), [&] {
        return giveAway<PlexoNode>(arg<Graph>(graph, Kind::Graph)->addNode(text(name, "node name")));
    });
}

// The unnamed last parameter is accepted but has no effect. The call differs from
// plexo_graphDirectCreateNodeInBox only in passing false to createNode, where the other passes
// true.
PlexoID plexo_graphDirectCreateNode(PlexoGraph* graph, const char* typeName, int) {
    return guarded("plexo_graphDirectCreateNode", PlexoID{0},
                   [&] { return arg<Graph>(graph, Kind::Graph)->createNode(text(typeName, "node type"), false); });
}

PlexoID plexo_graphDirectCreateNodeInBox(PlexoGraph* graph, const char* typeName, int) {
    return guarded("plexo_graphDirectCreateNodeInBox", PlexoID{0},
                   [&] { return arg<Graph>(graph, Kind::Graph)->createNode(text(typeName, "node type"), true); });
}

// The table is optional, and so is outNode. The result is 1 when the node was added and 0 when the
// call failed.
int plexo_graphAddNewStaticCommandNode(PlexoGraph* graph, const char* command, PlexoTable* table, const char* nodeName,
                                       PlexoNode** outNode) {
    // Cleared before any check runs, so after a failure the caller finds null there and not
    // whatever the variable held before.
    if (outNode)
        *outNode = nullptr;
    return guarded("plexo_graphAddNewStaticCommandNode", 0, [&] {
        Ref<Graph> g = arg<Graph>(graph, Kind::Graph);
        // A null table stands for no parameters and becomes an empty one in the graph's context. A
        // handle that is not null is still checked, so passing something other than a table is an
        // error and does not fall back to the empty one.
        Ref<Table> params = table ? arg<Table>(table, Kind::Table) : make<Table>(g->context());
        Ref<Node> n = g->addStaticCommandNode(text(command, "command"), *params, text(nodeName, "node name"));
        // A reference is given away only when there is a place to put it. Otherwise n drops it at
        // the end of the block, since nobody would have a handle to release.
        if (outNode)
            *outNode = giveAway<PlexoNode>(n);
        return 1;
    });
}

PlexoID plexo_graphFindNode(PlexoGraph* graph, const char* name) {
    return guarded("plexo_graphFindNode", PlexoID{0}, [&] {
        // The name is kept in a variable because both the search and the error message need it.
        std::string n = text(name, "node name");
        PlexoID id = arg<Graph>(graph, Kind::Graph)->findNode(n);
        // An ID of 0 means that nothing was found. It is also what a failed call returns, so the
        // failure is raised here to give the caller the reason.
        if (!id)
            fail(PLEXO_ERROR_NOTFOUND, "no node \"" + n + "\"");
        return id;
    });
}

PlexoID plexo_graphFindNodePort(PlexoGraph* graph, PlexoID node, const char* portName) {
    return guarded("plexo_graphFindNodePort", PlexoID{0}, [&] {
        Ref<Graph> g = arg<Graph>(graph, Kind::Graph);
        std::string name = text(portName, "port name");
        // Finding the node, searching its ports and reading the port's ID count as one step under
        // this lock. It is declared after g and therefore released before g, which keeps the mutex
        // alive until it is unlocked.
        std::lock_guard lock(g->mutex());
        Ref<Node> n = g->node(node);
        if (!n)
            fail(PLEXO_ERROR_NOTFOUND, "no node " + std::to_string(node) + " in this graph");
        Ref<Port> p = n->findPort(name);
        if (!p)
            fail(PLEXO_ERROR_NOTFOUND, "node \"" + n->name() + "\" has no port \"" + name + "\"");
        return p->id();
    });
}

PlexoNode* plexo_graphGetNode(PlexoGraph* graph, PlexoID node) {
    return guarded("plexo_graphGetNode", static_cast<PlexoNode*>(nullptr), [&] {
        // The result is a counted reference and not a bare pointer, so the node object stays valid
        // for the caller. It may still leave the graph later, which plexo_nodeGetGraph then
        // reports as NOTFOUND.
        Ref<Node> n = arg<Graph>(graph, Kind::Graph)->node(node);
        if (!n)
            fail(PLEXO_ERROR_NOTFOUND, "no node " + std::to_string(node) + " in this graph");
        return giveAway<PlexoNode>(n);
    });
}

PlexoPort* plexo_graphGetPort(PlexoGraph* graph, PlexoID port) {
    return guarded("plexo_graphGetPort", static_cast<PlexoPort*>(nullptr), [&] {
        Ref<Port> p = arg<Graph>(graph, Kind::Graph)->port(port);
        if (!p)
            fail(PLEXO_ERROR_NOTFOUND, "no port " + std::to_string(port) + " in this graph");
        return giveAway<PlexoPort>(p);
    });
}

// The result identifies the connection and is the kind of ID plexo_graphRemoveConnection takes. A
// result of 0 means the call failed.
PlexoID plexo_graphCreateConnection(PlexoGraph* graph, PlexoID portA, PlexoID portB) {
    return guarded("plexo_graphCreateConnection", PlexoID{0},
                   [&] { return arg<Graph>(graph, Kind::Graph)->connect(portA, portB); });
}

int plexo_graphRemoveConnection(PlexoGraph* graph, PlexoID connection) {
    return guarded("plexo_graphRemoveConnection", 0, [&] {
        arg<Graph>(graph, Kind::Graph)->disconnect(connection);
        return 1;
    });
}

// A result of 1 says that work() returned without a failure. It does not say that the nodes have
// nothing left to do; ask plexo_graphGetFinishedForNow for that.
int plexo_graphWork(PlexoGraph* graph) {
    return guarded("plexo_graphWork", 0, [&] {
        arg<Graph>(graph, Kind::Graph)->work();
        return 1;
    });
}

// A result of 0 stands both for a graph that is not finished and for a failed call, so a loop
// waiting for 1 should also look at the error.
int plexo_graphGetFinishedForNow(PlexoGraph* graph) {
    return guarded("plexo_graphGetFinishedForNow", 0,
                   [&] { return arg<Graph>(graph, Kind::Graph)->finishedForNow() ? 1 : 0; });
}

int plexo_graphDoNodeCommand(PlexoGraph* graph, PlexoID node, PlexoTable* command) {
    return guarded("plexo_graphDoNodeCommand", 0, [&] {
        Ref<Graph> g = arg<Graph>(graph, Kind::Graph);
        // The table's temporary reference lasts until the end of this statement, so the command
        // stays alive while the node handles it.
        g->doNodeCommand(node, *arg<Table>(command, Kind::Table));
        return 1;
    });
}

PlexoTable* plexo_graphGetStatusTable(PlexoGraph* graph) {
    return guarded("plexo_graphGetStatusTable", static_cast<PlexoTable*>(nullptr),
                   [&] { return giveAway<PlexoTable>(arg<Graph>(graph, Kind::Graph)->statusTable()); });
}

PlexoString* plexo_graphToXMLString(PlexoGraph* graph) {
    return guarded("plexo_graphToXMLString", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Graph> g = arg<Graph>(graph, Kind::Graph);
        // The text goes out as a String object and not as a bare char pointer, so it lives as long
        // as the caller keeps the handle.
        return giveAway<PlexoString>(make<String>(g->context(), g->toXml()));
    });
}

PlexoID plexo_nodeGetID(PlexoNode* node) {
    return guarded("plexo_nodeGetID", PlexoID{0}, [&] { return arg<Node>(node, Kind::Node)->id(); });
}

PlexoString* plexo_nodeGetName(PlexoNode* node) {
    return guarded("plexo_nodeGetName", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Node> n = arg<Node>(node, Kind::Node);
        return giveAway<PlexoString>(make<String>(n->context(), n->name()));
    });
}

PlexoGraph* plexo_nodeGetGraph(PlexoNode* node) {
    return guarded("plexo_nodeGetGraph", static_cast<PlexoGraph*>(nullptr), [&] {
        // The lock covers the whole body, so the node's graph pointer cannot change between
        // reading it and taking a reference through it.
        Locked<Node> n(node, Kind::Node);
        Graph* g = n->graph();
        // The node holds its graph by a plain pointer, so the graph may already be on its way out.
        // tryAddRef can refuse in that case, and a refusal is treated like having no graph.
        if (!g || !g->tryAddRef())
            fail(PLEXO_ERROR_NOTFOUND, "node \"" + n->name() + "\" is no longer in a graph");
        // adopt takes over the reference that tryAddRef has just added. Using share here would add
        // a second one that nobody releases, and the graph would never be freed.
        return giveAway<PlexoGraph>(Ref<Graph>::adopt(g));
    });
}

int plexo_nodeSetUserData(PlexoNode* node, void* userData) {
    return guarded("plexo_nodeSetUserData", 0, [&] {
        Locked<Node>(node, Kind::Node)->userData = userData;
        return 1;
    });
}

// Null is returned for a bad handle as well as for a node whose user data is null.
void* plexo_nodeGetUserData(PlexoNode* node) {
    return guarded("plexo_nodeGetUserData", static_cast<void*>(nullptr),
                   [&] { return Locked<Node>(node, Kind::Node)->userData; });
}

// The function is stored unchecked, null included, and replaces the one set before. Storing it
// under the lock keeps it from changing while another holder of the graph's mutex reads it.
int plexo_nodeSetWorkFunc(PlexoNode* node, PlexoNodeWorkFunc func) {
    return guarded("plexo_nodeSetWorkFunc", 0, [&] {
        Locked<Node>(node, Kind::Node)->workFunc = func;
        return 1;
    });
}

int plexo_nodeSetCommandFunc(PlexoNode* node, PlexoNodeCommandFunc func) {
    return guarded("plexo_nodeSetCommandFunc", 0, [&] {
        Locked<Node>(node, Kind::Node)->commandFunc = func;
        return 1;
    });
}

// This only stores the function. A destroy function set earlier is replaced without being called.
int plexo_nodeSetDestroyFunc(PlexoNode* node, PlexoNodeDestroyFunc func) {
    return guarded("plexo_nodeSetDestroyFunc", 0, [&] {
        Locked<Node>(node, Kind::Node)->destroyFunc = func;
        return 1;
    });
}

int plexo_nodeSetFinishedForNow(PlexoNode* node, int finished) {
    return guarded("plexo_nodeSetFinishedForNow", 0, [&] {
        arg<Node>(node, Kind::Node)->setFinished(finished != 0);
        return 1;
    });
}

int plexo_nodeGetFinishedForNow(PlexoNode* node) {
    return guarded("plexo_nodeGetFinishedForNow", 0, [&] { return arg<Node>(node, Kind::Node)->finished() ? 1 : 0; });
}

// Any output value other than 0 makes an output port, so 1 and -1 have the same effect.
PlexoPort* plexo_nodeAddNewPort(PlexoNode* node, int output, const char* name) {
    return guarded("plexo_nodeAddNewPort", static_cast<PlexoPort*>(nullptr), [&] {
        Locked<Node> n(node, Kind::Node);
        return giveAway<PlexoPort>(n->addPort(output != 0, text(name, "port name")));
    });
}

PlexoPort* plexo_nodeFindPort(PlexoNode* node, const char* name) {
    return guarded("plexo_nodeFindPort", static_cast<PlexoPort*>(nullptr), [&] {
        Locked<Node> n(node, Kind::Node);
        std::string pn = text(name, "port name");
        Ref<Port> p = n->findPort(pn);
        if (!p)
            fail(PLEXO_ERROR_NOTFOUND, "node \"" + n->name() + "\" has no port \"" + pn + "\"");
        return giveAway<PlexoPort>(p);
    });
}

PlexoID plexo_portGetID(PlexoPort* port) {
    return guarded("plexo_portGetID", PlexoID{0}, [&] { return arg<Port>(port, Kind::Port)->id(); });
}

PlexoString* plexo_portGetName(PlexoPort* port) {
    return guarded("plexo_portGetName", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Port> p = arg<Port>(port, Kind::Port);
        return giveAway<PlexoString>(make<String>(p->context(), p->name()));
    });
}

int plexo_portIsOutput(PlexoPort* port) {
    return guarded("plexo_portIsOutput", 0, [&] { return arg<Port>(port, Kind::Port)->output() ? 1 : 0; });
}

PlexoNode* plexo_portGetNode(PlexoPort* port) {
    return guarded("plexo_portGetNode", static_cast<PlexoNode*>(nullptr), [&] {
        Locked<Port> p(port, Kind::Port);
        // liveNode reads the port's plain node pointer and relies on the lock that p holds here.
        return giveAway<PlexoNode>(liveNode(*p.obj));
    });
}

int plexo_portSetDescription(PlexoPort* port, PlexoValue* description) {
    return guarded("plexo_portSetDescription", 0, [&] {
        Locked<Port> p(port, Kind::Port);
        // A null description clears the one that is set. Any other argument is resolved before
        // setDescription is entered, so a bad handle leaves the old description in place.
        p->setDescription(description ? valueArg(description) : nullptr);
        return 1;
    });
}

PlexoValue* plexo_portGetDescription(PlexoPort* port) {
    return guarded("plexo_portGetDescription", static_cast<PlexoValue*>(nullptr), [&] {
        Locked<Port> p(port, Kind::Port);
        Ref<Object> d = p->description();
        // A port without a description is an ordinary state, so this goes through answerNothing
        // and not through fail. The error code still tells it apart from a bad handle, since both
        // return null.
        if (!d)
            answerNothing(PLEXO_ERROR_NOTFOUND, "port \"" + p->name() + "\" has no description");
        return giveAway<PlexoValue>(d);
    });
}

PlexoTable* plexo_portGetWantedDescription(PlexoPort* port) {
    return guarded("plexo_portGetWantedDescription", static_cast<PlexoTable*>(nullptr),
                   [&] { return giveAway<PlexoTable>(wantedDescription(*arg<Port>(port, Kind::Port))); });
}

int plexo_portSetUserData(PlexoPort* port, void* userData) {
    return guarded("plexo_portSetUserData", 0, [&] {
        Locked<Port>(port, Kind::Port)->userData = userData;
        return 1;
    });
}

void* plexo_portGetUserData(PlexoPort* port) {
    return guarded("plexo_portGetUserData", static_cast<void*>(nullptr),
                   [&] { return Locked<Port>(port, Kind::Port)->userData; });
}

int plexo_portSetDestroyFunc(PlexoPort* port, PlexoPortDestroyFunc func) {
    return guarded("plexo_portSetDestroyFunc", 0, [&] {
        Locked<Port>(port, Kind::Port)->destroyFunc = func;
        return 1;
    });
}

int plexo_portSetMinConnections(PlexoPort* port, int count) {
    return guarded("plexo_portSetMinConnections", 0, [&] {
        // Zero is a valid minimum. The test comes before the port is looked up, so a negative
        // count is reported even when the handle is bad too.
        if (count < 0)
            fail(PLEXO_ERROR_INVALIDARG, "negative minimum");
        Locked<Port>(port, Kind::Port)->minConnections = count;
        return 1;
    });
}

int plexo_portSetMaxConnections(PlexoPort* port, int count) {
    return guarded("plexo_portSetMaxConnections", 0, [&] {
        // Negative counts are folded into -1, so code reading the field has one special value to
        // test. For example -7 is stored as -1, while 0 and 3 are stored as they are.
        Locked<Port>(port, Kind::Port)->maxConnections = count < 0 ? -1 : count;
        return 1;
    });
}

// The count is right only at the moment of the call, because the lock is gone when the caller sees
// it. plexo_portGetConnector therefore checks its index again.
int plexo_portGetConnectionCount(PlexoPort* port) {
    return guarded("plexo_portGetConnectionCount", 0,
                   [&] { return static_cast<int>(Locked<Port>(port, Kind::Port)->connectors.size()); });
}

PlexoConnector* plexo_portGetConnector(PlexoPort* port, int index) {
    return guarded("plexo_portGetConnector", static_cast<PlexoConnector*>(nullptr), [&] {
        Locked<Port> p(port, Kind::Port);
        // The sign is tested first because the cast would turn -1 into a huge unsigned number.
        // With two connectors, 0 and 1 pass and 2 is refused. The lock keeps the vector from
        // shrinking between this test and the access below.
        if (index < 0 || static_cast<size_t>(index) >= p->connectors.size())
            fail(PLEXO_ERROR_NOTFOUND, "no connector " + std::to_string(index));
        return giveAway<PlexoConnector>(p->connectors[static_cast<size_t>(index)]);
    });
}

// Nothing is called from here for connectors the port already has; this only stores the function.
int plexo_portSetOnConnectFunc(PlexoPort* port, PlexoPortConnectFunc func) {
    return guarded("plexo_portSetOnConnectFunc", 0, [&] {
        Locked<Port>(port, Kind::Port)->onConnect = func;
        return 1;
    });
}

// The graph's mutex is held only while the queue is fetched. The caller then works on the list
// with the list functions, such as plexo_listRemoveFirst, which do not take that mutex themselves.
PlexoList* plexo_portConnectorGetQueue(PlexoConnector* connector) {
    return guarded("plexo_portConnectorGetQueue", static_cast<PlexoList*>(nullptr),
                   [&] { return giveAway<PlexoList>(Locked<Connector>(connector, Kind::Connector)->queue()); });
}

PlexoPort* plexo_portConnectorGetPort(PlexoConnector* connector) {
    return guarded("plexo_portConnectorGetPort", static_cast<PlexoPort*>(nullptr), [&] {
        Locked<Connector> c(connector, Kind::Connector);
        // A connector handle can outlive its connection. The port pointer is then null, which is
        // reported as an error and not passed on.
        if (!c->port())
            fail(PLEXO_ERROR_NOTFOUND, "connector is disconnected");
        return giveAway<PlexoPort>(Ref<Port>::share(c->port()));
    });
}

PlexoPort* plexo_portConnectorGetRemotePort(PlexoConnector* connector) {
    return guarded("plexo_portConnectorGetRemotePort", static_cast<PlexoPort*>(nullptr), [&] {
        Locked<Connector> c(connector, Kind::Connector);
        // Either the peer or the peer's port may be gone, and the peer has to be tested first
        // because the second test goes through it. The lock taken for this connector covers both
        // ends, since a connection is made inside one graph.
        if (!c->peer() || !c->peer()->port())
            fail(PLEXO_ERROR_NOTFOUND, "connector is disconnected");
        return giveAway<PlexoPort>(Ref<Port>::share(c->peer()->port()));
    });
}

int plexo_portConnectorSetUserData(PlexoConnector* connector, void* userData) {
    return guarded("plexo_portConnectorSetUserData", 0, [&] {
        Locked<Connector>(connector, Kind::Connector)->userData = userData;
        return 1;
    });
}

void* plexo_portConnectorGetUserData(PlexoConnector* connector) {
    return guarded("plexo_portConnectorGetUserData", static_cast<void*>(nullptr),
                   [&] { return Locked<Connector>(connector, Kind::Connector)->userData; });
}

// Only stores the function, replacing an earlier one. Setting it on a connector that is already
// disconnected does not call it from here.
int plexo_portConnectorSetDisconnectFunc(PlexoConnector* connector, PlexoConnectorDisconnectFunc func) {
    return guarded("plexo_portConnectorSetDisconnectFunc", 0, [&] {
        Locked<Connector>(connector, Kind::Connector)->disconnectFunc = func;
        return 1;
    });
}

int plexo_portConnectorSetWorkFunc(PlexoConnector* connector, PlexoConnectorWorkFunc func) {
    return guarded("plexo_portConnectorSetWorkFunc", 0, [&] {
        Locked<Connector>(connector, Kind::Connector)->workFunc = func;
        return 1;
    });
}

} // extern "C"
