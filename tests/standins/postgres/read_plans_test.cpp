#include <endian.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "reading.h"
#include "standins/postgres/cursor.h"
#include "standins/postgres/tokens.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

constexpr int kRows = 20000;

std::string text_of(Connection& connection, const std::string& sql) {
    const Reply reply = connection.run(Effect::kReads, {sql, {}, false});
    if (reply.failure) return "failed: " + reply.failure->message;
    const Field field = reply.rows.at(0, 0);
    return field.bytes ? std::string(*field.bytes) : "NULL";
}

Parameter integer(int32_t value) {
    const uint32_t big_endian = htobe32(static_cast<uint32_t>(value));
    return {Type::kInteger, std::string(reinterpret_cast<const char*>(&big_endian), sizeof big_endian)};
}

/// The rows of a read to its end, and the sum of their first column.
std::pair<int64_t, int64_t> read_all(Connection& connection, const Query& query,
                                     const std::vector<Parameter>& parameters) {
    FirstRead first_read;
    Cursor cursor(connection, query, first_read, parameters, 0);
    if (const Outcome failed = cursor.open()) {
        ADD_FAILURE() << failed->message;
        return {};
    }
    return read_all(cursor);
}

/// The plans that the kept statements whose text holds `part` were run by: "generic custom". A read that takes its
/// rows in one reply writes its bound into its text, and one that takes them in pieces does not.
std::string plans_of(Connection& connection, const std::string& part) {
    return text_of(connection,
                   "SELECT sum(generic_plans) || ' ' || sum(custom_plans) FROM pg_prepared_statements WHERE statement "
                   "LIKE '%" +
                       part + "%'");
}

/// The sequential scans of the table so far. (Its index scans count the planner's looks at the ends of the index.)
int sequential_scans_of_t(Connection& connection) {
    if (connection.run(Effect::kReads, {"SELECT pg_stat_force_next_flush()", {}, false}).failure) return -1;
    return std::stoi(text_of(connection, "SELECT seq_scan::text FROM pg_stat_user_tables WHERE relname = 't'"));
}

std::string session_plan_settings(Connection& connection) {
    return text_of(connection, "SELECT current_setting('plan_cache_mode') || ' ' || current_setting('enable_seqscan')");
}

class ReadPlans : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"}));
        const std::string fill = formatted("INSERT INTO t SELECT n, n %% 100 FROM generate_series(1, %d) n", kRows);
        for (const std::string& sql : {std::string("CREATE TABLE t (k INTEGER NOT NULL, v INTEGER NOT NULL)"),
                                       std::string("CREATE UNIQUE INDEX t_k ON t (k)"), fill}) {
            ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
        }
        ASSERT_FALSE(connection.commit());
        ASSERT_FALSE(connection.run(Effect::kReads, {"ANALYZE t", {}, false}).failure);
    }

    Query read_of_all_rows(const char* sql) const {
        return {.sql = sql,
                .may_be_paged = true,
                .all_rows = true,
                .rows_found = std::make_shared<std::atomic<int64_t>>(-1)};
    }

    /// As a translation gives it, which knows where its markers stand: `sql` is written with ?.
    Query read_of_all_rows_marked(const char* sql) const {
        const std::optional<Tokens> tokens = tokenize(sql);
        if (!tokens) ADD_FAILURE() << sql;
        Query query = read_of_all_rows("");
        query.sql = to_text(*tokens);
        query.marked = marked_text(*tokens);
        return query;
    }

    const test::Environment environment;
    Connection connection;
};

