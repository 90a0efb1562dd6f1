// A long session: opening and cancelling the Drawing Units dialog again and again leaves the
// heap where it was after the first thousand times.
#include "entry/commands.h"
#include "entry/entry_point.h"

#include "support/attached_module.h"

#include <host/mvhost.h>

#include <malloc.h>

#include <cstddef>

namespace {

// The bytes the heap has handed out and not taken back. The journal and the console record are
// emptied first: they are bounded, but what they hold at a given moment depends on where in
// their cycle of trimming they are.
std::size_t heapInUse() {
    morvane::clearJournal();
    morvane::clearConsoleCalls();
    return mallinfo2().uordblks;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

class LongSessionTest : public AttachedModuleTest {};

TEST_F(LongSessionTest, TheHeapStaysFlatOverThousandsOfDialogs) {
    // The sanitizer's allocator keeps its own books (and its leak checker finds what is lost
    // outright): the heap in use is measured without it.
    constexpr bool measured = !kAddressSanitizer;
    initModule();
    const auto cycles = [](int count) {
        for (int i = 0; i < count; ++i) {
            morvane::TestUserInterface ui;  // nothing queued: the dialog is cancelled
            const win32::ScopedUserInterface scoped(ui);
            runUnitsDialog();
            mvedTextScr();
        }
    };
    cycles(1000);
    EXPECT_LE(morvane::journal().size(), 2 * 4096u);
    EXPECT_LE(morvane::consoleCalls().size(), 2 * 4096u);
    const std::size_t first = heapInUse();
    // 16 bytes lost a cycle make 128 KiB here; the heap in use moves by a few KiB otherwise.
    cycles(8000);
    EXPECT_LE(morvane::journal().size(), 2 * 4096u);
    EXPECT_LE(morvane::consoleCalls().size(), 2 * 4096u);
    const std::size_t last = heapInUse();
    unloadModule();
    if (measured) {
        EXPECT_LE(static_cast<long long>(last) - static_cast<long long>(first), 64 * 1024)
            << "heap in use after 1,000 dialogs: " << first << " bytes, 8,000 later: " << last;
    }
}

}  // namespace
