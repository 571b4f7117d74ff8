/*
 * Exercises the registry settings, the environment block built from them for a child, and the
 * process's own variables, processor affinity and search paths. Most tests store values under a
 * named environment and read them back through another call, so that the two must agree on names,
 * views and expansion. Where a block is built, al_env_block_value has to give for one name what
 * al_env_block_get finds in the whole block. Many settings live in the process, not in a local
 * object, so the order of the calls within a test matters.
 */
#include "env/settings/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <strings.h>

#include <algorithm>

#include "env/files/class_path.h"
#include "env/log/log.h"
#include "env/settings/environment_block.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;

class Settings : public testing::Test {
protected:
    test::Environment environment_;
};

TEST_F(Settings, EnvironmentsAreFoundByTheirRoot) {
    // The root is stored with a backslash and a closing slash, yet "/erp/live" finds it:
    // separators are evened out for the comparison, while the case of letters still counts. The
    // stored text itself stays as it is, as the install list shows.
    reg_set_string("Live", "", "QRV", "/erp\\live/");
    reg_set_string("Live", "", "InstallType", "2");
    reg_set_string("Old", "", "QRV", "/erp/old", kRegView32);
    reg_set_string("Services", "Directory", "DirSupported", "0");

    EXPECT_EQ(reg_current_env_name(), "Qrv");
    EXPECT_FALSE(reg_env_exists("/ERP/live"));
    // A root that is found also makes its environment the current one.
    EXPECT_TRUE(reg_env_exists("/erp/live"));
    EXPECT_EQ(reg_current_env_name(), "Live");
    // Services has no QRV value and is therefore not listed. Old has no InstallType and gets 0,
    // and it is found although it lies in the 32-bit view.
    EXPECT_THAT(reg_get_install_info(), ElementsAre(testing::FieldsAre("Live", "/erp\\live/", 2, kRegView64),
                                                    testing::FieldsAre("Old", "/erp/old", 0, kRegView32)));
}

TEST_F(Settings, TheUsersCopyWinsWhereAskedFor) {
    reg_set_env_dword("Key", "value", 17);
    // The user's copy hides the machine's 17 from reg_get_env_string, which also expands it: a
    // known name is replaced and %NOSUCH% stays as written. reg_query_value still gives the
    // machine's number, as text.
    reg_store(RegRoot::kUser, reg_path("Qrv", "Key"), kRegView64, "Value", "%QRV_USER%%NOSUCH%");
    EXPECT_EQ(reg_get_env_string("key", "value"), "tarv%NOSUCH%");
    EXPECT_EQ(reg_query_value("Qrv", "Key", "value", kRegView64), "17");

    EXPECT_TRUE(reg_delete_value("Qrv", "Key", "value"));
    // The machine's value outlives the deletion above. Setting nullopt then removes it, and a
    // second removal fails because nothing is left.
    EXPECT_EQ(reg_get_env_dword("Key", "value"), 17u);
    EXPECT_TRUE(reg_set_env_string("Key", "value", std::nullopt));
    EXPECT_FALSE(reg_set_env_string("Key", "value", std::nullopt));
}

TEST_F(Settings, TheCurrentEnvironmentsSettingsLieInItsView) {
    reg_set_env_name("Old");
    reg_set_env_view(kRegView32);
    EXPECT_TRUE(reg_set_env_qword("SharedMemory", "StartAddress", 0x20000000));
    EXPECT_EQ(reg_get_number("Old", "SharedMemory", "StartAddress", kRegView32), 0x20000000u);
    EXPECT_EQ(reg_get_number("Old", "SharedMemory", "StartAddress", kRegView64), std::nullopt);
    // This call names neither environment nor view, so it depends on both choices made above; once
    // the view is back at its default, the same call finds nothing.
    EXPECT_EQ(reg_get_env_value("SharedMemory", "StartAddress"), 0x20000000u);

    reg_set_env_view(0);
    EXPECT_EQ(reg_current_env_view(), kRegView64);
    EXPECT_EQ(reg_get_env_value("SharedMemory", "StartAddress"), std::nullopt);
    reg_set_env_name("");
}

