// Library handles: resource-only PE libraries read as data, and code modules that the host
// loaded itself. Handles are tokens looked up in one table and never dereferenced; a handle
// value is never given out twice, so a freed handle stays unknown for good.
#include <win32/dialog_template.h>
#include <win32/library.h>
#include <win32/load_faults.h>
#include <win32/problems.h>
#include <win32/resources.h>

#include <win32/format.h>
#include <win32/text.h>

#include "byte_reader.h"
#include "code_library.h"
#include "pe_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace win32 {

namespace {

// A resource-only library is small; anything far larger is not one, and is not read whole.
constexpr std::uintmax_t kMaxLibrarySize = 64u << 20;
// Handles start here and grow by kHandleStep, so the first three are 0x10000, 0x10010 and 0x10020.
// Null is never issued and a lookup of it fails.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 0x10;
// Has to agree with the shift by 4 in decodeString and blockExists: the upper bits of an id choose
// the block, the low four bits the entry inside it.
constexpr std::size_t kStringsPerBlock = 16;

// One loaded library with everything derived from it. The string, resource and template caches go
// away together with the entry when FreeLibrary drops the last reference.
struct Module {
    std::filesystem::path file;
    // Each successful load or registration of the same file adds one, and FreeLibrary takes one
    // off.
    int references = 1;
    std::optional<detail::PeImage> image;  // none for a code module
    // Decoded strings, kept for LoadStringW's read-only pointers until the module goes away
    // (hashed: a dialog looks up a dozen each time it opens; the entries never move).
    std::unordered_map<UINT, std::optional<std::wstring>> strings;
    // Resources that FindResourceW found, by the address of their bytes (which is the HRSRC).
    std::map<const std::byte*, std::size_t> foundResources;
    // Dialog templates decoded once and shared by every dialog made from them: a dialog opened
    // again needs no second decoding.
    std::map<int, std::shared_ptr<const DialogTemplate>> dialogTemplates;
};

// The state shared by all the functions here. Its methods take no lock themselves: the caller must
// hold `mutex` for the call and for as long as it uses a returned Module pointer.
struct Registry {
    std::mutex mutex;
    std::map<std::uintptr_t, Module> modules;
    // Only ever increases, which is what keeps a freed handle from naming a later module.
    std::uintptr_t nextHandle = kFirstHandle;
    // Without a value, librarySearchPath builds the default list; a set value replaces that list
    // entirely.
    std::optional<std::vector<std::filesystem::path>> searchPath;
    std::optional<std::filesystem::path> moduleFolder;

    // Takes the next handle value and moves the module in. Map nodes do not move, so adding one
    // module leaves pointers to the others valid.
    HMODULE add(Module module) {
        const std::uintptr_t value = nextHandle;
        nextHandle += kHandleStep;
        modules.emplace(value, std::move(module));
        return reinterpret_cast<HMODULE>(value);
    }
    Module* find(HMODULE handle) {
        const auto found = modules.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == modules.end() ? nullptr : &found->second;
    }
    // Compares paths exactly, so callers pass a canonical path; otherwise two spellings of one
    // file would get two modules.
    HMODULE findFile(const std::filesystem::path& file) {
        for (auto& [value, module] : modules) {
            if (module.file == file) {
                return reinterpret_cast<HMODULE>(value);
            }
        }
        return nullptr;
    }
};

// Never destroyed: modules may free their libraries while the program's statics go away.
Registry& registry() {
    // A function-local static is initialised once even if several threads arrive together. The
    // object is on the heap and only the reference is static, so no destructor runs at exit.
    static Registry& instance = *new Registry;
    return instance;
}

// Each thread has its own value. Functions here write it on certain failures and do not clear it
// on success, so it means something only right after a failed call.
thread_local DWORD lastError = ERROR_SUCCESS;

std::filesystem::path executableFolder() {
    // The link names the running binary wherever it was started from. If it cannot be read, the
    // current directory stands in.
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

// File names arrive as wide text; the file system takes UTF-8 bytes.
std::filesystem::path pathFromWide(std::wstring_view name) {
    std::string bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = static_cast<char32_t>(name[i]);
        // Where wchar_t has 16 bits, a high and a low surrogate are joined into one code point and
        // the index moves past both. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                name[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(name[++i]) - 0xDC00);
            }
        }
        // A surrogate still single here, or a value beyond Unicode, has no valid UTF-8 form and
        // becomes the replacement character.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        // The lead byte tells the sequence length and each following byte carries six bits. U+00E9
        // takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return std::filesystem::path(bytes);
}

