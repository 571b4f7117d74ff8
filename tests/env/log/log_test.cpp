/*
 * Follows a log message from the call to each place it can go: log file, standard error, callback,
 * event log, hook command and window. A case first prepares variables and callbacks, then starts
 * the log with a program name and a set of destinations, then logs and reads back what arrived.
 * The set of destinations, the callbacks, the quiet state and errno are state of the process or
 * thread, so the order of these calls matters. Further cases cover the rate limit, text conversion
 * and traces, mixing between processes, and logging while system calls fail one after another.
 */
#include "env/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "env/log/diagnostics.h"
#include "env/log/log_conversion.h"
#include "env/log/log_rate.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/texts/error_texts.h"
#include "env/users/user_record.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/failing_system_calls.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ContainsRegex;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr const char* kPrefix = R"([0-9]{4}-[0-9]{2}-[0-9]{2}\[[0-9:]{8}\(UTC[-+][0-9:]{5}\)\]:[EWI]:tarv: )";

class Log : public testing::Test {
protected:
    // The message of each case shows the error state, which a case starts without, as a program does.
    Log() { qdm_errno = 0; }

    /// The lines of the log file that hold more than a prefix, without it.
    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        const std::string log = environment_.read("log/prog.log");
        for (const std::string_view line : split_lines(log)) {
            // Everything up to and including ":tarv: ", which is seven characters long, is cut
            // off. Lines that end with the prefix carry no text and are passed over.
            if (!line.empty() && !line.ends_with("tarv: ")) texts.emplace_back(line.substr(line.find(":tarv: ") + 7));
        }
        return texts;
    }

    /// Fails unless every message stands whole between its start and its end, and returns how many there are.
    int count_whole_messages() const {
        int count = 0;
        bool inside = false;
        for (const std::string& line : lines()) {
            // A start is required outside a message and forbidden inside one. If two writers
            // mixed, the second start would come before the first end and fail here.
            EXPECT_NE(line.find("S T A R T") != std::string::npos, inside) << line;
            inside = line.find("E N D") == std::string::npos;
            count += !inside;
        }
        return count;
    }

    test::Environment environment_;
};

TEST_F(Log, FramesAMessageWithItsCircumstances) {
    // The name carries the program's path and, from "+(" on, who started it. The plus signs in c++
    // must not end the path, and the part between the angle brackets comes back as the Pset.
    log_set_progname("/opt/c++/prog.x+(clerk:7/PIPE<clerk@far:7>)", kLogFile);
    log_set_extra_info_callback([] { return "session: \"s\"\n"; });
    // Set last, because the calls above may change errno, and the message has to show this value.
    errno = ENOENT;
    qdm_errno = 111;
    log_mesg({"ipc", "here.cpp", 12}, kLogWarning, "first %d\nsecond\n", 1);

    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(al_get_program_path(), "/opt/c++/prog.x");
    EXPECT_THAT(lines(),
                ElementsAre("******* S T A R T of Warning message *******",
                            "Log message called from here.cpp: #12 keyword: ipc",
                            MatchesRegex("Pid [0-9]+ Pset clerk@far:7"), "user_type S language 2 user_name tarv tty s",
                            "session: \"s\"", "Errno 2 (No such file or directory) qdm_errno 111 (No record found)",
                            "Windows error 2 (No such file or directory)", "Log_mesg: first 1", "second",
                            "******* E N D of Warning message *******"));
    const std::string log = environment_.logs();
    // The very first character of the log is left out; from there on each line must carry the
    // prefix, also the second line of a message.
    EXPECT_THAT(split_lines(std::string_view(log).substr(1)), Each(ContainsRegex(std::string("^") + kPrefix)));
    EXPECT_THAT(log, AllOf(HasSubstr(":W:"), Not(HasSubstr(":E:"))));
}

