#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <random>
#include <regex>
#include <span>

#include "builtins/numbers/number_builtins.h"
#include "builtins/strings/string_builtins.h"
#include "platform/stop_signals.h"
#include "support/runtime.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/fast/fast_loop.h"
#include "vm/fast/operation.h"
#include "vm/fast/random_program.h"
#include "vm/harness/test_machine.h"
#include "vm/objects/instance.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"
#include "vm/process/scheduler_state.h"
#include "vm/trace_lines.h"

namespace tarv::test {
namespace {

constexpr char kShowPrototype[] = "function global void show(...)\n";
constexpr char kTestPrototypes[] =
    "function global long again.once(long n)\nfunction global long again.now(ref long n)\n"
    "function global long call.first(long n)\nfunction global string decisions()\n"
    "function global void be.nice(long n)\nfunction global void interrupt()\n";

/// Called again once before it gives its value, as a built-in that waits is.
BuiltinResult again_once(BuiltinCall& call) {
    if (!call.is_reentry()) return call.repeat();
    return call.return_long(call.long_arg(0) * 3);
}

/// Called again at once, in the same slice, while its argument is odd, which it makes even: as a built-in that awaits a
/// reply does.
BuiltinResult again_now(BuiltinCall& call) {
    const int32_t number = call.long_arg(0);
    if (number % 2 == 0) return call.return_long(number);
    call.put_long(0, number + 1);
    call.process().cpu.flags |= CPU_REPEAT;
    return BuiltinResult::kBlocked;
}

/// Gives 5 once the object's function `first` has run with its argument.
BuiltinResult call_first(BuiltinCall& call) {
    std::vector<FunctionEntry>& functions = call.process().cpu.instance->functions;
    const auto first = std::ranges::find(functions, std::string_view("first"), &FunctionEntry::name);
    if (first == functions.end()) return call.fail("no function first");
    call.push_argument(call.arg(0));
    return call.call_then_return(*first, 5);
}

/// What the scheduler's decisions have left of the polls for input and of the process's priority and ticks.
BuiltinResult decisions(BuiltinCall& call) {
    const SchedulerState& scheduler = scheduler_state();
    const mir_process& process = call.process();
    return call.return_string(formatted("poll %d of %d, priority %d, ticks %d", scheduler.poll_counter,
                                        scheduler.poll_interval, process.priority_counter, process.ticks));
}

BuiltinResult be_nice(BuiltinCall& call) {
    call.process().nice = static_cast<int16_t>(call.long_arg(0));
    return call.return_nothing();
}

/// As an interrupt from the keyboard, which the scheduler sees at the end of the slice.
BuiltinResult interrupt(BuiltinCall& call) {
    std::raise(SIGINT);
    return call.return_nothing();
}

constexpr builtin_entry kTestBuiltins[] = {{"again.once", again_once}, {"again.now", again_now},
                                           {"call.first", call_first}, {"decisions", decisions},
                                           {"be.nice", be_nice},       {"interrupt", interrupt}};

/// Notes how often each LINE of an ending process has run, by its position in the code.
class LineCounts final : public ProcessObserver {
public:
    void process_terminating(mir_process& process, ExitReason) override {
        for (const std::unique_ptr<oic_instance>& instance : process.instances) {
            count_lines(*instance);
            for (size_t position = 0; position < instance->counters.size(); ++position) {
                if (instance->counters[position] != 0)
                    text += formatted(" %zu:%u", position, instance->counters[position]);
            }
        }
        text += "\n";
    }

    std::string text;
};

class Tiers : public testing::Test {
protected:
    Tiers() {
        EXPECT_TRUE(vm.machine.builtins.add(builtins::string_builtins()));
        EXPECT_TRUE(vm.machine.builtins.add(builtins::number_builtins()));
        EXPECT_TRUE(vm.machine.builtins.add({"tiers", kTestBuiltins}));
        vm.machine.ports.observers.push_back(&counts);
        vm.notes_ticks = true;
        vm.install("include6.2/zuv_stdlib",
                   vm.environment.read("include6.2/zuv_stdlib") + kShowPrototype + kTestPrototypes);
    }

    /// Of `processes` that take turns: what they show and when, how and where they fail, with the built-in called last;
    /// and how often their lines ran.
    std::string run(const std::string& object, uint32_t debug_word) {
        debug_flags() = debug_word;
        vm.output.clear();
        vm.messages.clear();
        counts.text.clear();
        for (int process = 0; process < processes; ++process) {
            EXPECT_TRUE(exec_process_ext(object, StartState::kRunning));
        }
        std::string text = vm.run() + "\ncounted:" + counts.text;
        for (const std::string& message : vm.messages) text += "\n" + message;
        return text;
    }