TEST_F(ReadPlans, AReadOfManyRowsIsPlannedForItsValuesAtEachRunAndReadsTheTableWhole) {
    // A plan kept for any values takes each range for a third of the table, and so would read all of it through the
    // index of k; the values at hand let through nearly every k, and a tenth of v.
    const Query filter = read_of_all_rows("SELECT a.k::text FROM t a WHERE a.v < $1 AND a.k > $2");
    const std::vector<Parameter> parameters{integer(10), integer(100)};
    int64_t rows = 0, sum = 0;
    for (int k = 101; k <= kRows; ++k) {
        if (k % 100 < 10) ++rows, sum += k;
    }
    const int scans_before = sequential_scans_of_t(connection);
    for (int run = 1; run <= 3; ++run) {
        EXPECT_EQ(read_all(connection, filter, parameters), std::make_pair(rows, sum)) << run;
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(session_plan_settings(connection), "force_generic_plan off");
    }
    EXPECT_EQ(plans_of(connection, "a.v < $1"), "0 3");
    EXPECT_EQ(sequential_scans_of_t(connection), scans_before + 3);

    // Inside a transaction, the settings go with the read.
    ASSERT_FALSE(connection.run(Effect::kChanges, {"INSERT INTO t VALUES (0, 0)", {}, false}).failure);
    EXPECT_EQ(read_all(connection, filter, parameters), std::make_pair(rows, sum));
    EXPECT_TRUE(connection.in_transaction());
    EXPECT_EQ(session_plan_settings(connection), "force_generic_plan off");
    ASSERT_FALSE(connection.rollback());
    EXPECT_EQ(plans_of(connection, "a.v < $1"), "0 4");
}

TEST_F(ReadPlans, AReadOfAKeyKeepsThePlanOfItsStatementAfterItsFirstRun) {
    const Query key = read_of_all_rows("SELECT a.k::text FROM t a WHERE a.k = $1");
    for (int run = 1; run <= 4; ++run) {
        EXPECT_EQ(read_all(connection, key, {integer(run * 7)}), std::make_pair(int64_t{1}, int64_t{run * 7}));
        EXPECT_EQ(session_plan_settings(connection), "force_generic_plan off");
    }
    EXPECT_EQ(plans_of(connection, "a.k = $1"), "3 1");

    // A join that found as many rows as a read of one table that is planned for its values keeps its plan: its first
    // run, which knows nothing of its rows, is planned for its values, and each run after it is one of the kept
    // statement.
    Query join = read_of_all_rows("SELECT a.k::text FROM t a, t b WHERE b.k = a.k AND a.v < $1");
    join.may_be_paged = false;
    for (int run = 1; run <= 4; ++run) EXPECT_EQ(read_all(connection, join, {integer(1)}).first, kRows / 100);
    EXPECT_EQ(plans_of(connection, "a.v < $1"), "3 1");

    // A read without parameters has one plan whatever it finds.
    const Query all = read_of_all_rows("SELECT a.k::text FROM t a WHERE a.v < 10");
    for (int run = 1; run <= 2; ++run) EXPECT_EQ(read_all(connection, all, {}).first, kRows / 10);
    EXPECT_EQ(plans_of(connection, "a.v < 10"), "2 0");
}

