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
    Failure(int result, const std::string& detail) : std::runtime_error(detail), m_result(result) {}
    int result() const { return m_result; }

private:
    int m_result;
};

[[noreturn]] inline void fail(int result, const std::string& detail) { throw Failure(result, detail); }

} // namespace plexo
