#include <gmock/gmock.h>

#include "support/files.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// scripts/run in the default environment of this build, as a new user runs it.
test::ProgramResult run_script(const std::string& source) {
    return test::run_program({.program = "bash",
                              .arguments = {test::source_path("scripts/run"), source},
                              .variables = {"QRV=", "TARV_BUILD=" + test::build_path("")}});
}

// One case, since the first run makes the default environment.
TEST(RunScript, ARunTimeErrorGoesToStandardErrorAndNamesItsLine) {
    const test::TemporaryDirectory folder;
    const std::string source = folder.write("err.src",
                                            "function main()\n{\n\tlong a\n\tlong b\n\n\tmessage(\"before\")\n"
                                            "\tb = 0\n\ta = 1 / b\n\tmessage(\"after\")\n}\n");
    const test::ProgramResult result = run_script(source);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, "before\n");
    // The compiler's warning comes before; the run-time error's report begins with where it arose.
    const std::string first_line = source + ":8: float exception in 'program' at line 8\n";
    EXPECT_THAT(result.errors, HasSubstr("reported.\n" + first_line +
                                         "float exception in 'program' at line 8\n"
                                         "Can not continue in program (main)"));
    EXPECT_THAT(result.errors, HasSubstr("main(), at " + source + ":8 "));

    const std::string indexed = folder.write("index.src",
                                             "function main()\n{\n\tlong a(3)\n\tlong i\n\n\ti = 5\n"
                                             "\tprint \"printed\"\n\ta(i) = 1\n\tprint \"not reached\"\n}\n");
    const test::ProgramResult out_of_range = run_script(indexed);
    EXPECT_NE(out_of_range.status, 0);
    EXPECT_EQ(out_of_range.output, "printed\n");
    EXPECT_THAT(out_of_range.errors,
                testing::StartsWith(indexed + ":8: main.a index 5 out of dims [1] 3\n"
                                              "main.a index 5 out of dims [1] 3\nCan not continue in"));

    // The database's own text of a failed statement comes after the place, as part of the error's report.
    const std::string parsing = folder.write(
        "parse.src", "function main()\n{\n\tlong h\n\n\th = sql.parse(\"select nothing from nowhere\")\n}\n");
    const test::ProgramResult failed_statement = run_script(parsing);
    EXPECT_NE(failed_statement.status, 0);
    EXPECT_THAT(
        failed_statement.errors,
        testing::StartsWith(parsing + ":5: Error 302 (SQL syntax not correct) on sql statement\n"
                                      "SQLState 42I04: Unknown table 'nowhere' (error 302) (main() in object "));

    // What the program writes to /dev/stdout has no channel in the log either, and stays on standard output.
    const std::string writer = folder.write(
        "out.src",
        "function main()\n{\n\tlong file\n\n\tmessage(\"a message\")\n\tfile = seq.open(\"/dev/stdout\", \"a\")\n"
        "\tseq.puts(\"a line\", file)\n\tseq.close(file)\n\tprint \"printed \", 7\n}\n");
    const test::ProgramResult written = run_script(writer);
    EXPECT_EQ(written.status, 0) << written.errors;
    EXPECT_EQ(written.output, "a message\na line\nprinted 7\n");

    // A table that the default environment does not know: the caller is told which environment that was.
    const std::string declaring = folder.write("table.src", "table tzzzzz999\nfunction main()\n{\n}\n");
    const test::ProgramResult unknown = run_script(declaring);
    EXPECT_NE(unknown.status, 0);
    EXPECT_THAT(unknown.errors, HasSubstr("Can't read dd for table 'zzzzz999'."));
    EXPECT_THAT(unknown.errors, HasSubstr("the tables are those of the default environment " +
                                          test::build_path("environment") + ", as QRV is not set"));
}

}  // namespace
}  // namespace tarv
