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

void stop(win32::UserInterface* ui) {
    delete static_cast<TerminalUserInterface*>(ui);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const morvane::FrontEndTable* mvFrontEnd() {
    static const morvane::FrontEndTable table{unsuitable, start, failed, stop};
    return &table;
}
