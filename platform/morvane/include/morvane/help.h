// Help pages: one Markdown file for each help topic, looked for in the help folders. The page
// of a topic is the part after its last '/', in lower case, with ".md" after it
// ("UNIT/drawing_units_dialog" -> drawing_units_dialog.md).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where pages are looked for, in order (none by default).
void setHelpFolders(std::vector<std::filesystem::path> folders);
const std::vector<std::filesystem::path>& helpFolders();

// The file name of a topic's page; empty for a topic that names none.
std::string helpPageName(std::wstring_view topic);
// The first folder's page of the topic that exists.
std::optional<std::filesystem::path> findHelpPage(std::wstring_view topic);

// A user interface that shows help in a window of its own implements this next to
// win32::UserInterface; without it the page's text is written to the command line.
class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    // `page` is null when the topic has no page.
    virtual void showHelp(std::wstring_view topic, const std::filesystem::path* page) = 0;
};

// What F1 and a Help button do: "Help topic: TOPIC", then the page in the viewer, or its text.
void showHelp(std::wstring_view topic);

}  // namespace morvane
