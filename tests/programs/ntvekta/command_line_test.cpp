// What the runtime says of a command line that it cannot parse.

#include <gmock/gmock.h>

#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(CommandLine, AnUnknownOptionIsNamedBeforeTheUsageAsItHasAlwaysBeenLaidOut) {
    const Environment environment;
    // The accepted -dbgcpu stands before -bogus, so the message has to name the argument that
    // failed and not simply the first one.
    const ProgramResult run = environment.run("ntvekta", {"-dbgcpu", "-bogus", "./program"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.errors, HasSubstr("Unknown argument: -bogus\n"));
    EXPECT_THAT(run.errors, HasSubstr("/ntvekta [options] [program...]\n"));
    for (const char* line : {"\n-dbgsched\t: debug scheduler\n", "\n-server         : run as a server without UI\n",
                             "\n-nodebug\t: disable debugger.\n", "\n-logfile FILE\t: "}) {
        EXPECT_THAT(run.errors, HasSubstr(line));
    }
    // The newline put before each name ties the match to the start of a line. A mention inside
    // another option's description therefore passes, while a usage line that merely begins with
    // one of these names fails.
    for (const char* hidden : {"-dbgsym", "-dbggraphs", "-dbgltstime", "-dbgsock", "-dbgtss", "-dbgstack", "-install",
                               "-nounicode", "-logtime", "-qrv", "-dbgyy", "-ds_enable"}) {
        EXPECT_THAT(run.errors, Not(HasSubstr(std::string("\n") + hidden))) << hidden;
    }
}

}  // namespace
}  // namespace tarv::test
