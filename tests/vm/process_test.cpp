/*
 * Builds small programs with an assembler, runs them on a test machine and checks how processes
 * start, link to libraries, share objects, change state and end. An image is installed under a
 * path, exec_process_ext or vm.start makes a waiting process of it, and vm.run then runs what is
 * waiting. Results are read from the text vm.run returns, with shown texts joined by '|', from
 * vm.messages, from captured stderr or from the machine's own lists. Some cases change state
 * outside the fixture, such as settings, trace flags, allocator hooks or the shared clock, and the
 * order of their steps matters for that reason. The last three tests do without the fixture.
 */
#include <gmock/gmock.h>

#include "env/log/log.h"
#include "env/time/clock.h"
#include "env/users/user_record.h"
#include "expr/diagnostics.h"
#include "expr/evaluate.h"
#include "ipc/timers.h"
#include "memory/allocator.h"
#include "memory/host.h"
#include "platform/clock.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/harness/test_machine.h"
#include "vm/objects/instance.h"
#include "vm/objects/object_cache.h"
#include "vm/objects/quick_access.h"
#include "vm/process/creation.h"
#include "vm/process/globals.h"
#include "vm/process/groups.h"
#include "vm/process/scheduler.h"
#include "vm/process/scheduler_state.h"
#include "vm/process/session_timer.h"
#include "vm/process/termination.h"
#include "vm/settings.h"
#include "vm/values/access.h"

namespace tarv::test {
namespace {

using enum object::Opcode;
using namespace object::flag;
using testing::HasSubstr;

class Processes : public testing::Test {
protected:
    /// A library whose function bump adds 1 to the external `total`.
    std::string library(const char* name, uint32_t total_type = kLong) {
        // The type of total is a parameter so that a case can make it disagree with the kLong that
        // main_calls_bump_twice declares; the default agrees and links.
        Assembler dll;
        dll.export_function(dll.function("bump", with(X_INCR, {dll.variable(total_type | kExtern, {}, "total")})));
        return vm.install(name, dll.image());
    }

    // Declares total as an external of the main program too, so the increments made in the library
    // are visible here. It starts at 0, two calls of bump add 1 each, and show then prints "2". If
    // a call fails to link, the failure text comes out instead of a number.
    void main_calls_bump_twice(const std::string& library) {
        const int total = p.variable(kLong | kExtern, {}, "total");
        const Code bump = call(p.external_function("bump", library), 0, false);
        p.function("main", bump + bump + push(total) + p.call_builtin("show", 1, false));
    }

