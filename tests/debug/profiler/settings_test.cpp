// The profile settings, report names and the system page, without running programs.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <set>

#include "object/instruction.h"

#include "debug/profiler/call_graph.h"
#include "debug/profiler/profile_settings.h"
#include "debug/profiler/report_page.h"
#include "env/users/user_record.h"
#include "vm/debug_flags.h"
#include "vm/harness/test_machine.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler_state.h"
#include "vm/process/stopping.h"
#include "vm/settings.h"

namespace tarv::test {
namespace {

using profiler::ProfMode;
using testing::HasSubstr;
using testing::Not;

// Empty and "0" choose nothing, "1" and "2" choose everything, and other values are lists of words
// separated by commas. A word may be shorter than the object's name, as "ord" takes ./orders, but
// not longer, as "clerks" leaves out ./clerk. Empty words between commas don't keep a later word
// from being found.
TEST(ProfileSettings, ChooseObjectsByTheWordsOfProfileAll) {
    const struct {
        const char* profile_all;
        const char* object;
        bool profiled;
    } cases[] = {
        {"", "./orders", false},         {"0", "./orders", false},
        {"1", "./orders", true},         {"2", "./x", true},
        {"ord,clerk", "./clerk", true},  {"ord,clerk", "./orders", true},
        {"ord,clerk", "./stock", false}, {",,clerk,", "./clerk", true},
        {"clerks", "./clerk", false},
    };
    for (const auto& [profile_all, object, profiled] : cases) {
        EXPECT_EQ(profiler::prof_mode_matches(object, ProfMode{.profile_all = profile_all}), profiled)
            << profile_all << " " << object;
    }
}

// The order of the rows is part of the test. The standard library is reported in full three times
// and then not at all, so the result depends on how often it was asked for before; one more call
// ahead of these rows would shift them.
TEST(ProfileSettings, ReportsAreFullHeadersOnlyOrNoneByTheObjectAndTheThirdStdlibIsTheLast) {
    TestMachine vm;
    settings().profile_all = "1";
    mir_process process(7, "report");
    // The flag marks the process as profiled. The end of the test clears it and gets no report for
    // an object that had a full one.
    process.cpu.flags |= CPU_PROFILE;
    const struct {
        const char* program;
        profiler::ReportKind kind;
    } cases[] = {
        {"./orders", profiler::ReportKind::kFull},          {"./ttstpmsg", profiler::ReportKind::kHeaderOnly},
        {"./ttstpzoom", profiler::ReportKind::kHeaderOnly}, {"./ttstpstdlib", profiler::ReportKind::kFull},
        {"./ttstpstdlib", profiler::ReportKind::kFull},     {"./ttstpstdlib", profiler::ReportKind::kFull},
        {"./ttstpstdlib", profiler::ReportKind::kNone},
    };
    for (const auto& [program, kind] : cases) {
        process.program_name = program;
        EXPECT_EQ(profiler::prof_report_kind(process), kind) << program;
    }
    // With "2", only the message, display, poll, desk and processor-time objects are reported in their header.
    profiler::prof_mode_global().profile_all = "2";
    // The zoom object shows the difference between the modes: a header under "1", a full report
    // under "2".
    for (const auto& [program, kind] :
         {std::pair{"./ttstpdisp", profiler::ReportKind::kHeaderOnly},
          std::pair{"./ttstpzoom", profiler::ReportKind::kFull}, std::pair{"./orders", profiler::ReportKind::kFull}}) {
        process.program_name = program;
        EXPECT_EQ(profiler::prof_report_kind(process), kind) << program;
    }
    // Back to "1", under which ./orders had a full report above, so that the cleared flag alone
    // can explain the result below.
    profiler::prof_mode_global().profile_all = "1";
    process.cpu.flags &= ~CPU_PROFILE;
    process.program_name = "./orders";
    EXPECT_EQ(profiler::prof_report_kind(process), profiler::ReportKind::kNone);
}

// Trailing blanks of a session code are dropped. Both kinds of slash become underscores while dots
// stay, so "../etc/x\y" turns into the single file name ".._etc_x_y" and can't climb out of the
// folder.
TEST(ProfileSettings, AReportIsNamedAfterItsSessionWithoutLeavingItsDirectory) {
    EXPECT_EQ(profiler::report_name("tdsls4100m000   "), "tdsls4100m000");
    EXPECT_EQ(profiler::report_name("../etc/x\\y"), ".._etc_x_y");
}

// SQLREG_TMP is removed first, because the environment of the test run could hold it. A leading
// slash or a drive letter makes a path absolute, and it is then used as it is. When the variable
// holds the same text as the setting, the relative name is kept as well.
TEST(ProfileSettings, ARelativeDirectoryLiesBelowHomeUnlessSqlregTmpNamesIt) {
    ::setenv("HOME", "/home/clerk", 1);
    ::unsetenv("SQLREG_TMP");
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "prof"}), "/home/clerk/prof");
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "/var/prof"}), "/var/prof");
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "c:\\prof"}), "c:\\prof");
    ::setenv("SQLREG_TMP", "prof", 1);
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "prof"}), "prof");
    ::unsetenv("SQLREG_TMP");
}