// The file LoadLibraryW would open for `name`, or empty when there is none.
std::filesystem::path locate(const std::filesystem::path& name,
                             const std::vector<std::filesystem::path>& folders) {
    std::error_code error;
    // A name that carries a folder is taken as it stands and the search folders are not consulted.
    if (name.has_parent_path()) {
        return std::filesystem::exists(name, error) ? name : std::filesystem::path{};
    }
    // The first folder with a regular file of that name wins, so the order of `folders` is the
    // order of precedence. A directory of the same name is passed over.
    for (const auto& folder : folders) {
        auto candidate = folder / name;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

// Gives the whole file or nothing. The size is checked before the buffer is allocated, so an
// oversized file costs no memory.
std::optional<std::vector<std::byte>> readFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxLibrarySize) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    // A file that shrank makes the read fall short, and one that grew leaves a byte for peek to
    // find; both count as failure.
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        stream.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt;  // the file changed while it was read
    }
    return bytes;
}

// String `id` from its block of the string table; nullopt when missing, empty or damaged.
std::optional<std::wstring> decodeString(const detail::PeImage& image, UINT id) {
    // Beyond 16 bits the block number would wrap in the cast to WORD: id 0x100005 would land in
    // block 1 and return the string of id 5.
    if (id > 0xFFFF) {
        return std::nullopt;
    }
    // Blocks are numbered from 1. Id 35 is in block (35 >> 4) + 1 = 3 at entry 35 & 15 = 3, so
    // three strings are skipped before it is read.
    const auto block = image.find(RT_STRING_ID, static_cast<WORD>((id >> 4) + 1));
    if (!block) {
        return std::nullopt;
    }
    detail::ByteReader reader(*block);
    for (std::size_t i = 0; i < (id & (kStringsPerBlock - 1)); ++i) {
        // Each entry starts with its length in 16-bit units, hence two bytes per unit. An empty
        // entry still has its length word and is stepped over the same way.
        reader.skip(2 * std::size_t{reader.u16()});
    }
    const std::size_t length = reader.u16();
    auto text = detail::readUtf16(reader, length);
    // The reader is asked once, after the skips, the length and the text, so a block that ends
    // early at any of these steps gives no string.
    if (!reader.ok() || text.empty()) {
        return std::nullopt;
    }
    return text;
}

// The cached string of a loaded library; the caller holds the registry lock.
const std::optional<std::wstring>* cachedString(Registry& reg, HINSTANCE instance, UINT id) {
    // Has two kinds of failure: a null pointer means the handle is unknown or has no image, while
    // a pointer to an empty optional means the library has no such string.
    Module* module = reg.find(instance);
    if (module == nullptr || !module->image) {
        return nullptr;
    }
    // The entry goes in empty before decoding, so a missing string is remembered too and a
    // repeated request for it does not walk the block again.
    auto [entry, added] = module->strings.try_emplace(id);
    if (added) {
        entry->second = decodeString(*module->image, id);
    }
    return &entry->second;
}

// Tells an empty entry from an absent block, which decodeString reports alike. It repeats that
// function's range check and block number, so the two must change together. The caller holds the
// lock.
bool blockExists(Registry& reg, HINSTANCE instance, UINT id) {
    const Module* module = reg.find(instance);
    return module != nullptr && module->image && id <= 0xFFFF &&
           module->image->find(RT_STRING_ID, static_cast<WORD>((id >> 4) + 1)).has_value();
}

}  // namespace

void setLibrarySearchPath(std::vector<std::filesystem::path> folders) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // An empty list restores the default search rather than searching nowhere.
    if (folders.empty()) {
        reg.searchPath.reset();
    } else {
        reg.searchPath = std::move(folders);
    }
}

// Returns a copy, so the caller can go through the folders without the lock. The default is the
// current module folder, if one is set, and then the program's own folder.
std::vector<std::filesystem::path> librarySearchPath() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (reg.searchPath) {
        return *reg.searchPath;
    }
    std::vector<std::filesystem::path> folders;
    if (reg.moduleFolder) {
        folders.push_back(*reg.moduleFolder);
    }
    // When both folders are the same, it is listed once.
    if (auto own = executableFolder(); folders.empty() || folders.front() != own) {
        folders.push_back(std::move(own));
    }
    return folders;
}

