/*
 * Checks how SettingsStore reads and writes the registry in its two modes. In the user's mode a
 * lookup tries the user's hive and then the machine's, and writes go to the user's; in the
 * machine's mode the user's hive is left out and writing takes an administrator. A marker in the
 * user's hive hides a machine value without touching it. The tests seed and inspect the hives
 * directly, so that the store's view can be compared with what is really stored, and the last one
 * makes system calls fail one after another during a write.
 */
#include "print/settings_store.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/environment.h"
#include "support/failing_system_calls.h"

namespace tarv::print {
namespace {

using platform::Hive;
using platform::RegistryData;

class Store : public testing::Test {
protected:
    // Goes past the store, so the machine's hive can be filled whatever the mode or rights of the
    // store under test.
    static void put(Hive hive, std::string_view key, std::string_view name, RegistryData data) {
        ASSERT_TRUE(platform::update_registry(hive, [&](platform::RegistryTree& tree) {
            tree.set(std::string(kApplicationKey) + "\\" + std::string(key), name, data);
            return platform::Status();
        }));
    }
    // The result points into the static tree and is valid until the next call, which reads the
    // hive again. Null means the value is not there.
    static const RegistryData* stored(Hive hive, std::string_view key, std::string_view name) {
        static std::optional<platform::RegistryTree> tree;
        tree = *platform::read_registry(hive);
        return tree->find(std::string(kApplicationKey) + "\\" + std::string(key), name);
    }
    // Sets the mode without consulting the stored preference. Several stores made this way look at
    // the same registry, so one test can compare both modes.
    SettingsStore in_mode(SettingsHive hive, bool administrator = true) {
        SettingsStore store([administrator] { return administrator; });
        store.SetSettingsHive(hive);
        return store;
    }

