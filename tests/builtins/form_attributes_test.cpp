// The attributes of the current form and field, read and written by code, by their predefined variables, and all
// at once.
#include <gmock/gmock.h>

#include <algorithm>

#include "builtins/form_sets.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

constexpr std::string_view kProgram = R"(
extern long attr.inpfld, attr.tab
extern string attr.ille$(20), attr.lega$(20), fattr.currfld$(20), attr.nowait$(20)
string first(10), second(10)

function main()
{
	dummy()
	dummy(iget.fld.attr(7), read.fast.form(), form.control(1), init.first(), fattr.currfld$)
	dummy(iget.fld.attr(55), iget.fld.attr(11), iget.fld.attr(4), iget.fld.attr(100))
	dummy(change.form.field(), change.form.field(attr.inpfld, 2, attr.tab))
	dummy(change.form.field(attr.inpfld, 2), attr.inpfld, iget.field.attr(1, attr.inpfld))
	dummy(change.form.field(attr.ille$, "xyz", attr.lega$, "abc"), sget.fld.attr(105), sget.fld.attr(104))
	dummy(change.form.field(first, 1))
	dummy(iput.fld.attr(10, 3), iget.fld.attr(10), iput.fld.attr(99, 1))
	dummy(iput.frm.attr(2, 4), iget.frm.attr(2), iget.frm.attr(100), sget.frm.attr(100))
	dummy(iget.frm.attr(77), iput.frm.attr(77, 1), sget.frm.attr(77))
	attr.nowait$ = ""
	attr.ille$ = "kept"
	dummy(put.attrs(), next.field(), get.attrs(), fattr.currfld$, sget.field.attr(2, fattr.currfld$))
	dummy(form.control(36, 1), get.attrs(), fattr.currfld$, attr.ille$)
}
)";

TEST(FormAttributes, AreReadAndWrittenByCodeAndByVariable) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"first", "second"}));
    const auto lines = run_with_forms(machine, kProgram, 1);
    EXPECT_THAT(lines, testing::ElementsAre("-1,0,-1,0,first",  // without a current field; the form has none at first
                                            "-1,1,1,0",         // a bad code, the field number, its row, a text code
                                            "0,-2", "0,2,2",    // nothing to change; an odd count; inpfld
                                            "0,xyz,abc",        // the texts by their codes
                                            "-4",               // no attribute variable
                                            "0,3,-1",           // the tab, and a code that cannot be set
                                            "0,4,0,Dump",       // the step, and the description
                                            "-1,-1,",           // a bad code of the form
                                            "0,0,0,second,second",  // put.attrs kept the empty nowait text
                                            // Back by unique number: the classic table has no ille, so the
                                            // field's own text shows again.
                                            "0,0,first,xyz"));
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("get_field_attr: bad attribute type (55)")));
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("put_field_attr: bad attribute type (99)")));
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("put_frm_attr: bad attribute type (77)\r\n")));
    EXPECT_EQ(std::ranges::count_if(
                  machine.messages,
                  [](const std::string& text) { return text.starts_with("get_frm_attr: bad attribute type\r\n"); }),
              2);
}

TEST(FormAttributes, AVariableThatIsNoAttributeIsNamedOrCalledUnknown) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"first"}));
    run_with_forms(machine, R"(
string first(10)

function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), init.first())
	dummy(iget.field.attr(1, first))
}
)",
                   1);
    EXPECT_THAT(machine.messages, testing::Contains(testing::HasSubstr("Invalid attribute name (--unknown--)")));
}

TEST(FormAttributes, ThePreviousValueFollowsTheFieldsType) {
    BuiltinMachine machine;
    write_form(machine, 1,
               "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
               "field 1 1 10 \"amount\" short 0 \"\" \"\" raw \"d  \" byte 1\n"
               "field 2 1 10 \"label\" short 0 \"\" \"\" raw \"s  \" byte 1\n");
    const auto lines = run_with_forms(machine, R"(
extern string attr.previous$(20)
extern double amount
extern string label(10)
double kept
function main()
{
	dummy()
	read.fast.form()
	form.control(1)
	init.first()
	dummy(change.form.field(attr.previous$, 2.5), attr.previous$)
	kept = iget.field.attr(1, attr.previous$)
	dummy(kept)
	init.next()
	dummy(change.form.field(attr.previous$, "before"), sget.field.attr(2, attr.previous$))
	dummy(change.form.field(attr.previous$, "longer than shown"), attr.previous$, sget.field.attr(2, attr.previous$))
})",
                                      1);
    // The variable gets the whole text, the field what it shows.
    EXPECT_THAT(lines, testing::ElementsAre("0,2.5", "2.5", "0,before", "0,longer than shown,longer tha"));
}

