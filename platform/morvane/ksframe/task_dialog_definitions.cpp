/*
 * Looks up one dialog definition in UTF-8 text made of "[dialog]" sections with "key = value"
 * lines. The scan fills one record at a time; the next section header or the end of the text
 * closes it, and the first complete record with the wanted file and id is returned, leaving the
 * rest unread. Lines that don't parse are skipped without a report, so a caller can't tell a
 * malformed definition from an absent one.
 */
#include <ksframe/task_dialog_definitions.h>

#include <win32/format.h>

#include <charconv>
#include <cstddef>
#include <utility>

namespace ksframe {

namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    // For blank input, substr would throw on a start of npos.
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
        // Pairs are consumed left to right, so two backslashes and an n give one backslash and an
        // n, not a line break. A lone final backslash or an unlisted escape stays as written.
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
    // The end test must precede the read of *next. "7 Open" passes; "7", "7Open", "+7 Open" and a
    // number beyond int do not.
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
    TaskDialogDefinition definition;
    // An empty text is allowed; the other fields are required.
    bool complete() const {
        return !file.empty() && !id.empty() && !definition.title.empty() && !definition.choices.empty();
    }
};

}  // namespace

std::optional<TaskDialogDefinition> findTaskDialogDefinition(std::string_view content, std::wstring_view file,
                                                             std::wstring_view id) {
    std::optional<Record> current;
    auto matches = [&](const std::optional<Record>& record) {
        return record && record->complete() && record->file == file && record->id == id;
    };
    std::size_t pos = 0;
    while (pos < content.size()) {
        auto end = content.find('\n', pos);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        const std::string_view line = trim(content.substr(pos, end - pos));
        // On a last line without a newline this is size + 1, which still ends the loop.
        pos = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Test the finished record before the reset discards it.
            if (matches(current)) {
                return std::move(current->definition);
            }
            // Under any other header no record is open, so its keys are ignored.
            current.reset();
            if (line == "[dialog]") {
                current.emplace();
            }
            continue;
        }
        // Splits at the first '=', so a value may contain more of them.
        const auto equals = line.find('=');
        if (!current || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        // A repeated key overwrites the earlier value, while choices accumulate in file order.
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
    // No header follows the last section, so it is tested here.
    if (matches(current)) {
        return std::move(current->definition);
    }
    return std::nullopt;
}

}  // namespace ksframe