    TestMachine vm;
    Assembler p;
};

TEST_F(Processes, ALibraryIsLinkedAtItsFirstCallAndSharesExternals) {
    main_calls_bump_twice(library("counter"));
    // Starting does not run main, so there is one instance yet, that of the main program; the
    // library gets its own when bump is first called.
    const mir_process* const process = vm.start(p);
    EXPECT_EQ(process->instances.size(), 1U);
    EXPECT_EQ(vm.run(), "2");
    // An empty list means that the end of the process released both the program's object and the
    // library's.
    EXPECT_EQ(vm.machine.objects.oic_list(), "");
}

// The link trace: every step of the search above level 1, the line of the link at any level; a function linked
// once is found again at the first step.
TEST_F(Processes, TheLinkTraceShowsEachStepOfTheSearchAndTheLinkOfEachCall) {
    const std::string counter = library("counter");
    main_calls_bump_twice(counter);
    // Runs the same program afresh at the given trace level and returns the link lines alone. The
    // flags and the level are global, so they go back to 0 before the text is examined and do not
    // leak into the next run.
    const auto trace_at = [&](int32_t level) {
        debug_flags() |= dbg::kLinking;
        trace_level() = level;
        testing::internal::CaptureStderr();
        EXPECT_EQ(vm.run(p), "2");
        debug_flags() = 0;
        trace_level() = 0;
        const std::string trace = testing::internal::GetCapturedStderr();
        std::string links;
        // A line without the "):" mark loses just its first character, because npos + 2 wraps
        // round to 1; the min keeps the cut within an empty line.
        for (std::string_view line : split(trace, '\n')) {
            // Past the channel, the line number, the time and the process.
            line.remove_prefix(std::min(line.size(), line.find("):") + 2));
            if (line.starts_with("link_function") || line.starts_with("dll search") || line.starts_with("      "))
                links.append(line).append("\n");
        }
        return links;
    };
    const std::string looking = "link_function: looking for bump \n";
    const std::string searched = "dll search   : found bump in " + counter + "\n";
    const std::string step = "             : find STEP 2 in oip=" + counter + " HINT=1 bump\n";
    const std::string found = "link_function: found function bump in object " + counter + "\n";
    // The first call gives four lines: looking, the library found, the step and the function
    // found. The second gives two, looking and found, because the function is linked by then and
    // no search of libraries takes place.
    EXPECT_EQ(trace_at(2), looking + searched + step + found + looking + found);
    const std::string linked = "link_function: bump in object " + counter + "\n";
    EXPECT_EQ(trace_at(1), linked + linked);
}

TEST_F(Processes, AnExternalFunctionIsSoughtInItsOwnObjectBeforeAnyOther) {
    p.export_function(p.function("own", p.push_text("own") + p.call_builtin("show", 1, false)));
    p.file.used_dlls.push_back(vm.environment.path("absent"));
    // The entry is written by hand so that an external function bears the name of one this same
    // object exports. Its number is the last index, so it has to be taken before main is added.
    p.file.functions.push_back({"own", true, 0, 0});
    const int external = static_cast<int>(p.file.functions.size()) - 1;
    p.function("main", call(external, 0, false) + call(external, 0, false));
    EXPECT_EQ(vm.run(p), "own|own");
    EXPECT_EQ(vm.messages, std::vector<std::string>()) << "the absent object is never tried";
}

TEST_F(Processes, AForbiddenLibraryIsRefusedOnce) {
    main_calls_bump_twice(library("counter"));
    // Permission is withdrawn after the library is installed and before the run, so it is the link
    // at the first call that meets the refusal. The program calls bump twice, yet the refusal is
    // counted once.
    vm.permits_libraries = false;
    EXPECT_EQ(vm.run(p), "Dynamic Link failure function 'bump'");
    const std::string refusal = "no permission for '" + vm.environment.path("counter") + "'";
    EXPECT_EQ(std::ranges::count_if(vm.messages, [&](const std::string& text) { return text.starts_with(refusal); }),
              1);
}

TEST_F(Processes, AMissingLibraryFailsOnlyItsCall) {
    main_calls_bump_twice(vm.environment.path("absent"));
    EXPECT_EQ(vm.run(p), "Dynamic Link failure function 'bump'");
    // The first message gives the cause, the object that could not be read; the text of the run
    // gives the effect, the call that could not be linked.
    EXPECT_THAT(vm.messages.front(), HasSubstr("Can't read session or object"));
}

TEST_F(Processes, AFatalErrorInALibraryNamesTheLibrary) {
    Assembler dll;
    // The library itself links well; the error arises inside bump, which calls a builtin named
    // unknown. That puts the failure in library code while the process still belongs to p1.
    dll.export_function(dll.function("bump", dll.call_builtin("unknown", 0, false)));
    p.function("main", call(p.external_function("bump", vm.install("faulty", dll.image())), 0, false));
    vm.run(p);
    // back() on an empty vector is undefined, so the test has to stop here when nothing was
    // reported.
    ASSERT_FALSE(vm.messages.empty());
    EXPECT_THAT(vm.messages.back(),
                testing::MatchesRegex("Can not continue in p1 in DLL: .*faulty \\(bump\\)\\[last function:\\]"));
}

TEST_F(Processes, ExternalsOfDifferentTypesAreRefused) {
    main_calls_bump_twice(library("counter", kDouble));
    EXPECT_THAT(vm.run(p), HasSubstr("Dynamic Link failure external symbol 'total'"));
    // The flags of the library's variable come first and those the running program already has
    // come as expected, so DOUBLE is the library's and LONG is main's.
    EXPECT_THAT(vm.messages[1], testing::StartsWith("Flags DOUBLE|EXTERN expected LONG|EXTERN\n (main() in object"));
}

TEST_F(Processes, EachExternalOfAnotherTypeIsReported) {
    Assembler dll;
    const int total = dll.variable(kDouble | kExtern, {}, "total");
    const int other = dll.variable(kDouble | kExtern, {}, "other");
    // Both externals disagree with main's, and one run must report the two of them: the link does
    // not stop at the first mismatch.
    dll.export_function(dll.function("bump", with(X_INCR, {total}) + with(X_INCR, {other})));
    p.variable(kLong | kExtern, {}, "total");
    p.variable(kLong | kExtern, {}, "other");
    p.function("main", call(p.external_function("bump", vm.install("counter", dll.image())), 0, false));
    const std::string run = vm.run(p);
    EXPECT_THAT(run, HasSubstr("Dynamic Link failure external symbol 'total'"));
    EXPECT_THAT(run, HasSubstr("Dynamic Link failure external symbol 'other'"));
}

TEST_F(Processes, ExternalsOfOtherShapesAreRefusedWithTheDifference) {
    // Here ours holds the subscripts in the main program and theirs those in the library; the type
    // flags are equal, so the shape alone causes the refusal. In the messages, the number after
    // "Subscripts" is the position that differs: with {4, 2} against {4, 3} the first agrees and
    // the second is reported as source 2, external 3.
    const struct {
        uint32_t flags;
        std::vector<uint32_t> ours, theirs;
        const char* why;
    } cases[] = {
        {kString, {8}, {5}, "Load DLL: Subscripts 1, source 8, external 5"},
        {kLong | kArray, {3}, {3, 2}, "No of array dimensions 2 expected 1\n"},
        {kLong | kArray, {4, 2}, {4, 3}, "Load DLL: Subscripts 2, source 2, external 3"},
    };
    // The counter gives each library a path of its own, shape1 to shape3, so no case can meet the
    // object of an earlier one.
    for (int number = 0; const auto& [flags, ours, theirs, why] : cases) {
        Assembler dll;
        dll.variable(flags | kExtern, theirs, "shaped");
        dll.export_function(dll.function("bump", {}));
        const std::string library = vm.install("shape" + std::to_string(++number), dll.image());
        Assembler main;
        main.variable(flags | kExtern, ours, "shaped");
        main.function("main", call(main.external_function("bump", library), 0, false));
        EXPECT_THAT(vm.run(main), HasSubstr("Dynamic Link failure external symbol 'shaped'")) << why;
        EXPECT_THAT(vm.messages, testing::Contains(testing::StartsWith(why)));
    }
}

TEST_F(Processes, AGlobalFoundByNameIsSoughtAgainWhenTheProcessOrItsSetOfGlobalsChanges) {
    p.function("main", {});
    const std::string path = vm.install("plain", p.image());
    // Two processes of one program are used, since each has its own set of globals under the same
    // names.
    mir_process& first = *exec_process_ext(path, StartState::kRunning);
    mir_process& second = *exec_process_ext(path, StartState::kRunning);
    mir_symbol loaded, other, replacing, of_second;
    // One lookup object serves both processes throughout. What it found earlier must not be
    // returned once another process is current or the name is bound to something else.
    GlobalByName flag("test.flag");
    {
        const CurrentProcessScope in_first(first);
        EXPECT_EQ(flag.find(), nullptr);
        first.globals.add("test.flag", &loaded);
        EXPECT_EQ(flag.find(), &loaded) << "added after the first search";
        // add leaves a name that already has a global as it is, whereas bind below replaces it.
        first.globals.add("test.flag", &other);
        EXPECT_EQ(flag.find(), &loaded) << "a name that has a global keeps it";
        first.globals.bind("test.flag", &replacing);
        EXPECT_EQ(flag.find(), &replacing) << "replaced";
    }
    {
        const CurrentProcessScope in_second(second);
        EXPECT_EQ(flag.find(), nullptr) << "another process";
        second.globals.bind("test.flag", &of_second);
        EXPECT_EQ(flag.find(), &of_second);
    }
    {
        const CurrentProcessScope in_first(first);
        EXPECT_EQ(flag.find(), &replacing);
        // The symbol is changed through the variable itself, without touching the set of globals,
        // so lval has to read the value anew although the symbol found is the same.
        replacing.become_long(0);
        EXPECT_EQ(flag.lval(), 0);
        put_lval(replacing, 7);
        EXPECT_EQ(flag.lval(), 7) << "the value is read at each call";
    }
    // The symbols are locals of this test, so both processes let go of them before vm.run takes
    // the processes to their end.
    first.globals.bind("test.flag", nullptr);
    second.globals.bind("test.flag", nullptr);
    vm.run();
}

TEST_F(Processes, ShareAnObjectUnlessItsPathIsDynamic) {
    p.function("main", {});
    const std::string path = vm.install("shared", p.image());
    // Returns the object behind a newly started process. The process is left waiting, so its
    // object stays in use until vm.run.
    const auto object_of_new_process = [&] {
        return exec_process_ext(path, StartState::kRunning)->cpu.instance->object;
    };
    EXPECT_EQ(object_of_new_process(), object_of_new_process());
    // The last number is the count of references, one for each of the two processes just started.
    EXPECT_THAT(vm.machine.objects.oic_list(), HasSubstr("     N    N    2"));
    vm.run();

    // The elements are separated by colons, and one that occurs in the path makes the object
    // dynamic; here "/shared" does. Each process then loads its own copy, and as both still wait,
    // the two copies cannot have the same address.
    vm.machine.root->dyn_path_elems = "elsewhere:/shared";
    EXPECT_NE(object_of_new_process(), object_of_new_process());
    // The flag is set on the parent but acts on the child, which loads the path with ".dbg" added
    // when it is started.
    vm.machine.root->load_flags = kChildrenLoadDebugVersions;
    vm.install("shared.dbg", p.image());
    EXPECT_EQ(object_of_new_process()->name, path + ".dbg");
    vm.run();
}

TEST_F(Processes, AreNamedAfterTheirObjectAndPassTheirLoadFlagsOn) {
    p.function("main", {});
    const std::string path = vm.install("a_program_with_a_long_name", p.image());
    vm.machine.root->load_flags = kChildrenLoadDebugVersions | kChildrenLoadFromDisk;
    mir_process& child = *exec_process_ext(path, StartState::kRunning);
    // Both names are cut to 16 characters, which ends this one after "with_a".
    EXPECT_EQ(child.program_name, "a_program_with_a");
    EXPECT_EQ(child.session_name, "a_program_with_a");
    // The kChildren flags of the root turn into the plain load flags of its child. A child hands
    // its own plain flags on unchanged, as the two starts below show, so a flag cleared in a child
    // is missing in its children too.
    EXPECT_EQ(child.load_flags, kLoadDebugVersions | kLoadFromDisk);
    {
        const CurrentProcessScope in_child(child);
        EXPECT_EQ(exec_process_ext(path, StartState::kRunning)->load_flags, kLoadDebugVersions | kLoadFromDisk);
        child.load_flags = kLoadFromDisk;
        EXPECT_EQ(exec_process_ext(path, StartState::kRunning)->load_flags, kLoadFromDisk);
    }
    vm.run();
    EXPECT_EQ(exec_process_ext(vm.environment.path("mmen00000000"), StartState::kRunning), nullptr);
    EXPECT_EQ(vm.messages.back(), "no permission for 'ottstpmenu'") << "a menu is run by the menu program";
}

TEST_F(Processes, ObjectsWithLinesGetCoverageCountersAndOthersDoNot) {
    const uint32_t text = *p.file.strings.add("x = 1");
    // The instruction carries the place of its source text in the string table as three parts,
    // highest first.
    const Code line = {LINE, 0, 1, static_cast<int>(text >> 16), static_cast<int>(text >> 8), static_cast<int>(text)};
    p.function("main", line + line);
    // The same code is loaded twice: with kProfile it has line_count 2 and counters, without it
    // line_count is -1, meaning no counters at all.
    for (const auto& [flags, lines] : {std::pair(object::object_flag::kProfile, 2), std::pair(0U, -1)}) {
        p.file.header.object_flags = flags;
        const oic_instance& instance = *vm.start(p)->instances.front();
        EXPECT_EQ(instance.line_count, lines);
        EXPECT_EQ(instance.counters.empty(), lines < 0);
    }
    vm.run();
}

TEST_F(Processes, DamagedObjectsDoNotStart) {
    p.function("main", {NOP});
    const std::string sound = p.image();
    std::string flipped = sound;
    // Flips one bit behind the header, so the length and the header remain right and the damage
    // has to be noticed in the content.
    flipped[object::kHeaderSize + 12] ^= 1;
    Assembler underflow;
    // POP with nothing pushed would take from an empty stack; the object is refused at loading,
    // before any of it runs.
    underflow.function("main", {POP});
    Assembler huge;
    // The subscripts multiply to 2^40 elements, more than 32 bits can count, so the size has to be
    // checked before memory is asked for.
    huge.variable(kDouble | kArray | kExtern, {1 << 20, 1 << 20});
    huge.function("main", {});

    const std::pair<std::string, const char*> cases[] = {
        {sound.substr(0, 100), "Corrupted Object header"},
        {std::string(200, 'x'), "Illegal object"},
        {flipped, "corrupted tot_bytes"},
        {underflow.image(), "corrupted object"},
        {huge.image(), "Illegal value for size"},
    };
    for (const auto& [image, message] : cases) {
        // The images are installed under one name in turn. A failed load that stayed in the cache
        // would answer for the next image and give the wrong message.
        EXPECT_EQ(exec_process_ext(vm.install("bad", image), StartState::kRunning), nullptr);
        EXPECT_THAT(vm.messages.back(), HasSubstr(message));
        // A start that fails midway must make the parent current again and, as checked after the
        // loop, leave neither a cached object nor a counted child.
        EXPECT_EQ(current_process(), vm.machine.root.get());
    }
    EXPECT_EQ(vm.machine.objects.oic_list(), "");
    EXPECT_EQ(vm.machine.root->children, 0);
}

TEST_F(Processes, StartWithPredefinedVariablesAndInheritSome) {
    p.function("main", {});
    mir_process& parent = *vm.start(p);
    {
        const CurrentProcessScope in_parent(parent);
        put_global_sval("spool.device", "LP1");
        put_global_lval("e", 5);
        // The child is started while the parent is the current process, which is what makes it
        // inherit from that one. The scopes end in reverse order, so the parent becomes current
        // again before the root does.
        const CurrentProcessScope in_child(*vm.start(p));
        EXPECT_EQ(global_symbol_value("spool.device"), "LP1");
        // Not each global passes to a child: spool.device is inherited, while e starts again at 0
        // although the parent has 5.
        EXPECT_EQ(get_global_lval("e"), 0);
        EXPECT_EQ(get_global_lval("parent"), parent.pid);
        EXPECT_EQ(get_global_lval("background"), 1);
        EXPECT_EQ(global_symbol_value("language$"), std::string(1, user_record().language));
    }
    EXPECT_EQ(vm.run(), "");
}

TEST_F(Processes, ExpressionsAndAliasesReachTheGlobals) {
    p.variable(kLong | kExtern, {}, "attr.maxlen");
    p.variable(kLong | kExtern, {}, "ttgfd101.maxd");
    p.variable(kDouble | kArray | kExtern, {3}, "amounts");
    p.function("main", {});
    {
        mir_process& process = *vm.start(p);
        const CurrentProcessScope in_process(process);
        const auto evaluate = [](const char* text) { return yy_eval_double(Expression(text).get()); };
        // The value is set under attr.maxlen and read below as ttgfd101.maxd, so the two names
        // must reach the same value: 12 + 0.5 gives 12.5.
        mir_set_predefined_long(process, quick_slot("attr.maxlen"), 12);
        evaluate("amounts(2) := ttgfd101.maxd + 0.5");
        EXPECT_EQ(evaluate("amounts(2)"), 12.5);
        // pid is a long, so its largest value is that of a 32-bit integer; the name of the
        // variable matters here, not its value.
        EXPECT_EQ(evaluate("fmax(pid)"), INT32_MAX);
        // amounts has three elements, so subscript 4 is out of bounds: the expression yields 0,
        // sets the error and reports it, and the process goes on.
        EXPECT_EQ(evaluate("amounts(4)"), 0);
        EXPECT_EQ(expr_err(), kExpressionFailed);
        EXPECT_THAT(vm.messages.back(), HasSubstr("Array bound error for variable 'amounts'"));
        const std::pair<const char*, const char*> refused[] = {
            {"amounts(1, 2)", "Bad number of subscripts for variable 'amounts'"},
            {"no.such.name + 1", "Unknown symbol 'no.such.name' in expression: value 0 assumed"},
            {"no.such.name := 1", "Unknown symbol 'no.such.name' in assignment expression"},
        };
        for (const auto& [text, message] : refused) {
            // The error stays set after a failure, so without clearing it each later case would
            // pass on the strength of the one before.
            expr_err() = 0;
            evaluate(text);
            EXPECT_EQ(expr_err(), kExpressionFailed) << text;
            EXPECT_THAT(vm.messages.back(), HasSubstr(message));
        }
        EXPECT_EQ(evaluate("fmin(pid)"), INT32_MIN);
    }
    vm.run();
}

TEST_F(Processes, TheCacheForgetsAnObjectWhenItsLastInstanceGoes) {
    p.function("main", {});
    const std::string path = vm.install("cached", p.image());
    ObjectCache& cache = vm.machine.objects;
    mir_process& root = *vm.machine.root;
    const CurrentProcessScope in_root(root);
    EXPECT_EQ(cache.oic_list(), "");

    // The shared pointer keeps the object alive after the cache has dropped it. Its address
    // therefore stays taken, and the comparison with the object read again is reliable.
    const std::shared_ptr<oic_object> first = cache.oic_find_or_load(path, {}).object;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.oic_find_or_load(path, {}).object, first);
    // Loading by itself counts no reference; 0 means that no instance uses the object yet.
    EXPECT_THAT(cache.oic_list(), HasSubstr("N    N    0"));
    // Stands for one instance, so that the release takes the count from 1 to 0 and the cache
    // forgets the object.
    first->references = 1;
    cache.oic_release(*first);
    EXPECT_EQ(cache.oic_find(path), nullptr);
    EXPECT_EQ(cache.oic_list(), "");
    EXPECT_NE(cache.oic_find_or_load(path, {}).object, first) << "read again";

