#include <gmock/gmock.h>

#include <ctime>
#include <filesystem>

#include "support/environment.h"
#include "support/login_daemon.h"
#include "support/paths.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

constexpr uint32_t kOutsiderId = 4712;
constexpr uint32_t kOutsiderGroup = 4700;  // not the environment's

std::vector<test::TestAccount> accounts() {
    std::vector<test::TestAccount> all;
    uint32_t id = 4720;
    for (const char* name : {"fresh", "soon", "young", "old", "locked", "open", "unaged", "endless"}) {
        all.push_back({.name = name, .user_id = id++});
    }
    all.push_back({.name = "outsider", .user_id = kOutsiderId, .group_id = kOutsiderGroup});
    return all;
}

class Halmot : public testing::Test {
protected:
    Halmot() {
        const long today = std::time(nullptr) / 86'400;
        const auto line = [&](const char* name, const char* password, long changed, const char* ageing) {
            return formatted("%s:%s:%s:%s:::\n", name, password, changed < 0 ? "" : std::to_string(changed).c_str(),
                             ageing);
        };
        environment.write("wrappers/shadow",
                          line("fresh", "$6$x", today - 1, "0:90:7") + line("soon", "$6$x", today - 85, "0:90:7") +
                              line("young", "$6$x", today, "2:90:7") + line("old", "$6$x", today - 100, "0:90:7") +
                              line("locked", "!$6$x", today - 1, "0:90:7") + line("open", "", today - 1, "0:90:7") +
                              line("unaged", "$6$x", -1, "0:90:7") + line("endless", "$6$x", today - 1, "0::7"));
    }

    test::ProgramResult halmot(std::vector<std::string> arguments, std::vector<std::string> more = {}) const {
        std::vector<std::string> variables = world.variables();
        variables.push_back("NSS_WRAPPER_SHADOW=" + environment.path("wrappers/shadow"));
        variables.insert(variables.end(), more.begin(), more.end());
        return test::run_program({.program = environment.path("bin/halmot"),
                                  .arguments = std::move(arguments),
                                  .variables = std::move(variables),
                                  .directory = environment.root()});
    }

