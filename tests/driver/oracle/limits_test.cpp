// What the layer refuses or bounds before it reaches the database.
#include <sys/stat.h>

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/oracle/alter_table.h"
#include "driver/oracle/ddl_text.h"
#include "driver/oracle/fatal_sql.h"
#include "driver/oracle/native_statement.h"
#include "driver/oracle/records.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/timeout_thread.h"
#include "driver/oracle/values.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "support/environment.h"
#include "text/support/text_environment.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

using testing::HasSubstr;

TEST(FatalSqlLog, IsForTheOwnerAndTheGroupAlone) {
    test::Environment environment;
    const std::string file = environment.root() + "/log/fatal.sql";
    ::setenv("ORA_DUMP_SQL", file.c_str(), 1);
    // With the mask cleared, the file's mode is exactly what the logger asked for. The mask and
    // the variable are restored before the first ASSERT, which could leave the test early.
    const mode_t mask = ::umask(0);
    ora_log_fatal_sql("select 1 from dual");
    ::umask(mask);
    ::unsetenv("ORA_DUMP_SQL");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The lowest three bits are the permissions of others.
    EXPECT_EQ(status.st_mode & 07, 0u) << "with the mask cleared, the file is still closed to others";
    EXPECT_THAT(environment.read("log/fatal.sql"), HasSubstr("SQL\t:\nselect 1 from dual"));
}

// The statement has 80 characters and the limit is 64. Its first 64 end right after 'B' and are a
// complete DELETE, so a cut text could run and remove the wrong set of rows. The refusal needs no
// connection.
TEST(ExecuteImmediate, RefusesAStatementLongerThanTheBufferInsteadOfCuttingIt) {
    ora_session session;
    dbs_settings().max_sql_buffer = 64;
    const std::string sql = "DELETE FROM tarv.ttccom001000 WHERE t$cuno = 'A' OR t$cuno = 'B' OR t$cuno = 'C'";
    EXPECT_EQ(ora_exec_immediate(session, sql), E_QDM_NO_RESOURCE);
    EXPECT_EQ(dbs_errno, E_QDM_NO_RESOURCE);
}

