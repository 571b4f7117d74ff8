/*
 * Runs a program that calls functions of a separately installed library, and collects the replies
 * that external_calls() hands to a callback. The caller's first statement, dummy(), brings control
 * back to the test, which registers the callback for that process before the library calls follow.
 * A reply carries an outcome, a returned value or error text, and the call with its arguments as
 * they stand afterwards.
 */
#include "builtins/libraries/external_calls.h"

#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "env/system/tools_version.h"
#include "support/runtime.h"
#include "vm/builtin.h"

namespace tarv::test {
namespace {

constexpr std::string_view kLibrary = R"(
function extern nothing()
{
}

function extern double grow(ref string text(), double real)
{
	long ignored

	exec_dll_function(LIBRARY, "nothing", ignored)
	alloc.mem(text, 6)
	text = "longer"
	return(real * 2)
}
)";

// The delimiter src is needed because the program contains a parenthesis followed by a quote,
// which would end a plain raw string.
constexpr std::string_view kCaller = R"src(
function main()
{
	string text(100)
	double result

	dummy()
	exec_dll_function(LIBRARY, "nothing")
	parse_and_exec_function(LIBRARY, "grow(""a"", 0.5)", result, text)
	parse_and_exec_function(LIBRARY, "grow 1")
	parse_and_exec_function(LIBRARY, "absent()")
}
)src";

struct AllowEverything : PermissionPort {
    bool lib_permission(std::string_view) override { return true; }
    bool allowed_to_start_session_in_company(std::string_view, int32_t) override { return true; }
    bool chk_perm_session_record(mir_process& process, std::string_view name) override {
        process.program_name = name;
        return true;
    }
    void ams_init(mir_process&) override {}
};

TEST(ExternalCalls, AreAnsweredOnceForEachOutermostCall) {
    BuiltinMachine machine;
    AllowEverything permissions;
    ports().permissions = &permissions;
    dt_version_from_text("7.3_a");
    const std::string definition = "#define LIBRARY \"" + machine.environment.path("library") + "\"\n";
    install_program(machine.environment, "library", definition + std::string(kLibrary));

    std::vector<std::string> replies;
    machine.on_dummy = [&](BuiltinCall& call) {
        // The callback is used after this dummy call has returned, so it may refer to replies but
        // not to call.
        builtins::external_calls().serve(call.process().pid, [&](const builtins::ExternalReply& reply) {
            replies.push_back(formatted("%d %s %s", reply.outcome, reply.returned.c_str(), reply.arguments.c_str()));
        });
    };
    machine.run(machine.install(definition + std::string(kCaller)));
    EXPECT_THAT(machine.messages, testing::IsEmpty());
    // grow doubles 0.5 to 1.0 and lengthens "a" to "longer", which shows in the reply's arguments.
    // The two exec_dll_function calls, in main and inside grow, add no reply.
    EXPECT_THAT(replies, testing::ElementsAre("0 1.000000000000000e+00 grow(\"longer\",0.5)", "-3 '(' not expected. ",
                                              "-2 Function not found. "));
}

}  // namespace
}  // namespace tarv::test