    /// Compiled with these options, the program shows the same in both tiers, at the same ticks.
    void compare_tiers(const std::string& name, const std::string& source, const std::vector<std::string>& options) {
        install_program(vm.environment, name, source, options);
        const std::string object = vm.environment.path(name);
        const std::string reference = run(object, dbg::kCheckedLoop);
        const std::string fast = run(object, 0);
        const size_t same = std::ranges::mismatch(reference, fast).in1 - reference.begin();
        const size_t from = same - std::min<size_t>(same, 200);
        ASSERT_EQ(fast.substr(from, 400), reference.substr(from, 400)) << source;
    }

    /// Each case, set between the head and the tail of a program, shows the same in both tiers at a long slice and a
    /// short one; the programs are numbered from the first number on.
    void compare_cases(int first, std::string_view head, std::span<const std::string_view> cases,
                       std::string_view tail) {
        for (const int32_t slice : {1024, 97}) {
            vm.machine.settings.timeslice = slice;
            for (size_t each = 0; each < cases.size(); ++each) {
                SCOPED_TRACE(cases[each]);
                const std::string source = std::string(head) + std::string(cases[each]) + std::string(tail);
                compare_tiers("program" + std::to_string(first + each), source, {"-l"});
            }
        }
    }

    LineCounts counts;
    TestMachine vm;
    int processes = 2;
};

class RandomTiers : public Tiers, public testing::WithParamInterface<uint32_t> {
protected:
    void compare_tiers(const std::vector<std::string>& options) {
        constexpr int32_t kSlices[] = {1024, 97, 1 << 20};
        for (uint32_t seed = GetParam(); seed < GetParam() + 25; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            vm.machine.settings.timeslice = kSlices[seed % std::size(kSlices)];
            Tiers::compare_tiers("program" + std::to_string(seed), random_program(seed), options);
            if (HasFatalFailure()) return;
        }
    }
};

TEST_P(RandomTiers, RunRandomProgramsAlike) {
    compare_tiers({});
}

// Their lines are in the fatal errors, and each LINE is counted as often in either tier.
TEST_P(RandomTiers, RunRandomProgramsWithLinesAlike) {
    compare_tiers({"-l"});
}

// A process that runs alone may run a trace on past the end of its slice, and the next slice counts what it ran there.
TEST_P(RandomTiers, RunRandomProgramsAloneAlike) {
    processes = 1;
    compare_tiers({});
}

// TARV_SEED=N runs the programs from seed N on instead of 0.
uint32_t first_seed() {
    const char* seed = std::getenv("TARV_SEED");
    return seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 0;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTiers, testing::Range<uint32_t>(first_seed(), first_seed() + 200, 25));

// A trace checks a double once, where the operation that reads it would give no finite result either. An overflow
// deep in an expression is still the fault of the operation that makes it, after the built-in called before it, and
// one that a division by it or a built-in called after it would hide is found.
TEST_F(Tiers, FindAnOverflowWithinAnExpressionWhereItHappens) {
    constexpr std::string_view kFaults[] = {
        "x = (1e300 * pow(10, round.number - 20) - x) * 0.5 + x",
        "x = 2.0 * (y * y + x) / 3.0 - x",
        "x = x / (1e300 * pow(10, round.number - 20) + 1.0)",
        "x = x / (y * y)",
        "x = y * y + sqrt(x + 2.0)",
        "x = x - y * y",
        "x = y * y - x * 0.5",
        "x = y * 1e170 - y * 1e170 + x",
        "x = y * 1e149 + 9e307",
    };
    for (size_t fault = 0; fault < std::size(kFaults); ++fault) {
        SCOPED_TRACE(kFaults[fault]);
        const std::string source =
            "function main() {\nlong round.number\ndouble x, y\nx = 1.5\ny = 1e130\n"
            "for round.number = 1 to 30\n" +
            std::string(kFaults[fault]) + "\ny = y * 10\nshow(round.number, x)\nendfor\n}\n";
        compare_tiers("program" + std::to_string(1000 + fault), source, {"-l"});
    }
}

// A trace checks an array's shape once. A parameter that one call lends one array and the next another has the shape
// of each in turn, a based array laid where it has less room than its count fails on the element beyond, and a
// subscript beyond its dimension fails in the function, each where and as the reference loop fails.
TEST_F(Tiers, AddressArraysLentAndLaidOnOthersByTheirShapesThen) {
    constexpr std::string_view kHead = R"(
long short.list(3), long.list(40), grid(4, 5), window(4) based
string names(3, 6)
function long element(ref long numbers(), long index) { return(numbers(index)) }
function long first.of(ref long numbers()) { return(numbers(1) + element(numbers, 2)) }
function main() {
long i, sum
for i = 1 to 3
short.list(i) = 100 * i
names(i, 1) = "n" & str$(i)
endfor
for i = 1 to 40
long.list(i) = 7 * i
grid((i - 1) / 10 + 1, (i - 1) / 8 + 1) = i
endfor
for i = 1 to 40
sum = sum + element(long.list, i) + element(short.list, i / 14 + 1) + first.of(short.list) + grid((i - 1) / 10 + 1, 5)
show(i, sum, names(i / 14 + 1, 1))
endfor
)";
    constexpr std::string_view kFaults[] = {
        "for i = 1 to 40\nsum = sum + element(long.list, 41 - i) + first.of(long.list)\n"
        "sum = sum + element(short.list, i)\nshow(sum)\n",
        "for i = 1 to 40\nbase window at long.list(i)\nsum = sum + window(1) + window(4)\nshow(sum)\n",
        "for i = 1 to 40\nsum = sum + grid(i / 8 + 1, 5 - i / 10) + len(names(i / 14 + 1, 2))\nshow(sum)\n",
    };
    compare_cases(2000, kHead, kFaults, "endfor\n}\n");
}

// A loop reads the length of a text once where nothing in it writes to the text: not after the text has been written
// through a based string laid on it since, and an error still names the built-in last called as it would have been.
TEST_F(Tiers, MeasureATextOnceWhereTheLoopLeavesItAlone) {
    constexpr std::string_view kLoops[] = {
        "for i = 1 to len(text)\nwindow = \"xy\"\nn = n + len(text) + asc(text(i; 1))\n"
        "if i = 12 then\nbase window at text(17)\nendif\nendfor\nshow(i, n, text)\n",
        "for i = 1 to len(text)\nn = n + asc(text(i; 1)) + len(text)\nn = n + 100 / (14 - i)\nendfor\n",
    };
    compare_cases(3000,
                  "string text(20), spare(8), window(4) based\nfunction main() {\nlong i, n\n"
                  "text = \"abcdefghijklmnop\"\nbase window at spare(1)\n",
                  kLoops, "}\n");
}

// A trace runs the call of a built-in without a kernel from what it decoded of the call once: the built-in, its
// arguments, whether its value is used, and where the process goes on after it, at every slice.
TEST_F(Tiers, CallBuiltinsWithoutKernelsAsTheReferenceLoopDecodesThem) {
    constexpr std::string_view kCalls[] = {
        "n = n + lpow(i, 2)",
        "srand(i)\nn = n + random() \\ 7",
        "rnd.init(i)\nn = n + rnd.i() \\ 5 + rnd.i(3)",
        "show(i, n)",
        "get.numformat.symbols(point, comma)\nn = n + len(point)",
        "n = n + get.numformat.symbols(point, comma) + lval(text)",
        "show(edit$(i, \"ZZ9\") & edit$(n, \"ZZZZ9\"))",
        "n = n + lpow(i, 31 - i)",
    };
    compare_cases(8000,
                  "string text(10), point(4), comma(4)\nfunction main() {\nlong i, n\ntext = \"12ab\"\n"
                  "for i = 1 to 40\n",
                  kCalls, "\nendfor\nshow(n)\n}\n");
}

BuiltinResult strings_used(BuiltinCall& call) {
    return call.return_long(static_cast<int32_t>(call.process().cpu.strings.used_size()));
}

// A call of a built-in whose value is dropped gives back the statement's temporary strings, as the reference loop's
// does, where a trace calls it from what it decoded; a call whose value is used keeps them for it.
TEST_F(Tiers, GiveBackTheTemporariesOfABuiltinCallWhoseValueIsDropped) {
    static constexpr builtin_entry kProbe[] = {{"strings.used", strings_used, "long ()"}};
    ASSERT_TRUE(vm.machine.builtins.add({"probe", kProbe}));
    vm.install("include6.2/zuv_stdlib",
               vm.environment.read("include6.2/zuv_stdlib") + kShowPrototype + "function global long strings.used()\n");
    constexpr std::string_view kCalls[] = {
        "show(edit$(i, \"ZZ9\") & \"x\")\nn = n + strings.used()",
        "srand(len(edit$(i, \"ZZZ9\") & \"y\"))\nn = n + strings.used()",
        "n = n + len(edit$(i, \"ZZ9\") & \"z\") + strings.used()",
    };
    compare_cases(8100, "function main() {\nlong i, n\nfor i = 1 to 40\n", kCalls, "\nendfor\nshow(n)\n}\n");
}

// After a built-in that asks to be called again, or that calls a 4GL function, the process goes on where the reference
// loop does: at the call again, in this slice or the next, or in the function, and not at the instruction after the
// call.
TEST_F(Tiers, GoOnAfterABuiltinWhereItLeavesTheProcess) {
    constexpr std::string_view kCalls[] = {
        "n = n + again.once(i)",          "again.once(i)\nn = n + i",  "j = i\nn = n + again.now(j) * 10 + j",
        "j = i\nagain.now(j)\nn = n + j", "n = n + call.first(i) + m", "call.first(i)\nn = n + m",
    };
    compare_cases(8200,
                  "long m\nfunction void first(long k) {\nm = m + k * 2\n}\nfunction main() {\nlong i, j, n\nfirst(1)\n"
                  "for i = 1 to 40\n",
                  kCalls, "\nendfor\nshow(n, m)\n}\n");
}

// A loop addresses a row of an array by a subscript that it leaves alone once, where it starts, but not where it writes
// to the subscript; a subscript out of range, in a row or a plane, fails where the reference loop finds it.
TEST_F(Tiers, AddressARowOnceWhereTheLoopLeavesItsSubscriptAlone) {
    constexpr std::string_view kLoops[] = {
        "for j = 1 to 5\nfor i = 1 to 5\ntotal = total + grid(j, i) * i\nendfor\nendfor\nshow(total)\n",
        "row = 1\nfor j = 1 to 40\nfor i = 1 to 5\ntotal = total + grid(row, i)\nrow = 5 - row\nendfor\nendfor\n"
        "show(total, row)\n",
        "for j = 1 to 40\nfor i = 1 to 5\ntotal = total + cube(j \\ 14 + 1, 2, i) + cube(2, j \\ 10 + 1, i)\n"
        "endfor\nendfor\nshow(total)\n",
        "for j = 1 to 40\nfor i = 1 to 5\ntotal = total + cube(j \\ 10 + 1, 3, i) * grid(2, i)\nendfor\nendfor\n"
        "show(total)\n",
        "for j = 1 to 40\nfor i = 1 to 5\ntotal = total + grid(j \\ 10 + 1, i)\nif i = 4 then\nj = j + 1\nendif\n"
        "endfor\nendfor\nshow(total, j)\n",
    };
    compare_cases(7000,
                  "long grid(4, 5), cube(4, 3, 5), row\nfunction main() {\nlong i, j, k, total\n"
                  "for i = 1 to 4\nfor j = 1 to 5\ngrid(i, j) = i * 10 + j\n"
                  "for k = 1 to 3\ncube(i, k, j) = i * 100 + k * 10 + j\nendfor\nendfor\nendfor\n",
                  kLoops, "}\n");
}

// A row's subscript that the loop leaves alone but something else changes between its runs, out of range where the loop
// no longer reads the row, or an element of an array that the loop writes to, addresses the row that the reference
// loop addresses.
TEST_F(Tiers, AddressTheRowThatTheSubscriptNamesNow) {
    constexpr std::string_view kLoops[] = {
        "for j = 1 to 40\nk = j / 5 + 1\nfor i = 1 to 5\nif j < 20 then\ntotal = total + grid(k, i)\nendif\n"
        "endfor\nendfor\nshow(total, k)\n",
        "for j = 1 to 40\nfor i = 1 to 5\ntotal = total + grid(rows(1), i)\nrows(1) = 5 - rows(1)\nendfor\nendfor\n"
        "show(total)\n",
        "for j = 1 to 40\nfor i = 1 to 5\ntotal = total + grid(rows(2), i) + grid(k, i)\nendfor\nk = k + 1\n"
        "if k = 5 then\nk = 1\nendif\nendfor\nshow(total, k)\n",
        "for j = 1 to 40\nfor i = 1 to 5\ntotal = total + grid(k, i)\nendfor\nk = 2 - j \\ 3\nendfor\nshow(total, k)\n",
    };
    compare_cases(7050,
                  "long grid(4, 5), rows(2)\nfunction main() {\nlong i, j, k, total\nk = 2\nrows(1) = 1\nrows(2) = 4\n"
                  "for i = 1 to 4\nfor j = 1 to 5\ngrid(i, j) = i * 10 + j\nendfor\nendfor\n",
                  kLoops, "}\n");
}

// A part of a string cleans it, and the bytes behind its end are then gone; a view of them that the statement has
// noted before, through a based string laid on them, still has them, as the reference loop's join copied them.
TEST_F(Tiers, JoinWhatABasedStringViewedBeforeAPartCleansItsField) {
    constexpr std::string_view kStatements[] = {
        "t = t & window & \"a\" & t(7; 5)",
        "t = t & strip$(window) & \"a\" & t(7; 5)",
        "u = t & window & t(2)",
        "t = window & t(2; 3)",
    };
    compare_cases(7060,
                  "string t(24), u(30), window(5) based\nfunction main() {\nlong i\nfor i = 1 to 30\n"
                  "base window at t(i \\ 8 + 1)\nif i \\ 13 = 0 then\nt = \"\"\nendif\n",
                  kStatements, "\nt = t & \"b1\"\nshow(i, t, u)\nendfor\n}\n");
}

// The text of a long is made within the trace, where it is joined, stored, measured or handed on to a step, and cut
// where the field is short; a double or a text keeps the road of the built-in, and an error names str$ as called last.
TEST_F(Tiers, WriteTheTextOfALongWhereItIsUsed) {
    constexpr std::string_view kStatements[] = {
        "line = line & str$(i * 7919 - 40000) & \",\"",
        "line = str$(n) & \"/\" & str$(-i)\nn = n * 3 + 2147483000",
        "short = str$(i * 1000003)\nn = n + len(short) + len(str$(i - 20))",
        "line = shiftl$(str$(i) & \"x\") & str$(i)",
        "line = line & str$(i / 2.0) & str$(i \\ 3) & str$(short)",
        "line = line & str$(i / 4.0) & \"|\"",
        "line = str$(i) & str$(row(i))",
    };
    compare_cases(7100,
                  "long row(15)\nstring line(60), short(4)\nfunction main() {\nlong i, n\nn = -2147483647 - 1\n"
                  "for i = 1 to 24\nif len(line) > 40 then\nline = \"\"\nendif\n",
                  kStatements, "\nendfor\nshow(i, n, line, short)\n}\n");
}

// A function that a trace calls writes to the arrays that it is lent, one after another, one of them twice, a based one
// that is laid elsewhere between two runs of the loop; the caller reads what it wrote, alone or taking turns.
TEST_F(Tiers, SeeWhatACallOfTheSameTraceWroteToTheArraysThatItLent) {
    constexpr std::string_view kSource = R"(
long a(6), b(12), window(6) based
function long bump(ref long x(), long i) {
x(i) = x(i) + i
return(x(i))
}
function long twice(ref long x(), ref long y(), long i) {
x(i) = x(i) + 1
y(i) = y(i) * 2
return(x(i) + y(i))
}
function long inner(ref long q(), long i) {
q(i) = q(i) + 3
return(q(i))
}
function long outer(ref long p(), long i) {
long v
v = inner(p, i) + p(i)
p(i) = p(i) - 1
return(v + inner(p, 7 - i))
}
function main() {
long i, sum
base window at b(2)
for i = 1 to 300
sum = sum + bump(a, i \ 6 + 1) + bump(b, i \ 12 + 1)
sum = sum + twice(a, a, i \ 6 + 1) + twice(a, b, i \ 6 + 1) + outer(a, i \ 6 + 1)
sum = sum + outer(window, i \ 6 + 1) + a(1) + b(3) + window(1)
if i = 150 then
base window at b(4)
endif
endfor
show(sum, a(1), a(2), a(3), a(4), a(5), a(6), b(1), b(2), b(3), b(4), b(5), b(6), b(7))
}
)";
    for (const int count : {1, 2}) {
        processes = count;
        for (const int32_t slice : {1024, 97}) {
            SCOPED_TRACE(testing::Message() << count << " processes, slice " << slice);
            vm.machine.settings.timeslice = slice;
            compare_tiers("program" + std::to_string(4000 + count * 10 + (slice == 97)), std::string(kSource), {"-l"});
        }
    }
}

// A trace checks the last subscript of an element where it reads or writes the element, which may be after the
// built-ins that the statement calls; the reference loop checks it where the element is addressed. The error names the
// built-in that was called last before that, in the statement or before it, as the reference loop names it.
TEST_F(Tiers, NameTheBuiltinCalledBeforeAnElementOutOfRange) {
    constexpr std::string_view kStatements[] = {
        "row(i) = pos(\"abc \", \"b\")",       "row(i) = len(text)",
        "n = n + row(i) * asc(text) + abs(n)", "row(abs(i)) = asc(text) + abs(n)",
        "n = n + asc(text) + row(i)",          "n = n + grid(2, i) + len(text)",
        "weights(i) = sqrt(weights(1) + 2.0)", "if row(i) > abs(n) then\nn = n + 1\nendif",
    };
    compare_cases(6000,
                  "long row(8), grid(3, 8), i, n\ndouble weights(8)\nstring text(10)\nfunction main() {\n"
                  "text = \"abcdef\"\nfor i = 1 to 12\nn = n + int(1.5)\n",
                  kStatements, "\nendfor\nshow(n)\n}\n");
}

// A remainder by zero is not a number, and no fault: the sums, products, comparisons, conversions and built-ins that
// read it in later statements fault no more than it did.
TEST_F(Tiers, CarryANumberThatIsNoneThroughTheStatementsThatReadIt) {
    constexpr std::string_view kSource = R"(
function main() {
long i, n
double x, y, z, w
x = 5.0
for i = 1 to 60
z = x \ y
w = z * 2.0 + 1.0
if w > 1.0 then
n = n + 1
endif
if z * 3.0 - 1.0 = w then
n = n + 2
endif
w = (z + 1.0) * (x - 2.0) / 3.0
n = n + w * 1.0 + 2.0
show(i, n, w, abs(z * 2.0 - 1.0), sqrt(z * 2.0 + 1.0))
endfor
}
)";
    compare_tiers("program5000", std::string(kSource), {"-l"});
}

