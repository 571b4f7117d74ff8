// Field input on the current form: the keys that the user types edit the field's variable, a function key ends it
// unchanged, and values move between variables and the field without input.
#include <gmock/gmock.h>

#include "builtins/form_sets.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "vm/events/event_queues.h"
#include "vm/process/process.h"

namespace tarv::test {
namespace {

constexpr std::string_view kProgram = R"(
extern string first(10), second(10)
extern long last.input, attr.changed
long ev(12)

function main()
{
	dummy()
	dummy(input.field(ev), read.fast.form(), form.control(1), init.first())
	dummy("Ann", 13)
	dummy(input.field(ev), first, attr.changed, last.input, ev(1), ev(3))
	dummy(put.var.to.field("Bob"), first, get.var.from.field(second), second)
	dummy("x", 600)
	dummy(input.field(ev), first, last.input)
}
)";

void type_keys(BuiltinCall& call) {
    mir_process& process = call.process();
    const auto post = [&](int32_t key) {
        ds_post_event({.kind = DsNkeyPress, .receiver = process.group, .data = {0, key}});
    };
    for (const char c : call.string_arg(0)) post(static_cast<unsigned char>(c));
    post(call.long_arg(1));
}

/// The program's first dummy call takes form set 1, a call with a text and a key types them, every other call is a
/// line of its arguments.
void answer_with_the_form_and_keys(BuiltinMachine& machine, std::vector<std::string>& lines) {
    machine.on_dummy = [&lines, calls = 0](BuiltinCall& call) mutable {
        ++calls;
        if (calls == 1) return give_form_set(call, 1);
        if (call.argc() == 2 && !call.arg(1).has(sym::STRING)) return type_keys(call);
        lines.push_back(arguments_line(call));
    };
}

TEST(FieldInput, TheUserEditsTheCurrentFieldsVariable) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"first", "second"}));
    install_program(machine.environment, "ottstpmess", R"(function main() { dummy("box " & argv$(1)) })");
    std::vector<std::string> lines;
    answer_with_the_form_and_keys(machine, lines);
    machine.run(machine.install(kProgram));
    EXPECT_THAT(lines, testing::ElementsAre("-1,0,-1,0",       // no current form at first
                                            "0,Ann,1,0,4,13",  // typed and stored; Enter was the last event
                                            "0,Bob,0,Bob",     // without input, both ways
                                            "0,Bob,600"));     // a function key leaves the variable
}

// The previous value that an empty input starts from is the field's own, a number for a number field, whoever set
// it; an empty previous text is no value.
TEST(FieldInput, AnEmptyValueStartsFromTheFieldsPreviousValue) {
    BuiltinMachine machine;
    write_form(machine, 1,
               "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
               "field 1 1 10 \"count\" short 0 \"\" \"\" raw \"l  \" byte 1\n"
               "field 2 1 10 \"label\" short 0 \"\" \"\" raw \"s  \" byte 1\n");
    std::vector<std::string> lines;
    answer_with_the_form_and_keys(machine, lines);
    machine.run(machine.install(R"(
extern long count, attr.changed
extern string label(10), attr.previous$(20)
long ev(12)
function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), init.first())
	dummy(put.var.to.field(42), iget.field.attr(1, attr.previous$), count)
	count = 0
	dummy(change.form.field(attr.previous$, 78))
	dummy("", 517)
	dummy("5", 13)
	dummy(input.field(ev), count, attr.changed)
	dummy(next.field())
	attr.changed = 0
	dummy("", 13)
	dummy(input.field(ev), label, attr.changed)
})"));
    EXPECT_THAT(lines, testing::ElementsAre("0,-1,0", "0,42,42", "0",
                                            "0,785,1",      // the previous number is the old input, typed after
                                            "0", "0,,0"));  // no previous text: nothing changed
}

// The bitset mask bounds the values of a set; an enumeration's value is not held against it.
TEST(FieldInput, AnEnumerationIsNotHeldAgainstTheBitsetMask) {
    BuiltinMachine machine;
    install_sample_dictionary(machine.environment);
    install_program(machine.environment, "ottstpmess", R"(function main() { dummy("box " & argv$(1)) })");
    write_form(machine, 1,
               "kind 0\nrows 5\ncolumns 30\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
               "field 1 1 14 \"kind\" short 0 \"\" \"tckind\" raw \"e  \" byte 1\n");
    std::vector<std::string> lines;
    answer_with_the_form_and_keys(machine, lines);
    machine.run(machine.install(R"(
extern long kind, last.input, attr.bitset.mask
long ev(12)
function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), init.first(), change.form.field(attr.bitset.mask, 1))
	dummy("Public body", 13)
	dummy("", 600)
	dummy(input.field(ev), kind, last.input)
})"));
    // 5 has a bit outside the mask: it is taken all the same, and the function key waits.
    EXPECT_THAT(lines, testing::ElementsAre("0,-1,0,0", "0,5,0"));
}

}  // namespace
}  // namespace tarv::test
