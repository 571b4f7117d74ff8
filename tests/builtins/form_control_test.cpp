// form.control and its companions over a form set of three classic forms, without a display.
#include <gmock/gmock.h>

#include "builtins/form_sets.h"
#include "support/sample_dictionary.h"
#include "vm/debug_flags.h"

namespace tarv::test {
namespace {

constexpr std::string_view kProgram = R"(
extern long form.curr, form.next, form.prev, last.input
extern string fattr.currfld$(20), fattr.prevfld$(20), fattr.firstfld$(20)
string a(10), b(10), c(10), d(10), ee(10)
long found.field, found.occ

function main()
{
	dummy()
	read.form()
	dummy(form.control(2), form.control(1), form.curr, form.next, form.prev, fattr.firstfld$)
	dummy(form.control(2), form.curr)
	dummy(form.control(3), form.curr)
	dummy(form.control(4), form.control(3), form.curr)
	dummy(form.control(1), init.first(), fattr.currfld$)
	dummy(next.field(), fattr.currfld$, fattr.prevfld$)
	dummy(next.field(), fattr.currfld$)
	dummy(next.field(1), fattr.currfld$)
	dummy(form.control(9), fattr.currfld$)
	dummy(form.control(16), form.control(6), form.control(17), fattr.currfld$, form.control(17))
	dummy(form.control(10, "c"), form.control(10, "d"), fattr.currfld$)
	dummy(form.control(21, 9), form.control(21, 1), fattr.currfld$)
	dummy(form.control(24, 21, 3, found.field, found.occ), found.field, found.occ)
	dummy(form.control(24, 1, 9, found.field, found.occ), found.field, found.occ)
	last.input = 999
	dummy(next.field(), last.input, fattr.currfld$)
	dummy(form.control(36, 99), form.control(5, 2), form.curr, form.control(5, 7))
	dummy(init.last(), fattr.currfld$, init.prev(), init.next())
}
)";

TEST(FormControl, WalksTheFormsAndFieldsOfTheSet) {
    BuiltinMachine machine;
    auto write = [&](int number, const std::string& description) { write_form(machine, number, description); };
    // The first form: a, b, c and d, where c ends the field sequence; the others one field each.
    write(1, classic_form(classic_field(1, 0x0105, "a", 1) + classic_field(2, 20, "b", 1) +
                          classic_field(3, 20, "c", 3) + classic_field(4, 20, "d", 1)));
    write(2, classic_form(classic_field(1, 5, "ee", 1)));
    write(3, classic_form(classic_field(1, 5, "ee", 1)));
    const auto lines = run_with_forms(machine, kProgram, 3);
    EXPECT_THAT(lines, testing::ElementsAre(
                           // Without a current form only the first form is reached; it has no current field yet.
                           "-1,-1,1,2,-1,a", "-1,1", "-1,2", "-1,-1,3",
                           // The first field and the next; c ends the sequence, so only next.field(1) enters it.
                           "-1,0,a", "0,b,a", "-1,b", "0,c", "0,b",
                           // Saved, moved, restored; nothing left to restore.
                           "0,0,0,b,0",
                           // By name (c may not be entered) and by number.
                           "-1,0,d", "-1,0,a",
                           // The field under column 21 of row 3, and nothing at row 9.
                           "1,2,1", "0,0,0",
                           // 999 is answered with 1, and the field stays.
                           "0,1,a",
                           // No such unique number; the form numbered 2, and none numbered 7; its only field.
                           "-1,-1,2,-1", "0,ee,-1,-1"));
}

// A field that becomes current shows its evaluated default, input condition and format code; a form dump's field
// also its whole format value and a handle of its range condition.
constexpr std::string_view kCurrentFieldProgram = R"(
extern string attr.deflt$(20), attr.format.addition$(10)
extern long attr.input, attr.changed, attr.rang
extern string a(10)

function main()
{
	dummy()
	dummy(read.form(), form.control(1), init.first(), attr.deflt$, attr.input, attr.changed, attr.format.addition$,
	      attr.rang)
	attr.changed = 1
	dummy(read.fast.form(), form.control(1), init.first(), attr.deflt$, attr.input, attr.changed,
	      attr.format.addition$, l.expr(attr.rang, 7), l.expr(attr.rang, 2))
}
)";

