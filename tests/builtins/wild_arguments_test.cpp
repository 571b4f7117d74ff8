// Calls every built-in with arguments that the compiler would refuse, since objects need not come from the compiler.
// A call may end its own process, and nothing more. This is worth most under the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "builtins/all/families.h"
#include "builtins/builtin_machine.h"
#include "env/log/log.h"
#include "env/streams/standard_streams.h"
#include "env/texts/data_languages.h"
#include "util/words.h"

namespace tarv::test {
namespace {

/// Families and single built-ins that touch the system, wait, or end the runtime. An FTP session reaches a peer
/// and waits for its greeting, which never comes where any address answers a connection; keys and typed input
/// wait for a display that the test has not.
constexpr std::string_view kSparedFamilies[] = {"process control", "diagnostics", "post boxes", "ftp"};
constexpr std::string_view kSparedBuiltins =
    "seq.open seq.unlink dir.open dir.open.tree creat.tmp.file$ setenv change.password set.debug.cpu.opts "
    "mkdir rmdir symlink file.cp file.mv file.rm file.chmod file.chown "
    "receive.bucket$ send.wait kelm.receive$ kelm.receive.buffer next.event peek.event send.signal "
    "keyin$ data.input get #input input.field";

constexpr std::string_view kProgram = R"(
function main()
{
	long	number, numbers(3), grid(2, 4), no.numbers(1) based, frozen, tree
	double	real, reals(2)
	string	bytes(20), text(8), field(4) fixed, single(1), texts(3, 2), cells(2, 2, 2), no.text(1) based, heap(1) based
	string	title(4) mb, titles(3, 2) mb, no.titles(1, 1) mb based

	text = "%s%*d"
	title = chr$(155)
	titles(1, 2) = ml_all_langs("ab")
	grid(1, 1) = 1
	grid(1, 3) = 6
	grid(1, 4) = 2
	alloc.mem(heap, 40)
	frozen = graph.create()
	graph.freeze(frozen)
	tree = xmlreadfromstring("<a b='c'><e0>1</e0><e1><e0>2005-01-02</e0></e1>d</a>", bytes)
	dummy(0, 1, 2, 3, -1, 2147483647, -2147483647 - 1, 1.0e300, -0.5, sqrt(-1), "", "w+", "en_US", "LDS", "9V9",
		"%9999999999$s%.*f%D(%%", "%U%u%A%@", chr$(155) & "a", string.set$("long ", 2000),
		number, numbers, numbers(3), grid, no.numbers, real, reals, reals(2),
		text, text(7; 2), field, single, texts, texts(2, 2), cells, no.text, heap,
		title, title(2; 2), titles, titles(1, 2), no.titles,
		ims.openfba(bytes, 100, "w+"), sha.create(),
		expr.compile("$$"), graph.create(), frozen, bfiter.create(frozen),
		tree, xmlgetfirstchild(tree), xmlgetlastchild(tree))
}
)";

/// The last samples are handles. Taken for sizes they would only cost time, being a billion or more.
constexpr int kHandles = 7;
constexpr std::string_view kFamiliesWithHandles[] = {"expressions",       "graphs",    "XML documents",
                                                     "XML node contents", "XML trees", "XML between processes",
                                                     "XML as values"};

using Choice = std::vector<int>;  // of samples, one for each argument

/// Every sample in all places at once, and then mixtures; from the fewest arguments allowed to too many.
std::vector<Choice> choices_for(const builtin_entry& entry, int samples) {
    constexpr int kMixtures = 100;
    constexpr int kMostExtra = 4;
    std::minstd_rand random(std::hash<std::string_view>()(entry.name));
    std::vector<Choice> choices;
    for (int round = 0; round < samples + kMixtures; ++round) {
        Choice choice(entry.required_arguments + random() % kMostExtra);
        for (int& sample : choice) sample = round < samples ? round : static_cast<int>(random() % samples);
        choices.push_back(choice);
    }
    return choices;
}

/// The samples are the arguments of `outer`.
void call_with(BuiltinCall& outer, const builtin_entry& entry, const Choice& choice) {
    mir_process& process = outer.process();
    SymbolStack& stack = process.cpu.stack;
    const int32_t top = stack.top();
    for (const int sample : choice) stack.push(outer.arg(sample));
    if (choice.empty()) stack.push_temporary().become_long(0);

    BuiltinCall call(process, entry, static_cast<int>(choice.size()), nullptr, true);
    if (entry.function(call) == BuiltinResult::kString && !call.failed()) {
        EXPECT_LE(get_text(call.returned()).size(), call.returned().length) << entry.name;
    }
    stack.set_top(top);
}

bool is_spared(const BuiltinFamily& family, const builtin_entry& entry) {
    return std::ranges::count(kSparedFamilies, family.name) ||
           std::ranges::count(al_split_blanks(kSparedBuiltins), entry.name);
}

void try_every_builtin(BuiltinMachine& machine) {
    const std::string object = machine.install(kProgram);
    const QuietLog quiet;
    redirect_std_stream('e', "/dev/null");
    for (const BuiltinFamily& family : builtins::all_builtin_families()) {
        for (const builtin_entry& entry : family.rows) {
            if (is_spared(family, entry)) continue;
            const int unused = std::ranges::count(kFamiliesWithHandles, family.name) ? 0 : kHandles;
            std::optional<std::vector<Choice>> choices;
            machine.on_dummy = [&](BuiltinCall& outer) {
                if (!choices) choices = choices_for(entry, outer.argc() - unused);
                for (; !choices->empty() && !outer.failed(); choices->pop_back())
                    call_with(outer, entry, choices->back());
            };
            do {
                machine.messages.clear();
                machine.run(object);
                ASSERT_TRUE(choices) << testing::PrintToString(machine.messages);
            } while (!choices->empty());
        }
    }
}

TEST(WildArguments, LeaveAClassicRuntimeAlive) {
    BuiltinMachine machine(Store::kClassic);
    try_every_builtin(machine);
}

TEST(WildArguments, LeaveARuntimeWithDataLanguagesAlive) {
    al_read_data_langs("en_US:b\nnl_NL:a\n");
    BuiltinMachine machine(Store::kUnicode);
    try_every_builtin(machine);
}

}  // namespace
}  // namespace tarv::test
