// The document manager's resource-module stack: a push makes a module the current resource
// module for lookups without a handle; the pop puts back the one it replaced.
#include <host/mvhost.h>

#include <mfc/afx.h>
#include <morvane/host_faults.h>

#include <vector>

namespace {

class ResourceModuleStack final : public MvApDocManager {
  public:
    bool pushResourceModule(HINSTANCE module) override {
        if (morvane::detail::hostCallFails() || module == nullptr) {
            return false;
        }
        saved_.push_back(AfxGetResourceHandle());
        AfxSetResourceHandle(module);
        return true;
    }

    // Not a point of fault: it undoes a push, and nothing could undo a failed undo.
    bool popResourceModule() override {
        if (saved_.empty()) {
            return false;
        }
        AfxSetResourceHandle(saved_.back());
        saved_.pop_back();
        return true;
    }

  private:
    std::vector<HINSTANCE> saved_;
};

}  // namespace

MvApDocManager* mvDocManagerPtr() {
    static ResourceModuleStack manager;
    return &manager;
}