TEST(FormAttributes, ChangeFormFieldKeepsTheMembersWidthAndTheVariablesValue) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"first"}));
    const auto lines = run_with_forms(machine, R"(
extern string attr.inpfld(5), attr.conv(10), attr.domain$(10)
extern long attr.minlen, attr.type
extern string attr.previous$(20)
function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), init.first())
	dummy(change.form.field(attr.inpfld, 300), attr.inpfld, iget.field.attr(1, attr.inpfld))
	dummy(change.form.field(attr.minlen, 70000), attr.minlen, iget.field.attr(1, attr.minlen))
	attr.domain$ = "kept"
	dummy(change.form.field(attr.conv, "upper", attr.domain$, "dom"), attr.conv, sget.field.attr(1, attr.conv))
	dummy(attr.domain$, sget.field.attr(1, attr.domain$))
	dummy(change.form.field(attr.domain$, "abcdefghijklmnopq"), sget.field.attr(1, attr.domain$))
	dummy(change.form.field(attr.type, 13), iget.field.attr(1, attr.previous$))
})",
                                      1);
    EXPECT_THAT(lines, testing::ElementsAre("0,-1,0",
                                            "0,300,44",          // a byte member; a string variable gets the number
                                            "0,70000,4464",      // a 16-bit member
                                            "0,upper,u",         // the character, the variable the whole text
                                            "kept,dom",          // an inline text leaves the variable
                                            "0,abcdefghijklmn",  // and takes no more than its room
                                            "0,-1"));            // a combined value has no previous value
}

TEST(FormAttributes, TheExtraTableOfTheNewKindsGivesOnlyConversionAndAdjustment) {
    BuiltinMachine machine;
    write_form(machine, 1,
               "kind 3\nsection form\nsection flds\nsection doma\ndescription zeros 9\n"
               "dump-field byte 1 byte 2 \"first\" short 1 \"\" \"\"\n"
               "domain raw \"su \" \"bad\" \"good\" \"\" long 0 byte 0 \"\" \"\"\n");
    const auto lines = run_with_forms(machine, R"(
extern string attr.ille$(20), attr.conv(5)
function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), init.first())
	dummy(sget.field.attr(1, attr.ille$), sget.field.attr(1, attr.conv), sget.fld.attr(105), iget.fld.attr(9))
	dummy(change.form.field(attr.ille$, "new", attr.conv, "l"), sget.fld.attr(105), iget.fld.attr(9))
})",
                                      1);
    EXPECT_THAT(lines, testing::ElementsAre("0,-1,0", "-1,u,bad,1", "0,bad,2"));
}

// A field of the new kinds that names a domain has no extra record in the file, but takes the domain's conversion
// and adjustment all the same.
TEST(FormAttributes, AFieldOfTheNewKindsWithADomainTakesItsConversionAndAdjustment) {
    BuiltinMachine machine;
    install_sample_dictionary(machine.environment);
    write_dictionary_file(machine.environment, "dtc.pd",
                          read_file(source_path("tests/support/dictionary/dtc.pd/dtc.pd")) +
                              "D\n:NAME tcupper\n:TYPE s\n:CLEN 10\n:PLEN 10\n:CONV u\n:ADJU r\n");
    write_form(machine, 1,
               "kind 3\nsection form\nsection flds\nsection doma\ndescription zeros 9\n"
               "dump-field byte 1 byte 2 \"first\" short 1 \"\" \"tcupper\"\n");
    const auto lines = run_with_forms(machine, R"(
extern string attr.conv(5)
string first(10)
function main()
{
	dummy()
	dummy(read.fast.form(), form.control(1), init.first())
	dummy(iget.fld.attr(9), iget.fld.attr(8), attr.conv, iget.fld.attr(1))
})",
                                      1);
    EXPECT_THAT(lines, testing::ElementsAre("0,-1,0", "1,2,u,6"));
}

}  // namespace
}  // namespace tarv::test
