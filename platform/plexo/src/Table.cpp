// Value tables.
#include "Table.h"

#include "List.h"

namespace plexo {

std::mutex& containerNestingMutex() {
    static std::mutex m;
    return m;
}

bool containerReaches(Object& container, const Object& target) {
    if (&container == &target)
        return true;
    std::vector<Ref<Object>> children;
    if (container.kind() == Kind::Table) {
        for (auto& e : static_cast<Table&>(container).entries())
            children.push_back(e.second);
    } else if (container.kind() == Kind::List) {
        children = static_cast<List&>(container).entries();
    }
    for (auto& c : children)
        if ((c->kind() == Kind::Table || c->kind() == Kind::List) && containerReaches(*c, target))
            return true;
    return false;
}

Ref<Object> Table::get(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries)
        if (e.first == key)
            return e.second;
    return nullptr;
}

void Table::set(const std::string& key, Ref<Object> value) {
    if (!value || !isValueKind(value->kind()))
        fail(PLEXO_ERROR_WRONGTYPE, "only values go into a table");
    std::unique_lock<std::mutex> nesting;
    if (value->kind() == Kind::Table || value->kind() == Kind::List) {
        nesting = std::unique_lock(containerNestingMutex());
        if (containerReaches(*value, *this))
            fail(PLEXO_ERROR_INVALIDARG, "a table cannot contain itself");
    }
    Ref<Object> old;
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries)
        if (e.first == key) {
            old = std::move(e.second); // released after the lock
            e.second = std::move(value);
            return;
        }
    m_entries.emplace_back(key, std::move(value));
}

bool Table::remove(const std::string& key) {
    Ref<Object> old;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->first == key) {
            old = std::move(it->second);
            m_entries.erase(it);
            return true;
        }
    return false;
}

size_t Table::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<std::pair<std::string, Ref<Object>>> Table::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

Ref<Table> Table::clone() const {
    auto copy = make<Table>(context());
    for (auto& e : entries())
        copy->m_entries.emplace_back(e.first, cloneValue(*e.second));
    return copy;
}

int64_t Table::getInt(const std::string& key, int64_t def) const {
    Ref<Object> v = get(key);
    int64_t out;
    if (v && v->kind() == Kind::Number && static_cast<Number&>(*v).toInt(out))
        return out;
    return def;
}

double Table::getDouble(const std::string& key, double def) const {
    Ref<Object> v = get(key);
    if (v && v->kind() == Kind::Number)
        return static_cast<Number&>(*v).toDouble();
    return def;
}

Ref<Number> Table::getFract(const std::string& key) const {
    Ref<Object> v = get(key);
    if (!v)
        fail(PLEXO_ERROR_NOTFOUND, "no entry \"" + key + "\"");
    if (v->kind() != Kind::Number)
        fail(PLEXO_ERROR_WRONGTYPE, "entry \"" + key + "\" is not a number");
    auto& n = static_cast<Number&>(*v);
    if (n.type() == Number::Type::Fract)
        return Ref<Number>::share(&n);
    return make<Number>(context(), n.toFraction());
}

void Table::setInt(const std::string& key, int64_t v) { set(key, make<Number>(context(), v)); }
void Table::setDouble(const std::string& key, double v) { set(key, make<Number>(context(), v)); }
void Table::setString(const std::string& key, const std::string& v) { set(key, make<String>(context(), v)); }

} // namespace plexo
