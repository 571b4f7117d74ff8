/*
 * Runs small assembled programs on a test machine to check how built-in functions are named,
 * called and left again. The rows below hold built-ins that repeat their call, call back into the
 * program or send the process to an earlier place. Each test assembles code that calls them and
 * compares what the program shows, joined by bars, with the expected text. State that must last
 * from one entry of a built-in to the next is kept in an extension of the process. The last test
 * covers the listing of default messages.
 */
#include <gmock/gmock.h>

#include <array>
#include <regex>
#include <string>
#include <string_view>

#include "vm/harness/test_machine.h"
#include "vm/interpreter/call_frames.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/values/assignment.h"

namespace tarv::test {
namespace {

using enum object::Opcode;
using namespace object::flag;

// Only the arguments outside brackets count. The comma in the array's own parentheses separates
// nothing, an ellipsis adds nothing, and brackets around the return type do not matter.
static_assert(count_required_arguments("long ()") == 0);
static_assert(count_required_arguments("long (...)") == 0);
static_assert(count_required_arguments("[long] (ref string a(), long b(,), [long c])") == 2);
static_assert(count_required_arguments("void (long a, ...)") == 1);

// A row carries the hash that its table worked out as it was compiled, and a look-up works out its name's as it runs:
// the two agree for a name of any length, of bytes beyond ASCII, and with a NUL inside.
TEST(BuiltinNames, HashAsTheirRowsWhenLookedUp) {
    static constexpr std::string_view kNames[] = {"",
                                                  "a",
                                                  "seq.eof",
                                                  "date.num",
                                                  "date.nums",
                                                  "uuid.generate$ab",
                                                  "uuid.generate$abc",
                                                  "__dal_select_last_changed_mkv_field",
                                                  "\xc3\xa4\xff\x80.\x01\x7f\xfe",
                                                  std::string_view("nul\0inside", 10)};
    // Being constexpr, these hashes are worked out by the compiler, while the strings in the
    // checks below force the same function to run in the program.
    static constexpr auto kRowHashes = [] {
        std::array<uint32_t, std::size(kNames)> hashes{};
        for (size_t i = 0; i < hashes.size(); ++i) hashes[i] = builtin_name_hash(kNames[i]);
        return hashes;
    }();
    static constexpr builtin_entry kRow{"xmlduplicateandinsertinchilds", nullptr};
    for (size_t i = 0; i < std::size(kNames); ++i) {
        EXPECT_EQ(builtin_name_hash(std::string(kNames[i])), kRowHashes[i]) << kNames[i];
    }
    EXPECT_EQ(builtin_name_hash(std::string(kRow.name)), kRow.name_hash);
}

// State of one process that the built-ins share; each test gives the count its own meaning.
struct Notes : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    int32_t count = 0;
    ResumePoint point;
};

// The first call comes in three times: counts 1 and 2 ask for a repeat, 3 returns with the reentry
// mark. A later call finds the count at 4 and returns at once, without the mark.
BuiltinResult third_try(BuiltinCall& call) {
    if (++call.process().extension<Notes>().count < 3) return call.repeat();
    return call.return_string(std::string(call.string_arg(0)) + (call.is_reentry() ? " again" : ""));
}

// Depends on the order of definition: the function to be called must be the first that the test
// adds, before main.
FunctionEntry& first_function(BuiltinCall& call) {
    return call.process().cpu.instance->functions.front();
}

// Calls the function with a copy of the third argument and returns 7 itself. The function's value
// goes into the second argument by way of the callback, so 5 leaves 25 there.
BuiltinResult call_first(BuiltinCall& call) {
    call.push_argument(call.arg(2));
    return call.call_then_return(first_function(call), 7, [](const FunctionReturn& returned) {
        mir_assign_symbol(returned.builtin_arg(1), *returned.value());
    });
}

// Entered twice: the first time it calls the function with 4 and the callback notes the 16, the
// second time it finds its own argument again and appends the note.
BuiltinResult ask_first(BuiltinCall& call) {
    if (call.is_reentry())
        return call.return_string(std::string(call.string_arg(0)) +
                                  std::to_string(call.process().extension<Notes>().count));
    call.push_temporary().become_long(4);
    return call.call_then_repeat(first_function(call), [](const FunctionReturn& returned) {
        returned.process().extension<Notes>().count = get_lval(*returned.value());
    });
}

// The position is that of this very call, so resuming there runs it again and returns the count of
// that moment.
BuiltinResult set_point(BuiltinCall& call) {
    Notes& notes = call.process().extension<Notes>();
    notes.point = call.position();
    return call.return_long(notes.count);
}

BuiltinResult jump_once(BuiltinCall& call) {
    Notes& notes = call.process().extension<Notes>();
    // Jumps only at the first call; without the count the process would go round forever.
    if (notes.count++ == 0) resume_at(call.process(), notes.point);
    return call.return_nothing();
}

// Returns a view of the argument's own text, which the caller may still be using.
BuiltinResult same(BuiltinCall& call) {
    return call.return_string(call.string_arg(0));
}

BuiltinResult set_error(BuiltinCall& call) {
    call.set_error(call.long_arg(0));
    return call.return_nothing();
}

// Needs an array of longs and a number, so wrong types, missing arguments and a division by zero
// can all be provoked through it.
BuiltinResult misuse(BuiltinCall& call) {
    std::ranges::fill(call.longs_arg(0), call.long_arg(1));
    return call.return_double(1 / call.double_arg(1));
}

// One function stands under two names, and only one of them has a prototype. Error messages give
// the name that was called.
constexpr builtin_entry kRows[] = {
    {"third.try", third_try},
    {"call.first", call_first},
    {"ask.first", ask_first},
    {"set.point", set_point},
    {"jump.once", jump_once},
    {"same", same},
    {"misuse", misuse, "double (ref long a(), ...)"},
    {"alias", misuse},
    {"set.error", set_error},
};

class Builtins : public testing::Test {
protected:
    Builtins() { EXPECT_TRUE(vm.machine.builtins.add({"cases", kRows})); }