TEST_F(Log, AHeldMessageIsLoggedLaterAsItWasFirst) {
    log_set_progname("prog", kLogFile);
    std::vector<LogRecord> held;
    // The filter sees each message and lets it through by returning true. It refers to a local
    // list, so it has to be removed before the case ends.
    log_set_thread_record_filter([&](const LogRecord& record) {
        held.push_back(record);
        return record.text.starts_with("pass");
    });
    errno = ENOENT;
    log_mesg({"ipc", "here.cpp", 12}, kLogWarning, "held %d", 1);
    log_mesg("ipc", 0, "passed");
    log_set_thread_record_filter({});
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].error, ENOENT);
    EXPECT_THAT(lines(), Not(Contains(HasSubstr("held 1"))));
    // A different errno now shows that the held message is logged with the ENOENT stored in its
    // record, and that logging it leaves the caller's value alone.
    errno = EACCES;
    log_record(held[0]);
    EXPECT_EQ(errno, EACCES);
    const std::vector<std::string> logged = lines();
    EXPECT_THAT(logged, Contains("Log message called from here.cpp: #12 keyword: ipc"));
    EXPECT_THAT(logged, Contains("Errno 2 (No such file or directory) qdm_errno 0"));
    EXPECT_THAT(logged, Contains("Log_mesg: held 1"));
    EXPECT_THAT(logged, Contains("******* S T A R T of Warning message *******"));
    EXPECT_EQ(count_whole_messages(), 2);
}

TEST(LogRate, AdmitsSoManyOfEachCauseInAPeriodAndCountsThoseLeftOut) {
    const test::Environment environment;
    LogRate rate(2, std::chrono::seconds(60));
    size_t left_out = 0;
    EXPECT_TRUE(rate.admit("full", left_out));
    EXPECT_TRUE(rate.admit("full", left_out));
    EXPECT_FALSE(rate.admit("full", left_out));
    EXPECT_FALSE(rate.admit("full", left_out));
    EXPECT_TRUE(rate.admit("damaged", left_out)) << "each cause has its own count";
    // Refusals do not touch the count. It is handed over with the first message admitted after the
    // period, 2 here, and starts again from 0 with the next.
    EXPECT_EQ(left_out, 0u);
    platform::pause(std::chrono::seconds(60));
    EXPECT_TRUE(rate.admit("full", left_out));
    EXPECT_EQ(left_out, 2u);
    EXPECT_TRUE(rate.admit("full", left_out));
    EXPECT_EQ(left_out, 0u);
    // More causes than are counted at once: the oldest make room, and the newest are counted still.
    for (size_t i = 0; i < 2 * LogRate::kMostCauses; ++i) EXPECT_TRUE(rate.admit(std::to_string(i), left_out));
    // The loop admitted this cause once, so with a limit of 2 one more passes and the following
    // one is refused. Had its count been thrown out, that one would pass too.
    const std::string newest = std::to_string(2 * LogRate::kMostCauses - 1);
    EXPECT_TRUE(rate.admit(newest, left_out));
    EXPECT_FALSE(rate.admit(newest, left_out));
}

TEST(LogRate, CountsInASharedFileForAllWhoNameIt) {
    const test::Environment environment;
    const std::string path = environment.path("log/rates");
    size_t left_out = 0;
    // Each LogRate here lives for one call only, so what they know of each other can come only
    // from the file.
    EXPECT_TRUE(LogRate(1, std::chrono::seconds(60), path).admit("full", left_out));
    for (int process = 0; process < 3; ++process)
        EXPECT_FALSE(LogRate(1, std::chrono::seconds(60), path).admit("full", left_out)) << process;
    EXPECT_TRUE(LogRate(1, std::chrono::seconds(60), path).admit("damaged", left_out));
    // An incomplete last line, as an interrupted writer might leave it, must neither stop the
    // reading nor spoil the count of 3.
    environment.write("log/rates", environment.read("log/rates") + "a line cut sho");
    platform::pause(std::chrono::seconds(60));
    EXPECT_TRUE(LogRate(1, std::chrono::seconds(60), path).admit("full", left_out));
    EXPECT_EQ(left_out, 3u);
}

