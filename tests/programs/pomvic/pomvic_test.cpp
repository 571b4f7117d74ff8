// The standard program generator: a script's sections become a program that compiles and runs, and its faults are
// reported at their lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "env/users/password.h"
#include "platform/file.h"

#include "display/dspeer/run.h"
#include "display/formgen/formgen.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr std::string_view kScript = R"(| The declarations of the program.
declaration:
    long counted

before.program:
    counted = 1
    vek.mesg$("before " & str$(counted))

after.program:
    vek.mesg$("after " & str$(counted + helper()))

| The amount must be positive.
field.amount:
before.input:
    counted = 3
check.input:
    counted = 2

choice.update.db:
after.choice:
    counted = 4

functions:

function long helper()
{
    return(41)
}
)";

// Each test gets a fixture of its own, and with it an environment of its own. Within one test the
// files stay from one call of generate to the next, so a later check can see what an earlier run
// wrote.
class Pomvic : public testing::Test {
protected:
    // The script always lands in prog.s, replacing that of the previous call. Without an -o option
    // the program comes out as prog.g, which the callers read back; with one they read the name
    // they gave.
    ProgramResult generate(std::string_view script, std::vector<std::string> options = {}) {
        environment.write("prog.s", script);
        // The script option goes in front of the caller's, so a test passes just what it adds:
        // {"-o", "out.g"} becomes -s ./prog.s -o out.g. The vector is taken by value, so the
        // caller's list is not changed.
        options.insert(options.begin(), {"-s", "./prog.s"});
        return environment.run("pomvic", options);
    }

    Environment environment;
};

// Text checks alone would not show that the generated source is valid, so the test goes on to
// compile it and run the result.
TEST_F(Pomvic, TheGeneratedProgramCompilesAndRuns) {
    const ProgramResult result = generate(kScript);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::string source = environment.read("prog.g");
    EXPECT_THAT(source, testing::StartsWith("#include <zuv_interface>\n\n"));
    EXPECT_THAT(source, HasSubstr("function extern before.input.amount()\n{\n# 14 \"./prog.s\"\n"));
    // The field amount is the one field of the script with a check.input section, so it takes case
    // 1, and the function answers 0 for it.
    EXPECT_THAT(source, HasSubstr("\tcase 1:\n\t\tfld = \"amount\"\n\t\treturn( 0 )\n"));
    EXPECT_THAT(source, HasSubstr("function extern after.choice.update.db()"));

    // The name given here is the one that is run below as ./prog. A failed compilation prints the
    // source too, since its messages point into generated text.
    const ProgramResult compiled = compile(environment, "prog", source);
    ASSERT_EQ(compiled.status, 0) << compiled.errors << source;
    const ProgramResult run = run_runtime(environment, {"./prog"});
    EXPECT_EQ(run.output, "before 1\nafter 42\n") << run.errors;
}

/// A standard program on a form of three fields, whose field and choice sections check and count what is typed.
constexpr std::string_view kFormScript = R"(| The variables of the form's fields.
declaration:
    extern string name(10)
    extern long count, day
    long doubled

before.program:
    vek.mesg$("before.program")

after.program:
    vek.mesg$("after.program " & str$(doubled))

form.1:
init.form:
    vek.mesg$("init.form")
after.form:
    vek.mesg$("after.form")

field.name:
before.input:
    vek.mesg$("before.input name")
after.input:
    vek.mesg$("name [" & strip$(name) & "]")

field.count:
check.input:
    if count > 100 then
        message("At most 100, not %d", count)
        input.again()
    endif
after.input:
    doubled = twice(count)

field.all:
after.field:
    vek.mesg$("after.field")

choice.update.db:
on.choice:
    vek.mesg$("update.db")
    execute(end.program)

choice.end.program:
before.choice:
    vek.mesg$("ending with " & str$(count))

functions:

function long twice(long value)
{
    return(value * 2)
}
)";

