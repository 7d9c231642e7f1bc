// One token of a navigation script.
#pragma once

#include <cstdint>
#include <string>

namespace dms {

struct SDVDToken {
    enum Kind : int32_t { None = -1, Number = 0, Word = 1, Operator = 2, Separator = 3 };

    int32_t kind = None;
    int32_t value = -1;       // numbers only
    std::string text;         // words, operators and separators
    int32_t column = -1;      // 0-based, only for error reports
    int32_t line = -1;        // 0-based, only for error reports
    bool label = false;       // a word ending in ":"
};

}  // namespace dms
