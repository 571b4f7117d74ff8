/*
 * Fills a process's session record by hand and checks what the rdi.session builtins read out of
 * it. The 4GL program reports through dummy(): without arguments it asks the handler to fill the
 * record, with "read" to change it as if a form had been loaded, and otherwise it hands over
 * values to compare. That order matters, as the later queries rely on both steps. A second program
 * runs with no record filled in and finds empty lists.
 */
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "builtins/display/forms/form_set.h"
#include "builtins/permissions/session_record.h"

namespace tarv::test {
namespace {

// Failing calls mostly stand before the succeeding one, so the variable shown after them holds
// what the successful call stored. Entry numbers start at 1: key 0 and key 3 of two keys both
// return 0.
constexpr std::string_view kProgram = R"(
function main()
{
	string	name(20), other(20)
	long	n1, n2, n3, n4, n5, n6, n7

	dummy()
	rdi.session.info(name, n1, n2, n3, n4, n5, n6, other, n7)
	dummy(name, n1, n2, n3, n4, n5, n6, other, n7)
	dummy(rdi.session.key(0, n1), rdi.session.key(3, n1), rdi.session.key(2, n1, n2), n1, n2)
	dummy(rdi.session.form(2, name, other), rdi.session.form(1, name, other), name)
	dummy(rdi.session.dlls(3, name), rdi.session.dlls(2, name), name)
	dummy(rdi.session.subject.info(2, 7, n1), rdi.session.subject.info(1, 7, n1), n1)
	dummy(rdi.session.subject(1, 3, 2, name), rdi.session.subject(1, 7, 2, name), name)
	dummy(rdi.session.textfield(1, name, n1), name, n1, rdi.permission("x"))
	dummy("read")
	dummy(rdi.session.form(1, name, other), other, rdi.session.form(2, name, other))
	dummy(rdi.session.subject.info(2, 5, n1), n1, rdi.session.subject(2, 5, 2, name), name, rdi.session.subject(2, 5, 3, name))
}
)";

// The lists are packed text. Keys take four digits, two per number, so key 2 of "01020310" gives 3
// and 10. A subject group starts with a two-digit number, has entries 14 characters wide and ends
// at a plus sign: group 7 holds "second" and "a third", so its entry 2 is "a third".
void give_session(mir_process& process) {
    process.main_table = "tccom001";
    auto& record = process.extension<builtins::SessionRecord>();
    record.program_object = "otccom0101:otccomdll1 ";
    record.kind = "14";
    record.numbers = {9, 0};
    record.keys = "01020310";
    record.forms = {{.name = "ftccom0101m0001"}};
    record.subjects[0] = "03first         +07second        a third       ";
    record.text_fields = "tccom001.txta    2";
}

/// As if the program had read the first form from its file.
void read_first_form(mir_process& process) {
    *builtins::process_forms(process).forms.front().header.find("fattr.descr$") = std::string("Customers");
    // The last entry of a group may be two characters short.
    process.extension<builtins::SessionRecord>().subjects[1] = "05first entry   second entry";
}

TEST(Sessions, ProgramsReadTheirOwnRecord) {
    BuiltinMachine machine;
    std::vector<std::string> lines;
    machine.on_dummy = [&](BuiltinCall& call) {
        if (call.argc() == 0) return give_session(call.process());
        // The test for no arguments comes first, so that argument 0 exists when it is compared
        // here.
        if (call.string_arg(0) == "read") return read_first_form(call.process());
        std::vector<std::string_view> values;
        for (int index = 0; index < call.argc(); ++index) values.push_back(call.string_arg(index));
        lines.push_back(join(values, ","));
    };
    machine.run(machine.install(kProgram));
    EXPECT_THAT(lines, testing::ElementsAre("ttccom001,9,2,1,1,2,1,1,4", "0,0,1,3,10", "0,1,ftccom0101m0001",
                                            "0,1,otccomdll1", "0,1,2", "0,1,a third", "1,tccom001.txta,2,30",
                                            "1,Customers,0", "1,2,1,second entry,0"));
}

TEST(Sessions, ASessionWithoutListsHasNoEntries) {
    BuiltinMachine machine;
    std::vector<std::string> lines;
    // No call fills the record here, so the counts and the lookups must all come out as 0.
    machine.on_dummy = [&](BuiltinCall& call) {
        std::vector<std::string_view> values;
        for (int index = 0; index < call.argc(); ++index) values.push_back(call.string_arg(index));
        lines.push_back(join(values, ","));
    };
    machine.run(machine.install(R"(
function main()
{
	string	name(20), other(20)
	long	n1, n2, n3, n4, n5

	rdi.session.info(name, n1, n2, n3, n4)
	dummy(n2, n3, n4, rdi.session.key(1, n1), rdi.session.form(0, name, other), rdi.session.form(1, name, other))
	dummy(rdi.session.textfield(1, name, n1), rdi.session.subject.info(1, 0, n1), rdi.session.subject(1, 0, 1, name))
}
)"));
    EXPECT_THAT(lines, testing::ElementsAre("0,0,0,0,0,0", "0,0,0"));
}

}  // namespace
}  // namespace tarv::test
