/*
 * Tests the driver's log, its buffered messages, the resource settings, profiling, statistics and
 * the display of values. Settings are shared by the whole process and take effect at the next call
 * of dbs_log_start, dbs_prof_setup or dbs_stat_setup, so tests change a setting and call the
 * matching function again. ProfiledCall and MeasuredCall measure their own lifetime, which is why
 * they stand in small blocks of their own. Results are read back from files in the test's
 * environment.
 */
#include "driver/common/log.h"

#include <gmock/gmock.h>

#include <cstdarg>
#include <filesystem>
#include <memory>
#include <vector>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/common/measurement.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/common/value_format.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/time/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

using namespace std::string_literals;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

class DriverLog : public testing::Test {
protected:
    // Only the name is set, so that a log which a test turns on lands in its own environment; each
    // test picks the families itself.
    DriverLog() {
        log_start_program("driver");
        dbs_settings().dbslog_name = environment.path("dbs.log");
    }

    test::Environment environment;
};

TEST_F(DriverLog, WritesOnlyTheFamiliesThatAreOnToAPrivateFile) {
    // The mask 01400 is 0400 and 01000, the numbers in the two headings expected below. The $$ in
    // the name becomes the process id, so drivers with one resource file write to separate logs.
    environment.write("lib/defaults/db_resource", "dbslog:01400\ndbslog_name:" + environment.path("dbs$$.log") + "\n");
    // With an empty creation mask, the missing rights for others at the end can only come from the
    // mode with which the log makes its file.
    platform::set_file_creation_mask(0);
    dbs_res_load();
    ASSERT_EQ(dbs_log_start(), 0);
    dbs_log_flagged(kDbsLogRow, "row");
    dbs_log_trace("trace %d", 1);

    const std::string name = "dbs" + std::to_string(platform::process_id()) + ".log";
    EXPECT_THAT(environment.read(name), EndsWith(": Logging started mode 01400\n\t---- LOG SQL   INFO [0000400] ----\n"
                                                 "\t---- LOG DEBUG INFO [0001000] ----\ntrace 1"));
    EXPECT_EQ(platform::file_status(environment.path(name))->mode & 07, 0u);
}

TEST_F(DriverLog, StaysOffWhenItsFileCannotBeOpened) {
    // The directory does not exist, hence errno 2. The mask must end as 0, so that later log calls
    // do not write to a file that was never opened.
    dbs_settings().dbslog = kDbsLogDebug;
    dbs_settings().dbslog_name = environment.path("no/such/dbs.log");
    EXPECT_EQ(dbs_log_start(), -1);
    EXPECT_EQ(dbs_log_mask, 0u);
    EXPECT_THAT(environment.logs(), HasSubstr("Errno 2 while opening logfile"));
}

TEST_F(DriverLog, KeepsTheLinesOfOneDumpTogetherAmongSeveralDrivers) {
    dbs_settings().dbslog = 01000000;  // on, without a header
    // Runs in the child and in the parent, and each starts the log for itself, so the two write
    // through separate openings of one file.
    const auto write_dumps = [] {
        dbs_log_start();
        for (int i = 0; i < 500; ++i) {
            // Held for one pair of brackets and released at the end of the round, which lets the
            // other process in between pairs but not inside one.
            const dbs_log_lock lock;
            dbs_log_printf("(");
            dbs_log_printf(")");
        }
        return 0;
    };
    test::ForkedProcess other(write_dumps);
    write_dumps();
    ASSERT_EQ(other.wait(), 0);
    // Two processes, 500 rounds and 2 characters make 2000 bytes; fewer would mean that one
    // process wrote over the other. Two opening brackets in a row would mean that a pair was
    // split.
    EXPECT_EQ(environment.read("dbs.log").size(), 2000u);
    EXPECT_THAT(environment.read("dbs.log"), Not(HasSubstr("((")));
}

// Turns its arguments into a va_list, the form that dbs_log_vprintf takes.
void write_listed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    dbs_log_vprintf(format, args);
    va_end(args);
}

TEST_F(DriverLog, ListsOfArgumentsAreWrittenUnderAnyFamily) {
    // This bit turns the log on without a family, which is not enough for a list of arguments;
    // with kDbsLogDub set, the second text gets through.
    dbs_settings().dbslog = 01000000;
    dbs_log_start();
    write_listed("hidden %d", 1);
    dbs_settings().dbslog = kDbsLogDub;
    dbs_log_start();
    write_listed("shown %d", 2);
    EXPECT_THAT(environment.read("dbs.log"), testing::AllOf(Not(HasSubstr("hidden")), EndsWith("shown 2")));
}

