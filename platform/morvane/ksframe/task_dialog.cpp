// KsApplicationFrame: the host's task dialogs behind a small C interface, so that a module can
// bind the library when it first shows one. Definitions come from a text file of our own beside
// the library (TaskDialogs.def):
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
#include <host/kstaskdialog.h>

#include <win32/format.h>
#include <win32/ui.h>

#include <dlfcn.h>

#include <charconv>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct KsTaskDialogHandle {
    std::filesystem::path definitionsFile;
    struct Definition {
        std::wstring title;
        std::wstring text;
        std::vector<win32::UserInterface::Choice> choices;
    };
    std::optional<Definition> loaded;
};

namespace {

// Definitions files are small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxDefinitionsSize = 1u << 20;

std::filesystem::path besideLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KsTaskDialogCreate), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::path(info.dli_fname).parent_path() / kKsTaskDialogDefinitionsFile;
}

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::wstring unescape(std::string_view value) {
    const std::wstring wide = win32::fromUtf8(value);
    std::wstring out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\\' && i + 1 < wide.size()) {
            if (wide[i + 1] == L'n') {
                out += L'\n';
                ++i;
                continue;
            }
            if (wide[i + 1] == L'\\') {
                out += L'\\';
                ++i;
                continue;
            }
        }
        out += wide[i];
    }
    return out;
}

// "NUMBER TEXT"; nullopt when the number or the text is missing.
std::optional<win32::UserInterface::Choice> parseChoice(std::string_view value) {
    int result = 0;
    const char* begin = value.data();
    const char* end = begin + value.size();
    const auto [next, error] = std::from_chars(begin, end, result);
    if (error != std::errc{} || next == end || (*next != ' ' && *next != '\t')) {
        return std::nullopt;
    }
    const std::string_view text = trim(std::string_view(next, static_cast<std::size_t>(end - next)));
    if (text.empty()) {
        return std::nullopt;
    }
    return win32::UserInterface::Choice{unescape(text), result};
}

struct Record {
    std::wstring file;
    std::wstring id;
    KsTaskDialogHandle::Definition definition;
    bool complete() const {
        return !file.empty() && !id.empty() && !definition.title.empty() && !definition.choices.empty();
    }
};

std::optional<KsTaskDialogHandle::Definition> findDefinition(const std::filesystem::path& path,
                                                             std::wstring_view file, std::wstring_view id) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxDefinitionsSize) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::optional<Record> current;
    auto matches = [&](const std::optional<Record>& record) {
        return record && record->complete() && record->file == file && record->id == id;
    };
    std::size_t pos = 0;
    while (pos < content.size()) {
        auto end = content.find('\n', pos);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string_view line = trim(std::string_view(content).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (matches(current)) {
                return current->definition;
            }
            current.reset();
            if (line == "[dialog]") {
                current.emplace();
            }
            continue;
        }
        const auto equals = line.find('=');
        if (!current || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "file") {
            current->file = win32::fromUtf8(value);
        } else if (key == "id") {
            current->id = win32::fromUtf8(value);
        } else if (key == "title") {
            current->definition.title = unescape(value);
        } else if (key == "text") {
            current->definition.text = unescape(value);
        } else if (key == "choice") {
            if (auto choice = parseChoice(value)) {
                current->definition.choices.push_back(std::move(*choice));
            }
        }
    }
    if (matches(current)) {
        return current->definition;
    }
    return std::nullopt;
}

// A modal dialog disables its owner while it is up.
class OwnerDisabled {
  public:
    explicit OwnerDisabled(HWND owner) : owner_(IsWindow(owner) ? owner : nullptr) {
        if (owner_ != nullptr) {
            wasDisabled_ = EnableWindow(owner_, FALSE) != 0;
        }
    }
    ~OwnerDisabled() {
        if (owner_ != nullptr && !wasDisabled_ && IsWindow(owner_)) {
            EnableWindow(owner_, TRUE);
        }
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

  private:
    HWND owner_;
    bool wasDisabled_ = false;
};

}  // namespace

extern "C" {

KsTaskDialogHandle* KsTaskDialogCreate() {
    try {
        return new KsTaskDialogHandle{besideLibrary(), std::nullopt};
    } catch (...) {
        return nullptr;
    }
}

KsTaskDialogHandle* KsTaskDialogCreateWithDefinitions(const char* definitionsFile) {
    if (definitionsFile == nullptr) {
        return nullptr;
    }
    try {
        return new KsTaskDialogHandle{std::filesystem::path(definitionsFile), std::nullopt};
    } catch (...) {
        return nullptr;
    }
}

void KsTaskDialogDestroy(KsTaskDialogHandle* dialog) {
    delete dialog;
}

int KsTaskDialogLoadFromFile(KsTaskDialogHandle* dialog, const wchar_t* file, const wchar_t* id,
                             const TASKDIALOG_KEYVALUE* /*keyValues*/, int /*flag*/) {
    if (dialog == nullptr) {
        return 0;
    }
    dialog->loaded.reset();
    if (file == nullptr || id == nullptr || dialog->definitionsFile.empty()) {
        return 0;
    }
    try {
        dialog->loaded = findDefinition(dialog->definitionsFile, file, id);
    } catch (...) {
        dialog->loaded.reset();
    }
    return dialog->loaded ? 1 : 0;
}

int KsTaskDialogShowDialog(KsTaskDialogHandle* dialog, HWND owner) {
    if (dialog == nullptr || !dialog->loaded) {
        return 0;
    }
    try {
        const OwnerDisabled guard(owner);
        return win32::currentUserInterface().taskDialog(dialog->loaded->title, dialog->loaded->text,
                                                        dialog->loaded->choices);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
