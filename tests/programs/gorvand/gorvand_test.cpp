#include <gmock/gmock.h>

#include <filesystem>

#include "support/sample_dictionary.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// The standard test table, on a driver that accepts all rows but one with the word "twice", and reads back what it is
/// asked for with stars for blanks.
class Gorvand : public testing::Test {
protected:
    Gorvand() {
        environment.write("lib/ipc_info", "db2 p " + test::build_path("test/scripted_driver") + '\n');
        environment.write("lib/tabledef6.2", "*:*:db2(a)\n");
        test::write_dictionary_file(environment, "daa.pd", environment.run("gorvand", {"-P"}).output);
        test::write_dictionary_file(environment, "daaqdm000", environment.run("gorvand", {"-D"}).output);
    }

    std::string log_of(std::string_view commands) {
        environment.write("commands", commands);
        result = environment.run("gorvand");
        return environment.read("commlog");
    }

    test::Environment environment;
    test::ProgramResult result;
};

TEST_F(Gorvand, LogsEachCommandWithItsVerdict) {
    const std::string log = log_of(
        "* rows\n"
        "qdm000 TCRT\n"
        "#1 qdm000 RINS 0 -i -s\n=aaqdm000.int = 70000\n=aaqdm000.string = a\\101\\tb\n"
        "#1 qdm000 REQUAL 0 -l -c -x\ncaaqdm000.float = 0.004\ncaaqdm000.int = 1\n"
        "qdm000 TNRROWS 4 -p\n"
        "qdm000 RNEXT 0 -ENOCURR\n"
        "qdm000 RNEXT 0 -e -E 112\n"
        "qdm000 DCOMMIT 0 -E NOREC -E999\n"
        "#16 qdm000 DCOMMIT\n"
        "qdm000 QUIT\nqdm000 DCOMMIT\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(log,
              "\n* rows"
              "\naaqdm000 TCRT      0"
              "\n#1 aaqdm000 RINS      0"
              "\n\tAssignment: aaqdm000.int           = <4464>"
              "\n\tAssignment: aaqdm000.string        = 'aA\tb                '"
              "\n\tRecord saved "
              "\n#1 aaqdm000 REQUAL    0"
              "\n\tRecord loaded"
              "\n\tCheck: aaqdm000.float         = <0.004000>   --> ok"
              "\n\tCheck: aaqdm000.int           = <1>"
              "\n\t!!! Failed : aaqdm000.int           = <4464>"
              "\nFile positions: "
              "\nCursor closed."
              "\naaqdm000 TNRROWS   4"
              "\n\tRow Count = 5"
              "\naaqdm000 RNEXT     0\tqdm_errno = NOCURR  --> ok"
              "\naaqdm000 RNEXT     0"
              "\naaqdm000 DCOMMIT   0"
              "\n!!! Test failed: error should be NOREC 999 !!!"
              "\nFile positions: "
              "\nSession 16 is higher than max. supported 16\n");
}

TEST_F(Gorvand, CursorsSessionsTicksAndShellLines) {
    // Each cursor has rows of its own: the second one has saved none.
    const std::string log = log_of(
        "qdm000 TCRT\n"
        "qdm000 RINS 0 -N1 -i -s\n=aaqdm000.int = 5\n"
        "qdm000 RINS 0 -N2 -i\n=aaqdm000.int = 6\n"
        "qdm000 REQUAL 0 -N1 -l -x -c\ncaaqdm000.int = 5\n"
        "qdm000 REQUAL 0 -N2 -l -x -S2 -c\ncaaqdm000.int = 0\n"
        "#3 qdm000 REQUAL 0 -X\n#3 qdm000 REQUAL 0\n"
        "!exit 3\n"
        "qdm000 DCOMMIT\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(log,
              "\naaqdm000 TCRT      0"
              "\naaqdm000 RINS      0\n\tAssignment: aaqdm000.int           = <5>\n\tRecord saved "
              "\naaqdm000 RINS      0\n\tAssignment: aaqdm000.int           = <6>"
              "\naaqdm000 REQUAL    0\n\tRecord loaded\n\tCheck: aaqdm000.int           = <5>   --> ok\nCursor closed."
              "\naaqdm000 REQUAL    0\n\tRecord loaded\n\tCheck: aaqdm000.int           = <0>   --> ok\nCursor closed."
              "\nSchedule tick performed.\nSchedule tick performed."
              "\n#3 aaqdm000 REQUAL    0\n#3 aaqdm000 REQUAL    0"
              "\n!exit 3");
    EXPECT_THAT(result.errors, HasSubstr("Schedule tick performed.\nSchedule tick performed.\nServer 3 --> Command"));
    EXPECT_THAT(result.errors, testing::EndsWith("\nError running command.\n"));
}

TEST_F(Gorvand, DirectivesSwitchLinesOff) {
    EXPECT_EQ(
        log_of("#define TRANSACTIONS OFF\n#ifdef TRANSACTIONS\n!false\n#else\n!true\n#endif\n#include x\n!true\n"),
        "\n#define TRANSACTIONS OFF\n#ifdef TRANSACTIONS\n#else\n!true\n#endif");
    EXPECT_THAT(result.errors, HasSubstr("\nIllegal '#' option.\n\nSyntax error in command.\n"));
}

TEST_F(Gorvand, TheFileIsReadAsItGoesAndEndsAtItsFirstNul) {
    EXPECT_EQ(log_of(std::string("* one\n* two\0* three\n", 20)), "\n* one\n* two");
    EXPECT_EQ(result.status, 0);

    // A sparse file, which takes no room on the disk.
    std::filesystem::resize_file(environment.write("zeros", ""), uintmax_t{3} << 30);
    const test::ProgramResult zeros = environment.run("gorvand", {"zeros"});
    EXPECT_EQ(zeros.status, 0);
    EXPECT_THAT(zeros.errors, HasSubstr("End of command file."));

    log_of("* before\n" + std::string(2 << 20, 'x') + "\n* after\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Line 2 of the command file is longer than 1048576 bytes."));
    EXPECT_EQ(environment.read("commlog"), "\n* before");
}

TEST_F(Gorvand, TheVersionRunsTheLibraryCheckWhenAsked) {
    EXPECT_THAT(environment.run("gorvand", {"-v"}).output, testing::Not(HasSubstr("Smoke test")));
    setenv("TARV_LOADDUMMYCOMBO", "1", 1);
    const test::ProgramResult checked = environment.run("gorvand", {"-V"});
    unsetenv("TARV_LOADDUMMYCOMBO");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_THAT(checked.output, HasSubstr("Smoke test: Verify reverse-resolve and exceptions"));
}

TEST_F(Gorvand, ARunThatCannotStartFails) {
    EXPECT_EQ(environment.run("gorvand", {"absent"}).status, 1);
    log_of("qdm001 RFIRST\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Cannot read dd of table 'aaqdm001' : error 513"));
}

}  // namespace
}  // namespace tarv
