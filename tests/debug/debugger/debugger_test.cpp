// The terminal debugger on real programs, typed at through a scripted screen.

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "db/dictionary/dictionary.h"
#include "debug/debugger/command_loop.h"
#include "debug/debugger/harness/debugger_machine.h"
#include "env/users/users.h"
#include "memory/report.h"
#include "support/files.h"
#include "support/sample_dictionary.h"
#include "vm/settings.h"

namespace tarv::test {
namespace {

constexpr std::string_view kProgram = R"(function long twice(long a)
{
	long r

	r = a * 2
	return(r)
}

function main()
{
	long x
	long y

	x = 5
	y = twice(x)
	message("y=" & str$(y))
	x = 7
	message("x=" & str$(x))
}
)";

/// Whether the texts come in this order in the transcript.
testing::AssertionResult in_order(const std::string& transcript, const std::vector<std::string>& texts) {
    // The search for each text starts behind the end of the one before, so two equal texts in the
    // list need two occurrences, and other output may stand between them. Taking the earliest
    // match is enough: if the texts can be placed in order at all, the earliest places work too.
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = transcript.find(text, at);
        if (found == std::string::npos) {
            return testing::AssertionFailure() << "no \"" << text << "\" after " << at << " in\n" << transcript;
        }
        at = found + text.size();
    }
    return testing::AssertionSuccess();
}

// Runs a 4GL program under the debugger and keeps what the two sides wrote apart: the debugger's
// screen comes back from session() as its transcript, while the program's own messages land in
// printed. A test therefore judges the commands by the one and the effect on the program by the
// other.
class Debugger : public testing::Test {
protected:
    /// Runs the program with these command lines typed at its stops; the transcript of the session.
    std::string session(std::vector<std::string> typed, std::string_view source = kProgram) {
        // The whole script is laid down before the run, because nothing can be typed once run()
        // has control. It replaces the lines of an earlier session, but queued keys and events
        // stay as the test set them.
        machine.screen.lines.assign(typed.begin(), typed.end());
        const std::string object = machine.install("program", source);
        // The capture starts after the install, so what the install writes does not get into
        // printed. The errors are appended behind the normal output, which means that the order
        // between the two streams is not kept.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        machine.run(object);
        printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        return machine.screen.plain_transcript();
    }

    // One machine serves all sessions of a test: its transcript, settings file and temporary files
    // carry over from one session to the next unless the test clears them.
    DebuggerMachine machine;
    std::string printed;  // what the program told the user
};

// A single "c" must take the program from its first stop to its end, past both messages; y is 5 *
// 2.
TEST_F(Debugger, StopsAtTheFirstLineAndContinues) {
    const std::string transcript = session({"c"});
    EXPECT_NE(transcript.find("Type \"help\" or \"?\" for command reference"), std::string::npos) << transcript;
    EXPECT_NE(printed.find("y=10"), std::string::npos) << printed;
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
}

TEST_F(Debugger, WalksThroughAProgram) {
    const std::string transcript = session({"b 15", "stop if x >", "c", "x", "x := 6", "s", "S", "return", "t x", "c",
                                            "U", "T y 16", "g 14", "c", "x := 8", "c", "c"});
    // The trace on y is number 2 although number 1 was deleted just before: a freed number is not
    // given out again here.
    const std::vector<std::string> expected = {
        "Breakpoint set at 15 in program.src",
        "Illegal expression : \"x >\"",
        "> c",
        "Breakpoint hit at 15 in program.src",
        "x = 5",
        "Assignment: x to 6",
        "> s",
        "Executing:program.src:00001",
        "> return",
        "Executing:program.src:00016",
        "[1] trace on x (halt)",
        "x = 7",
        "[1] stopped on x",
        "Executing:program.src:00018",
        "[1] deleted",
        "[2] trace on y  16",
        "> g 14",
        "Executing:program.src:00014",
        "Breakpoint hit at 15 in program.src",
        "Assignment: x to 8",
        "y = 16",
        "[2] stopped on y",
    };
    EXPECT_TRUE(in_order(transcript, expected));
    EXPECT_NE(printed.find("y=12"), std::string::npos) << printed;
    EXPECT_NE(printed.find("y=16", printed.find("y=12")), std::string::npos) << printed;
    EXPECT_NE(printed.find("x=7", printed.find("y=16")), std::string::npos) << printed;
}

TEST_F(Debugger, ReturnFromTheOutermostFunctionGoesOnToTheNextBreakpoint) {
    EXPECT_TRUE(in_order(session({"b 17", "return", "c"}), {"> return", "Breakpoint hit at 17 in program.src"}));
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
}

TEST_F(Debugger, TheSmallestCountStepsAsFarAsTheLargest) {
    // Its size does not fit in 32 bits: a step of it still stops at a breakpoint, as any step does.
    const std::string transcript = session({"b 17", "s -2147483648", "x", "c -2147483648"});
    EXPECT_TRUE(
        in_order(transcript, {"> s -2147483648", "Breakpoint hit at 17 in program.src", "x = 5", "> c -2147483648"}));
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
}

constexpr std::string_view kLoop = R"(function long twice(long a)
{
	long r

	r = a * 2
	return(r)
}

function main()
{
	long i, s

	for i = 1 to 10
		s = s + twice(i)
	endfor
	message("s=" & str$(s))
}
)";