TEST(FormControl, AFieldThatBecomesCurrentShowsItsEvaluatedExpressions) {
    BuiltinMachine machine;
    // The 55-field record up to its format expression: name, element, text, domain, letters, inpfld, illegal and
    // legal characters, range, input condition, nowait, default, oformat, format expression.
    write_form(machine, 1,
               classic_form("field 1 5 10 \"a\" short 0 \"\" \"\" raw \"s  \" byte 1 \"\" \"\" \"$$ > 5\" \"2 + 3\" "
                            "\"\" \"\\\"de\\\" & \\\"fl\\\"\" \"\" \"\\\"EURO\\\"\"\n"));
    const auto classic = run_with_forms(machine, kCurrentFieldProgram, 1);
    // The 58-field record of a dump: name, element, text, domain, letters, inpfld, illegal and legal characters,
    // range, input condition, nowait, default, oformat, format expression.
    write_form(machine, 1,
               "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
               "field 1 1 10 \"a\" short 0 \"\" \"\" raw \"s  \" byte 1 \"\" \"\" \"$$ > 5\" \"2 + 3\" \"\" "
               "\"\\\"de\\\" & \\\"fl\\\"\" \"\" \"\\\"EURO\\\"\"\n");
    const auto dump = run_with_forms(machine, kCurrentFieldProgram, 1);
    ASSERT_EQ(classic.size(), 2u);
    EXPECT_EQ(classic[0], "0,-1,0,defl,5,0,EUR,0");
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[1], "0,-1,0,defl,5,0,EURO,1,0");
}
// The commands that move without window requests, save and drop positions, step unchecked along the tab, go back by
// the name of the field left, and move and resize the form.
constexpr std::string_view kMoreProgram = R"(
extern long form.curr, form.next, form.prev, last.input, fattr.row, fattr.col, fattr.width, fattr.height
extern string fattr.currfld$(20), fattr.prevfld$(20)
string a(10), b(10), c(10), d(10), ee(10)

function main()
{
	dummy()
	read.form()
	dummy(form.control(31), form.curr, form.next, form.prev)
	dummy(form.control(32), form.curr, form.next, form.prev)
	dummy(form.control(32), form.control(32), form.curr, form.next)
	dummy(form.control(30, 2), form.curr, form.next, form.prev)
	dummy(form.control(30, 7), form.control(3), form.curr)
	dummy(form.control(1), init.first(), fattr.currfld$)
	last.input = 4
	dummy(form.control(19, "c"), fattr.currfld$)
	last.input = 5
	dummy(form.control(17), fattr.currfld$, last.input)
	dummy(form.control(16), form.control(41), form.control(41), form.control(17), fattr.currfld$)
	dummy(form.control(35), form.control(35), fattr.currfld$)
	dummy(form.control(39), fattr.currfld$)
	fattr.prevfld$ = "d"
	dummy(form.control(8), fattr.currfld$, fattr.prevfld$)
	fattr.prevfld$ = "zz"
	dummy(form.control(8), fattr.currfld$)
	dummy(form.control(26, 4, 5), fattr.row, fattr.col)
	dummy(iget.fld.attr(4), form.control(27, 12, 70), iget.fld.attr(4), fattr.height, fattr.width)
}
)";

TEST(FormControl, MovesWithoutWindowsSavesDropsAndResizes) {
    BuiltinMachine machine;
    write_form(machine, 1,
               classic_form(classic_field(1, 0x0105, "a", 1) + classic_field(2, 20, "b", 1) +
                            classic_field(3, 20, "c", 3) + classic_field(4, 20, "d", 1)));
    write_form(machine, 2, classic_form(classic_field(1, 5, "ee", 1)));
    write_form(machine, 3, classic_form(classic_field(1, 5, "ee", 1)));
    const auto lines = run_with_forms(machine, kMoreProgram, 3);
    EXPECT_THAT(lines, testing::ElementsAre(
                           // Form by form without windows; past the last there is none.
                           "0,1,2,-1", "0,2,3,1", "0,-1,3,-1", "0,2,3,1",
                           // No form 7: the first form is current all the same, so the next one is 2, entered
                           // without a current field of its own.
                           "-1,-1,2",
                           // The first form again has no current field of its own.
                           "-1,0,a",
                           // Selected although c ends the sequence; restored with last.input.
                           "0,c", "0,a,4",
                           // Pushed, dropped, nothing left to drop or to restore.
                           "0,0,0,0,a",
                           // Along the tab unchecked, onto c too, and back.
                           "0,0,c", "0,b",
                           // Back to the field that fattr.prevfld$ names; without one the previous field, c, which
                           // may not be entered.
                           "0,d,b", "-1,d",
                           // Moved; two rows more move the fields below the last multi-occurrence row down by two.
                           "0,4,5", "4,0,6,12,70"));
}

