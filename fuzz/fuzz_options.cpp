// morv's options from any argument vector: NUL-separated words. A parse either fails with a
// message or gives options that hold what the words said.
#include "app/options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"morv"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const auto& w : words) {
        argv.push_back(w.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream err;
    const auto options = morv::parseOptions(static_cast<int>(words.size()), argv.data(), err);
    if (options.has_value() == !err.str().empty()) {
        std::abort();  // a refusal always says why, an accepted line says nothing
    }
    if (options && (options->drawings.size() + options->libraryPath.size() > words.size())) {
        std::abort();
    }
    return 0;
}
