// Value tables: narrow keys to values, in insertion order. Each table guards itself; the
// typed getters coerce between integer, double and fraction.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Value.h"

namespace plexo {

class Table final : public Object {
public:
    explicit Table(Context* c, bool contextOwned = false) : Object(Kind::Table, c, contextOwned) {}

    Ref<Object> get(const std::string& key) const;
    // Fails with INVALIDARG when storing the value would make a container hold itself.
    void set(const std::string& key, Ref<Object> value);
    bool remove(const std::string& key);
    size_t count() const;
    std::vector<std::pair<std::string, Ref<Object>>> entries() const;
    Ref<Table> clone() const;

    // Coercing getters; missing keys and values of another type give the default.
    int64_t getInt(const std::string& key, int64_t def) const;
    double getDouble(const std::string& key, double def) const;
    Ref<Number> getFract(const std::string& key) const;

    void setInt(const std::string& key, int64_t v);
    void setDouble(const std::string& key, double v);
    void setString(const std::string& key, const std::string& v);

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Ref<Object>>> m_entries;
};

// True when container reaches target through nested tables and lists (or is it).
bool containerReaches(Object& container, const Object& target);
// Serialises insertions of containers into containers, so two threads cannot build a cycle.
std::mutex& containerNestingMutex();

} // namespace plexo
