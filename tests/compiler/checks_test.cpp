/*
 * Compiles short programs, most of them faulty, and compares each line of messages with an
 * expected piece of text. Tests usually hand a table of cases to expect_messages, directly or
 * through expect_in_main and expect_before_main, which put the fragment into a larger program.
 * That helper also demands an object exactly when no error was reported. Tests that need a
 * listing, another object format or a dictionary table of their own compile directly.
 */
#include <gmock/gmock.h>

#include "compiler/compile_fixture.h"
#include "env/time/dates.h"
#include "util/calendar.h"

namespace tarv::compiler {
namespace {

// An empty messages list means that the source must compile without any message beyond the
// suppressed levels.
struct Case {
    std::string source;
    std::vector<std::string> messages;  // a part of each, in order
};

std::string repeated(std::string_view text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// The preamble of expect_in_main declares far more names than a case uses; without this mask the
// notes on unused names would mix with the messages under test.
constexpr LevelMask kUnusedNames = level_bit(1) | level_bit(2);

// The parts are joined without a newline, so line numbers count from the start of before, and an
// after that needs its own line begins with one.
void expect_messages(const std::vector<Case>& cases, const std::string& before = "", const std::string& after = "",
                     LevelMask suppressed = kUnusedNames) {
    const DictionaryEnvironment environment;
    for (const Case& expected : cases) {
        const Compiled compiled(
            before + expected.source + after,
            {.output = CompileOptions::Output::kObject, .suppress_mask = suppressed, .give_mask = ~suppressed});
        // The lines must agree in number and order, so a surplus message fails a case like a
        // missing one. A piece may omit position and severity, which are then not checked.
        std::vector<testing::Matcher<std::string>> matchers;
        for (const std::string& message : expected.messages) matchers.push_back(testing::HasSubstr(message));
        const std::vector<std::string_view> lines = split_lines(compiled.messages);
        EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.end()), testing::ElementsAreArray(matchers))
            << expected.source;
        // The search minds case: "Fatal Error" and "Error SQL" must leave no object, while
        // "Warning" and "Future error" must still give one. So x = b + 1, with its future error,
        // yields an object.
        EXPECT_EQ(compiled.output.empty(), compiled.messages.find("Error") != std::string::npos) << expected.source;
    }
}

void expect_in_main(const std::vector<Case>& cases) {
    expect_messages(cases,
                    "long x, y, a(5), c(6) double r string s(9), t(9) fixed, u(9, 2) boolean b extern long out "
                    "domain tckind k domain tcdays d table ttctst001 "
                    "function long f(long p, [double q]) { return(1) } function g(ref string p(), ...) {} "
                    "function h(ref long p) {} function main() {",
                    "\n}");
}

// The fragment opens the program here. An empty main follows, since a program without one gets a
// message about it.
void expect_before_main(const std::vector<Case>& cases) {
    expect_messages(cases, "", "\nfunction main() {}");
}

TEST(Checks, ASyntaxErrorCostsTheRestOfItsLine) {
    expect_in_main({
        {"x = = 1 )\ny = 2\nb = x = y = 1", {"x(   1): Error: '=' not expected.", "x(   3): Error: '=' not expected."}},
        {"call f()", {"'call' not expected."}},
        {"if b then while b",
         {"'}' not expected.", "Missing ''ENDWHILE' on 'WHILE'' at line 1.", "Missing ''ENDIF' on 'IF'' at line 1.",
          "END-OF-PROGRAM at illegal level."}},
        {"x = " + std::string(500, '('), {"'(' not expected."}},
        {"function inner()", {"Fatal Error: FUNCTION within function 'main' not expected."}},
        {"x = 1 @", {"Illegal char", "'ILLEGAL CHAR' not expected."}},
        {"\n# 70 \"other\"\n#context_on \"here\"\nz = 1", {"other(  71): Error: 'z' not declared (context: here)"}},
    });
    expect_before_main({
        {"x = 1\nfunction f(long)", {"'x' not expected.", "')' not expected."}},
        // A call outside every function ends the parse, and so leaves main undefined.
        {"function long f()\nlong n(f())",
         {"x(   2): Error: Incorrect function definition.", "function 'main'", "function 'f'"}},
    });
}

TEST(Checks, OperandsMustFitTheirOperator) {
    expect_in_main({
        {"x = 1 / 2  r = 1.0 / 2", {"A long divided by a long also gives a long."}},
        {"x = 7 \\ 0", {"Fatal Error: Division by zero."}},
        {"x = 7 / 0", {"A long divided by a long also gives a long.", "Fatal Error: Division by zero."}},
        {"s = \"a\" &\n1", {"x(   1): Error: Illegal type combination: 'string & long'"}},
        {"x = b + 1", {"Future error: No arithmetic allowed on booleans"}},
        {"x = a + 1", {"Operations with arrays not allowed."}},
        {"b = r = 1.5  b = r < 1", {"two double types", "a double type with a long type"}},
        {"b = x  r = b", {"Casting numeric to boolean not allowed", "Casting boolean to double not allowed"}},
        {"\n#pragma strict_boolean\nr = b", {"Error: Casting boolean to numeric not allowed"}},
        {"if x then endif", {"Casting numeric to boolean expression not allowed"}},
        {"if s then endif", {"Array name not allowed.", "Boolean expression expected."}},
        {"if k then endif", {"Enumerate can't be used as boolean."}},
        {"b = s or b", {"String can't be used as boolean.", "'string or boolean expression'"}},
        {"x = b ? s : 1", {"'string : long'", "Dimensions in '?:' differs: 1:0.", "'long = string'", "0:1"}},
        {"b = b ? x = y : false  x = btol(x = y)", {}},
        {"k = tckind.public  d = empty  x = etol(k)  k = ltoe(x)  if tcdays.mon in d + d then endif", {"Casting"}},
        {"k = tcdays.mon", {"Illegal domain combination: 'tckind = tcdays'"}},
        {"d = d \\ d", {"Badd operation '\\' on set"}},
        {"x = etol(x)  x = btol(x)  x = a(s)",
         {"Enumerate/Bitset expression", "Boolean expected.", "Numeric expression"}},
        {"x = a(1, 2)  x = a(1; 2)", {"Illegal number of subscripts for 'a'.", "';' only allowed in strings."}},
        {"a = c", {"Arrays have different subscripts in 'a = c'"}},
        {"s = u", {"Dimensions in array assignment differs: 0:1"}},
        {"base s at x", {"'s' is not BASED.", "Base at numeric variables", "Unequal types in base statement."}},
    });
}

// The same cast is a warning of another number, or another text, by where it stands; an error under the pragma and
// nothing at all in the 6.1 format.
TEST(Checks, BooleanCastsDependOnThePlace) {
    // The double r is a warning to the left of OR and a future error to its right, with "numeric"
    // in the first text and "double" in the second. A comparison inside ?: is called a boolean
    // expression. The pieces include the severity because that is part of what changes.
    expect_in_main({
        {"if r or b then endif  if b or r then endif  if not x then endif",
         {"Warning: Casting numeric to boolean not allowed", "Future error: Casting double to boolean not allowed",
          "Warning: Casting numeric to boolean not allowed"}},
        {"x = b ? x = y : r  r = b ? r : x = y",
         {"Future error: Casting double to boolean expression not allowed",
          "Warning: Casting boolean to numeric not allowed",
          "Future error: Casting boolean expression to double not allowed"}},
        {"x = b ? x = y : x  x = b ? x : x = y",
         {"Warning: Casting numeric to boolean expression not allowed",
          "Warning: Casting boolean to numeric not allowed",
          "Warning: Casting boolean expression to numeric not allowed"}},
        {"\n#pragma strict_boolean\nr = b ? x = y : r  b = r  x = r ? 1 : 2",
         {"Error: Casting numeric to boolean expression not allowed", "Error: Casting boolean to numeric not allowed",
          "Error: Casting numeric to boolean not allowed", "Error: Casting numeric to boolean not allowed"}},
    });
    const DictionaryEnvironment environment;
    // This compiles directly, as expect_messages offers no way to choose the format.
    const Compiled compiled("function main() { long x double r\nif x then endif  if r or x then endif  r = x = 1\n}",
                            {.output = CompileOptions::Output::kObject, .format = object::Release::k61});
    EXPECT_EQ(compiled.messages, "");
    EXPECT_NE(compiled.output, "");
}

// The date and the time are the local ones, in the environment's time zone, with two digits for each part but the
// year.
TEST(Checks, CircumstancesAreConstants) {
    // Comes first, because al_today and the compiler must both see its time zone.
    const DictionaryEnvironment environment;
    const std::string today = al_format_date(al_today(), "YYYYMMDD");
    const Compiled compiled("function main() { string s(20)\ns = __date__ & __time__ & __function__\n}",
                            {.output = CompileOptions::Output::kListing});
    // The quotes on both sides show that each name is a constant of its own and that & does not
    // join them during compilation.
    EXPECT_THAT(compiled.output, testing::HasSubstr(std::string("\"") + today + "\""));
    EXPECT_THAT(compiled.output, testing::ContainsRegex("\"[0-2][0-9][0-5][0-9][0-6][0-9]\""));
    EXPECT_THAT(compiled.output, testing::HasSubstr("\"main\""));
}

TEST(Checks, CallsMustFitThePrototype) {
    // f, g and h come from the preamble of expect_in_main. The bracketed q of f is optional, hence
    // "1 or 2"; the dots of g set no upper limit, hence "At least 1"; h(x, y) is reported twice,
    // for the surplus argument and for the count. A ref parameter needs a variable, so x + 1 and a
    // literal are refused.
    expect_in_main({
        {"x = f()  g()  h(x, y)",
         {"1 or 2 arguments expected for function 'f'", "At least 1 arguments", "Illegal argument 2", "1 arguments"}},
        {"f(1)  text.len(s & t)", {"Return value of function 'f' ignored."}},
        {"x = h(x)", {"Function 'h' returns no value."}},
        {"x = f(1, 2)", {"Argument 2 for function 'f' has illegal type.", "'long  should be:  double'"}},
        {"h(x + 1)  g(\"text\")", {"should be call by reference.", "should be call by reference."}},
        {"h(out)  g(t)", {"External 'out' passed as reference", "'t' remains FIXED in function 'g'"}},
        {"h(a)", {"Argument 1(a) for function 'h' should have 0 dimensions (not 1)."}},
        {"g(push.by.name(s))", {"used to pass argument", "used as call by reference.", "External", "(IGNORED!)"}},
        {"g(s, ...)", {"Function 'main' doesn't have varargs(...)"}},
        {"main()  exit", {"not possible to call function 'main()'", "Old fashioned function call: use 'exit()'."}},
        {"\nlost(1)", {"x(   2): Error: Unresolved reference to function 'lost'."}},
    });
}

TEST(Checks, PrototypesMustBeSound) {
    // With p0 the loop makes 256 parameters, one more than the 255 allowed; the call with repeated
    // arguments reaches 256 in the same way.
    std::string many = "long p0";
    for (int n = 1; n < 256; ++n) many += ", long p" + std::to_string(n);
    // Each source supplies its own main, as some cases turn on whether a function stands before or
    // after its use. The first prototype sets what is expected: f declared with tckind and then
    // tcdays is measured against 'tckind'.
    expect_messages({
        {"function f(long a, [long b, long c]) {} function main() { f() }",
         {"1 upto 3 arguments expected for function 'f'"}},
        {"function static f() {} function main() {}", {"STATIC functions not yet implemented."}},
        {"function [long] f() { return(1) } function main() {}", {"Optional return only used in system header."}},
        {"function f(const string p() whereused 33) {} function main() {}",
         {"Where Used level of 'p' should be <= 32."}},
        {"function f(" + many + ") {} function main() {}", {"Too many arguments for function 'f' (256 > 255)"}},
        {"function domain tckind f() function domain tcdays f() function main() {}",
         {"Inconsistency in type of function 'f'", "Flags: FUNCTION|BITSET  Expected FUNCTION|DECLARED|ENUM.",
          "Inconsistency in domain of function 'f' line x(1)", "Domain 'tcdays'  expected 'tckind'."}},
        {"function f(...) {} function main() { f(" + repeated("1, ", 255) + "1) }",
         {"Max 255 arguments expected for function 'f'."}},
        {"function k(const long p()) {} function main() { k(later()) } function long later() { return(1) }",
         {"It is not possible to use return of function 'later' as reference to an array."}},
        {"function long f() { long a(3) return(a) } function main() { long x x = f() }",
         {"Function 'f' can't return an array."}},
        {"function g(ref string p() fixed) {} function main() { string s(9) g(s) }",
         {"Warning: 's' remains NOT FIXED in function 'g'"}},
        {"function fk(domain tckind p) {} function main() { domain tcdays d fk(d) }",
         {"Argument 1 for function 'fk' has illegal type.", "Illegal domain combination 'tcdays should be: tckind'"}},
        {"function main() { domain tckind k k = later() }\nfunction domain tcdays later() { return(tcdays.mon) }",
         {"x(   1): Error: function 'later' returns an unexpected type:",
          "x(   1): Error: domain tcdays should be: tckind'"}},
    });
    // The variable arguments are passed on as one: the count of the caller's own parameters and one.
    const DictionaryEnvironment environment;
    const Compiled compiled("function f(long a, ...) { g(...) } function g(...) {} function main() { f(1) }",
                            {.output = CompileOptions::Output::kListing});
    // f has one parameter, so 2 is pushed and g is called with one argument. [^\n]* skips the
    // offset that opens the next line.
    EXPECT_THAT(compiled.output, testing::ContainsRegex("PUSHBYTE +2\n[^\n]*F_JSR_P +g +1\n"));
}

TEST(Checks, UsesBeforeThePrototypeAreReportedWhereTheyStand) {
    expect_messages(
        {
            {"if later(1) then endif", {"x(   1): Warning: Casting numeric to boolean not allowed"}},
            {"s = later(1)",
             {"x(   1): Error: function 'later' returns an unexpected type:", "'long  should be:  string'"}},
            {"x = later(s)", {"x(   1): Error: Argument 1 for function 'later' has illegal type.", "'string"}},
            {"x = later(later(1), 2) + 1", {"1 arguments expected", "Illegal argument 2"}},
            {"x = x = 1 ? later(1) : later(2)", {"Use of 2 unprototyped functions together not possible."}},
        },
        "function main() { long x string s(5) ", "\n}\nfunction long later(long p) { return(p) }");
}

TEST(Checks, ControlMustHaveSomewhereToGo) {
    // Case values are folded before they are compared: 3 - 5 and 1 - 3 are both -2, hence a
    // duplicate. An IF whose branches both stop makes the next statement unreachable, and code
    // behind stop() is reported by its label when it has one. The deep case holds 120 blocks open
    // at once, 60 loops and 60 selects.
    expect_in_main({
        {"if b then break endif on case x default: continue endcase", {"Illegal 'BREAK'.", "Illegal 'CONTINUE'."}},
        // ON CASE takes BREAK only: a CONTINUE in it goes to the loop around it.
        {"while b on case x default: continue endcase endwhile  on case x case 1: break endcase", {}},
        {"\n\nwhile b\n",
         {"'}' not expected.", "Missing ''ENDWHILE' on 'WHILE'' at line 3.", "END-OF-PROGRAM at illegal level."}},
        {"\n\ngoto nowhere", {"x(   3): Error: Jump to unknown label 'nowhere'"}},
        {"\n10: stop()\nlost: x = 1\n10:", {"Label '10' already defined."}},
        {"if b then stop() else stop() endif x = 1", {"Statement not reached"}},
        {"stop()\nlost: x = 1", {"Label 'lost' not reached"}},
        {"return  return(1)", {"RETURN not allowed in main.", "RETURN(exp) not allowed in main."}},
        {"for s = 1 to 2 endfor", {"'s' not allowed as loop-variable."}},
        {"on case s case \"a\": case 1: default: default: endcase", {"should have type STRING", "Duplicate default"}},
        {"on case x case 3 - 5: case 1 - 3: endcase",
         {"Duplicate value '-2' in case.", "Fatal Error: Duplicate value"}},
        {"on case k case 1: endcase", {"Illegal case value"}},
        // More blocks may be open than the fifty of old.
        {repeated("while b ", 60) + repeated("select c from t selectdo ", 60) + "break" + repeated(" endselect", 60) +
             repeated(" endwhile", 60),
         {}},
    });
    // Two texts tell the failures apart: "in function" when no RETURN gives a value, and "at end
    // of function" when one does but a path runs past it. The condition true is not evaluated for
    // this.
    expect_before_main({
        {"function long f() {}", {"Missing RETURN(..) in function 'f'"}},
        {"function long f() { if true then return(1) endif }", {"Missing RETURN(..) at end of function 'f'"}},
        {"function long f() { return(\"\") }", {"Function 'f' returns illegal type.", "'string  should be:  long'"}},
        {"function f() { return(1) }", {"Return value for void function 'f' not allowed."}},
        {"function long f() { return }", {"Function 'f' should return a value.", "Missing RETURN(..) in function 'f'"}},
        {"long n\ncommon n", {"Commonvariable 'n' should be based array with specified length."}},
    });
}

TEST(Checks, DeclarationsMustBeSoundAndAgree) {
    expect_before_main({
        {"long x\nstring x(2)", {"x(   2): Error: 'x' already declared at x(1)."}},
        {"long n, a(1, 2, 3, 4, 5), b(0), c(n), d()", {"Max. 4", "Subscript '0'", "Only constants", "Empty subscript"}},
        {"long a fixed, b based", {"'FIXED' only allowed for strings.", "BASED variable should be an array."}},
        {"global long g function f(long pid)",
         {"GLOBAL only expected", "Built in variable 'pid' is already declared."}},
        {"string s(5) based, t(5) common s, t", {"Commonvariable 't' should be based array"}},
        {"function f(long a(2), ref long b(2))", {"Array 'a' should be call by reference.", "Use empty subscript ()"}},
        {"function f(const long p) { p = 1 }", {"Assignment to const 'p' not possible."}},
        {"function long f(long a)\nfunction double f(long b, long c)",
         {"Inconsistency in type of function 'f' line x(1)", "Flags: DOUBLE|FUNCTION  Expected LONG|FUNCTION|DECLARED.",
          "Argument 'b' of function 'f' differs", "Inconsistent number of args"}},
        {"function f() {} function f() {}", {"Function 'f' already declared."}},
        {"function f() { extern long e } function g() { extern boolean e } function h() { extern string e(2) }",
         {"'e' added in external symbol table.", "Future error: External 'e' differs from earlier", "from global"}},
        {"function f() {\ndllusage\nenddllusage\n}", {"Description only possible for 'function extern'."}},
        {"dllusage\none\nenddllusage\ndllusage\ntwo\nenddllusage",
         {"x(   6): Error: Global description already present."}},
        {"function extern f() {\nfunctionusage\none\nendfunctionusage\nfunctionusage\ntwo\nendfunctionusage\n}",
         {"x(   7): Error: Description for function 'f' already present."}},
        {"function g() {\nfunctionusage\ndropped\nendfunctionusage\n}", {}},
    });
    // A suppressed mask of 0 lets the notes on unused names through. The source holds its own main
    // because the label must stand inside it.
    expect_messages({{"long x function f() {} function main() {\nidle: }",
                      {"'x' declared but never used.", "Function 'f' never used.", "Label 'idle' declared but never"}}},
                    "", "", 0);
}

TEST(Checks, NamesComeFromTheDictionary) {
    // A table is declared with one more t than its columns carry: ttctst001 holds tctst001.id.
    // Hence the column tccom001.name asks for table 'ttccom001', while a failure to read ttcnon001
    // names 'tcnon001'.
    expect_in_main({
        {"tctst001.shorts(2) = tctst001.id  s = tctst001.code(2; 3)  k = tctst001.kind  s = rcd.ttctst001", {}},
        {"s = domainof(tctst001.code) & domainof(k) & domainof(x)", {"'x' has no domain."}},
        {"print tccom001.name", {"Table 'ttccom001' not declared for column 'tccom001.name'"}},
        {"print tctst001._index1", {"Use of COMBINED type column 'tctst001._index1' not allowed."}},
        {"print tckind.none", {"'tckind.none' not declared"}},
        {"domain tcnone n", {"Domain 'tcnone' not found in data dictionary.", "Possible missing declaration"}},
        {"table tshort, ttcnon001", {"Illegal Table name 'tshort'", "Can't read dd for table 'tcnon001'."}},
    });
}

// Only report scripts, whose names begin with "r", may name the columns that a customer has added.
TEST(Checks, CustomerDefinedColumnsAreForReportsOnly) {
    const DictionaryEnvironment environment;
    // The counter columns are there because a table without Refcntu is an error in itself, which
    // would break the rows that expect no message.
    test::write_dictionary_file(environment, "dtccdf001",
                                "F\n:NAME tccdf001.id\n:DOMA tclong\nF\n:NAME tccdf001.own\n:DOMA tclong\n:CDF:\n"
                                "F\n:NAME tccdf001.Refcntd\n:DOMA tclong\nF\n:NAME tccdf001.Refcntu\n:DOMA tclong\n"
                                "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF tccdf001.id\n");
    for (const auto& [file, message] : std::initializer_list<std::pair<const char*, const char*>>{
             {"x", "x(   1): Error: Customer-defined field 'tccdf001.own' not allowed"},
             {"report", ""},
             {"/reports/r1", ""},
             {"r/x", "(   1): Error: Customer-defined field 'tccdf001.own' not allowed"},
         }) {
        const Compiled compiled(
            formatted("table ttccdf001\n# 1 \"%s\"\nfunction main() { long n n = tccdf001.own }", file),
            {.output = CompileOptions::Output::kObject});
        // HasSubstr("") would match any message, so an empty text needs an exact comparison.
        if (*message == '\0') {
            EXPECT_EQ(compiled.messages, "") << file;
        } else {
            EXPECT_THAT(compiled.messages, testing::HasSubstr(message)) << file;
        }
    }
}

// A value of a bitset domain is its mask; an external declared again must agree with the first.
TEST(Checks, DictionaryValuesAndExternalsKeepTheirMeaning) {
    const DictionaryEnvironment environment;
    const Compiled bits("domain tcdays d function main() {\nd = tcdays.mon + tcdays.tue + tcdays.wed\n}",
                        {.output = CompileOptions::Output::kListing});
    // mon, tue and wed are the masks 1, 2 and 4. The first two are combined before the third is
    // pushed, so the sum is computed from left to right at run time.
    EXPECT_THAT(bits.output, testing::ContainsRegex("PUSHBYTE +1\n[^\n]*PUSHBYTE +2\n[^\n]*bit.or[^\n]*\n[^\n]*"
                                                    "PUSHBYTE +4\n"));
    const std::string externs = "function f() { extern long e e = 1 }\nfunction main() { extern boolean e f() }";
    expect_messages({
        {externs, {"added in external symbol table.", "x(   2): Future error: External 'e' differs from earlier"}},
        {"#pragma strict_boolean\n" + externs,
         {"added in external symbol table.", "x(   3): Error: External 'e' differs from earlier declaration at x(2)."}},
    });
}

/// A table of so many long columns and the two counters, keyed by its first column.
std::string wide_table(std::string_view name, int columns) {
    std::string text;
    // The name goes to %s through data(), so the view must end in a NUL, as the literals passed
    // below do.
    for (int column = 1; column <= columns; ++column)
        text += formatted("F\n:NAME %s.c%d\n:DOMA tclong\n", name.data(), column);
    for (const char* counter : {"Refcntd", "Refcntu"})
        text += formatted("F\n:NAME %s.%s\n:DOMA tclong\n", name.data(), counter);
    return text + formatted("I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF %s.c1\n", name.data());
}

// What a driver would refuse at the first use of the table is refused before the program runs.
TEST(Checks, TablesThatTheDriversRefuseAreErrors) {
    // With false, ttctst001 is refused for want of Refcntu; in the default environment of other
    // tests it compiles without a message.
    const DictionaryEnvironment environment(false);
    // The two counters add to the number given: 498 makes 500 columns, which pass, 499 makes the
    // 501 of the message and 3000 makes 3002.
    test::write_dictionary_file(environment, "dtcwid001", wide_table("tcwid001", 498));
    test::write_dictionary_file(environment, "dtcwid002", wide_table("tcwid002", 499));
    test::write_dictionary_file(environment, "dtcwid003", wide_table("tcwid003", 3000));
    for (const auto& [table, message] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ttcwid001", ""},
             {"ttcwid002",
              "x(   1): Error: The database drivers refuse table 'tcwid002': Too many columns (501) and "
              "no array compression possible."},
             {"ttcwid003", "Too many columns (3002) and no array compression possible."},
             {"ttctst001",
              "x(   1): Error: The database drivers refuse table 'tctst001': Reference column Refcntu not "
              "found table 'tctst001': the drivers need a 4-byte integer column Refcntu."},
         }) {
        const Compiled compiled(std::string("table ") + table + "\nfunction main() {}",
                                {.output = CompileOptions::Output::kObject});
        if (*message == '\0') {
            EXPECT_EQ(compiled.messages, "") << table;
        } else {
            EXPECT_THAT(compiled.messages, testing::HasSubstr(message)) << table;
            EXPECT_EQ(compiled.output, "") << table;
        }
    }
}

