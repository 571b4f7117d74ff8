// The texts that the layer makes without a database: markers, connect descriptors, error codes, time-outs, literals.
#include <cstdlib>
#include <ctime>

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/session.h"
#include "driver/oracle/alter_table.h"
#include "driver/oracle/cursors.h"
#include "driver/oracle/ddl_text.h"
#include "driver/oracle/errors.h"
#include "driver/oracle/hints.h"
#include "driver/oracle/library.h"
#include "driver/oracle/records.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/values.h"
#include "support/environment.h"
#include "util/bytes.h"
#include "util/calendar.h"

namespace tarv::driver {
namespace {

// A marker is a colon followed by digits and standing outside quotes; only there is the b put in,
// so :12 becomes :b12. Colons within a time literal, a quoted text or a quoted name stay, and so
// does :x. The doubled quote in 'it''s :1' must not end the text: its :1 stays, while the :2
// behind the literal becomes :b2.
TEST(BMarkers, FollowOnlyTheColonsOfMarkers) {
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select a from t where b = :1 and c = :12", "select a from t where b = :b1 and c = :b12"},
        {"select TIMESTAMP '2024-01-01 10:00:00' from t where a = :3",
         "select TIMESTAMP '2024-01-01 10:00:00' from t where a = :b3"},
        {"select 'it''s :1' from t where a=:2", "select 'it''s :1' from t where a=:b2"},
        {"select \"x:1\" from t where a = :4", "select \"x:1\" from t where a = :b4"},
        {"select a from t where b = :x", "select a from t where b = :x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ora_b_markers(c.sql), c.expected) << c.sql;
}

// The wanted code stands on the second line, after the general ORA-00604 of the first. It counts
// only when that line starts with ORA- and unbroken digits of a value above zero follow. A text
// that ends too early, another prefix such as PLS- or a stray character among the digits gives no
// code at all, not the part read so far. The digits may end with the text.
TEST(InnerCode, IsReadOnlyFromORAAndItsDigits) {
    const struct {
        const char* text;
        std::optional<int32_t> code;
    } cases[] = {
        {"ORA-00604: error occurred at recursive SQL level 1\nORA-01555: snapshot too old", 1555},
        {"ORA-00604: error\nORA-", std::nullopt},
        {"ORA-00604: error\nO", std::nullopt},
        {"ORA-00604: error\n", std::nullopt},
        {"ORA-00604: no second line", std::nullopt},
        {"ORA-00604: error\nORA-00000: none", std::nullopt},
        {"ORA-00604: error\nPLS-00201: other", std::nullopt},
        {"ORA-00604: error\nORA-01(555: other", std::nullopt},
        {"ORA-00604: error\nORA-8f", std::nullopt},
        {"ORA-00604: error\nORA-01555", 1555},
    };
    for (const auto& c : cases) EXPECT_EQ(ora_inner_code(c.text), c.code) << c.text;
}

// The operation is part of the key: 12154 gives 510 at a logon but 522 at a fetch. Several Oracle
// codes may share one number, as 54, 60 and 30006 share 107. The expiry warning 28002 gives 0, so
// a logon that meets it goes on.
TEST(ErrorMapping, GivesTheDriversNumbers) {
    const struct {
        int32_t oracle;
        OraOperation operation;
        int32_t error;
        bool report;
    } cases[] = {
        {1, OraOperation::kExecute, 100, false},     {54, OraOperation::kExecute, 107, false},
        {30006, OraOperation::kExecute, 107, false}, {60, OraOperation::kExecute, 107, false},
        {942, OraOperation::kParse, 506, false},     {955, OraOperation::kExecute, 507, false},
        {1017, OraOperation::kLogon, 540, true},     {12154, OraOperation::kLogon, 510, true},
        {12154, OraOperation::kFetch, 522, true},    {1403, OraOperation::kFetch, 110, false},
        {12899, OraOperation::kExecute, 512, true},  {1013, OraOperation::kExecute, 2013, false},
        {1555, OraOperation::kFetch, 2555, false},   {28002, OraOperation::kLogon, 0, false},
        {1476, OraOperation::kExecute, 306, false},  {1652, OraOperation::kExecute, 523, true},
    };
    for (const auto& c : cases) {
        const MappedError mapped = ora_map_error(c.oracle, c.operation);
        EXPECT_EQ(mapped.error, c.error) << c.oracle;
        EXPECT_EQ(mapped.report, c.report) << c.oracle;
    }
}

TEST(Timeouts, TakeTheGivenEntriesAboveTheirMinimum) {
    // An entry that was not taken is shown as -1, so that the position of each of the five entries
    // can be compared.
    const auto parsed = [](const char* text) {
        const ParsedTimeouts result = ora_parse_timeouts(text);
        std::vector<int32_t> values;
        for (const auto& entry : result.entries) values.push_back(entry.value_or(-1));
        return values;
    };
    using testing::ElementsAre;
    EXPECT_THAT(parsed("{10,,5}"), ElementsAre(10, -1, 5, -1, -1));
    // The first entry accepts 0, the second does not. An entry below its minimum is dropped alone,
    // while a fault in the form of the list, as in the cases below, drops all five.
    EXPECT_THAT(parsed("{0,0}"), ElementsAre(0, -1, -1, -1, -1)) << "an INSERT time-out of 0 is below its minimum";
    EXPECT_THAT(parsed("{1,2,3,4,5,6}"), ElementsAre(-1, -1, -1, -1, -1)) << "a sixth entry makes it illegal";
    EXPECT_THAT(parsed("{ 1 , 2 }"), ElementsAre(1, 2, -1, -1, -1));
    // Empty places keep their position, so the 2 lands in the fourth entry.
    EXPECT_THAT(parsed("{,,,2}"), ElementsAre(-1, -1, -1, 2, -1));
    EXPECT_THAT(parsed("{1,2"), ElementsAre(-1, -1, -1, -1, -1)) << "no closing brace";
    EXPECT_THAT(parsed("{1x}"), ElementsAre(-1, -1, -1, -1, -1));
    EXPECT_THAT(parsed("5"), ElementsAre(-1, -1, -1, -1, -1)) << "not a list: ignored";
    // The largest int32_t is still taken; one more is refused, as is a number too long for 64
    // bits.
    EXPECT_THAT(parsed("{2147483647}"), ElementsAre(2147483647, -1, -1, -1, -1));
    EXPECT_THAT(parsed("{2147483648}"), ElementsAre(-1, -1, -1, -1, -1)) << "past 2^31-1 is illegal, not wrapped";
    EXPECT_THAT(parsed("{99999999999999999999}"), ElementsAre(-1, -1, -1, -1, -1));
}

TEST(Settings, TakeCharModeByDefaultAndCapTheArrays) {
    const tarv::test::Environment environment;
    OraResources& r = ora_resources();
    // The resources, settings and properties are shared by the whole process, so each part starts
    // from the defaults and the last line puts them back for the tests that follow.
    r = {};
    r.ora_max_array_fetch = 5000;
    r.tarv_oracle_prefetch = 5000;
    r.retained_cursors = -3;
    ASSERT_EQ(ora_set_environment(), 0);
    EXPECT_EQ(r.ora_init, 0x1200);
    EXPECT_EQ(r.ora_use_varchar, 0) << "bit 0x200 of the default decides";
    EXPECT_TRUE(ora_settings().char_columns);
    // The limits are applied to the resources themselves: 5000 is cut to 1000 and the negative
    // number of cursors is raised to 0.
    ora_apply_settings();
    EXPECT_EQ(r.ora_max_array_fetch, 1000);
    EXPECT_EQ(r.tarv_oracle_prefetch, 1000);
    EXPECT_EQ(r.retained_cursors, 0);
    EXPECT_EQ(dbs_properties().default_array_size, 1) << "without bit 0x8000 a fetch takes one row";
    EXPECT_FALSE(dbs_properties().array_insert);
    // With bit 0x8000 the fetch array takes the limited value 1000 from above, and inserts go by
    // arrays too.
    r.ora_init = 0x8000 | 0x1200;
    ora_apply_settings();
    EXPECT_EQ(dbs_properties().default_array_size, 1000);
    EXPECT_TRUE(dbs_properties().array_insert);
    EXPECT_EQ(dbs_properties().insert_array_size, 5);
    r = {};
    // The default 0x1200 loses bit 0x200 and becomes 0x1000. The resources were reset before,
    // since an ora_init left from above would stand in place of the default.
    r.ora_use_varchar = 1;
    ASSERT_EQ(ora_set_environment(), 0);
    EXPECT_EQ(r.ora_init, 0x1000) << "VARCHAR2 clears the CHAR bit";
    ora_apply_settings();
    EXPECT_TRUE(dbs_properties().uses_varchar);
    EXPECT_EQ(dbs_properties().column_prefix, "t$");
    EXPECT_EQ(dbs_properties().max_column_size, 4000);
    r = {};
}

TEST(ConnectText, IsTheTemplateWithoutBlanksAndWithHomeAndSid) {
    OraResources& r = ora_resources();
    r.oracle_sid = "PROD";
    r.oracle_home = "/opt/ora";
    r.oracle_local_template = "";
    const std::string text = ora_local_connect_text();
    // The whole text is searched, since blanks and line ends may stand anywhere in a template and
    // have to be gone from the result.
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_THAT(text, testing::HasSubstr("(ARGV0=oraclePROD)"));
    EXPECT_THAT(text, testing::HasSubstr("(CONNECT_DATA=(SID=PROD))"));
    // In a template ? stands for the Oracle home and @ for the SID. Blanks and tabs are dropped,
    // also those around the equals sign.
    r.oracle_local_template = "(HOME = ?)\t(SID=@)";
    EXPECT_EQ(ora_local_connect_text(), "(HOME=/opt/ora)(SID=PROD)");
    r = {};
}

TEST(LibraryPath, PutsTheOracleBinDirectoryFirstOnlyWithAnOracleHome) {
    // PATH is copied into a string before anything is changed, because a later setenv may
    // overwrite what getenv points to.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::unsetenv("ORACLE_HOME");
    EXPECT_EQ(ora_library_path_entry(), "");
    ::setenv("ORACLE_HOME", "/opt/ora", 1);
    ::setenv("PATH", "", 1);
    // An empty PATH adds no colon after the directory; a trailing one would make the current
    // directory part of the path.
    EXPECT_EQ(ora_library_path_entry(), "/opt/ora/bin");
    ::setenv("PATH", "/usr/bin:/bin", 1);
    EXPECT_EQ(ora_library_path_entry(), "/opt/ora/bin:/usr/bin:/bin");
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("ORACLE_HOME");
}

/// The C library judges: the session's module shows the day as strftime gives it for the local time.
TEST(TraceTime, IsTheLocalMonthAndDay) {
    ::setenv("TZ", "UTC", 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Month, two-digit day and a blank, as in "Mar 05 ", fit into 16 bytes with their terminator.
    char expected[16];
    std::strftime(expected, sizeof expected, "%b %d ", &local);
    // Only the start is compared, as the rest of the text is not a matter of the day.
    EXPECT_THAT(ora_trace_time_text(), testing::StartsWith(expected));
}

TEST(DdlText, DropsWithPurgeAfterVersionNine) {
    dbs_dd dd;
    dd.phys_name = "tarv.ttccom001000";
    ora_resources() = {};
    // ora_server_version is a global that the builder reads, so setting it is enough to choose the
    // syntax; no server is asked. It is emptied again at the end.
    ora_server_version = {9, 2, 0, 0, 0};
    // The blank at the end stays where PURGE is left out, so the comparison has to include it.
    EXPECT_EQ(ora_build_ddl(dd, DdlMode::kDropTable, 0), "DROP TABLE tarv.ttccom001000 ");
    ora_server_version = {10, 1, 0, 0, 0};
    EXPECT_EQ(ora_build_ddl(dd, DdlMode::kDropTable, 0), "DROP TABLE tarv.ttccom001000 PURGE");
    // PURGE needs both a version after 9 and this resource, which is on by default.
    ora_resources().ora_purge_drop_table = 0;
    EXPECT_EQ(ora_build_ddl(dd, DdlMode::kDropTable, 0), "DROP TABLE tarv.ttccom001000 ");
    ora_resources() = {};
    ora_server_version = {};
}

/// A main query without an optimiser mode is written for its first rows; a subquery keeps only its own hints.
TEST(PlanHints, GiveTheMainQueryItsFirstRowsAndASubqueryOnlyItsOwn) {
    ora_resources() = {};
    // The fetch array size is the number in FIRST_ROWS: 5 rows give FIRST_ROWS(5).
    dbs_properties().default_array_size = 5;
    qps_select select;
    select.hints.emplace();
    select.hints->ordered = true;
    EXPECT_EQ(ora_query_hints_text(select, *select.hints).leading, "/*+ FIRST_ROWS(5) ORDERED*/");
    EXPECT_EQ(ora_subquery_hints(select).leading, "/*+  ORDERED */");
    // A row mode that the query itself asks for is its own hint, so the subquery shows it too.
    select.hints->row_mode = HintRowMode::kAllRows;
    EXPECT_EQ(ora_subquery_hints(select).leading, "/*+  ALL_ROWS ORDERED */");
    // The switch wins over everything set on the select: ORDERED and the row mode are still there,
    // yet no text is made.
    ora_resources().ora_hint_no_hints = 1;
    EXPECT_EQ(ora_query_hints_text(select, *select.hints).leading, "");
    ora_resources() = {};
}

TEST(CursorHints, KeepTheLockWaitWithoutHintsAndHintTheFirstRowsOfASelect) {
    ora_resources() = {};
    ora_settings().timeouts = {};
    dbs_properties().default_array_size = 5;
    dbs_sql_request select{.kind = StatementKind::kSelect};
    EXPECT_EQ(ora_cursor_hints(select)->leading, "/*+ FIRST_ROWS(5) */") << "no index: the first rows";
    // NOWAIT and WAIT belong to the locking clause and are no hints, so they have to survive when
    // hints are switched off. Without a time-out in the first entry the text is NOWAIT, with 3 in
    // it WAIT 3.
    select.select_flags = kSelectForUpdate;
    ora_resources().ora_hint_no_hints = 1;
    const qdb_hints locking = ora_cursor_hints(select).value();
    EXPECT_EQ(locking.leading, "");
    EXPECT_EQ(locking.trailing, "NOWAIT");
    ora_settings().timeouts[0] = 3;
    EXPECT_EQ(ora_cursor_hints(select)->trailing, "WAIT 3");
    ora_resources().ora_hint_no_hints = 0;
    const dbs_sql_request update{.kind = StatementKind::kUpdate};
    EXPECT_EQ(ora_cursor_hints(update)->leading, "") << "no index, no hint";
    ora_resources() = {};
    ora_settings().timeouts = {};
}

/// What ALTER cannot do, or not in one step, is answered before any statement runs.
TEST(AlterTable, AnswersWhatItCannotDoOrNotInOneStep) {
    // A session that was never connected will do, since each answer here is found from the
    // descriptions alone.
    dbs_session session;
    dbs_column old_name, new_name, dropped, added, trin;
    old_name.type = new_name.type = ValueType::kString;
    // The string would shrink from 10 to 5 characters, which no mode can do.
    old_name.size = 10;
    new_name.size = 5;
    trin.flags = kColTrin;
    dbs_alter shrinking;
    shrinking.modify_columns = {{&old_name, &new_name}};
    dbs_alter with_trin;
    with_trin.add_columns = {{&trin, ""}};
    for (const AlterMode mode : {AlterMode::kCheck, AlterMode::kAtomic, AlterMode::kNotAtomic}) {
        EXPECT_EQ(oracle_alter_table(session, shrinking, mode), AlterResult::kNotPossible);
        EXPECT_EQ(oracle_alter_table(session, with_trin, mode), AlterResult::kNotPossible);
    }
    // Dropping and adding columns takes two steps, so both modes that ask for one step get
    // kNotAtomic. The drop alone, further down, is one step and gets kOk.
    dbs_alter swapping;
    swapping.drop_columns = {&dropped};
    swapping.add_columns = {{&added, ""}};
    EXPECT_EQ(oracle_alter_table(session, swapping, AlterMode::kCheck), AlterResult::kNotAtomic);
    EXPECT_EQ(oracle_alter_table(session, swapping, AlterMode::kAtomic), AlterResult::kNotAtomic);
    EXPECT_EQ(oracle_alter_table(session, {.drop_columns = {&dropped}}, AlterMode::kCheck), AlterResult::kOk);
    EXPECT_TRUE(ora_column_needs_modify(old_name, new_name));
    // The sizes still differ, 10 against 5, but for a long they play no part.
    old_name.type = new_name.type = ValueType::kLong;
    EXPECT_FALSE(ora_column_needs_modify(old_name, new_name)) << "only a sized type's length matters";
}

TEST(VersionWord, HasItsFiveParts) {
    // The parts have unequal widths: the first starts at bit 24, the second at bit 20, the third
    // at bit 12. So 10.2.1 is 0x0A201000, and 0x13000000 below is 19, as 0x13 is 19.
    const uint32_t word = (10u << 24) | (2u << 20) | (1u << 12);
    EXPECT_EQ(ora_version_of_word(word), (OraVersion{10, 2, 1, 0, 0}));
    EXPECT_EQ(ora_version_of_word(0x13000000), (OraVersion{19, 0, 0, 0, 0}));
}

TEST(Dates, AreOraclesSevenBytes) {
    // Century and year within it are stored with 100 added, and hour, minute and second with 1
    // added, so midnight is 1, 1, 1. Day 1 is 1 January of year 1: 100, 101, 1, 1.
    EXPECT_EQ(*ora_date_bytes(1), (std::array<unsigned char, 7>{100, 101, 1, 1, 1, 1, 1}));
    // Day 0 stands for Oracle's lowest date, 1 January 4712 BC: 100 - 47 is 53 and 100 - 12 is 88.
    EXPECT_EQ(*ora_date_bytes(0), (std::array<unsigned char, 7>{53, 88, 1, 1, 1, 1, 1}));
    const int32_t day = al_date_to_days(2024, 2, 29);
    const auto bytes = *ora_date_bytes(day);
    // 2024 splits into 20 and 24, which gives 120 and 124.
    EXPECT_EQ(bytes, (std::array<unsigned char, 7>{120, 124, 2, 29, 1, 1, 1}));
    EXPECT_EQ(ora_day_of_date(bytes.data()), day);
    EXPECT_EQ(ora_day_of_date(kOraLowestDate), 0);
    // 30 February must give -1 and not roll over into March.
    const unsigned char impossible[7] = {120, 124, 2, 30, 1, 1, 1};
    EXPECT_EQ(ora_day_of_date(impossible), -1);
}

TEST(Literals, QuoteAndKeepExactNumbers) {
    // Trailing blanks are cut for VARCHAR2 columns and kept for CHAR columns, so the same kind of
    // text is tried under both settings. A text of blanks only keeps one of them.
    ora_settings().char_columns = false;
    EXPECT_EQ(ora_quote_string("it's  "), "'it''s'");
    EXPECT_EQ(ora_quote_string("   "), "' '") << "an empty literal would be NULL";
    ora_settings().char_columns = true;
    EXPECT_EQ(ora_quote_string("ab  "), "'ab  '");

    dbs_column column;
    column.type = ValueType::kDouble;
    // The eight bytes hold a double in native order. The date further on uses only the first four,
    // in big-endian order, hence the substr.
    std::string value(8, '\0');
    store_native<double>(value.data(), 1e-7);
    EXPECT_EQ(*ora_default_literal(column, value), "1e-07") << "\"%f\" would make it 0";
    store_native<double>(value.data(), 0.1);
    EXPECT_EQ(*ora_default_literal(column, value), "0.1");
    column.type = ValueType::kDate;
    store_big_endian<int32_t>(value.data(), 0);
    // The lowest date lies before year 1, so the literal carries a sign and needs the S in its
    // format.
    EXPECT_EQ(*ora_default_literal(column, value.substr(0, 4)), "TO_DATE('-47120101','SYYYYMMDD')");
    column.type = ValueType::kRaw;
    // The length is given explicitly, and each byte becomes two hexadecimal digits: 01 and AB.
    EXPECT_EQ(*ora_default_literal(column, std::string("\x01\xAB", 2)), "'01AB'");
}

}  // namespace
}  // namespace tarv::driver