TEST_F(Log, ReachesOnlyDestinationsThatAreEnabled) {
    log_set_progname("prog", kLogFile | kLogStderr);
    CaptureStderr();
    // Flags of 0 mean every enabled destination; flags that are given only choose among the
    // enabled ones, so standard output gets nothing.
    log_mesg("a", 0, "both");
    log_mesg("a", kLogFile, "file");
    log_mesg("a", kLogStdout, "nowhere");
    errno = EACCES;
    // The byte 0x9b opens a character of four bytes, so the % after it belongs to that character
    // and is no format. Only the second %s takes the argument.
    const std::string with_wide_character = "\x9b%sd and %s\n\n";
    log_mesg("a", kLogStderr | kLogErrno, with_wide_character.c_str(), "terminal");
    EXPECT_EQ(GetCapturedStderr(), "prog: both\nprog: \x9b%sd and terminal\n - error 13 (Permission denied)\n");
    EXPECT_THAT(environment_.logs(),
                AllOf(HasSubstr(": both"), HasSubstr(": file"), Not(HasSubstr("nowhere")), Not(HasSubstr("terminal"))));
}

// The runtime's switch of log messages to the terminal sets 0x43 and 1 here: the destinations of the log file mode are
// the bits 1 and 2 of the enabled set, so that they go from 3 to 1 with it.
TEST_F(Log, NewFlagsReplaceTheEnabledDestinations) {
    log_set_progname("prog", kLogFile);
    std::string called;
    log_set_callback([&](std::string_view text) { called.append(text).append(";"); });
    // The result is the set enabled before the call. It already holds kLogCallback, because
    // setting a callback enables that destination.
    EXPECT_EQ(log_set_flags(kLogFile | kLogStderr | kLogCallback), kLogFile | kLogCallback);
    EXPECT_EQ(log_destinations(log_smoketest_flags()), kLogFile | kLogStderr);
    CaptureStderr();
    log_mesg("a", 0, "everywhere");
    EXPECT_EQ(log_set_flags(kLogFile), kLogFile | kLogStderr | kLogCallback);
    EXPECT_EQ(log_destinations(log_smoketest_flags()), kLogFile);
    log_mesg("a", 0, "file only");
    EXPECT_EQ(GetCapturedStderr(), "prog: everywhere\n");
    EXPECT_EQ(called, "everywhere;");
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr(": everywhere"), HasSubstr(": file only")));
}

TEST_F(Log, SmokeTestsLogToStandardErrorOnly) {
    // Has to be set before log_set_progname, which then puts standard error in place of the log
    // file asked for.
    al_setenv("TARV_SMOKETEST", "1");
    log_set_progname("prog", kLogFile);
    CaptureStderr();
    log_mesg("a", 0, "seen");
    EXPECT_EQ(GetCapturedStderr(), "prog: seen\n");
    EXPECT_EQ(environment_.logs(), "");
}

TEST_F(Log, ForgettingTheProcessStateStartsItAfresh) {
    al_setenv("TARV_SMOKETEST", "1");
    log_set_progname("prog", kLogFile);
    log_never_quiet();
    ASSERT_EQ(log_smoketest_flags(), kLogStderr);

    // Both the smoke test's destinations and log_never_quiet have to be gone afterwards. The
    // message under QuietLog is hidden again only if the second is forgotten as well.
    forget_process_state();
    platform::unset_variable("TARV_SMOKETEST");
    log_set_progname("prog", kLogFile | kLogStderr);
    EXPECT_EQ(log_smoketest_flags(), kLogFile | kLogStderr);
    CaptureStderr();
    {
        const QuietLog quiet;
        log_mesg("a", 0, "hidden");
    }
    log_mesg("a", 0, "shown");
    EXPECT_EQ(GetCapturedStderr(), "prog: shown\n");
}

TEST_F(Log, DropsNestedAndQuietMessagesButNotFatalOnes) {
    log_set_progname("prog", kLogFile);
    // This callback logs while a message is being delivered. If such a message were not dropped,
    // it would call the callback again without end.
    log_set_callback([](std::string_view) { log_mesg("a", 0, "nested"); });
    {
        // Quiet scopes nest: the end of the inner one must not bring messages back while the outer
        // one lasts.
        const QuietLog outer;
        { const QuietLog inner; }
        log_mesg("a", 0, "quiet");
    }
    log_mesg("a", 0, "loud");
    const QuietLog quiet;
    // The hook's result is what al_fatal_mesg returns, so the case goes on and can see that the
    // message was logged in spite of the quiet scope.
    al_set_fatal_hook([](const char*, int line, const char*) { return line; });
    EXPECT_EQ(al_fatal_mesg("f.cpp", 9, "the end"), 9);
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr(": loud"), HasSubstr(": the end"), Not(HasSubstr("nested")),
                                           Not(HasSubstr(": quiet"))));
}