TEST_F(DriverLog, StatementsGoToTheirOwnFileInTheWorkingDirectory) {
    // The statement file is named relative to the working directory, so the directory must be set
    // before the first statement.
    std::filesystem::current_path(environment.path("log"));
    dbs_log_sql_text("SELECT 1");
    dbs_log_sql_text("SELECT 2");
    EXPECT_EQ(environment.read("log/log.sql"), "SQL> SELECT 1\nSQL> SELECT 2\n");
}

TEST_F(DriverLog, ResourcesComeFromBothFilesAndAreBounded) {
    // The second file is read over the first, so rds_full ends as 9 and not 3. The 2.5 and the 7
    // are out of range and end as 1.0 and 0.
    environment.write("lib/defaults/db_resource", "hint_idx_weight_factor:2.5\nmle_join_type:7\nrds_full:3\n");
    environment.write("lib/mine", "rds_full:9\n");
    al_setenv("USR_DBS_RES", "lib/mine");
    dbs_res_load("/tmp/erp1@host");
    // Only dbslog has a handler. Its change is accepted, in capitals too, while the one for
    // RDS_FULL is refused and leaves the 9 from the file.
    dbs_res_on_change("dbslog", [] { return 0; });

    EXPECT_TRUE(dbs_res_change_if_possible("DBSLOG=020"));
    EXPECT_FALSE(dbs_res_change_if_possible("RDS_FULL=1"));
    EXPECT_EQ(dbs_settings().dbslog, 020);
    EXPECT_EQ(dbs_settings().rds_full, 9);
    EXPECT_EQ(dbs_settings().hint_idx_weight_factor, 1.0);
    EXPECT_EQ(dbs_settings().mle_join_type, 0);
    EXPECT_EQ(dbs_settings().use_shm_info, 0);
}

TEST_F(DriverLog, AnInternalErrorShowsItsArguments) {
    EXPECT_EQ(dbs_internal_error(Condition::kUnexpected, {"malid", Octal{8}, 5}), -1);
    EXPECT_EQ(dbs_errno, 215);
    EXPECT_THAT(environment.logs(), HasSubstr("Unexpected condition, args [3] : [malid] [010] [5]"));
}

TEST_F(DriverLog, AFullMessageIsFlushedBeforeItGoesOn) {
    dbs_mesg_open("Long");
    // The text has 5 + 20470 = 20475 characters and fits into the 20479 that a message holds, so
    // nothing is logged yet. Another 11 would make 20486, so the first text goes out and the
    // second waits in the buffer.
    dbs_mesg_printf("first%20470s", "");
    EXPECT_THAT(environment.logs(), Not(HasSubstr("first")));
    dbs_mesg_printf("sequel text");
    EXPECT_THAT(environment.logs(), testing::AllOf(HasSubstr("first"), Not(HasSubstr("sequel text"))));
}

TEST_F(DriverLog, AMessageNeverOpenedIsOpenedByItsFirstTextAndATextTooLongIsCut) {
    dbs_errno = 111;
    dbs_mesg_printf("lonely");
    // The number is changed before the flush: the heading must show the 111 that held when the
    // first text opened the message.
    dbs_errno = 0;
    dbs_mesg_flush();
    EXPECT_THAT(environment.logs(),
                testing::AllOf(HasSubstr("Message"), HasSubstr("dbs_errno = 111, "), HasSubstr("lonely")));

    // 204 lines of 100 bytes, and the 79 bytes of a last line that are left of 20479.
    std::string huge;
    for (int line = 0; line < 204; ++line) huge += std::string(99, 'a') + '\n';
    huge += std::string(100, 'b');
    dbs_mesg_open("Huge");
    dbs_mesg_printf("%s", huge.c_str());
    dbs_mesg_flush();
    const std::string logs = environment.logs();
    // Together the two checks fix the cut: 79 letters of the last line and a line end, but not 80.
    EXPECT_THAT(logs, HasSubstr(std::string(79, 'b') + '\n'));
    EXPECT_THAT(logs, Not(HasSubstr(std::string(80, 'b'))));
    size_t lines = 0;
    // Counts unbroken runs of 99. A cut exactly 16383 characters after the first a would fall 83
    // characters into the 164th line, break its run and bring the count down to 203.
    for (size_t at = logs.find(std::string(99, 'a')); at != std::string::npos;
         at = logs.find(std::string(99, 'a'), at + 99)) {
        ++lines;
    }
    EXPECT_EQ(lines, 204) << "the log takes 16383 characters at a time, and none of the message may be lost";
}

