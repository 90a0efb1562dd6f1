// The host's own commands and the dispatch of module commands.
#include "app/command_line.h"

#include "app/drawing_commands.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <morvane/registry.h>
#include <win32/text.h>
#include <win32/format.h>
#include <win32/library.h>
#include <win32/ui.h>

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morv {
namespace {

using win32::isLineBlank;
using win32::trimBlanks;

void say(std::wstring_view text) {
    std::wstring line(text);
    line += L'\n';
    win32::currentUserInterface().write(line);
}

std::wstring_view takeWord(std::wstring_view& rest) {
    rest = trimBlanks(rest);
    std::size_t end = 0;
    while (end < rest.size() && !isLineBlank(rest[end])) {
        ++end;
    }
    const std::wstring_view word = rest.substr(0, end);
    rest = trimBlanks(rest.substr(end));
    return word;
}

std::vector<std::wstring_view> words(std::wstring_view rest) {
    std::vector<std::wstring_view> out;
    for (std::wstring_view w = takeWord(rest); !w.empty(); w = takeWord(rest)) {
        out.push_back(w);
    }
    return out;
}

// A file name as typed: the rest of the line, quotes around it removed.
std::wstring fileArgument(std::wstring_view rest) {
    rest = trimBlanks(rest);
    if (rest.size() >= 2 && rest.front() == L'"' && rest.back() == L'"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    return std::wstring(rest);
}

// A bare file name that is not in the current folder is looked for where libraries are.
std::filesystem::path moduleFile(const std::wstring& typed) {
    const std::filesystem::path file(win32::toUtf8(typed));
    std::error_code error;
    if (file.has_parent_path() || std::filesystem::exists(file, error)) {
        return file;
    }
    for (const auto& folder : win32::librarySearchPath()) {
        if (std::filesystem::is_regular_file(folder / file, error)) {
            return folder / file;
        }
    }
    return file;
}

void setVar(const std::vector<std::wstring_view>& args) {
    if (args.size() != 2) {
        say(L"Usage: SETVAR NAME VALUE");
        return;
    }
    const auto result = morvane::setVariableFromText(args[0], args[1]);
    if (!result.ok) {
        say(result.text);
        return;
    }
    // Drawings from elsewhere hold such values and the module copes, but no command offers them.
    struct Offered {
        const wchar_t* name;
        int low;
        int high;
    };
    static constexpr Offered kOffered[] = {
        {L"LUNITS", 1, 5}, {L"LUPREC", 0, 8},    {L"AUNITS", 0, 4},        {L"AUPREC", 0, 8},
        {L"ANGDIR", 0, 1}, {L"INSUNITS", 0, 20}, {L"LIGHTINGUNITS", 0, 2},
    };
    const std::wstring name = morvane::canonicalVariableName(args[0]);
    const auto value = win32::readDecimalInt32(result.text);
    for (const Offered& o : kOffered) {
        if (name == o.name && value && (*value < o.low || *value > o.high)) {
            say(name + L" " + result.text + L" is outside " + std::to_wstring(o.low) + L" to " +
                std::to_wstring(o.high) + L"; kept as given");
        }
    }
}

void getVar(const std::vector<std::wstring_view>& args) {
    if (args.size() != 1) {
        say(L"Usage: GETVAR NAME");
        return;
    }
    const auto result = morvane::getVariableText(args[0]);
    if (result.ok) {
        say(morvane::canonicalVariableName(args[0]) + L"=" + result.text);
    } else {
        say(result.text);
    }
}

void cmdVersion(const std::vector<std::wstring_view>& args) {
    const auto value = args.size() == 1 ? win32::readDecimalInt32(args[0]) : std::nullopt;
    if (!value || *value < 0 || *value > 255) {
        say(L"Usage: CMDVERSION N, with N from 0 to 255");
        return;
    }
    morvane::setCommandVersion(static_cast<std::uint8_t>(*value));
}

void promptOutput(const std::vector<std::wstring_view>& args) {
    const auto value = args.size() == 1 ? win32::readDecimalInt32(args[0]) : std::nullopt;
    if (!value || (*value != 0 && *value != 1)) {
        say(L"Usage: PROMPTOUTPUT 0 or PROMPTOUTPUT 1");
        return;
    }
    morvane::setPromptOutput(*value);
}

// RTOS and ANGTOS: a value, then optional units and precision (-1 by default).
void convert(const wchar_t* name, const std::vector<std::wstring_view>& args, bool angle) {
    const auto value = args.empty() ? std::nullopt : win32::readDecimalReal(args[0]);
    const auto units = args.size() > 1 ? win32::readDecimalInt32(args[1]) : std::optional<int>(-1);
    const auto precision = args.size() > 2 ? win32::readDecimalInt32(args[2]) : std::optional<int>(-1);
    if (args.empty() || args.size() > 3 || !value || !units || !precision) {
        say(std::wstring(L"Usage: ") + name + (angle ? L" RADIANS" : L" VALUE") + L" [UNITS [PRECISION]]");
        return;
    }
    wchar_t text[256] = {};
    const int status =
        angle ? mvdbAngToS(*value, *units, *precision, text) : mvdbRToS(*value, *units, *precision, text);
    if (status != MVRT_NORM) {
        say(std::wstring(name) + L": cannot write " + std::wstring(args[0]) + L" in units " +
            std::to_wstring(*units) + L" at precision " + std::to_wstring(*precision) + L".");
        return;
    }
    say(text);
}

void angToF(std::wstring_view rest) {
    const std::wstring text(trimBlanks(rest));
    if (text.empty()) {
        say(L"Usage: ANGTOF TEXT");
        return;
    }
    double angle = 0.0;
    if (text.find(L'\0') != std::wstring::npos || mvdbAngToF(text.c_str(), -1, &angle) != MVRT_NORM) {
        say(L"ANGTOF: \"" + text + L"\" is not an angle.");
        return;
    }
    wchar_t number[64];
    std::swprintf(number, 64, L"%.17g", angle);
    say(number);
}

template <class Work>
bool guarded(std::wstring_view what, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        say(std::wstring(what) + L" failed: " + win32::fromUtf8(e.what()));
    } catch (...) {
        say(std::wstring(what) + L" failed with an unknown exception.");
    }
    return false;
}

void insUnitsWarn(const std::vector<std::wstring_view>& args) {
    if (!args.empty()) {
        say(L"Usage: INSUNITSWARN");
        return;
    }
    using Warning = std::int32_t (*)();
    auto* warning = reinterpret_cast<Warning>(morvane::findAnyModuleExport("showInsUnitsWarning"));
    if (warning == nullptr) {
        say(L"No loaded module exports showInsUnitsWarning.");
        return;
    }
    std::int32_t answer = 0;
    morvane::CommandRunningScope running;
    if (guarded(L"showInsUnitsWarning", [&] { answer = warning(); })) {
        say(L"showInsUnitsWarning=" + std::to_wstring(answer));
    }
}

void moduleCommand(const morvane::RegisteredCommand& command, std::wstring_view rest) {
    if (!rest.empty()) {
        say(command.globalName + L" takes nothing after its name on the command line.");
        return;
    }
    morvane::CommandRunningScope running;
    guarded(L"Command " + command.globalName, command.function);
}

}  // namespace

bool runCommandLine(std::wstring_view line) {
    std::wstring_view rest = trimBlanks(line);
    if (rest.empty() || rest.front() == L';') {
        return true;
    }
    const std::wstring name = win32::upperCase(takeWord(rest));
    const auto args = words(rest);
    if (name == L"QUIT") {
        if (args.empty()) {
            return !mayCloseDrawing();
        }
        say(L"Usage: QUIT");
    } else if (name == L"SETVAR") {
        setVar(args);
    } else if (name == L"GETVAR") {
        getVar(args);
    } else if (name == L"CMDVERSION") {
        cmdVersion(args);
    } else if (name == L"PROMPTOUTPUT") {
        promptOutput(args);
    } else if (name == L"APPLOAD" || name == L"APPUNLOAD") {
        const std::wstring file = fileArgument(rest);
        if (file.empty()) {
            say(name == L"APPLOAD" ? L"Usage: APPLOAD FILE" : L"Usage: APPUNLOAD NAME");
        } else {
            say((name == L"APPLOAD" ? morvane::loadModule(moduleFile(file)) : morvane::unloadModule(file))
                    .message);
        }
    } else if (name == L"OPEN") {
        openCommand(fileArgument(rest));
    } else if (name == L"SAVE") {
        saveCommand(std::wstring(rest));
    } else if (name == L"SAVEAS") {
        saveAsCommand(fileArgument(rest));
    } else if (name == L"RTOS") {
        convert(L"RTOS", args, false);
    } else if (name == L"ANGTOS") {
        convert(L"ANGTOS", args, true);
    } else if (name == L"ANGTOF") {
        angToF(rest);
    } else if (name == L"INSUNITSWARN") {
        insUnitsWarn(args);
    } else if (const auto command = morvane::findCommand(name)) {
        moduleCommand(*command, rest);
    } else {
        say(L"Unknown command \"" + name + L"\".");
    }
    return true;
}

void commandLoop() {
    for (;;) {
        // No line means the input has ended; a cancel at the command prompt cancels nothing.
        const auto line = win32::currentUserInterface().readLine(L"Command: ");
        if (!line) {
            return;
        }
        if (*line == L"^C") {
            continue;
        }
        bool goOn = true;
        guarded(L"The command line", [&] { goOn = runCommandLine(*line); });
        if (!goOn) {
            return;
        }
    }
}

}  // namespace morv
