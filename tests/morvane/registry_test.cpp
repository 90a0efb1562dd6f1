// The system registry as a module uses it: typed look-ups, the command stack, services, help
// bindings and the dynamic linker.
#include <morvane/registry.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the registry objects directly through the interface that modules use, without loading
// a module. The helpers stack() and services() look their object up anew on each call, because a
// reset or a removal can leave an earlier pointer stale. The functions first and second serve as
// command functions whose addresses tell which registration a look-up returned. The fixture resets
// the registry before and after each test, as it is shared by the whole process.
int calls = 0;
void first() {
    ++calls;
}
void second() {
    calls += 10;
}

// The class handed to lookupTyped and the type of the cast must agree, since static_cast checks
// nothing itself. The result is null when the entry is gone.
MvEdCommandStack* stack() {
    return static_cast<MvEdCommandStack*>(
        morvane::lookupTyped(L"MORV_REGISTERED_COMMANDS", MvEdCommandStack::desc()));
}

MvRxDictionary* services() {
    return static_cast<MvRxDictionary*>(morvane::lookupTyped(L"ServiceDictionary", MvRxDictionary::desc()));
}

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { morvane::resetRegistryForTests(); }
    void TearDown() override { morvane::resetRegistryForTests(); }
};

TEST_F(RegistryTest, TypedLookupFindsEachStandardObjectOnlyAsItsOwnClass) {
    const wchar_t* keys[] = {L"MORV_REGISTERED_COMMANDS", L"DynamicLinker", L"ServiceDictionary"};
    MvRxClass* classes[] = {MvEdCommandStack::desc(), MvRxDynamicLinker::desc(), MvRxDictionary::desc()};
    // Nine checks, of which the three with k == c must hold and the others must not. For k = 0 and
    // c = 2, the command stack must not pass for a dictionary. Both arrays therefore have to keep
    // the same order.
    for (int k = 0; k < 3; ++k) {
        MvRxObject* object = mvrxSysRegistry()->lookup(keys[k]);
        ASSERT_NE(object, nullptr) << k;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(object->classOf()->derivesFrom(classes[c]), k == c) << k << " as " << c;
        }
    }
    // The registry itself is a dictionary, and keys are exact.
    EXPECT_TRUE(mvrxSysRegistry()->classOf()->derivesFrom(MvRxDictionary::desc()));
    // Wrong only in its case, which is enough to miss.
    EXPECT_EQ(morvane::lookupTyped(L"dynamiclinker", MvRxDynamicLinker::desc()), nullptr);
    EXPECT_EQ(mvrxSysRegistry()->lookup(nullptr), nullptr);
}

TEST_F(RegistryTest, CommandsAreFoundByGlobalOrLocalNameInAnyCase) {
    ASSERT_EQ(stack()->registerCommand(L"GRP", L"UNITS", L"EINHEITEN", 0x10001, first), 0);
    // Shares all but the leading dash with the first command, so the loop below also shows that
    // the two are kept apart.
    ASSERT_EQ(stack()->registerCommand(L"GRP", L"-UNITS", nullptr, 1, second, nullptr, 7), 0);
    for (const wchar_t* name : {L"UNITS", L"units", L"Einheiten", L"EINHEITEN"}) {
        const auto found = morvane::findCommand(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->globalName, L"UNITS");
        EXPECT_EQ(found->flags, 0x10001);
        EXPECT_EQ(found->function, &first);
    }
    // Without a local name the global one serves for both.
    const auto dash = morvane::findCommand(L"-units");
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->localName, L"-UNITS");
    EXPECT_EQ(dash->functionCode, 7);
    // A mere beginning of a name is no match, and neither is the empty name.
    EXPECT_FALSE(morvane::findCommand(L"UNIT"));
    EXPECT_FALSE(morvane::findCommand(L""));
}

TEST_F(RegistryTest, ANameThatExistsIsReplacedWhereverItWas) {
    stack()->registerCommand(L"OLD", L"HELLO", L"HI", 0, first);
    stack()->registerCommand(L"OLD", L"KEEP", L"KEEP", 0, first);
    // Matches HELLO despite its case, so the entry in group OLD goes, together with its local name
    // HI. Three registrations leave two commands.
    stack()->registerCommand(L"NEW", L"hello", L"SALUT", 0, second);
    ASSERT_EQ(morvane::commandsOf().size(), 2u);
    const auto hello = morvane::findCommand(L"HELLO");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->group, L"NEW");
    EXPECT_EQ(hello->function, &second);
    EXPECT_FALSE(morvane::findCommand(L"HI"));
    // OLD is still listed because KEEP remains in it.
    EXPECT_EQ(morvane::commandGroups(), (std::vector<std::wstring>{L"OLD", L"NEW"}));
}

TEST_F(RegistryTest, RemoveGroupTakesAllItsCommandsAndNoOthers) {
    stack()->registerCommand(L"MORV_UNITS", L"UNITS", L"U", 0, first);
    stack()->registerCommand(L"MORV_UNITS", L"DDUNITS", L"DD", 0, first);
    stack()->registerCommand(L"OTHER", L"LINE", L"L", 0, second);
    EXPECT_EQ(stack()->removeGroup(L"morv_units"), 0);
    EXPECT_FALSE(morvane::findCommand(L"UNITS"));
    EXPECT_FALSE(morvane::findCommand(L"DD"));
    EXPECT_TRUE(morvane::findCommand(L"LINE"));
    // The first call has emptied the group, so there is nothing left to remove and the answer is
    // an error rather than 0.
    EXPECT_NE(stack()->removeGroup(L"MORV_UNITS"), 0);
    EXPECT_NE(stack()->removeGroup(nullptr), 0);
    EXPECT_EQ(morvane::commandGroups(), std::vector<std::wstring>{L"OTHER"});
}