TEST_F(Settings, TreesAreCopiedAndDeletedWhole) {
    // Each text counts with its NUL: 1 + 1 + 2043 + 1 = 2046 bytes, the most that is accepted. One
    // more letter in the first text is refused, and the stored list must survive that, since its
    // copy is compared at the end.
    const std::vector<std::string> largest = {"a", std::string(2043, 'b')};
    EXPECT_TRUE(reg_set_multi_string("A", "Deep", "list", largest));
    EXPECT_FALSE(reg_set_multi_string("A", "Deep", "list", {"aa", largest[1]}));

    const RegKey source{RegRoot::kMachine, reg_path("A")};
    const RegKey target{RegRoot::kUser, reg_path("B")};
    EXPECT_TRUE(reg_copy_tree(source, target, false));
    // With false as the last argument, a target that already exists is not copied over.
    EXPECT_FALSE(reg_copy_tree(source, target, false));
    // A key that still has a subkey, here Deep, cannot be deleted alone; the tree call below takes
    // both.
    EXPECT_FALSE(reg_delete_subkey(source));
    EXPECT_TRUE(reg_delete_env_tree("A", ""));
    EXPECT_FALSE(reg_key_exists(source));
    EXPECT_EQ(reg_get_multi_string("B", "Deep", "list"), largest);
}

TEST_F(Settings, AChildGetsTheVariablesOfItsEnvironment) {
    al_setenv("PATH", "/usr/bin");
    reg_set_string("Live", "Environment", "Path", "%qrv%/tools");
    reg_set_number("Live", "Environment", "LEVEL", uint32_t{17});
    // A reference that is not found keeps its first percent sign, and reading goes on behind it.
    // The first of the two signs after x therefore stays as text and the second opens %QRV_NAME%.
    // After y, "%UNKNOWN" stays, and its closing sign opens %LEVEL%, which gives 17.
    reg_set_string("Live", "Environment", "MIXED", "x%%QRV_NAME%y%UNKNOWN%LEVEL%");
    const EnvironmentBlock block = *al_env_block_copy("Live", "/erp");
    EXPECT_THAT(block, IsSupersetOf({"QRV=/erp", "QRV_NAME=Live", "QRV_USER=tarv", "PATH=/erp/tools:/usr/bin",
                                     "MIXED=x%Livey%UNKNOWN17"}));

    for (const char* name : {"QRV", "QRV_NAME", "QRV_USER", "PATH", "LEVEL", "MIXED", "UNKNOWN", "QRV=/erp"}) {
        EXPECT_EQ(al_env_block_value("Live", "/erp", name), al_env_block_get(block, name)) << name;
    }

    // The process's variables as they stand now, under the registry's, each name as it is written.
    al_setenv("LEVEL", "own");
    al_setenv("BLANK", "");
    al_setenv("GONE", "here");
    platform::unset_variable("GONE");
    reg_set_string("Live", "Environment", "EMPTY", "");
    // An empty variable expands to nothing, while an unset one stays as text. After "<" and 17,
    // "%GONE" is kept; its closing sign meets the next one with no name between them and is kept
    // too; %EMPTY% vanishes and %level% gives 17 again.
    reg_set_string("Live", "Environment", "OUTER", "<%BLANK%%LEVEL%%GONE%%EMPTY%%level%>");
    const EnvironmentBlock later = *al_env_block_copy("Live", "/erp");
    EXPECT_THAT(later, IsSupersetOf({"LEVEL=17", "BLANK=", "EMPTY=", "OUTER=<17%GONE%17>"}));
    for (const char* name : {"LEVEL", "level", "Qrv", "BLANK", "EMPTY", "GONE", "OUTER", "MIXED"}) {
        EXPECT_EQ(al_env_block_value("Live", "/erp", name), al_env_block_get(later, name)) << name;
    }

    // A registry path that refers to itself takes in the process's PATH at that place, so the old
    // path is not added a second time behind it.
    reg_set_string("Live", "Environment", "Path", "%Path%:/last");
    EXPECT_EQ(al_env_block_get(*al_env_block_copy("Live", "/erp"), "PATH"), "/usr/bin:/last");
    EXPECT_EQ(al_env_block_value("Live", "/erp", "PATH"), "/usr/bin:/last");
}