// A function that only loads and stores elements of lists keeps the string stack's mark through its call, within a
// statement that joins texts before and after it; the texts are whole, and an element out of range within it fails
// where the reference loop fails, with its frame there.
TEST_F(Tiers, KeepTheStringsOfAStatementThroughACallThatLoadsAndStoresElements) {
    constexpr std::string_view kStatements[] = {
        "t = str$(i) & \"-\" & str$(weigh(i \\ 8 + 1)) & \"/\" & str$(scale(i \\ 8 + 1))",
        "t = t(1; 6) & str$(weigh(i \\ 8 + 1) + weigh(i \\ 5 + 1))",
        "t = str$(i) & \"-\" & str$(weigh(i \\ 9 + 1))",
        "n = n + weigh(8 + i / 290)\nt = str$(n)",
    };
    compare_cases(
        8300,
        "long numbers(8)\ndouble weights(8)\nstring t(40)\n"
        "function long weigh(long i) {\nnumbers(i) = numbers(i) + i\nreturn(numbers(i) * 3 + numbers(9 - i))\n}\n"
        "function double scale(long i) {\nweights(i) = weights(i) + 0.5\nreturn(weights(i) * 2.0)\n}\n"
        "function main() {\nlong i, n\nfor i = 1 to 300\n",
        kStatements, "\nendfor\nshow(i, n, t, numbers(1), weights(8))\n}\n");
}

