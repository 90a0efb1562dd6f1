// The system registry: a dictionary of the command stack, the dynamic linker and the service
// dictionary, as modules find them with typed look-ups.
#include <morvane/registry.h>
#include <win32/text.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <utility>

namespace {

// Status values of the registry's calls (the host's ErrorStatus numbers).
constexpr int kOk = 0;
constexpr int kInvalidInput = 3;
constexpr int kNotApplicable = 5;

// Names match without regard to case, so "Line" equals "LINE". The length test spares the
// conversion for names that cannot match.
bool sameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && win32::upperCase(a) == win32::upperCase(b);
}

// The end of every class chain in this registry: its parent is null. The descriptors are
// function-local statics, built on first use, so no chain depends on the order of static
// initialisation and their addresses stay fixed.
const MvRxClass* rootClass() {
    static const MvRxClass cls(L"MvRxObject", nullptr);
    return &cls;
}

// Owns the objects filed in it. Unlike command names, its keys are compared exactly, including
// case.
class HostDictionary final : public MvRxDictionary {
  public:
    static MvRxClass* classDesc() {
        static MvRxClass cls(L"MvHostDictionary", MvRxDictionary::desc());
        return &cls;
    }
    MvRxClass* classOf() const override { return classDesc(); }

    // The result is borrowed: the dictionary still owns it, and it lives until its entry is
    // replaced or the dictionary is destroyed, unless removeEntry hands it over.
    MvRxObject* lookup(const wchar_t* key) const override {
        if (key == nullptr) {
            return nullptr;
        }
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second.get();
    }

    MvRxObject* removeEntry(const wchar_t* key) override {
        if (key == nullptr) {
            return nullptr;
        }
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            return nullptr;
        }
        // Ownership passes to the caller. The release must come before the erase, which would
        // otherwise destroy the object being returned.
        MvRxObject* object = it->second.release();
        entries_.erase(it);
        return object;
    }

    MvRxObject* atPut(const wchar_t* key, MvRxObject* object) override {
        // Without a key the object cannot be filed: it goes back to the caller, who still owns it.
        if (key == nullptr) {
            return object;
        }
        // A null object changes nothing: an entry already under the key stays, and removal is left
        // to removeEntry.
        if (object == nullptr) {
            return nullptr;
        }
        // A new key gets an empty slot here, so the release below yields null and the caller sees
        // that nothing was displaced.
        auto& slot = entries_[key];
        // Filing the same object again must not return it as the previous one: the caller would
        // own, and might delete, an object that is still filed.
        if (slot.get() == object) {
            return nullptr;
        }
        MvRxObject* previous = slot.release();
        slot.reset(object);
        return previous;
    }

  private:
    std::map<std::wstring, std::unique_ptr<MvRxObject>> entries_;
};

// Keeps commands in order of registration, with at most one for each global name, whatever its
// group.
class HostCommandStack final : public MvEdCommandStack {
  public:
    static MvRxClass* classDesc() {
        static MvRxClass cls(L"MvHostCommandStack", MvEdCommandStack::desc());
        return &cls;
    }
    MvRxClass* classOf() const override { return classDesc(); }

    int registerCommand(const wchar_t* groupName, const wchar_t* globalName, const wchar_t* localName,
                        std::int32_t flags, MvRxFunctionPtr function, void* uiContext,
                        std::int32_t functionCode, void* resourceHandle, void* commandObject) override {
        if (groupName == nullptr || globalName == nullptr || function == nullptr || *groupName == L'\0' ||
            *globalName == L'\0') {
            return kInvalidInput;
        }
        morvane::RegisteredCommand command;
        command.group = groupName;
        command.globalName = globalName;
        // Without a local name the command answers to its global name in both passes of
        // findCommand.
        command.localName = (localName == nullptr || *localName == L'\0') ? command.globalName : localName;
        command.flags = flags;
        command.function = function;
        command.uiContext = uiContext;
        command.functionCode = functionCode;
        command.resourceHandle = resourceHandle;
        command.commandObject = commandObject;
        // A name that exists is replaced, wherever it was.
        std::erase_if(commands_, [&](const morvane::RegisteredCommand& c) {
            return sameName(c.globalName, command.globalName);
        });
        commands_.push_back(std::move(command));
        return kOk;
    }

    int removeGroup(const wchar_t* groupName) override {
        if (groupName == nullptr) {
            return kInvalidInput;
        }
        // A group without commands gives kNotApplicable. So does an empty name, since
        // registerCommand takes no command without a group.
        const auto removed = std::erase_if(
            commands_, [&](const morvane::RegisteredCommand& c) { return sameName(c.group, groupName); });
        return removed == 0 ? kNotApplicable : kOk;
    }