    // The colon at the end leaves an empty second element, which makes any path dynamic and the
    // object uncached.
    root.dyn_path_elems = "elsewhere:";
    EXPECT_TRUE(cache.object_in_core(path, {}).object->not_cached) << "an empty element is in every path";
    EXPECT_EQ(oic_dynamic_path("a:b", "/x/b/y"), true);
    EXPECT_EQ(oic_dynamic_path("a:c", "/x/b/y"), false);
}

TEST_F(Processes, ObjectsAreCountedOnlyInsideTheWindow) {
    p.function("main", {});
    // This run ends before the window is opened, so it leaves no counter; the next one, p2, is the
    // first program counted.
    vm.run(p);
    settings().log_shm_start = 0;
    settings().log_shm_end = INT32_MAX;
    ObjectCounters& counters = vm.machine.object_counters;
    vm.run(p);
    counters.object_counter_add(ObjectCounter::kDomains, "z", false, 1);
    counters.object_counter_add(ObjectCounter::kDomains, "z", false, 1);
    // Sorting puts the highest count first: z with 2, then p2 with 1.
    counters.sort();
    ASSERT_EQ(counters.counters().size(), 2U);
    EXPECT_EQ(counters.counters()[0].count, 2);
    EXPECT_EQ(counters.counters()[1].name, vm.environment.path("p2"));

    const std::string path = vm.install("counted", p.image());
    exec_process_ext(path, StartState::kRunning);
    exec_process_ext(path, StartState::kRunning);
    // The first two starts share one load and count once. Running them to their end releases the
    // object, so the third start reads it again and brings the count to 2.
    vm.run();
    exec_process_ext(path, StartState::kRunning);
    vm.run();
    const auto counted = std::ranges::find(counters.counters(), path, &ObjectCounter::name);
    ASSERT_NE(counted, counters.counters().end());
    EXPECT_EQ(counted->count, 2) << "loaded again once released, but not when found in the cache";
}

// With the object counters on, the monitor session runs once after the last process; when it has run, or cannot be
// started, the end of the last process is logged as a monitor that is not found.
TEST_F(Processes, TheObjectMonitorRunsOnceAfterTheLastProcess) {
    settings().log_shm_start = 0;
    settings().log_shm_end = INT32_MAX;
    Assembler monitor;
    monitor.function("main", monitor.push_text("monitor") + monitor.call_builtin("show", 1, false));
    // The monitor shows a text of its own, so "main|monitor" proves both that it ran once and that
    // it came after the program.
    settings().object_monitor_session = vm.install("counts", monitor.image());
    p.function("main", p.push_text("main") + p.call_builtin("show", 1, false));
    log_set_flags(kLogStderr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(vm.run(p), "main|monitor");
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("schedule: Cannot find Object Counter session code " + settings().object_monitor_session));
}

// The allocator's hooks and threshold belong to the whole test program: a case puts them back as they were. A warning
// with no handler's hook to call stops the warnings for the rest of the process, so a case never meets one.
struct AllocatorHooksKept {
    // Each setter returns the hook it replaces, so the member initialisers install the test's
    // hooks and save the former ones in one step. The destructor also runs when an ASSERT leaves
    // the test early.
    ~AllocatorHooksKept() {
        set_alloc_error_hook(error_hook);
        set_alloc_error_hook_xmlhand(xml_hook);
        low_memory_threshold() = threshold;
    }

