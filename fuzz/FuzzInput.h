// Splitting a fuzz input into the parts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vl_fuzz {

// Reads the input front to back: text parts up to a separator, and small numbers.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return m_rest.empty(); }
    size_t size() const { return m_rest.size(); }

    // The text up to the next separator (taken off), or all that is left.
    std::string part(char separator = '\n') {
        size_t at = m_rest.find(separator);
        std::string out(m_rest.substr(0, at));
        m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 1);
        return out;
    }

    uint8_t byte() {
        if (m_rest.empty())
            return 0;
        uint8_t b = static_cast<uint8_t>(m_rest[0]);
        m_rest.remove_prefix(1);
        return b;
    }

    template <class T> T number() {
        T v{};
        size_t n = std::min(sizeof v, m_rest.size());
        std::memcpy(&v, m_rest.data(), n);
        m_rest.remove_prefix(n);
        return v;
    }

    std::string rest() {
        std::string out(m_rest);
        m_rest = {};
        return out;
    }

private:
    std::string_view m_rest;
};

} // namespace vl_fuzz
