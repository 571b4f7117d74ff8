// Keys and option codes, the choice item and the fields' defaults of the current form, and the marking of
// occurrences.
#include <gmock/gmock.h>

#include "builtins/display/forms/option_tables.h"
#include "builtins/form_sets.h"

namespace tarv::test {
namespace {

constexpr std::string_view kProgram = R"(
long small(3), big(6)
extern string first(10), second(10)

function main()
{
	dummy()
	dummy(key.to.option(0, 97), key.to.option(0, 514), key.to.option(0, 600), key.to.option(0, 2000))
	dummy(key.to.option(1, 66), key.to.option(28, 65), key.to.option(-1, 65), key.to.option(0, 66))
	dummy(option.to.key(0, 7), option.to.key(0, 99), option.to.key(30, 7), option.to.key(-5, 7))
	dummy(get.choice.data(), mark.occurrence(1, 16), set.fields.default())
	big(6) = 42
	dummy(read.fast.form(), form.control(1), get.choice.data(small), small(1), small(2), small(3))
	dummy(get.choice.data(big), big(1), big(5), big(6))
	first = "x"
	dummy(set.fields.default(), first, key.to.option(0, 66), key.to.option(4, 66), key.to.option(1, 66))
	dummy(mark.occurrence(0, 16), mark.occurrence(0, 128), mark.occurrence(1, 1))
}
)";

builtins::OptionTables option_tables() {
    builtins::OptionTables tables;
    tables.groups[0].rows = {{.key = 'A', .code = 7}, {.key = 8, .code = 3}, {.key = 2000, .code = 9}};
    tables.groups[1].rows = {{.key = 'A', .code = 5}};
    return tables;
}

TEST(KeyOptions, KeysOptionsChoiceAndDefaultsOfTheCurrentForm) {
    BuiltinMachine machine;
    builtins::dtopt_set(option_tables());
    struct FileTablesAfterwards {
        ~FileTablesAfterwards() { builtins::dtopt_set(std::nullopt); }
    } afterwards;
    write_form(machine, 1, dump_form(0, {"first", "second"}));
    std::vector<std::string> lines;
    bool started = false;
    machine.on_dummy = [&](BuiltinCall& call) {
        if (!started) {
            started = true;
            return give_form_set(call, 1);
        }
        lines.push_back(arguments_line(call));
    };
    machine.run(machine.install(kProgram));
    EXPECT_THAT(lines, testing::ElementsAre("7,3,-1,9",      // a in upper case, the left key as 8, no search for 600
                                            "-1,-1,-1,-1",   // another group; groups out of range; no form yet
                                            "65,0,0,0",      // a code's key; none; groups out of range
                                            "0,-1,-1",       // no current form
                                            "0,-1,1,1,1,0",  // a form without a choice item: three elements
                                            "1,1,0,42",      // five elements, the sixth untouched
                                            "0,,-1,-1,-1",   // no default empties the field; no form options
                                            "-1,0,-1"));     // occurrence 0; any occurrence; none has occurrences
}

}  // namespace
}  // namespace tarv::test