// The number goes in after the third character of the key, filled with zeros to five digits:
// "bucket" and 42 give buc00042ket. The text takes 15 columns, so "a.mask<b" with its 8 characters
// is followed by 7 blanks.
TEST(ProfileLinks, AWaitOnAProcessThatNeverRanNamesNoSessionAndCutsItsTextBeforeEscapingIt) {
    TestMachine vm;
    EXPECT_EQ(profiler::link_label(profiler::kInterprocess, "kelm", 99999, "a.mask<b"),
              "kel99999m(no ses code 99999) a.mask&lt;b       ");
    // The fifteenth column is a '<': the page shows it whole, or not at all.
    EXPECT_EQ(profiler::link_label(profiler::kInterprocess, "bucket", 42, "fourteen chars<and more"),
              "buc00042ket(no ses code 42) fourteen chars&lt;");
}

TEST(ProfileClock, ASampleWhoseProcessorTimesCannotBeReadIsNotCharged) {
    // Replaces the source of processor times with one that has nothing to give, which stands for a
    // failed system call.
    profiler::set_processor_clock([]() -> std::optional<platform::ProcessorTime> { return std::nullopt; });
    const profiler::ClockReading failed = profiler::read_clocks();
    // A null pointer brings the real clock back. This is done before the first expectation, so the
    // replacement doesn't outlast the one reading that needs it.
    profiler::set_processor_clock(nullptr);
    EXPECT_TRUE(failed.bad);
    EXPECT_FALSE(profiler::read_clocks().bad);

    profiler::ProfRecord record;
    const profiler::ProfSample later{.utime = {1, 0}, .stime = {1, 0}, .rtime = {2, 0}};
    // Equal to the later sample except for the flag, so nothing but the flag can hold the charge
    // back.
    profiler::ProfSample bad = later;
    bad.bad = true;
    profiler::prof_charge(record, bad);
    // A charge is the difference between two samples, so both ends must be readable. Here the
    // earlier one is marked bad and the later one is good, and still nothing may be added.
    record.last.bad = true;
    profiler::prof_charge(record, later);
    EXPECT_EQ(record.cur_self.run.seconds, 0);
    // With a good start at zero, the same sample is charged in full: real time 2 less 0 gives 2
    // seconds.
    record.last = {};
    profiler::prof_charge(record, later);
    EXPECT_EQ(record.cur_self.run.seconds, 2);
}