// A long divided by a constant, or its remainder, rounds toward zero and takes the dividend's sign at both ends of the
// type, by a power of two up to 2 to the 30th, by one, by negative divisors and by -1, whose quotient of the least long
// fails; the in-place forms and a division by a double keep their types.
TEST_F(Tiers, DivideByConstantsAsTheReferenceLoopDoes) {
    constexpr std::string_view kDivisions[] = {
        "q = n / 2\nr = n \\ 2",
        "q = n / 1073741824 + n / 65536\nr = n \\ 1073741824 + n \\ 8",
        "q = n / 3 + n / 641\nr = n \\ 7 - n \\ 65537",
        "q = n / 2147483647\nr = n \\ 2147483647 + n \\ 1",
        "q = n / 1\nr = n \\ -1",
        "q = n / -4 + n / -3\nr = n \\ -4 + n \\ -2147483647",
        "n = n / 16\nr = r \\ 16\nq = q / 5",
        "q = n / 4.0 + n \\ 4.0\nx = n / 8 + n \\ 6",
        "q = n / -1\nr = n \\ 5",
    };
    compare_cases(8000,
                  "function main() {\nlong i, n, q, r\ndouble x\nfor i = 1 to 70\nn = (i - 35) * 61356676 - i \\ 3\n"
                  "r = n - 7\nq = -n\nif i = 1 or i = 69 then\nn = -2147483647 - 1\nendif\n"
                  "if i = 2 or i = 70 then\nn = 2147483647\nendif\n",
                  kDivisions, "\nshow(i, n, q, r, x)\nendfor\n}\n");
}