// One session of kLoop: the commands, the texts that must come in this order, and texts that must
// not appear. The first text in order also marks the place from which the absent ones are looked
// for, so it has to be one that the session surely shows.
struct SteppingCase {
    std::vector<std::string> typed;
    std::vector<std::string> in_order;
    std::vector<std::string> absent;
};

// The cases delete their breakpoints before the last "c", because the loop would otherwise stop
// again at its next pass and the final sum would not be reached by that one command.
TEST_F(Debugger, CountsStepsAndBreakpointHitsAsTheCommandSays) {
    const std::vector<SteppingCase> cases = {
        // A continue by 3 passes two hits and stops at the third.
        {{"b 14", "c 3", "i", "d 14", "c"}, {"> c 3", "Breakpoint hit at 14 in program.src", "> i", "i = 3"}, {}},
        // An entry that fires stops the count at once.
        {{"b 14", "stop if i = 2", "c 5", "i", "delete all", "d 14", "c"},
         {"> c 5", "[1] stopped on \"i = 2\"", "> i", "i = 2"},
         {}},
        // A next runs the callee through: its breakpoint neither stops nor speaks.
        {{"b 5", "b 14", "c", "S", "d 5", "d 14", "c"},
         {"Breakpoint hit at 14", "> S"},
         {"Breakpoint hit at 5", "Executing:program.src:0000"}},
        // A step enters it, and stops there.
        {{"b 14", "c", "s", "a", "d 14", "c"},
         {"Breakpoint hit at 14", "> s", "Executing:program.src:00001", "a = 1"},
         {}},
    };
    for (const SteppingCase& given : cases) {
        // The label of a case is made of its first three commands, so each case needs at least
        // three.
        SCOPED_TRACE(given.typed[0] + ", " + given.typed[1] + ", " + given.typed[2]);
        // Each session starts afresh: without the last one's transcript and command history.
        machine.screen.transcript.clear();
        std::filesystem::remove(machine.environment.path("lib/user/htarv"));
        const std::string transcript = session(given.typed, kLoop);
        EXPECT_TRUE(in_order(transcript, given.in_order));
        const std::string after = transcript.substr(transcript.find(given.in_order[0]));
        for (const std::string& text : given.absent) EXPECT_EQ(after.find(text), std::string::npos) << transcript;
        EXPECT_NE(printed.find("s=110"), std::string::npos) << printed;
    }
}

TEST_F(Debugger, ALineOfAnIncludedSourceIsNoStatementOfTheProgram) {
    machine.environment.write("other.inc", "function long twice(long a)\n{\n\treturn(a * 2)\n}\n");
    const std::string transcript = session({"b 1", "c"}, R"(#include "other.inc"

function main()
{
	message("y=" & str$(twice(5)))
}
)");
    EXPECT_TRUE(in_order(transcript, {"> b 1", "b: No statement found at 1"})) << transcript;
    EXPECT_EQ(transcript.find("Breakpoint set at 1"), std::string::npos) << transcript;
    EXPECT_NE(printed.find("y=10"), std::string::npos) << printed;
}

// The breakpoints are set as 17, then 15, and must be listed as 15, then 17: the order is that of
// the lines, not that of the commands.
TEST_F(Debugger, ListsTheBreakpointsOfEachSourceInTheirOrder) {
    const std::string transcript = session({"b 17", "b 15", "B", "d 15", "d 17", "c"});
    EXPECT_TRUE(
        in_order(transcript, {"> B", "2 breakpoint(s) in program.src", "program.src    15", "program.src    17"}))
        << transcript;
}

TEST_F(Debugger, ATraceOnABooleanStopsAtTheValueTrueInAnyCase) {
    const std::string transcript = session({"T b TRUE", "c", "n", "c"}, R"(function main()
{
	boolean b
	long n

	b = 1 = 2
	n = 1
	b = 1 = 1
	n = 2
	message("n=" & str$(n))
}
)");
    EXPECT_TRUE(in_order(transcript, {"[1] trace on b  TRUE", "> c", "[1] stopped on b", "> n", "n = 1"}))
        << transcript;
    EXPECT_NE(printed.find("n=2"), std::string::npos) << printed;
}

// A trace that waits for its function starts at the function's first call, from the value that the call gave the
// parameter: only a change made within the function stops the process.
TEST_F(Debugger, ATraceOnAParameterStartsFromTheValuePassed) {
    // The trace is typed while main is current, where no variable a exists, hence "(unresolved)".
    // The call passes 5 and the function makes it 6, so the one stop shows a = 6, and y becomes 6
    // * 2 = 12.
    const std::string transcript = session({"t a", "c", "c"}, R"(function long twice(long a)
{
	a = a + 1
	return(a * 2)
}

function main()
{
	long y

	y = twice(5)
	message("y=" & str$(y))
}
)");
    EXPECT_TRUE(in_order(transcript, {"[1] trace on a (unresolved)", "> c", "[1] trace on a (halt)", "a = 6",
                                      "[1] stopped on a", "> c"}))
        << transcript;
    // Showing the passed value as a change would mean that the trace compared it with what the
    // parameter held before the call.
    EXPECT_EQ(transcript.find("a = 5"), std::string::npos) << transcript;
    EXPECT_NE(printed.find("y=12"), std::string::npos) << printed;
}