/// The form: a text, a number and a date of 10 columns each.
constexpr std::string_view kForm = R"(kind 2
rows 6
columns 40
position 0 2 3
description "Form 1" "2026-01-02" "7.3" byte 1 byte 0 byte 1 byte 1 byte 1 byte 5 byte 2 byte 3 byte 6 byte 4 byte 5 byte 0
screen 1 0 0 "Input:"
field 1 8 10 "name" short 0 "" "" raw "s  " byte 1 "" "" "" "" "" "" "" "" short 0 byte 0 short 10 byte 0 byte 0 "" "" byte 0 byte 0 byte 0 "" byte 1 byte 1 byte 7 byte 1
field 2 8 10 "count" short 0 "" "" raw "l  " byte 1 "" "" "" "" "" "" "" "" short 0 byte 0 short 5 byte 0 byte 0 "" "" byte 0 byte 0 byte 0 "" byte 1 byte 1 byte 7 byte 1
field 3 8 10 "day" short 0 "" "" raw "t  " byte 1 "" "" "" "" "" "" "" "" short 0 byte 0 short 6 byte 0 byte 0 "" "" byte 0 byte 0 byte 0 "" byte 1 byte 1 byte 7 byte 1
)";

/// Starts the standard program ./w as the session tdsls4100, on the form tdsls4101.
constexpr std::string_view kSessionStarter = R"(table tttadv999

function main()
{
	db.create.table(tttadv999)
	ttadv999.keyr = sprintf$("%-8sprog%-13s   01", "std", "tdsls4100")
	ttadv999.desc = "0./w|14|||||xxtdsls4101     00|||"
	db.insert(tttadv999)
	commit.transaction()
	wait.and.activate("tdsls4100")
}
)";

/// The user types a name, a count that is refused and then one that is taken, and a date; after the last field, the
/// choice update.db, whose section asks for end.program.
constexpr std::string_view kUser = R"(start -install ./program
hello
init DsNserverType=2
expect CreateProcess process=3 DsNname="tdsls4100"
log "before.program"
log "init.form"
log "before.input name"
event keyPress 2 12 0x41 0
event keyPress 2 12 0x6E 0
event keyPress 2 12 13 0
log "name [An]"
log "after.field"
event keyPress 2 12 0x35 0
event keyPress 2 12 0x30 0
event keyPress 2 12 0x30 0
event keyPress 2 12 13 0
log "At most 100, not 500"
event keyPress 2 12 127 0
event keyPress 2 12 127 0
event keyPress 2 12 127 0
event keyPress 2 12 0x34 0
event keyPress 2 12 0x32 0
event keyPress 2 12 13 0
DAY
expect ChangeCWindow process=3 object=12 DsNtype=9 DsNrow=0 DsNcolumn=0
TYPED
log "update.db"
log "ending with 42"
log "after.form"
log "after.program 84"
expect CloseServer
exit 0
)";

/// Sections that show a field, skip one, and refuse a choice.
constexpr std::string_view kSkippingScript = R"(declaration:
    extern string name(10)
    extern long count, day

field.name:
after.input:
    count = 7
    display("count")
    to.field("day")

field.day:
after.input:
    vek.mesg$("day after " & strip$(name) & " " & str$(count))

choice.update.db:
before.choice:
    vek.mesg$("refused")
    choice.again()
after.choice:
    vek.mesg$("never")

choice.end.program:
after.choice:
    vek.mesg$("end")
)";

/// The user types a name and a date, and the choice update.db, then end.program by its code.
constexpr std::string_view kSkippingUser = R"(start -install ./program
hello
init DsNserverType=2
expect CreateProcess process=3 DsNname="tdsls4100"
NAME
expect PrintPrimitive process=3 object=12 DsNdata="7    "
DAY
log "day after Bo 7"
expect ChangeCWindow process=3 object=12 DsNtype=9 DsNrow=0 DsNcolumn=0
REFUSED
log "refused"
expect ChangeCWindow process=3 object=12 DsNtype=9 DsNrow=0 DsNcolumn=0
END
log "end"
nolog "never"
expect CloseServer
exit 0
)";

