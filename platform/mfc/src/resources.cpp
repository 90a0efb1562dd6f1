// The current resource module, the chain of extension libraries and the resource search.
#include <mfc/afxwin.h>

#include <win32/resources.h>

#include <algorithm>

namespace {

// Finds the module that holds a resource, asking the current module first and then the chained
// extension libraries. A CDynLinkLibrary joins the chain in its constructor and leaves it in its
// destructor, so the raw pointers in the chain stay valid. AfxInitExtensionModule fills the record
// from which a library takes its handles; AfxTermExtensionModule deletes the libraries of that
// module, which must therefore have been created with new.
struct ResourceState {
    HINSTANCE current = nullptr;
    // Search order: the newest library first, as each one joins at the head.
    std::vector<CDynLinkLibrary*> chain;
};

// Never destroyed: libraries that nobody terminated may still unchain themselves at exit.
ResourceState& state() {
    static auto* instance = new ResourceState;
    return *instance;
}

bool hasResource(HINSTANCE instance, UINT id, WORD type) {
    if (instance == nullptr) {
        return false;
    }
    if (type == RT_STRING_ID) {
        // String tables are stored in blocks of 16, so an unused id can exist as an empty string.
        // Counting that as absent lets the search go on to the next module.
        const auto text = win32::loadStringView(instance, id);
        return text && !text->empty();
    }
    // The range is checked before the cast, which would otherwise turn 0x10001 into id 1.
    return id <= 0xFFFF && win32::findResource(instance, type, static_cast<WORD>(id)).has_value();
}

}  // namespace

HINSTANCE AfxGetResourceHandle() {
    return state().current;
}

void AfxSetResourceHandle(HINSTANCE instance) {
    state().current = instance;
}

HINSTANCE AfxFindResourceHandle(UINT id, WORD type) {
    const ResourceState& s = state();
    if (hasResource(s.current, id, type)) {
        return s.current;
    }
    // Two passes over the chain: a system library is asked only after all the others, even if it
    // joined later.
    for (const bool system : {false, true}) {
        for (const CDynLinkLibrary* library : s.chain) {
            if ((library->m_bSystem != FALSE) == system && hasResource(library->m_hResource, id, type)) {
                return library->m_hResource;
            }
        }
    }
    return nullptr;
}

HINSTANCE AfxLoadLibrary(LPCWSTR fileName) {
    return LoadLibraryW(fileName);
}

BOOL AfxFreeLibrary(HINSTANCE instance) {
    return FreeLibrary(instance);
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& record, HMODULE module) {
    if (module == nullptr) {
        return FALSE;
    }
    record.bInitialized = TRUE;
    record.hModule = module;
    record.hResource = module;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& record, BOOL /*bAll*/) {
    if (record.hModule != nullptr) {
        // Collected first, because each delete erases an element from the chain and would
        // invalidate a loop running over it.
        std::vector<CDynLinkLibrary*> ours;
        for (CDynLinkLibrary* library : state().chain) {
            if (library->m_hModule == record.hModule) {
                ours.push_back(library);
            }
        }
        for (CDynLinkLibrary* library : ours) {
            delete library;  // unchains itself
        }
    }
    record = AFX_EXTENSION_MODULE{};
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& record, BOOL bSystem)
    : CDynLinkLibrary(record.hModule, record.hResource) {
    // The delegated constructor has already chained the object; the search reads the flag on each
    // call, so setting it now is early enough.
    m_bSystem = bSystem;
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE module, HINSTANCE resource)
    : m_hModule(module), m_hResource(resource) {
    auto& chain = state().chain;
    chain.insert(chain.begin(), this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    std::erase(state().chain, this);
}

namespace mfc {

std::vector<const CDynLinkLibrary*> extensionLibraries() {
    const auto& chain = state().chain;
    return {chain.begin(), chain.end()};
}

int extensionLibraryCount() {
    return static_cast<int>(state().chain.size());
}

}  // namespace mfc