TEST_F(Debugger, GotoStaysInTheFunctionOfTheFrame) {
    const std::string transcript = session({"b 15", "c", "g 5", "g 99", "g 16", "c"});
    EXPECT_TRUE(in_order(transcript, {"> g 5", "g: No statement found at 5", "> g 99", "g: No statement found at 99",
                                      "> g 16", "Executing:program.src:00016"}));
    EXPECT_EQ(printed.find("y=10"), std::string::npos) << "the call of twice was skipped: " << printed;
    EXPECT_NE(printed.find("y=0"), std::string::npos) << printed;
}

TEST_F(Debugger, TheLastLineOfASourceWithoutANewlineIsShown) {
    std::string source(kProgram);
    source.pop_back();
    const std::string transcript = session({"v 19", "v 20"}, source);
    EXPECT_TRUE(in_order(transcript, {"> v 19", "0019: }", "> v 20", "No line 20 in program.src"})) << transcript;
    EXPECT_EQ(transcript.find("No line 19"), std::string::npos) << transcript;
}

TEST_F(Debugger, RefusesMalformedCommands) {
    // The commands fail for different reasons: a name of 151 characters, the line number 0, a name
    // where a number is due, an unknown format, a missing argument. For "slow" the bounds are 0
    // and 100, with 101 and -1 just outside. The two refusals must both appear, since in_order
    // does not count one text twice.
    const std::string transcript = session({"x" + std::string(150, 'y'), "b 0", "b twice", "x/q", "u", "u a b", "v",
                                            "slow 101", "slow -1", "slow 3", "status 9", "delete 9"});
    EXPECT_TRUE(in_order(
        transcript, {std::string(150, 'y') + ": Illegal command (format)", "b: Illegal command (format)",
                     "b: Illegal command (format)", "x/q: Illegal command (format)", "u: Illegal command (format)",
                     "v: Illegal command (format)", "Value must be between 0 and 100",
                     "Value must be between 0 and 100", "Slowdown factor is 3 now", "[9] unknown", "[9] unknown"}));
}

TEST_F(Debugger, ASearchWrapsAroundTheEndOfTheSource) {
    const std::string transcript = session({"b 16", "c", "/r = a", "b", "/nowhere"});
    EXPECT_TRUE(in_order(transcript, {"> /r = a", "Breakpoint set at 5 in program.src", "nowhere: Pattern not found"}));
    // The message names the pattern alone, without the slash that starts the command.
    EXPECT_EQ(transcript.find("/nowhere: Pattern"), std::string::npos) << transcript;
}

TEST_F(Debugger, PrintsInTheFormatsAfterASlash) {
    const std::string transcript =
        session({"b 16", "c", "x", "x/", "x/x", "x/X", "x/o", "x/d", "x+1", "y := y * 3", "y", "l", "L"});
    EXPECT_TRUE(in_order(
        transcript, {"x = 5", "x  = 5", "x = 0x5 (5)", "x = 0x00000005 (5)", "x = 05 (5)", "flags: 00000000001 (LONG)",
                     "x+1 = 6", "Assignment: y to 30", "y = 30", "main.x", "main.y            = 30"}));
}

// Byte 0xe9 is a letter in Latin-1, so it belongs to the name, and no such variable exists. The
// escapes end correctly only because x and y are not hexadecimal digits: a variable called a would
// be swallowed by the escape before it.
TEST_F(Debugger, ANameAfterSignsThatAreNoLettersIsFound) {
    // 215 and 247 are the signs of multiplication and division, 191 an inverted question mark: none is a letter.
    const std::string transcript = session({"b 16", "c", "\xd7x/d", "\xbf\xf7y/d", "\xe9x/d"});
    EXPECT_TRUE(in_order(transcript, {"\xd7x     flags: 00000000001 (LONG)", "\xbf\xf7y     flags: 00000000001 (LONG)",
                                      "Unknown symbol"}));
}

TEST_F(Debugger, ShowsTheBytesOfStringsAndTheirIdentifiers) {
    // The string holds a tab between its two letters, which shows how each format treats a byte
    // that cannot be printed: "^I" after a bare slash, its code alone with "X", and the codes of
    // the letters as well with "b" and "o". For "g" the 22 characters of u also give an
    // identifier, while the short t is followed by none.
    const std::string transcript = session({"b 8", "c", "t/", "t/X", "t/b", "t/o", "u/g", "t/g"}, R"(function main()
{
	string t(8)
	string u(30)

	t = "a" & chr$(9) & "b"
	u = "AAECAwQFBgcICQoLDA0ODw"
	message(t)
}
)");
    EXPECT_TRUE(in_order(
        transcript,
        {"t  = \"a^Ib\"", "t = \"a\\0x09b\\0x00", "t = \"\\0x61\\0x09\\0x62", "t = \"\\0141\\0x09\\0142",
         "u = \"AAECAwQFBgcICQoLDA0ODw\" (\"03020100-0504-0706-0809-0a0b0c0d0e0f\")", "t = \"a^Ib\" Executing"}));
}