// The address of a process isn't enough to identify it, since a new process may be made where an
// old one was. Process 8 is therefore built in the very storage that process 7 had.
TEST(ProfileState, OfAProcessThatHasGoneIsNotFoundForTheProcessInItsPlace) {
    TestMachine vm;
    // Raw storage with the alignment of the type, as placement new requires. Its owner has to call
    // the destructors itself, and the first must have run before the second object is made.
    alignas(mir_process) std::byte room[sizeof(mir_process)];
    auto* const first = new (room) mir_process(7, "first");
    const profiler::ProfState* const state = &profiler::prof_init(*first);
    EXPECT_EQ(profiler::state_of(*first), state);
    first->~mir_process();
    auto* const second = new (room) mir_process(8, "second");
    // Looking up a state doesn't create one: until prof_init is called for the second process, it
    // has none, and it mustn't be given that of the first.
    EXPECT_EQ(profiler::state_of(*second), nullptr);
    EXPECT_EQ(profiler::state_of(*second), &profiler::prof_init(*second));
    second->~mir_process();
}

// An arc is filed under the position of the last two bytes of its call. Usually that is the return
// address less 2, but this frame returns to the start of the call, so the length to be run again
// has to be added first: 10 + 3 - 2 = 11.
TEST(ProfileArcs, OfAFunctionThatABuiltinRunsBeforeItIsCalledAgainLieAtTheCallOfTheBuiltin) {
    TestMachine vm;
    Assembler p;
    const int square = p.function("square", Code{});
    p.function("main", Code(20, object::Opcode::NOP));
    mir_process& process = *vm.start(p);
    process.cpu.flags |= CPU_PROFILE;
    oic_instance& instance = *process.cpu.instance;
    FunctionEntry& function = instance.functions.at(square);
    // The built-in's call of 3 bytes at 10 runs again when the function returns, and its last two bytes are at 11.
    constexpr uint32_t kCall = 10, kLength = 3;
    // The frame is built by hand as the interpreter would leave it. The hooks read it from the
    // stack, so it is pushed before the entry hook and popped after the exit hook.
    process.cpu.frames.push_back({.return_pc = instance.code_start + kCall,
                                  .routine_pc = function.code,
                                  .instance = &instance,
                                  .resume_len = kLength});
    profiler::sys_t_auto_on(process, function);
    profiler::sys_t_auto_off(process, process.cpu.frames.back());
    process.cpu.frames.pop_back();
    // Index 0 stands for "no arc", so a site that holds 0 has not been called from.
    const uint32_t arc = instance.call_sites.at(kCall + kLength - 2);
    ASSERT_NE(arc, 0u);
    EXPECT_EQ(profiler::state_of(process)->arcs.at(arc).count, 1);
    // Position 8 is where the arc would lie if the length were left out: 10 - 2.
    EXPECT_EQ(instance.call_sites.at(kCall - 2), 0u);
}

