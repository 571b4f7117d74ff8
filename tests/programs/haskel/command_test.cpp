#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "env/users/password.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// What the command shares among its database parts, through the DB2 one.
struct Command : testing::Test {
    ProgramResult haskel(std::vector<std::string> arguments) const { return environment.run("haskel", arguments); }

    /// Runs the lines as a batch file.
    ProgramResult batch(const std::string& lines) const {
        environment.write("batch", lines);
        return haskel({"-b", environment.path("batch")});
    }

    static std::string enciphered(const std::string& password, int method = kCryptS2) {
        return user_pwd_encrypt(password, method).text;
    }

    Environment environment;
};

TEST_F(Command, ChecksTheValuesOfEachOperationInTheirOrder) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"-a", "t"}, "????\t-1\t-1\tDBMS user not specified\n"},
        {{"-a", "-m", "d"}, "d\t-1\t-1\tTarv user not specified\n"},  // -a has no value, and -m is read
        {{"-a", "t", "-m", "d"}, "d\t-1\t-1\tUser password not specified\n"},
        {{"-a", "t", "-m", "d", "-p", "x"}, "d\t-1\t-1\tGroup not specified\n"},
        {{"-a", "t", "-m", "d", "-p", "x", "-G", "g"}, "d\t-1\t-1\tAdministrator user not specified\n"},
        {{"-a", "t", "-m", "d", "-p", "x", "-G", "g", "-c", "a"}, "d\t-1\t-1\tAdministrator password not specified\n"},
        {{"-a", "t", "-m", "d", "-p", "-x", "-G", "g"}, "t\t-1\t-1\tIllegal option: x\n"},  // -p has no value
        {{"-d", "t", "-F", "-n"}, "????\t-1\t-1\tGroup not specified\n"},
        {{"-d", "t", "-G", "g"}, "g\t-1\t-1\tAdministrator user not specified\n"},
        {{"-r", "t", "-m", "d", "-p", "x"}, "d\t-1\t-1\tCurrent password not specified\n"},
        {{"-r", "t", "-m", "d", "-p", "x", "-c", "a"}, "d\t-1\t-1\tAdministrator password not specified\n"},
        {{"-A", "g"}, "g\t-1\t-1\tGroup password not specified\n"},
        {{"-A", "g", "-P", "x"}, "g\t-1\t-1\tAdministrator user not specified\n"},
        {{"-D", "g", "-c", "a"}, "g\t-1\t-1\tAdministrator password not specified\n"},
        {{"-R", "g", "-P", "x"}, "g\t-1\t-1\tCurrent password not specified\n"},
        {{"-h", "-m", "d", "-p", "x"}, "d\t-1\t-1\tGroup not specified\n"},
        {{"-h", "-m", "d"}, "d\t-1\t-1\tUser password not specified\n"},
        {{"-x"}, "????\t-1\t-1\tIllegal option: x\n"},
        {{"-a"}, "????\t-1\t-1\tMissing argument for option: a\n"},
        {{"-a", "t", "-v"}, "t\t-1\t-1\tIllegal option: v\n"},
        {{"-A", "sa;les", "-P", "x", "-c", "a", "-i", "b"}, "sa;les\t-1\t-1\tInvalid name 'sa;les'\n"},
        {{"-a", "t:x", "-m", "d", "-p", "x", "-G", "g", "-c", "a", "-i", "b"}, "d\t-1\t-1\tInvalid name 't:x'\n"},
        {{}, "????\t-1\t-1\tERROR : No option a, A, d, D, r, R, h or U specified\n"},
    };
    for (const auto& [arguments, line] : cases) {
        const ProgramResult result = haskel(arguments);
        EXPECT_EQ(result.output, line) << join(arguments, " ");
        EXPECT_EQ(result.status, 1) << join(arguments, " ");
    }
}