    // Gives direct access to the list for the functions of morvane below, which search it and
    // remove from it in place.
    std::vector<morvane::RegisteredCommand>& commands() { return commands_; }

  private:
    std::vector<morvane::RegisteredCommand> commands_;
};

// All that the registry's functions share. The command stack, linker and service dictionary are
// reached through the registry member, while help bindings and packet notices are kept beside it.
struct State {
    std::unique_ptr<HostDictionary> registry;
    std::vector<morvane::HelpBinding> help;
    std::vector<morvane::PacketNotice> notices;
};

// Declared ahead because the linker below records its notices in the state, while building the
// state needs the complete linker class.
State& state();

class HostDynamicLinker final : public MvRxDynamicLinker {
  public:
    static MvRxClass* classDesc() {
        static MvRxClass cls(L"MvHostDynamicLinker", MvRxDynamicLinker::desc());
        return &cls;
    }
    MvRxClass* classOf() const override { return classDesc(); }
    bool packetNoticeFirst(void* modulePacket) override { return note(1, modulePacket); }
    bool packetNoticeSecond(void* modulePacket) override { return note(2, modulePacket); }

  private:
    // Records the packet pointer as given, without reading through it. A null packet is recorded
    // too, but answered with false.
    static bool note(int which, void* packet) {
        state().notices.push_back({which, packet});
        return packet != nullptr;
    }
};

// What mvrxRegisterService files: an object that stands for the service's name.
class HostService final : public MvRxObject {
  public:
    explicit HostService(std::wstring name) : name_(std::move(name)) {}
    static MvRxClass* classDesc() {
        static MvRxClass cls(L"MvHostService", rootClass());
        return &cls;
    }
    MvRxClass* classOf() const override { return classDesc(); }

  private:
    std::wstring name_;
};

constexpr const wchar_t* kCommandsKey = L"MORV_REGISTERED_COMMANDS";
constexpr const wchar_t* kLinkerKey = L"DynamicLinker";
constexpr const wchar_t* kServicesKey = L"ServiceDictionary";

// Each object passes to the new dictionary, which deletes it. The keys are distinct and the
// dictionary starts empty, so atPut displaces nothing and its result can be ignored.
std::unique_ptr<HostDictionary> standardRegistry() {
    auto registry = std::make_unique<HostDictionary>();
    registry->atPut(kCommandsKey, new HostCommandStack);
    registry->atPut(kLinkerKey, new HostDynamicLinker);
    registry->atPut(kServicesKey, new HostDictionary);
    return registry;
}

State& state() {
    static State s{standardRegistry(), {}, {}};
    return s;
}

// The command stack when it is ours; a module could have replaced it with one of its own.
HostCommandStack* hostCommandStack() {
    // The type test asks for the host's own class, not the MvEdCommandStack interface, because
    // commands() exists only there. With a foreign stack this gives null, and the look-ups below
    // then report no commands.
    auto* object = morvane::lookupTyped(kCommandsKey, HostCommandStack::classDesc());
    return static_cast<HostCommandStack*>(object);
}

MvRxDictionary* serviceDictionary() {
    // Any class derived from MvRxDictionary will do here, as callers use only its virtual methods.
    return static_cast<MvRxDictionary*>(morvane::lookupTyped(kServicesKey, MvRxDictionary::desc()));
}

}  // namespace

MvRxClass* MvRxDictionary::desc() {
    static MvRxClass cls(L"MvRxDictionary", rootClass());
    return &cls;
}

MvRxClass* MvEdCommandStack::desc() {
    static MvRxClass cls(L"MvEdCommandStack", rootClass());
    return &cls;
}

MvRxClass* MvRxDynamicLinker::desc() {
    static MvRxClass cls(L"MvRxDynamicLinker", rootClass());
    return &cls;
}

MvRxDictionary* mvrxSysRegistry() {
    return state().registry.get();
}

bool mvrxServiceIsRegistered(const wchar_t* serviceName) {
    MvRxDictionary* services = serviceDictionary();
    return serviceName != nullptr && services != nullptr && services->lookup(serviceName) != nullptr;
}