    test::Environment environment_;
};

TEST_F(Store, TheModeFollowsTheUsersPreferenceWhereverTheMachineSaysOtherwise) {
    // With no preference stored in either hive, the user's mode is the default.
    SettingsStore store;
    store.load_use_user_specifics();
    EXPECT_TRUE(store.use_user_specifics());
    EXPECT_EQ(store.GetSettingsHive(), SettingsHive::kUser);

    // The two hives disagree on purpose: the user's 0 wins over the machine's 1, and so selects
    // the machine's mode.
    put(Hive::kMachine, "Settings", "UseUserSpecifics", uint32_t{1});
    put(Hive::kUser, "Settings", "UseUserSpecifics", uint32_t{0});
    SettingsStore next;
    next.load_use_user_specifics();
    EXPECT_FALSE(next.use_user_specifics());
    EXPECT_EQ(next.GetSettingsHive(), SettingsHive::kMachine);
}

TEST_F(Store, TheUsersMarkerHidesTheMachinesValue) {
    put(Hive::kMachine, "Bins", "Bin2", uint32_t{7});
    put(Hive::kMachine, "Fonts", "Font03", std::string("Arial, height=-200"));
    auto user = in_mode(SettingsHive::kUser);
    EXPECT_EQ(user.GetSettingInt("Bins", "Bin2", 99), 7u);
    // Key and value names are found whatever their case.
    EXPECT_EQ(user.GetSettingString("fonts", "font03"), "Arial, height=-200");
    EXPECT_TRUE(user.IsSettingSet("Bins", "Bin2"));
    EXPECT_FALSE(user.HasUserSetting("Bins", "Bin2"));

    // In the user's mode a revert writes the marker. The lookup then stops there and gives the
    // fallback 99, not the machine's 7.
    ASSERT_TRUE(user.RevertSetting("Bins", "Bin2"));
    ASSERT_TRUE(user.RevertSetting("Fonts", "Font03"));
    EXPECT_EQ(user.GetSettingInt("Bins", "Bin2", 99), 99u);
    EXPECT_EQ(user.GetSettingString("Fonts", "Font03"), "");
    EXPECT_FALSE(user.IsSettingSet("Bins", "Bin2"));
    // The marker counts as a user setting, although the setting itself reads as not set.
    EXPECT_TRUE(user.HasUserSetting("Bins", "Bin2"));
    EXPECT_EQ(std::get<uint32_t>(*stored(Hive::kMachine, "Bins", "Bin2")), 7u);

    // Taking the marker away brings the machine's 7 back. The Bins key stays behind without it,
    // which the check for NoSuchBin relies on.
    ASSERT_TRUE(user.RemoveUserSetting("Bins", "Bin2"));
    EXPECT_EQ(user.GetSettingInt("Bins", "Bin2", 99), 7u);
    // A key that is not there has nothing to remove; a value missing from a key that is there fails to go.
    EXPECT_EQ(user.RemoveUserSetting("Bins", "NoSuchBin").error().number, ENOENT);
    EXPECT_TRUE(user.RemoveUserSetting("NoSuchKey", "Bin2"));

    // In the machine's mode the user hive is not read at all, and a marker there means nothing.
    auto machine = in_mode(SettingsHive::kMachine);
    EXPECT_EQ(machine.GetSettingString("Fonts", "Font03"), "Arial, height=-200");
    EXPECT_FALSE(machine.HasUserSetting("Fonts", "Font03"));
}

TEST_F(Store, AMarkerOrAnyTextInTheMachineHiveReadsAsUnset) {
    put(Hive::kMachine, "Position", "Vertical", std::string(kMachineValueHidden));
    put(Hive::kMachine, "Bins", "Bin1", std::string("a text"));
    auto machine = in_mode(SettingsHive::kMachine);
    EXPECT_EQ(machine.GetSettingString("Position", "Vertical"), "");
    // Here the value counts as set although it reads as empty, unlike a marker in the user's hive.
    EXPECT_TRUE(machine.IsSettingSet("Position", "Vertical"));
    EXPECT_EQ(machine.GetSettingInt("Bins", "Bin1", 5), 5u);
}

TEST_F(Store, AValueOfAnotherTypeIsReadAsTheRegistryHandsItOver) {
    struct Case {
        RegistryData user;
        uint32_t number;  // with the fallback 42 and the machine's 7
        std::string text;
    };
    // The rows follow the bytes of the value read as UTF-16: 0x31 is the character 1, and 0x320031
    // gives 1 and then 2. An expandable "A" takes four bytes with its terminator and fits, so it
    // is found but is no number and gives 42; "%A%" is too long, so the lookup goes on to the
    // machine's 7.
    const Case cases[] = {
        {uint32_t{0x31}, 0x31, "1"},
        {std::string("x"), 42, "x"},  // a text stops the lookup
        {std::string("a long text"), 42, "a long text"},
        {uint64_t{0x320031}, 7, "12"},  // too long for the query's room, and no text: not found
        {platform::ExpandableText{"%A%"}, 7, "%A%"},
        {platform::ExpandableText{"A"}, 42, "A"},
        {std::vector<std::string>{"first", "second"}, 7, "first"},
    };
    for (const Case& c : cases) {
        // The machine's 7 separates the two outcomes: 7 means the user's value was passed over, 42
        // that it ended the lookup without giving a number.
        put(Hive::kMachine, "Settings", "Value", uint32_t{7});
        put(Hive::kUser, "Settings", "Value", c.user);
        auto user = in_mode(SettingsHive::kUser);
        EXPECT_EQ(user.GetSettingInt("Settings", "Value", 42), c.number) << c.text;
        EXPECT_EQ(user.GetSettingString("Settings", "Value"), c.text);
    }
}

TEST_F(Store, OnlyAnAdministratorWritesTheMachinesSettings) {
    auto visitor = in_mode(SettingsHive::kMachine, false);
    EXPECT_FALSE(visitor.CanWriteSettings());
    EXPECT_EQ(visitor.WriteSettingInt("Bins", "Bin1", 4).error().number, EACCES);
    EXPECT_FALSE(visitor.WriteSettingString("Fonts", "Font01", "Arial"));
    EXPECT_FALSE(visitor.RevertSetting("Fonts", "Font01"));
    EXPECT_EQ(stored(Hive::kMachine, "Bins", "Bin1"), nullptr);
    // The fallback comes back, so the refused write left no trace in the store either.
    EXPECT_EQ(visitor.GetSettingInt("Bins", "Bin1", 3), 3u);

    // The user's own hive needs no administrator rights.
    auto user = in_mode(SettingsHive::kUser, false);
    EXPECT_TRUE(user.CanWriteSettings());
    ASSERT_TRUE(user.WriteSettingInt("Bins", "Bin1", 4));
    EXPECT_EQ(std::get<uint32_t>(*stored(Hive::kUser, "Bins", "Bin1")), 4u);

    auto administrator = in_mode(SettingsHive::kMachine, true);
    ASSERT_TRUE(administrator.WriteSettingString("Fonts\\laser", "Font01", "Arial"));
    // In the machine's mode there is nothing beneath to hide, so a revert deletes the value
    // instead of writing a marker.
    ASSERT_TRUE(administrator.RevertSetting("Fonts\\laser", "Font01"));
    EXPECT_EQ(stored(Hive::kMachine, "Fonts\\laser", "Font01"), nullptr);
    ASSERT_TRUE(administrator.WriteSettingString("Fonts\\laser", "Font01", "Arial"));
    // Without a name and a value, the call deletes the whole key.
    ASSERT_TRUE(administrator.WriteSettingString("Fonts\\laser", std::nullopt, std::nullopt));
    EXPECT_EQ(stored(Hive::kMachine, "Fonts\\laser", "Font01"), nullptr);
}

TEST_F(Store, DeletingAKeyLeavesOneThatHoldsADevicesKey) {
    auto administrator = in_mode(SettingsHive::kMachine, true);
    ASSERT_TRUE(administrator.WriteSettingString("Fonts", "Font01", "Arial"));
    ASSERT_TRUE(administrator.WriteSettingString("Fonts\\laser", "Font01", "Courier New"));
    // The refusal comes before anything is deleted: the key's own values are still there as well
    // as the device's.
    EXPECT_EQ(administrator.WriteSettingString("Fonts", std::nullopt, std::nullopt).error().number, ENOTEMPTY);
    EXPECT_EQ(administrator.GetSettingString("Fonts", "Font01"), "Arial");
    EXPECT_EQ(administrator.GetSettingString("Fonts\\laser", "Font01"), "Courier New");

    // The device's key has to go first; after that the general key can be deleted.
    ASSERT_TRUE(administrator.WriteSettingString("Fonts\\laser", std::nullopt, std::nullopt));
    ASSERT_TRUE(administrator.WriteSettingString("Fonts", std::nullopt, std::nullopt));
    EXPECT_EQ(stored(Hive::kMachine, "Fonts", "Font01"), nullptr);
    // Deleting a missing key is an error here, whereas RemoveUserSetting accepts one.
    EXPECT_EQ(administrator.WriteSettingString("Fonts", std::nullopt, std::nullopt).error().number, ENOENT);
}

TEST_F(Store, TheToggleWritesTheUsersPreferenceAndLeavesTheModeToBeResolvedAgain) {
    auto store = in_mode(SettingsHive::kMachine);
    // Changes the flag in memory only, so that the toggle has a known value to turn round.
    store.set_use_user_specifics(false);
    ASSERT_TRUE(store.ToggleUserSpecifics());
    EXPECT_TRUE(store.use_user_specifics());
    // The flag and the mode disagree after this call. A caller that wants the new mode has to
    // resolve it again with load_use_user_specifics.
    EXPECT_EQ(store.GetSettingsHive(), SettingsHive::kMachine);  // put back
    EXPECT_EQ(std::get<uint32_t>(*stored(Hive::kUser, "Settings", "UseUserSpecifics")), 1u);
    EXPECT_EQ(stored(Hive::kMachine, "Settings", "UseUserSpecifics"), nullptr);
    EXPECT_TRUE(store.ReadUseUserSpecifics());
}

TEST_F(Store, AFailedWriteIsReportedToTheCallerAndLeavesTheStoreAsItWas) {
    put(Hive::kUser, "Bins", "Bin1", uint32_t{1});
    int reported = 0;
    // Round n makes the nth system call fail. The loop ends with the first round in which no call
    // failed, when n is beyond the number of calls a write makes.
    for (int failing = 1;; ++failing) {
        auto store = in_mode(SettingsHive::kUser);
        platform::Status written;
        bool failed = false;
        bool replaced = false;
        {
            // Lives in a block of its own so that calls work again before the store is read back.
            test::FailingSystemCalls calls(failing);
            written = store.WriteSettingInt("Bins", "Bin1", 4);
            failed = calls.failed();
            // The rename puts the new hive in place. A failure after it can report an error
            // although the value has already changed.
            replaced = calls.made_before("rename");
            reported += failed && !written;
        }
        if (!failed) {
            ASSERT_TRUE(written);
            break;
        }
        // Some calls, such as closing the lock, cannot spoil the change; those that can are reported, and one that
        // fails after the new hive is in place leaves the change there, not known to last.
        EXPECT_EQ(store.GetSettingInt("Bins", "Bin1", 0), written || replaced ? 4u : 1u) << "call " << failing;
        // Puts the 1 back, so the next round can again tell the old value from the new 4.
        if (written || replaced) {
            ASSERT_TRUE(store.WriteSettingInt("Bins", "Bin1", 1));
        }
    }

    // Makes sure the loop really met failures that reached the caller.
    EXPECT_GT(reported, 0);

    auto store = in_mode(SettingsHive::kUser);
    store.set_use_user_specifics(true);
    {
        test::FailingSystemCalls calls(1);
        EXPECT_FALSE(store.ToggleUserSpecifics());
    }
    EXPECT_FALSE(store.use_user_specifics()) << "the mode changes all the same";
    // With nothing stored, the preference reads as its default, on, while the flag in memory is
    // already off.
    EXPECT_TRUE(store.ReadUseUserSpecifics()) << "nothing was stored";
}

}  // namespace
}  // namespace tarv::print