// Sets the module folder for the life of the object and keeps the earlier value, so nested scopes
// must end in reverse order. The setting is shared by all threads and has no effect while an
// explicit search path is set.
ModuleFolderScope::ModuleFolderScope(std::filesystem::path folder) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    previous_ = std::exchange(reg.moduleFolder, std::move(folder));
}

ModuleFolderScope::~ModuleFolderScope() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.moduleFolder = std::move(previous_);
}

// Adds a reference if the file is already known, so every successful call needs its own
// unregisterCodeModule.
HMODULE registerCodeModule(const std::filesystem::path& file) {
    std::error_code error;
    // Unlike canonical(), this accepts a path whose last parts do not exist.
    auto canonical = std::filesystem::weakly_canonical(file, error);
    if (error) {
        canonical = file;
    }
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (HMODULE existing = reg.findFile(canonical)) {
        ++reg.find(existing)->references;
        return existing;
    }
    // Without an image, string, resource and dialog lookups on this handle find nothing.
    return reg.add(Module{canonical, 1, std::nullopt, {}});
}

// Shares the counting in FreeLibrary, so the last call also reaches closeCodeLibrary.
void unregisterCodeModule(HMODULE module) {
    FreeLibrary(module);
}

std::filesystem::path moduleFileName(HMODULE module) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const Module* found = reg.find(module);
    return found == nullptr ? std::filesystem::path{} : found->file;
}

int moduleReferenceCount(HMODULE module) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const Module* found = reg.find(module);
    return found == nullptr ? 0 : found->references;
}

// Copies the text after loadStringView has released the lock, so the caller must keep the module
// loaded during the call.
std::optional<std::wstring> loadString(HINSTANCE instance, UINT id) {
    const auto view = loadStringView(instance, id);
    return view ? std::optional<std::wstring>(*view) : std::nullopt;
}

// The view points into the module's string cache and stays valid until the module is freed; later
// lookups do not move it.
std::optional<std::wstring_view> loadStringView(HINSTANCE instance, UINT id) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto* text = cachedString(reg, instance, id);
    return text == nullptr || !text->has_value() ? std::nullopt : std::optional<std::wstring_view>(**text);
}

// Unlike FindResourceW, this records nothing in foundResources, so loadedResourceAt and
// LoadResource do not come to know the result through it.
std::optional<std::span<const std::byte>> findResource(HINSTANCE instance, WORD type, WORD name) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const Module* module = reg.find(instance);
    if (module == nullptr || !module->image) {
        return std::nullopt;
    }
    return module->image->find(type, name);
}

namespace {
// Declared ahead because sharedDialogTemplate needs it before the hook it consults is defined.
bool resourceLoadFails();
}  // namespace

// Matches only the exact start address of a resource that FindResourceW has returned from a module
// still loaded. The address is compared, not read.
std::optional<std::span<const std::byte>> loadedResourceAt(const void* data) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (const auto& [value, module] : reg.modules) {
        const auto found = module.foundResources.find(static_cast<const std::byte*>(data));
        if (found != module.foundResources.end()) {
            return std::span<const std::byte>(found->first, found->second);
        }
    }
    return std::nullopt;
}

std::shared_ptr<const DialogTemplate> sharedDialogTemplate(HINSTANCE instance, int id) {
    // The range check comes first, since the id is later narrowed to a WORD: 0x10001 would
    // otherwise fetch template 1.
    if (id < 0 || id > 0xFFFF || resourceLoadFails()) {
        return nullptr;
    }
    // Filled under the lock and reported after it. The mutex is not recursive, so a reporter that
    // loaded a string from inside the block would lock it twice.
    std::wstring problem;
    std::shared_ptr<const DialogTemplate> shared;
    {
        auto& reg = registry();
        std::lock_guard lock(reg.mutex);  // the bytes stay put while they are decoded
        Module* module = reg.find(instance);
        if (module == nullptr || !module->image) {
            return nullptr;
        }
        // Only successful decodings are stored, so a missing or damaged template is looked up and
        // reported again on each request.
        if (const auto cached = module->dialogTemplates.find(id); cached != module->dialogTemplates.end()) {
            return cached->second;
        }
        const auto where = [&] {
            return L"Dialog template " + std::to_wstring(id) + L" of " +
                   win32::fromUtf8(module->file.native());
        };
        const auto data = module->image->find(RT_DIALOG_ID, static_cast<WORD>(id));
        if (!data) {
            problem = where() + L" cannot be read: the library has no such template.";
        } else if (auto decoded = parseDialogTemplate(*data); decoded) {
            // Both fields are set before the template becomes const, as every later caller shares
            // this one object. The shared pointer keeps it alive even after the module is freed.
            decoded->id = id;
            decoded->instance = instance;
            shared = std::make_shared<const DialogTemplate>(std::move(*decoded));
            module->dialogTemplates.emplace(id, shared);
        } else {
            problem = where() + L" cannot be read: it is damaged or ends early.";
        }
    }
    if (!problem.empty()) {
        reportProblem(problem);  // outside the lock: the reporter may load strings
    }
    return shared;
}