// Only a batch line whose options stop at an error runs without administrator mode, and keeps the users file.
TEST_F(Command, ChecksTheValuesWithoutAdministratorModeAfterAnOptionError) {
    const std::string password = enciphered("x");
    const struct {
        std::string line;
        const char* result;
    } cases[] = {
        {"-a t -m d -p " + password + " -G g -x", "t\t-1\t-1\tGroup password not specified\n"},
        {"-a t -m d -p " + password + " -G g -c a -F -x", "t\t-1\t-1\tAdministrator password not specified\n"},
        {"-d t -G g -x", "t\t-1\t-1\tGroup password not specified\n"},
        {"-r t -m d -x", "t\t-1\t-1\tUser password not specified\n"},
        {"-r t -m d -p " + password + " -F -x", "t\t-1\t-1\tCurrent password not specified\n"},
        {"-A g -x", "g\t-1\t-1\tGroup password not specified\n"},
        {"-D g -F -x", "g\t-1\t-1\tAdministrator user not specified\n"},
        {"-R g -P " + password + " -F -c a -x", "g\t-1\t-1\tAdministrator password not specified\n"},
        {"-h -m d -p " + password + " -x", "d\t-1\t-1\tGroup not specified\n"},
    };
    for (const auto& [line, text] : cases) {
        const ProgramResult result = batch(line + "\n");
        EXPECT_EQ(result.status, 1) << line;
        EXPECT_THAT(result.output, testing::EndsWith(text)) << line;
        EXPECT_THAT(result.output, testing::StartsWith(text[0] == 'g'   ? "g\t-1\t-1\tIllegal option: x\n"
                                                       : text[0] == 'd' ? "d\t-1\t-1\tIllegal option: x\n"
                                                                        : "t\t-1\t-1\tIllegal option: x\n"))
            << line;
    }
}

// After a blank the next word begins at once: a line that ends in one gives its last option an empty value, which
// is read without an error, so that the line runs in administrator mode and without the users file.
TEST_F(Command, ABatchLineEndingInABlankEndsInAnEmptyWord) {
    const std::string password = enciphered("x");
    const struct {
        std::string line;
        const char* result;
    } cases[] = {
        {"-r bob -m bob -p " + password + " -G ", "bob\t-1\t-1\tCurrent password not specified\n"},
        {"-h -m d -p " + password + " -G ", "d\t-1\t-1\tGroup not specified\n"},
        {"-A g -P ", "g\t-1\t-1\tGroup password not specified\n"},
    };
    for (const auto& [line, text] : cases) {
        const ProgramResult result = batch(line + "\n");
        EXPECT_EQ(result.status, 1) << line;
        EXPECT_EQ(result.output, text) << line;
    }
}

TEST_F(Command, PrintsItsUsageAndVersionAndRefusesWhatItCannotOpen) {
    const ProgramResult usage = haskel({"-U"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_THAT(usage.output, testing::StartsWith("\nUsage:\n\nAdd an user.\n[ -n ] -a Tarv User -m DBMS User"));
    EXPECT_THAT(usage.output, testing::EndsWith("Print Version Information.\n-v or -V\n\n"));
    EXPECT_EQ(haskel({"-V"}).status, 0);

    // A long option, "--help" too, is read letter by letter: its first, '-', is an unknown option.
    for (const char* word : {"--help", "--no-such-option"}) {
        const ProgramResult refused = haskel({word});
        EXPECT_EQ(refused.status, 1) << word;
        EXPECT_EQ(refused.output, "????\t-1\t-1\tIllegal option: -\n") << word;
    }

    const ProgramResult absent = haskel({"-b", environment.path("absent")});
    EXPECT_EQ(absent.status, 2);
    EXPECT_EQ(absent.errors, "Error 2 when opening file " + environment.path("absent") + "\n");
    EXPECT_EQ(haskel({"-q", environment.path("no/such/dir")}).status, 2);

    // Without standard error the run ends at once, before an operation that would otherwise report on the output.
    environment.replace_program("without_errors", "#!/bin/sh\nexec 2>&-\nexec \"$(dirname \"$0\")/haskel\" \"$@\"\n");
    const ProgramResult closed = environment.run("without_errors", {"-A", "g"});
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.output, "");

    const ProgramResult redirected = haskel({"-q", environment.path("out"), "-A", "g"});
    EXPECT_EQ(redirected.output, "");
    EXPECT_EQ(environment.read("out"), "g\t-1\t-1\tGroup password not specified\n");
}

TEST_F(Command, RunsEveryBatchLineAndFailsTheBatchWhenOneFails) {
    const std::string long_line = "-A g -P " + std::string(1100, 'x') + " -c a -i b";
    const std::string word = "-A g -P " + std::string(64, 'x');
    const std::string lines =
        "# a comment\n"
        "-U\n"
        "-A g -b other\n"
        "-A g -q other\n"
        "\n" +
        long_line + "\n" + word + "\n-O A=1,,B=2\n-a t -m d -p -x -G g\n";
    const ProgramResult result = batch(lines);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "????\t-1\t-1\tInvalid arguments\n"
              "g\t-1\t-1\tRecursive batch file not allowed\n"
              "g\t-1\t-1\tGroup password not specified\n"  // the line still runs, as no administrator
              "g\t-1\t-1\tRecursive output file not allowed\n"
              "g\t-1\t-1\tGroup password not specified\n"
              "????\t-1\t-1\tERROR : No option a, A, d, D, r, R, h or U specified\n"
              "????\t-1\t-1\tInvalid arguments\n"  // the long line fails whole
              "????\t-1\t-1\tInvalid arguments\n"
              "d\t-1\t-1\tUser password not specified\n");  // "-x" is its value, which deciphers to nothing

    EXPECT_EQ(batch("-O A=1\n").status, 0);
}