    const MalHook error_hook = set_alloc_error_hook([] {});  // the runtime's own ends the handler
    const MalHook xml_hook = set_alloc_error_hook_xmlhand(nullptr);
    const uint64_t threshold = low_memory_threshold();
};

// A running XML handler is the one process that low memory ends, after the processes are listed; one that has ended
// before takes its hook along, leaving the allocator nothing to call.
TEST_F(Processes, LowMemoryEndsTheXmlHandlerAfterListingTheProcesses) {
    const AllocatorHooksKept kept;
    p.function("main", {});
    const std::string handler = vm.install("tmkyrxmlhand00", p.image());
    // This name differs from the handler's in one letter, so its process counts as an ordinary one
    // and has to survive.
    const std::string other = vm.install("tmkyrxmlhanx00", p.image());
    mir_process* const ordinary = exec_process_ext(other, StartState::kRunning);
    mir_process* const first = exec_process_ext(handler, StartState::kRunning);
    mir_process* const second = exec_process_ext(handler, StartState::kRunning);
    ASSERT_TRUE(ordinary && first && second);
    log_set_flags(kLogStderr);
    // With the highest threshold, whatever memory is free is too little, so the next allocation
    // sets off the warning.
    low_memory_threshold() = UINT64_MAX;

    testing::internal::CaptureStderr();
    static_cast<void>(mal_allocater(1 << 20, kMalDefault, 0));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report,
                HasSubstr("Check MEM in next processes:\n   PID   PPID   PGRP SESSION            TICKS FLAGS    S "
                          "CMP MEM\n"));
    EXPECT_THAT(report, HasSubstr(formatted("\n%6d %6d %6d tmkyrxmlhand00         0 00000000 R 000 ", first->pid,
                                            first->parent, first->group)));
    EXPECT_THAT(report, HasSubstr("\nCurrent location: "));
    // One warning ends one handler: the second handler and the ordinary process are still running
    // afterwards.
    EXPECT_EQ(first->state, ProcessState::kTerm);
    EXPECT_EQ(second->state, ProcessState::kRun);
    EXPECT_EQ(ordinary->state, ProcessState::kRun);
    vm.run();

