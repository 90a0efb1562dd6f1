// What morv finds when it opens this library for a person at a terminal.
#include <terminal/terminal_ui.h>

#include <morvane/front_end.h>

namespace {

using frontend::terminal::TerminalUserInterface;

std::string unsuitable() {
    return TerminalUserInterface::unsuitable().value_or(std::string());
}

morvane::Result<win32::UserInterface*> start(const std::filesystem::path&) {
    return static_cast<win32::UserInterface*>(new TerminalUserInterface());
}

bool failed(win32::UserInterface*) {
    return false;
}

}  // namespace

MV_FRONT_END(unsuitable, start, failed, morvane::deleteFrontEnd<TerminalUserInterface>)