// Takes a script the whole way: generated, compiled, started as a session on a form and driven by
// scripted keys. The fixed names must agree with the constants above: the program is w because
// kSessionStarter names ./w, and the starter is installed as program because both users start
// ./program.
class StandardProgram : public Pomvic {
protected:
    /// Generates and compiles the script as the program of the session tdsls4100 on its form, and runs it against
    /// the user, in whose commands each upper-case word on a line of its own stands for the keys that `keys` gives.
    ProgramResult run(std::string_view script, std::string user,
                      const std::vector<std::pair<std::string, std::string>>& keys) {
        // The checks in this method are EXPECT and not ASSERT, because ASSERT leaves by a plain
        // return, which a method with a result cannot do. After a failed step the later ones
        // therefore still run, and the first failure reported is the one to look at.
        const ProgramResult generated = generate(script);
        EXPECT_EQ(generated.status, 0) << generated.errors;
        const ProgramResult compiled = compile(environment, "w", environment.read("prog.g"));
        EXPECT_EQ(compiled.status, 0) << compiled.errors;
        // These domains must be there for the table below, whose fields take their types from them
        // by name: ttkey is a string of 30 and ttdata one of 80.
        write_dictionary_file(environment, "dtt.pd",
                              "D\n:NAME ttcount\n:TYPE l\nD\n:NAME ttdata\n:TYPE s\n:CLEN 80\nD\n:NAME ttkey\n:TYPE s\n"
                              ":CLEN 30\n");
        // The key that kSessionStarter builds fills ttkey exactly: 8 for the padded "std", 4 for
        // "prog", 13 for the padded session, 3 blanks and 2 digits make 30. A change to either
        // side has to keep the two in step.
        write_dictionary_file(environment, "dttadv999",
                              "F\n:NAME ttadv999.keyr\n:DOMA ttkey\nF\n:NAME ttadv999.desc\n:DOMA ttdata\nF\n:NAME "
                              "ttadv999.Refcntd\n:DOMA ttcount\nF\n:NAME ttadv999.Refcntu\n:DOMA ttcount\nI\n:INDX 1\n"
                              ":ACTV 1\n:DUPL 0\n:KEYF ttadv999.keyr\n");
        // The result holds either the bytes of the form or another alternative. The expectation
        // records a failure without stopping, so get_if is what keeps the write from touching a
        // result without bytes.
        auto form = formgen_write(kForm);
        EXPECT_TRUE(std::holds_alternative<std::string>(form));
        if (const auto* bytes = std::get_if<std::string>(&form))
            environment.write("application/ftdsls2/fsls41012", *bytes);
        install_program(environment, "program", kSessionStarter);
        // The user's text is a copy, edited in place. Each word is looked for with its line end
        // and replaced at its first occurrence, so a word used twice would need two entries in
        // keys. A word that is not in the text makes replace throw std::out_of_range.
        for (const auto& [word, typed] : keys) {
            std::string events;
            // One key press for each character, given by its decimal code: "Bo\r" becomes the
            // three lines with 66, 111 and 13. The carriage return ends the input of a field or a
            // choice, so the callers put it into the typed text.
            for (const char c : typed) events += formatted("event keyPress 2 12 %d 0\n", c);
            user.replace(user.find(word + "\n"), word.size() + 1, events);
        }
        // The result handed back is that of the played user, not of the generator or the compiler,
        // whose failures are recorded above.
        return run_dspeer(environment, user);
    }
};

