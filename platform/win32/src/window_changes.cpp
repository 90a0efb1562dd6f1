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

}  // namespace

ChangeListener setChangeListener(ChangeListener next) {
    return std::exchange(listener(), std::move(next));
}

namespace detail {

void notifyChange(HWND window, ControlChange change) {
    if (!listener()) {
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
