// A test hook into resource loading.
#pragma once

#include <functional>

namespace win32 {

// For tests: asked before each library, string and dialog template load; when it answers true
// the load fails as for a missing resource. Null removes it.
void setResourceFaultHook(std::function<bool()> hook);

}  // namespace win32
