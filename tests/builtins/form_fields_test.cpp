// What programs do with the fields of a form beyond moving between them: check their values against their domains,
// copy and delete them, and zoom from them into another program.
#include <gmock/gmock.h>

#include "builtins/form_sets.h"
#include "support/runtime.h"
#include "vm/debug_flags.h"

namespace tarv::test {
namespace {

// Kind-0 field records: the name, element, a text, the domain, the type letter, conv, adju, inpfld, the illegal and
// the legal characters and the range.
std::string checked_field(const std::string& name, char letter, const std::string& illegal, const std::string& legal,
                          const std::string& range) {
    // The range closes the record, so the fields that would follow it are left out. The arguments
    // go between the quotes as they are: one that holds a quote itself would have to bring its own
    // backslash.
    return "field 1 1 10 \"" + name + "\" short 0 \"\" \"\" raw \"" + letter + "  \" byte 1 \"" + illegal + "\" \"" +
           legal + "\" \"" + range + "\"\n";
}

// Each field tests one kind of rule: word has character sets and no range, count a range and no
// character sets. Their order counts, since the programs reach word by init.first and count by
// init.next.
std::string checked_form() {
    return "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n" +
           checked_field("word", 's', "x", "abc", "") + checked_field("count", 'l', "", "", "$$ < 10");
}

TEST(FormFields, CheckDomainTestsTheCurrentFieldsValue) {
    BuiltinMachine machine;
    write_form(machine, 1, checked_form());
    const auto lines = run_with_forms(machine, R"(
extern string word(10)
extern long count
string name(20), msg.text(40)
function main()
{
	dummy()
	dummy(check.domain(name, msg.text))
	read.fast.form()
	form.control(1)
	init.first()
	word = "ab c"
	dummy(check.domain(name, msg.text))
	word = "abd"
	dummy(check.domain(name, msg.text), name)
	word = "ax"
	dummy(check.domain(name, msg.text))
	word = "   "
	dummy(check.domain(name, msg.text))
	init.next()
	count = 5
	dummy(check.domain(name, msg.text))
	count = 12
	dummy(check.domain(name, msg.text), name)
	count = 0
	dummy(check.domain(name, msg.text))
})",
                                      1);
    // Before a form is read there is no current field, which gives 1. The blank in "ab c" passes
    // although "abc" does not list it, and so does a value of blanks alone. The d of "abd" is not
    // among the legal characters, and the x of "ax" is an illegal one. For count, 5 and 0 meet $$
    // < 10 and 12 does not. A refusal is 2, with the field's name in the first argument.
    EXPECT_THAT(lines, testing::ElementsAre("1", "0", "2,word", "2", "0", "0", "2,count", "0"));
}

// A text field is checked from its start position, within the element that it names of an array.
TEST(FormFields, CheckDomainTestsATextArrayElementFromItsStartPosition) {
    BuiltinMachine machine;
    write_form(machine, 1,
               classic_form("field 1 1 10 \"word\" short 2 \"\" \"\" raw \"s  \" byte 1 \"\" \"abc\" \"\" \"\" \"\" "
                            "\"\" \"\" \"\" short 0 byte 0 short 10 byte 0 byte 0 \"\" \"\" byte 0 byte 0 byte 0 \"\" "
                            "byte 1 byte 1 byte 7 byte 1 long 0 byte 0 byte 0 short 0 \"\" \"\" \"\" byte 0 byte 2\n"
                            "field 2 1 10 \"code\" short 0 \"\" \"\" raw \"s  \" byte 1 \"\" \"abc\" \"\" \"\" \"\" "
                            "\"\" \"\" \"\" short 0 byte 0 short 10 byte 0 byte 0 \"\" \"\" byte 0 byte 0 byte 0 \"\" "
                            "byte 1 byte 1 byte 7 byte 2 long 0 byte 0 byte 0 short 0 \"\" \"\" \"\" byte 0 byte 2\n"));
    // The first field names element 2, so the program writes to word(1, 2); the second field has
    // element 0 and a plain string behind it.
    const auto lines = run_with_forms(machine, R"(
extern string word(3, 10), code(10)
string name(20), msg.text(40)
function main()
{
	dummy()
	read.form()
	form.control(1)
	init.first()
	word(1, 2) = "xab"
	dummy(check.domain(name, msg.text))
	word(1, 2) = "xyz"
	dummy(check.domain(name, msg.text), name)
	init.next()
	code = "xab"
	dummy(check.domain(name, msg.text))
})",
                                      1);
    // In "xab" the leading x is not among the legal "abc", so the 0 shows that the check starts
    // behind it. In "xyz" the y and z are still wrong after that skip, hence 2.
    EXPECT_THAT(lines, testing::ElementsAre("0", "2,word", "0"));
}

