// The engine's lock: re-entrant for the thread that holds it, taken through a
// scoped holder so that every exit, exceptions included, leaves it.
#pragma once

#include <mutex>

namespace ccr {

class ICriticalSection {
public:
    virtual ~ICriticalSection() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class CCriticalSection final : public ICriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CLockHolder {
public:
    explicit CLockHolder(ICriticalSection& section) : m_section(section) { m_section.lock(); }
    ~CLockHolder() { m_section.unlock(); }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;

private:
    ICriticalSection& m_section;
};

}  // namespace ccr