TEST_F(ReadPlans, AReadWhoseIntegersRepeatIsSentWithThemWrittenInAfterItsFirstRun) {
    // The values of constants, which the text of a query that holds them would have: the plan is made for them once
    // and kept, and no settings are sent with the read.
    const Query filter =
        read_of_all_rows_marked("SELECT CAST(a.k AS text) FROM t a WHERE a.v < ? AND a.k > ? AND a.k <> ?");
    const std::vector<Parameter> parameters{integer(10), integer(100), integer(-2147483647 - 1)};
    int64_t rows = 0, sum = 0;
    for (int k = 101; k <= kRows; ++k) {
        if (k % 100 < 10) ++rows, sum += k;
    }
    const int scans_before = sequential_scans_of_t(connection);
    for (int run = 1; run <= 4; ++run) {
        EXPECT_EQ(read_all(connection, filter, parameters), std::make_pair(rows, sum)) << run;
        EXPECT_EQ(session_plan_settings(connection), "force_generic_plan off");
    }
    EXPECT_EQ(plans_of(connection, "a.v < $1"), "0 1");
    EXPECT_EQ(text_of(connection,
                      "SELECT string_agg(generic_plans || ' ' || custom_plans, ',') FROM pg_prepared_statements WHERE "
                      "statement LIKE '%a.v < (''10''::int4) AND a.k > (''100''::int4) AND a.k <> "
                      "(''-2147483648''::int4)'"),
              "3 0");
    EXPECT_EQ(sequential_scans_of_t(connection), scans_before + 4);

    // A read whose values vary keeps its markers from then on, even where a run repeats the last one's.
    const Query key = read_of_all_rows_marked("SELECT CAST(a.k AS text) FROM t a WHERE a.k = ?");
    for (const int k : {7, 14, 14, 14})
        EXPECT_EQ(read_all(connection, key, {integer(k)}), std::make_pair(int64_t{1}, int64_t{k}));
    EXPECT_EQ(plans_of(connection, "a.k = $1"), "3 1");
    EXPECT_EQ(plans_of(connection, "a.k = ("), "NULL");

    // Values of other types are sent as they are.
    const Query text = read_of_all_rows_marked("SELECT CAST(a.k AS text) FROM t a WHERE CAST(a.k AS text) = ?");
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(read_all(connection, text, {{Type::kText, std::string("77")}}),
                  std::make_pair(int64_t{1}, int64_t{77}));
    }
    EXPECT_EQ(plans_of(connection, "AS text ) = $1"), "1 1");
}

