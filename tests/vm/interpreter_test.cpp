/*
 * Assembles small byte-code programs, runs them on a TestMachine and compares what show and the
 * fatal messages left in the output. The fixture's `p` gathers the variables, constants and
 * functions of a test, and run() adds the code under test to a copy of it as main. Operands made
 * with `p` are complete by then, because arguments are evaluated before run() is entered. The
 * tests behind the fixture's drive the symbol, string and address stacks, the tracing and the
 * object reader more directly.
 */
#include <gmock/gmock.h>

#include "object/codec.h"
#include "vm/debug_flags.h"
#include "vm/harness/test_machine.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/string_stack.h"
#include "vm/interpreter/symbol_stack.h"
#include "vm/objects/instance.h"

namespace tarv::test {
namespace {

using enum object::Opcode;
using namespace object::flag;
using testing::HasSubstr;

/// Every case runs in both forms of the loop; the checked one also validates each symbol that is pushed.
class Interpreter : public testing::TestWithParam<bool> {
protected:
    Interpreter() {
        if (GetParam()) debug_flags() |= dbg::kCheckedLoop | dbg::kSymbols;
        if (GetParam()) trace_level() = 2;
    }

    // The copy lets one test run many mains, with the functions of `p` keeping their numbers. main
    // is defined last, which makes it the function that the start code calls. `vm` stays the same
    // within a test, so the second run is program p2.
    std::string run(const Code& main) {
        Assembler whole = p;
        whole.function("main", main);
        return vm.run(whole);
    }

    Code show(int argc = 1) { return p.call_builtin("show", argc, false); }
    // The target lies below the value on the stack when MOVE takes both.
    Code assign(int variable, const Code& value) { return push(variable) + value + Code{MOVE}; }

    /// Pushes 1 when the branch is taken, and otherwise 0.
    static Code whether(object::Opcode branch) { return {branch, 5, PUSHBYTE, 0, F_BRA, 3, PUSHBYTE, 1}; }

