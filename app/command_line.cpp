// The host's own commands and the dispatch of module commands.
#include "app/command_line.h"

#include "app/drawing_commands.h"
#include "app/geometry_commands.h"

#include <host/mvhost.h>
#include <morvane/conversions.h>
#include <morvane/drawing.h>
#include <morvane/drawing_viewer.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <morvane/registry.h>
#include <win32/format.h>
#include <win32/library.h>
#include <win32/text.h>
#include <win32/ui.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>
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

// Shows why the line cannot be done and records the refusal for whoever runs the lines.
void refuse(std::wstring_view reason) {
    say(reason);
    morvane::refuseLine(std::wstring(reason));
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
    std::filesystem::path file(win32::toUtf8(typed));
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

// A question on the command line; nullopt when it was cancelled, or answered with nothing.
std::optional<std::wstring> ask(const std::wstring& prompt) {
    const auto answer = win32::currentUserInterface().readLine(prompt);
    if (!answer || *answer == L"^C" || trimBlanks(*answer).empty()) {
        return std::nullopt;
    }
    return std::wstring(trimBlanks(*answer));
}

constexpr double kFullTurn = 6.283185307179586;

// ANGBASE takes an angle in any form the angle reader knows when it carries its unit (90d, 100g,
// N 45d E, 1.5708r); a bare number stays radians. Answers the radians as SETVAR takes them.
std::wstring baseAngleText(const std::wstring& typed) {
    if (win32::readDecimalReal(typed)) {
        return typed;
    }
    const auto radians = morvane::parseAngle(typed, AngularUnitsType::Radians, 0.0);
    if (!radians) {
        return typed;  // refused below, with the reason
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%.17g", *radians);
    return text;
}

// SETVAR NAME VALUE; what is missing is asked for, as CAD command lines do.
void setVar(std::wstring_view rest) {
    std::wstring typedName(takeWord(rest));
    std::wstring typedValue(rest);
    if (typedName.empty()) {
        const auto answer = ask(L"Variable name: ");
        if (!answer) {
            return;
        }
        // A value typed after the name, as on the command's own line, answers the next question.
        std::wstring_view words = *answer;
        typedName = takeWord(words);
        typedValue = words;
    }
    const auto current = morvane::getVariableText(typedName);
    if (!current) {
        refuse(current.why());
        return;
    }
    const std::wstring name = morvane::canonicalVariableName(typedName);
    if (typedValue.empty()) {
        const auto answer = ask(L"New value for " + name + L" <" + *current + L">: ");
        if (!answer) {
            return;  // the value stays
        }
        typedValue = *answer;
    }
    const bool baseAngle = name == L"ANGBASE";
    const auto result =
        morvane::setVariableFromText(name, baseAngle ? baseAngleText(typedValue) : typedValue);
    if (!result) {
        refuse(baseAngle ? L"ANGBASE needs an angle with its unit (90d, 100g, N, 1.5708r) or a number of "
                           L"radians, not \"" +
                               win32::visibleText(typedValue) + L"\"."
                         : result.why());
        return;
    }
    if (const auto bare = win32::readDecimalReal(typedValue);
        baseAngle && bare && std::fabs(*bare) > kFullTurn) {
        say(typedValue + L" radians is more than a full turn; for degrees write " + typedValue + L"d");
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
    const auto value = win32::readDecimalInt32(*result);
    for (const Offered& o : kOffered) {
        if (name == o.name && value && (*value < o.low || *value > o.high)) {
            say(name + L" " + *result + L" is outside " + std::to_wstring(o.low) + L" to " +
                std::to_wstring(o.high) + L"; kept as given");
        }
    }
}

void getVar(std::wstring_view rest) {
    const auto args = words(rest);
    if (args.size() != 1) {
        refuse(L"Usage: GETVAR NAME");
        return;
    }
    const auto result = morvane::getVariableText(args[0]);
    if (result) {
        say(morvane::canonicalVariableName(args[0]) + L"=" + *result);
    } else {
        refuse(result.why());
    }
}

void cmdVersion(std::wstring_view rest) {
    const auto args = words(rest);
    const auto value = args.size() == 1 ? win32::readDecimalInt32(args[0]) : std::nullopt;
    if (!value || *value < 0 || *value > 255) {
        refuse(L"Usage: CMDVERSION N, with N from 0 to 255");
        return;
    }
    morvane::setCommandVersion(static_cast<std::uint8_t>(*value));
}

void promptOutput(std::wstring_view rest) {
    const auto args = words(rest);
    const auto value = args.size() == 1 ? win32::readDecimalInt32(args[0]) : std::nullopt;
    if (!value || (*value != 0 && *value != 1)) {
        refuse(L"Usage: PROMPTOUTPUT 0 or PROMPTOUTPUT 1");
        return;
    }
    morvane::setPromptOutput(*value);
}

// RTOS and ANGTOS: a value, then optional units and precision (-1: the drawing's own).
void convert(const wchar_t* name, std::wstring_view rest, bool angle) {
    const auto args = words(rest);
    const std::wstring usage =
        std::wstring(L"Usage: ") + name + (angle ? L" RADIANS" : L" VALUE") + L" [UNITS [PRECISION]]";
    if (args.empty() || args.size() > 3) {
        refuse(usage);
        return;
    }
    // Plain values rather than optionals: the optimiser cannot follow an optional's engaged flag
    // through the early return and warns that the value may be used unset.
    double value = 0.0;
    int units = -1;
    int precision = -1;
    const auto readValue = win32::readDecimalReal(args[0]);
    const auto readUnits = args.size() > 1 ? win32::readDecimalInt32(args[1]) : std::optional<int>(-1);
    const auto readPrecision = args.size() > 2 ? win32::readDecimalInt32(args[2]) : std::optional<int>(-1);
    if (!readValue || !readUnits || !readPrecision) {
        refuse(usage);
        return;
    }
    value = *readValue;
    units = *readUnits;
    precision = *readPrecision;
    wchar_t text[256] = {};
    const int status =
        angle ? mvdbAngToS(value, units, precision, text) : mvdbRToS(value, units, precision, text);
    if (status != MVRT_NORM) {
        // -1 stands for the drawing's variable: name the value that was used.
        auto used = [](int given, const wchar_t* variable) {
            if (given != -1) {
                return std::to_wstring(given);
            }
            const auto current = morvane::getVariableText(variable);
            return (current ? *current : L"?") + L" (" + variable + L")";
        };
        refuse(std::wstring(name) + L": cannot write " + std::wstring(args[0]) + L" in units " +
               used(units, angle ? L"AUNITS" : L"LUNITS") + L" at precision " +
               used(precision, angle ? L"AUPREC" : L"LUPREC") + L".");
        return;
    }
    say(text);
}

void angToF(std::wstring_view rest) {
    const std::wstring text(trimBlanks(rest));
    if (text.empty()) {
        refuse(L"Usage: ANGTOF TEXT");
        return;
    }
    double angle = 0.0;
    if (text.find(L'\0') != std::wstring::npos || mvdbAngToF(text.c_str(), -1, &angle) != MVRT_NORM) {
        say(L"ANGTOF: \"" + win32::visibleText(text) + L"\" is not an angle.");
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
        refuse(std::wstring(what) + L" failed: " + win32::visibleText(win32::fromUtf8(e.what())));
    } catch (...) {
        refuse(std::wstring(what) + L" failed with an unknown exception.");
    }
    return false;
}

void insUnitsWarn(std::wstring_view rest) {
    if (!rest.empty()) {
        refuse(L"Usage: INSUNITSWARN");
        return;
    }
    using Warning = std::int32_t (*)();
    auto* warning = reinterpret_cast<Warning>(morvane::findAnyModuleExport("showInsUnitsWarning"));
    if (warning == nullptr) {
        refuse(L"No loaded module exports showInsUnitsWarning.");
        return;
    }
    std::int32_t answer = 0;
    morvane::CommandRunningScope running;
    if (guarded(L"showInsUnitsWarning", [&] { answer = warning(); })) {
        // Scripts read the number; the words are for the person.
        const wchar_t* meaning = answer == 1   ? L" (set the insertion units to Unitless)"
                                 : answer == 2 ? L" (keep the insertion units)"
                                               : L" (not an answer the warning gives)";
        say(L"showInsUnitsWarning=" + std::to_wstring(answer) + meaning);
    }
}

void moduleCommand(const morvane::RegisteredCommand& command, std::wstring_view rest) {
    if (!rest.empty()) {
        refuse(command.globalName + L" takes nothing after its name on the command line.");
        return;
    }
    morvane::CommandRunningScope running;
    guarded(L"Command " + command.globalName, command.function);
}

void quit(std::wstring_view rest);
void help(std::wstring_view rest);

void rtos(std::wstring_view rest) {
    convert(L"RTOS", rest, false);
}

void angToS(std::wstring_view rest) {
    convert(L"ANGTOS", rest, true);
}

void openFile(std::wstring_view rest) {
    openCommand(fileArgument(rest));
}

void saveFile(std::wstring_view rest) {
    saveCommand(std::wstring(rest));
}

void saveAsFile(std::wstring_view rest) {
    saveAsCommand(fileArgument(rest));
}

void appLoad(std::wstring_view rest) {
    const std::wstring file = fileArgument(rest);
    if (file.empty()) {
        refuse(L"Usage: APPLOAD FILE");
        return;
    }
    const auto result = morvane::loadModule(moduleFile(file));
    result ? say(*result) : refuse(result.why());
}

void appUnload(std::wstring_view rest) {
    const std::wstring name = fileArgument(rest);
    if (name.empty()) {
        refuse(L"Usage: APPUNLOAD NAME");
        return;
    }
    const auto result = morvane::unloadModule(name);
    result ? say(*result) : refuse(result.why());
}

// ZOOM [EXTENTS]: the whole drawing in view, where a window shows it.
void zoom(std::wstring_view rest) {
    const auto args = words(rest);
    const bool extents =
        args.empty() ||
        (args.size() == 1 && (win32::upperCase(args[0]) == L"EXTENTS" || win32::upperCase(args[0]) == L"E"));
    if (!extents) {
        refuse(L"Usage: ZOOM [EXTENTS]");
        return;
    }
    if (auto* viewer = dynamic_cast<morvane::DrawingViewer*>(&win32::currentUserInterface())) {
        viewer->zoomExtents();
    } else {
        say(L"ZOOM: no window shows the drawing here.");
    }
}

// The host's own commands: the line dispatches through this table and HELP lists it, so a new
// command is one entry here.
struct HostCommand {
    const wchar_t* name;                  // as typed, in capitals
    const wchar_t* usage;                 // the command's line as HELP shows it
    const wchar_t* summary;               // what it does
    void (*run)(std::wstring_view rest);  // `rest`: what follows the name, blanks trimmed
    // Whether words may follow the name on its line; without, a Space after the name ends the line.
    bool takesWords = true;
};

constexpr HostCommand kHostCommands[] = {
    {L"SETVAR", L"SETVAR [NAME [VALUE]]",
     L"set a system variable; asks for the name and the value when they are not given "
     L"(ANGBASE: an angle with its unit such as 90d, 100g or N, or a number of radians)",
     setVar},
    {L"GETVAR", L"GETVAR NAME", L"show a system variable as NAME=VALUE", getVar},
    {L"CMDVERSION", L"CMDVERSION N", L"what commands are told the command version is", cmdVersion},
    {L"PROMPTOUTPUT", L"PROMPTOUTPUT 0|1", L"whether commands may print their prompts", promptOutput},
    {L"APPLOAD", L"APPLOAD FILE", L"load a module", appLoad},
    {L"APPUNLOAD", L"APPUNLOAD NAME", L"unload a module", appUnload},
    {L"RTOS", L"RTOS VALUE [UNITS [PRECISION]]", L"write a length as the drawing would", rtos},
    {L"ANGTOS", L"ANGTOS RADIANS [UNITS [PRECISION]]", L"write an angle as the drawing would", angToS},
    {L"ANGTOF", L"ANGTOF TEXT", L"read an angle in the current units and show its radians", angToF},
    {L"INSUNITSWARN", L"INSUNITSWARN", L"ask the module's insertion-units warning and show the answer",
     insUnitsWarn, false},
    {L"OPEN", L"OPEN FILE", L"open a drawing file (asks first when the drawing in use has unsaved changes)",
     openFile},
    {L"SAVE", L"SAVE", L"save the drawing to its file; only what changed is written", saveFile, false},
    {L"SAVEAS", L"SAVEAS FILE", L"save the drawing to another file, which it then belongs to", saveAsFile},
    {L"DISTOF", L"DISTOF TEXT", L"read a length in any of its forms and show it in drawing units",
     distofCommand},
    {L"LIST", L"LIST [ALL | HANDLE...]", L"list entities of the drawing with their figures", listCommand},
    {L"DIST", L"DIST", L"the distance, angle and deltas between two points", distCommand, false},
    {L"ID", L"ID", L"the coordinates of a point", idCommand, false},
    {L"AREA", L"AREA", L"the area and perimeter of corner points, or of an entity (Object)", areaCommand,
     false},
    {L"EXTENTS", L"EXTENTS", L"the corners of the box around all geometry", extentsCommand, false},
    {L"ZOOM", L"ZOOM [EXTENTS]", L"show the whole drawing in the drawing window", zoom},
    {L"HELP", L"HELP [NAME]", L"this list, or one command's line and where its help is", help},
    {L"QUIT", L"QUIT", L"end the session (asks first when the drawing has unsaved changes)", quit, false},
};

const HostCommand* findHostCommand(std::wstring_view name) {
    for (const HostCommand& c : kHostCommands) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

// Set by QUIT when the session may end.
bool quitting = false;

void quit(std::wstring_view rest) {
    if (!rest.empty()) {
        refuse(L"Usage: QUIT");
        return;
    }
    quitting = mayCloseDrawing();
}

// The width HELP fills: the terminal's when a person reads it there, else the 80 columns a
// terminal has by default (so that a script's transcript does not depend on where it ran).
std::size_t helpWidth() {
    winsize size{};
    if (win32::currentUserInterface().typedByPerson() && isatty(STDOUT_FILENO) != 0 &&
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) {
        return size.ws_col;
    }
    return 80;
}

// `first` and then `words`, broken at blanks into lines of at most `width` columns, the lines
// after the first indented by `indent`; a word longer than a line stands on a line of its own.
std::wstring wrapped(std::wstring first, std::wstring_view words, std::size_t indent, std::size_t width) {
    std::wstring out;
    std::wstring line = std::move(first);
    bool lineHasWord = !line.empty();
    for (std::wstring_view rest = words; !trimBlanks(rest).empty();) {
        const std::wstring_view word = takeWord(rest);
        if (lineHasWord && line.size() + 1 + word.size() > width) {
            out += line + L"\n";
            line.assign(indent, L' ');
            lineHasWord = false;
        }
        if (lineHasWord) {
            line += L' ';
        }
        line += word;
        lineHasWord = true;
    }
    return out + line + L"\n";
}

constexpr std::size_t kSummaryColumn = 38;

std::wstring helpRow(std::wstring_view usage, std::wstring_view summary, std::size_t width) {
    std::wstring left = L"  " + std::wstring(usage);
    left.resize(std::max(left.size() + 1, kSummaryColumn), L' ');
    // The summary's first word goes after the usage even when the usage fills the line.
    std::wstring_view rest = summary;
    const std::wstring_view firstWord = takeWord(rest);
    return wrapped(left + std::wstring(firstWord), rest, kSummaryColumn, width);
}

// Where a command's help is: its topic, and the page of the repository's docs/help that holds
// it (the topic's last part, in lower case).
std::wstring helpPlace(std::wstring_view topic) {
    std::wstring page(topic.substr(topic.find_last_of(L'/') + 1));
    for (wchar_t& c : page) {
        c = win32::lowerCase(c);
    }
    return L"help topic " + std::wstring(topic) + L", page docs/help/" + page + L".md";
}

std::wstring moduleCommandRow(const morvane::RegisteredCommand& command, std::size_t width) {
    std::wstring words;
    if (!command.localName.empty() && command.localName != command.globalName) {
        words += L"(also " + command.localName + L")";
    }
    if (const auto bound = morvane::findHelpBinding(command.globalName); bound && !bound->topic.empty()) {
        words += (words.empty() ? L"" : L", ") + (L"help topic " + bound->topic);
    }
    return wrapped(L"  " + command.globalName, words, 4, width);
}

// HELP: the host's commands, then every loaded module's from the registry. HELP NAME: that
// command's line and where its help is.
void help(std::wstring_view rest) {
    const std::size_t width = helpWidth();
    const std::wstring_view name = takeWord(rest);
    if (!rest.empty()) {
        refuse(L"Usage: HELP [NAME]");
        return;
    }
    if (!name.empty()) {
        const std::wstring wanted = win32::upperCase(name);
        if (const HostCommand* command = findHostCommand(wanted)) {
            win32::currentUserInterface().write(helpRow(command->usage, command->summary, width) + L"  " +
                                                helpPlace(command->name) + L"\n");
        } else if (const auto found = morvane::findCommand(wanted)) {
            // Its page as for a host command: by its help topic, else by its name.
            const auto bound = morvane::findHelpBinding(found->globalName);
            const bool alias = !found->localName.empty() && found->localName != found->globalName;
            win32::currentUserInterface().write(
                helpRow(found->globalName + (alias ? L" (also " + found->localName + L")" : L""),
                        L"a command of " + found->group + L"; it takes nothing after its name", width) +
                L"  " + helpPlace(bound && !bound->topic.empty() ? bound->topic : found->globalName) + L"\n");
        } else {
            refuse(L"There is no command " + win32::visibleText(wanted) + L": HELP lists them.");
        }
        return;
    }
    std::wstring text = L"Host commands:\n";
    for (const HostCommand& c : kHostCommands) {
        text += helpRow(c.usage, c.summary, width);
    }
    text += helpRow(L"; TEXT", L"a comment", width);
    for (const std::wstring& group : morvane::commandGroups()) {
        const auto commands = morvane::commandsOf(group);
        if (commands.empty()) {
            continue;
        }
        text += L"Commands of " + group + L":\n";
        for (const auto& command : commands) {
            text += moduleCommandRow(command, width);
        }
    }
    win32::currentUserInterface().write(text);
}

// Whether the line starts with the name of a command, the host's or a loaded module's.
bool namesCommand(std::wstring_view line) {
    const std::wstring name = win32::upperCase(takeWord(line));
    return !name.empty() && (findHostCommand(name) != nullptr || morvane::findCommand(name).has_value());
}

// A command name after which a Space ends the line: one that takes nothing after it.
bool takesNothing(std::wstring_view typed) {
    const std::wstring name = win32::upperCase(trimBlanks(typed));
    if (const HostCommand* command = findHostCommand(name)) {
        return !command->takesWords;
    }
    return morvane::findCommand(name).has_value();
}

}  // namespace

std::wstring hostCommandList() {
    std::wstring text;
    for (const HostCommand& c : kHostCommands) {
        text += helpRow(c.usage, c.summary, 80);
    }
    return text + helpRow(L"; TEXT", L"a comment", 80);
}

bool runCommandLine(std::wstring_view line) {
    std::wstring_view rest = trimBlanks(line);
    if (rest.empty() || rest.front() == L';') {
        return true;
    }
    const std::wstring name = win32::upperCase(takeWord(rest));
    if (const HostCommand* command = findHostCommand(name)) {
        quitting = false;
        command->run(rest);
        return !std::exchange(quitting, false);
    }
    if (const auto command = morvane::findCommand(name)) {
        moduleCommand(*command, rest);
    } else {
        refuse(L"Unknown command \"" + win32::visibleText(name) + L"\".");
    }
    return true;
}

void commandLoop() {
    std::wstring last;  // the last line that named a command
    for (;;) {
        // No line means the input has ended; a cancel at the command prompt cancels nothing.
        win32::UserInterface& ui = win32::currentUserInterface();
        auto line = ui.readCommand(L"Command: ", takesNothing);
        if (!line) {
            return;
        }
        if (*line == L"^C") {
            continue;
        }
        if (trimBlanks(*line).empty() && ui.typedByPerson()) {
            *line = last;
        } else if (namesCommand(*line)) {
            last = *line;
        }
        bool goOn = true;
        guarded(L"The command line", [&] { goOn = runCommandLine(*line); });
        if (!goOn) {
            return;
        }
    }
}

}  // namespace morv
