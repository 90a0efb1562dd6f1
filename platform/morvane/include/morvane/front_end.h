// The front ends that load when used: the terminal and the graphical one are libraries of their
// own, which morv opens only when a session asks for one, so that a script or a batch run maps
// none of their libraries (curses, readline, Qt, X, GL). Each exports kFrontEndEntry, which
// answers its table.
#pragma once

#include <morvane/result.h>

#include <win32/ui.h>

#include <filesystem>
#include <functional>
#include <string>

namespace morvane {

inline constexpr char kTerminalFrontEndLibrary[] = "libmvfe_terminal.so";
inline constexpr char kGraphicalFrontEndLibrary[] = "libmvfe_qt.so";
inline constexpr char kFrontEndEntry[] = "mvFrontEnd";

struct Geometry;

// The drawing in use as a front end that shows it needs to know it.
struct DrawingState {
    std::filesystem::path file;  // empty for the built-in drawing
    bool changed = false;        // unsaved changes
};

struct FrontEndTable {
    // Why this session cannot have the front end, one line for the user; empty when it can.
    std::string (*unsuitable)();
    // The interface for the session, or why there is none. `screenshots` names the folder for a
    // picture of every dialog (the graphical front end; empty for none).
    Result<win32::UserInterface*> (*start)(const std::filesystem::path& screenshots);
    // Whether the session failed in a way that the exit status tells (a picture not written).
    bool (*failed)(win32::UserInterface* ui);
    void (*stop)(win32::UserInterface* ui);
    // A front end that shows the drawing (null for one that does not): where it learns the
    // drawing's file and unsaved changes, and the geometry to show when the drawing shown changes.
    void (*setDrawingSource)(win32::UserInterface* ui, std::function<DrawingState()> source) = nullptr;
    void (*showGeometry)(win32::UserInterface* ui, const Geometry* geometry) = nullptr;
};

// The type of kFrontEndEntry.
using FrontEndEntry = const FrontEndTable* (*)();

// A table's stop for an interface of type Ui that its start made with new.
template <class Ui>
void deleteFrontEnd(win32::UserInterface* ui) {
    delete static_cast<Ui*>(ui);
}

}  // namespace morvane

// What a front end library exports: `MV_FRONT_END(unsuitable, start, failed, stop)` at the end
// of one of its sources.
#define MV_FRONT_END(...)                                                                          \
    extern "C" __attribute__((visibility("default"))) const morvane::FrontEndTable* mvFrontEnd() { \
        static const morvane::FrontEndTable table{__VA_ARGS__};                                    \
        return &table;                                                                             \
    }