// A sum or difference that computes a product has the product's overflow, and not a fault where neither overflows
// or where the sum alone overflows; comparisons of doubles whose difference overflows or is no number, of negative
// zeros and of subnormals branch as the reference loop branches.
TEST_F(Tiers, CombineAndCompareDoublesAtTheirEnds) {
    constexpr std::string_view kStatements[] = {
        "z = x * y + w\nz = w - x * y\nz = x * y - w",
        "z = x * 1e300 + w * 1e300",
        "z = big * 1.5 + x * 1e300",
        "z = -0.0 * x + 0.0\nn = n + (z = 0.0) + (-z < 0.0) + (z - 0.0 = -0.0)",
        "n = n + (big > -big) + (-big < big) + (big = -big) + (-big >= big * i)",
        "n = n + (v > 0.0) + (v < 0.0) + (v = 0.0) + (v <> v) + (v = v) + (v > x)",
        "z = tiny * i\nn = n + (z > 0.0) + (z * 1e-5 = 0.0) + (z < z * 2.0) + (z > -tiny)",
        "if v * x + 1.0 > 1.0 then\nn = n + 1\nendif\nz = v * x - 1.0",
    };
    compare_cases(
        8100,
        "function main() {\nlong i, n\ndouble x, y, z, w, v, big, tiny\nv = 1.0 \\ 0.0\nw = 1.0\n"
        "big = 9e300 * 1e7\ntiny = 1e-300 * 1e-18\nfor i = 1 to 40\nx = i * 1e7\ny = x * 1e292\nw = -w * 1e7\n",
        kStatements, "\nshow(i, n, z)\nendfor\n}\n");
}

