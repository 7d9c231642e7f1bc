// Value tables.
#include "Table.h"

#include <algorithm>
#include <unordered_map>

#include "List.h"

namespace plexo {

// Stores keyed values in insertion order and keeps nested containers free of cycles and within a
// depth limit. Each table has its own mutex for its entries, while one process-wide mutex covers
// the nesting levels of tables and lists. Storing a container takes the process-wide mutex first,
// lets admitNested check and raise the levels, and only then locks the table; keep that order,
// because the walk locks the tables it visits. Readers work on references or on a copied entry
// list, so they hold no lock while using the values.
std::mutex& containerNestingMutex() {
    static std::mutex m;
    return m;
}

namespace {

bool isContainer(const Object& o) { return o.kind() == Kind::Table || o.kind() == Kind::List; }

// Call it for containers only: anything that is not a table is treated as a list.
int& nestLevel(Object& o) {
    return o.kind() == Kind::Table ? static_cast<Table&>(o).nestLevel : static_cast<List&>(o).nestLevel;
}

} // namespace

void admitNested(Object& parent, Object& value, const char* what) {
    // A container reaching `parent` sits deeper than it, so it would have to sink below
    // parent's level + 1: the walk below meets `parent` then.
    std::vector<std::pair<Ref<Object>, int>> todo;
    // Say parent is at level 2 and sits in M (level 1), which sits in value (level 0). The walk
    // asks for 3 on value, 4 on M and 5 on parent, and there it stops with the failure.
    todo.emplace_back(Ref<Object>::share(&value), nestLevel(parent) + 1);
    std::unordered_map<Object*, std::pair<Ref<Object>, int>> sunk;
    while (!todo.empty()) {
        auto [o, level] = std::move(todo.back());
        todo.pop_back();
        if (o.get() == &parent)
            fail(PLEXO_ERROR_INVALIDARG, std::string(what) + " cannot contain itself");
        auto it = sunk.find(o.get());
        // A container already deep enough needs no visit, nor does what it holds. One reached by
        // two paths is walked again only if the second path is deeper, so it ends with the larger
        // level.
        if (level <= (it != sunk.end() ? it->second.second : nestLevel(*o)))
            continue;
        // A parent at level 63 can still take a container, which gets level 64; a parent at 64 can
        // take only plain values.
        if (level > kMaxNesting)
            fail(PLEXO_ERROR_INVALIDARG, "tables and lists nest at most " + std::to_string(kMaxNesting) + " levels deep");
        if (o->kind() == Kind::Table) {
            for (auto& e : static_cast<Table&>(*o).entries())
                if (isContainer(*e.second))
                    todo.emplace_back(e.second, level + 1);
        } else {
            for (auto& e : static_cast<List&>(*o).entries())
                if (isContainer(*e))
                    todo.emplace_back(e, level + 1);
        }
        // The raw pointer is saved first because moving `o` empties it. The reference kept in the
        // map holds the container alive until its level is written.
        Object* key = o.get();
        sunk[key] = {std::move(o), level};
    }
    // Levels are written only after the whole walk has passed, so a refused insertion changes none
    // of them.
    for (auto& [o, entry] : sunk)
        nestLevel(*o) = entry.second;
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
    // Stays locked until the function returns, so no other container can be nested between the
    // check and the store. Plain values skip this lock.
    std::unique_lock<std::mutex> nesting;
    if (value->kind() == Kind::Table || value->kind() == Kind::List) {
        nesting = std::unique_lock(containerNestingMutex());
        admitNested(*this, *value, "a table");
    }
    Ref<Object> old; // released after the lock
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
        // Replacing a value keeps the key's place in the order; a new key goes to the end.
        if (it != m_entries.end()) {
            old = std::move(it->second);
            it->second = std::move(value);
        } else {
            m_entries.emplace_back(key, std::move(value));
        }
    }
    if (describing())
        descriptionsChanged();
}

bool Table::remove(const std::string& key) {
    Ref<Object> old;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
        if (it == m_entries.end())
            return false;
        old = std::move(it->second);
        m_entries.erase(it);
    }
    if (describing())
        descriptionsChanged();
    return true;
}

size_t Table::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<std::pair<std::string, Ref<Object>>> Table::entries() const {
    std::lock_guard lock(m_mutex);
    // The copy shares the values but not the vector, so callers can walk it while other threads
    // change the table.
    return m_entries;
}

Ref<Table> Table::clone(int level) const {
    auto copy = make<Table>(context());
    // Levels restart from the copy's own depth: a table once nested deeply gets a clone at 0, with
    // its inner containers at 1. The entries are filled in without locking, as nobody else can
    // reach the copy yet.
    copy->nestLevel = level;
    for (auto& e : entries())
        copy->m_entries.emplace_back(e.first, cloneValue(*e.second, level + 1));
    return copy;
}

int64_t Table::getInt(const std::string& key, int64_t def) const {
    Ref<Object> v = get(key);
    int64_t out;
    // The fraction 5/2 gives 2; a number that does not fit, such as NaN or 1e300, gives the
    // default.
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

// Takes no default: a missing key or a value that is no number fails. A stored fraction is
// returned itself, not as a copy; other numbers are converted into a new object.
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
