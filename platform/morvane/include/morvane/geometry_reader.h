// Reading the geometry of a drawing file: the tags of the file, in order, build a Geometry. Only
// what the model holds is kept; every other kind of entity is counted by name, an entity that
// lacks a group it needs is skipped and counted, and nothing in the file is an error.
#pragma once

#include <morvane/geometry.h>
#include <morvane/result.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace morvane {

class GeometryReader {
  public:
    GeometryReader();
    ~GeometryReader();
    GeometryReader(const GeometryReader&) = delete;
    GeometryReader& operator=(const GeometryReader&) = delete;

    // The next tag of the file: its group code and its value line (blanks around it allowed).
    void tag(int code, std::string_view value);
    // False while every group before the next code 0 would be passed over: a caller may skip them.
    bool wantsGroups() const;
    // After the file's `0 EOF`: what follows is no part of the drawing, and need not be given.
    bool ended() const;
    // Room for this many lines of model space, when the size of the file says how many to expect.
    void reserveLines(std::size_t lines);
    // The geometry of the tags so far; the reader starts afresh.
    Geometry finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The geometry of a text drawing file, or "FILE:LINE: reason" when the file cannot be read as
// tags.
Result<Geometry> readGeometry(const std::filesystem::path& file);

}  // namespace morvane