TEST_F(DriverLog, ProfilingShowsOnlyCallsThatReachTheThreshold) {
    // No call here lasts 1000 seconds, so the first is left out; with 0 seconds each call reaches
    // the threshold, and -1 turns profiling off.
    dbs_prof_setting() = {1000, environment.path("prof")};
    dbs_prof_setup();
    { const ProfiledCall call("parse", "main", "SELECT fast"); }
    dbs_prof_setting().seconds = 0;
    dbs_prof_setup();
    { const ProfiledCall call("exec", "main", "SELECT slow"); }
    dbs_prof_setting().seconds = -1;
    dbs_prof_setup();

    EXPECT_THAT(
        environment.read("prof"),
        testing::AllOf(HasSubstr("Profiling value = 1000.0000 sec"), HasSubstr("\n<tarv><main>:"),
                       HasSubstr(" seconds\nSELECT slow\n"), Not(HasSubstr("fast")), EndsWith("Profiling turned off")));
}

TEST_F(DriverLog, OfProfiledCallsInsideOneAnotherTheInnermostTimedIsWritten) {
    dbs_prof_setting() = {0, environment.path("prof")};
    dbs_prof_setup();
    dbs_settings().dbslog = 01000000 | kDbsLogDebug;  // on, without a header
    dbs_log_start();
    const std::vector<std::string> texts = {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 4",  "SELECT 5", "SELECT 6",
                                            "SELECT 7", "SELECT 8", "SELECT 9", "SELECT 10", "SELECT 11"};
    {
        // Held by pointer and removed from the back, so that the calls end in the reverse of the
        // order in which they began, as nested calls do.
        std::vector<std::unique_ptr<ProfiledCall>> calls;
        for (const std::string& text : texts) calls.push_back(std::make_unique<ProfiledCall>("exec", "main", text));
        while (!calls.empty()) calls.pop_back();  // the innermost ends first
    }
    {
        // One call around two in turn, as an execution around its PUTs: each of the two is written, the outer not.
        ProfiledCall outer("exec", "main", "INSERT outer");
        { ProfiledCall first("multi_exec", "main", "INSERT first"); }
        { ProfiledCall second("multi_exec", "main", "INSERT second"); }
    }
    { ProfiledCall alone("exec", "main", "SELECT alone"); }
    // Without the DEBUG bit, the nested pair below must not add a warning; with it, the count at
    // the end would be 12.
    dbs_settings().dbslog = 01000000;
    dbs_log_start();
    {
        ProfiledCall outer("exec", "main", "SELECT quiet outer");
        ProfiledCall inner("fetch", "main", "SELECT quiet");
    }
    dbs_prof_setting().seconds = -1;
    dbs_prof_setup();

    const std::string profile = environment.read("prof");
    // The text must fill its whole line, otherwise SELECT 1 would be found in SELECT 10.
    const auto written = [&](const std::string& text) {
        return profile.find(" seconds\n" + text + "\n") != std::string::npos;
    };
    for (size_t i = 0; i < 9; ++i) EXPECT_FALSE(written(texts[i])) << texts[i] << " holds the time of the tenth";
    EXPECT_TRUE(written("SELECT 10")) << "the tenth is the innermost with a timer slot";
    EXPECT_FALSE(written("SELECT 11")) << "the eleventh has no timer slot";
    EXPECT_TRUE(written("INSERT first"));
    EXPECT_TRUE(written("INSERT second"));
    EXPECT_FALSE(written("INSERT outer"));
    EXPECT_TRUE(written("SELECT alone")) << "a call after them is bracketed again";
    EXPECT_TRUE(written("SELECT quiet"));
    EXPECT_FALSE(written("SELECT quiet outer"));
    // The warning, under the DEBUG bit only: ten calls begun inside the first, and the first PUT inside its
    // execution; the second PUT begins after the first has cleared the bracket.
    const std::string log = environment.read("dbs.log");
    size_t warnings = 0;
    for (size_t at = log.find("\nWarning : profiling already active : 1"); at != std::string::npos;
         at = log.find("\nWarning : profiling already active : 1", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 11U);
}

TEST_F(DriverLog, StatisticsAreWrittenWhenTheIntervalHasPassed) {
    int64_t now = 1000;
    // The clock reads the local variable by reference, so adding to now moves the driver's time
    // without waiting.
    al_set_shared_clock([&] { return now; });
    dbs_stat_setting() = {60, environment.path("stat")};
    dbs_stat_setup();
    { const MeasuredCall call(StatKind::kFetch); }
    now += 59;
    { const MeasuredCall call(StatKind::kSessionCommand, D_ABORT); }
    EXPECT_EQ(environment.read("stat"), "");
    now += 1;
    { const MeasuredCall call(StatKind::kFetch); }

    // At 1059 the interval is one second short and the file stays empty; at 1060 it is written.
    // The call that finds the interval over is itself counted, which makes 2 fetches, next to the
    // one D_ABORT.
    EXPECT_THAT(environment.read("stat"),
                testing::AllOf(HasSubstr("Statistics [interval = 60]"), Not(HasSubstr("DubIns")),
                               HasSubstr("Break\nCount           0         0         0         0         0         0"
                                         "         2         0\n"),
                               HasSubstr("ReadOnly\nCount           0         0         0         1         0\n")));
}

TEST_F(DriverLog, StatisticsTimeCallsTenDeepAndNoDeeper) {
    // Eleven calls are open at once but only ten are timed, so the count in the Break table is 10.
    dbs_stat_setting() = {0, environment.path("stat")};
    dbs_stat_setup();
    {
        std::vector<std::unique_ptr<MeasuredCall>> calls;
        for (int i = 0; i < 11; ++i) calls.push_back(std::make_unique<MeasuredCall>(StatKind::kFetch));
        while (!calls.empty()) calls.pop_back();
    }
    EXPECT_EQ(environment.read("stat"), "") << "an interval of 0 writes only when the statistics end";
    dbs_stat_close();
    EXPECT_THAT(environment.read("stat"), HasSubstr("Break\nCount           0         0         0         0         0"
                                                    "         0        10         0\n"));
}

// Gives a number the byte order in which dates and times are stored, high byte first.
std::string big_endian(int32_t number) {
    std::string bytes;
    ByteWriter(bytes).write<int32_t>(number);
    return bytes;
}

TEST(ValueFormat, ShowsEveryType) {
    // The s suffix keeps zero bytes inside a literal. A kShort of ff fe is -2, high byte first. Of
    // 2000 characters 1025 are shown before the note about the limit. In a kTstring, the byte 9b
    // takes the three bytes after it into one group, and a 9b at the very end is filled up with
    // zeros.
    const struct {
        ValueType type;
        std::string value;
        std::string shown;
    } cases[] = {
        {ValueType::kChar, "\xff", "<255>"},
        {ValueType::kShort, "\xff\xfe", "<-2>"},
        {ValueType::kDate, big_endian(3652059), "<3652059> : 31/12/9999"},
        {ValueType::kDate, big_endian(3652060), "<3652060> : > MAX_DATE (3652059)"},
        {ValueType::kDate, big_endian(0), "<0> : < MIN_DATE (1)"},
        {ValueType::kTime, big_endian(INT32_MAX), "<2147483647> : [03:14:07 19/1/2038]"},
        {ValueType::kString, "a\0b"s, "'a\\0b'"},
        {ValueType::kString, std::string(2000, 'x'), "'" + std::string(1025, 'x') + "' > 1024"},
        {ValueType::kTstring, "a\x9b\x01\0\x02z\x9b"s, "'a[0x9b010002]z[0x9b000000]'"},
        {ValueType::kRaw, "\x01\xab", "0x01AB"},
    };
    for (const auto& [type, value, shown] : cases) EXPECT_EQ(dbs_format_value(value, type), shown);
}

TEST(ValueFormat, ErrorNumbersShowTheirNamesWhereTheyHaveOne) {
    EXPECT_EQ(dbs_errno_text(111), "111 NOREC");
    EXPECT_EQ(dbs_errno_text(510), "510 DB_NOT_ON");
    EXPECT_EQ(dbs_errno_text(999), "999 ");
}

TEST(ValueFormat, ARawVariableOfALayerWithDoubledBuffersIsShownWhole) {
    // Read as plain bytes, the first three characters 0, A and 1 are 30, 41 and 31. With doubled
    // buffers, two hex digits stand for one byte, so all six characters are used.
    const std::string held = "0A1B2C";
    EXPECT_EQ(dbs_format_native_value(held.data(), ValueType::kRaw, 3), "0x304131");
    dbs_properties().wide_strings = kDoubledStrings;
    EXPECT_EQ(dbs_format_native_value(held.data(), ValueType::kRaw, 3), "0x0A1B2C");
    // The properties belong to the whole process, so the value is put back for the tests that
    // follow.
    dbs_properties().wide_strings = 0;
}

}  // namespace
}  // namespace tarv::driver
