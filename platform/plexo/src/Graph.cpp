// Graph structure, connections, the work step and node commands.
#include "Graph.h"

#include <algorithm>
#include <set>

#include "Context.h"
#include "Handle.h"
#include "Plugin.h"

namespace plexo {

namespace {

// Sends its parameter table, as its command, to every node connected to its one port.
class StaticCommandBehaviour final : public NodeBehaviour {
public:
    StaticCommandBehaviour(std::string command, Ref<Table> params) : m_command(std::move(command)), m_params(std::move(params)) {}
    // Nothing is sent from here: connected() queues the packet while the connection is being made,
    // so a work call only sets the finished flag again.
    bool work(Node& node) override {
        node.setFinished(true);
        return true;
    }
    void connected(Port&, Connector& connector) override {
        // Each connection gets its own clone, so adding the "command" entry leaves m_params as it
        // was for the next connection.
        Ref<Table> packet = m_params->clone();
        packet->setString("command", m_command);
        connector.queue()->add(packet);
    }

private:
    std::string m_command;
    Ref<Table> m_params;
};

// Asks one end whether it accepts the connection. A behaviour is asked before the port's onConnect
// callback, and an end with neither accepts. An exception counts as a refusal, which lets
// connect() take its normal undo path instead of leaving a half-made connection behind.
bool callConnect(Port& port, Connector& connector) {
    try {
        Node* node = port.node();
        if (node && node->behaviour)
            return node->behaviour->connect(port, connector);
        if (port.onConnect)
            return port.onConnect(toHandle<PlexoPort>(&port), toHandle<PlexoConnector>(&connector)) != 0;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

Graph::Graph(Context* c, int flags)
    : Object(Kind::Graph, c), m_mx(std::make_shared<std::recursive_mutex>()), m_flags(flags), m_status(make<Table>(c)) {}

Graph::~Graph() { teardown(); }

void Graph::teardown() {
    std::lock_guard lock(*m_mx);
    if (m_tornDown)
        return;
    // Set before any callback runs: the mutex is recursive, so a callback on this thread can
    // re-enter, and from here on connect() turns it away and a second teardown() returns at once.
    m_tornDown = true;
    // Connections go before the nodes, so destroy functions run on nodes that are already
    // unconnected. Taking the last index each time means no entries have to shift.
    while (!m_connections.empty())
        removeConnection(m_connections.size() - 1);
    for (auto& n : m_nodes)
        n->teardown();
    m_nodes.clear();
}

Ref<Node> Graph::addNode(const std::string& name) {
    std::lock_guard lock(*m_mx);
    if (name.empty())
        fail(PLEXO_ERROR_INVALIDARG, "node without a name");
    auto n = make<Node>(context(), m_mx, this, name);
    m_nodes.push_back(n);
    return n;
}

Ref<Node> Graph::node(PlexoID id) const {
    std::lock_guard lock(*m_mx);
    for (auto& n : m_nodes)
        if (n->id() == id)
            return n;
    return nullptr;
}

Ref<Port> Graph::port(PlexoID id) const {
    std::lock_guard lock(*m_mx);
    for (auto& n : m_nodes)
        for (auto& p : n->ports)
            if (p->id() == id)
                return p;
    return nullptr;
}

PlexoID Graph::findNode(const std::string& name) const {
    std::lock_guard lock(*m_mx);
    for (auto& n : m_nodes)
        if (n->name() == name)
            return n->id();
    return 0;
}

std::vector<Ref<Node>> Graph::nodes() const {
    std::lock_guard lock(*m_mx);
    return m_nodes;
}

PlexoID Graph::createNode(const std::string& type, bool inBox) {
    Context* c = context();
    Ref<Plugin> plugin = c ? c->findPlugin(type) : nullptr;
    if (!plugin)
        fail(PLEXO_ERROR_NOTFOUND, "no node type \"" + type + "\"");
    Plugin::CreateFn create = plugin->create();
    if (!create)
        fail(PLEXO_ERROR_MISSINGFUNCTION, "plug-in \"" + type + "\" cannot create nodes");
    // Held across the plug-in's create function. The mutex is recursive, so that function can add
    // nodes and ports to this graph from the same thread.
    std::lock_guard lock(*m_mx);
    c->setLastError(PLEXO_OK);
    ReportScope reported;
    PlexoID id = create(*plugin, *this);
    // The id is looked up in this graph rather than believed. Since ids are unique in the process,
    // an id from another graph finds nothing and fails just like 0.
    Ref<Node> n = id ? node(id) : nullptr;
    if (!n) {
        int code = reported.code();
        fail(code != PLEXO_OK ? code : PLEXO_ERROR_CANNOTBUILDGRAPH, "plug-in \"" + type + "\" made no node in this graph");
    }
    // Copying the type name can throw. The node is then taken out again, so a caller who gets an
    // exception has no extra node in the graph.
    try {
        if (n->type.empty())
            n->type = type;
        n->inBox = inBox;
    } catch (...) {
        removeNode(*n);
        throw;
    }
    return id;
}

Ref<Node> Graph::addStaticCommandNode(const std::string& command, const Table& params, const std::string& nodeName) {
    std::lock_guard lock(*m_mx);
    if (command.empty())
        fail(PLEXO_ERROR_INVALIDARG, "static command without a command");
    // An empty node name fails inside addNode(), before there is anything to undo. Once the node
    // exists, a throw in the block below removes it.
    Ref<Node> n = addNode(nodeName);
    try {
        n->type = "staticcommand";
        n->behaviour = std::make_unique<StaticCommandBehaviour>(command, params.clone());
        Ref<Port> p = n->addPort(true, nodeName);
        auto description = make<Table>(context());
        description->setString("portclass", "staticcommand");
        description->setString("command", command);
        p->setDescription(description);
        // A negative maximum means no limit, because connect() only acts on 0 and on positive
        // values.
        p->maxConnections = -1;
        // The node has nothing to do in a work step, so it starts out finished and does not hold
        // back finishedForNow().
        n->setFinished(true);
    } catch (...) {
        removeNode(*n);
        throw;
    }
    return n;
}

void Graph::removeNode(Node& n) {
    std::lock_guard lock(*m_mx);
    // The list entry erased at the end may be the last reference to n, and the comparison there
    // still uses its address, so this one keeps the node alive until the function returns.
    Ref<Node> keep = Ref<Node>::share(&n);
    // Runs backwards because removeConnection() erases entry i: only entries already looked at
    // move down, and none is skipped.
    for (size_t i = m_connections.size(); i-- > 0;) {
        Port* a = m_connections[i].out->port();
        Port* b = m_connections[i].in->port();
        if ((a && a->node() == &n) || (b && b->node() == &n))
            removeConnection(i);
    }
    // Also clears the node's graph pointer, which is how a work step in progress notices that a
    // node in its snapshot has gone.
    n.teardown();
    std::erase_if(m_nodes, [&](const Ref<Node>& x) { return x.get() == &n; });
}

// Takes the two port ids in either order and sorts them into output and input. The checks up to
// the description match change nothing in the graph. After them the connection is entered fully,
// both sides are asked, and a refusal takes it out again.
PlexoID Graph::connect(PlexoID a, PlexoID b) {
    std::lock_guard lock(*m_mx);
    if (m_tornDown)
        fail(PLEXO_ERROR_INVALIDARG, "graph is gone");
    Ref<Port> pa = port(a), pb = port(b);
    if (!pa || !pb)
        fail(PLEXO_ERROR_NOTFOUND, "no port " + std::to_string(pa ? b : a) + " in this graph");
    if (pa->output() == pb->output())
        fail(PLEXO_ERROR_CONNECTDENIED, std::string("cannot connect two ") + (pa->output() ? "output" : "input") + " ports (\"" +
                                            pa->name() + "\", \"" + pb->name() + "\")");
    Ref<Port> out = pa->output() ? pa : pb;
    Ref<Port> in = pa->output() ? pb : pa;
    if (out->node() == in->node())
        fail(PLEXO_ERROR_CONNECTDENIED, "cannot connect a node to itself (\"" + out->name() + "\")");
    // Looking through the output's connectors is enough, since a connection places one connector
    // on each of its two ports.
    for (auto& c : out->connectors)
        if (c->peer() && c->peer()->port() == in.get())
            fail(PLEXO_ERROR_CONNECTCAUSESREDUNDANCY, "\"" + out->name() + "\" and \"" + in->name() + "\" are connected already");
    // A maximum of 0 closes the port, a negative one sets no limit, and a positive one is compared
    // with the present count: with a maximum of 2, the third connection fails because 2 >= 2.
    for (Port* p : {out.get(), in.get()}) {
        if (p->maxConnections == 0)
            fail(PLEXO_ERROR_PORTDISABLED, "port \"" + p->name() + "\" takes no connections");
        if (p->maxConnections > 0 && p->connectors.size() >= static_cast<size_t>(p->maxConnections))
            fail(PLEXO_ERROR_MAXCONNECTIONSREACHED, "port \"" + p->name() + "\" has its maximum of " +
                                                        std::to_string(p->maxConnections) + " connections");
    }
    if (!descriptionsMatch(out->description(), in->description()))
        fail(PLEXO_ERROR_DESCRIPTIONMISMATCH, "\"" + out->name() + "\" does not produce what \"" + in->name() + "\" accepts");

    PlexoID id = newId();
    auto queue = make<List>(context());
    // Both connectors share this queue, and its wake flag is the receiving node's finished flag.
    // Each successful add therefore clears that flag, so the next work step does not pass over the
    // receiver.
    queue->setWakeFlag(in->node()->finishedFlag());
    auto co = make<Connector>(context(), m_mx, out.get(), queue, id);
    auto ci = make<Connector>(context(), m_mx, in.get(), queue, id);
    co->setPeer(ci.get());
    ci->setPeer(co.get());
    out->connectors.push_back(co);
    in->connectors.push_back(ci);
    // Entered before either side is asked, so callbacks see the connectors on their ports and a
    // refusal can be undone through removeConnection().
    m_connections.push_back({id, co, ci});
    descriptionsChanged();

    // The receiving side decides last, so its queue limit wins.
    bool outOk = callConnect(*out, *co);
    bool inOk = outOk && callConnect(*in, *ci);
    // If only the input refused, the output had already accepted and is told of the disconnect
    // here. Both functions are then cleared, so the disconnect calls inside removeConnection()
    // cannot reach them: not the output a second time, nor a side that never accepted.
    if (!inOk) {
        if (outOk)
            co->disconnect();
        co->disconnectFunc = nullptr;
        ci->disconnectFunc = nullptr;
        removeConnection(m_connections.size() - 1);
        fail(PLEXO_ERROR_CONNECTDENIED, "port \"" + (outOk ? in->name() : out->name()) + "\" refused the connection");
    }
    // The output is told first, then the input. A static command node queues its packet at this
    // point, when the wake flag is already in place, so the receiver is woken by it.
    for (auto [p, c] : {std::pair{out.get(), co.get()}, std::pair{in.get(), ci.get()}})
        if (Node* n = p->node(); n && n->behaviour)
            n->behaviour->connected(*p, *c);
    return id;
}

void Graph::disconnect(PlexoID connection) {
    std::lock_guard lock(*m_mx);
    for (size_t i = 0; i < m_connections.size(); ++i)
        if (m_connections[i].id == connection) {
            removeConnection(i);
            return;
        }
    fail(PLEXO_ERROR_NOTFOUND, "no connection " + std::to_string(connection) + " in this graph");
}

void Graph::removeConnection(size_t index) {
    // A copy, not a reference: it keeps both connectors alive after the entry is erased and their
    // ports have dropped them.
    Connection c = m_connections[index];
    m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(index));
    // Done before the disconnect calls, so whatever they run finds ports that no longer list this
    // connection.
    for (auto& end : {c.out, c.in})
        if (Port* p = end->port())
            std::erase_if(p->connectors, [&](const Ref<Connector>& x) { return x.get() == end.get(); });
    c.out->disconnect();
    c.in->disconnect();
    // Comes before the clear and the detach: someone may still hold the queue, and adding to it
    // must no longer wake a node it does not feed.
    c.out->queue()->setWakeFlag(nullptr);
    c.out->queue()->clear();
    c.out->detach();
    c.in->detach();
    descriptionsChanged();
}

// Nodes work in the order they were added. The first one to fail ends the step with an exception,
// so those after it do not work in this step, while the effects of those before it stay.
void Graph::work() {
    std::lock_guard lock(*m_mx);
    Context* ctx = context();
    if (m_tornDown || !ctx)
        fail(PLEXO_ERROR_INVALIDARG, "graph is gone");
    // All ports are checked before any node runs, so a missing connection fails the step without
    // side effects. The clamp to 0 matters because a minimum of -1 would turn into a huge size_t
    // that no port could meet.
    for (auto& n : m_nodes)
        for (auto& p : n->ports)
            if (p->connectors.size() < static_cast<size_t>(std::max(p->minConnections, 0)))
                fail(PLEXO_ERROR_CANNOTBUILDGRAPH, "port \"" + p->name() + "\" of node \"" + n->name() + "\" needs " +
                                                       std::to_string(p->minConnections) + " connection(s), has " +
                                                       std::to_string(p->connectors.size()));
    // Callbacks may re-enter the graph and add or remove nodes, which would invalidate iterators
    // into m_nodes. Nodes added meanwhile wait for the next step.
    std::vector<Ref<Node>> snapshot = m_nodes;
    for (auto& n : snapshot) {
        if (!n->graph())
            continue; // removed by an earlier callback of this step
        ctx->setLastError(PLEXO_OK);
        ReportScope reported;
        int code = PLEXO_OK;
        bool ok = true;
        std::string what;
        try {
            // Connector work functions take what arrived for their side.
            std::vector<Ref<Connector>> inputs;
            // Collected with references before anything is called, because a work function may
            // change the connector lists being walked here.
            for (auto& p : n->ports)
                if (!p->output())
                    for (auto& c : p->connectors)
                        if (c->workFunc)
                            inputs.push_back(c);
            // A connector is called once per step when its queue holds something, not once per
            // entry. One detached by an earlier callback is passed over, and after a failure
            // neither the remaining connectors nor the node's own work function run.
            for (auto& c : inputs)
                if (ok && c->port() && c->queue()->count() > 0)
                    ok = c->workFunc(toHandle<PlexoConnector>(c)) != 0;
            // The flag is read after the connector functions, so a change they made to it counts
            // in this same step.
            if (ok && !n->finished() && n->hasWork())
                ok = n->callWork();
        } catch (const Failure& f) {
            ok = false;
            code = f.result();
            what = f.what();
        } catch (const std::bad_alloc&) {
            ok = false;
            code = PLEXO_ERROR_NOMEM;
            what = "out of memory";
        } catch (const std::exception& e) {
            ok = false;
            what = e.what();
        } catch (...) {
            ok = false;
            what = "unknown exception";
        }
        if (!ok) {
            // only what the node reported counts, not the failures of calls it made
            if (code == PLEXO_OK)
                code = reported.code();
            // The code of a thrown Failure comes first, then what the node reported. A function
            // that returns 0 without reporting anything ends up here with the general failure.
            if (code == PLEXO_OK)
                code = PLEXO_ERROR_FAILED;
            // Written before the throw so a caller can read from the status table which node
            // failed. A later successful step does not reset these entries.
            m_status->setString("plexo.error.node", n->name());
            m_status->setInt("plexo.error.nodeid", static_cast<int64_t>(n->id()));
            m_status->setInt("plexo.error.code", code);
            fail(code, "node \"" + n->name() + "\" failed" + (what.empty() ? "" : ": " + what));
        }
    }
}

// A graph without nodes counts as finished.
bool Graph::finishedForNow() const {
    std::lock_guard lock(*m_mx);
    for (auto& n : m_nodes)
        if (!n->finished())
            return false;
    return true;
}

void Graph::doNodeCommand(PlexoID id, Table& command) {
    std::lock_guard lock(*m_mx);
    Ref<Node> n = node(id);
    if (!n)
        fail(PLEXO_ERROR_NOTFOUND, "no node " + std::to_string(id) + " in this graph");
    Ref<Object> name = command.get("command");
    if (!name || name->kind() != Kind::String)
        fail(PLEXO_ERROR_MISSINGENTRY, "command table without \"command\"");
    // Refers into the string object, which name keeps alive even if the handler replaces the
    // table's "command" entry.
    const std::string& text = static_cast<String&>(*name).text();
    bool ok;
    if (n->behaviour) {
        ok = n->behaviour->command(*n, command);
    } else if (n->commandFunc) {
        if (Context* c = context())
            c->setLastError(PLEXO_OK);
        ReportScope reported;
        ok = n->commandFunc(toHandle<PlexoNode>(n), toHandle<PlexoTable>(static_cast<Object*>(&command))) != 0;
        if (!ok) {
            int code = reported.code();
            fail(code != PLEXO_OK ? code : PLEXO_ERROR_FAILED, "node \"" + n->name() + "\" failed command \"" + text + "\"");
        }
    } else {
        fail(PLEXO_ERROR_MISSINGFUNCTION, "node \"" + n->name() + "\" takes no commands");
    }
    // Only a behaviour gets here with false, meaning the command is unknown. A command function
    // that returns 0 has already failed above with its reported code.
    if (!ok)
        fail(PLEXO_ERROR_NOTFOUND, "node \"" + n->name() + "\" does not know command \"" + text + "\"");
    n->setFinished(false); // a command gives the node something to do
}

Ref<Table> wantedDescription(Port& port) {
    std::lock_guard lock(port.mutex());
    std::set<const Port*> seen;
    // Nearer ports win: keys wanted further down are only added when missing. Of an input
    // port that takes alternatives, the first agreeing with what is wanted below it speaks
    // (a pass-through taking several formats then asks for the one its consumer wants).
    auto wanted = [&](auto& self, Port& out) -> Ref<Table> {
        auto result = make<Table>(port.context());
        // A port met a second time adds nothing, which ends the recursion when the connections
        // form a loop.
        if (!seen.insert(&out).second)
            return result;
        for (auto& c : out.connectors) {
            Connector* peer = c->peer();
            Port* in = peer ? peer->port() : nullptr;
            if (!in)
                continue;
            if (!seen.insert(in).second)
                continue;
            auto below = make<Table>(port.context());
            if (Node* n = in->node())
                for (auto& p : n->ports)
                    if (p->output()) {
                        // Outputs are taken in port order, and a key already wanted by an earlier
                        // output is not replaced.
                        Ref<Table> further = self(self, *p);
                        for (auto& [k, v] : further->entries())
                            if (!below->get(k))
                                below->set(k, v);
                    }
            auto alts = descriptionAlternatives(in->description());
            if (!alts.empty()) {
                // With alternatives {format 1} and {format 2} and {format 2} wanted below, the
                // second is chosen. If none agrees, the first is used.
                auto agreeing = std::find_if(alts.begin(), alts.end(),
                                             [&](const Ref<Table>& alt) { return tablesAgree(*alt, *below); });
                for (auto& [k, v] : (agreeing != alts.end() ? *agreeing : alts.front())->entries())
                    result->set(k, v);
            }
            // Fills gaps only: {rate 10} here and {rate 20, channels 2} below give {rate 10,
            // channels 2}.
            for (auto& [k, v] : below->entries())
                if (!result->get(k))
                    result->set(k, v);
            break; // the first connection speaks for the port
        }
        return result;
    };
    return wanted(wanted, port);
}

} // namespace plexo