// One position in the code can lead to several arcs, which are chained. An arc is found by its
// caller's record and its callee's together, so neither a second callee nor a second activation of
// the caller may add to an existing one.
TEST(ProfileArcs, OfOneSiteAreTheirOwnForEachCallerAndCallee) {
    TestMachine vm;
    Assembler p;
    const int descend = p.function("descend", Code{});
    const int helper = p.function("helper", Code{});
    const int other = p.function("other", Code{});
    p.function("main", Code(40, object::Opcode::NOP));
    mir_process& process = *vm.start(p);
    process.cpu.flags |= CPU_PROFILE;
    oic_instance& instance = *process.cpu.instance;
    // As the interpreter calls the hooks: the count rises after the entry's, and falls before the return's.
    const auto enter = [&](int number, uint32_t site) {
        FunctionEntry& function = instance.functions.at(number);
        // The return address lies two bytes past the site, which is the distance that the hooks
        // subtract to find the site again.
        process.cpu.frames.push_back(
            {.return_pc = instance.code_start + site + 2, .routine_pc = function.code, .instance = &instance});
        profiler::sys_t_auto_on(process, function);
        ++function.active_calls;
    };
    // Undoes enter in the opposite order. The exit hook still needs the frame, so the pop comes
    // last.
    const auto leave = [&](int number) {
        --instance.functions.at(number).active_calls;
        profiler::sys_t_auto_off(process, process.cpu.frames.back());
        process.cpu.frames.pop_back();
    };
    // descend calls helper and other at 20, as a call by a variable may, and then itself at 30, whose activation calls
    // helper at 20 again.
    constexpr uint32_t kHelperSite = 20;
    // Calls and returns must nest as in a running program, because the caller of an entry is taken
    // from what is active at that moment. Site 10 is main's call of descend.
    enter(descend, 10);
    enter(helper, kHelperSite);
    leave(helper);
    enter(other, kHelperSite);
    leave(other);
    enter(descend, 30);
    enter(helper, kHelperSite);
    leave(helper);
    leave(descend);
    leave(descend);

    const profiler::ProfState& state = *profiler::state_of(process);
    std::vector<const profiler::ProfArc*> arcs;
    // Follows the chain of the site from its newest or oldest end to index 0, which closes it.
    for (uint32_t arc = instance.call_sites.at(kHelperSite); arc != 0; arc = state.arcs.at(arc).next_at_site)
        arcs.push_back(&state.arcs.at(arc));
    ASSERT_EQ(arcs.size(), 3u);
    // Three arcs are expected: descend to helper, descend to other, and the nested descend to
    // helper. The first and the last differ in the caller's record alone, as the nested activation
    // has one of its own. The set would fold equal pairs together, so its size proves that they
    // differ.
    std::set<std::pair<const profiler::ProfRecord*, const profiler::ProfRecord*>> pairs;
    for (const profiler::ProfArc* arc : arcs) {
        pairs.emplace(arc->parent, arc->callee);
        EXPECT_EQ(arc->count, 1);
    }
    EXPECT_EQ(pairs.size(), 3u);
}

// A call through a variable is a call site as any other: the report links its arcs into the call graph.
TEST(ProfileArcs, OfACallThroughAVariableAreLinkedIntoTheCallGraph) {
    TestMachine vm;
    Assembler p;
    const int helper = p.function("helper", Code{});
    const int variable = p.variable(object::flag::kLong);
    // The operand is the variable's number, high byte first. The instructions around it keep the
    // call away from both ends of the code.
    p.function("main", Code(10, object::Opcode::NOP) + Code{object::Opcode::I_JSR, 0, variable >> 8, variable & 0xff} +
                           Code(10, object::Opcode::NOP));
    // The program is loaded but its call isn't executed. The hooks are called directly, as if the
    // variable had named helper.
    mir_process* const started = vm.start(p);
    ASSERT_NE(started, nullptr);
    mir_process& process = *started;
    process.cpu.flags |= CPU_PROFILE;
    oic_instance& instance = *process.cpu.instance;
    const object::Code code(instance.object->file.code);
    uint32_t call = 0;
    uint32_t length = 0;
    // Steps from instruction to instruction rather than from byte to byte, since an operand byte
    // can have the value of the opcode. If the call isn't met, the length ends at 0, and the
    // assertion below catches it.
    for (; (length = object::instruction_length(code, call)) > 0; call += length) {
        if (static_cast<object::Opcode>(code[call]) == object::Opcode::I_JSR) break;
    }
    ASSERT_GT(length, 0u) << "the call is in the code";
    FunctionEntry& function = instance.functions.at(helper);
    process.cpu.frames.push_back(
        {.return_pc = instance.code_start + call + length, .routine_pc = function.code, .instance = &instance});
    profiler::sys_t_auto_on(process, function);
    profiler::sys_t_auto_off(process, process.cpu.frames.back());
    process.cpu.frames.pop_back();
    const uint32_t arc = instance.call_sites.at(call + length - 2);
    ASSERT_NE(arc, 0u);
    profiler::HtmlPage page;
    // Up to here the arc is known by its call site. This step has to find that site by reading the
    // code, and then enters the arc in the list of its callee's parents, which is a first index
    // and a count.
    profiler::prof_link_arcs(page, process);
    const profiler::ProfState& state = *profiler::state_of(process);
    ASSERT_NE(state.arcs.at(arc).callee, nullptr);
    EXPECT_EQ(state.arcs.at(arc).callee->n_parent_arcs, 1);
    EXPECT_EQ(state.arcs.at(arc).callee->parent_arcs, arc);
}

