/*
 * Loads a front end library and hands back the table that its entry function returns, or a Failure
 * with the reason.
 */
#include "front_ends.h"

#include <win32/format.h>

#include <dlfcn.h>

#include <string>

namespace morv {

morvane::Result<const morvane::FrontEndTable*> loadFrontEnd(const std::filesystem::path& folder,
                                                            const char* library) {
    const std::filesystem::path file = folder / library;
    // Clears an older error, so that the dlerror below speaks of this dlopen.
    dlerror();
    // Opened by path: nothing else on the system can stand in for it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return morvane::Failure{win32::fromUtf8(why != nullptr ? why : file.string() + ": cannot be loaded")};
    }
    auto entry = reinterpret_cast<morvane::FrontEndEntry>(dlsym(handle, morvane::kFrontEndEntry));
    const morvane::FrontEndTable* table = entry != nullptr ? entry() : nullptr;
    // A missing entry symbol and an entry that returns null end alike; nothing of the library is
    // kept, so it can be closed.
    if (table == nullptr) {
        dlclose(handle);
        return morvane::Failure{
            win32::fromUtf8(file.string() + ": not a front end (it lacks " + morvane::kFrontEndEntry + ")")};
    }
    return table;
}

bool haveGraphicalFrontEnd() {
    return MV_HAVE_GUI != 0;
}

}  // namespace morv
