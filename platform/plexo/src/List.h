// Lists of values with an optional maximum entry count. A connection's queue is a list;
// adding to it wakes the receiving node.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Value.h"

namespace plexo {

class List final : public Object {
public:
    explicit List(Context* c) : Object(Kind::List, c) {}

    // Fails with LISTFULL at the maximum, INVALIDARG for a list that would hold itself.
    void add(Ref<Object> value);
    Ref<Object> removeFirst(); // null when empty
    Ref<Object> at(size_t index) const;
    size_t count() const;
    void setMax(int max);
    int max() const;
    void clear();
    std::vector<Ref<Object>> entries() const;
    Ref<List> clone(int level = 0) const;

    // The flag of the node that waits on this queue: cleared ("not finished") on every add.
    void setWakeFlag(std::shared_ptr<std::atomic<bool>> flag);

    int nestLevel = 0; // see admitNested

private:
    mutable std::mutex m_mutex;
    std::deque<Ref<Object>> m_items;
    int m_max = 0;
    std::shared_ptr<std::atomic<bool>> m_wake;
};

} // namespace plexo