// The record claims one second of descendant time while no arc leads out of it, so the two sums
// that the check compares are 1.000 and 0.000.
TEST(ProfileReport, AConsistencyCheckShowsTheDescendantTimesThatDifferAndNoOthers) {
    TestMachine vm;
    mir_process process(7, "check");
    profiler::ProfState& state = profiler::prof_init(process);
    profiler::ProfRecord lonely;
    lonely.name = "lonely";
    lonely.count = 1;
    lonely.tot_desc.run = {1, 0};  // which no child arc accounts for
    // The state keeps a pointer, so the record has to live until the page is written.
    state.items.push_back(&lonely);
    ::setenv("PROF_CHECK_USER", user_record().name.c_str(), 1);
    // The check is asked for by the raised trace level together with PROF_CHECK_USER naming the
    // current user. Both are process-wide, so they are put back before the expectations.
    const int32_t level = std::exchange(trace_level(), 3);
    profiler::HtmlPage page;
    profiler::prof_report_page(page, process, profiler::ReportKind::kFull);
    trace_level() = level;
    ::unsetenv("PROF_CHECK_USER");
    EXPECT_THAT(page.text(), HasSubstr("<H1> SOMETHING ROTTEN IN MY KINGDOM? </H1><pre>PROF function lonely\n"));
    EXPECT_THAT(page.text(), HasSubstr("desc_p prof rtime   1.000 vs arc   0.000\n"));
    // Processor time and the current sums are zero on both sides. They agree, and lines that agree
    // are left out.
    EXPECT_THAT(page.text(), Not(HasSubstr("desc_p prof utime")));
    EXPECT_THAT(page.text(), Not(HasSubstr("curr   prof")));
}

TEST(ProfileReport, AnObjectSummaryNamesItsFunctionsWithoutTheObjectAndARecursiveOneByEachDepth) {
    TestMachine vm;
    mir_process process(7, "summed");
    profiler::ProfState& state = profiler::prof_init(process);
    const auto function = [](const char* name, int32_t seconds) {
        profiler::ProfRecord record;
        record.name = name;
        record.object_name = "summed";
        record.count = 1;
        record.tot_self.user = {seconds, 0};
        return record;
    };
    profiler::ProfRecord header = function("./summed", 0);
    // The object's own time is that of its functions: 1 second for plain and 2 for recursive,
    // which is also the total set below.
    header.tot_self_b.user = {3, 0};
    profiler::ProfRecord plain = function("plain", 1);
    profiler::ProfRecord recursive = function("recursive", 2);
    profiler::ProfRecord deeper = function("recursive", 0);
    deeper.depth = 1;
    deeper.is_depth_record = true;
    recursive.max_depth = 1;
    // Slot 0 is empty because the function's main record stands for the outermost activation.
    // Depths are stored from 0 but shown from 1, so the record with depth 1 appears as [depth 2].
    recursive.depth_table = {nullptr, &deeper};
    header.functions = {&plain, &recursive};
    state.objects = {&header};
    // The position in this list gives a record its number in the report and in its anchor:
    // recursive is 1, plain 2 and deeper 3. That is why the links below end in .1, .3 and .2.
    state.items = {&recursive, &plain, &deeper};
    state.total_utime = 3;
    profiler::HtmlPage page;
    profiler::prof_report_page(page, process, profiler::ReportKind::kFull);
    const std::string& text = page.text();
    // The count of both depths together, 1 + 1, on a line without a link; the depths follow with
    // links of their own.
    EXPECT_THAT(text, HasSubstr("       2 recursive\n"));
    EXPECT_THAT(text, HasSubstr("<I>       1 <A HREF=\"#0.1.1\">recursive [depth 1]</A></I>\n"));
    EXPECT_THAT(text, HasSubstr("<I>       1 <A HREF=\"#0.1.3\">recursive [depth 2]</A></I>\n"));
    EXPECT_THAT(text, HasSubstr("       1 <A HREF=\"#0.1.2\">plain</A>\n"));
    // Elsewhere a record is named with its object.
    EXPECT_THAT(text, HasSubstr("<B>plain:summed</B> [2]"));
}