// A function with neither parameters nor locals, which a trace enters again and again without pushing its frames,
// reaches the limit of the address stack at the depth where the reference loop does, whether it makes strings or not.
TEST_F(Tiers, ReachTheLimitOfCallsWhereTheReferenceLoopDoes) {
    constexpr std::string_view kFunctions[] = {
        "function down() {\nc = c + 1\nif c < limit then\ndown()\nendif\n}\n",
        "function long down() {\nc = c + 1\nif c < limit then\nreturn(down() + 1)\nendif\nreturn(c)\n}\n",
        "function long down() {\nc = c + 1\nif c < limit then\nt = str$(c) & \"x\"\nreturn(down() + len(t))\n"
        "endif\nreturn(c)\n}\n",
    };
    for (size_t each = 0; each < std::size(kFunctions); ++each) {
        SCOPED_TRACE(kFunctions[each]);
        constexpr int32_t kLimits[] = {90, 498, 499, 500, 501};
        for (size_t limit = 0; limit < std::size(kLimits); ++limit) {
            const std::string source =
                "long c, limit\nstring t(12)\n" + std::string(kFunctions[each]) +
                "function main() {\nlong i\nfor i = 1 to 20\nc = 0\nlimit = " + std::to_string(kLimits[limit]) +
                "\ndown()\nshow(i, c, t)\nendfor\n}\n";
            compare_tiers("program" + std::to_string(8200 + each * 10 + limit), source, {"-l"});
        }
    }
}

