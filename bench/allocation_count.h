// The heap allocations of the whole benchmark process so far, counted by its own operator new.
#pragma once

#include <cstddef>

namespace bench {
std::size_t allocationCount();
}  // namespace bench