TEST_F(Debugger, AFullWindowAsksBeforeItGoesOn) {
    // One key answers each listing that fills the window: the "y" lets the first show its rest,
    // the "n" ends the second. Seven breakpoints are set and one is deleted, so six are left, and
    // the second "d 6" finds nothing.
    machine.screen.keys = {'y', 'n'};
    const std::string transcript =
        session({"b 5", "b 6", "b 14", "b 15", "b 16", "b 17", "b 18", "d 6", "d 6", "B", "B"});
    EXPECT_TRUE(in_order(transcript, {"Breakpoint deleted at 6 in program.src", "No breakpoint at 6 in program.src",
                                      "> B", "6 breakpoint(s) in program.src", "program.src    5", "  More ? ",
                                      "program.src    17", "program.src    18", "> B", "  More ? "}));
    const std::string last = transcript.substr(transcript.rfind("> B"));
    EXPECT_EQ(last.find("program.src    18"), std::string::npos) << last;
}

TEST_F(Debugger, TheButtonsOfItsBarAreCommands) {
    // The script of this session is empty, so the events queued here are what drives the debugger.
    // They have to be in place before session() starts the run.
    for (const int32_t item : {11, 2, 8, 1}) {
        DsEvent selected;
        selected.kind = DsNbuttonSelect;
        selected.data[1] = item;
        machine.screen.events.emplace_back(6, selected);
    }
    EXPECT_TRUE(in_order(
        session({}), {"Stacktrace:", "#000  main() at program.src:9", "Executing:program.src:00010", "Running..."}));
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
}

TEST_F(Debugger, NamesTheValuesOfAnEnumeration) {
    install_sample_dictionary(machine.environment);
    al_init_user(0);
    init_local_dd();
    const std::string transcript =
        session({"b 8", "c", "d/c tcdays", "w/c tcdays", "d/c", "d/c tcnothing"}, R"(function main()
{
	long d
	long w

	d = 2
	w = 9
	message(str$(d))
}
)");
    EXPECT_TRUE(in_order(
        transcript, {"d = 2 (days.tue)", "w = 9 (value not in domain 'tcdays', or domain doesn't exist)", "d = 2",
                     "(no domain specified)", "d = 2 (value not in domain 'tcnothing', or domain doesn't exist)"}));
}

// Only ttccom002 is used by a database call, so it alone has a handle. The variable of ttccom001
// still holds 0, which the dump must refuse instead of following it.
TEST_F(Debugger, DumpsATableByItsHandleAndTheDictionaryIntoAFile) {
    install_sample_dictionary(machine.environment);
    add_reference_counters(machine.environment);
    al_init_user(0);
    init_local_dd();
    // Without a database the first action fails, but it has given the table its handle.
    const std::string transcript = session({"c", "ttccom002", "ttccom002/D", "ttccom001", "dd"}, R"(table ttccom001
table ttccom002

function main()
{
	message(str$(ttccom001))
	db.first(ttccom002, 0)
}
)");
    EXPECT_TRUE(in_order(transcript, {"> ttccom002", "Table: tccom002", "tccom002.name = \"", "tccom002.srep = \"",
                                      "> ttccom002/D", "Table: tccom002", "tccom002.name   domain: tcname",
                                      "ttccom002[length 0]", "> ttccom001", "Cannot dump table with id 0", "> dd"}));
    // The dump leaves out the company number, although it is a column of the table.
    EXPECT_EQ(transcript.find("_compnr"), std::string::npos) << transcript;
    std::string dump;
    // The "dd" command writes its text into a file under tmp whose name starts with "dbg"; the
    // rest of the name is not fixed, so the directory has to be searched.
    for (const auto& entry : std::filesystem::directory_iterator(machine.environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("dbg")) dump = read_file(entry.path());
    }
    EXPECT_TRUE(in_order(dump, {"DD description\n", "TABLES local description\n", "file (tccom002)"})) << dump;
}

TEST_F(Debugger, TheSurveySkipsTheRestOfAnArrayOnXAndEndsOnAnyOtherKey) {
    constexpr std::string_view kArrays = R"(function main()
{
	long a(20)
	long i
	long z

	for i = 1 to 20
		a(i) = i
	endfor
	z = 9
	message(str$(z))
}
)";
    // The first "L" gets the "x", which skips what is left of the array and goes on to z; the
    // second gets the "n", which ends the survey there. Without the split at the second "> L" the
    // z of the first would hide its absence from the second.
    machine.screen.keys = {'x', 'n'};
    const std::string transcript = session({"b 11", "c", "L", "L"}, kArrays);
    const size_t second = transcript.rfind("> L");
    const std::string skipped = transcript.substr(0, second);
    EXPECT_TRUE(in_order(skipped, {"main.a(1)", "  More ? ", "main.z            = 9"})) << skipped;
    EXPECT_EQ(skipped.find("main.a(20)"), std::string::npos) << skipped;
    const std::string ended = transcript.substr(second);
    EXPECT_TRUE(in_order(ended, {"main.a(1)", "  More ? "})) << ended;
    EXPECT_EQ(ended.find("main.z"), std::string::npos) << ended;
}

// The answer is written in one form, whether the sign := stands between blanks or not. An element
// of an array can be assigned as well, and an unknown name brings back the whole command with the
// reason.
TEST_F(Debugger, AnAssignmentShowsTheValueItGaveWhateverTheSpacing) {
    const std::string transcript = session({"b 11", "c", "a(3) := 42", "z:=4", "q(1) := 5"}, R"(function main()
{
	long a(20)
	long i
	long z

	for i = 1 to 20
		a(i) = i
	endfor
	z = 9
	message(str$(z))
}
)");
    EXPECT_TRUE(
        in_order(transcript, {"Assignment: a(3) to 42", "Assignment: z to 4", "q(1) := 5: Unknown identifier"}));
}