    /// As an account outside the environment's group, which cannot enter the environment: with copies of the account
    /// database where it can read them, and the build's program.
    test::ProgramResult halmot_as(const platform::Account& account, std::vector<std::string> arguments) const {
        const test::TemporaryDirectory readable;
        std::filesystem::permissions(readable.root(),
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        std::vector<std::string> variables;
        for (const std::string& variable : world.variables()) {
            if (variable.starts_with("LD_PRELOAD=")) variables.push_back(variable.substr(0, variable.find(':')));
            if (variable.starts_with("ASAN_OPTIONS=")) variables.push_back(variable);
        }
        for (const char* file : {"passwd", "group", "shadow"}) {
            const std::string copy = readable.write(file, environment.read(std::string("wrappers/") + file));
            variables.push_back(formatted("NSS_WRAPPER_%s=%s", to_upper(file).c_str(), copy.c_str()));
        }
        return test::run_program({.program = test::build_path("bin/halmot"),
                                  .arguments = std::move(arguments),
                                  .variables = std::move(variables),
                                  .directory = "/",
                                  .account = account});
    }

    test::Environment environment;
    test::LoginWorld world{environment, accounts()};
};

TEST_F(Halmot, FindsUsersAndGroupsInTheAccountDatabase) {
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"-chkuser", "fresh"}, 0},
        {{"-chkuser", "absent"}, 1},
        {{"-chkgroup", "tarvremote"}, 0},
        {{"-chkgroup", "absent"}, 1},
        {{"-chkgroup", "tarvremote", "-chkuser", "absent"}, 1},
        {{"-chkuser", "absent", "-chkgroup", "tarvremote"}, 0},
        {{"-ostype", "UniX"}, 0},
        {{"-ostype", "nt"}, 1},
        {{"-chkuser", "fresh", "-U"}, 1},
        {{"-chkuser", "fresh", "-u", "-chkgroup", "tarvremote"}, 0},
    };
    for (const auto& [arguments, status] : cases) EXPECT_EQ(halmot(arguments).status, status) << join(arguments, " ");

    const test::ProgramResult wrong = halmot({"-ostype", "vms"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_THAT(wrong.errors, HasSubstr("Invalid parameter with option -ostype. Valid types are: unix, NT, os400\n"));
    const test::ProgramResult none = halmot({"-p", "-bogus"});
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.errors, HasSubstr("Invalid option -bogus\n\nInsufficient or wrong option(s) provided\n\nUsage: "));
    EXPECT_EQ(halmot({"-chkuser"}).status, 1);
    const test::ProgramResult usage = halmot({"-chkuser", "fresh", "-U"});
    EXPECT_THAT(usage.errors, HasSubstr("\nInsufficient or wrong option(s) provided\n\nUsage: "));
    const test::ProgramResult version = halmot({"-V", "-chkuser", "fresh"});
    EXPECT_EQ(version.status, 1) << "the version ends the run before the command";
    EXPECT_NE(version.output + version.errors, "");

    const test::ProgramResult redirected = halmot({"-qo", "out.txt", "-qe", "errors.txt", "-ostype", "vms", "-getpwd"});
    EXPECT_EQ(redirected.output + redirected.errors, "");
    EXPECT_EQ(environment.read("errors.txt"), "Missing parameter with option -getpwd\n");
    const test::ProgramResult nowhere = halmot({"-qo", "no/such/folder/out.txt", "-chkuser", "fresh"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_THAT(nowhere.errors, HasSubstr("Cannot redirect output: no/such/folder/out.txt open failed errno 2\n"));
}

TEST_F(Halmot, TellsHowAPasswordAges) {
    const struct {
        const char* user;
        const char* output;
        int status;
    } cases[] = {
        {"fresh", "2\n2: Your password can be changed within 8[89]D [0-9]+H [0-9]+M [0-9]+S.\n[0-9]+\n", 0},
        {"soon", "3\n3: Your password will expire within [45]D [0-9]+H [0-9]+M [0-9]+S.\n[0-9]+\n", 0},
        {"young", "1\n1: Sorry, your password cannot be changed within [12]D [0-9]+H [0-9]+M [0-9]+S.\n[0-9]+\n", 0},
        {"old", "-14\n-614: The password has expired.\n0\n", 1},
        {"locked", "-13\n-613: User account/profile is disabled.\n0\n", 1},
        {"open", "-4\n-604: NULL password is not allowed.\n0\n", 1},
        {"unaged", "-5\n-605: The aging for name is turned off.\n0\n", 1},
        {"endless", "6\n6: Your password never expires.\n0\n", 0},
        {"absent", "-2\n-602: This is an illegal user.\n0\n", 1},
    };
    for (const auto& [user, output, status] : cases) {
        const test::ProgramResult result = halmot({"-p", "-chkpwd", user});
        EXPECT_THAT(result.output, MatchesRegex(output)) << user;
        EXPECT_EQ(result.status, status) << user;
    }
    EXPECT_EQ(halmot({"-chkpwd", "DOMAIN\\endless"}).output, "6: Your password never expires.\n");

    EXPECT_EQ(halmot({"-p", "-chkpwd", "x"}, {"CHECK_PASSWORD_DEBUG=3"}).output,
              "3\n3: Your password will expire within 7D 0H 0M 0S.\n604800\n");
    const test::ProgramResult illegal = halmot({"-chkpwd", "x"}, {"CHECK_PASSWORD_DEBUG=42"});
    EXPECT_EQ(illegal.output, "42: This is an illegal assignment.\n");
    EXPECT_EQ(illegal.status, 0);

    if (!platform::is_superuser()) GTEST_SKIP() << "only the superuser can run a program as another account";
    const platform::Account outsider{"outsider", kOutsiderId, kOutsiderGroup, world.home({.name = "outsider"})};
    const test::ProgramResult refused = halmot_as(outsider, {"-chkpwd", "fresh"});
    EXPECT_EQ(refused.output, "-1: This should be a set_user-ID program owned by superuser.\n") << refused.errors;
    EXPECT_EQ(refused.status, 1);
}

TEST_F(Halmot, NeitherShowsNorChangesPasswords) {
    const test::ProgramResult change = halmot({"-chgpwd", "fresh", "old", "new"});
    EXPECT_EQ(change.output, "-1\n-1\n\n");
    EXPECT_EQ(change.status, 255);
    const test::ProgramResult shown = halmot({"-getpwd", "fresh"});
    EXPECT_EQ(shown.output, "***********\n");
    EXPECT_EQ(shown.status, 248);
    const test::ProgramResult checked = halmot({"-chkpasswd", "fresh", "secret"});
    EXPECT_EQ(checked.output, "1\n-1\n");
    EXPECT_EQ(checked.status, 1);
    EXPECT_THAT(environment.logs(), HasSubstr("error retrieving system password for user fresh"));
    // Without all three arguments the command is not taken.
    EXPECT_EQ(halmot({"-chkuser", "fresh", "-chgpwd", "fresh"}).status, 0);
}

}  // namespace
}  // namespace tarv