    // Ended before memory runs low, a handler takes its hook along.
    mir_process* const third = exec_process_ext(handler, StartState::kRunning);
    ASSERT_NE(third, nullptr);
    // The hook can be looked at only by replacing it, so it is taken out, checked and put back
    // before the handler is ended.
    const MalHook hook = set_alloc_error_hook_xmlhand(nullptr);
    EXPECT_NE(hook, nullptr);
    set_alloc_error_hook_xmlhand(hook);
    process_terminate(*third, ExitReason::kFatalError);
    EXPECT_EQ(set_alloc_error_hook_xmlhand(nullptr), nullptr);
    vm.run();
}

// Collects the letters of destroyed extensions in the order of their destruction. It outlives a
// single test, so the test clears it first.
std::string released;

// Each pair of stage and letter makes a separate type, so one process can hold several of these
// side by side.
template <CleanUp kStage, char kLetter>
struct Owned : ProcessExtension {
    static constexpr CleanUp kCleanUp = kStage;
    ~Owned() override { released += kLetter; }
};

TEST_F(Processes, ExtensionsAreCleanedUpInOrder) {
    released.clear();
    auto process = std::make_unique<mir_process>(99, "x");
    // The extensions are added in the reverse of the order expected, so "ab" can come only from
    // their stages and not from the order of adding.
    process->extension<Owned<CleanUp::kConnections, 'c'>>();
    process->extension<Owned<CleanUp::kStreams, 'b'>>();
    process->extension<Owned<CleanUp::kTransactions, 'a'>>();
    // Cleaning up through kOther releases transactions and streams but leaves connections, which
    // go when the process itself is destroyed.
    process->extensions.clean_up_through(CleanUp::kOther);
    EXPECT_EQ(released, "ab");
    process.reset();
    EXPECT_EQ(released, "abc");
}

