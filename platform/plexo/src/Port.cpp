// Ports, connectors and description matching.
#include "Port.h"

#include "Handle.h"
#include "Node.h"
#include "Table.h"

namespace plexo {

// Implements the two ends of a connection and the test whether two descriptions fit together.
// Ports and connectors share the graph's recursive mutex, which callers hold, so a callback run
// from here may enter the graph again on the same thread. Changes to a port's description and its
// teardown advance the process-wide description count, which makes results worked out earlier
// stale. Matching reduces each side to a set of tables and looks for one pair that agrees.
Port::Port(Context* c, GraphMutex mx, Node* node, PlexoID id, std::string name, bool output)
    : Object(Kind::Port, c), m_mx(std::move(mx)), m_node(node), m_id(id), m_name(std::move(name)), m_output(output) {}

void Port::setDescription(Ref<Object> d) {
    if (d && d->kind() != Kind::Table && d->kind() != Kind::List)
        fail(PLEXO_ERROR_WRONGTYPE, "a port description is a table or a list of tables");
    if (d && d->kind() == Kind::List)
        for (auto& e : static_cast<List&>(*d).entries())
            if (e->kind() != Kind::Table)
                fail(PLEXO_ERROR_WRONGTYPE, "a port description list holds tables only");
    // Marking starts after the whole list has been checked, so a refused description leaves the
    // port and the values untouched. Null passes both checks and clears the description.
    if (d) {
        d->markDescribing();
        if (d->kind() == Kind::List)
            for (auto& e : static_cast<List&>(*d).entries())
                e->markDescribing();
    }
    m_description = std::move(d);
    // The count moves after the new description is stored; earlier, a result computed from the old
    // one could pass as current.
    descriptionsChanged();
}

void Port::teardown() {
    if (m_tornDown)
        return;
    // Set before the callback, so a callback that leads back here returns at once. It still sees
    // the node and the connectors, which are cleared afterwards.
    m_tornDown = true;
    if (destroyFunc) {
        try {
            destroyFunc(toHandle<PlexoPort>(this));
        } catch (...) {
        }
    }
    connectors.clear();
    m_node = nullptr;
    descriptionsChanged();
}

Connector::Connector(Context* c, GraphMutex mx, Port* port, Ref<List> queue, PlexoID connection)
    : Object(Kind::Connector, c), m_mx(std::move(mx)), m_port(port), m_queue(std::move(queue)), m_connection(connection) {}

void Connector::disconnect() {
    if (m_disconnected)
        return;
    // Set first for the same reason as in Port::teardown. Port and peer stay set here; detach()
    // clears them.
    m_disconnected = true;
    if (disconnectFunc) {
        try {
            disconnectFunc(toHandle<PlexoConnector>(this));
        } catch (...) {
        }
    }
}

void Connector::detach() {
    m_port = nullptr;
    m_peer = nullptr;
}

std::vector<Ref<Table>> descriptionAlternatives(const Ref<Object>& d) {
    std::vector<Ref<Table>> alts;
    if (!d)
        return alts;
    if (d->kind() == Kind::Table) {
        alts.push_back(Ref<Table>::share(static_cast<Table*>(d.get())));
    } else if (d->kind() == Kind::List) {
        for (auto& e : static_cast<List&>(*d).entries())
            if (e->kind() == Kind::Table)
                alts.push_back(Ref<Table>::share(static_cast<Table*>(e.get())));
    }
    return alts;
}

bool tablesAgree(const Table& a, const Table& b) {
    // Walking one side is enough, since a key missing from either table is no conflict: {width
    // 640, rate 25} agrees with {width 640, depth 8}, but not with {width 320}.
    for (auto& [key, value] : a.entries()) {
        Ref<Object> other = b.get(key);
        if (!other)
            continue;
        if (value->kind() == Kind::Table || value->kind() == Kind::List)
            continue; // nested settings are for the nodes to interpret
        try {
            // Numbers compare by value across types, so integer 25 equals the fraction 25/1. Kinds
            // that cannot be compared throw, which counts as disagreement.
            if (compareValues(*value, *other) != 0)
                return false;
        } catch (const Failure&) {
            return false;
        }
    }
    return true;
}

bool descriptionsMatch(const Ref<Object>& a, const Ref<Object>& b) {
    auto as = descriptionAlternatives(a), bs = descriptionAlternatives(b);
    // A missing description and an empty list both give no alternatives and match anything.
    if (as.empty() || bs.empty())
        return true;
    for (auto& x : as)
        for (auto& y : bs)
            if (tablesAgree(*x, *y))
                return true;
    return false;
}

} // namespace plexo
