// Shared helpers for the framework tests: an owning handle and a context fixture that
// checks nothing outlives it.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "Object.h"
#include "plexo.h"

namespace plexo_test {

template <class T> class Owned {
public:
    // Takes over the caller's reference without adding one, so a handle returned by the C
    // interface can initialise it directly.
    Owned(T* p = nullptr) : m_p(p) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // After the swap the old object goes with o; for a temporary that is the end of the statement.
    Owned& operator=(Owned&& o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    Owned(Owned&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~Owned() { plexo_release(m_p); }
    T* get() const { return m_p; }
    operator T*() const { return m_p; }
    T* release() { return std::exchange(m_p, nullptr); }

private:
    T* m_p;
};

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_baseline = plexo::liveObjectCount();
        ASSERT_EQ(plexo_create(&ctx), PLEXO_OK);
    }
    void TearDown() override {
        // Fixtures derived from this one must drop their handles before calling it, or the count
        // below exceeds the baseline.
        plexo_destroy(ctx);
        EXPECT_EQ(plexo::liveObjectCount(), m_baseline) << "objects leaked";
    }
    PlexoContext* ctx = nullptr;

private:
    long m_baseline = 0;
};

} // namespace plexo_test
