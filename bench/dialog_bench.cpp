// The Drawing Units dialog opened (its controls filled, the sample written) and cancelled in
// process, with the module attached to the real resource library as the loader attaches it.
// The heap allocations of one open are counted by this binary's own operator new.
#include "allocation_count.h"

#include "entry/commands.h"
#include "entry/entry_point.h"
#include "entry/resource_module.h"

#include <morvane/drawing.h>
#include <win32/library.h>
#include <win32/ui.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Cancels every dialog at once, as Esc would; it asks nothing else.
class CancellingInterface final : public win32::UserInterface {
  public:
    bool dialogAction(HWND) override { return false; }
    int messageBox(std::wstring_view, std::wstring_view, UINT) override { return IDCANCEL; }
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override {
        return IDCANCEL;
    }
    std::optional<std::wstring> readLine(std::wstring_view) override { return std::nullopt; }
    void write(std::wstring_view) override {}
};

void BM_UnitsDialogOpenSampleCancel(benchmark::State& state) {
    morvane::resetHostForTests();
    const std::filesystem::path bin = MV_BIN_DIR;
    win32::setLibrarySearchPath({bin});
    const HINSTANCE instance = win32::registerCodeModule(bin / "units.mvx");
    if (instance == nullptr || attach(instance, kResourceLibraryName) == 0) {
        state.SkipWithError("the module does not attach to its resource library");
        return;
    }
    initModule();
    CancellingInterface ui;
    const win32::ScopedUserInterface scoped(ui);
    runUnitsDialog();  // the first open parses what later ones reuse
    const std::size_t before = bench::allocationCount();
    std::size_t opens = 0;
    for (auto _ : state) {
        runUnitsDialog();
        ++opens;
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(opens));
    unloadModule();
    detach();
    win32::unregisterCodeModule(instance);
    win32::setLibrarySearchPath({});
    morvane::resetHostForTests();
}
BENCHMARK(BM_UnitsDialogOpenSampleCancel)->Unit(benchmark::kMicrosecond);

}  // namespace
