// is.option.on over the option file of the environment.
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"

namespace tarv::test {
namespace {

TEST(Options, IsOptionOnAsksTheGroupOfItsKind) {
    BuiltinMachine machine;
    std::vector<std::string> lines;
    machine.on_dummy = [&](BuiltinCall& call) {
        std::vector<std::string_view> values;
        for (int index = 0; index < call.argc(); ++index) values.push_back(call.string_arg(index));
        lines.push_back(join(values, ","));
    };
    // Group 7 has code 1, group 5 stays empty, a kind-0 question needs a current form, and code 2 of group 3 needs a
    // current field that holds no text.
    machine.run(machine.install(R"(function main()
	{
		dummy(is.option.on(7, 1), is.option.on(7, 99), is.option.on(5, 1), is.option.on(0, 60), is.option.on(3, 7),
		      is.option.on(3, 2), is.option.on(100, 1), is.option.on(12, 1))
	})"));
    EXPECT_THAT(lines, testing::ElementsAre("1,0,0,0,0,0,0,0"));
}

}  // namespace
}  // namespace tarv::test