TEST(Checks, EmbeddedSqlIsCheckedWithItsSections) {
    expect_in_main({
        {"\nselect c\nfrom wrong\nselectdo endselect z = 1", {"x(   3): Error SQL: wrong", "x(   4): Error: 'z'"}},
        {"select c:none from t selectdo endselect", {"'none' not declared", "SQL host variable ':none' not declared."}},
        {"select c from t endselect select c from t selecteos endselect",
         {"break generated.", "loop until selecteos."}},
        {"select c from t selectdo continue selectdo selectempty continue endselect",
         {"SELECTDO already present.", "CONTINUE not allowed in SELECTEMPTY."}},
        {"\nl: update t set c = :1 bindinput(1, selectid) updateerror goto l endupdate x = selectid",
         {"GOTO not allowed in SELECT statement.", "SELECTID only expected in SELECT statement."}},
        {"\n#pragma language sql switch 6\ndelete from t enddelete", {"Error SQL: SQL dialect '6' is not available"}},
        {"update t set c = 1 updateempty continue updateempty updateerror endupdate",
         {"CONTINUE not allowed in UPDATEEMPTY.", "UPDATEEMPTY already present."}},
        {"delete from t deleteerror continue enddelete", {"CONTINUE not allowed in DELETEERROR."}},
        {"select c from t selecteos continue selecteos endselect",
         {"CONTINUE not allowed in SELECTEOS.", "SELECTEOS already present."}},
        {"delete from t deleteempty deleteempty enddelete  update t set c = 1 updateerror continue endupdate",
         {"DELETEEMPTY already present.", "CONTINUE not allowed in UPDATEERROR."}},
        // After a select that cannot end its sections but by leaving, nothing is reached; after an update it is.
        {"select c from t selecteos stop() selectempty stop() selecterror stop() endselect x = 1",
         {"Missing selectdo; loop until selecteos.", "Statement not reached"}},
        {"update t set c = 1 updateempty stop() updateerror stop() endupdate x = 1", {}},
        {"select c from t where c = 1" + repeated(" and c = 1", 900) + " selectdo endselect",
         {"Buffer 8 Kb too small for select statement."}},
    });
}

}  // namespace
}  // namespace tarv::compiler