TEST_F(Debugger, ShowsDatesEnumerationsDoublesAndEmptyArrays) {
    const std::string transcript = session({"b 11", "c", "a", "d/c tcdays", "t/u", "r/x", "a/x"}, R"(function main()
{
	long a(3)
	long d
	long t
	double r

	a(2) = d
	t = 86400
	r = 1.5
	message(str$(t))
}
)");
    EXPECT_TRUE(in_order(transcript, {"\nArray 'main.a' is empty", "d = 0 (enum not initialized) ",
                                      "t = 02 January 1970 00:00:00 UTC (86400)",
                                      "r = 1.5                                      00000000 3ff80000 (1.5)",
                                      " main.a(1)         = 0x0 (0)", " main.a(3)         = 0x0 (0)"}));
}

// The history keeps its newest entry at index 0, and unused places are empty strings. The lambda
// adds commands and answers the first four entries, which is enough to see a replacement, a move
// or a gap.
TEST(DebuggerHistory, OneLetterReplacesOneLetterAndARepeatMovesToTheFront) {
    debugger::History history;
    const auto add = [&](std::vector<std::string_view> commands) {
        for (const std::string_view command : commands) debugger::debug_history_add(history, command);
        return std::vector<std::string>(history.begin(), history.begin() + 4);
    };
    using Entries = std::vector<std::string>;
    EXPECT_EQ(add({"b 5", "s"}), (Entries{"s", "b 5", "", ""}));
    EXPECT_EQ(add({"c"}), (Entries{"c", "b 5", "", ""}));         // a letter replaces a letter
    EXPECT_EQ(add({"x 1"}), (Entries{"x 1", "b 5", "", ""}));     // and a longer command a letter
    EXPECT_EQ(add({"b 5"}), (Entries{"b 5", "x 1", "", ""}));     // a repeat moves to the front
    EXPECT_EQ(add({"H"}), (Entries{"b 5", "x 1", "", ""}));       // "H" is never kept
    EXPECT_EQ(add({"q"}), (Entries{"", "b 5", "x 1", ""}));       // "q" is kept empty
    EXPECT_EQ(add({"v 9"}), (Entries{"v 9", "b 5", "x 1", ""}));  // and leaves no gap

    // Repeats are looked for among the 19 newest entries only; the oldest entry falls off.
    for (size_t number = 0; number < debugger::kHistorySize; ++number) add({"v " + std::to_string(number)});
    // After the loop the newest entry, "v 99", is at index 0, so index 18 holds 99 - 18 = 81. This
    // is the last place that is searched for a repeat.
    ASSERT_EQ(history[18], "v 81");
    add({"v 81"});
    // Entry 81 moves from index 18 to the front, and those before it shift by one: 82 comes to
    // index 18, while 80 at index 19 stays where it was.
    EXPECT_EQ(history[0], "v 81");
    EXPECT_EQ(history[18], "v 82");
    EXPECT_EQ(history[19], "v 80");
    add({"v 80"});
    // At index 19 the older "v 80" is out of reach of the search, so the command is added as a new
    // one. Everything shifts, the old copy comes to index 20, and "v 0" falls off the end, which
    // leaves "v 1" last.
    EXPECT_EQ(history[0], "v 80");
    EXPECT_EQ(history[20], "v 80");
    EXPECT_EQ(history[99], "v 1");
}

TEST_F(Debugger, ALongValueIsCutWithinItsQuotes) {
    const std::string transcript = session({"b 6", "c", "s/b"}, R"(function main()
{
	string s(1000)

	s = "a"
	message(s)
}
)");
    // Each byte takes five characters in this format, such as \0x61 for the "a", so the 1000 bytes
    // would need 5000. The value is cut at 4095 characters, and the closing quote must still
    // follow, with the dots behind it.
    const size_t start = transcript.find("main.s            = \"");
    ASSERT_NE(start, std::string::npos) << transcript;
    const size_t end = transcript.find("\" ...", start);
    ASSERT_NE(end, std::string::npos) << transcript.substr(start, 5000);
    const size_t quote = transcript.find('"', start) + 1;
    const std::string value = transcript.substr(quote, end - quote);
    EXPECT_EQ(value.size(), 4095u);
    EXPECT_TRUE(value.starts_with("\\0x61\\0x00")) << value.substr(0, 40);
}

// The hook of the next test captures nothing, so the text that it receives has to be gathered
// outside the test's own variables.
std::string memory_report;

TEST_F(Debugger, ItsBreakpointsAndConditionsAreShownAsItsMemory) {
    // The hook applies to the whole process, so the one that was there before is put back after
    // the session. The pattern asks for a figure in the brackets that starts with 1 to 9, since a
    // line that reports 0 would prove nothing.
    const ReportHook previous = m_help_hook([](const char* text) { memory_report += text; });
    session({"b 15", "b 16", "stop if x = 7", "mem"});
    m_help_hook(previous);
    EXPECT_THAT(memory_report, testing::ContainsRegex("debug/profile/trace +\\| +[0-9]+K \\( *[1-9]"));
}