/// A profiled process with two records, "caller" and "called", each counted once; the arcs between them are the
/// case's.
struct CallerAndCalled {
    // The state holds the addresses of the two members, so an object of this type must stay where
    // it was made.
    explicit CallerAndCalled(const char* process_name) : process(7, process_name), state(profiler::prof_init(process)) {
        caller.name = "caller";
        caller.count = 1;
        // Copied before the name is changed, so the two records differ in nothing but their names.
        called = caller;
        called.name = "called";
        state.items = {&caller, &called};
    }
    /// The arc at `index`, from caller to called, counted once.
    profiler::ProfArc& arc(uint32_t index) {
        // Index 0 means "no arc", so cases number theirs from 1. Growing the list may move it,
        // which ends the life of references that earlier calls gave.
        state.arcs.resize(std::max<size_t>(state.arcs.size(), index + 1));
        profiler::ProfArc& made = state.arcs[index];
        made.parent = &caller;
        made.callee = &called;
        made.count = 1;
        return made;
    }

    // Members are made in the order in which they are declared: the machine must exist before the
    // process, and the process before the state that is looked up for it.
    TestMachine vm;
    mir_process process;
    profiler::ProfState& state;
    profiler::ProfRecord caller, called;
};

// The chain holds arc 1 and then index 0, while the count promises three. The second step
// therefore reads index 0, which is logged, and the runtime is told to stop instead of following
// it.
TEST(ProfileReport, AListOfArcsThatEndsBeforeItsCountIsABrokenProfileThatStopsTheRuntime) {
    CallerAndCalled profile("broken");
    profile.arc(1);
    profile.called.parent_arcs = 1;
    profile.called.n_parent_arcs = 3;  // and its chain has one
    // The cause of a stop is kept outside the test's own objects. It has to be empty before, or
    // the expectation below would prove nothing, and it is cleared at the end for the tests that
    // follow.
    ASSERT_FALSE(scheduler_state().stop);
    profiler::HtmlPage page;
    profiler::prof_report_page(page, profile.process, profiler::ReportKind::kFull);
    EXPECT_EQ(scheduler_state().stop, StopCause::kFailure);
    EXPECT_THAT(profile.vm.environment.logs(), HasSubstr("Broken profile: arc index 0 in a list of parents"));
    // The record with the broken list is left out of the page altogether.
    EXPECT_THAT(page.text(), Not(HasSubstr("called")));
    scheduler_state().stop.reset();
}

TEST(ProfileReport, TheConsistencyOutputNamesAMissingRecordAsItIs) {
    CallerAndCalled profile("rotten");
    // Here count and chain agree, 1 then 2, so the list itself is sound. What is missing is the
    // callee of the second arc, and the trace output has to print a placeholder for its name.
    profile.arc(1).next_parent = 2;
    // In the list of the parents of called, and of the same parent as the first.
    profile.arc(2).callee = nullptr;
    profile.called.parent_arcs = 1;
    profile.called.n_parent_arcs = 2;
    const int32_t level = std::exchange(trace_level(), 5);
    profiler::HtmlPage page;
    profiler::prof_report_page(page, profile.process, profiler::ReportKind::kFull);
    trace_level() = level;
    EXPECT_THAT(page.text(), HasSubstr("(<<NO PROF!!!>)"));
}