// A value's text has the room of the longest value, 520 bytes and the process's PATH once expanded, its NUL taking
// the last byte; one that does not fit fails the whole block.
TEST_F(Settings, AValueThatOutgrowsItsRoomFailsTheBlock) {
    al_setenv("PATH", "/usr/bin");
    reg_set_string("Live", "Environment", "WIDER", "%WIDE%");
    // The sum is 6 + 1 + 1 + 520 + 8 = 536 bytes: 535 letters and their NUL fit, and 536 letters
    // do not.
    const size_t room = std::string_view("%WIDE%").size() + 1 + 1 + 520 + std::string_view("/usr/bin").size();
    al_setenv("WIDE", std::string(room - 1, 'w'));
    EXPECT_EQ(al_env_block_get(al_env_block_copy("Live", "/erp").value(), "WIDER"), std::string(room - 1, 'w'));

    al_setenv("WIDE", std::string(room, 'w'));
    EXPECT_EQ(al_env_block_copy("Live", "/erp"), std::nullopt);
    // Even a name whose own value would fit has no answer once the block as a whole fails.
    EXPECT_EQ(al_env_block_value("Live", "/erp", "QRV"), std::nullopt);
    std::vector<std::string> set;
    const auto keep = [&](std::string_view name, std::string_view) {
        set.emplace_back(name);
        return true;
    };
    EXPECT_EQ(reg_build_environment(true, "Live", "/erp", keep, al_getenv), BuildResult::kFailed);
    // Names handed over before the failure are not taken back, so a caller that gets kFailed may
    // already hold part of the environment.
    EXPECT_EQ(set, (std::vector<std::string>{"QRV_NAME", "QRV"}));
}

// A logon's session may give the block a PATH of its own, longer than the process's: the registry's path goes in
// front of it all the same.
TEST_F(Settings, ABlocksOwnPathFindsRoomBehindTheRegistrysPath) {
    al_setenv("PATH", "/usr/bin");
    reg_set_string("Live", "Environment", "Path", "/erp/tools");
    // These 2000 bytes are far more than the room that the process's short PATH would lend to a
    // value, so the joined path must be sized by the block's own entry.
    const std::string session_path(2000, 's');
    EnvironmentBlock block = al_env_block_own();
    al_env_block_set(block, "PATH", session_path);
    ASSERT_TRUE(al_env_block_extend(block, "Live", "/erp"));
    EXPECT_EQ(al_env_block_get(block, "PATH"), "/erp/tools:" + session_path);
}

// strncasecmp promises only the sign of its result, so both results are brought to -1, 0 or 1
// before they are compared.
int sign(int number) {
    return (number > 0) - (number < 0);
}

TEST(EnvironmentBlock, NamesCompareWithoutCaseOnTheirFirst63Characters) {
    const std::string long_name(63, 'L');
    // Pairs such as "x[" and "XZ" show which way case is folded: '[' sorts before 'z' but after
    // 'Z', so folding to upper case would turn their order round. The two bytes above 127 must
    // compare as unsigned to sort after the letters.
    const std::vector<std::string> names = {"",
                                            "A",
                                            "a",
                                            "A_B",
                                            "AAB",
                                            "aab",
                                            "AB",
                                            "PATH",
                                            "Path",
                                            "x[",
                                            "XZ",
                                            "x`",
                                            "\xC3\x89",
                                            "e",
                                            long_name + "A",
                                            long_name + "b",
                                            long_name,
                                            long_name.substr(1)};
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            // The first argument is a whole entry, whose name ends at the equals sign; the second
            // is a bare name.
            EXPECT_EQ(sign(al_env_block_cmp_name(a + "=value", b)), sign(::strncasecmp(a.c_str(), b.c_str(), 63)))
                << a << " / " << b;
        }
    }

    // The sets are applied in order to one block, which must then match entry for entry; the
    // look-ups run on the result, and nullopt stands for a name that is not found.
    struct Case {
        const char* what;
        EnvironmentBlock block;
        std::vector<std::pair<std::string, std::string>> sets;
        EnvironmentBlock expected;
        std::vector<std::pair<std::string, std::optional<std::string>>> lookups;
    };
    const std::string differs_after = long_name + "after";
    const Case cases[] = {
        {"a name in another case takes the entry's place, in its own case",
         {"HOME=/root", "PATH=/usr/bin", "TERM=xterm"},
         {{"path", "/opt/bin"}},
         {"HOME=/root", "path=/opt/bin", "TERM=xterm"},
         {{"PATH", "/opt/bin"}, {"Path", "/opt/bin"}, {"path=", std::nullopt}}},
        {"names that differ only in case stay together, and the first is found and replaced",
         {"TARV_MIXED=upper", "Tarv_Mixed=lower", "TERM=xterm"},
         {{"tarv_mixed", "set"}},
         {"tarv_mixed=set", "Tarv_Mixed=lower", "TERM=xterm"},
         {{"TARV_MIXED", "set"}, {"Tarv_Mixed", "set"}}},
        {"letters sort as their lower case does, after an underscore",
         {},
         {{"aab", "2"}, {"A_B", "1"}, {"X[", "3"}, {"xz", "4"}},
         {"A_B=1", "aab=2", "X[=3", "xz=4"},
         {{"a_b", "1"}, {"AAB", "2"}, {"x[", "3"}, {"XZ", "4"}, {"AB", std::nullopt}}},
        {"names equal on their first 63 characters are one, whatever follows",
         {long_name + "A=first", "M=m"},
         {{long_name + "B", "second"}, {long_name, "third"}},
         {long_name + "=third", "M=m"},
         {{long_name + "A", "third"}, {differs_after, "third"}, {long_name.substr(1), std::nullopt}}},
        {"a longer name of the same start finds the shorter entry's value",
         {differs_after + "=v"},
         {},
         {differs_after + "=v"},
         {{long_name + "X", "v"}, {long_name, "v"}}},
    };
    for (const Case& test : cases) {
        EnvironmentBlock block = test.block;
        for (const auto& [name, value] : test.sets) al_env_block_set(block, name, value);
        EXPECT_EQ(block, test.expected) << test.what;
        for (const auto& [name, value] : test.lookups) EXPECT_EQ(al_env_block_get(block, name), value) << test.what;
    }
}