TEST_F(Debugger, ListsEntriesByTheirBuckets) {
    std::vector<std::string> typed(12, "stop in twice");
    typed.push_back("status");
    const std::string transcript = session(typed);
    // The replies to the twelve "stop in" commands hold the same texts in the order of their
    // numbers, so only what follows "> status" is judged. There 10 and 11 come before 1. The
    // brackets in the texts keep "[1]" from matching within "[11]".
    const std::string listing = transcript.substr(transcript.find("> status"));
    EXPECT_TRUE(in_order(listing, {"[10] stop in", "[11] stop in", "[1] stop in", "[12] stop in", "[2] stop in",
                                   "[3] stop in", "[9] stop in"}));
}

// The function is found although its name is typed in capitals, and it is shown in the spelling of
// the source. The frames are listed from the innermost, #001, to main, #000, with the argument's
// value of the current call.
TEST_F(Debugger, StopsInAFunctionAndOnACondition) {
    const std::string transcript =
        session({"stop in TWICE", "stop if x = 7", "c", "f", "c", "status stop", "delete all", "c"});
    EXPECT_TRUE(in_order(transcript, {"[1] stop in \"twice\"", "[2] stop if \"x = 7\"", "> c", "[1] stopped in twice",
                                      "> f", "Stacktrace:", "#001", "twice(a=5)", "at program.src:", "#000", "main()",
                                      "> c", "[2] stopped on \"x = 7\"", "> status stop", "[1] stop in \"twice\"",
                                      "[2] stop if", "> delete all", "[1] deleted", "[2] deleted"}));
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
}

TEST_F(Debugger, BreakpointsForASourceNotYetLoadedWaitForIt) {
    const std::string transcript =
        session({"b other.src 3", "B", "D other.src", "b other.src 4", "d other.src 4", "B"});
    EXPECT_TRUE(
        in_order(transcript, {"b: Breakpoint unresolved (pending)", "Unresolved breakpoint for other.src line 3",
                              "Cancelled all unresolved breakpoints for other.src",
                              "b: Breakpoint unresolved (pending)", "Breakpoint deleted at 4 in other.src"}));
    EXPECT_EQ(transcript.find("line 4"), std::string::npos) << transcript;
}

TEST_F(Debugger, AProgramThatFailsComesBackToItsLastStopAndCannotContinue) {
    const std::string transcript = session({"c", "c"}, R"(function main()
{
	long a(3)
	long i

	i = 4
	a(i) = 1
	message("after")
}
)");
    EXPECT_TRUE(in_order(transcript, {"> c", "Can not continue", "> c", "Can not continue"}));
    EXPECT_EQ(transcript.find("Message not found"), std::string::npos) << transcript;
    EXPECT_EQ(printed.find("after"), std::string::npos) << printed;
}

TEST_F(Debugger, AProgramThatFailsAfterAGotoComesBackToTheLineItWentTo) {
    const std::string transcript = session({"g 8", "c", "x", "c"}, R"(function main()
{
	long a(3)
	long i, x

	i = 4
	x = 1234567
	a(i) = 1
	message("after")
}
)");
    EXPECT_TRUE(in_order(transcript, {"> g 8", "Executing:program.src:00008", "> c", "index 0 out of dims",
                                      "Executing:program.src:00008", "> x", "x = 0", "> c", "Can not continue"}))
        << transcript;
    EXPECT_EQ(printed.find("after"), std::string::npos) << printed;
}

TEST_F(Debugger, BackToTheCurrentLineDrawsThePageAgain) {
    const std::string transcript = session({"b 15", "c", "p", "p"});
    // The second "p" finds the line already on the screen. It must still draw the page, so only
    // the text after the last "> p" is searched.
    const std::string last = transcript.substr(transcript.rfind("> p"));
    EXPECT_NE(last.find("0015: "), std::string::npos) << last;
}

TEST_F(Debugger, ASourceFirstShownByCsTakesItsPendingBreakpoints) {
    machine.environment.write("other.inc", "function long twice(long a)\n{\n\treturn(a * 2)\n}\n");
    // After "cs" the script answers the dialog for the window: four numbers, then "y" to accept
    // them. They are read from the same lines as the commands, so a missing answer would let the
    // dialog swallow the "c" that follows.
    const std::string transcript =
        session({"b other.inc 3", "cs other.inc", "14", "81", "10", "52", "y", "c", "c"}, R"(#include "other.inc"

function main()
{
	message("y=" & str$(twice(5)))
}
)");
    EXPECT_TRUE(in_order(transcript, {"b: Breakpoint unresolved (pending)", "> cs other.inc",
                                      "Breakpoint set at 3 in other.inc", "> c", "Breakpoint hit at 3 in other.inc"}));
    EXPECT_NE(printed.find("y=10"), std::string::npos) << printed;
}

// The call passes 200 letters and the frame shows 128 of them, with ">" behind the closing quote
// as the sign of the cut. The second check makes sure that not even one letter more is shown.
TEST_F(Debugger, AFrameCutsALongStringArgument) {
    const std::string transcript = session({"b 3", "c", "f"}, R"(function long size(const string s())
{
	return(len(s))
}

function main()
{
	message(str$(size(")" + std::string(200, 'a') + R"(")))
}
)");
    EXPECT_TRUE(in_order(transcript, {"> f", "size(s=\"" + std::string(128, 'a') + "\">)"})) << transcript;
    EXPECT_EQ(transcript.find(std::string(129, 'a')), std::string::npos) << transcript;
}

