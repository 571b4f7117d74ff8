#include <gtest/gtest.h>

#include "display/dspeer/run.h"
#include "support/runtime.h"

namespace tarv {
namespace {

TEST(Link, TracesItsMessagesWithMdebugOnceTheFirstProcessRuns) {
    const test::Environment environment;
    test::install_program(environment, "program", "function main()\n{\n}\n");
    const test::ProgramResult result = test::run_dspeer(environment, R"(
start -install -mdebug ./program
hello
init DsNserverType=2
expect CloseServer
exit 0
log "** Request CloseServer send to process 0,object 0"
nolog "** Request CreateMainWindow"
)");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

}  // namespace
}  // namespace tarv
