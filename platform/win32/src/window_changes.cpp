// The one change listener of the window model.
#include "window_model.h"

#include <win32/window_changes.h>

#include <utility>

namespace win32 {
namespace {

ChangeListener& listener() {
    static ChangeListener instance;
    return instance;
}

// Whether a listener is set, known without the listener's first-use check: every change of
// every control asks, and mostly no one listens.
constinit bool anyoneListens = false;

}  // namespace

ChangeListener setChangeListener(ChangeListener next) {
    ChangeListener previous = std::exchange(listener(), std::move(next));
    anyoneListens = static_cast<bool>(listener());
    return previous;
}

namespace detail {

void notifyChange(HWND window, ControlChange change) {
    if (!anyoneListens) {
        return;  // no one listens: no copy to make
    }
    // A copy, so that a listener that replaces itself finishes its own call.
    const ChangeListener current = listener();
    if (current) {
        current(window, change);
    }
}

}  // namespace detail
}  // namespace win32