    // Works on a copy, so a test can run several main functions over the same variables and
    // functions.
    std::string run(const Code& main) {
        Assembler whole = p;
        whole.function("main", main);
        return vm.run(whole);
    }

    // The last argument of call_builtin tells whether the result is wanted; false leaves none on
    // the stack.
    Code show(int argc = 1) { return p.call_builtin("show", argc, false); }
    // Joining two constants gives a text that exists only as a temporary, which shows whether a
    // call keeps the caller's temporaries intact.
    Code temporary(const char* a, const char* b) { return p.push_text(a) + p.push_text(b) + Code{CAT}; }

    // Makes and drops a temporary of its own before it multiplies, so that a caller's temporary
    // left unprotected would be overwritten.
    void define_square() {
        const auto n = static_cast<uint16_t>(p.variable(kLong));
        object::SubLink link;
        link.arguments = {{n, false}};
        p.function("square", temporary("over", "write") + Code{POP} + with(TXY_MUL, {n, n}), link);
    }

    TestMachine vm;
    Assembler p;
};

TEST_F(Builtins, ARepeatedCallFindsItsArgumentsAgain) {
    EXPECT_EQ(run(temporary("a", "b") + p.call_builtin("third.try", 1) + p.push_text("c") +
                  p.call_builtin("third.try", 1) + show(2)),
              "ab again|c");
}

TEST_F(Builtins, CanRunAFunctionInTheMiddleOfAnExpression) {
    define_square();
    const int result = p.variable(kLong);
    const Code arguments = push_long(0) + push(result) + push_long(5);
    // The temporaries on both sides of the call must survive it, and the result 7 must land
    // between them.
    EXPECT_EQ(run(temporary("a", "b") + arguments + p.call_builtin("call.first", 3) + temporary("c", "d") +
                  push(result) + show(4)),
              "ab|7|cd|25");
    EXPECT_EQ(run(push_long(1) + arguments + p.call_builtin("call.first", 3, false) + push(result) + show(2)), "1|25");
    EXPECT_EQ(run(temporary("a", "b") + p.call_builtin("ask.first", 1) + show()), "ab16");
}

TEST_F(Builtins, CanSendTheProcessBackOutOfItsCalls) {
    object::SubLink link;
    // The local gives the function something to put back when the jump leaves it early.
    link.locals = {static_cast<uint16_t>(p.variable(kLong))};
    const int jumper = p.function("jumper", p.call_builtin("jump.once", 0, false), link);
    // The jump goes back to set.point, which now returns 1; the second jump.once does nothing, and
    // the program reaches its end.
    EXPECT_EQ(run(p.call_builtin("set.point", 0) + show() + call(jumper, 0, false) + p.push_text("end") + show()),
              "0|1|end");
}

TEST_F(Builtins, AResultInTheCallersTextIsNotOverwritten) {
    const auto text = static_cast<uint16_t>(p.variable(kString, {0}));
    object::SubLink link;
    link.arguments = {{text, true}};
    // The joining must build xab in a place of its own: the result of same may lie in the text
    // that is shown right after it.
    const int use = p.function(
        "use", p.push_text("x") + push(text) + p.call_builtin("same", 1) + Code{CAT} + push(text) + show(2), link);
    EXPECT_EQ(run(temporary("a", "b") + call(use, 1, false)), "xab|ab");
}

TEST_F(Builtins, MisuseEndsOnlyTheProcess) {
    const int numbers = p.variable(kLong | kArray, {3});
    const auto misuse = [&](const Code& arguments, int argc) {
        return run(arguments + p.call_builtin("alias", argc) + show());
    };
    // The long 4 is read as a double, so the result is 1 / 4.
    EXPECT_EQ(misuse(push(numbers) + push_long(4), 2), "0.25");
    EXPECT_EQ(misuse(push(numbers) + push_long(0), 2), "float exception in 'p2' at line 0");
    EXPECT_EQ(vm.messages.back(), "Can not continue in p2 (main)[misuse]");
    EXPECT_EQ(misuse(p.push_text("a") + push_long(1), 2), "Arg error alias(1): (STRING, expected: LONG)\n");
    // Having no prototype, alias reports 2 when its second argument is read; misuse below expects
    // the 1 that its prototype requires.
    EXPECT_EQ(misuse(push(numbers), 1), "Illegal number of args (1) for function alias expected 2.\n");
    EXPECT_EQ(run(p.call_builtin("misuse", 0, false)), "Illegal number of args (0) for function misuse expected 1.\n");
    EXPECT_EQ(run(p.call_builtin("unknown", 0, false)), "(unknown) undefined function");
}

// The flow trace of a checked process shows the error that each call leaves, also when the error variable held it
// already.
TEST_F(Builtins, TheFlowTraceShowsTheErrorOfEachCallThatSetsIt) {
    const auto set_error = [&](int32_t number) { return push_long(number) + p.call_builtin("set.error", 1, false); };
    // These settings outlast the process, so they are put back to 0 after the run; otherwise later
    // tests would be traced as well.
    debug_flags() |= dbg::kCheckedLoop | dbg::kFunctions;
    trace_level() = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(set_error(7) + set_error(7) + set_error(0)), "");
    const std::string trace = testing::internal::GetCapturedStderr();
    debug_flags() = 0;
    trace_level() = 0;
    const std::regex shown("\tE=(\\d+)\n");
    std::vector<std::string> errors;
    for (auto each = std::sregex_iterator(trace.begin(), trace.end(), shown); each != std::sregex_iterator(); ++each)
        errors.push_back((*each)[1]);
    // The second 7 changes nothing in the variable but is shown all the same, while setting 0
    // shows no error.
    EXPECT_THAT(errors, testing::ElementsAre("7", "7"));
}

