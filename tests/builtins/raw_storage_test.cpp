#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"

namespace tarv::test {
namespace {

// set.mem cleans its value as well as its destination: a string that an assignment of a shorter text has left dirty
// is padded with NULs, whoever reads its bytes next.
TEST(RawStorage, SetMemCleansBothArguments) {
    BuiltinMachine machine;
    std::vector<std::string> seen;
    machine.on_dummy = [&](BuiltinCall& call) {
        const mir_symbol& pattern = call.arg(0);
        seen.push_back(std::string(pattern.has(sym::DIRTY_SYM) ? "dirty " : "clean ") +
                       std::string(pattern.contents, pattern.length));
        if (call.argc() > 1) seen.emplace_back(call.string_arg(1));
    };
    machine.run(machine.install(R"(
        string pattern(6), field(6)
        function main()
        {
            pattern = "abcdef"
            pattern = "ab"
            dummy(pattern)
            set.mem(field, pattern)
            dummy(pattern, field)
        }
    )"));
    using namespace std::string_literals;
    EXPECT_EQ(seen, (std::vector<std::string>{"dirty ab\0def"s, "clean ab\0\0\0\0"s, "ababab"}));
}

}  // namespace
}  // namespace tarv::test
