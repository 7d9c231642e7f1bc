// Lists and queues.
#include "List.h"

#include "Table.h"

namespace plexo {

void List::add(Ref<Object> value) {
    if (!value || !isValueKind(value->kind()))
        fail(PLEXO_ERROR_WRONGTYPE, "only values go into a list");
    // An alternative added to a port's description is one of its alternatives too.
    const bool describes = describing();
    if (describes)
        value->markDescribing();
    // Stays locked until the function returns, so the check and the insertion count as one step.
    // Otherwise two threads could put A into B and B into A, each passing the check.
    std::unique_lock<std::mutex> nesting;
    if (value->kind() == Kind::Table || value->kind() == Kind::List) {
        nesting = std::unique_lock(containerNestingMutex());
        admitNested(*this, *value, "a list");
    }
    std::shared_ptr<std::atomic<bool>> wake;
    {
        std::lock_guard lock(m_mutex);
        // A maximum of 0 means no limit; with 3, the fourth add fails.
        if (m_max > 0 && m_items.size() >= static_cast<size_t>(m_max))
            fail(PLEXO_ERROR_LISTFULL, "list holds its maximum of " + std::to_string(m_max) + " entries");
        m_items.push_back(std::move(value));
        // Copied under the lock and used after it; the shared pointer keeps the flag alive if
        // setWakeFlag() replaces it meanwhile.
        wake = m_wake;
    }
    if (wake)
        wake->store(false);
    if (describes)
        descriptionsChanged();
}

Ref<Object> List::removeFirst() {
    std::lock_guard lock(m_mutex);
    if (m_items.empty())
        return nullptr;
    Ref<Object> v = std::move(m_items.front());
    m_items.pop_front();
    if (describing())
        descriptionsChanged();
    return v;
}

Ref<Object> List::at(size_t index) const {
    std::lock_guard lock(m_mutex);
    if (index >= m_items.size())
        return nullptr;
    return m_items[index];
}

size_t List::count() const {
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

void List::setMax(int max) {
    std::lock_guard lock(m_mutex);
    // Lowering the maximum drops no entries, it only makes further adds fail.
    m_max = max > 0 ? max : 0;
}

int List::max() const {
    std::lock_guard lock(m_mutex);
    return m_max;
}

void List::clear() {
    // Declared outside the locked block so the entries are released after unlocking, as dropping a
    // last reference runs destructors.
    std::deque<Ref<Object>> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_items);
    }
    if (describing())
        descriptionsChanged();
}

std::vector<Ref<Object>> List::entries() const {
    std::lock_guard lock(m_mutex);
    return {m_items.begin(), m_items.end()};
}

Ref<List> List::clone(int level) const {
    // Fills the copy directly from a snapshot, without the checks in add(). The wake flag is not
    // carried over, so adding to a clone wakes no node.
    auto copy = make<List>(context());
    copy->nestLevel = level;
    for (auto& v : entries())
        copy->m_items.push_back(cloneValue(*v, level + 1));
    copy->m_max = max();
    return copy;
}

void List::setWakeFlag(std::shared_ptr<std::atomic<bool>> flag) {
    std::lock_guard lock(m_mutex);
    m_wake = std::move(flag);
}

} // namespace plexo