TEST_F(Log, WithoutLogFilesAMessageBecomesAnEvent) {
    platform::unset_variable("USE_LOGFILE");
    log_set_progname("prog", kLogFile);
    log_mesg("ipc", 0, "reported");
    log_events_off();
    log_mesg("ipc", 0, "dropped");

    EXPECT_THAT(test::read_file(platform::event_log_path()),
                AllOf(HasSubstr("Keyword\t: ipc"), HasSubstr("Message\t: reported"), Not(HasSubstr("dropped"))));
    EXPECT_EQ(environment_.read("log/prog.log"), "");
}

TEST_F(Log, GoesOnWithoutALogDirectory) {
    al_setenv("QRV_LOG", environment_.path("missing"));
    log_set_progname("prog", kLogFile | kLogStderr);
    // A log file that cannot be opened is taken out of the enabled set, and standard error stays.
    EXPECT_EQ(log_smoketest_flags(), kLogStderr);
}

TEST_F(Log, RefusesToStartWithoutAProductUser) {
    al_setenv("QRV_USER", "much-too-long");
    // The exit takes place in a child process, so the case goes on. The call below must come back
    // under the same bad user name, and reaching the end of the case is its check.
    EXPECT_EXIT(log_set_progname("prog", kLogStderr), testing::ExitedWithCode(1),
                "Could not find Tarv user name; exiting.");
    log_start_tool("prog", kLogStderr);
}

TEST_F(Log, MessagesOfProcessesAndThreadsDoNotMix) {
    constexpr int kMessages = 10;
    const auto write_messages = [] {
        for (int i = 0; i < kMessages; ++i) {
            log_mesg_start("a", 0);
            log_printf("one\n");
            // Giving way in the middle of a message invites the other writers to step in, so only
            // a lock held from start to end keeps it whole.
            std::this_thread::yield();
            log_printf("two");
            log_mesg_end();
        }
    };
    const auto process = [&] {
        platform::unset_variable("TARV_SKIP_PAUSES");
        log_set_progname("prog", kLogFile);
        // The thread is joined when this goes out of scope, so the process does not end before its
        // last message. Two processes with two threads of 10 messages each make the 40 expected
        // below.
        const std::jthread second(write_messages);
        write_messages();
        return 0;
    };
    test::ForkedProcess first(process), second(process);
    EXPECT_EQ(first.wait() + second.wait(), 0);
    EXPECT_EQ(count_whole_messages(), 4 * kMessages);
}

TEST_F(Log, TheErrorHookGetsTheTextAsOneArgument) {
    log_set_progname("prog", kLogFile);
    // The shell's printf repeats its format for every argument, so each one ends in a bar. A
    // message that was split at its blanks, or whose $(exit) was run, would show up at once.
    user_record().log_errorhook = "printf '%s|' >" + environment_.path("hook");
    log_mesg({"area", "f.cpp", 3}, 0, "it's $(exit); \"x\"");
    EXPECT_THAT(environment_.read("hook"),
                MatchesRegex(R"(prog\|f.cpp\|3\|area\|tarv\|0\|.*\|0\|0\|it's \$\(exit\); "x"\|)"));
}

TEST_F(Log, StandAloneProgramsShowMessagesInTheirWindow) {
    al_set_standalone_mode1();
    log_start_tool("prog", kLogStderr);
    std::vector<std::string> shown;
    const auto show = [&](const std::string& text) { shown.push_back(text); };
    log_set_window_callbacks({[] { return true; }, show, show});
    // The title is shown once, before the first message, and the messages are numbered from 1.
    log_mesg("a", 0, "one");
    log_mesg("a", 0, "two");
    EXPECT_THAT(shown, ElementsAre("prog Messages", "  1 : one", "  2 : two"));
}