TEST_F(Processes, StateChangesKeepEachProcessInTheListsOfItsState) {
    p.function("main", p.call_builtin("show", 0, false));
    mir_process& first = *vm.start(p);
    mir_process& second = *vm.start(p);
    const auto in = [](ProcessState state) { return processes_in(state); };
    // A blocked process is kept in a second list, that of its effective group, which has to follow
    // each change of state.
    const auto waiting_in_group = [](const mir_process& process) {
        return ds_find_pgrp(effective_group(process))->blocked_members.members();
    };
    EXPECT_EQ(in(ProcessState::kRun), (std::vector{&first, &second}));
    EXPECT_EQ(first.priority_counter, kPriorityStep - first.nice);

    make_blocking(first);
    EXPECT_EQ(in(ProcessState::kBlock), std::vector{&first});
    EXPECT_EQ(waiting_in_group(first), std::vector{&first});
    make_sleeping(first);
    EXPECT_EQ(in(ProcessState::kSleep), std::vector{&first});
    EXPECT_TRUE(waiting_in_group(first).empty());
    // The second call must change nothing, or the process would stand in the list twice. Having
    // left and come back, first now stands behind second.
    make_running(first);
    make_running(first);
    EXPECT_EQ(in(ProcessState::kRun), (std::vector{&second, &first}));
    EXPECT_TRUE(in(ProcessState::kSleep).empty());

    // The root is not an ordinary process: it keeps its state kInit when asked to run.
    make_running(*vm.machine.root);
    EXPECT_EQ(vm.machine.root->state, ProcessState::kInit);
    make_terminating(second);
    // Termination is final: none of the three changes may bring the process back, and it stays in
    // kTerm until vm.run removes it.
    for (void (*change)(mir_process&) : {make_running, make_blocking, make_sleeping}) change(second);
    EXPECT_EQ(in(ProcessState::kTerm), std::vector{&second});
    EXPECT_EQ(in(ProcessState::kRun), std::vector{&first});
    vm.run();
    EXPECT_TRUE(in(ProcessState::kTerm).empty());
}