TEST_F(Command, KeepsNoSecretInItsTraceLogAndWritesWholeLinesFromRunsAtOnce) {
    const std::string log = environment.path("dba.log");
    ::setenv("DBALOG", "", 1);
    ::setenv("DBALOG_NAME", log.c_str(), 1);
    const std::string plain = enciphered("Plain1", kCryptPlain), tagged = enciphered("Tagged2");
    const std::string lines = "-A grp -P " + tagged + " -c a -i " + plain + "\n-a t -m d -p" + plain + " -G g -P " +
                              tagged + " -x\n-O SECRET=Value3,OTHER=Value4\n-h -m d -p " + tagged +
                              " -G g\n-h -m d -G -p " + plain + "\n";  // -G has no value: "-p" is an option
    std::vector<std::thread> runs;
    for (int run = 0; run < 2; ++run) runs.emplace_back([&] { batch(lines); });
    for (std::thread& run : runs) run.join();

    const std::string text = environment.read("dba.log");
    for (const std::string& secret :
         {plain, tagged, std::string("Plain1"), std::string("Tagged2"), std::string("Value3"), std::string("Value4")}) {
        EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    }
    EXPECT_THAT(text, HasSubstr("\n-A grp -P <<HIDDEN>> -c a -i <<HIDDEN>>\n"));
    EXPECT_THAT(text, HasSubstr("\n-O SECRET=<<HIDDEN>>,OTHER=<<HIDDEN>>\n"));
    EXPECT_THAT(text, HasSubstr("\nenv_list is SECRET=<<HIDDEN>>,OTHER=<<HIDDEN>>\n"));
    EXPECT_EQ(std::filesystem::status(log).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    size_t batches = 0;
    for (size_t at = 0; (at = text.find("process_batch done ret = 1\n", at)) != std::string::npos; ++at) ++batches;
    EXPECT_EQ(batches, 2u);
    for (std::string_view line : split(text, '\n')) {
        if (line.find('\t') == std::string_view::npos) continue;
        EXPECT_THAT(std::string(line), testing::MatchesRegex("[a-z?]+\t-[12]\t-?[0-9]+\t[^\t]*")) << line;
    }
}

// Each line stops at an option error, so that it keeps the users and groups files; each is refused before either
// file is touched.
TEST_F(Command, RefusesWhatTheUsersAndGroupsFilesForbidWithTheirOwnMessages) {
    const std::string users = environment.read("lib/db2/db2_users") + "sam:clerk:" + enciphered("x") + ":tarv\n";
    environment.write("lib/db2/db2_users", users);
    const std::string groups = environment.read("lib/db2/db2_groups");
    const std::string x = enciphered("x");
    const std::string controls = "\x01\x02\x03\x04\x05\x06\x07\x08";
    const struct {
        std::string line;
        const char* subject;
        const char* text;
    } cases[] = {
        {"-a ninechars -m d -p " + x + " -G tarv -P " + x, "ninechars",
         "Tarv user name length can not exceed 8 characters"},
        {"-a tarv -m d -p " + x + " -G tarv -P " + x, "tarv", "Tarv user 'tarv' already exists"},
        {"-a newu -m d -p " + x + " -G none -P " + x, "newu", "Group 'none' does not exist"},
        {"-a newu -m tarv -p " + x + " -G tarv -P " + x, "newu", "ERROR : DBMS user 'tarv' exists as a group"},
        // Method 0 holds at most 31 characters, and escapes each control character in four or five.
        {"-e -a newu -m d -p " + enciphered(controls) + " -G tarv -P " + x, "newu",
         "Password specified for 'd' contains trailing spaces"},
        {"-e -A newg -P " + enciphered(controls), "newg", "Password specified for 'newg' contains trailing spaces"},
        {"-d nobody -G tarv -P " + x, "nobody", "Tarv user 'nobody' does not exist"},
        {"-d sam -G other -P " + x, "sam", "ERROR : User 'sam' is in group 'tarv', not in 'other'"},
        {"-r nobody -m d -p " + x, "nobody", "Tarv user 'nobody' does not exist"},
        {"-r sam -m d -p " + x, "sam", "ERROR : Tarv user sam uses DBMS user clerk, not d"},
        {"-A tarv -P " + x, "tarv", "Group 'tarv' already exists"},
        {"-A clerk -P " + x, "clerk", "ERROR : There is already an DBMS user with name 'clerk'"},
        {"-D none -P " + x, "none", "Group 'none' does not exist"},
        {"-D tarv -P " + x, "tarv", "ERROR : Group 'tarv' is not empty"},
        {"-R none -P " + x, "none", "Group 'none' does not exist"},
    };
    std::string lines, expected;
    for (const auto& [line, subject, text] : cases) {
        lines += line + " -x\n";
        expected += std::string(subject) + "\t-1\t-1\tIllegal option: x\n" + subject + "\t-1\t-1\t" + text + "\n";
    }
    const ProgramResult result = batch(lines);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(environment.read("lib/db2/db2_users"), users);
    EXPECT_EQ(environment.read("lib/db2/db2_groups"), groups);
}

TEST_F(Command, ChangesTheUsersFileOnlyWithTheDatabaseStepAndRefusesWhileAnotherRunHoldsIt) {
    DirectConnection direct;
    ASSERT_EQ(haskel({"-h", "-m", "tarv", "-p", "any", "-G", "tarv"}).status,
              0);  // the owner's logon makes the database
    // The group's database, which its members may use; the environment's own account is no group to join.
    ASSERT_EQ(batch("-A shop -P " + enciphered("x") + " -F -c tarv -i " + enciphered("any") + " -x\n").output,
              "shop\t-1\t-1\tIllegal option: x\nshop\t0\t0\tGroup 'shop' is added\n");
    const std::string users = environment.read("lib/db2/db2_users");
    const std::string password = enciphered("sesame");
    const std::string line =
        "-a newu -m clerk -p " + password + " -G shop -P " + enciphered("x") + " -x\n";  // stops at -x
    {
        auto held =
            platform::open_file(environment.path("lib/db2/db2_users"), {.access = platform::Access::kReadWrite});
        ASSERT_TRUE(held);
        ASSERT_TRUE(platform::lock_region(held->number(), platform::LockType::kExclusive));
        const ProgramResult refused = batch(line);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.output,
                  "newu\t-1\t-1\tIllegal option: x\nnewu\t-1\t-1\tERROR : Could not add user to user file\n");
        EXPECT_EQ(environment.read("lib/db2/db2_users"), users);
        EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'"), 0);
    }
    const ProgramResult added = batch(line);
    EXPECT_EQ(added.output, "newu\t-1\t-1\tIllegal option: x\nnewu\t0\t0\tUser 'newu' is added to group 'shop'\n");
    EXPECT_EQ(added.status, 1);
    const std::string now = environment.read("lib/db2/db2_users");
    EXPECT_THAT(now, testing::StartsWith(users));
    EXPECT_THAT(now, testing::EndsWith(":shop\n"));
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid WHERE "
                            "r.rolsuper"),
              0);
    EXPECT_THAT(now, HasSubstr("\nnewu:clerk:$2S$"));
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk' AND rolcanlogin"), 1);

    // A database step that fails leaves the file as it was.
    const ProgramResult taken = batch("-a other -m clerk -p " + password + " -G tarv -P " + enciphered("x") + " -x\n");
    EXPECT_THAT(taken.output, HasSubstr("ERROR : DBMS user 'clerk' is already being used by Tarv user 'newu'"));
    const ProgramResult wrong =
        batch("-a other -m clerk2 -p " + enciphered("fifteen letters") + " -G tarv -P " + enciphered("x") + " -x\n");
    EXPECT_THAT(wrong.output, HasSubstr("other\t-1\t1216\t[Add NT user 'clerk2' failed. ERROR_INVALID_PASSWORDNAME"));
    EXPECT_EQ(environment.read("lib/db2/db2_users"), now);
    EXPECT_FALSE(std::filesystem::exists(environment.path("lib/db2/db2_users-")));
}

}  // namespace
}  // namespace tarv::test