TEST(FormFields, TheLimitsOfAVariableWithoutDomainFollowTheTypeOfItsFormField) {
    BuiltinMachine machine;
    write_form(machine, 1,
               "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n" +
                   checked_field("stamp", 't', "", "", "") + checked_field("kind.of", 'i', "", "", ""));
    // No init.first here: the limits are looked up by variable, so a current form without a
    // current field is enough.
    const auto lines = run_with_forms(machine, R"(
extern long stamp, kind.of
long other
function main()
{
	dummy()
	set.max(stamp)
	dummy(stamp)
	read.fast.form()
	form.control(1)
	set.max(stamp)
	set.max(kind.of)
	set.min(other)
	dummy(stamp, kind.of, other)
})",
                                      1);
    // Before the form is read, stamp has the largest long. Afterwards its letter t gives 3652059
    // and the i of kind.of gives 32767, the largest 16-bit integer, though both are declared long.
    // The variable other is on no form and keeps the limit of a long.
    EXPECT_THAT(lines, testing::ElementsAre("2147483647", "3652059,32767,-2147483648"));
    EXPECT_THAT(machine.messages, testing::IsEmpty());
}

TEST(FormFields, CopiesAreInsertedAndRenumberedAndDeletedFieldsStayOut) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"one", "two"}));
    const auto lines = run_with_forms(machine, R"(
extern string fattr.currfld$(20)
function main()
{
	dummy()
	dummy(copy.form.field(1, 1, "three"))
	read.fast.form()
	form.control(1)
	init.first()
	dummy(copy.form.field(1, 1, "three"), copy.form.field(9, 1, "four"), copy.form.field(1, 9, "four"))
	dummy(init.next(), fattr.currfld$, iget.fld.attr(11))
	dummy(delete.form.field(2), delete.form.field(9), init.first(), init.next(), fattr.currfld$)
})",
                                      1);
    // Without a form the copy fails with -6. Then it returns 2, the number of the new field:
    // "three" stands right behind "one", and "two" moves up to 3. Number 9 names no field and
    // gives -8, while a 9 as second argument gives -9. With field 2 deleted, init.next goes from
    // "one" straight to "two".
    EXPECT_THAT(lines, testing::ElementsAre("-6", "2,-8,-9", "0,three,2", "0,-8,0,0,two"));
}

// A copy under another name is bound to the program's variable of that name, and a text field's display length
// follows that variable, as it does at loading.
TEST(FormFields, ACopyOfATextFieldTakesTheDisplayLengthOfItsOwnVariable) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"one"}));
    const auto lines = run_with_forms(machine, R"(
extern string one(10), wide(30)
extern long attr.imax
function main()
{
	dummy()
	read.fast.form()
	form.control(1)
	init.first()
	dummy(attr.imax)
	dummy(copy.form.field(1, 1, "wide"), init.next(), attr.imax)
})",
                                      1);
    // The source shows 10, the length of its own variable. The copy shows 30 because wide is
    // declared with 30; a display length taken over from the source would be 10 again.
    EXPECT_THAT(lines, testing::ElementsAre("10", "2,0,30"));
}