TEST_F(Processes, ASessionThatEndsBeforeItsFirstEventReportsItsStartTiming) {
    p.function("main", p.call_builtin("show", 0, false));
    const mir_process& session = *vm.start(p);
    const bool timed = std::exchange(settings().time_session_starts, true);
    // Marks this session as the one being timed; the mark must be back at 0 once the report is
    // written.
    vm.machine.start_timing.measured_pid = session.pid;
    testing::internal::CaptureStderr();
    vm.run();
    const std::string trace = testing::internal::GetCapturedStderr();
    // The former setting is put back before the checks, since it is not part of the test machine
    // made for this case.
    settings().time_session_starts = timed;
    EXPECT_THAT(trace, HasSubstr("-----------------------------------------------------------------\n"));
    EXPECT_EQ(vm.machine.start_timing.measured_pid, 0);
}

TEST(SessionTimer, EndsTheRuntimeOnlyAfterSoLongWithNothingToRunAndNoLockHeld) {
    const TestMachine vm;
    int64_t now = 1'000'000;
    // The clock reads the local variable by reference, so it has to be taken out again before the
    // test returns.
    al_set_shared_clock([&now] { return std::optional(now); });
    // Moves both clocks by the same amount, the timers' own and the shared one, and then lets due
    // timers act. Moving one of them alone would make the times disagree.
    const auto pass = [&now](int64_t seconds) {
        platform::pause(std::chrono::seconds(seconds));  // which the timers take as passed
        now += seconds;
        al_timer_expire();
    };
    std::optional<int32_t> ended;
    SchedulerState& scheduler = scheduler_state();
    ds_set_session_timeout_timer(60, [&ended](int32_t seconds) { ended = seconds; });
    pass(61);
    EXPECT_FALSE(ended) << "busy all the time";
    pass(30);
    scheduler.idle = true;
    scheduler.last_scheduled = timeout_now();
    // The idle time is counted from here, so 30 of the 60 seconds have gone after the next pass.
    pass(30);
    EXPECT_FALSE(ended) << "idle for half the time";
    // 1 takes a lock and 2 gives one back. Giving back with none held must leave the count at 0,
    // or the lock taken next would not count as held.
    ds_app_lock(2);
    EXPECT_EQ(machine().application_locks, 0) << "not lowered below 0";
    ds_app_lock(1);
    // 30 and 31 seconds make 61 without work, past the limit of 60, so the lock is now the one
    // thing that prevents the end.
    pass(31);
    pass(60);
    EXPECT_FALSE(ended) << "a lock is held";
    ds_app_lock(2);
    pass(60);
    EXPECT_FALSE(ended) << "warned first";
    // The expiry before this only warned. The runtime ends 5 seconds after that, here split into 4
    // and 1 to show the exact moment, and the callback gets the limit of 60 rather than the time
    // passed.
    pass(4);
    EXPECT_FALSE(ended);
    pass(1);
    EXPECT_EQ(ended, 60);
    al_set_shared_clock(nullptr);
}