    TestMachine vm;
    Assembler p;
};

INSTANTIATE_TEST_SUITE_P(Form, Interpreter, testing::Bool());

// Division and MOD cut toward zero, so 7 / -2 is -3 and -7 MOD 2 is -1, and one double operand
// makes the result a double. INCR wraps around, but INT32_MIN / -1 is an error, while the same MOD
// yields 0. PUSHINT has no sign, so 0xFFFF is 65535 before NEG. A double MOD 0 gives nan instead
// of failing, and 1.0 MOD 0.1 is expected to be 0 although 0.1 has no exact binary form. TO_LONG
// reads text up to the first character that is no digit.
TEST_P(Interpreter, Calculates) {
    // The order matters: each case starts one more program, and the names 'p10' to 'p12' in the
    // expected messages are the positions of those cases. A case put in front of them shifts the
    // names.
    const std::pair<Code, std::string> cases[] = {
        {push_long(7) + push_long(-2) + Code{DIV}, "-3"},
        {push_long(-7) + push_long(2) + Code{MOD}, "-1"},
        {push_long(7) + p.push_double("2") + Code{DIV}, "3.5"},
        {push_long(INT32_MAX) + Code{INCR}, "-2147483648"},
        {push_long(INT32_MIN) + push_long(-1) + Code{MOD}, "0"},
        {{PUSHNEGL, 0x80, 0, 0, 0}, "-2147483648"},
        {{PUSHINT, 0xFF, 0xFF, NEG}, "-65535"},
        {p.push_double("-3.9") + Code{TO_LONG}, "-3"},
        {p.push_text(" 42abc") + Code{TO_LONG}, "42"},
        {push_long(1) + push_long(0) + Code{DIV}, "float exception in 'p10' at line 0"},
        {push_long(INT32_MIN) + push_long(-1) + Code{DIV}, "float exception in 'p11' at line 0"},
        {p.push_double("1e200") + p.push_double("1e200") + Code{MUL}, "float exception in 'p12' at line 0"},
        {p.push_text("1") + Code{NEG}, "Type mismatch"},
        {p.push_double("1.0") + p.push_double("0.1") + Code{MOD}, "0"},
        {p.push_double("-7.5") + p.push_double("2") + Code{MOD}, "-1.5"},
        {p.push_double("1.0") + p.push_double("0") + Code{MOD}, "nan"},
        {p.push_text("abc") + Code{TO_LONG}, "0"},
        {p.push_text("-12") + p.push_text("3") + Code{CAT, TO_LONG}, "-123"},
    };
    // A case that fails never reaches show, so its message is the whole output.
    for (const auto& [code, expected] : cases) EXPECT_EQ(run(code + show()), expected);
}

// PUSHLONG keeps the sign of its four bytes, while PUSHINT reads its two as unsigned: all bits set
// give -1 and 65535. A store converts to the type of the variable: -2.7 and 2.7 are both cut
// toward zero, and 42 becomes text.
TEST_P(Interpreter, LoadsAndStores) {
    const int number = p.variable(kLong);
    const int text = p.variable(kString, {6});
    const std::pair<Code, std::string> cases[] = {
        {{PUSHNEGB, 0}, "0"},
        {{PUSHLONG, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {{PUSHINT, 0xFF, 0xFF}, "65535"},
        {assign(number, p.push_double("-2.7")) + push(number), "-2"},
        {assign(number, p.push_double("2.7")) + push(number), "2"},
        {assign(text, push_long(42)) + push(text), "42"},
        {p.push_text("") + p.push_text("[") + Code{CAT}, "["},
        // The stack holds the variable itself, so what changes it later is seen there.
        {assign(number, push_long(1)) + push(number) + with(X_INCR, {number}), "2"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(run(code + show()), expected);
}

// With x = 7 and y = 0.5, TXY_SUB pushes x - y = 6.5, TTX_SUB turns the 1 on the stack into 1 - 7
// = -6, and TX_DECR pushes y - 1 = -0.5 without changing y. The forms that begin with X write to
// the variable: XXY_DIV makes x = 7 / 0.5 = 14, and X_NEG makes y = -0.5.
TEST_P(Interpreter, CalculatesWithVariables) {
    const int x = p.variable(kLong);
    const int y = p.variable(kDouble);
    EXPECT_EQ(run(assign(x, push_long(7)) + assign(y, p.push_double("0.5")) + with(TXY_SUB, {x, y}) + push_long(1) +
                  with(TTX_SUB, {x}) + with(TX_DECR, {y}) + show(3) + with(XXY_DIV, {x, y}) + with(X_NEG, {y}) +
                  push(x) + push(y) + show(2)),
              "6.5|-6|-0.5|14|-0.5");
}

TEST_P(Interpreter, Compares) {
    const std::pair<Code, std::string> cases[] = {
        {p.push_double("0.000000001") + whether(F_TBGT), "0"},
        {p.push_double("0.5") + whether(F_TBGT), "1"},
        {p.push_text("x") + whether(F_TBNE), "1"},
        // A case that does not match leaves the selector on the stack; one that does takes it off.
        {push_long(7) + push_long(1) + Code{F_EQ21, 3, F_BRA, 3, PUSHBYTE, 9}, "7"},
        {push_long(7) + push_long(7) + Code{F_EQ21, 3, F_BRA, 3, PUSHBYTE, 9}, "9"},
        {p.push_text("") + whether(F_TBEQ), "1"},
        {p.push_double("0.1") + p.push_double("0.2") + Code{ADD} + p.push_double("0.3") + whether(F_CBEQ), "1"},
        {push_long(2) + p.push_double("2.5") + whether(F_CBGE), "0"},
        {p.push_text("") + p.push_text("a") + whether(F_CBLT), "1"},
        {p.push_text("abc") + p.push_text("abc  ") + whether(F_CBEQ), "0"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(run(code + show()), expected);
    settings().always_compare_stripped = 1;
    // Takes the last case again, so the one with trailing blanks has to stay last. Once blanks are
    // stripped, "abc" equals "abc  ".
    EXPECT_EQ(run(std::rbegin(cases)->first + show()), "1");
}

// A variable that is both source and target must be read in full before it is overwritten.
TEST_P(Interpreter, ConcatenatesEvenWhatItIsWriting) {
    const int s = p.variable(kString, {9});
    const int fixed = p.variable(kString | kFixed, {4});
    const Code ab = p.push_text("a") + p.push_text("b") + Code{CAT};
    // The right side is joined first, with the number turned into text: 1 and "ab" give "1ab",
    // which then goes behind "abab".
    EXPECT_EQ(run(ab + ab + Code{CAT} + push_long(1) + ab + Code{CAT, CAT} + show()), "abab1ab");
    // The first XXY_CAT makes s "abcabc". The second would make 12 characters and is cut to the 9
    // that s can hold. `fixed` was never assigned and still counts with its full length, as 4
    // blanks.
    EXPECT_EQ(run(assign(s, p.push_text("abc")) + with(XXY_CAT, {s, s}) + push(s) + show() + with(XXY_CAT, {s, s}) +
                  with(TXY_CAT, {fixed, s}) + show()),
              "abcabc|    abcabcabc");

    // In the CAT_N below, s is named first as the target and again as the last source. Its old
    // "abc" has to end up behind the 5, which fails if the 5 is written into s too early.
    constexpr int kSymbol8 = 2, kInteger8 = 7;
    EXPECT_EQ(run(assign(s, p.push_text("abc")) + Code{CAT_N, 0, kSymbol8, s, kInteger8, 5, kSymbol8, s, 0} + push(s) +
                  show()),
              "5abc");
}

// The blanks in s make temporaries of 6000 and then 9000 characters, so room has to be found more
// than once while the earlier temporary is still an operand.
TEST_P(Interpreter, TemporariesSurviveTheGrowthOfTheStringStack) {
    const int s = p.variable(kString | kFixed, {3000});
    const int all = p.variable(kString, {9001});
    const Code triple = with(TXY_CAT, {s, s}) + with(TTX_CAT, {s});
    // Reading from position 9000 to the end gives the last blank and the "!" at 9001, which shows
    // that neither the length nor the end was lost.
    EXPECT_EQ(run(assign(all, triple + p.push_text("!") + Code{CAT}) + push_long(9000) + with(POFF, {all}) + show()),
              " !");
}

// Positions and indexes count from 1, and a bad one is fatal, with the variable's name in the
// message. Writing "y" to positions 4 and 5 of "x" fills the gap with blanks, not with what is
// left of "abcdef", and pads the part to its size, which gives "x  y ". A part may be longer than
// the rest of the text and is cut at its end, and a part of size 0 is empty; a negative size
// fails.
TEST_P(Interpreter, AddressesElementsAndSubstrings) {
    const int grid = p.variable(kLong | kArray, {3, 4}, "grid");
    const int s = p.variable(kString, {10}, "s");
    // For a string array the length comes first: two elements of three characters. The position in
    // the string is likewise the first index, so at(names, 2, 2) is element 2 from its second
    // character, and "xyz" is cut to "xy" there.
    const int names = p.variable(kString | kArray | kFixed, {3, 2}, "names");
    // POFF takes one index per dimension from the stack, pushed in the order of the dimensions.
    // With a plain string, the single index is a position, and the result reaches to the end of
    // the text.
    const auto at = [](int variable, int a, int b) { return push_long(a) + push_long(b) + with(POFF, {variable}); };
    // POES takes a start position and a size. It reports a bad position as dimension [1], where
    // POFF says [0].
    const auto part = [&](int from, int size) { return push_long(from) + push_long(size) + with(POES, {s}); };
    const std::pair<Code, std::string> cases[] = {
        {at(grid, 2, 3) + push_long(5) + Code{MOVE} + at(grid, 2, 3), "5"},
        {at(grid, 2, 5), "grid index 5 out of dims [2] 4"},
        {assign(s, p.push_text("abcdef")) + assign(s, p.push_text("x")) + part(4, 2) + p.push_text("y") + Code{MOVE} +
             push(s),
         "x  y "},
        {assign(s, p.push_text("abcdef")) + part(3, 100), "cdef"},
        {part(11, 1), "s index 11 out of dims [1] 10"},
        {part(1, -1), "Array bound error size -1 not in s"},
        {at(names, 2, 2) + p.push_text("xyz") + Code{MOVE} + at(names, 1, 2), " xy"},
        {at(names, 4, 1), "names index 4 out of dims [0] 3"},
        {assign(s, p.push_text("abcdefghij")) + push_long(10) + with(POFF, {s}), "j"},
        {assign(s, p.push_text("abcdefghij")) + push_long(1) + with(POFF, {s}), "abcdefghij"},
        {push_long(11) + with(POFF, {s}), "s index 11 out of dims [0] 10"},
        {part(3, 0) + p.push_text("]") + Code{CAT}, "]"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(run(code + show()), expected);
}

// A based variable has no storage until BASE ties it to another one at run time; before that,
// using it is fatal. What can be reached is limited by its own size and by what is left of its
// base.
TEST_P(Interpreter, ABasedVariableStaysWithinWhatItLiesOn) {
    const int based = p.variable(kString | kBased, {8});
    const int small = p.variable(kString, {3});
    const int large = p.variable(kString, {20});
    const int numbers = p.variable(kLong | kArray, {4});
    const int window = p.variable(kLong | kArray | kBased, {4}, "window");
    const Code fill = assign(based, p.push_text("0123456789"));
    EXPECT_EQ(run(fill), "Use of NULL pointer on ''");
    // The same ten characters are cut to 3 by `small`, and to the variable's own 8 on `large`,
    // which could hold 20.
    EXPECT_EQ(run(push(based) + push(small) + Code{BASE} + fill + push(based) + push(large) + Code{BASE} + fill +
                  push(small) + push(large) + show(2)),
              "012|01234567");
    // `window` begins at the third of four numbers, so only its elements 1 and 2 have something
    // below them. Element 3 is within its own four but would be a fifth number.
    EXPECT_EQ(run(push(window) + push_long(3) + with(POFF, {numbers}) + Code{BASE} + push_long(3) +
                  with(POFF, {window}) + show()),
              "element 3 of (window) out of dims");
}

TEST_P(Interpreter, SwitchesByTable) {
    const Code first = p.push_text("first") + show() + Code{RET};
    // Jumps over `first`, which stands in front of the table because the table's distances lead
    // backward. The 1 is for the branch's own operand byte, from which the distance counts.
    const Code skip{F_BRA, static_cast<int>(first.size()) + 1};
    object::SwitchTable table;
    table.selector.kind = object::ValueKind::kStack;
    const auto choose = [&](const Code& selector) {
        // Counts back from the byte behind the table's opcode, over that opcode, the selector and
        // `first`.
        const auto distance = static_cast<uint32_t>(first.size() + selector.size() + 1);
        // Only the last entry leads to `first`; the others keep the distance 0 and come out at
        // "other", as does a selector without an entry.
        table.entries.back().distance = distance;
        std::vector<uint8_t> bytes;
        object::append_switch_table(bytes, table);
        return run(skip + first + selector + Code(bytes.begin(), bytes.end()) + p.push_text("other") + show());
    };
    // An entry's key is base + step * its number: entry 1 stands for 10 + 1 * 5 = 15, and 12 falls
    // between two keys.
    table.base = 10;
    table.step = 5;
    table.entries = {{0, 0}, {1, 0}};
    EXPECT_EQ(choose(push_long(15)), "first");
    EXPECT_EQ(choose(push_long(12)), "other");

    table.key_kind = object::ValueKind::kString8;
    // "AB" is the beginning of "ABC", so a comparison that stops at the shorter length would take
    // the wrong entry.
    table.entries = {{*p.file.strings.add("AB"), 0}, {*p.file.strings.add("ABC"), 0}};
    EXPECT_EQ(choose(p.push_text("ABC")), "first");
    EXPECT_EQ(choose(p.push_text("AB")), "other");

    table.key_kind = object::ValueKind::kDouble8;
    // The entries name these constants by index 0 and 1. The selectors below are appended behind
    // them by push_double, which leaves those indexes as they are.
    p.file.doubles = {"0.1", "0.3"};
    table.base = table.step = 0;
    table.entries = {{0, 0}, {1, 0}};
    EXPECT_EQ(choose(p.push_double("0.30000001")), "first") << "equal within 1e-7";
    EXPECT_EQ(choose(p.push_double("0.3001")), "other");
}

TEST_P(Interpreter, PassesArgumentsByValueAndByReference) {
    const auto number = [&](uint32_t flags, std::vector<uint32_t> sizes = {}) {
        return static_cast<uint16_t>(p.variable(flags, std::move(sizes)));
    };
    // Declared first, so that they are symbols 0, 1 and 2 and appear as v0 to v2 in the messages.
    // `text` has length 0 and takes that of its argument: "changed" is cut to the 5 characters of
    // s.
    const uint16_t by_value = number(kLong), by_reference = number(kLong), text = number(kString, {0});
    const int a = number(kLong), b = number(kLong), s = number(kString, {5});
    object::SubLink link;
    link.arguments = {{by_value, false}, {by_reference, true}, {text, true}};
    const int change = p.function(
        "change", with(X_INCR, {by_value}) + with(X_INCR, {by_reference}) + assign(text, p.push_text("changed")), link);

    const Code arguments = push(a) + push(b) + push(s);
    // The caller's a stays 0, since `change` raised its own copy; b and s were reached by
    // reference.
    EXPECT_EQ(run(arguments + call(change, 3, false) + arguments + show(3)), "0|1|chang");
    EXPECT_EQ(run(push(a) + call(change, 1, false)), "Illegal number of args (1) for function change expected 3.\n");
    EXPECT_THAT(run(push(a) + push(b) + push_long(1) + call(change, 3, false)),
                HasSubstr("Arg error change(v2): (LONG, expected: STRING"));
    // Each argument of another type is reported, and the others are bound still.
    EXPECT_THAT(run(push(s) + push(b) + push_long(1) + call(change, 3, false)),
                testing::AllOf(HasSubstr("Arg error change(v0): (STRING"),
                               HasSubstr("|Arg error change(v2): (LONG, expected: STRING")));
    // `change` ends without leaving a value, which is an error only because this call asks for
    // one.
    EXPECT_EQ(run(arguments + call(change, 3) + show()), "No return value");
    // This is function 1, but the message counts functions from 1 and says <2>. An empty body
    // suffices, since the arguments fail before it matters.
    const int nameless = p.function("", Code{}, link);
    EXPECT_THAT(run(push(a) + push(b) + push_long(1) + call(nameless, 3, false)), HasSubstr("Arg error <2>(v2)"))
        << "a function without a name goes by its number";
}

// `number` lies between the two fields, so the report has to go on past a variable that is in
// order to find the second one. No "7" is expected, since the process does not get as far as show.
TEST_P(Interpreter, EachUnknownFieldOfAFunctionIsReported) {
    p.variable(kLong | kExtern | kDdName, {}, "tab.first");
    const int number = p.variable(kLong);
    p.variable(kLong | kExtern | kDdName, {}, "tab.second");
    // The fields are left empty, and the function's other variables are made still.
    EXPECT_EQ(run(assign(number, push_long(7)) + push(number) + show()),
              "Undefined symbol dd_name 'tab.first'\n|Undefined symbol dd_name 'tab.second'\n");
}

BuiltinResult flip_encoding(BuiltinCall& call) {
    // Toggles the bit on the symbol that was pushed, not on a copy, so the change is still there
    // when the calling function returns.
    call.arg(0).flags ^= sym::TSS_STRING;
    return call.return_nothing();
}

// Each reference string whose encoding kind the function changed is reported, and the return goes on.
TEST_P(Interpreter, EachReferenceStringThatChangedItsEncodingIsReported) {
    static constexpr builtin_entry kFlip[] = {{"encoding.flip", flip_encoding}};
    ASSERT_TRUE(vm.machine.builtins.add({"flip", kFlip}));
    const auto first = static_cast<uint16_t>(p.variable(kString, {0}, "first"));
    const auto second = static_cast<uint16_t>(p.variable(kString, {0}, "second"));
    const int a = p.variable(kString, {3}), b = p.variable(kString, {3});
    object::SubLink link;
    link.arguments = {{first, true}, {second, true}};
    // Both parameters are changed before the function returns, so a check that ended at its first
    // finding would leave out 'second'.
    const Code flips = push(first) + p.call_builtin("encoding.flip", 1, false) + push(second) +
                       p.call_builtin("encoding.flip", 1, false);
    const int change = p.function("change", flips, link);
    const std::string run_text = run(push(a) + push(b) + call(change, 2, false));
    EXPECT_THAT(run_text, testing::AllOf(HasSubstr("local symbol"), HasSubstr("'first' (flags"),
                                         HasSubstr("|RET: TSS_STRING flag was flipped"), HasSubstr("'second' (flags")));
}

// Both functions return a variable that their next call overwrites. If the stack held the variable
// itself, the sum would be 20 + 20 = 40 and the text "2020"; copies give 1 + 20 = 21 and "120".
TEST_P(Interpreter, AResultIsACopy) {
    const auto n = static_cast<uint16_t>(p.variable(kLong));
    const int cell = p.variable(kLong | kArray, {1});
    const int s = p.variable(kString, {5});
    const Code first_cell = push_long(1) + with(POFF, {cell});
    object::SubLink link;
    link.arguments = {{n, false}};
    const int as_number = p.function("number", first_cell + push(n) + Code{MOVE} + first_cell, link);
    const int as_text = p.function("text", assign(s, push(n)) + push(s), link);
    EXPECT_EQ(run(push_long(1) + call(as_number, 1) + push_long(20) + call(as_number, 1) + Code{ADD} + push_long(1) +
                  call(as_text, 1) + push_long(20) + call(as_text, 1) + Code{CAT} + show(2)),
              "21|120");
}

TEST_P(Interpreter, RecursionIsOnlyForFunctionsWithoutVariables) {
    object::SubLink link;
    link.locals = {static_cast<uint16_t>(p.variable(kLong))};
    // The bodies below name themselves by the numbers 0 and 1, so these two must be the first
    // functions defined, in this order.
    const int bare = p.function("bare", call(0, 0, false));
    const int with_local = p.function("local", call(1, 0, false), link);
    // Without variables there is nothing to bind, and only the depth of the address stack ends the
    // recursion.
    EXPECT_EQ(run(call(bare, 0, false)), "adres_stack overflow entries > 500\n");
    EXPECT_THAT(run(call(with_local, 0, false)), HasSubstr("Function 'local'; Recursion not possible refcount=2."));
    // The second run of this test is program p2.
    EXPECT_EQ(vm.messages.back(), "Can not continue in p2 (local)[last function:]");
    // The entry that recurses binds nothing, but its flow is traced as that of any other.
    debug_flags() |= dbg::kFlow;
    testing::internal::CaptureStderr();
    run(call(with_local, 0, false));
    const std::string flow = testing::internal::GetCapturedStderr();
    debug_flags() &= ~dbg::kFlow;
    // Depth 3 is the entry that recurses: main is 1, the first call of `local` 2 and the second 3.
    EXPECT_THAT(flow, testing::ContainsRegex("Flow: -->> +\\(depth 03\\)"));
    // A setting of 99 gives a limit of 100.
    settings().max_a_stack = 99;
    EXPECT_EQ(run(call(bare, 0, false)), "adres_stack overflow entries > 100\n");
}

/// A SUB_LINK within a body, which lists its own parameters: descriptors, then `skipped` entries of 0.
Code entry_link(std::initializer_list<int> descriptors, int skipped = 0) {
    // Two counts of one byte each come first, then the descriptors with two bytes each, high byte
    // first.
    Code code{SUB_LINK, static_cast<int>(descriptors.size()), skipped};
    for (const int descriptor : descriptors) code = code + Code{descriptor >> 8, descriptor};
    // The parentheses matter: they make 2 * skipped bytes of 0, where braces would make a list of
    // two values.
    return code + Code(2 * skipped, 0);
}

TEST_P(Interpreter, ASubLinkInABodyBindsTheParametersThatItLists) {
    // The 0x8000 below marks a parameter as passed by reference: `given` reads "xy" afterwards,
    // while `number` is bound by value. Both the number of arguments and their types are checked
    // against the list.
    const int number = p.variable(kLong), text = p.variable(kString, {5}), given = p.variable(kString, {5});
    // The function's own list names no parameters, so that only the SUB_LINK binds.
    const int linked = p.function("linked", entry_link({number, text | 0x8000}, 1) + push(number) + push(text) +
                                                show(2) + assign(text, p.push_text("xy")));
    const Code text_given = assign(given, p.push_text("abc"));
    EXPECT_EQ(run(text_given + push_long(7) + push(given) + call(linked, 2, false) + push(given) + show()), "7|abc|xy");
    EXPECT_EQ(run(push_long(8) + call(linked, 1, false)), "Argc problem in SUB_LINK\n");
    EXPECT_EQ(run(text_given + push(given) + push(given) + call(linked, 2, false)),
              "Args not correct v0 (000006000004 expected: 000004000001)\n");
}

// The first entry shows 7 and the second, with 8 as its argument, still binds. The third would
// bring 9, but it is refused, so 9 never appears.
TEST_P(Interpreter, ASubLinkThatIsActiveBelowIsNotEnteredAgain) {
    const int number = p.variable(kLong);
    // The routine calls its own SUB_LINK, once from its function's entry and then from itself.
    const Code head = entry_link({number}) + push(number) + show() + push(number) + push_long(1) + Code{ADD};
    // The distance counts back from its own high byte. Opcode and argc lie between that byte and
    // `head`, hence the 2, and the target is the SUB_LINK at the start of the body.
    const int distance = static_cast<int>(head.size()) + 2;
    const int linked = p.function("linked", head + Code{B_JSR_P, 1, distance >> 8, distance});
    EXPECT_EQ(run(push_long(7) + call(linked, 1, false)),
              "7|8|Recursion not yet implemented\n|Recursion not yet implemented\n|Recursion not yet implemented\n");
}

// Hot enough for the fast loop's traces, which leave the SUB_LINK to the reference loop.
TEST_P(Interpreter, AHotLoopEntersThroughASubLinkAsOften) {
    const int number = p.variable(kLong), total = p.variable(kLong), round = p.variable(kLong);
    const int linked = p.function("linked", entry_link({number}) + with(XXY_ADD, {total, number}));
    const Code body = push_long(7) + call(linked, 1, false) + with(X_INCR, {round});
    const Code test = push(round) + push_long(300);
    // The 1 is for the opcode of the branch, since the distance counts back from the operand
    // behind it to the start of main. It is 12 + 8 + 1 = 21, well within one byte.
    const int distance = static_cast<int>(body.size() + test.size()) + 1;
    EXPECT_EQ(run(body + test + Code{B_CBLT, distance} + push(total) + show()), "2100");
}

TEST_P(Interpreter, CallsForwardAndBackwardByDistance) {
    // caller calls target forward, and main calls it backward; each distance counts from the call's last two bytes.
    const auto program = [&](int forward, int backward) {
        Assembler q = p;
        const int caller = q.function("caller", with(F_JSR_0P, {forward}));
        const int target = q.function("target", q.push_text("target") + show());
        q.function("main", call(caller, 0, false) + Code{B_JSR_0P, backward >> 8, backward});
        object::ObjectFile file;
        // image() writes the offsets into its own copy only, so they have to be read back from the
        // finished object.
        static_cast<void>(object::read_object_file(q.image(), file));
        return std::tuple(q, file.functions[caller].offset, file.functions[target].offset,
                          file.functions.back().offset);
    };
    constexpr int kSubText = 7, kOpcode = 1, kCallOfCaller = 4;
    // A draft with distances of 0 is enough to find the offsets, because the operands have the
    // same size whatever they hold.
    const auto [draft, caller_at, target_at, main_at] = program(0, 0);
    // Both distances run between the operand of the call and the start of `target`. In `caller`
    // the operand lies behind SUB_TEXT and one opcode; in main the four bytes of the call of
    // `caller` come on top.
    const auto forward = static_cast<int>(target_at - (caller_at + kSubText + kOpcode));
    const auto backward = static_cast<int>(main_at + kSubText + kCallOfCaller + kOpcode - target_at);
    EXPECT_EQ(vm.run(std::get<0>(program(forward, backward))), "target|target");
}

TEST_P(Interpreter, AnIndirectCallMustLeadToAFunction) {
    const int target = p.variable(kLong);
    p.function("first", p.push_text("called") + show());
    // The start code is a call of 4 bytes and the call of exit with 2, so the first function
    // begins at offset 6. One byte further is inside its SUB_TEXT, and the jump is refused there.
    constexpr int kAfterStartCode = 6;
    EXPECT_EQ(run(assign(target, push_long(kAfterStartCode)) + with(I_JSR_0P, {target})), "called");
    EXPECT_THAT(run(assign(target, push_long(kAfterStartCode + 1)) + with(I_JSR_0P, {target})),
                HasSubstr("corrupted object"));
}

// The failing process is p1 and needs several slices for its 20 NOPs, so p2 shows its 1 before the
// failure. The 40 NOPs of p2 last longer than p1 does, so the 2 comes after it and shows that p2
// was not affected.
TEST_P(Interpreter, ProcessesTakeTurnsAndFailAlone) {
    settings().timeslice = 8;
    Assembler failing = p;
    failing.function("main", Code(20, NOP) + push_long(1) + push_long(0) + Code{MOD, POP});
    vm.start(failing);
    const Code pause(20, NOP);
    EXPECT_EQ(run(push_long(1) + show() + pause + pause + push_long(2) + show()),
              "1|float exception in 'p1' at line 0|2");
}

// Two processes that take turns show how many instructions a slice runs: one tick of each slice runs none.
TEST_P(Interpreter, ASliceOfNTicksRunsNMinusOneInstructions) {
    // The program is taken by value, so each process gets its own texts and its own main.
    const auto shows = [&](Assembler program, const std::string& tag) {
        Code body;
        for (int round = 0; round < 3; ++round)
            body = body + program.push_text(tag + std::to_string(round)) + program.call_builtin("show", 1, false);
        program.function("main", body);
        return program;
    };
    // Of five ticks, four instructions: the start code's call, SUB_TEXT and the first show's two; then two shows. Five
    // instructions end the slice at the same show; six reach the second.
    const std::pair<int32_t, std::string> cases[] = {
        {5, "a0|b0|a1|a2|b1|b2"}, {6, "a0|b0|a1|a2|b1|b2"}, {7, "a0|a1|b0|b1|a2|b2"}};
    // With 7 ticks, six instructions run: the call, SUB_TEXT and two shows of two each, so a0 and
    // a1 come before b has its turn.
    for (const auto& [ticks, expected] : cases) {
        settings().timeslice = ticks;
        // Both processes exist before either runs, so a has the first turn and b the second.
        vm.start(shows(p, "a"));
        vm.start(shows(p, "b"));
        // The shows of the earlier cases come first.
        EXPECT_THAT(vm.run(), testing::EndsWith(expected)) << ticks << " ticks";
    }
}

BuiltinResult strings_used(BuiltinCall& call) {
    // Counts a terminating byte for each string: "ab" uses 3.
    return call.return_long(static_cast<int32_t>(call.process().cpu.strings.used_size()));
}

// The string stack holds the temporaries of a statement until it ends: MOVE, XY_MOVE and RESETBUF give them back.
TEST_P(Interpreter, AStatementEndGivesItsTemporaryStringsBack) {
    static constexpr builtin_entry kProbe[] = {{"strings.used", strings_used}};
    ASSERT_TRUE(vm.machine.builtins.add({"probe", kProbe}));
    const int s = p.variable(kString, {9});
    const int t = p.variable(kString, {9});
    const Code ab = p.push_text("a") + p.push_text("b") + Code{CAT};
    // Asks for the size with no string argument, so the probe adds nothing to what it measures.
    const Code used = p.call_builtin("strings.used", 0) + show();
    // POP alone takes the entry off the symbol stack and leaves the 3 bytes in use. RESETBUF, MOVE
    // and XY_MOVE each bring the size back to 0. XY_MOVE copies its second variable to its first,
    // so t ends as "ab".
    EXPECT_EQ(run(ab + Code{POP} + used + ab + Code{POP, RESETBUF} + used + push(s) + ab + Code{MOVE} + used + ab +
                  Code{POP} + with(XY_MOVE, {t, s}) + used + push(t) + show()),
              "3|0|0|0|ab");
}

/// Built-ins ask whether an argument is a computed value: the temporary of an entry of any segment, popped or not, and
/// nothing else, not the variable that an entry refers to nor another place in an entry or past a segment's last one.
TEST(SymbolStack, HoldsTheTemporaryOfEachEntryInEverySegmentAndNothingElse) {
    constexpr int32_t kEntries = 3 * 16;
    SymbolStack stack;
    // reserve() is given the highest index and not a count, so that entries 0 to 47 exist.
    stack.reserve(kEntries - 1);
    mir_symbol variable;
    // Entry 0 now refers to `variable`, and the top is then set below it, so every temporary
    // tested in the loop belongs to an entry that is not in use.
    stack.push(variable);
    stack.set_top(-1);
    for (int32_t index = 0; index < kEntries; ++index) {
        EXPECT_TRUE(stack.holds(stack.entry_at(index).temporary)) << index;
        // An address within the entry but behind the start of its temporary. The reference made
        // from it serves only as an address and is never read as a symbol.
        const auto* inside = reinterpret_cast<const char*>(&stack.entry_at(index).temporary) + sizeof(void*);
        EXPECT_FALSE(stack.holds(*reinterpret_cast<const mir_symbol*>(inside))) << index;
    }
    EXPECT_FALSE(stack.holds(variable));
    EXPECT_FALSE(stack.holds(mir_symbol()));

    SymbolStack one;
    one.reserve(15);
    // The place where the next temporary would be if the segment had a seventeenth entry. A check
    // that only looks at spacing and not at the segment's end would accept it.
    const auto* past = reinterpret_cast<const char*>(&one.entry_at(15).temporary) + sizeof(StackEntry);
    EXPECT_FALSE(one.holds(*reinterpret_cast<const mir_symbol*>(past)));
    // A stack without a segment has to answer too.
    EXPECT_FALSE(SymbolStack().holds(variable));
}

/// Buffers are whole pages with at least 1 KB to spare, and a reset keeps them, since symbols may still point there.
TEST(StringStack, GrowsByPagesAndGivesTheLastStringBack) {
    // The size asked for plus 1024 is rounded up to pages of 4096: 3072 + 1024 is exactly one
    // page, and 3073 needs a second.
    const struct { size_t asked, total; } sizes[] = {{1, 4096}, {3000, 4096}, {3072, 4096}, {3073, 8192}, {3500, 8192}};
    for (const auto [asked, total] : sizes) {
        StringStack stack;
        stack.reserve(asked);
        EXPECT_EQ(stack.total_size(), total) << asked;
    }

    StringStack stack;
    const std::span<char> first = stack.push("x");
    // 5000 bytes do not fit behind "x" in the first page, so a second buffer of 8192 is begun. The
    // mark is then buffer 1, offset 0, and the 2 bytes in use are "x" and its terminator.
    stack.reserve(5000);
    const StringMark second = stack.mark();
    EXPECT_EQ(second, (StringMark{1, 0}));
    EXPECT_EQ(stack.used_size(), 2u);
    // With its terminator this takes exactly the 5000 bytes reserved, so no third buffer is added.
    const std::span<char> long_text = stack.allocate(4999);
    EXPECT_EQ(stack.total_size(), 4096u + 8192u);
    // Only the string on top can be given back; "x" has another one above it.
    EXPECT_FALSE(stack.release_if_last(first.data(), first.size(), {}));
    EXPECT_TRUE(stack.release_if_last(long_text.data(), long_text.size(), {}));
    EXPECT_EQ(stack.mark(), second);
    // An empty mark is the bottom of the first buffer: nothing is in use any more, but both
    // buffers remain.
    stack.set_mark({});
    EXPECT_EQ(stack.used_size(), 0u);
    EXPECT_EQ(stack.total_size(), 4096u + 8192u);
}

/// Only the checked form traces, and each line only from the level that asks for it.
TEST(CheckedLoop, TracesWhatTheLevelAsksFor) {
    // Each level gets a machine and a program of its own, and the flags and the level go back to 0
    // before the captured text is returned.
    const auto trace_at = [](int level) {
        TestMachine vm;
        Assembler p;
        p.function("main", push_long(7) + push_long(2) + Code{SUB} + p.call_builtin("show", 1, false));
        debug_flags() |= dbg::kCheckedLoop | dbg::kInstructions | dbg::kSymbols;
        trace_level() = level;
        testing::internal::CaptureStderr();
        EXPECT_EQ(vm.run(p), "5");
        debug_flags() = 0;
        trace_level() = 0;
        return testing::internal::GetCapturedStderr();
    };
    const std::string full = trace_at(3);
    EXPECT_THAT(full, HasSubstr("instr  26:SUB       ) s_stack  1 a_stack  1"));
    EXPECT_THAT(full, HasSubstr("AFTER  PUSHLONG  \n\t\t\tstack value 0x"));
    EXPECT_THAT(full, HasSubstr("BEFORE \"CALC_TTT\" (SUB)\n\t\t\tstack 0x"));
    EXPECT_THAT(full, HasSubstr("AFTER  \"CALC_TTT\"\n\t\t\tstack 0x"));
    // Level 2 keeps the line for each instruction and drops the stack values around it, which need
    // level 3.
    const std::string lines_only = trace_at(2);
    EXPECT_THAT(lines_only, HasSubstr("instr  26:SUB"));
    EXPECT_THAT(lines_only, testing::Not(HasSubstr("AFTER")));
}

// An extended entry of the function table is reported once, and the object is read on to its end, so that the
// process is set up and its start, which the fatal error has failed, is reported.
TEST(ObjectReading, ReportsAnExtendedFunctionEntryAndReadsOn) {
    TestMachine vm;
    Assembler p;
    // Put into the table directly, `ext` is function 0 but has no body. The numbers that
    // function() returns still fit, since they come from the size of the same table.
    p.file.functions.push_back({.name = "ext", .extension = "data"});
    const int after = p.function("after", {RET});
    p.function("main", call(after, 0, false));
    // The failure already shows at the start, so no process is returned and nothing needs to run.
    // Comparing the whole list of messages also proves that the entry is reported just once.
    EXPECT_EQ(vm.start(p), nullptr);
    EXPECT_EQ(vm.messages, (std::vector<std::string>{"read_function_from_core(): Extended Symbol with 4 bytes not "
                                                     "supported \n",
                                                     "Can not continue in p1 (ext)[last function:]"}));
}

// The push that reaches the limit is reported once and still made, so the call goes on into the routine; the stack
// holds no frame past that one.
TEST(AddressStack, WritesTheFrameThatReachesTheLimitAndGoesOn) {
    TestMachine vm;
    Assembler p;
    const int callee = p.function("callee", {});
    p.function("main", call(callee, 0, false));
    // The process is started but never run, so the test alone moves its frames and its program
    // counter.
    mir_process& process = *vm.start(p);
    mir_interp_state& cpu = process.cpu;
    oic_instance& instance = *cpu.instance;
    const uint8_t* const code = instance.functions[callee].code;
    while (std::ssize(cpu.frames) < max_call_depth()) cpu.frames.push_back(cpu.frames.back());
    // Messages are counted from here, so that only what push_frame reports is tested.
    const size_t reported = vm.messages.size();

    // The stack already holds as many frames as the limit allows. This push reports the overflow,
    // yet writes one frame more and leads the program counter to the routine.
    const CallFrame* const frame = push_frame(cpu, instance, code, 0, ReturnKind::kValue);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::ssize(cpu.frames), max_call_depth() + 1);
    EXPECT_EQ(frame->routine_pc, code);
    EXPECT_EQ(cpu.pc, code);
    ASSERT_EQ(vm.messages.size(), reported + 1);
    EXPECT_EQ(vm.messages.back(), "adres_stack overflow entries > 500\n");

    // Beyond that one extra frame the push is refused, and the size stays as it was.
    EXPECT_EQ(push_frame(cpu, instance, code, 0, ReturnKind::kValue), nullptr);
    EXPECT_EQ(std::ssize(cpu.frames), max_call_depth() + 1);
    // Drops the copied frames and the one pushed here, down to the first.
    cpu.frames.resize(1);
}

}  // namespace
}  // namespace tarv::test