// Registering a name twice returns the object filed the first time. The result belongs to the
// service dictionary, so the caller must not delete it.
MvRxObject* mvrxRegisterService(const wchar_t* serviceName) {
    MvRxDictionary* services = serviceDictionary();
    if (serviceName == nullptr || *serviceName == L'\0' || services == nullptr) {
        return nullptr;
    }
    if (MvRxObject* existing = services->lookup(serviceName)) {
        return existing;
    }
    auto* service = new HostService(serviceName);
    // atPut hands a displaced object back to its caller, who then owns it. The host's dictionary
    // returns null here, as the look-up found no entry, and deleting null does nothing.
    delete services->atPut(serviceName, service);
    return service;
}

int mvedSetFunHelp(const wchar_t* functionName, const wchar_t* text, const wchar_t* topic, int flag) {
    if (functionName == nullptr || *functionName == L'\0') {
        return kInvalidInput;
    }
    morvane::HelpBinding binding{functionName, text == nullptr ? L"" : text, topic == nullptr ? L"" : topic,
                                 flag};
    auto& help = state().help;
    // A function keeps one binding: a later call replaces the earlier text, topic and flag as a
    // whole, even where it passes null for some of them.
    std::erase_if(help,
                  [&](const morvane::HelpBinding& b) { return sameName(b.function, binding.function); });
    help.push_back(std::move(binding));
    return kOk;
}

namespace morvane {

// Returns the entry only if its class is, or derives from, the expected one. That check is what
// makes the static casts in hostCommandStack and serviceDictionary valid.
MvRxObject* lookupTyped(const wchar_t* key, const MvRxClass* expected) {
    MvRxObject* object = mvrxSysRegistry()->lookup(key);
    if (object == nullptr) {
        return nullptr;
    }
    const MvRxClass* cls = object->classOf();
    return (cls != nullptr && cls->derivesFrom(expected)) ? object : nullptr;
}

std::optional<RegisteredCommand> findCommand(std::wstring_view name) {
    HostCommandStack* stack = hostCommandStack();
    if (stack == nullptr || name.empty()) {
        return std::nullopt;
    }
    const auto& commands = stack->commands();
    using Field = std::wstring RegisteredCommand::*;
    // Global names are tried across the whole list before local ones. If an early command has the
    // local name "X" and a later one the global name "X", the later one is found.
    for (Field field : {&RegisteredCommand::globalName, &RegisteredCommand::localName}) {
        auto it = std::find_if(commands.begin(), commands.end(),
                               [&](const RegisteredCommand& c) { return sameName(c.*field, name); });
        if (it != commands.end()) {
            // Returns a copy, which stays usable when the list changes, for instance when the
            // command that was found registers others.
            return *it;
        }
    }
    return std::nullopt;
}

std::vector<std::wstring> commandGroups() {
    std::vector<std::wstring> groups;
    if (HostCommandStack* stack = hostCommandStack()) {
        for (const auto& c : stack->commands()) {
            // Groups that differ only in case count as one, listed in the spelling of the earliest
            // command: "Draw" then "DRAW" gives just "Draw".
            if (std::none_of(groups.begin(), groups.end(),
                             [&](const std::wstring& g) { return sameName(g, c.group); })) {
                groups.push_back(c.group);
            }
        }
    }
    return groups;
}

std::vector<RegisteredCommand> commandsOf(std::wstring_view group) {
    std::vector<RegisteredCommand> out;
    if (HostCommandStack* stack = hostCommandStack()) {
        for (const auto& c : stack->commands()) {
            // An empty group selects every command.
            if (group.empty() || sameName(c.group, group)) {
                out.push_back(c);
            }
        }
    }
    return out;
}

// Returns how many commands went, which the unload message of a module reports. The predicate runs
// while the list is being filtered, so it must not register or remove commands itself.
std::size_t removeCommandsIf(const std::function<bool(const RegisteredCommand&)>& pred) {
    HostCommandStack* stack = hostCommandStack();
    return stack == nullptr ? 0 : std::erase_if(stack->commands(), pred);
}

std::optional<HelpBinding> findHelpBinding(std::wstring_view function) {
    for (const auto& b : state().help) {
        // The first match is the only one, since mvedSetFunHelp removes an older binding of the
        // same name.
        if (sameName(b.function, function)) {
            return b;
        }
    }
    return std::nullopt;
}

std::vector<HelpBinding> helpBindings() {
    return state().help;
}

std::vector<PacketNotice> packetNotices() {
    return state().notices;
}

void resetRegistryForTests() {
    State& s = state();
    // The new registry is complete before the old one is destroyed. Pointers obtained earlier from
    // mvrxSysRegistry or from look-ups in it dangle afterwards.
    s.registry = standardRegistry();
    s.help.clear();
    s.notices.clear();
}

}  // namespace morvane
