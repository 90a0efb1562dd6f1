// The host's runtime registry as a module sees it: the system registry, the command stack, the
// dynamic linker and the service dictionary.
#pragma once

#include <cstdint>

class MvRxClass;

class MvRxObject {
  public:
    virtual ~MvRxObject() = default;
    virtual MvRxClass* classOf() const = 0;
};

class MvRxClass {
  public:
    MvRxClass(const wchar_t* name, const MvRxClass* parent) : name_(name), parent_(parent) {}
    const wchar_t* name() const { return name_; }
    // True when this class is `other` or derives from it.
    bool derivesFrom(const MvRxClass* other) const {
        for (const MvRxClass* c = this; c != nullptr; c = c->parent_) {
            if (c == other) {
                return true;
            }
        }
        return false;
    }

  private:
    const wchar_t* name_;
    const MvRxClass* parent_;
};

class MvRxDictionary : public MvRxObject {
  public:
    static MvRxClass* desc();
    virtual MvRxObject* lookup(const wchar_t* key) const = 0;
    // Takes the entry out and hands its object to the caller (null when there is none).
    virtual MvRxObject* removeEntry(const wchar_t* key) = 0;
    // Files an object under a key; the dictionary owns it. Answers the object it replaced, which
    // the caller then owns (null when there was none).
    virtual MvRxObject* atPut(const wchar_t* key, MvRxObject* object) = 0;
};

using MvRxFunctionPtr = void (*)();

class MvEdCommandStack : public MvRxObject {
  public:
    static MvRxClass* desc();
    virtual int registerCommand(const wchar_t* groupName, const wchar_t* globalName, const wchar_t* localName,
                                std::int32_t flags, MvRxFunctionPtr function, void* uiContext = nullptr,
                                std::int32_t functionCode = -1, void* resourceHandle = nullptr,
                                void* commandObject = nullptr) = 0;
    virtual int removeGroup(const wchar_t* groupName) = 0;
};

class MvRxDynamicLinker : public MvRxObject {
  public:
    static MvRxClass* desc();
    virtual bool packetNoticeFirst(void* modulePacket) = 0;
    virtual bool packetNoticeSecond(void* modulePacket) = 0;
};

MvRxDictionary* mvrxSysRegistry();
bool mvrxServiceIsRegistered(const wchar_t* serviceName);
MvRxObject* mvrxRegisterService(const wchar_t* serviceName);
int mvedSetFunHelp(const wchar_t* functionName, const wchar_t* text, const wchar_t* topic, int flag);

// Entry-point messages and results.
constexpr std::int32_t kMvrxInitAppMsg = 1;
constexpr std::int32_t kMvrxUnloadAppMsg = 2;
constexpr std::int32_t kMvrxRetOk = 0;
constexpr std::int32_t kMvrxRetError = 3;
