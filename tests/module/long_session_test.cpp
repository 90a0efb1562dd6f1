// A long session: opening and cancelling the Drawing Units dialog again and again leaves the
// memory where it was after the first thousand times.
#include "entry/commands.h"
#include "entry/entry_point.h"

#include "support/attached_module.h"

#include <host/mvhost.h>

#include <sys/resource.h>

namespace {

long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

class LongSessionTest : public AttachedModuleTest {};

TEST_F(LongSessionTest, MemoryStaysFlatOverAHundredThousandDialogs) {
    // The sanitizer holds freed memory back on purpose: the resident size says nothing there.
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
    const long first = maxResidentKiB();
    cycles(measured ? 99000 : 9000);
    const long last = maxResidentKiB();
    unloadModule();
    EXPECT_LE(morvane::journal().size(), 2 * 4096u);
    EXPECT_LE(morvane::consoleCalls().size(), 2 * 4096u);
    if (measured) {
        EXPECT_LE(last - first, 2048)
            << "first 1,000: " << first << " KiB, after 100,000: " << last << " KiB";
    }
}

}  // namespace
