/*
 * Turns a help topic into a Markdown page from one of the registered folders and shows it through
 * the current user interface. The topic is first reduced to a plain file name, that name is tried
 * in the folders, and the outcome goes to the interface. The folder list is shared state, so a
 * lookup finds nothing until setHelpFolders has filled it.
 */
#include <morvane/help.h>

#include <win32/format.h>
#include <win32/ui.h>

#include <cwctype>
#include <fstream>
#include <iterator>
#include <utility>

namespace morvane {
namespace {

std::vector<std::filesystem::path>& folders() {
    static std::vector<std::filesystem::path> list;
    return list;
}

}  // namespace

void setHelpFolders(std::vector<std::filesystem::path> list) {
    folders() = std::move(list);
}

const std::vector<std::filesystem::path>& helpFolders() {
    return folders();
}

// Only the part after the last slash counts, so L"draw/Line_2" gives "line_2.md". An empty result,
// as for L"draw/", means the topic has no page.
std::string helpPageName(std::wstring_view topic) {
    if (const auto slash = topic.rfind(L'/'); slash != std::wstring_view::npos) {
        topic.remove_prefix(slash + 1);
    }
    std::string name;
    for (const wchar_t c : topic) {
        // A topic is a word of the module's; anything that could leave the folder names no page.
        if (c > 0x7F || (std::iswalnum(static_cast<wint_t>(c)) == 0 && c != L'_' && c != L'-')) {
            return {};
        }
        name.push_back(static_cast<char>(std::towlower(static_cast<wint_t>(c))));
    }
    return name.empty() ? std::string() : name + ".md";
}

std::optional<std::filesystem::path> findHelpPage(std::wstring_view topic) {
    const std::string name = helpPageName(topic);
    if (name.empty()) {
        return std::nullopt;
    }
    // List order is priority: the first folder holding the file wins. The error_code overload
    // makes an unreadable folder a miss, not an exception.
    for (const auto& folder : folders()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / name, error)) {
            return folder / name;
        }
    }
    return std::nullopt;
}

void showHelp(std::wstring_view topic) {
    win32::UserInterface& ui = win32::currentUserInterface();
    ui.write(L"Help topic: " + std::wstring(topic) + L"\n");
    const auto page = findHelpPage(topic);
    if (auto* viewer = dynamic_cast<HelpViewer*>(&ui)) {
        // A viewer is called even without a page and then gets null. The pointer refers to the
        // local page, so it is valid only during this call.
        viewer->showHelp(topic, page ? &*page : nullptr);
        return;
    }
    if (page) {
        std::ifstream in(*page, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ui.write(win32::fromUtf8(text) + (text.ends_with('\n') ? L"" : L"\n"));
    }
}

}  // namespace morvane
