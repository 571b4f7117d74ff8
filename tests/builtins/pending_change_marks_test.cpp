// Which built-ins settle the pending change mark of a string buffer before they use it. Assignments always leave
// a settled text behind, so a 4GL program cannot make such a mark with stale bytes after the NUL by itself: the test
// plants both, and looks at the buffer after the built-in.

#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "vm/values/symbol.h"

namespace tarv::test {
namespace {

constexpr size_t kStalePosition = 22;  // behind the 20 bytes of a digest

constexpr std::string_view kProgram = R"(
function main()
{
	string	buffer(24)
	long	digest

	buffer = "ab"
	dummy("plant", buffer)
	load.byte(buffer)
	dummy("load.byte", buffer)

	dummy("plant", buffer)
	load.short(buffer)
	dummy("load.short", buffer)

	dummy("plant", buffer)
	load.double(buffer, 1)
	dummy("load.double", buffer)

	dummy("plant", buffer)
	sha.compute.output(77, buffer)
	dummy("sha.compute.output of an unknown handle", buffer)

	digest = sha.create()
	sha.initialize(digest)
	dummy("plant", buffer)
	sha.compute.output(digest, buffer)
	dummy("sha.compute.output", buffer)
}
)";

TEST(PendingChangeMarks, AreSettledByEveryBufferBuiltinButLoadByteAndADigestWithoutContext) {
    BuiltinMachine machine;
    std::vector<std::string> seen;
    machine.on_dummy = [&](BuiltinCall& call) {
        mir_symbol& buffer = call.arg(1);
        char* const bytes = buffer.contents;
        if (call.string_arg(0) == "plant") {
            buffer.flags |= sym::DIRTY_SYM;
            bytes[kStalePosition] = 'x';
            return;
        }
        const bool marked = buffer.has(sym::DIRTY_SYM);
        seen.push_back(std::string(call.string_arg(0)) + (marked ? ": marked" : ": settled") +
                       (bytes[kStalePosition] == 'x' ? ", stale byte kept" : ", cleared"));
    };
    machine.run(machine.install(kProgram));
    EXPECT_THAT(seen, testing::ElementsAre("load.byte: marked, stale byte kept", "load.short: settled, cleared",
                                           "load.double: settled, cleared",
                                           "sha.compute.output of an unknown handle: marked, stale byte kept",
                                           "sha.compute.output: settled, cleared"));
}

}  // namespace
}  // namespace tarv::test