// The count 500 is above 100, so check.input refuses it and asks again; three deletions clear it
// and 42 is accepted. After.input doubles that to 84, which after.program reports at the very end.
// The choice update.db reaches end.program through execute, so its before.choice section logs 42
// before the form closes.
TEST_F(StandardProgram, RunsItsFormFieldAndChoiceSections) {
    const ProgramResult run =
        this->run(kFormScript, std::string(kUser), {{"DAY", "010226\r"}, {"TYPED", "update.db\r"}});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}

// The section of name sets count to 7, shows it and jumps to day, so count is never typed; the
// display is expected as "7" and four blanks. Later choice.again in before.choice keeps
// after.choice from running, which the user's nolog line checks, and the choice is asked for once
// more.
TEST_F(StandardProgram, SectionsShowAFieldSkipOneAndRefuseAChoice) {
    const ProgramResult run =
        this->run(kSkippingScript, std::string(kSkippingUser),
                  {{"NAME", "Bo\r"}, {"DAY", "010226\r"}, {"REFUSED", "update.db\r"}, {"END", "35\r"}});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}

TEST_F(Pomvic, TheCompilerNamesTheScriptLineOfAFault) {
    ASSERT_EQ(generate("before.program:\n    long a\n\n    a = nosuch.function()\n", {"-l", "-o", "out.g"}).status, 0);
    const std::string source = environment.read("out.g");
    EXPECT_THAT(source, HasSubstr("\n# 12 \"out.g\"\n}\n"));
    const ProgramResult compiled = compile(environment, "out", source);
    EXPECT_EQ(compiled.status, 1);
    // The line is that of the script although the compiler was given out.g: the directive before
    // the body carries it over.
    EXPECT_THAT(compiled.errors, HasSubstr("prog.s(   4): Error: Unresolved reference to function 'nosuch.function'"));
}

