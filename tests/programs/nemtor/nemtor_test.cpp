#include <gmock/gmock.h>

#include <filesystem>

#include "statement/fixture.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class Nemtor : public testing::Test {
protected:
    Nemtor() { test::install_sample_dictionary(environment_); }

    test::ProgramResult run_script(std::string_view script, std::string_view input = {}) {
        environment_.write("script", script);
        return environment_.run("nemtor", {"-a", "pc", "-f", environment_.path("script")}, input);
    }

    test::Environment environment_;
};

TEST_F(Nemtor, NothingToRunIsWrongUsage) {
    const test::ProgramResult result = environment_.run("nemtor", {"-r"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("Usage : nemtor script_with_query\n"));
    EXPECT_EQ(environment_.run("nemtor", {"absent"}).output, "Can't open 'absent' (error 2)\n");
}

TEST_F(Nemtor, TheVersionChecksTheSharedLibrariesWhenAsked) {
    const test::ProgramResult plain = environment_.run("nemtor", {"-v"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_THAT(plain.output, testing::Not(HasSubstr("Smoke test")));
    setenv("TARV_LOADDUMMYCOMBO", "1", 1);
    const test::ProgramResult checked = environment_.run("nemtor", {"-V"});
    unsetenv("TARV_LOADDUMMYCOMBO");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_THAT(checked.output, HasSubstr("Smoke test: Verify reverse-resolve and exceptions"));
}

TEST_F(Nemtor, AFailedQueryIsAFailure) {
    const test::ProgramResult failed = environment_.run("nemtor", {"-a", "pc", "-q", "select nonsense from tccom001"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.errors, testing::EndsWith("sql_parse failed\n"));
    EXPECT_EQ(environment_.run("nemtor", {"-a", "pc", "-q", "select cuno from tccom001"}).status, 0);
}

TEST_F(Nemtor, OnlyABareSemicolonEndsAQuery) {
    const test::ProgramResult result = run_script(
        "select cuno from tccom001 where name(1;2) = 'a;b' | not here;\n and cuno = \"(\";\n"
        "select srep from tccom002\n");
    EXPECT_EQ(result.output, "Ok\nOk\n");
    EXPECT_EQ(result.errors, "");
}

TEST_F(Nemtor, AScriptIsReadAsItGoesAndIsText) {
    const test::ProgramResult result = run_script(std::string("select cuno from tccom001;\n\0;select", 35));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Ok\nThe script has a NUL byte at line 2\n");

    // A sparse file, which takes no room on the disk.
    std::filesystem::resize_file(environment_.write("zeros", ""), uintmax_t{3} << 30);
    const test::ProgramResult zeros = environment_.run("nemtor", {"-f", environment_.path("zeros")});
    EXPECT_EQ(zeros.status, 1);
    EXPECT_EQ(zeros.output, "The script has a NUL byte at line 1\n");
}

TEST_F(Nemtor, FailingActionEndsItsStringAndNotTheScript) {
    const test::ProgramResult result = run_script(
        "@p5 select cuno from tccom001; @p5 select srep from tccom002; @q5mxcq5m; @n1000m; @S16m; @e;\n"
        "select from");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Ok\nOk\nSqlGetError: errno 0 errmsg ''\nOk\nOk\nOk\nOk\nOk\n");
    EXPECT_THAT(result.errors, testing::StartsWith("Warning: query Id 5 already in use (closed).\n"
                                                   "Unknown option 'x'\n"
                                                   "Query Id 5 not cached\n"
                                                   "Incorrect company number [0..999]\n"
                                                   "session id [0..15] expected\n"
                                                   "[0] SQLState HYL00: Invalid Sql id: 0000000000000000\n"
                                                   "sql_exec failed (errno 314)\n"
                                                   "[1] "));
    EXPECT_THAT(result.errors, testing::EndsWith("sql_parse failed\n"));
}

TEST_F(Nemtor, HostVariableIsAskedFor) {
    const test::ProgramResult result = run_script("@pe select cuno from tccom001 where cuno = :key", "x\nL\n7\n");
    EXPECT_EQ(result.output,
              "Enter type for key (? for info):\nIllegal type x\n"
              "Options: C(har) S(hort) L(ong) D(ouble) F(loat) A(string) !(stop)\n"
              "Enter type for key (? for info):\nEnter value for key:\nOk\n");
    EXPECT_THAT(result.errors,
                HasSubstr("[0] SQLState QP010: Parameter 'key' should be of type STRING instead of type INTEGER\n"));
}

TEST_F(Nemtor, TextSupportMessagesGoToStandardErrorWithTheirLocale) {
    setenv("LC_ALL", "xx_XX.nowhere", 1);
    const test::ProgramResult result = environment_.run("nemtor", {"-a", "pc", "-q", "select cuno from tccom001"});
    unsetenv("LC_ALL");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.errors, testing::StartsWith("(ISO-8859-1) Can't set NLS locale 'LC_ALL=xx_XX.nowhere, "));
}

/// One row of every type but the BLOB, on a driver program.
class NemtorOnRows : public StatementFixture {
protected:
    NemtorOnRows() {
        log_on(kOneDriver);
        create("tctst001", {{"1", "200", "-1", "1.5", "2.25", "ab", "hello", "5", "86400", "2", "3", "4142"}});
        EXPECT_EQ(c_exec_flags(D_COMMIT, trans_id), 0);
        qdm_logoff();
    }

    test::ProgramResult query(std::string_view text, std::string_view input = {}) {
        return environment.run("nemtor", {"-c", "100", "-q", std::string(text)}, input);
    }
};

TEST_F(NemtorOnRows, AnAnsweredValueKeepsWhatFitsInItsType) {
    struct Case {
        const char* column;
        const char* answers;
        bool found;
    };
    const Case cases[] = {
        {"byte", "c\n456\n", true},      // 456 in one byte is 200
        {"byte", "l\n456\n", false},     // a long keeps it
        {"short", "s\n65535\n", true},   // 65535 in two bytes is -1
        {"short", "l\n65535\n", false},  // and a long 65535
        {"id", "C\n1\n", true},          // the type letter in either case
        {"float", "f\n1.5\n", true},     // a real
        {"code", "a\nab\n", true},       // a text
    };
    for (const Case& c : cases) {
        const test::ProgramResult result =
            query(formatted("select tctst001.id from tctst001 where tctst001.%s = :x", c.column), c.answers);
        EXPECT_EQ(result.output, "Enter type for x (? for info):\nEnter value for x:\n") << c.column;
        EXPECT_EQ(result.errors, c.found ? "1 \n" : "No rows selected\n") << c.column << ' ' << c.answers;
    }
}

TEST_F(NemtorOnRows, PrintsValuesInTheFormOfTheirColumnsOrInFixedWidths) {
    const char* kAll = "select tctst001.* from tctst001";
    EXPECT_EQ(query(kAll).errors, "1 200 -1 1.500000 2.250000 'ab    ' '" + std::string("hello").append(35, ' ') +
                                      "' 01050001 86400 2 3 34313432 7 7 7 100 \n");
    setenv("NQP_FORMAT", "1", 1);
    const test::ProgramResult fixed = query(kAll);
    const test::ProgramResult to_file =
        environment.run("nemtor", {"-c", "100", "-o", environment.path("rows"), "-q", kAll});
    unsetenv("NQP_FORMAT");
    const std::string row = "1          200        -1         1.500000000000000 2.250000000000000 ab     hello" +
                            std::string(35, ' ') +
                            " 0001/01/05 1970/01/02 00:00:00 2          3          34313432 7          7          "
                            "7          100        \n";
    EXPECT_EQ(fixed.errors, row);
    EXPECT_EQ(to_file.errors, "");
    EXPECT_EQ(environment.read("rows"), row);
}

}  // namespace
}  // namespace tarv
