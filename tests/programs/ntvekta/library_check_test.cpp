// The runtime's check of shared libraries, run after its version block.

#include <gmock/gmock.h>

#include <cstdlib>

#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The switch is set in the test's own environment just before the run and removed right after it,
// so that no later run inherits it. A null value sets nothing, which differs from "", where the
// variable exists but is empty.
ProgramResult version_with(const Environment& environment, const char* option, const char* switch_value) {
    if (switch_value != nullptr) setenv("TARV_LOADDUMMYCOMBO", switch_value, 1);
    ProgramResult result = environment.run("ntvekta", {option});
    unsetenv("TARV_LOADDUMMYCOMBO");
    return result;
}

TEST(SmokeTest, AVersionOptionChecksTheTestLibraryWhenTheSwitchStartsWithOne) {
    const Environment environment;
    for (const char* option : {"-v", "-V"}) {
        const ProgramResult result = version_with(environment, option, "10");
        EXPECT_EQ(result.status, 0) << result.output << result.errors;
        // The separator has 113 characters and both starts and ends with '-': the odd positions 1
        // to 111 become '+', which gives 57 dashes and 56 plus signs.
        std::string separator(113, '-');
        for (size_t at = 1; at < separator.size(); at += 2) separator[at] = '+';
        // The label is filled with blanks to 65 columns before the verdict. The longest label
        // below has 62 characters; one beyond 65 would be cut by resize().
        const auto line = [](const char* label, const char* verdict = "PASS") {
            std::string text = label;
            text.resize(65, ' ');
            return text + " : " + verdict + "\n";
        };
        // The output is compared whole, so an added step, a changed order or any version text on
        // this stream fails the test.
        EXPECT_EQ(result.output,
                  "\n\n" + separator + "\nSmoke test: Verify reverse-resolve and exceptions, using the DUMMY_COMBO " +
                      "shared library\n\n" + line("quimb_open()") + line("quimb_fun_sym(dummy_combo_fun)") +
                      line("dummy_combo_fun()") +
                      line("free memory that was allocated in the shared library",
                           "PASS (probably, the program did not crash or stop)") +
                      line("free memory id that was requested in the shared library") +
                      line("quimb_fun_sym(getExceptionThrower)") + line("throw exception (bad_alloc)") +
                      line("throw exception (SQLException)") + line("throw exception (SQLExDEDivisionByZero)") +
                      line("throw exception (SQLExDEDivisionByZero caught as SQLException)") +
                      line("throw all SQL exceptions") + separator + "\n")
            << option;
    }
}

TEST(SmokeTest, AWrongThrowFailsItsStepAndAMissingOneIsReportedWithoutEnding) {
    const Environment environment;
    struct Case {
        const char* fault;
        int status;
        const char* output;
    };
    // The first two faults end the run with 255 at the step they spoil. With "silent" the
    // bad_alloc step fails, yet the next step still runs and passes, and the status stays 0.
    const Case cases[] = {
        {"code", 255, "throw exception (SQLException)                                    : FAIL\n"},
        {"trim", 255,
         "throw all SQL exceptions                                          : FAIL: exception "
         "SQLExDETrimError was not recognized\n"},
        {"silent", 0,
         "throw exception (bad_alloc)                                       : FAIL: no bad_alloc "
         "exception was caught"
         "throw exception (SQLException)                                    : PASS\n"},
    };
    for (const Case& c : cases) {
        setenv("DUMMY_COMBO_FAULT", c.fault, 1);
        const ProgramResult result = version_with(environment, "-v", "1");
        unsetenv("DUMMY_COMBO_FAULT");
        EXPECT_EQ(result.status, c.status) << c.fault;
        EXPECT_THAT(result.output, HasSubstr(c.output)) << c.fault;
        // A run that ended early must have the failed step as its very last output. The run that
        // goes on prints further steps, so there it is enough that the text occurs.
        if (c.status != 0) {
            EXPECT_EQ(result.output.substr(result.output.size() - std::string(c.output).size()), c.output) << c.fault;
        }
    }
}

TEST(SmokeTest, WithoutTheSwitchTheVersionOptionsOnlyPrintTheVersion) {
    const Environment environment;
    // The run without the variable is the reference for the others. The search for "Smoke test" is
    // needed beside the comparisons, which would also hold if the check ran every time. The value
    // "01" contains a one, but not as its first character.
    const ProgramResult plain = version_with(environment, "-v", nullptr);
    EXPECT_EQ(plain.status, 0);
    for (const char* value : {"0", "", "01"}) {
        const ProgramResult result = version_with(environment, "-v", value);
        EXPECT_EQ(result.status, 0) << value;
        EXPECT_THAT(result.output, Not(HasSubstr("Smoke test"))) << value;
        EXPECT_EQ(result.output, plain.output) << value;
        EXPECT_EQ(result.errors, plain.errors) << value;
    }
}

}  // namespace
}  // namespace tarv::test
