// The reader of KsApplicationFrame's definitions file, apart from the file so that it can be
// given any text. The format, of our own:
//
//   # comment
//   [dialog]
//   file=/MvTaskDialogs;component/TaskDialogs.xaml
//   id=Units.InsertUnits
//   title=...
//   text=...            (\n is a line break, \\ a backslash)
//   choice=1 text of the choice that answers 1
//
// A definition is used when it has a file, an id, a title and at least one choice; lines that do
// not fit are skipped, and the first definition of a file and id wins.
#pragma once

#include <win32/ui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksframe {

struct TaskDialogDefinition {
    std::wstring title;
    std::wstring text;
    std::vector<win32::UserInterface::Choice> choices;
};

// The definition of `file` and `id` in `content` (UTF-8 text); nullopt when it has none.
std::optional<TaskDialogDefinition> findTaskDialogDefinition(std::string_view content, std::wstring_view file,
                                                             std::wstring_view id);

}  // namespace ksframe
