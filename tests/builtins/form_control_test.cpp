// form.control and its companions over a form set of three classic forms, without a display.
#include <gmock/gmock.h>

#include "builtins/form_sets.h"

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

}  // namespace
}  // namespace tarv::test
