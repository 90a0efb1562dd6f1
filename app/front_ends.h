// Opening the front end a session asks for: the terminal one for a person at a terminal, the
// graphical one for --gui. Each is a library beside morv, opened only then.
#pragma once

#include <morvane/front_end.h>
#include <morvane/result.h>

#include <filesystem>

namespace morv {

// The table of the front end library `library` in `folder`, or why it cannot be loaded. The
// library stays loaded to the end of the process: its code may still run at exit.
morvane::Result<const morvane::FrontEndTable*> loadFrontEnd(const std::filesystem::path& folder,
                                                            const char* library);

// Whether this build has the graphical front end (Qt 6 was found when it was configured).
bool haveGraphicalFrontEnd();

}  // namespace morv