// Gives the caller a copy of its own, so changing it leaves the shared template alone.
std::optional<DialogTemplate> loadDialogTemplate(HINSTANCE instance, int id) {
    const auto shared = sharedDialogTemplate(instance, id);
    return shared ? std::optional<DialogTemplate>(*shared) : std::nullopt;
}

namespace detail {

HMODULE findLoadedModule(const std::filesystem::path& name) {
    std::error_code error;
    // A bare name is compared with file names only, in whatever folder the module lies; a name
    // with a folder is resolved and compared as a whole path.
    const auto file = name.has_parent_path() ? std::filesystem::weakly_canonical(name, error) : name;
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The map is ordered by handle and handles grow, so among modules with equal file names the
    // earliest loaded wins. The reference count is not raised.
    for (auto& [value, module] : reg.modules) {
        if (name.has_parent_path() ? module.file == file : module.file.filename() == file) {
            return reinterpret_cast<HMODULE>(value);
        }
    }
    return nullptr;
}

}  // namespace detail

namespace {
ProblemReporter& problemReporter() {
    static ProblemReporter reporter;
    return reporter;
}
}  // namespace

void setProblemReporter(ProblemReporter reporter) {
    problemReporter() = std::move(reporter);
}

namespace {
std::function<bool()>& resourceFaultHook() {
    static std::function<bool()> hook;
    return hook;
}
bool resourceLoadFails() {
    // With no hook installed nothing fails. LoadLibraryW, LoadStringW and sharedDialogTemplate ask
    // before they take the registry lock.
    return resourceFaultHook() && resourceFaultHook()();
}
}  // namespace

void setResourceFaultHook(std::function<bool()> hook) {
    resourceFaultHook() = std::move(hook);
}

// A problem names files and quotes their bytes: what a terminal would act on is shown visibly.
void reportProblem(const std::wstring& line) {
    if (problemReporter()) {
        problemReporter()(visibleText(line));
    }
}

}  // namespace win32

using win32::Module;
using win32::registry;

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD /*flags*/) {
    // Opening through an existing file handle is not supported, so any non-null `file` is refused.
    if (file != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryW(fileName);
}

// Finds resources by integer id only. A hit is recorded in foundResources, and LoadResource and
// SizeofResource accept nothing that is not recorded there.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    Module* found = reg.find(module);
    if (found == nullptr || !found->image) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const auto typeId = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(type));
    // The type is tested in this order so that `typeId`, cut to 16 bits, is used only once it is
    // known to be an integer id and not a string pointer.
    if (type == nullptr || !IS_INTRESOURCE(type) || !found->image->hasType(typeId)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const auto data =
        IS_INTRESOURCE(name)
            ? found->image->find(typeId, static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)))
            : std::nullopt;
    if (name == nullptr || !data) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Finding the same resource again leaves the existing entry in place, and the returned handle
    // is the same address.
    found->foundResources.emplace(data->data(), data->size());
    return reinterpret_cast<HRSRC>(const_cast<std::byte*>(data->data()));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const Module* found = reg.find(module);
    const auto* data = reinterpret_cast<const std::byte*>(resource);
    // The resource must have been found in this same module; one found through another handle is
    // refused.
    if (found == nullptr || !found->foundResources.contains(data)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return resource;
}

