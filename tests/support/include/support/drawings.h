// Drawings for tests: small ones written as their pairs, and the real ones of the Debian package
// librecad-data.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// A drawing's text from pairs written "code value|code value|...": each pair becomes its two
// lines, so that a fixture reads as the entities it holds.
inline std::string dxfPairs(const std::string& pairs) {
    std::string out;
    std::size_t at = 0;
    while (at < pairs.size()) {
        std::size_t bar = pairs.find('|', at);
        if (bar == std::string::npos) {
            bar = pairs.size();
        }
        const std::string pair = pairs.substr(at, bar - at);
        const std::size_t blank = pair.find(' ');
        out +=
            pair.substr(0, blank) + "\n" + (blank == std::string::npos ? "" : pair.substr(blank + 1)) + "\n";
        at = bar + 1;
    }
    return out;
}

inline const std::filesystem::path kRealDrawingsFolder = "/usr/share/librecad/library";

// Every real drawing, in order; none when the package is not installed.
inline std::vector<std::filesystem::path> realDrawings() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(kRealDrawingsFolder, ec)) {
        return out;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(kRealDrawingsFolder, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".dxf") {
            out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace testsupport
