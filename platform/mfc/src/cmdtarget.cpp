// Message-map dispatch.
#include <mfc/afxwin.h>

// Routes a command through a chain of message maps: OnCmdMsg starts at the map GetMessageMap
// returns and follows pfnGetBaseMap until an entry takes the command or the chain ends. The map
// built here closes such a chain, as it has no base and holds just the terminating entry with
// nMessage 0.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    // A map that names itself (or a cycle) as its base must not hang the dispatch.
    constexpr int kMaxDepth = 64;
    const AFX_MSGMAP* map = GetMessageMap();
    for (int depth = 0; map != nullptr && depth < kMaxDepth; ++depth) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry != nullptr && entry->nMessage != 0;
             ++entry) {
            // The range includes both ends: with nID 100 and nLastID 105, id 105 matches and 106
            // goes on. The first match ends the search.
            if (entry->nMessage == WM_COMMAND && entry->nCode == static_cast<UINT>(code) &&
                entry->nID <= id && id <= entry->nLastID && entry->pfn != nullptr) {
                (this->*entry->pfn)();
                return TRUE;
            }
        }
        const AFX_MSGMAP* base = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr;
        map = base == map ? nullptr : base;
    }
    return FALSE;
}
