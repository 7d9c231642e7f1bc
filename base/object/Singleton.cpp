// Failures of singleton accessors that the header keeps out of line.
#include "base/object/Singleton.h"

#include <stdexcept>

namespace peru {
namespace detail {

void throwSingletonReleased() {
    throw std::logic_error("a singleton was used after it was released at exit");
}

}  // namespace detail
}  // namespace peru