TEST_F(Log, ShowsWhatCannotBeConvertedInHexadecimal) {
    // Converts the one byte 0xe9 to e, reports an error of -1 for text that starts with 0xff and
    // calls everything else unconvertible. Plain ASCII still comes out unchanged, although this
    // converter would refuse it.
    struct OnlyAccentedE : LogConverter {
        bool initialize() override { return true; }
        LogStoreMode store_mode() override { return LogStoreMode::kUtfT; }
        Result convert(LogStoreMode, std::string_view text, std::span<char> out) override {
            if (text != "\xe9") return {text.starts_with('\xff') ? -1 : kUnconvertible, 0, 0};
            out[0] = 'e';
            return {0, 1, 1};
        }
    } converter;
    log_set_converter(&converter);
    log_set_progname("prog", 0);

    // A single byte is shown as [81], and a character opened by 0x9b as all four of its bytes in
    // one number. At the end of the text such a character is cut short, and what is there is still
    // shown.
    EXPECT_EQ(log_convert_text("caf\xe9 \x81 \x9b\x01\x02\x03! \x9b\x01"), "cafe [81] [0x9b010203]! [0x9b0100]");
    // ab[81] has six characters and does not fit a limit of 6, which must leave room for more than
    // the text. The bracketed part is dropped whole and not cut.
    EXPECT_EQ(ConvertTssLogString("ab\x81", 6), "ab");
    EXPECT_EQ(log_convert_text("\xff"), "Error in ConvertTssLogString; return value was -1; input string was \xff\n");
    // The converter is a local object, so the log must let go of it before the case ends.
    log_set_converter(nullptr);
}

TEST_F(Log, TracesNeedEveryBitOfTheirMask) {
    std::string traced;
    al_set_trace_to_process([&](std::string_view text) { traced += text; });
    user_record().debug_level = 0x400;
    // Of the bits 0x400 and 0x001 only the first is set in the level, so nothing is traced.
    EXPECT_EQ(al_trace_printf(0x401, "no"), 0x400u);
    al_trace_printf(0x400, "yes");
    EXPECT_EQ(traced, "yes");
    al_set_trace_to_process(nullptr);
}

TEST_F(Log, AFailedCallLosesNoEarlierMessageAndLeavesErrnoAlone) {
    log_set_progname("prog", kLogFile | kLogStderr);
    log_mesg("a", 0, "first");
    // Each round lets a later system call fail, the first in round 1, the second in round 2 and so
    // on. Once the number exceeds the calls that a message makes, none fails and the loop ends, so
    // no count of calls has to be kept here.
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        const std::string earlier = environment_.read("log/prog.log");
        CaptureStderr();
        errno = ENOENT;
        int kept_errno = 0;
        bool failed = false;
        std::string failed_call;
        {
            const test::FailingSystemCalls faults(failing);
            log_mesg("a", 0, "message %d", failing);
            // Taken before anything else runs, as the calls that follow could change errno.
            kept_errno = errno;
            failed = faults.failed();
            failed_call = faults.failed_call();
        }
        SCOPED_TRACE(failed_call);
        EXPECT_EQ(kept_errno, ENOENT);
        EXPECT_THAT(GetCapturedStderr(), testing::StartsWith(formatted("prog: message %d\n", failing)));
        const std::string log = environment_.read("log/prog.log");
        // Whatever failed, the log may only have grown: earlier messages must still stand at its
        // start.
        EXPECT_TRUE(log.starts_with(earlier));
        // A write that fails is lost, there being nowhere to report it; any other failure costs nothing.
        if (failed_call != "write") {
            EXPECT_THAT(log.substr(earlier.size()), HasSubstr(formatted("message %d", failing)));
        }
        if (!failed) break;
    }
}

TEST_F(Log, ALogFileThatCannotBeOpenedLeavesTheOtherDestinations) {
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        bool failed = false;
        {
            const test::FailingSystemCalls faults(failing);
            log_start_tool("prog", kLogFile | kLogStderr, true);
            failed = faults.failed();
        }
        // The enabled set must tell the truth: the message is found in the file exactly when
        // kLogFile is still set. In the last round, where nothing fails, it has to be set.
        const bool to_file = log_smoketest_flags() & kLogFile;
        CaptureStderr();
        log_mesg("a", 0, "after %d", failing);
        EXPECT_EQ(GetCapturedStderr(), formatted("prog: after %d\n", failing));
        EXPECT_EQ(environment_.logs().find(formatted("after %d", failing)) != std::string::npos, to_file);
        if (!failed) {
            EXPECT_TRUE(to_file);
            break;
        }
    }
}

}  // namespace
}  // namespace tarv