TEST_F(Pomvic, MessagesGoIntoTheXmlDocument) {
    const ProgramResult result =
        generate("x\nchoice.add.set:\nafter.choice:\n  to.form(1)\n  to.field(2)\n", {"-qx", "errors.xml"});
    EXPECT_EQ(result.status, 1);
    const std::string xml = environment.read("errors.xml");
    // Quotes around names are written as entities in the document, unlike in the plain messages.
    EXPECT_THAT(xml, HasSubstr("line=\"1\">Token &apos;x&apos; not allowed outside a section</error>"));
    EXPECT_THAT(xml, HasSubstr("line=\"5\"\n\t\tlevel=\"1\">4GL-FUNCTION &apos;to.field&apos; not allowed in section "
                               "&apos;after.choice&apos;</warning>"));
    EXPECT_THAT(xml, HasSubstr("numberOfWarnings=\"1\"\n\t\tnumberOfErrors=\"1\""));
    EXPECT_THAT(xml, testing::Not(HasSubstr("to.form")));
    // With -w the same kind of to.field warning is not printed, and the status stays 0.
    const ProgramResult quiet = generate("choice.add.set:\nafter.choice:\n  to.field(2)\n", {"-w", "-o", "q.g"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errors, "");
}

TEST_F(Pomvic, FaultsAreReportedAtTheirScriptLines) {
    // Each script comes with the complete text it must produce, so a second message would fail the
    // case as well. Form numbers are compared by value: form.01 is the same section as form.1.
    const std::pair<std::string_view, std::string> cases[] = {
        {"x = 1\nbefore.program:\n", "prog.s(   1): ERROR: Token 'x' not allowed outside a section\n"},
        {"field.a:\n  y\nbefore.input:\n", "prog.s(   2): ERROR: Token 'y' not expected in main_section 'field.a'\n"},
        {"before.program:\n\nbefore.program:\n", "prog.s(   3): ERROR: Section 'before.program' already defined\n"},
        {"form.1:\nform.01:\n", "prog.s(   2): ERROR: Section 'form.01' already defined\n"},
        // The context defined again does not replace the one in force.
        {"form.1:\nfield.x:\nform.1:\nbefore.input:\n", "prog.s(   3): ERROR: Section 'form.1' already defined\n"},
        {"main.table.io:\nfield.x:\nmain.table.io:\nbefore.input:\n",
         "prog.s(   3): ERROR: Section 'main.table.io' already defined\n"},
        {"form.51:\n", "prog.s(   1): ERROR: Label '51' not expected within a section\n"},
        {"choice.update.db:\nbefore.input:\n", "prog.s(   2): ERROR: Section 'before.input' not expected\n"},
        {"nosuch.label:\n", "prog.s(   1): ERROR: Label 'nosuch.label' not expected within a section\n"},
        {"choice.update.db:\nafter.choice:\n  execute(x)\n",
         "prog.s(   3): Warning: 4GL-FUNCTION 'execute' not allowed in section 'after.choice'\n"},
    };
    for (const auto& [script, message] : cases) {
        // The program of an earlier case would make the existence check below meaningless, so it
        // goes first. Removing a file that is not there is no failure.
        std::filesystem::remove(environment.path("prog.g"));
        const ProgramResult result = generate(script);
        EXPECT_EQ(result.errors, message) << script;
        // The message itself tells what to expect: a warning leaves status 0 and a written
        // program, an error gives status 1 and no program.
        const bool warning = message.find("Warning") != std::string::npos;
        EXPECT_EQ(result.status, warning ? 0 : 1) << script;
        EXPECT_EQ(std::filesystem::exists(environment.path("prog.g")), warning) << script;
    }
    // Labels that are no labels, choices that are not standard, and what follows "functions" are no faults.
    const ProgramResult quiet = generate(
        "before.program:\n  x y:\n  default:\n  a:b\nchoice.mine:\nchoice.mine:\n  | just a comment\n"
        "field.q:\n  \"a string\"\n  | a comment\nchoice.add.set:\nafter.choice:\n  execute(1)\n"
        "functions:\nbefore.program:\n");
    EXPECT_EQ(quiet.status, 0) << quiet.errors;
    EXPECT_EQ(quiet.errors, "");

    std::string many;
    // Each line is a fault of its own, so 61 lines make 61 errors. The last is still reported in
    // full, and then the generator gives up.
    for (int i = 0; i < 61; ++i) many += "x\n";
    const ProgramResult too_many = generate(many + "before.program:\n");
    EXPECT_EQ(too_many.status, 1);
    // The check is on the end of the text: nothing may follow the notice of giving up.
    EXPECT_THAT(too_many.errors, testing::EndsWith("prog.s(  61): ERROR: Token 'x' not allowed outside a section\n"
                                                   "Too many errors "));
}

TEST_F(Pomvic, ADeclarationAloneStandsBetweenTheOpeningAndTheClosing) {
    ASSERT_EQ(generate("declaration:\n    long x\n", {"-o", "out.g"}).status, 0);
    EXPECT_EQ(environment.read("out.g"),
              "#include <zuv_interface>\n\n# 1 \"./prog.s\"\n\n    long x\n\n# - 8 \"out.g\"\n"
              "\n\nfunction extern long library_has_maintable()\n{\n\treturn( 0 )\n}\n"
              "\n\nfunction extern long g_check_input_funcs(long count, ref string fld())\n{\n\ton case count\n"
              "\tdefault:\n\t\treturn( 1 )\n\tendcase\n\treturn( 1 )\n}\n\n#include <zuv_scriptend>\n");
}

TEST_F(Pomvic, FourGlFunctionsAreJudgedBySection) {
    const ProgramResult result = generate(
        "before.program:\n"
        "  display(1)\n"
        "  to.key(1)\n"
        "after.program:\n"
        "  display(1)\n"
        "choice.mine:\n"
        "before.choice:\n"
        "  set.fields.default()\n"
        "  check.all.input()\n"
        "form.1:\n"
        "before.form:\n"
        "  set.fields.default()\n"
        "  marked()\n"
        "field.f:\n"
        "before.input:\n"
        "  make.current()\n"
        "  before.update.check()\n"
        "check.input:\n"
        "  before.update.check()\n"
        "  activate.search()\n"
        "after.input:\n"
        "  make.current()\n"
        "  in.ret()\n"
        "before.zoom:\n"
        "  input.again()\n"
        "zoom.from.z:\n"
        "on.exit:\n"
        "  marked()\n"
        "  to.key()\n"
        "main.table.io:\n"
        "read.view:\n"
        "  skip.io()\n"
        "before.read:\n"
        "  skip.io()\n"
        "group.1:\n"
        "after.group:\n"
        "  check.all.input()\n"
        "  execute(1)\n",
        {"-o", "out.g"});
    // Misplaced functions give warnings only, so the program is still generated.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors,
              "prog.s(   2): Warning: 4GL-FUNCTION 'display' not allowed in section 'before.program'\n"
              "prog.s(   8): Warning: 4GL-FUNCTION 'set.fields.default' not allowed in section 'before.choice'\n"
              "prog.s(  16): Warning: 4GL-FUNCTION 'make.current' not allowed in section 'before.input'\n"
              "prog.s(  17): Warning: 4GL-FUNCTION 'before.update.check' not allowed in section 'before.input'\n"
              "prog.s(  29): Warning: 4GL-FUNCTION 'to.key' not allowed in section 'on.exit'\n"
              "prog.s(  34): Warning: 4GL-FUNCTION 'skip.io' not allowed in section 'before.read'\n"
              "prog.s(  37): Warning: 4GL-FUNCTION 'check.all.input' not allowed in section 'after.group'\n");
}