LPVOID LockResource(HGLOBAL data) {
    // The handle from LoadResource is already the address of the bytes, so there is nothing to
    // lock or release.
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const Module* found = reg.find(module);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto entry = found->foundResources.find(reinterpret_cast<const std::byte*>(resource));
    if (entry == found->foundResources.end()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(entry->second);
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr || *fileName == L'\0' || win32::resourceLoadFails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const auto name = win32::pathFromWide(fileName);
    // The search finishes before this function takes the registry lock, because librarySearchPath
    // locks the same mutex.
    const auto file = win32::locate(name, win32::librarySearchPath());
    if (file.empty()) {
        // A bare name found in no folder still goes to the code loader, while a name with a folder
        // has been fully checked by now and fails.
        if (!name.has_parent_path()) {
            return win32::detail::loadCodeLibrary(name);
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::error_code error;
    // Links and relative parts are resolved so that different spellings of one file share a module
    // and its reference count.
    const auto canonical = std::filesystem::canonical(file, error);
    if (error) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        // A file already loaded is answered here without being read or parsed again.
        if (HMODULE existing = reg.findFile(canonical)) {
            ++reg.find(existing)->references;
            return existing;
        }
    }
    if (win32::detail::isCodeLibraryFile(canonical)) {
        // A .dll is a resource library in PE form here; code of this system comes as .so or .mvx.
        if (win32::equalAsciiNoCase(win32::fromUtf8(file.extension().native()), L".dll")) {
            win32::reportProblem(L"Library " + win32::fromUtf8(canonical.native()) +
                                 L" refused: it is an ELF file (code for this system), where a .dll is a "
                                 L"resource library in PE form.");
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
        return win32::detail::loadCodeLibrary(canonical);
    }
    // Read and check outside the lock; a second loader racing for the same file is settled below.
    auto bytes = win32::readFile(canonical);
    // Stands if reading fails; parse gets its address and may replace it with a more exact reason.
    const char* reason = "it cannot be read whole";
    auto image = bytes ? win32::detail::PeImage::parse(std::move(*bytes), &reason) : std::nullopt;
    if (!image) {
        win32::reportProblem(L"Library " + win32::fromUtf8(canonical.native()) + L" refused: " +
                             win32::fromUtf8(reason != nullptr ? reason : "it is damaged") + L".");
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::lock_guard lock(reg.mutex);
    // Looks again because another thread may have added the file while the lock was free. If so,
    // its module gets the reference and the image parsed here is dropped.
    if (HMODULE existing = reg.findFile(canonical)) {
        ++reg.find(existing)->references;
        return existing;
    }
    return reg.add(Module{canonical, 1, std::move(image), {}});
}

BOOL FreeLibrary(HMODULE module) {
    auto& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        const auto found = reg.modules.find(reinterpret_cast<std::uintptr_t>(module));
        if (found == reg.modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A file loaded twice has two references: the first call leaves one and returns TRUE, the
        // second goes on to remove the module.
        if (--found->second.references != 0) {
            return TRUE;
        }
        // Destroys the image and the caches, so string pointers, views and resource addresses
        // taken from this module end here.
        reg.modules.erase(found);
    }
    // Outside the lock: closing runs the library's own clean-up, which may free modules too.
    win32::detail::closeCodeLibrary(module);
    return TRUE;
}

DWORD GetLastError() {
    return win32::lastError;
}

void SetLastError(DWORD error) {
    win32::lastError = error;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max) {
    if (buffer == nullptr || max < 0 || win32::resourceLoadFails()) {
        return 0;
    }
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The lock is held until the copy is done, so the text cannot be freed by another thread
    // meanwhile.
    const auto* text = win32::cachedString(reg, instance, id);
    if (text == nullptr || !text->has_value()) {
        // An empty entry of an existing block is copied as the empty string; without the block
        // there is nothing to copy and the buffer stays as it was.
        if (max > 0 && text != nullptr && blockExists(reg, instance, id)) {
            buffer[0] = L'\0';
        }
        // An unknown handle and a module without an image both give ERROR_INVALID_HANDLE, since
        // cachedString returns null for either.
        SetLastError(text == nullptr ? ERROR_INVALID_HANDLE : ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const std::wstring& value = **text;
    if (max == 0) {
        // The caller gets the module's own copy; it lives until the module is freed.
        const wchar_t* start = value.c_str();
        // With max 0 the buffer is really room for one pointer. Copying its bytes avoids writing
        // through a cast pointer, and the returned length excludes the terminator.
        std::memcpy(buffer, &start, sizeof start);
        return static_cast<int>(value.size());
    }
    // One place is kept for the terminator. With max 5, "Cancel" is cut to "Canc" and 4 is
    // returned; with max 1 the result is an empty string and 0.
    const std::size_t count = std::min(value.size(), static_cast<std::size_t>(max - 1));
    value.copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}