TEST(ProfileReport, AWaitGroupOfTheSummaryLinksItsFirstSpecial) {
    TestMachine vm;
    mir_process process(7, "waits");
    profiler::ProfState& state = profiler::prof_init(process);
    // Time spent in another program, and none in a zoom process, the first special of its group.
    state.specials[profiler::kRunProgram].tot_self.run = {2, 0};
    profiler::ObjectProfile& object = state.objects_data.emplace_back();
    // Sized for every special before one is set, since the entries are found by the number of the
    // special.
    object.specials.resize(profiler::kSpecialCount);
    object.specials[profiler::kRunProgram].count = 1;
    profiler::HtmlPage page;
    profiler::prof_report_page(page, process, profiler::ReportKind::kFull);
    // The two seconds belong to the run of a program, yet the heading links to the first special
    // of the group, even though that one took no time.
    EXPECT_THAT(page.text(), HasSubstr("<B>    2.000s</B> <A HREF=\"#spec.4\">Interprocess run  time</A>"));
}

// The page shows two environments, the one at startup and the present one. A password is put in
// each, under differently spelled names, and both must come out as asterisks.
TEST(SystemPage, LinksToItsOwnAnchorsAndHidesPasswords) {
    TestMachine vm;
    vm.environment.write("lib/qrv_vars", "a < b\n");
    ::setenv("DB_PASSWORD", "secret", 1);
    machine().startup_environment = {"QRV_PASSWD=hidden", "PATH=/bin"};
    profiler::HtmlPage page;
    profiler::write_system_page(page);
    const std::string& text = page.text();
    // A link and its target have to carry the same text, slash included, or the browser finds
    // nothing to jump to.
    EXPECT_THAT(text, HasSubstr("<A HREF=\"#lib/qrv_vars\">"));
    EXPECT_THAT(text, HasSubstr("<A NAME=\"lib/qrv_vars\"></A>"));
    EXPECT_THAT(text, HasSubstr("<A NAME=\"env_blockduring startup\"></A>"));
    EXPECT_THAT(text, HasSubstr("a &lt; b\n"));
    EXPECT_THAT(text, HasSubstr("QRV_PASSWD=*****\n"));
    EXPECT_THAT(text, HasSubstr("DB_PASSWORD=*****\n"));
    EXPECT_THAT(text, HasSubstr("PATH=/bin\n"));
    // Searched for in the whole page, so that the values can't turn up in another section either.
    EXPECT_THAT(text, Not(HasSubstr("secret")));
    EXPECT_THAT(text, Not(HasSubstr("hidden")));
    EXPECT_THAT(text, HasSubstr("<I> file 'lib/compnr6.2' cannot be opened! </I>"));

    // The files that PROFFILES lists are reported when missing; those of the database layers are not.
    vm.environment.write("lib/ora/ora_driver_param", "driver\n");
    ::setenv("PROFFILES", "lib/qrv_vars;lib/none", 1);
    // A fresh page, because a page gathers the text that is written to it and the first one would
    // still hold its own.
    profiler::HtmlPage listed;
    profiler::write_system_page(listed);
    ::unsetenv("PROFFILES");
    EXPECT_THAT(listed.text(), HasSubstr("<H2> dump files from ${PROFFILES}=\"lib/qrv_vars;lib/none\" </H2>\n"));
    EXPECT_THAT(listed.text(), HasSubstr("<I> file 'lib/none' cannot be opened! </I>"));
    EXPECT_THAT(
        listed.text(),
        HasSubstr("<A NAME=\"lib/ora/ora_driver_param\"></A><H3>lib/ora/ora_driver_param</H3>\n<pre>\ndriver\n"));
    // This file wasn't written either, but unlike lib/none nobody listed it, so the page doesn't
    // mention it at all.
    EXPECT_THAT(listed.text(), Not(HasSubstr("lib/mysql/mysql_storage_param")));
}

}  // namespace
}  // namespace tarv::test