TEST_F(Pomvic, TheOutputNeverOverwritesTheScript) {
    // The output is spelled prog.s and the script ./prog.s, so comparing the two names as text
    // would not find them equal. The script must also be unchanged afterwards, not merely the run
    // refused.
    const ProgramResult same = generate(kScript, {"-o", "prog.s"});
    EXPECT_EQ(same.status, 1);
    EXPECT_THAT(same.errors, HasSubstr("Output file 'prog.s' would overwrite script './prog.s'\n"));
    EXPECT_EQ(environment.read("prog.s"), kScript);

    const ProgramResult plain = generate(kScript, {"-cm", "-o", "out.g"});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    const std::string source = environment.read("out.g");
    // The function ahead of g_check_input_funcs ends with 1 here, where the run without these
    // letters in the test of the lone declaration has 0.
    EXPECT_THAT(source, HasSubstr("\treturn( 1 )\n}\n\n\nfunction extern long g_check_input_funcs"));
    // Each call of take_field takes one line off the front of rest, which ends the loop once
    // nothing is left. With the letter c the line directives are gone, so in this script's program
    // a line that starts with # must be an include.
    for (std::string_view rest = source; !rest.empty();) {
        const std::string_view line = take_field(rest, '\n');
        if (line.starts_with('#')) {
            EXPECT_TRUE(line.starts_with("#include <zuv_")) << line;
        }
    }
    // Letters alone are not enough: without a script the run ends with the usage text and status
    // 1.
    const ProgramResult usage = environment.run("pomvic", {"-c"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_THAT(usage.errors, HasSubstr("\nUsage: pomvic [-c] [-l] [-m] [-w] [-z] -s script"));
    // A second -o is reported but is no error.
    const ProgramResult twice = generate(kScript, {"-o", "a.g", "-o", "b.g"});
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(twice.errors, "o option already defined\n");
}

TEST_F(Pomvic, SectionsAreNamedByTheirContexts) {
    const ProgramResult result = generate(
        "field.all:\n  before.input:\n    x = 1\nzoom.from.all:\non.entry:\n"
        "field.a:\nbefore.input:\nfield.b:\nafter.input:\nfield.c:\ncheck.input:\n"
        "| The total line.\non.display.total.line:\n    y = 2\n"
        "type.1:\n    execute(1)\n"
        "functions:\nbefore.program:\n",
        {"-c", "-o", "out.g"});
    EXPECT_EQ(result.errors, "prog.s(  16): Warning: 4GL-FUNCTION 'execute' not allowed in section 'type.1'\n");
    ASSERT_EQ(result.status, 0);
    const std::string source = environment.read("out.g");
    // The context goes behind the section's name, here field.all giving before.input.all. The
    // empty line after the brace is the place of the header; with -c no directive stands before
    // it.
    EXPECT_THAT(source, HasSubstr("function extern before.input.all()\n{\n\n    x = 1\n\n}\n"));
    EXPECT_THAT(source, HasSubstr("function extern on.entry.zoom.from.all()\n"));
    // The comment block stands before the function head, and the prefix stops old compilers.
    EXPECT_THAT(source, HasSubstr("}\n\n| The total line.\nfunction extern on.display.total.line()\n{\n"
                                  "#if HALDEN_TIV_LEVEL < 1075 \n#pragma fatal section on.display.total.line not "
                                  "supported with TIV lower than 1075\n#endif\n\n    y = 2\n"));
    // The body of type.1 is judged, as the warning above shows, yet it does not reach the output.
    EXPECT_THAT(source, testing::Not(HasSubstr("execute(1)")));
    // Only the third field has a check.input section: it is the first case.
    EXPECT_THAT(source, HasSubstr("\ton case count\n\tcase 1:\n\t\tfld = \"c\"\n\t\treturn( 0 )\n\tdefault:"));
    // What follows functions: is copied as it stands, so before.program: remains a line of text
    // and becomes no function.
    EXPECT_THAT(source, HasSubstr("\nbefore.program:\n\n\n\nfunction extern long library_has_maintable()"));
}

TEST_F(Pomvic, TheCommandLineIsReadLetterByLetter) {
    // These runs call the generator directly, because generate would put its own -s in front of
    // the arguments under test.
    environment.write("prog.s", kScript);
    environment.write("dir/bad.s", "x\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // A value may be attached to its letter: -settings is -s with the script name ettings. Options
    // starting with q take a second letter. The messages are matched as parts of the output, so a
    // case may give just the beginning of the usage text.
    const Case cases[] = {
        {{"-settings"}, 1, "Can't open script 'ettings'\n"},
        {{"-s./prog.s", "-x"}, 1, "pomvic: illegal option x\n\nUsage: pomvic"},
        {{"-s./prog.s", "-qz", "f"}, 1, "pomvic: illegal option '-qz'\n\nUsage: pomvic"},
        {{"-s", "./prog.s", "-qo", "/nonexistent/out"},
         1,
         "Cannot redirect output: '/nonexistent/out' open failed errno 2\n"},
        {{"-s", "./dir/bad.s"}, 1, "bad.s(   1): ERROR: Token 'x' not allowed outside a section\n"},
        {{"-s./prog.s", "-qx", "/nonexistent/errors.xml"},
         1,
         "Cannot open XML output file /nonexistent/errors.xml (errno=2)\n"},
        {{"-s", "./nosuch.s"}, 1, "./nosuch.s: No such file or directory\nCan't open script './nosuch.s'\n"},
        // A stray argument ends the options; the run goes on with those seen before it.
        {{"-s./prog.s", "stray", "-o", "other.g"}, 0, "pomvic: illegal argument 'stray'\n"},
    };
    for (const Case& item : cases) {
        const ProgramResult result = environment.run("pomvic", item.arguments);
        EXPECT_EQ(result.status, item.status) << item.message;
        EXPECT_THAT(result.errors, HasSubstr(item.message));
    }
    // The -o after the stray argument was not read, so the program went to the default name and
    // other.g must not exist.
    EXPECT_TRUE(std::filesystem::exists(environment.path("prog.g")));
    EXPECT_FALSE(std::filesystem::exists(environment.path("other.g")));

    // Standard error goes where -qe says, the messages with it.
    const ProgramResult redirected = environment.run("pomvic", {"-qe", "err.txt", "-s", "./dir/bad.s"});
    EXPECT_EQ(redirected.status, 1);
    // Both sides are checked: nothing is left on the original standard error, and the file holds
    // the message and no more.
    EXPECT_EQ(redirected.errors, "");
    EXPECT_EQ(environment.read("err.txt"), "bad.s(   1): ERROR: Token 'x' not allowed outside a section\n");
}

class PomvicOnAnotherHost : public Pomvic {
protected:
    void SetUp() override {
        // The network has to be isolated before the daemon opens its port. A failed ASSERT in
        // SetUp keeps the test body from running, so no test goes on without its host.
        ASSERT_TRUE(isolate_network());
        world.emplace(environment);
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150}, "A", 7150)) << world->daemon_output();
        // The entry tells how host A is reached, and its port must be the 7150 on which the daemon
        // was started. The password is written in its encoded form.
        environment.write("lib/user/r/rtarv",
                          formatted("%s TARV:7150!%s remote %s no no\n", LoginWorld::kHostA, environment.root().c_str(),
                                    user_pwd_encode_plain("secret").value().c_str()));
        // The program is to be written beside the script, so the directory needs write access for
        // the account of host A. The mode is set by a separate chmod, which the umask does not
        // reduce.
        ASSERT_TRUE(platform::make_directories(environment.path("dir")));
        ::chmod(environment.path("dir").c_str(), 0770);
    }

    // Optional, so that it can be built in SetUp after the network is isolated and not with the
    // fixture. As a member of the derived class it is destroyed before the environment it was
    // built from.
    std::optional<LoginWorld> world;
};