TEST_F(Debugger, AListingIntoAFileGoesOnWhenItsViewerCannotStart) {
    EXPECT_TRUE(in_order(session({"b 16", "c", "Lp", "sym", "c"}), {"> Lp", "> sym", "> c"}));
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
    std::vector<std::string> listings;
    for (const auto& entry : std::filesystem::directory_iterator(machine.environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("dbg")) listings.push_back(read_file(entry.path()));
    }
    // A directory is read in no fixed order, so the files are sorted by their contents: the symbol
    // listing starts with an asterisk, which sorts before the "s" of the survey.
    std::sort(listings.begin(), listings.end());
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_TRUE(in_order(listings[0], {"****** object: ", "SYMBOLS:\n", "name (main.x)", "FUNCTIONS:\n",
                                       " name (twice) refcount (0) pc (", "; end of symboltbl *******"}));
    EXPECT_TRUE(in_order(listings[1], {"survey of variables in program ", ", page 1\n\r\n\r", "LONG    main.x", "5",
                                       "LONG    main.y", "10"}));
}

// A number that nullify.symbol has left without storage keeps its value, which the listing shows; a string has none
// to show, and its reading does not end the program.
TEST_F(Debugger, TheSymbolTableShowsTheNumbersThatNullifiedVariablesKeep) {
    session({"b 10", "c", "sym", "c"}, R"(function main()
{
	long kept, y
	double real
	string text(10)
	kept = 42 real = 2.5 text = "abc"
	nullify.symbol(kept)
	nullify.symbol(real)
	nullify.symbol(text)
	y = 1
	message("after")
}
)");
    EXPECT_NE(printed.find("after"), std::string::npos) << printed;
    std::vector<std::string> listings;
    for (const auto& entry : std::filesystem::directory_iterator(machine.environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("dbg")) listings.push_back(read_file(entry.path()));
    }
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_TRUE(in_order(listings[0], {"size 4  value (42) name (main.kept)", "size 8  value (2.5) name (main.real)",
                                       "size 10 nr_dims 1 [0] 10  value () name (main.text)"}))
        << listings[0];
}

TEST_F(Debugger, TheSurveyFileHasAHeaderEverySixtySixLines) {
    session({"b 9", "c", "Lp", "c"}, R"(function main()
{
	long a(100)
	long i

	for i = 1 to 100
		a(i) = i
	endfor
	message(str$(a(100)))
}
)");
    std::string listing;
    for (const auto& entry : std::filesystem::directory_iterator(machine.environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("dbg")) listing = read_file(entry.path());
    }
    std::vector<std::string> lines;
    // Lines end with a newline followed by a carriage return, in that order, so the search skips
    // two characters each time. Text behind the last such pair is not taken as a line.
    for (size_t at = 0, end; (end = listing.find("\n\r", at)) != std::string::npos; at = end + 2) {
        lines.push_back(listing.substr(at, end - at));
    }
    // The second page starts at index 66 with its header and an empty line. Elements 61 to 100
    // then fill the indexes 68 to 107, so there must be at least 108 lines.
    ASSERT_GE(lines.size(), 108u) << listing;
    for (const size_t page : {0, 1}) {
        EXPECT_TRUE(in_order(lines[page * 66],
                             {"survey of variables in program ", "/program, page " + std::to_string(page + 1)}));
        EXPECT_TRUE(lines[page * 66].ends_with(std::to_string(page + 1))) << lines[page * 66];
        EXPECT_EQ(lines[page * 66 + 1], "") << page;
    }
    EXPECT_EQ(lines[63], "");  // the end of a page is filled
    EXPECT_EQ(lines[65], "");
    // Element 60 is the last on the first page, at index 62. The indexes 63 to 65 fill the page
    // up, 66 and 67 are the next header, and element 61 follows at 68 without a gap.
    EXPECT_TRUE(lines[62].starts_with("LONG    main.a(60)")) << lines[62];
    EXPECT_TRUE(lines[68].starts_with("LONG    main.a(61)")) << lines[68];
}

TEST_F(Debugger, PlacesItsPanesByDialogsThatKeepTheirValuesInBounds) {
    const std::string transcript = session({"cc",  "99", "1", "1",  "9",  "60", "y", "cs program.src", "2", "81", "20",
                                            "132", "n",  "2", "81", "10", "52", "y", "b 14",           "c", "x"});
    EXPECT_TRUE(in_order(transcript, {"> cc", "Dim command window", "start line    :", "input ok (y/n):", "< 99", "< 1",
                                      "< 1", "< 9", "< 60", "< y", "> cs program.src", "Dim source window", "< 20",
                                      "< 132", "< n", "< 2", "< y", "Breakpoint set at 14", "x = 0"}));
}

TEST_F(Debugger, APaneThatStartsFarDownKeepsRoomForItsSmallestSize) {
    EXPECT_TRUE(
        in_order(session({"cc", "22", "1", "8", "52", "y", "x"}), {"< 22", "< 1", "< 8", "< 52", "< y", "x = 0"}));
}