TEST(PointerHandles, NameOnlyWhatIsRegistered) {
    PointerHandles handles;
    int object = 0;
    const int32_t handle = handles.mir_pointer_handle(HandleKind::kGraph, &object);
    // Registering the same pointer again gives the handle it already has, so one release is enough
    // to end it.
    EXPECT_EQ(handles.mir_pointer_handle(HandleKind::kGraph, &object), handle);
    EXPECT_EQ(handles.find(HandleKind::kGraph, handle), &object);
    EXPECT_EQ(handles.find(HandleKind::kSymbol, handle), nullptr);
    // Zero, negative numbers, the direct neighbours and the largest value must each give null
    // rather than another slot's pointer.
    for (const int32_t wrong : {0, -1, handle + 1, handle - 1, INT32_MAX}) {
        EXPECT_EQ(handles.find(HandleKind::kGraph, wrong), nullptr);
    }
    EXPECT_TRUE(handles.pointer_handle_release(HandleKind::kGraph, handle));
    EXPECT_FALSE(handles.pointer_handle_release(HandleKind::kGraph, handle));
    // Handle 0 names nothing, and releasing it counts as success, unlike releasing a handle for
    // the second time.
    EXPECT_TRUE(handles.pointer_handle_release(HandleKind::kGraph, 0));

    // Addresses 2048 bytes apart share a chain, whose freed slots are taken again.
    std::vector<char> bytes(3 * 2048);
    const int32_t first = handles.mir_pointer_handle(HandleKind::kSymbol, &bytes[0]);
    const int32_t second = handles.mir_pointer_handle(HandleKind::kSymbol, &bytes[2048]);
    EXPECT_EQ(second, first + 1);
    handles.pointer_handle_release(HandleKind::kSymbol, first);
    // The third address falls in the same chain and takes the slot just freed, so a released
    // handle can later name another pointer. The neighbouring handle keeps its own.
    EXPECT_EQ(handles.mir_pointer_handle(HandleKind::kSymbol, &bytes[4096]), first);
    EXPECT_EQ(handles.find(HandleKind::kSymbol, second), &bytes[2048]);
}

TEST(MessageQueue, SelectorsPickByType) {
    MessageQueue queue;
    // Each text is 20000 characters long, more than a message may hold, and is cut to kMaxData
    // when it is appended.
    for (const int32_t type : {5, 2, 7}) queue.kelm_queue_append({std::string(20000, 'x'), "", 1, type});
    EXPECT_EQ(queue.peek(0)->data.size(), MessageQueue::kMaxData);
    // A negative selector takes the lowest type not above its absolute value: of 5, 2 and 7, -3
    // allows only 2. A positive one takes exactly that type, so 4 finds nothing and 7 is taken
    // although 5 was appended before it.
    EXPECT_EQ(queue.kelm_queue_take(-3)->type, 2);
    EXPECT_FALSE(queue.kelm_queue_take(4));
    EXPECT_EQ(queue.kelm_queue_take(7)->type, 7);
}

}  // namespace
}  // namespace tarv::test