TEST_F(Builtins, AFamilyWithANameThatIsTakenIsRefusedWhole) {
    // The free name stands before the taken one, so a table that added rows until the clash would
    // be left with new.
    static constexpr builtin_entry kClashing[] = {{"new", same}, {"show", same}};
    EXPECT_FALSE(vm.machine.builtins.add({"clashing", kClashing}));
    EXPECT_EQ(vm.machine.builtins.find("new"), nullptr);
}

}  // namespace
}  // namespace tarv::test

namespace tarv {
namespace {

TEST(MessageTable, ListsEveryDefaultOnALineInTableOrder) {
    testing::internal::CaptureStdout();
    mr_print_defaults();
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(listing.starts_with("MR_AFTERPNT     \"More then %d digits after decimal point\"\n")) << listing;
    EXPECT_TRUE(
        listing.ends_with("MR_TYPE_REDECL  \"Type %d already present in list of arguments %d in process %d\"\n"));
    EXPECT_THAT(listing, testing::HasSubstr("MR_START_UI     \"Please start the user interface or enter any valid "
                                            "options (use -? for options)\\n\"\n"));
    // Line breaks within a message are printed as a backslash and n, so each real one ends an
    // entry.
    EXPECT_EQ(std::ranges::count(listing, '\n'), 96);
    EXPECT_TRUE(std::string_view(mr_text(MR_START_UI)).ends_with("\n"));
}

}  // namespace
}  // namespace tarv