TEST_F(Debugger, TheStackWindowFollowsItsResize) {
    // The setting holds for the whole process, so it is put back right after the session and
    // before the ASSERT, which would leave the test early when it fails.
    settings().dbg_disp = 1;
    DsEvent resized;
    resized.kind = DsNresizeWindow;
    resized.data[0] = ScriptedScreen::kStackWindow;
    resized.data[3] = 100;
    resized.data[4] = 30;
    machine.screen.events.emplace_back(5, resized);
    session({});
    settings().dbg_disp = 0;
    ASSERT_NE(machine.screen.stack_window_id, 0);
    size_t destroyed = 0;
    // The stack window itself stays, but its three inner windows are destroyed for the new size.
    // The saved layout shows that size too: 30 lines as sl and 100 columns as sc.
    for (const auto& [id, window] : machine.screen.windows) {
        if (window.parent == machine.screen.stack_window_id && window.destroyed) ++destroyed;
    }
    EXPECT_EQ(destroyed, 3u);
    EXPECT_TRUE(read_file(machine.environment.path("lib/user/htarv")).starts_with("# l=37 sl=30 c=90 sc=100 sp=11"));
}

TEST_F(Debugger, AChildJoinsTheGroupOfTheDebuggersOwnWindows) {
    // The child is installed first because the source of the parent contains the name of the
    // child's object.
    const std::string child = machine.install("child", "function main()\n{\n}\n");
    const std::string parent =
        "function main()\n{\n\tlong child\n\n\tchild = activate(\"" + child +
        "\")\n\tmessage(\"group \" & str$(get.pgrp(child)) & \" of \" & str$(get.pgrp(pid)))\n}\n";
    settings().dbg_disp = 1;
    // The same parent runs twice, first with a window group of 500 and then with 0, which stands
    // for no group. In the first run the child must get 500, in the second the group of its
    // creator.
    machine.screen.group = 500;
    session({"c", "c"}, parent);
    const std::string with_group = printed;
    machine.screen.group = 0;
    session({"c", "c"}, parent);
    const std::string without = printed;
    settings().dbg_disp = 0;
    // The groups of the child and of its creator, as the creator told them.
    const auto groups = [](const std::string& told) {
        std::smatch found;
        // Output without the expected text gives -1 for both groups. Two such values would be
        // equal, so the child's group is also checked against -1 before the comparison.
        if (!std::regex_search(told, found, std::regex("group ([0-9]+) of ([0-9]+)"))) return std::pair(-1, -1);
        return std::pair(std::stoi(found[1]), std::stoi(found[2]));
    };
    EXPECT_EQ(groups(with_group).first, 500) << with_group;
    const auto [child_group, creator_group] = groups(without);
    EXPECT_NE(child_group, -1) << without;
    EXPECT_EQ(child_group, creator_group);
}

TEST_F(Debugger, AMissingSourceIsReportedOnceAndItsLinesDoNotStop) {
    // The session is built by hand here, as the source has to vanish between the installation,
    // which needs it, and the run.
    machine.screen.lines = {"s", "s", "c"};
    const std::string object = machine.install("program", kProgram);
    std::filesystem::remove(machine.environment.path("program.src"));
    machine.run(object);
    const std::string missing = machine.screen.plain_transcript();
    EXPECT_NE(machine.screen.transcript.find("\n\r \aprogram.src: Source file not found"), std::string::npos)
        << missing;
    // Equal results from the first and the last search mean a single occurrence. That the text
    // occurs at all is settled by the check before, on the raw transcript, which keeps the control
    // characters.
    EXPECT_EQ(missing.find("Source file not found"), missing.rfind("Source file not found")) << missing;
    // No typed "s" was consumed, so the program ran through without a stop.
    EXPECT_EQ(missing.find("> s"), std::string::npos) << missing;
}

TEST_F(Debugger, ASourceNewerThanItsObjectIsShownWithAWarning) {
    machine.screen.lines = {"c"};
    const std::string object = machine.install("program", kProgram);
    const std::filesystem::path source = machine.environment.path("program.src");
    std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::hours(48));
    machine.run(object);
    const std::string shown = machine.screen.plain_transcript();
    EXPECT_NE(
        machine.screen.transcript.find("\r\n \aWARNING: Source file \"program.src\" more recent than object file."),
        std::string::npos)
        << shown;
    EXPECT_TRUE(in_order(shown, {"more recent than object file.", "0010: {"})) << shown;
}

TEST_F(Debugger, KeepsTheLayoutAndTheHistoryOfTheUser) {
    // The file holds the layout on its first line and then the kept commands. The session must
    // read both and write them back: l, sl and sc survive, while c, sp and swin are brought to
    // values that fit.
    machine.environment.write("lib/user/htarv", "# l=37 sl=20 c=0 sc=90 sp=40 swin=1\nv 3\ns\n");
    session({"b 15", "c", "x", "b 15", "U"});
    // None of the one-letter commands is left in the file, neither the old "s" nor the new "c",
    // "x" and "U". The two "b 15" are both kept, and the old "v 3" comes last, as the oldest.
    EXPECT_EQ(read_file(machine.environment.path("lib/user/htarv")),
              "# l=37 sl=20 c=90 sc=90 sp=11 swin=0\nb 15\nb 15\nv 3\n");
}

}  // namespace
}  // namespace tarv::test