// The symbol made for a copy under a new name is traced only under the symbol-loading debug flags.
TEST(FormFields, TheSymbolOfACopyIsTracedUnderTheSymbolFlags) {
    // Flags and level are global to the test program, so both are put back before the
    // expectations, whatever those find.
    const uint32_t flags = debug_flags();
    const int32_t level = trace_level();
    trace_level() = 3;
    std::vector<std::string> traces;
    // The trace level stays at 3 in both rounds, so the flag alone makes the difference. Each
    // round has a machine of its own, so that the symbol "other" has to be made anew.
    for (const uint32_t wanted : {0u, dbg::kSymbolLoading}) {
        BuiltinMachine machine;
        write_form(machine, 1, dump_form(0, {"one"}));
        debug_flags() = wanted;
        testing::internal::CaptureStderr();
        run_with_forms(machine, R"(
extern string one(10)
function main()
{
	dummy()
	read.fast.form()
	form.control(1)
	dummy(copy.form.field(1, 1, "other"))
})",
                       1);
        traces.push_back(testing::internal::GetCapturedStderr());
    }
    debug_flags() = flags;
    trace_level() = level;
    EXPECT_THAT(traces[0], testing::Not(testing::HasSubstr("create new symbol size")));
    EXPECT_THAT(traces[0], testing::Not(testing::HasSubstr("new_symbol: ")));
    // The program does not declare "other", so the copy needs a new symbol. Its 10 bytes match the
    // length of one, the field copied.
    EXPECT_THAT(traces[1], testing::HasSubstr("\tcreate new symbol size 10 bytes\n"));
    EXPECT_THAT(traces[1], testing::HasSubstr("\t\tnew_symbol: "));
}

TEST(FormFields, ActZoomStartsTheFieldsProgramAndSleepsUntilItEnds) {
    BuiltinMachine machine;
    write_form(machine, 1, dump_form(0, {"one"}));
    install_program(machine.environment, "zoomer", R"(
function main()
{
	dummy(zoomfield$, zoomreturn$)
	exit("picked")
})");
    std::vector<std::string> lines, results;
    bool started = false;
    // Caller and child share this handler, so the child's call lands in the same lists, between
    // two of the caller's. The first call hands over the form set and is not recorded.
    machine.on_dummy = [&](BuiltinCall& call) {
        if (!started) {
            started = true;
            return give_form_set(call, 1);
        }
        lines.push_back(arguments_line(call));
        // Read when the call is made, after its arguments were evaluated, so it shows what
        // act.zoom or reset.zoom.info in that same call left behind.
        results.push_back(call.process().exit_text.value_or(""));
    };
    machine.run(
        machine.install("extern string attr.zoomsession$(200), attr.zoomreturn$(20)\n"
                        "function main()\n{\n\tdummy()\n\tdummy(act.zoom(0))\n\tread.fast.form()\n"
                        "\tform.control(1)\n\tinit.first()\n\tattr.zoomsession$ = \"" +
                        machine.environment.path("zoomer") +
                        "\"\n\tattr.zoomreturn$ = \"back\"\n\tdummy(act.zoom(0), zoomfield$)\n"
                        "\tattr.zoomsession$ = \"" +
                        machine.environment.path("nowhere") +
                        "\"\n\tdummy(act.zoom(0))\n"
                        "\tdummy(reset.zoom.info())\n}\n"));
    // The first zoom has no current field and fails with -1. The child then sees the field's name
    // and attr.zoomreturn$, while the caller's own zoomfield$ is empty afterwards. A program that
    // cannot start still gives 0, so the result does not tell whether a child ran.
    EXPECT_THAT(lines, testing::ElementsAre("-1", "one,back", "0,", "0", "0"));
    // The child's text is the caller's zoom result until reset.zoom.info forgets it; a second zoom, even one whose
    // program cannot start, keeps it.
    EXPECT_THAT(results, testing::ElementsAre("", "", "picked", "picked", ""));
}

}  // namespace
}  // namespace tarv::test