TEST_F(Settings, AChildsBlockKeepsTheProcesssNamesThatDifferInCase) {
    const std::string long_name(63, 'L');
    al_setenv("Tarv_Mixed", "lower");
    al_setenv("TARV_MIXED", "upper");
    al_setenv("tarv_only", "own");
    al_setenv(long_name + "A", "first");
    al_setenv(long_name + "B", "second");
    // The registry's name finds tarv_only without regard to case and replaces it, spelling
    // included, after its own reference has read the old value: "own" becomes "own+reg".
    reg_set_string("Live", "Environment", "Tarv_Only", "%TARV_ONLY%+reg");
    // Each reference takes the first entry that matches: TARV_MIXED for the first, and for the
    // 64-letter name the entry ending in A, as only 63 characters count.
    reg_set_string("Live", "Environment", "REFS", "%tarv_mixed%/%" + long_name + "z%");
    const EnvironmentBlock block = *al_env_block_copy("Live", "/erp");

    // The second name is cut at its equals sign because the comparison expects a bare name there.
    // Names that compare equal may stand side by side.
    EXPECT_TRUE(std::ranges::is_sorted(block, [](const std::string& a, const std::string& b) {
        return al_env_block_cmp_name(a, b.substr(0, b.find('='))) < 0;
    }));
    const auto mixed = std::ranges::find(block, "TARV_MIXED=upper");
    ASSERT_NE(mixed, block.end());
    EXPECT_EQ(*std::next(mixed), "Tarv_Mixed=lower");
    EXPECT_THAT(block, IsSupersetOf(std::vector<std::string>{"Tarv_Only=own+reg", "REFS=upper/first",
                                                             long_name + "A=first", long_name + "B=second"}));
    EXPECT_EQ(std::ranges::count_if(block, [](const std::string& entry) { return entry.starts_with("tarv_only="); }),
              0);

    for (const std::string& name :
         std::vector<std::string>{"tarv_mixed", "Tarv_Mixed", "TARV_ONLY", "refs", long_name + "B", long_name}) {
        EXPECT_EQ(al_env_block_get(block, name), al_env_block_value("Live", "/erp", name)) << name;
    }
    EXPECT_EQ(al_env_block_value("Live", "/erp", "tarv_mixed"), "upper");
    // The entry ending in B is in the block with its own value, but a look-up by that very name
    // stops at the first equal one.
    EXPECT_EQ(al_env_block_value("Live", "/erp", long_name + "B"), "first");
}

TEST_F(Settings, VariablesComeFromTheRegistryOnlyWhenStandAloneOrForced) {
    platform::unset_variable("QRV");
    al_setenv("TOOLS", "own");
    reg_set_string("Qrv", "", "QRV", "/erp");
    reg_set_env_string("Environment", "QRV_U", "%QRV%/users");
    // Expansion goes through two levels: TOOLS refers to QRV_U, which refers to QRV, and "/erp"
    // grows to "/erp/users" and then "/erp/users/x".
    reg_set_env_string("Environment", "TOOLS", "%QRV_U%/x");
    EXPECT_EQ(al_getenv("TOOLS"), "own");
    EXPECT_EQ(al_getenv_ex("TOOLS", true), "/erp/users/x");

    // From here on the plain al_getenv prefers the registry too, without the flag that forced it
    // above.
    al_set_standalone_mode1();
    al_set_host_values({.user = "clerk"});
    EXPECT_EQ(al_getenv("TOOLS"), "/erp/users/x");
    EXPECT_EQ(al_getenv("QRV_USER"), "clerk");
}