TEST_F(RegistryTest, IncompleteRegistrationsAreRefusedAndChangeNothing) {
    // Each call lacks one thing: the group, the global name, again the global name but empty
    // instead of null, and the function. A null local name is no error, as "-UNITS" shows above.
    EXPECT_NE(stack()->registerCommand(nullptr, L"A", L"A", 0, first), 0);
    EXPECT_NE(stack()->registerCommand(L"G", nullptr, L"A", 0, first), 0);
    EXPECT_NE(stack()->registerCommand(L"G", L"", L"A", 0, first), 0);
    EXPECT_NE(stack()->registerCommand(L"G", L"A", L"A", 0, nullptr), 0);
    EXPECT_TRUE(morvane::commandsOf().empty());
}

TEST_F(RegistryTest, ServicesAreCreatedOnceAndTheirOwnerMayDeleteThem) {
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    MvRxObject* service = mvrxRegisterService(L"MorvUnitsService");
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    // Registering a name twice hands back the existing object, so several users may register the
    // same service without losing it.
    EXPECT_EQ(mvrxRegisterService(L"MorvUnitsService"), service);
    EXPECT_EQ(services()->lookup(L"MorvUnitsService"), service);

    // removeEntry takes the object out without destroying it; from here the caller owns it and has
    // to delete it.
    MvRxObject* taken = services()->removeEntry(L"MorvUnitsService");
    EXPECT_EQ(taken, service);
    delete taken;  // through the virtual destructor, as the module does
    EXPECT_FALSE(mvrxServiceIsRegistered(L"MorvUnitsService"));
    EXPECT_EQ(services()->removeEntry(L"MorvUnitsService"), nullptr);

    EXPECT_EQ(mvrxRegisterService(nullptr), nullptr);
    EXPECT_FALSE(mvrxServiceIsRegistered(nullptr));
}

TEST_F(RegistryTest, AtPutHandsBackWhatTheCallerOwns) {
    MvRxDictionary* dict = services();
    // Registering is used as a source of objects here: once its entry is removed, the object
    // belongs to the test and can be filed under other keys.
    MvRxObject* a = mvrxRegisterService(L"A");
    services()->removeEntry(L"A");
    MvRxObject* b = mvrxRegisterService(L"B");
    services()->removeEntry(L"B");

    EXPECT_EQ(dict->atPut(L"K", a), nullptr);
    EXPECT_EQ(dict->atPut(L"K", a), nullptr);  // the same object is not "replaced" by itself
    // The displaced object comes back to the caller, who must delete it. b now belongs in the
    // dictionary and must not be deleted here.
    EXPECT_EQ(dict->atPut(L"K", b), a);
    delete a;
    EXPECT_EQ(dict->lookup(L"K"), b);
    MvRxObject* loose = mvrxRegisterService(L"C");
    services()->removeEntry(L"C");
    EXPECT_EQ(dict->atPut(nullptr, loose), loose);  // cannot be filed: still the caller's
    delete loose;
}

TEST_F(RegistryTest, HelpBindingsAndPacketNoticesAreRecorded) {
    EXPECT_EQ(mvedSetFunHelp(L"UNITS", L"", L"UNITS", 0), 0);
    // Differs from the first name in case alone, so it replaces that binding: one remains, with
    // the later topic and flag.
    EXPECT_EQ(mvedSetFunHelp(L"units", L"text", L"topic", 2), 0);
    EXPECT_NE(mvedSetFunHelp(nullptr, L"", L"", 0), 0);
    const auto binding = morvane::findHelpBinding(L"UNITS");
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->topic, L"topic");
    EXPECT_EQ(binding->flag, 2);
    EXPECT_EQ(morvane::helpBindings().size(), 1u);

    // The notices are compared by address, so any object can play the packet.
    int packet = 0;
    auto* linker =
        static_cast<MvRxDynamicLinker*>(morvane::lookupTyped(L"DynamicLinker", MvRxDynamicLinker::desc()));
    ASSERT_NE(linker, nullptr);
    linker->packetNoticeFirst(&packet);
    linker->packetNoticeSecond(&packet);
    // The number tells which of the two methods was called, and the list keeps the order of the
    // calls.
    EXPECT_EQ(morvane::packetNotices(), (std::vector<morvane::PacketNotice>{{1, &packet}, {2, &packet}}));
}

TEST_F(RegistryTest, ARegistryWithoutItsObjectsAnswersNothingAndResetRestoresThem) {
    stack()->registerCommand(L"G", L"A", L"A", 0, first);
    // Takes the command stack itself away, with the command in it. What follows must cope with a
    // failed look-up instead of using a null stack or dictionary.
    delete mvrxSysRegistry()->removeEntry(L"MORV_REGISTERED_COMMANDS");
    delete mvrxSysRegistry()->removeEntry(L"ServiceDictionary");
    EXPECT_FALSE(morvane::findCommand(L"A"));
    EXPECT_TRUE(morvane::commandGroups().empty());
    // The predicate accepts everything, so 0 can only mean that there was nothing to go through.
    EXPECT_EQ(morvane::removeCommandsIf([](const auto&) { return true; }), 0u);
    EXPECT_EQ(mvrxRegisterService(L"S"), nullptr);
    EXPECT_FALSE(mvrxServiceIsRegistered(L"S"));

    // Builds new objects: the stack is back, but command A is not.
    morvane::resetRegistryForTests();
    EXPECT_NE(stack(), nullptr);
    EXPECT_TRUE(morvane::commandsOf().empty());
}

}  // namespace