// A branch within a function that the loop's trace has called goes on in a trace of its own either way, within the
// same deferred frames: returns from either side and from a loop, strings and references on the other side, a call
// within the call, and a fault there, which names the frames as the reference loop does.
TEST_F(Tiers, GoOnWithinACallOfTheTraceByEitherWayOfItsBranches) {
    constexpr std::string_view kHead = R"(long m
string t(20)
function long grade(long x, long low, long high) {
if x < low then
return(0)
endif
if x >= high then
return(x - high + 2)
else
if x \ 2 = 0 then
return(1)
endif
endif
return(x \ 10)
}
function long factor(long n) {
long d
for d = 2 to 7
if n \ d = 0 then
return(d)
endif
endfor
return(n)
}
function long label(long n) {
string s(20)
if n \ 3 = 0 then
s = "n" & str$(n)
t = s & "!"
return(len(s))
endif
m = m + 1
return(n)
}
function order(ref long a, ref long b) {
long k
if a > b then
k = a
a = b
b = k
endif
}
function long twice(long x) {
if x \ 3 = 0 then
return(x + x)
endif
return(x)
}
function long share(long a, long b) {
if a \ 2 = 0 then
return(a / (b - 40))
endif
return(a)
}
function main() {
long i, j, k, n
for i = 1 to 60
)";
    constexpr std::string_view kBodies[] = {
        "n = n + grade(i, 20, 40)",
        "n = (n + factor(i)) \\ 1000",
        "n = n + label(i) + len(t)",
        "j = i \\ 7\nk = i \\ 5\norder(j, k)\nn = n + k * 10 - j",
        "n = n + twice(grade(i, 10, 50)) + twice(i)",
        "n = n + share(i, i)",
    };
    compare_cases(8300, kHead, kBodies, "\nendfor\nshow(n, m, t)\n}\n");
}

// A function's variables are decoded at its first call, in either tier; one that an earlier function has decoded is
// used as it is. An object without names has none for its variables.
TEST_F(Tiers, DecodeTheVariablesOfAFunctionAtItsFirstCall) {
    constexpr std::string_view kSource =
        "long c\nfunction long f(long a) {\nlong r\nr = a + c\nreturn(r)\n}\n"
        "function long g(long b) {\nc = c + b\nreturn(c)\n}\n"
        "function main() {\nlong i\nfor i = 1 to 3\nshow(f(i), g(i))\nendfor\n}\n";
    processes = 1;
    vm.notes_ticks = false;
    trace_level() = 2;
    for (const bool named : {true, false}) {
        install_program(vm.environment, named ? "named" : "unnamed", kSource,
                        named ? std::vector<std::string>{"-l"} : std::vector<std::string>{});
        testing::internal::CaptureStderr();
        const std::string shown = run(vm.environment.path(named ? "named" : "unnamed"), dbg::kSymbolLoading);
        const std::string traced = testing::internal::GetCapturedStderr();
        debug_flags() = 0;
        EXPECT_EQ(shown.substr(0, shown.find('\n')), "1|1|3|3|6|6") << shown;
        // The addresses and flags of the symbols, and the source places of the lines, differ from run to run.
        const std::string trace = std::regex_replace(traced, std::regex(R"(\(0x[0-9a-f]+\) | flags .*)"), "");
        const std::string local = "[static/local]";
        const std::vector<std::string> expected = {
            "allocating function arguments 1\n", "symbol reading from object " + (named ? "f.a" : local),
            "allocating function locals 1\n",    "symbol reading from object " + (named ? "f.r" : local),
            "allocating function externals 1\n", "symbol reading from object " + (named ? "c" : local),
            "allocating function arguments 1\n", "symbol reading from object " + (named ? "g.b" : local),
            "allocating function externals 1\n", "symbol ext. used in object " + (named ? "c" : local)};
        size_t at = 0;
        for (const std::string& line : expected) {
            at = trace.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << " in\n" << trace;
        }
    }
    trace_level() = 0;
}