/// A number beyond what its Oracle type holds or gives back is refused, or clamped when the variable asks for it.
TEST(Binds, KeepNumbersWithinTheirTypesRange) {
    test::Environment environment;
    log_start_program("driver");
    // Each row gives a type, an input, extra flags, the expected result and the value expected in
    // the buffer. That last value is read only where the result is 0.
    const struct {
        ValueType type;
        double value;
        uint32_t flags;
        int result;
        double bound;
    } cases[] = {
        {ValueType::kDouble, 1e80, 0, -1, 0},
        {ValueType::kDouble, -1e80, 0, -1, 0},
        {ValueType::kDouble, 1e80, kBindClamped, 0, 9.999999999999e75},
        {ValueType::kDouble, 1.5e75, 0, 0, 1.5e75},
        {ValueType::kFloat, 1e32, 0, -1, 0},
        {ValueType::kFloat, 1e32, kBindClamped, 0, 9.999999999999e31f},
        {ValueType::kFloat, -2.5, 0, 0, -2.5},
        {ValueType::kShort, 40000, 0, -1, 0},
        {ValueType::kShort, -40000, kBindClamped, 0, -32768},
        {ValueType::kShort, -7, 0, 0, -7},
        {ValueType::kChar, 256, 0, -1, 0},
        {ValueType::kChar, -1, kBindClamped, 0, 0},
        {ValueType::kChar, 255, 0, 0, 255},
    };
    for (const auto& c : cases) {
        // The program's side is a double for the floating types and a four-byte integer for the
        // others, so 40000 arrives intact and only fails to fit the two bytes of a short.
        const bool floating = c.type == ValueType::kDouble || c.type == ValueType::kFloat;
        std::string value(8, '\0');
        if (floating) {
            store_native<double>(value.data(), c.value);
        } else {
            store_native<int32_t>(value.data(), static_cast<int32_t>(c.value));
        }
        qdb_var variable;
        variable.free_type = c.type;
        variable.free_size = floating ? 8 : 4;
        variable.value = value.data();
        variable.flags = kBindNative | c.flags;
        // Width on Oracle's side. A kChar is bound in two bytes as well, which is why 255 can be
        // read back as a positive number.
        const int32_t size = c.type == ValueType::kDouble ? 8 : c.type == ValueType::kFloat ? 4 : 2;
        std::string data(8, '\0');
        int16_t indicator = 0;
        uint16_t length = 0;
        const qdb_buffer buffer{
            {static_cast<uint16_t>(floating ? 4 : 3), size}, size, data.data(), &indicator, &length};
        dbs_errno = 0;
        EXPECT_EQ(ora_fill_input_bind(variable, buffer, 1, 0), c.result) << c.value;
        if (c.result < 0) {
            EXPECT_EQ(dbs_errno, E_QDM_OUT_OF_RANGE) << c.value;
        }
        // A refused value leaves nothing in the buffer that could be compared.
        if (c.result != 0) continue;
        // Read back in the bound width. The expected clamp of a float is written as a float
        // literal, so both sides widen to the same double and can be compared exactly.
        const double bound = c.type == ValueType::kDouble  ? load_native<double>(data.data())
                             : c.type == ValueType::kFloat ? load_native<float>(data.data())
                                                           : load_native<int16_t>(data.data());
        EXPECT_EQ(bound, c.bound) << c.value;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Input value out of range : bind nr 1 pos 0 col Special type"));
}

TEST(Dumps, CutALongTextAndSaySo) {
    const std::string text(3000, 'x');
    const std::string dump = ora_dump_value(text, 96, ValueType::kString);
    // The number after the sign is the length at which the dump was cut, 1024, and not the 3000 of
    // the text.
    EXPECT_EQ(dump, "'" + std::string(1024, 'x') + "' > 1024");
    EXPECT_THAT(ora_dump_value("ab", kOraNationalText, ValueType::kTstring), testing::EndsWith(" [utf-16]"));
}

TEST(UnicodeDefaults, DoubleTheQuoteOfTheText) {
    test::TextEnvironment environment(test::Store::kUnicode);
    dbs_column column;
    column.type = ValueType::kTstring;
    column.size = 40;
    // Three escapes meet here: the quote is doubled for the SQL literal, the accented letter
    // becomes \00e9, and the backslash is doubled because UNISTR reads a single one as the start
    // of an escape.
    EXPECT_EQ(*ora_default_literal(column, test::tss("it's \xC3\xA9\\")), "UNISTR('it''s \\00e9\\\\')");
}

TEST(PlainWords, AreAllThatResourcesMayPasteIntoSql) {
    for (const char* word : {"binary", "GERMAN_CI", "tarv", "R_grp1", "ops$x"}) EXPECT_TRUE(ora_is_plain_word(word));
    // The empty text is refused too. The others hold a quote, a blank, a semicolon or a bracket,
    // which could end the name or literal they are pasted into.
    for (const char* text : {"", "binary'", "a b", "x; drop table y", "GERMAN')--", "tarv\"x"}) {
        EXPECT_FALSE(ora_is_plain_word(text)) << text;
    }
}

TEST(NativeTimestamps, NameTheValueThatIsOutOfRange) {
    EXPECT_EQ(ora_timestamp_date(0), (std::array<unsigned char, 7>{119, 170, 1, 1, 1, 1, 1}));
    try {
        ora_timestamp_date(-5);
        // Reached only when nothing was thrown, and it fails the test there.
        FAIL();
    } catch (const SQLException& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("-5"));
        EXPECT_THAT(failure.what(), testing::Not(HasSubstr("xxx")));
    }
}

TEST(TimeoutThread, StartsAtTheFirstArmAndIsCancelledByTheDisarm) {
    ora_session session;
    ASSERT_FALSE(ora_timeout_running());
    // The counter belongs to the process, so the test compares it with its earlier value and not
    // with 0.
    const int64_t breaks = ora_timeout_breaks();
    ASSERT_TRUE(ora_timeout_arm(session, 30));
    EXPECT_TRUE(ora_timeout_running()) << "a deadline alone arms a thread that no resource made";
    // The disarm comes before the stop, so the deadline is withdrawn while the thread still runs.
    // The unchanged counter then shows that the session was not interrupted.
    ora_timeout_disarm();
    ora_timeout_stop();
    EXPECT_FALSE(ora_timeout_running());
    EXPECT_EQ(ora_timeout_breaks(), breaks);
}

TEST(TimeoutThread, AFailedBreakIsOnlyLogged) {
    ora_session session;
    dbs_errno = 0;
    // The session has no connection behind it, so the break fails. The failure shows in the
    // positive result alone.
    EXPECT_GT(ora_interrupt(session), 0);
    EXPECT_EQ(dbs_errno, 0) << "the request thread's state is left alone";
}

}  // namespace
}  // namespace tarv::driver
