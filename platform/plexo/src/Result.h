// Result codes and the failure exception that carries one through the C++ core to the
// facade, which turns it into the context's last error.
#pragma once

#include <stdexcept>
#include <string>

#include "plexo.h"

namespace plexo {

const char* resultName(int result);

class Failure : public std::runtime_error {
public:
    Failure(int result, const std::string& detail, bool logged = true)
        : std::runtime_error(detail), m_result(result), m_logged(logged) {}
    int result() const { return m_result; }
    // False for an answer rather than a fault (an empty queue polled, an optional entry
    // looked up): the last error is set, the log stays quiet.
    bool logged() const { return m_logged; }

private:
    int m_result;
    bool m_logged;
};

[[noreturn]] inline void fail(int result, const std::string& detail) { throw Failure(result, detail); }
[[noreturn]] inline void answerNothing(int result, const std::string& detail) { throw Failure(result, detail, false); }

} // namespace plexo