TEST_F(PomvicOnAnotherHost, AScriptNamedWithAHostIsReadAndGeneratedThere) {
    // A host name, an exclamation mark and the path make up the far name. The directory is the
    // environment's own, so the test can write and read the same files directly.
    const std::string far = std::string(LoginWorld::kHostA) + "!" + environment.path("dir/");
    environment.write("dir/prog.s", kScript);
    const ProgramResult result = environment.run("pomvic", {"-s", far + "prog.s"});
    ASSERT_EQ(result.status, 0) << result.errors << world->daemon_output();
    EXPECT_EQ(result.errors, "");
    // The account of host A wrote the program beside its script.
    struct stat written;
    ASSERT_EQ(::stat(environment.path("dir/prog.g").c_str(), &written), 0);
    // The owner of the file shows who wrote it: a program written by the test's own process would
    // belong to that process's user.
    EXPECT_EQ(written.st_uid, world->accounts().front().user_id);
    const std::string source = environment.read("dir/prog.g");
    // The directive keeps the script's name in full, with its host, although messages shorten it
    // to the base name.
    EXPECT_THAT(source, HasSubstr("function extern before.input.amount()\n{\n# 14 \"" + far + "prog.s\"\n"));
    const ProgramResult compiled = compile(environment, "prog", source);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;

    // Its faults name the script by its base name; an output that is the script is refused.
    environment.write("dir/bad.s", "x\n");
    const ProgramResult bad = environment.run("pomvic", {"-s", far + "bad.s"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.errors, HasSubstr("bad.s(   1): ERROR: Token 'x' not allowed outside a section\n"));
    // Script and output are both named with the host here, and the refusal must hold there too,
    // with the script left as it was.
    const ProgramResult same = environment.run("pomvic", {"-s", far + "prog.s", "-o", far + "prog.s"});
    EXPECT_EQ(same.status, 1);
    EXPECT_THAT(same.errors, HasSubstr("would overwrite script"));
    EXPECT_EQ(environment.read("dir/prog.s"), kScript);
}

}  // namespace
}  // namespace tarv::test
