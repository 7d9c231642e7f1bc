// Nodes.
#include "Node.h"

#include "Handle.h"

namespace plexo {

PlexoID newId() {
    // Unique in the process, so an id of another graph is never mistaken for one of ours.
    static std::atomic<PlexoID> next{1};
    // Counting starts at 1, which leaves 0 free to mean "none", as findNode() returns it.
    return next.fetch_add(1);
}

Node::Node(Context* c, GraphMutex mx, Graph* graph, std::string name)
    : Object(Kind::Node, c), m_mx(std::move(mx)), m_graph(graph), m_id(newId()), m_name(std::move(name)) {}

Ref<Port> Node::addPort(bool output, const std::string& name) {
    if (name.empty())
        fail(PLEXO_ERROR_INVALIDARG, "port without a name");
    // Names are compared without regard to direction, so an input and an output of one node cannot
    // share a name.
    if (findPort(name))
        fail(PLEXO_ERROR_INVALIDARG, "node \"" + m_name + "\" has a port \"" + name + "\" already");
    if (!m_graph)
        fail(PLEXO_ERROR_INVALIDARG, "node \"" + m_name + "\" is no longer in a graph");
    auto p = make<Port>(context(), m_mx, this, newId(), name, output);
    ports.push_back(p);
    descriptionsChanged();
    return p;
}

Ref<Port> Node::findPort(const std::string& name) const {
    for (auto& p : ports)
        if (p->name() == name)
            return p;
    return nullptr;
}

bool Node::callWork() {
    if (behaviour)
        return behaviour->work(*this);
    if (workFunc)
        return workFunc(toHandle<PlexoNode>(this)) != 0;
    return true;
}

void Node::teardown() {
    if (m_tornDown)
        return;
    // Set before the destroy function runs, so a teardown() call from inside it returns at once.
    m_tornDown = true;
    if (destroyFunc) {
        // Exceptions stop here because teardown also runs from the graph's destructor, where one
        // escaping would end the process.
        try {
            destroyFunc(toHandle<PlexoNode>(this));
        } catch (...) {
        }
    }
    // Others may still hold references to the ports, so they are torn down explicitly rather than
    // just dropped.
    for (auto& p : ports)
        p->teardown();
    behaviour.reset();
    ports.clear();
    m_graph = nullptr;
}

} // namespace plexo
