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
    EXPECT_THAT(result.errors, HasSubstr("float exception in 'program' at line 8\nCan not continue in program (main)"));
    EXPECT_THAT(result.errors, HasSubstr("main(), at " + source + ":8 "));

    // What the program writes to /dev/stdout has no channel in the log either, and stays on standard output.
    const std::string writer = folder.write(
        "out.src",
        "function main()\n{\n\tlong file\n\n\tmessage(\"a message\")\n\tfile = seq.open(\"/dev/stdout\", \"a\")\n"
        "\tseq.puts(\"a line\", file)\n\tseq.close(file)\n}\n");
    const test::ProgramResult written = run_script(writer);
    EXPECT_EQ(written.status, 0) << written.errors;
    EXPECT_EQ(written.output, "a message\na line\n");
}

}  // namespace
}  // namespace tarv