TEST_F(Settings, AToolsSetOptionTakesWhatFollowsTheFirstEqualsSign) {
    ::unsetenv("TARV_SET_TEST");
    // An assignment without a name also returns 0, so the status does not tell whether a variable
    // was set.
    EXPECT_EQ(al_setenv_assignment("=orphan"), 0);
    EXPECT_EQ(process_variable("TARV_SET_TEST"), std::nullopt);
    EXPECT_EQ(al_setenv_assignment("TARV_SET_TEST=a=b"), 0);
    EXPECT_EQ(process_variable("TARV_SET_TEST"), "a=b");
    // A word without an equals sign sets an empty value, replacing "a=b" here; it does not unset
    // the variable.
    EXPECT_EQ(al_setenv_assignment("TARV_SET_TEST"), 0);
    EXPECT_EQ(process_variable("TARV_SET_TEST"), "");
    ::unsetenv("TARV_SET_TEST");
}

TEST_F(Settings, AProcessVariableIsFoundByItsWholeNameOfAnyLength) {
    // The lengths lie on both sides of 63, the limit that applies to names in a block; here the
    // whole name counts, so one letter more or less finds nothing.
    for (const size_t length : {1, 62, 63, 64, 65, 300}) {
        const std::string name = "T" + std::string(length - 1, 'V');
        ::setenv(name.c_str(), "found", 1);
        EXPECT_EQ(process_variable(name), "found") << length;
        EXPECT_EQ(process_variable(name + "X"), std::nullopt) << length;
        EXPECT_EQ(process_variable(std::string_view(name).substr(0, length - 1)), std::nullopt) << length;
        ::unsetenv(name.c_str());
    }
}

TEST_F(Settings, AProgramsOwnAffinityWinsOverTheDefault) {
    const int processor = ::sched_getcpu();
    // The mask has 64 bits, one for each processor, so a higher number cannot be expressed, and
    // the shift below would be undefined.
    if (processor >= 64) GTEST_SKIP();
    reg_set_process_affinity("default", 1);
    reg_set_process_affinity("/bin/prog.x", uint64_t{1} << processor);
    // The setting was stored under "/bin/prog.x": the directory and the extension do not count in
    // matching a program.
    EXPECT_TRUE(al_apply_process_affinity("/other/prog"));
    cpu_set_t allowed;
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    EXPECT_TRUE(CPU_COUNT(&allowed) == 1 && CPU_ISSET(processor, &allowed));

    // A mask of 0 takes the program's own setting away, so the default's 1 shows again.
    reg_set_process_affinity("prog", 0);
    EXPECT_EQ(reg_get_process_affinity("prog"), 1u);
}

TEST_F(Settings, SearchPathsGrowWithoutRepeating) {
    al_setenv("PATH", "/a/bin2");
    // The backslash becomes a slash before the comparison, so the next call adds nothing. Entries
    // are compared whole: "/a/bin2" does not pass for "/a/bin".
    setSystemVars("/a\\bin");
    setSystemVars("/a/bin");
    setSystemVars("/first", PathPlace::kFirst);
    EXPECT_EQ(al_getenv("PATH"), "/first:/a/bin2:/a/bin");

    log_start_program("tester");
    al_setenv("TARVHOME", std::string(5000, 'h'));
    al_setenv("PATH", std::string(5000, 'p'));
    setSystemVars("/z");
    // The limit of 4096 covers the name and its equals sign, 9 characters for TARVHOME and 5 for
    // PATH. The full PATH is cut and "/z" finds no room in it.
    EXPECT_EQ(al_getenv("TARVHOME"), std::string(4096 - 9, 'h'));
    EXPECT_EQ(al_getenv("PATH"), std::string(4096 - 5, 'p'));
    EXPECT_THAT(environment_.logs(),
                testing::AllOf(testing::HasSubstr("Environment variable TARVHOME exceeds maximum of 4096 characters"),
                               testing::HasSubstr("Value of environment variable PATH exceeds maximum of 4096")));

    // Only a.jar is picked up: the ending must be in lower case, a name must stand before it, and
    // sub.jar is a directory that is not searched.
    for (const char* file : {"java/a.jar", "java/b.JAR", "java/.jar", "java/sub.jar/c.jar"})
        environment_.write(file, "");
    // The semicolon counts as a separator and comes out as a colon. The entry of 9000 letters is
    // left out whole, not cut, and the entries around it are kept.
    al_setenv("QRV_CLASSPATH", "one.jar;" + std::string(9000, 'x'));
    al_setenv("CLASSPATH", "two:three");
    const std::string java = environment_.path("java");
    EXPECT_EQ(PrependJavaFilesToClassPath(java), "one.jar:" + java + ':' + java + "/a.jar:two:three");
}

}  // namespace
}  // namespace tarv