// The key fields of an index are marked current on every form that shows them, and cleared again.
TEST(FormControl, MarksTheFieldsOfAnIndexAsTheCurrentKey) {
    BuiltinMachine machine;
    install_sample_dictionary(machine.environment);
    add_reference_counters(machine.environment);
    write_form(machine, 1,
               classic_form(classic_field(1, 5, "tccom001.name", 1) + classic_field(2, 5, "tccom001.cuno", 1)));
    write_form(machine, 2, classic_form(classic_field(1, 5, "tccom001.name", 1)));
    const auto lines = run_with_forms(machine, R"(
table ttccom001
extern long attr.currkey
long handle

function main()
{
	dummy()
	read.form()
	form.control(1)
	init.first()
	handle = db.bind("ttccom001")
	dummy(form.control(22, handle, 9), form.control(22, 0, 2), form.control(22, handle, 2))
	dummy(form.control(11), attr.currkey)
	dummy(init.next(), attr.currkey)
	dummy(form.control(3), init.first(), attr.currkey)
	dummy(form.control(23, handle, 2), form.control(11), attr.currkey)
})",
                                      2);
    EXPECT_THAT(lines, testing::ElementsAre(
                           // No index 9, no table; index 2 is the name.
                           "-2,-1,0", "0,1",
                           // The number, not in that index, shows no mark of its own rather than the name's.
                           "0,0",
                           // The name on the second form is marked as well; both are cleared.
                           "-1,0,1", "0,0,0"));
}

// With the function trace at level 2 every command is traced before and after, with the form and field it leaves.
TEST(FormControl, TracesEachCommandBeforeAndAfter) {
    BuiltinMachine machine;
    write_form(machine, 1, classic_form(classic_field(1, 5, "a", 1)));
    const uint32_t flags = debug_flags();
    const int32_t level = trace_level();
    debug_flags() |= dbg::kFunctions;
    trace_level() = 2;
    testing::internal::CaptureStderr();
    run_with_forms(machine, R"(
function main()
{
	dummy()
	read.form()
	form.control(1)
	init.first()
	form.control(17)
	form.control(13)
})",
                   1);
    const std::string trace = testing::internal::GetCapturedStderr();
    debug_flags() = flags;
    trace_level() = level;
    EXPECT_THAT(trace, testing::HasSubstr("\t\tbefore form.control(01 = first.form        ) <no form>\n"));
    EXPECT_THAT(trace, testing::HasSubstr("\t\tafter  form.control(01 = first.form        ) form.curr = 01 "
                                          "fattr.occurno = 03 no current field\n"));
    EXPECT_THAT(trace, testing::HasSubstr("\t\tnothing to restore form.control(17 = r.frm.stat        ) form.curr = "
                                          "01 fattr.occurno = 03 attr.uniq = 00 (a)\n"));
    EXPECT_THAT(trace, testing::HasSubstr("\t\tafter  form.control(13 = ?(13)) form.curr = 01"));
}

// next.field by command 7 takes form.control's own argument count, the command among them; command 30 makes the
// first form current whatever command 32 left in its load mark.
TEST(FormControl, NextFieldByCommandSevenCountsTheCommandAndGotoFormFindsTheFirstForm) {
    BuiltinMachine machine;
    write_form(machine, 1,
               classic_form(classic_field(1, 0x0105, "a", 1) + classic_field(2, 20, "b", 1) +
                            classic_field(3, 20, "c", 3) + classic_field(4, 20, "d", 1)));
    const auto classic = run_with_forms(machine, R"(
extern string fattr.currfld$(20)
string a(10), b(10), c(10), d(10)
function main()
{
	dummy()
	dummy(read.form(), form.control(1), init.first(), next.field(), fattr.currfld$)
	dummy(form.control(7), form.control(7, 0), fattr.currfld$)
	dummy(form.control(7, 7), fattr.currfld$)
})",
                                        1);
    // Alone, and with a second argument 0, the end of the sequence stops it; with another it is entered.
    EXPECT_THAT(classic, testing::ElementsAre("0,-1,0,0,b", "-1,-1,b", "0,c"));
    write_form(machine, 1,
               "kind 3\nsection form\nsection flds\nsection doma\ndescription byte 5 zeros 8\n"
               "dump-field byte 1 byte 2 \"first\" short 1 \"\" \"\"\n"
               "domain raw \"s  \" \"\" \"\" \"\" long 0 byte 0 \"\" \"\"\n");
    const auto tabs = run_with_forms(machine, R"(
function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), form.control(32), form.control(30, 1), iget.frm.attr(2))
})",
                                     1);
    // No tabs: both moves fail, and the first form stays current.
    EXPECT_THAT(tabs, testing::ElementsAre("0,-1,-1,-1,0"));
}

}  // namespace
}  // namespace tarv::test