// A process that runs alone is granted each next slice where its trace reaches the end of one, as the scheduler would
// grant it: the polls for input come at the same decisions, priority and ticks are kept as the decision keeps them, a
// new nice value counts from the next decision on, and the scheduler's trace, which such a grant would not write, has
// each decision. Within a call the trace goes on with the frames and the lines that a fault there then names.
TEST_F(Tiers, GrantALoneProcessItsSlicesAsTheSchedulerWould) {
    constexpr char kSource[] = R"(long s, k
function long step.of(long n) {
if n \ 3 = 0 then
return(n \ 7)
endif
return(n + 1)
}
function long ratio(long n) {
return(s / (n - 40001))
}
function main() {
long i
for i = 1 to 60000
s = (s + i \ 7) \ 100000
endfor
show(decisions())
be.nice(7)
for i = 1 to 2000
s = (s + step.of(i)) \ 100000
endfor
show(decisions())
be.nice(-3)
for i = 1 to 40001
k = (k + ratio(i)) \ 1000
endfor
show(decisions())
}
)";
    processes = 1;
    install_program(vm.environment, "program8400", kSource, {"-l"});
    const std::string object = vm.environment.path("program8400");
    int lines = 0;
    trace_output().after_line = [&lines] { ++lines; };
    struct Case {
        int32_t slice, maxinterval;
        uint32_t debug_word;
    };
    for (const Case& each : {Case{97, 0, 0}, Case{1024, 0, 0}, Case{61, 300, 0}, Case{97, 0, dbg::kScheduler}}) {
        SCOPED_TRACE(testing::Message() << "slice " << each.slice << ", maxinterval " << each.maxinterval
                                        << ", debug word " << each.debug_word);
        vm.machine.settings.timeslice = each.slice;
        vm.machine.settings.maxinterval = each.maxinterval;
        const auto traced_run = [&](uint32_t debug_word) {
            SchedulerState& scheduler = scheduler_state();
            scheduler.poll_counter = scheduler.poll_interval = 0;
            lines = 0;
            return run(object, debug_word);
        };
        const std::string reference = traced_run(dbg::kCheckedLoop | each.debug_word);
        const int reference_lines = lines;
        EXPECT_EQ(traced_run(each.debug_word), reference);
        EXPECT_EQ(lines, reference_lines);
    }
    trace_output().after_line = nullptr;
}

// An interrupt stops a process that runs alone at the end of the slice in which it came, in either tier.
TEST_F(Tiers, StopALoneProcessAtTheEndOfTheSliceOfAnInterrupt) {
    constexpr char kSource[] = R"(long s
function main() {
long i
for i = 1 to 60000
s = (s + i \ 7) \ 100000
if i = 20000 then
interrupt()
endif
if i \ 200 = 0 then
show(i, s)
endif
endfor
}
)";
    ASSERT_TRUE(platform::catch_stop_signals());
    processes = 1;
    install_program(vm.environment, "program8410", kSource, {});
    const std::string object = vm.environment.path("program8410");
    const auto stopped_run = [&](uint32_t debug_word) {
        const std::string text = run(object, debug_word);
        EXPECT_TRUE(platform::stop_requested());
        platform::clear_stop_request();
        for (mir_process* const process : all_processes()) process_terminate(*process, ExitReason::kKilled);
        vm.run();
        return text;
    };
    for (const int32_t slice : {97, 1024}) {
        SCOPED_TRACE(testing::Message() << "slice " << slice);
        vm.machine.settings.timeslice = slice;
        const std::string reference = stopped_run(dbg::kCheckedLoop);
        EXPECT_EQ(reference.find("|20200|"), std::string::npos) << reference;
        EXPECT_EQ(stopped_run(0), reference);
    }
}

TEST(Divisor, DividesAsTheProcessorDoes) {
    std::mt19937 random(59);
    for (const int32_t divisor :
         {2, 3, 4, 5, 6, 7, 10, 641, 1024, 65535, 65537, 1000003, 1 << 30, (1 << 30) + 1, INT32_MAX - 1, INT32_MAX}) {
        for (int each = 0; each < 10000; ++each) {
            const auto number = static_cast<int32_t>(random());
            EXPECT_EQ(fast::Divisor(divisor).quotient(number), number / divisor) << number << " / " << divisor;
        }
        for (const int32_t near : {0, divisor, -divisor, INT32_MAX / divisor * divisor, INT32_MIN / divisor * divisor,
                                   INT32_MAX, INT32_MIN}) {
            for (const int64_t dividend : {near - 1L, near + 0L, near + 1L}) {
                const auto number = static_cast<int32_t>(dividend);
                EXPECT_EQ(fast::Divisor(divisor).quotient(number), number / divisor) << number << " / " << divisor;
                if (!std::has_single_bit(static_cast<uint32_t>(divisor))) continue;
                const int exponent = std::countr_zero(static_cast<uint32_t>(divisor));
                EXPECT_EQ(fast::quotient_by_power_of_two(number, exponent, divisor - 1), number / divisor)
                    << number << " / " << divisor;
                EXPECT_EQ(fast::remainder_by_power_of_two(number, divisor - 1), number % divisor)
                    << number << " % " << divisor;
            }
        }
    }
}

}  // namespace
}  // namespace tarv::test
