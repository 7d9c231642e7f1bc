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
    // `level`: how deep the copy sits below the value being cloned.
    Ref<Table> clone(int level = 0) const;

    // Coercing getters; missing keys and values of another type give the default.
    int64_t getInt(const std::string& key, int64_t def) const;
    double getDouble(const std::string& key, double def) const;
    Ref<Number> getFract(const std::string& key) const;

    void setInt(const std::string& key, int64_t v);
    void setDouble(const std::string& key, double v);
    void setString(const std::string& key, const std::string& v);

    // Levels of containers below the outermost one; see admitNested.
    int nestLevel = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Ref<Object>>> m_entries;
};

// Tables and lists nest at most this many levels deep, so that every walk over a value
// (clone, XML dump, release) stays shallow.
constexpr int kMaxNesting = 64;

// Serialises insertions of containers into containers, so two threads cannot build a cycle.
std::mutex& containerNestingMutex();

// With containerNestingMutex held, before the container `value` goes into `parent`: fails
// with INVALIDARG when `value` reaches `parent` (or is it) or the nesting would pass
// kMaxNesting. Each container keeps a level at least one more than that of any container
// holding it, so only the part of `value` that sits deeper from now on is walked, and a
// value already as deep is let in at once. Levels never drop: a container once nested
// deeply counts as deep.
void admitNested(Object& parent, Object& value, const char* what);

} // namespace plexo
