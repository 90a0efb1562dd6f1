// A task-dialog definitions file from outside, searched for the host's own dialog and for a short
// file and id that mutations reach easily. Whatever is found must be usable as it is shown.
#include <ksframe/task_dialog_definitions.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (const auto& [file, id] :
         {std::pair{L"/MvTaskDialogs;component/TaskDialogs.xaml", L"Units.InsertUnits"},
          std::pair{L"f", L"i"}}) {
        const auto definition = ksframe::findTaskDialogDefinition(content, file, id);
        if (definition && (definition->title.empty() || definition->choices.empty())) {
            std::abort();
        }
    }
    return 0;
}