TEST_F(ReadPlans, AReadRunOnOneStatementGivesTheRowsOfEachRunsOwnValues) {
    // One statement, whose values are bound again before each run, as a caller's handle does.
    const Query filter = read_of_all_rows_marked("SELECT CAST(a.k AS text) FROM t a WHERE a.v < ? AND a.k > ?");
    FirstRead first_read;
    std::vector<Parameter> parameters;
    const auto run = [&](std::vector<Parameter> values) {
        parameters = std::move(values);
        Cursor cursor(connection, filter, first_read, parameters, 0);
        if (const Outcome failed = cursor.open()) {
            ADD_FAILURE() << failed->message;
            return std::make_pair(int64_t{-1}, int64_t{-1});
        }
        return read_all(cursor);
    };
    const auto expected = [](int below, int above) {
        int64_t rows = 0, sum = 0;
        for (int k = above + 1; k <= kRows; ++k) {
            if (k % 100 < below) ++rows, sum += k;
        }
        return std::make_pair(rows, sum);
    };
    for (int repeat = 1; repeat <= 5; ++repeat)
        EXPECT_EQ(run({integer(3), integer(19000)}), expected(3, 19000)) << repeat;
    EXPECT_EQ(plans_of(connection, "a.v < (''3''::int4)"), "4 0");
    EXPECT_EQ(run({integer(5), integer(19000)}), expected(5, 19000));
    EXPECT_EQ(run({integer(3), integer(19000)}), expected(3, 19000));
    EXPECT_EQ(run({integer(3), {Type::kInteger, std::nullopt}}), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_EQ(plans_of(connection, "a.v < (''3''::int4)"), "4 0");

    // One of more rows than a piece takes them in pieces, its values written in as well.
    const Query many = read_of_all_rows_marked("SELECT CAST(a.k AS text) FROM t a WHERE a.v < ? AND a.k > ? ");
    for (int repeat = 1; repeat <= 3; ++repeat)
        EXPECT_EQ(read_all(connection, many, {integer(50), integer(0)}), expected(50, 0)) << repeat;
    EXPECT_EQ(plans_of(connection, "a.v < (''50''::int4) AND a.k > (''0''::int4)"), "2 0");

    // A run that fails, at the statement that makes its plan too, leaves the session's settings as they were.
    const Query dividing = read_of_all_rows_marked("SELECT CAST(a.k AS text) FROM t a WHERE a.k / ? > 1");
    const std::vector<Parameter> zero{integer(0)};
    for (int repeat = 1; repeat <= 3; ++repeat) {
        FirstRead fresh;
        Cursor cursor(connection, dividing, fresh, zero, 0);
        const Outcome failed = cursor.open();
        ASSERT_TRUE(failed) << repeat;
        EXPECT_EQ(failed->sqlstate, "22012") << repeat;
        EXPECT_EQ(session_plan_settings(connection), "force_generic_plan off") << repeat;
    }

    // The extremes of each integer type are written as they are; a text whose first run has a NULL keeps its markers.
    const Query extremes = read_of_all_rows_marked(
        "SELECT CAST(a.k AS text) FROM t a WHERE a.k > ? AND a.k > ? AND a.k < ? AND a.v = ? AND a.k <> ?");
    const auto big = [](int64_t value) {
        const uint64_t big_endian = htobe64(static_cast<uint64_t>(value));
        return Parameter{Type::kBigInteger, std::string(reinterpret_cast<const char*>(&big_endian), 8)};
    };
    const auto small = [](int16_t value) {
        const uint16_t big_endian = htobe16(static_cast<uint16_t>(value));
        return Parameter{Type::kSmallInteger, std::string(reinterpret_cast<const char*>(&big_endian), 2)};
    };
    const std::vector<Parameter> bounds{big(INT64_MIN), small(INT16_MIN), big(INT64_MAX), small(7), small(INT16_MAX)};
    std::vector<Parameter> with_null = bounds;
    with_null[3].bytes.reset();
    const auto sevens = expected(8, 0).first - expected(7, 0).first;
    const auto written_in = [&] {
        return text_of(connection,
                       "SELECT count(*)::text FROM pg_prepared_statements WHERE statement LIKE "
                       "'%(''-9223372036854775808''::int8) AND a.k > (''-32768''::int2) AND a.k < "
                       "(''9223372036854775807''::int8) AND a.v = (''7''::int2) AND a.k <> (''32767''::int2)%'");
    };
    for (int repeat = 1; repeat <= 3; ++repeat) EXPECT_EQ(read_all(connection, extremes, bounds).first, sevens);
    EXPECT_EQ(written_in(), "1");
    EXPECT_EQ(plans_of(connection, "a.v = (''7''::int2)"), "2 0");
    const Query after_null = read_of_all_rows_marked(
        "SELECT CAST(a.k AS text) FROM t a WHERE a.k > ? AND a.k > ? AND a.k < ? AND a.v = ? AND a.k <> ?");
    EXPECT_EQ(read_all(connection, after_null, with_null), std::make_pair(int64_t{0}, int64_t{0}));
    for (int repeat = 1; repeat <= 3; ++repeat) EXPECT_EQ(read_all(connection, after_null, bounds).first, sevens);
    EXPECT_EQ(plans_of(connection, "a.v = (''7''::int2)"), "2 0");
}

TEST(MarkedText, CutsATextAtItsMarkersAlone) {
    const char* const sql = "SELECT 'a?b', \"?c\" FROM t WHERE x = ? AND y = '$1' AND z IN (?, ?)";
    const std::optional<Tokens> tokens = tokenize(sql, {.quoted_names = true});
    ASSERT_TRUE(tokens);
    const std::optional<MarkedText> marked = marked_text(*tokens);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->markers, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(marked->pieces.size(), 4u);
    std::string joined = marked->pieces[0];
    for (size_t at = 0; at < marked->markers.size(); ++at)
        joined += formatted("$%d", marked->markers[at]) + marked->pieces[at + 1];
    EXPECT_EQ(joined, to_text(*tokens));
    // A word may hold a '$' that is no marker.
    EXPECT_FALSE(marked_text(*tokenize("SELECT a$1 FROM t WHERE x = ?")));
}

}  // namespace
}  // namespace tarv::postgres
