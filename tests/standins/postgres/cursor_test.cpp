#include "standins/postgres/cursor.h"

#include <endian.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "env/files/directories.h"
#include "reading.h"
#include "support/environment.h"
#include "support/failing_system_calls.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

std::string text_of(const Reply& reply) {
    if (reply.failure) return "failed: " + reply.failure->message;
    const Field field = reply.rows.at(0, 0);
    return field.bytes ? std::string(*field.bytes) : "NULL";
}

TEST(PagedRead, EachPageReadsTheIndexOnlyUpToItsEndEvenWhenTheServerPlansItAgain) {
    // Names that an index orders without telling the rows of one apart; sized so that each page comes near the share
    // of the table that a plan made once expects behind a key. Early in the read, another connection changes the
    // table and its statistics, so that the server makes the page's plan again, under the session's own settings.
    constexpr int kRows = 10000, kRowsBeforeTheChange = 2000;
    const test::Environment environment;
    Connection connection;
    const Outcome opened = connection.open({.search_path = "public", .is_installed = "SELECT true"});
    ASSERT_FALSE(opened) << opened->message;
    for (const char* sql :
         {"CREATE TABLE t (k INTEGER NOT NULL, name CHAR(30) NOT NULL)", "CREATE INDEX t_name ON t (name)",
          "INSERT INTO t SELECT n, 'name ' || n / 2 FROM generate_series(1, 10000) n", "ANALYZE t"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    const Query query{.sql = "SELECT a.k, a.name FROM t a WHERE a.name >= $1", .order = {2, 1}, .may_be_paged = true};
    FirstRead first_read;
    const std::vector<Parameter> parameters{{Type::kPaddedText, std::string()}};
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    std::pair<std::string, int32_t> last;
    int rows = 0;
    for (;; ++rows) {
        const Outcome failed = cursor.next(1);
        ASSERT_FALSE(failed) << failed->message;
        if (cursor.at_end()) break;
        ASSERT_TRUE(cursor.is_paged());
        const std::string_view key = *cursor.value(0);
        const std::pair row(std::string(*cursor.value(1)),
                            static_cast<int32_t>(be32toh(*reinterpret_cast<const uint32_t*>(key.data()))));
        ASSERT_LT(last, row) << rows;
        last = row;
        if (rows == kRowsBeforeTheChange) {
            // Names before every other, which the read has passed.
            Connection other;
            ASSERT_FALSE(other.open({.search_path = "public", .is_installed = "SELECT true"}));
            const char* insert = "INSERT INTO t SELECT n, 'a' || n FROM generate_series(1, 1000) n";
            ASSERT_FALSE(other.run(Effect::kChanges, {insert, {}, false}).failure);
            ASSERT_FALSE(other.commit());
            ASSERT_FALSE(other.run(Effect::kReads, {"ANALYZE t", {}, false}).failure);
        }
    }
    EXPECT_EQ(rows, kRows);

    ASSERT_FALSE(connection.run(Effect::kReads, {"SELECT pg_stat_force_next_flush()", {}, false}).failure);
    const Reply read = connection.run(
        Effect::kReads,
        {"SELECT idx_tup_read::text FROM pg_stat_user_indexes WHERE indexrelname = 't_name'", {}, false});
    const int64_t entries = parse_integer<int64_t>(text_of(read)).value_or(-1);
    EXPECT_GT(entries, 0) << text_of(read);
    EXPECT_LT(entries, 2 * kRows) << "a page read the rest of the table";
    EXPECT_EQ(text_of(connection.run(Effect::kReads, {"SHOW enable_sort", {}, false})), "on");
}

TEST(PagedRead, PagesOfEverySizeAreOneStatementAtTheServer) {
    // Rows of many widths, so that the pages hold ever other numbers of rows.
    const test::Environment environment;
    Connection connection;
    ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"}));
    for (const char* sql :
         {"CREATE TABLE t (k INTEGER NOT NULL, note VARCHAR(2000) NOT NULL)", "CREATE UNIQUE INDEX t_k ON t (k)",
          "INSERT INTO t SELECT n, repeat('x', (n * 7919) % 2000) FROM generate_series(1, 3000) n"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    const Query query{.sql = "SELECT a.k, a.note FROM t a", .order = {1}, .may_be_paged = true};
    FirstRead first_read;
    const std::vector<Parameter> parameters;
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    std::set<int> page_sizes;
    int rows = 0;
    for (;; ++rows) {
        const Outcome failed = cursor.next(1);
        ASSERT_FALSE(failed) << failed->message;
        if (cursor.at_end()) break;
        if (cursor.current_row() == 0) page_sizes.insert(cursor.page_size());
    }
    EXPECT_EQ(rows, 3000);
    EXPECT_GT(page_sizes.size(), 3U);
    // The first read and the pages behind it.
    EXPECT_EQ(text_of(connection.run(
                  Effect::kReads,
                  {"SELECT count(*)::text FROM pg_prepared_statements WHERE statement LIKE 'SELECT%'", {}, false})),
              "2");
}

/// Past its first page a paged read has the server make its next page while the caller uses this one; a change that
/// the process makes meanwhile, on the read's connection or another, is seen behind the page at hand all the same.
TEST(PagedRead, ThePageReadAheadSeesWhatTheProcessChangedBehindThePageAtHand) {
    const test::Environment environment;
    Connection connection, other;
    for (Connection* each : {&connection, &other}) {
        ASSERT_FALSE(each->open({.search_path = "public", .is_installed = "SELECT true"}));
    }
    for (const char* sql : {"CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER NOT NULL)",
                            "INSERT INTO t SELECT n, 0 FROM generate_series(1, 3000) n"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());
    const auto number = [](std::optional<std::string_view> value) {
        return static_cast<int32_t>(be32toh(*reinterpret_cast<const uint32_t*>(value.value().data())));
    };

    int32_t mark = 0;
    for (Connection* changer : {&connection, &other}) {
        const Query query{.sql = "SELECT a.k, a.v FROM t a", .order = {1}, .may_be_paged = true};
        FirstRead first_read;
        const std::vector<Parameter> parameters;
        Cursor cursor(connection, query, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        int32_t at_hand = 0;  // the last key of the page at hand when the process changed the rows behind it
        ++mark;
        for (int rows = 1;; ++rows) {
            const Outcome failed = cursor.next(1);
            ASSERT_FALSE(failed) << failed->message;
            if (cursor.at_end()) break;
            const int32_t key = number(cursor.value(0));
            if (at_hand > 0 && key > at_hand) ASSERT_EQ(number(cursor.value(1)), mark) << key;
            if (rows != 100) continue;
            ASSERT_TRUE(cursor.is_paged());
            at_hand = number(cursor.page_field(cursor.page_size() - 1, 0).bytes);
            ASSERT_LT(at_hand, 3000);
            const std::string update = formatted("UPDATE t SET v = %d WHERE k > %d", mark, at_hand);
            ASSERT_FALSE(changer->run(Effect::kChanges, {update, {}, false}).failure);
            ASSERT_FALSE(changer->commit());
        }
        EXPECT_GT(at_hand, 0);
    }
}

TEST(PagedRead, IsOnlyAReadThatItsCallerMayResumeAndAnyOtherOrderedReadIsOneStatementSortedOnce) {
    const test::Environment environment;
    Connection connection;
    ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"}));
    for (const char* sql : {"CREATE TABLE t (k INTEGER NOT NULL, name VARCHAR(40) NOT NULL)",
                            "INSERT INTO t SELECT n, md5(n::text) FROM generate_series(1, 3000) n"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    for (const int32_t direction : {1, -1}) {
        const Query query{.sql = "SELECT a.name, a.k FROM t a",
                          .order = {direction, 2 * direction},
                          .may_be_paged = true,
                          .resumable = false,
                          .all_rows = true};
        FirstRead first_read;
        const std::vector<Parameter> parameters;
        Cursor cursor(connection, query, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        EXPECT_FALSE(cursor.is_paged());
        std::vector<std::string> names;
        for (;;) {
            const Outcome failed = cursor.next(1);
            ASSERT_FALSE(failed) << failed->message;
            if (cursor.at_end()) break;
            names.emplace_back(cursor.value(0).value());
        }
        ASSERT_EQ(names.size(), 3000U);
        EXPECT_TRUE(direction > 0 ? std::ranges::is_sorted(names) : std::ranges::is_sorted(names, std::greater<>()));
        EXPECT_EQ(text_of(connection.run(Effect::kReads,
                                         {"SELECT count(*)::text FROM pg_prepared_statements WHERE statement LIKE "
                                          "'SELECT%' AND statement NOT LIKE '%pg_prepared_statements%'",
                                          {},
                                          false})),
                  direction > 0 ? "1" : "2");
    }
}

/// What the reads of a query's text found last: by default nothing yet.
std::shared_ptr<std::atomic<int64_t>> found(int64_t rows = -1) {
    return std::make_shared<std::atomic<int64_t>>(rows);
}

/// The rows of a piece of a read of all rows: the rows at hand once such a read has more.
constexpr int kPieceRows = 1024;

/// A table `t` of the keys 1 to `rows`, committed.
void make_table(Connection& connection, int rows) {
    const std::string fill = formatted("INSERT INTO t SELECT n FROM generate_series(1, %d) n", rows);
    for (const std::string& sql :
         {std::string("CREATE TABLE t (k INTEGER NOT NULL)"), std::string("CREATE UNIQUE INDEX t_k ON t (k)"), fill}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());
}

std::string text_of(Connection& connection, const std::string& sql) {
    return text_of(connection.run(Effect::kReads, {sql, {}, false}));
}

std::string open_cursors(Connection& connection) {
    return text_of(connection, "SELECT count(*)::text FROM pg_cursors WHERE name <> ''");
}

/// The executions of the kept statements whose text holds `part`, each as "executions text".
std::string executions(Connection& connection, const std::string& part) {
    return text_of(connection,
                   "SELECT string_agg(generic_plans + custom_plans || ' ' || statement, '; ') FROM "
                   "pg_prepared_statements WHERE statement LIKE '%" +
                       part + "%'");
}

/// A connection to a throw-away database, and what the cursors of one query keep.
class ReadOfAllRows : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"})); }

    const test::Environment environment;
    Connection connection;
    FirstRead first_read;
    const std::vector<Parameter> parameters;
    /// A read of all rows of a join, whose text has not run before.
    const Query a_join{
        .sql = "SELECT a.k::text FROM t a, t b WHERE b.k = a.k", .all_rows = true, .rows_found = found()};
};

TEST_F(ReadOfAllRows, OfOneTableRunsOnceThroughAStatementThatKeepsItsPlanWhateverItsRows) {
    make_table(connection, 140000);

    // More rows than a first try would take, too few to be worth a cursor: each run is one execution of one kept
    // statement, and no cursor is declared.
    const Query few{.sql = "SELECT a.k::text FROM t a WHERE a.k % 50 = 0",
                    .may_be_paged = true,
                    .all_rows = true,
                    .rows_found = found()};
    for (int run = 1; run <= 3; ++run) {
        Cursor cursor(connection, few, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_EQ(read_all(cursor), std::make_pair(int64_t{2800}, int64_t{50} * 2800 * 2801 / 2));
        EXPECT_FALSE(connection.in_transaction());
    }
    EXPECT_EQ(executions(connection, "a.k % 50"), "3 SELECT a.k::text FROM t a WHERE a.k % 50 = 0");

    // Very many rows, more than a reply of them all could hold: they come in pieces of one execution each run, and
    // no cursor is declared.
    const Query many{.sql = "SELECT a.k::text FROM t a WHERE a.k > 0",
                     .may_be_paged = true,
                     .all_rows = true,
                     .rows_found = found()};
    FirstRead first_of_many;
    for (int run = 1; run <= 2; ++run) {
        Cursor cursor(connection, many, first_of_many, parameters, 0);
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(cursor.page_size(), kPieceRows);
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_EQ(read_all(cursor), std::make_pair(int64_t{140000}, int64_t{140000} * 140001 / 2));
        EXPECT_FALSE(connection.in_transaction());
    }
    EXPECT_EQ(executions(connection, "a.k > 0"), "2 SELECT a.k::text FROM t a WHERE a.k > 0");
}

/// The keys that a read of `SELECT a.k::text ...` finds from here to its end, each once.
std::set<int64_t> keys_read(Cursor& cursor, std::set<int64_t> keys = {}) {
    for (;;) {
        if (const Outcome failed = cursor.next(1)) {
            ADD_FAILURE() << failed->message;
            break;
        }
        if (cursor.at_end()) break;
        const int64_t key = std::stoll(std::string(cursor.value(0).value_or("0")));
        EXPECT_TRUE(keys.insert(key).second) << "read twice: " << key;
    }
    return keys;
}

std::set<int64_t> keys_from(int64_t first, int64_t last) {
    std::set<int64_t> keys;
    for (int64_t key = first; key <= last; ++key) keys.insert(key);
    return keys;
}

/// Steps a read of keys over `count` rows, each the key after `last`; false at the first that is not, or a failure.
::testing::AssertionResult reads_next_keys(Cursor& cursor, int64_t count, int32_t& last) {
    for (int64_t row = 0; row < count; ++row) {
        if (const Outcome failed = cursor.next(1)) return ::testing::AssertionFailure() << failed->message;
        if (cursor.at_end()) return ::testing::AssertionFailure() << "the read ended behind " << last;
        const std::optional<std::string_view> key = cursor.value(0);
        if (!key || key->size() != sizeof(int32_t) || load_big_endian<int32_t>(key->data()) != last + 1) {
            return ::testing::AssertionFailure() << "not the key behind " << last;
        }
        ++last;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ReadOfAllRows, OfManyRowsWithoutASortHoldsOnePieceAtATimeOfOneExecution) {
    make_table(connection, 20000);
    for (int run = 1; run <= 2; ++run) {
        Cursor cursor(connection, a_join, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        std::set<int64_t> keys;
        for (int piece = 0; piece < 20000 / kPieceRows; ++piece) {
            // Each piece comes as the caller has used the one before: the server makes the later rows meanwhile.
            EXPECT_EQ(cursor.page_size(), kPieceRows);
            for (int row = 0; row < kPieceRows; ++row) {
                ASSERT_FALSE(cursor.next(1));
                ASSERT_FALSE(cursor.at_end());
                EXPECT_TRUE(keys.insert(std::stoll(std::string(*cursor.value(0)))).second);
            }
        }
        EXPECT_EQ(keys_read(cursor, keys), keys_from(1, 20000));
        EXPECT_EQ(cursor.page_size(), 20000 % kPieceRows);
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_FALSE(connection.in_transaction());
    }
    EXPECT_EQ(executions(connection, "b.k = a.k"), "2 SELECT a.k::text FROM t a, t b WHERE b.k = a.k");

    // A sort, whose rows the server makes all before the first, comes in one reply.
    const Query ordered{.sql = "SELECT a.k FROM t a, t b WHERE b.k = a.k",
                        .order = {1},
                        .resumable = false,
                        .all_rows = true,
                        .rows_found = found()};
    FirstRead first_of_ordered;
    Cursor cursor(connection, ordered, first_of_ordered, parameters, 0);
    ASSERT_FALSE(cursor.open());
    EXPECT_EQ(cursor.page_size(), 20000);
    int32_t last = 0;
    EXPECT_TRUE(reads_next_keys(cursor, 20000, last));
}

TEST_F(ReadOfAllRows, WhoseQueriesOfItsOwnAreConditionsComesInPiecesAndOneThatReadsAQuerysRowsInOneReply) {
    make_table(connection, 20000);
    // The server answers the IN before the first row, and then makes the rows one after another.
    const Query in_condition{.sql = "SELECT a.k::text FROM t a WHERE a.k IN (SELECT b.k FROM t b WHERE b.k % 2 = 0)",
                             .nests = true,
                             .nests_only_in_conditions = true,
                             .all_rows = true,
                             .rows_found = found()};
    for (int run = 1; run <= 2; ++run) {
        Cursor cursor(connection, in_condition, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(cursor.page_size(), kPieceRows);
        EXPECT_EQ(read_all(cursor), std::make_pair(int64_t{10000}, int64_t{10000} * 10001));
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_FALSE(connection.in_transaction());
    }
    EXPECT_EQ(executions(connection, "b.k % 2"), std::string("2 ") + in_condition.sql);

    // Where the text's last run found a few pieces' worth, the rows come in one reply.
    Query found_few = in_condition;
    found_few.rows_found = found(200);
    FirstRead first_of_few;
    Cursor few(connection, found_few, first_of_few, parameters, 0);
    ASSERT_FALSE(few.open());
    EXPECT_EQ(few.page_size(), 10000);
    EXPECT_EQ(read_all(few), std::make_pair(int64_t{10000}, int64_t{10000} * 10001));
    // That run found more than a few pieces: the next run of the text, on another connection too, takes pieces.
    Connection other;
    ASSERT_FALSE(other.open({.search_path = "public", .is_installed = "SELECT true"}));
    for (Connection* each : {&connection, &other}) {
        FirstRead first_after;
        Cursor grown(*each, found_few, first_after, parameters, 0);
        ASSERT_FALSE(grown.open());
        EXPECT_EQ(grown.page_size(), kPieceRows);
        EXPECT_EQ(read_all(grown), std::make_pair(int64_t{10000}, int64_t{10000} * 10001));
    }

    const Query of_a_query{.sql = "SELECT d.k::text FROM (SELECT b.k FROM t b WHERE b.k % 2 = 0) d",
                           .nests = true,
                           .all_rows = true,
                           .rows_found = found()};
    FirstRead first_of_query;
    Cursor cursor(connection, of_a_query, first_of_query, parameters, 0);
    ASSERT_FALSE(cursor.open());
    EXPECT_EQ(cursor.page_size(), 10000);
    EXPECT_EQ(read_all(cursor), std::make_pair(int64_t{10000}, int64_t{10000} * 10001));
}

TEST_F(ReadOfAllRows, InATransactionFailsInMidReadOrIsLeftThereAndTheCallersWorkGoesToItsCommit) {
    make_table(connection, 20000);
    ASSERT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
    ASSERT_FALSE(connection.commit());
    const Query failing{.sql = "SELECT (a.k / (a.k - 15000))::text FROM t a, t b WHERE b.k = a.k ORDER BY a.k",
                        .all_rows = true,
                        .rows_found = found()};
    for (const bool to_the_failure : {true, false}) {
        SCOPED_TRACE(to_the_failure ? "to the failure" : "left after a few rows");
        ASSERT_FALSE(connection.run(Effect::kChanges, {"INSERT INTO u VALUES (1)", {}, false}).failure);
        {
            FirstRead first;
            Cursor cursor(connection, failing, first, parameters, 0);
            ASSERT_FALSE(cursor.open());
            Outcome failed;
            int64_t rows = 0;
            while (!(failed = cursor.next(1)) && !cursor.at_end() && (to_the_failure || rows < 10)) ++rows;
            if (to_the_failure) {
                ASSERT_TRUE(failed);
                EXPECT_EQ(failed->sqlstate, "22012");
                EXPECT_LT(rows, 15000);
            } else {
                EXPECT_FALSE(failed);
            }
            EXPECT_TRUE(connection.in_transaction());
        }
        // The rest of a read that is left comes from the server, and is dropped, before the next statement is sent.
        EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM u"), to_the_failure ? "1" : "2");
        ASSERT_FALSE(connection.commit());
    }
    EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM u"), "2");
    EXPECT_FALSE(connection.in_transaction());
}

TEST_F(ReadOfAllRows, ThatFailsInMidReadLeavesNoTransactionAndTheNextReadFindsItsRows) {
    make_table(connection, 20000);

    const Query failing{.sql = "SELECT (a.k / (a.k - 15000))::text FROM t a, t b WHERE b.k = a.k ORDER BY a.k",
                        .all_rows = true,
                        .rows_found = found()};
    {
        Cursor cursor(connection, failing, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        Outcome failed;
        int64_t rows = 0;
        while (!(failed = cursor.next(1)) && !cursor.at_end()) ++rows;
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->sqlstate, "22012");
        EXPECT_LT(rows, 15000);
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(open_cursors(connection), "0");
    }
    const Query join{.sql = "SELECT a.k::text FROM t a, t b WHERE b.k = a.k", .all_rows = true, .rows_found = found()};
    FirstRead first_of_join;
    Cursor cursor(connection, join, first_of_join, parameters, 0);
    ASSERT_FALSE(cursor.open());
    EXPECT_EQ(read_all(cursor), std::make_pair(int64_t{20000}, int64_t{20000} * 20001 / 2));
    EXPECT_FALSE(connection.in_transaction());
}

TEST_F(ReadOfAllRows, OfAJoinIsOneStatementAtEveryRunWhateverItsRows) {
    make_table(connection, 140000);

    const Query join{
        .sql = "SELECT a.k::text FROM t a, t b WHERE b.k = a.k AND a.k <= $1", .all_rows = true, .rows_found = found()};
    std::string bound(sizeof(int64_t), '\0');
    const auto parameters_of = [&](int64_t last) {
        store_big_endian(bound.data(), last);
        return std::vector<Parameter>{{Type::kBigInteger, std::optional<std::string>(bound)}};
    };
    // Each run of a join is one execution of a kept statement, whether it finds more rows than a reply of them all
    // could hold or fewer.
    for (const int64_t last : {3000, 3000, 140000, 140000, 3000, 3000}) {
        const std::vector<Parameter> bounded = parameters_of(last);
        Cursor cursor(connection, join, first_read, bounded, 0);
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(open_cursors(connection), "0") << last;
        EXPECT_EQ(read_all(cursor), std::make_pair(last, last * (last + 1) / 2));
        EXPECT_FALSE(connection.in_transaction());
    }
    EXPECT_EQ(executions(connection, "b.k = a.k"), "6 SELECT a.k::text FROM t a, t b WHERE b.k = a.k AND a.k <= $1");
}

TEST_F(ReadOfAllRows, OfAJoinBoundToAFewRowsIsPlannedForThemAndTakesNoCursor) {
    make_table(connection, 20000);
    for (int run = 1; run <= 2; ++run) {
        Cursor cursor(connection, a_join, first_read, parameters, 1000);
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(open_cursors(connection), "0") << run;
        EXPECT_EQ(read_all(cursor).first, 1000) << run;
        EXPECT_FALSE(connection.in_transaction());
    }
    EXPECT_EQ(executions(connection, "b.k = a.k"), "2 SELECT a.k::text FROM t a, t b WHERE b.k = a.k LIMIT 1000");
}

TEST_F(ReadOfAllRows, BoundedAsksForNoRowPastItsBound) {
    make_table(connection, 140000);
    // The row just past the bound fails; those up to it are read.
    const Query failing{.sql = "SELECT (a.k / (a.k - 135001))::text FROM t a", .all_rows = true, .rows_found = found()};
    Cursor cursor(connection, failing, first_read, parameters, 135000);
    ASSERT_FALSE(cursor.open());
    EXPECT_EQ(read_all(cursor).first, 135000);
}

TEST_F(ReadOfAllRows, SeesNoneOfWhatIsCommittedInMidReadAndLosesNoRowToTheCallersCommitOrRollback) {
    Connection other;
    ASSERT_FALSE(other.open({.search_path = "public", .is_installed = "SELECT true"}));
    make_table(connection, 20000);
    ASSERT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
    ASSERT_FALSE(connection.commit());

    // Behind the first row: another connection commits new rows and a change of a row not yet read; the caller changes,
    // locks and updates rows of its own, and then commits, rolls back, or has a statement fail.
    // A read whose query of its own is a condition comes in pieces too: neither its rows nor its condition's see them.
    const Query in_condition{.sql = "SELECT a.k::text FROM t a WHERE a.k IN (SELECT b.k FROM t b WHERE b.k > 0)",
                             .nests = true,
                             .nests_only_in_conditions = true,
                             .all_rows = true,
                             .rows_found = found()};
    const struct {
        const char* end;
        const char* in_u;
        const Query& read;
    } cases[] = {{"COMMIT", "1", a_join},       {"ROLLBACK", "0", a_join},       {"FAIL", "1", a_join},
                 {"COMMIT", "1", in_condition}, {"ROLLBACK", "0", in_condition}, {"FAIL", "1", in_condition}};
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.end) + " " + each.read.sql);
        ASSERT_FALSE(connection.run(Effect::kChanges, {"DELETE FROM t WHERE k > 20000", {}, false}).failure);
        ASSERT_FALSE(connection.run(Effect::kChanges, {"UPDATE t SET k = 19000 WHERE k = -19000", {}, false}).failure);
        ASSERT_FALSE(connection.run(Effect::kChanges, {"DELETE FROM u", {}, false}).failure);
        ASSERT_FALSE(connection.commit());
        FirstRead first;
        Cursor cursor(connection, each.read, first, parameters, 0);
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(cursor.page_size(), kPieceRows);
        ASSERT_FALSE(cursor.next(1));
        ASSERT_FALSE(cursor.at_end());
        std::set<int64_t> keys{std::stoll(std::string(*cursor.value(0)))};

        for (const char* sql : {"INSERT INTO t SELECT n FROM generate_series(20001, 20100) n",
                                "UPDATE t SET k = -19000 WHERE k = 19000"}) {
            ASSERT_FALSE(other.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
        }
        ASSERT_FALSE(other.commit());
        ASSERT_FALSE(connection.run(Effect::kChanges, {"INSERT INTO u VALUES (1)", {}, false}).failure);
        ASSERT_FALSE(
            connection.run(Effect::kChanges, {"SELECT k FROM t WHERE k = 20050 FOR UPDATE", {}, false}).failure);
        ASSERT_FALSE(connection.run(Effect::kChanges, {"UPDATE t SET k = 30000 WHERE k = 20050", {}, false}).failure);
        if (each.end == std::string("FAIL")) {
            const Reply failed = connection.run(Effect::kChanges, {"INSERT INTO u VALUES (1 / 0)", {}, false});
            ASSERT_TRUE(failed.failure);
            EXPECT_EQ(failed.failure->sqlstate, "22012");
            ASSERT_FALSE(connection.commit());
        } else {
            ASSERT_FALSE(each.end == std::string("COMMIT") ? connection.commit() : connection.rollback());
        }
        EXPECT_FALSE(connection.in_transaction());

        EXPECT_EQ(keys_read(cursor, keys), keys_from(1, 20000));
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM u"), each.in_u);
        EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM t WHERE k = 30000"), each.in_u);
    }
}

TEST_F(ReadOfAllRows, GoesOnBesideOtherReadsOfTheConnectionOldAndNew) {
    make_table(connection, 20000);
    const Query other_join{
        .sql = "SELECT b.k::text FROM t a, t b WHERE b.k = a.k", .all_rows = true, .rows_found = found()};
    const Query few{.sql = "SELECT a.k::text FROM t a WHERE a.k % 10 = 0",
                    .may_be_paged = true,
                    .all_rows = true,
                    .rows_found = found()};
    FirstRead first_of_other, first_of_few;
    Cursor at_cursor(connection, a_join, first_read, parameters, 0);
    ASSERT_FALSE(at_cursor.open());
    Cursor second(connection, other_join, first_of_other, parameters, 0);
    ASSERT_FALSE(second.open());
    Cursor whole(connection, few, first_of_few, parameters, 0);
    ASSERT_FALSE(whole.open());
    EXPECT_EQ(open_cursors(connection), "0");

    // Row by row in turn, each read finds its own rows.
    std::set<int64_t> keys[3];
    Cursor* cursors[] = {&at_cursor, &second, &whole};
    for (bool any = true; any;) {
        any = false;
        for (int each = 0; each < 3; ++each) {
            const Outcome failed = cursors[each]->next(1);
            ASSERT_FALSE(failed) << failed->message;
            if (cursors[each]->at_end()) continue;
            any = true;
            ASSERT_TRUE(keys[each].insert(std::stoll(std::string(*cursors[each]->value(0)))).second);
        }
    }
    EXPECT_EQ(keys[0], keys_from(1, 20000));
    EXPECT_EQ(keys[1], keys_from(1, 20000));
    EXPECT_EQ(keys[2].size(), 2000U);
    EXPECT_FALSE(connection.in_transaction());
    EXPECT_EQ(open_cursors(connection), "0");
}

TEST_F(ReadOfAllRows, WhoseConnectionIsLostInMidReadSaysSoAndTheNextStatementToo) {
    make_table(connection, 20000);
    Connection other;
    ASSERT_FALSE(other.open({.search_path = "public", .is_installed = "SELECT true"}));
    const std::string backend = text_of(connection, "SELECT pg_backend_pid()::text");
    Cursor cursor(connection, a_join, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open() || cursor.next(1));
    EXPECT_EQ(text_of(other, "SELECT pg_terminate_backend(" + backend + ")::text"), "true");
    Outcome failed;
    int64_t rows = 1;
    while (!(failed = cursor.next(1)) && !cursor.at_end()) ++rows;
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->sqlstate, kConnectionLost) << failed->message;
    EXPECT_LT(rows, 20000);
    EXPECT_FALSE(connection.in_transaction());
    const Reply next = connection.run(Effect::kReads, {"SELECT 1", {}, false});
    ASSERT_TRUE(next.failure);
    EXPECT_EQ(next.failure->sqlstate, kConnectionLost) << next.failure->message;
}

TEST_F(ReadOfAllRows, ThatFailedFindsItsRowsWhenRunAgainWithOtherParameters) {
    make_table(connection, 20000);
    const Query join{.sql = "SELECT (a.k / (a.k - $1))::text FROM t a, t b WHERE b.k = a.k",
                     .all_rows = true,
                     .rows_found = found()};
    for (const int64_t divisor_zero_at : {int64_t{15000}, int64_t{-1}, int64_t{15000}, int64_t{-1}}) {
        SCOPED_TRACE(divisor_zero_at);
        std::string zero_at(sizeof(int64_t), '\0');
        store_big_endian(zero_at.data(), divisor_zero_at);
        const std::vector<Parameter> bound{{Type::kBigInteger, std::optional<std::string>(zero_at)}};
        Cursor cursor(connection, join, first_read, bound, 0);
        Outcome failed = cursor.open();
        int64_t rows = 0;
        while (!failed && !(failed = cursor.next(1)) && !cursor.at_end()) ++rows;
        if (divisor_zero_at > 0) {
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->sqlstate, "22012");
        } else {
            EXPECT_FALSE(failed) << failed->message;
            EXPECT_EQ(rows, 20000);
        }
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(open_cursors(connection), "0");
    }
}

TEST_F(ReadOfAllRows, ThatFailsInALateRowLetsTheCallersCommitKeepItsWork) {
    make_table(connection, 20000);
    // The caller's first change takes the rest of the read, its failure too, which the commit or the rollback then
    // leaves as it is: the failure is the read's own, behind its rows.
    // A read whose query of its own is a condition fails so too, in a row of a later piece.
    const Query failings[] = {{.sql = "SELECT (a.k / (a.k - 15000))::text FROM t a, t b WHERE b.k = a.k",
                               .all_rows = true,
                               .rows_found = found()},
                              {.sql = "SELECT (a.k / (a.k - 15000))::text FROM t a WHERE a.k IN (SELECT b.k FROM t b)",
                               .nests = true,
                               .nests_only_in_conditions = true,
                               .all_rows = true,
                               .rows_found = found()}};
    for (const auto& [failing, commits] : {std::pair{failings[0], false}, std::pair{failings[0], true},
                                           std::pair{failings[1], false}, std::pair{failings[1], true}}) {
        SCOPED_TRACE(std::string(commits ? "COMMIT " : "ROLLBACK ") + failing.sql);
        ASSERT_FALSE(connection.run(Effect::kChanges, {"DROP TABLE IF EXISTS u", {}, false}).failure);
        ASSERT_FALSE(connection.commit());
        FirstRead first;
        Cursor cursor(connection, failing, first, parameters, 0);
        ASSERT_FALSE(cursor.open());
        Outcome failed;
        int64_t rows = 0;
        while (!(failed = cursor.next(1)) && !cursor.at_end()) {
            if (++rows == 1) {
                ASSERT_FALSE(
                    connection.run(Effect::kChanges, {"CREATE TABLE IF NOT EXISTS u (k INTEGER)", {}, false}).failure);
                const Outcome ended = commits ? connection.commit() : connection.rollback();
                ASSERT_FALSE(ended) << ended->sqlstate << " " << ended->message;
                EXPECT_FALSE(connection.in_transaction());
            }
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->sqlstate, "22012") << failed->message;
        EXPECT_LT(rows, 15000);
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM pg_tables WHERE tablename = 'u'"),
                  commits ? "1" : "0");
    }
}

/// A read of a query's text, with no table u left from an earlier one.
struct FirstRun {
    FirstRun(Connection& connection, const Query& of, const std::vector<Parameter>& parameters, int64_t bound)
        : query(of), cursor(connection, query, first, parameters, bound) {
        query.rows_found = found();
        EXPECT_FALSE(connection.run(Effect::kChanges, {"DROP TABLE IF EXISTS u", {}, false}).failure);
        EXPECT_FALSE(connection.commit());
    }

    Query query;
    FirstRead first;
    Cursor cursor;
};

TEST_F(ReadOfAllRows, OfMoreRowsThanAReplyHoldsIsTakenByACommitAndTakesNoRowPastItsBoundAtACommitOrRollback) {
    make_table(connection, 140000);
    // A commit takes all the rows still to come, with or without work, so that a failure among them is the read's own
    // and the caller's work stays.
    const Query failing{.sql = "SELECT (a.k / (a.k - 139000))::text FROM t a", .all_rows = true, .rows_found = found()};
    // A bounded read takes no row past its bound, at a commit or a rollback, and so fails at no later row.
    const struct {
        bool changes;
        const Query& query;
        int64_t bound;
        const char* kept;
        bool rolls_back = false;
    } cases[] = {{false, a_join, 0, "0"},      {true, a_join, 0, "0"},        {true, failing, 0, "0"},
                 {true, failing, 135000, "0"}, {false, failing, 135000, "0"}, {true, failing, 135000, "0", true}};
    for (const auto& [changes, query, bound, kept, rolls_back] : cases) {
        SCOPED_TRACE(formatted("changes %d, fails %d, bound %lld, rolls back %d", changes, &query == &failing,
                               static_cast<long long>(bound), rolls_back));
        FirstRun run(connection, query, parameters, bound);
        Cursor& cursor = run.cursor;
        ASSERT_FALSE(cursor.open());
        EXPECT_EQ(cursor.page_size(), kPieceRows);
        ASSERT_FALSE(cursor.next(1));
        const int64_t first_key = std::stoll(std::string(*cursor.value(0)));
        if (changes) {
            ASSERT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
        }
        const Outcome ended = rolls_back ? connection.rollback() : connection.commit();
        ASSERT_FALSE(ended) << ended->sqlstate << " " << ended->message;
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(open_cursors(connection), kept);
        EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM pg_tables WHERE tablename = 'u'"),
                  changes && !rolls_back ? "1" : "0");
        if (bound > 0) {
            EXPECT_EQ(read_all(cursor).first + 1, bound);
        } else if (&query == &failing) {
            Outcome failed;
            int64_t rows = 1;
            while (!(failed = cursor.next(1)) && !cursor.at_end()) ++rows;
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->sqlstate, "22012") << failed->message;
            EXPECT_LT(rows, 139000);
        } else {
            EXPECT_EQ(keys_read(cursor, {first_key}), keys_from(1, 140000));
        }
        EXPECT_EQ(open_cursors(connection), "0");
    }
}

TEST_F(ReadOfAllRows, OrderedWithTiesAcrossWhatAReplyHoldsGivesEveryRowOnceInOrder) {
    make_table(connection, 140000);
    // Rows 6 and on share their first key, and so do rows 1 to 5: a reply's worth ends within a run of ties, and the
    // read goes on at a cursor from the start.
    for (const int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        const Query query{.sql = "SELECT (a.k > 5)::int::text, a.k::text FROM t a",
                          .order = {direction},
                          .resumable = false,
                          .all_rows = true,
                          .rows_found = found()};
        FirstRead first;
        Cursor cursor(connection, query, first, parameters, 0);
        ASSERT_FALSE(cursor.open());
        std::set<int64_t> keys;
        std::string last_tie = direction > 0 ? "0" : "1";
        for (;;) {
            const Outcome failed = cursor.next(1);
            ASSERT_FALSE(failed) << failed->message;
            if (cursor.at_end()) break;
            const std::string tie(cursor.value(0).value_or(""));
            ASSERT_TRUE(direction > 0 ? tie >= last_tie : tie <= last_tie) << tie << " after " << last_tie;
            last_tie = tie;
            const int64_t key = std::stoll(std::string(cursor.value(1).value_or("0")));
            ASSERT_EQ(tie, key > 5 ? "1" : "0");
            ASSERT_TRUE(keys.insert(key).second) << "read twice: " << key;
        }
        EXPECT_EQ(keys, keys_from(1, 140000));
        EXPECT_EQ(open_cursors(connection), "0");
    }
}

TEST_F(ReadOfAllRows, OrderedOfAMinimumAndAMaximumWhoseValuesRecurGivesItsOneRow) {
    for (const char* sql : {"CREATE TABLE m (v INTEGER NOT NULL)", "CREATE INDEX m_v ON m (v)",
                            "INSERT INTO m SELECT n / 4 FROM generate_series(4, 40) n", "ANALYZE m"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());
    const Query query{.sql = "SELECT min(a.v)::text, max(a.v)::text FROM m a",
                      .order = {1, -2},
                      .resumable = false,
                      .all_rows = true,
                      .rows_found = found()};
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    ASSERT_FALSE(cursor.next(1));
    ASSERT_FALSE(cursor.at_end());
    EXPECT_EQ(cursor.value(0), "1");
    EXPECT_EQ(cursor.value(1), "10");
    ASSERT_FALSE(cursor.next(1));
    EXPECT_TRUE(cursor.at_end());
}

TEST(PagedRead, APageThatFailsLeavesTheSessionAsItWas) {
    const test::Environment environment;
    Connection connection;
    ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"}));
    for (const char* sql : {"CREATE TABLE t (k INTEGER NOT NULL)", "CREATE UNIQUE INDEX t_k ON t (k)",
                            "INSERT INTO t SELECT generate_series(1, 1000)"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    // Past its first rows, the query divides by zero.
    const Query query{.sql = "SELECT a.k FROM t a WHERE 1 / (a.k - 500) <> $1", .order = {1}, .may_be_paged = true};
    FirstRead first_read;
    const std::vector<Parameter> parameters{{Type::kInteger, std::string(4, '\xff')}};
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    Outcome failed;
    while (!(failed = cursor.next(1)) && !cursor.at_end()) {
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->sqlstate, "22012");
    EXPECT_EQ(text_of(connection.run(Effect::kReads, {"SHOW enable_sort", {}, false})), "on");
}

/// The rows of a query, each as its values, read whole with `order` or through a paged cursor.
using Values = std::vector<std::optional<std::string>>;

std::vector<Values> rows_read_whole(Connection& connection, const std::string& sql, const std::string& order) {
    const Reply reply = connection.run(Effect::kReads, {sql + order, {}, false});
    EXPECT_FALSE(reply.failure) << sql;
    std::vector<Values> rows;
    for (int row = 0; row < reply.rows.size(); ++row) {
        Values& values = rows.emplace_back();
        for (int column = 0; column < reply.rows.width(); ++column) {
            const auto value = reply.rows.value(row, column);
            values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
        }
    }
    return rows;
}

std::vector<Values> rows_read_in_pages(Connection& connection, const Query& query) {
    FirstRead first_read;
    const std::vector<Parameter> parameters;
    Cursor cursor(connection, query, first_read, parameters, 0);
    EXPECT_FALSE(cursor.open());
    std::vector<Values> rows;
    for (;;) {
        const Outcome failed = cursor.next(1);
        EXPECT_FALSE(failed) << failed->message;
        if (failed || cursor.at_end()) break;
        EXPECT_TRUE(cursor.is_paged());
        Values& values = rows.emplace_back();
        for (int column = 0; column < cursor.width(); ++column) {
            const auto value = cursor.value(column);
            values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
        }
    }
    return rows;
}

/// The values of a row: the cursor's current one, or one of a reply.
Values values_of(const Rows& rows, int row) {
    Values values;
    for (int column = 0; column < rows.width(); ++column) {
        const auto value = rows.value(row, column);
        values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
    }
    return values;
}

TEST_F(ReadOfAllRows, OrderedOfEveryShapeGivesTheRowsOfItsQueryInItsOrder) {
    for (const char* sql :
         {"CREATE TABLE s (k INTEGER NOT NULL, n INTEGER, t TEXT NOT NULL)",
          "INSERT INTO s SELECT k, CASE WHEN k % 4 > 0 THEN k % 5 END, 'v' || k % 7 FROM generate_series(1, 60) k"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());
    const uint32_t ten = htobe32(10);
    const Parameter integer{Type::kInteger, std::string(reinterpret_cast<const char*>(&ten), sizeof ten)};
    struct Shape {
        const char* sql;  // with ? for each marker
        std::vector<int> order;
        bool made_whole = false;
    };
    const Shape shapes[] = {
        {"SELECT a.n, a.k FROM s a", {-1, 2}},
        {"SELECT a.n, a.k FROM s a", {1, -2}},
        {"SELECT a.k, a.n, a.k FROM s a", {-3}},
        {"SELECT a.n FROM s a UNION SELECT a.k FROM s a WHERE a.k > 50", {-1}},
        {"SELECT a.k FROM s a EXCEPT SELECT a.n FROM s a", {1}},
        {"SELECT count(*), min(a.t), max(a.n) FROM s a", {1, -2}},
        {"SELECT (SELECT max(b.k) FROM s b WHERE b.n = a.n), a.k FROM s a", {1, -2}},
        {"SELECT ?, 'x', a.t, a.k FROM s a WHERE a.k > ?", {3, -4}},
        {"SELECT a.t, count(a.n) FROM s a WHERE a.k > ? GROUP BY a.t", {-2, 1}, true},
    };
    for (const Shape& shape : shapes) {
        const std::optional<Tokens> tokens = tokenize(shape.sql);
        ASSERT_TRUE(tokens) << shape.sql;
        const std::optional<MarkedText> marked = marked_text(*tokens);
        ASSERT_TRUE(marked) << shape.sql;
        const Query query{.sql = to_text(*tokens),
                          .order = shape.order,
                          .resumable = false,
                          .made_whole = shape.made_whole,
                          .all_rows = true,
                          .rows_found = found(),
                          .marked = marked};
        const std::vector<Parameter> parameters(marked->markers.size(), integer);
        std::string ordered = query.sql;
        for (const int position : shape.order) {
            ordered += (ordered.size() == query.sql.size() ? " ORDER BY " : ", ") + std::to_string(std::abs(position));
            if (position < 0) ordered += " DESC";
        }
        const Reply reply = connection.run(Effect::kReads, {ordered, parameters});
        ASSERT_FALSE(reply.failure) << ordered << ": " << reply.failure->message;
        std::vector<Values> expected;
        for (int row = 0; row < reply.rows.size(); ++row) expected.push_back(values_of(reply.rows, row));
        ASSERT_FALSE(expected.empty()) << ordered;
        // A grouping has the bound of a reply's worth only where its caller gives it. The second run of a text whose
        // integers repeat has them written in.
        FirstRead first;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(ordered + " run " + std::to_string(run));
            Cursor cursor(connection, query, first, parameters, shape.made_whole ? 131073 : 0);
            ASSERT_FALSE(cursor.open());
            std::vector<Values> rows;
            for (;;) {
                const Outcome failed = cursor.next(1);
                ASSERT_FALSE(failed) << failed->message;
                if (cursor.at_end()) break;
                rows.push_back(values_of(cursor.rows(), cursor.current_row()));
            }
            EXPECT_EQ(rows, expected);
            const std::string& sent = run == 1 || parameters.empty() ? first.sql : first.values_sql;
            EXPECT_NE(sent.find("WITH TIES"), std::string::npos) << sent;
        }
        EXPECT_EQ(first.values_sql.empty(), parameters.empty());
    }
}

TEST(PagedRead, ReadsEveryRowInOrderWhateverNullsItsKeysHold) {
    // NULL sorts behind every value ascending and before every value descending; pages end on keys with a NULL in
    // each of their columns, and rows with one lie behind keys without.
    const test::Environment environment;
    Connection connection;
    ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"}));
    for (const char* sql : {"CREATE TABLE t (k INTEGER NOT NULL, a INTEGER, b INTEGER)",
                            "INSERT INTO t SELECT n, CASE WHEN n % 7 = 0 THEN NULL ELSE n % 5 END,"
                            " CASE WHEN n % 3 = 0 THEN NULL ELSE n % 4 END FROM generate_series(1, 400) n"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    const std::string columns = "SELECT a.a, a.b, a.k FROM t a";
    const std::string expression = "SELECT CASE WHEN a.k % 11 = 0 THEN NULL ELSE a.k % 6 END, a.k FROM t a";
    const struct {
        std::string sql;
        std::vector<int> order;
        std::string order_by;
    } cases[] = {
        {columns, {1, 2, 3}, " ORDER BY 1, 2, 3"},
        {columns, {-1, -2, -3}, " ORDER BY 1 DESC, 2 DESC, 3 DESC"},
        {columns, {2, 1}, " ORDER BY 2, 1, 3"},
        {expression, {1, 2}, " ORDER BY 1, 2"},
        {expression, {-1, -2}, " ORDER BY 1 DESC, 2 DESC"},
    };
    for (const auto& each : cases) {
        const Query query{.sql = each.sql, .order = each.order, .may_be_paged = true};
        const std::vector<Values> whole = rows_read_whole(connection, each.sql, each.order_by);
        ASSERT_EQ(whole.size(), 400U);
        std::vector<Values> paged = rows_read_in_pages(connection, query);
        if (each.order.size() == 2 && each.sql == columns) {
            // Ties of (b, a) come in any order.
            const auto by_all = [](const Values& left, const Values& right) {
                return std::tie(left[1], left[0], left[2]) < std::tie(right[1], right[0], right[2]);
            };
            std::ranges::stable_sort(paged, by_all);
            std::vector<Values> sorted = whole;
            std::ranges::stable_sort(sorted, by_all);
            EXPECT_EQ(paged, sorted) << each.sql << each.order_by;
        } else {
            EXPECT_EQ(paged, whole) << each.sql << each.order_by;
        }
    }
}

/// More rows than a reply of a read of all rows holds, and than one piece of those that a commit keeps in a file.
constexpr int kManyMoreRows = 180000;

/// Appends up to `count` rows of a read from its current row on, each as its values; the read's failure, if any.
Outcome read_rows(Cursor& cursor, int64_t count, std::vector<Values>& rows) {
    for (int64_t row = 0; row < count; ++row) {
        if (Outcome failed = cursor.next(1)) return failed;
        if (cursor.at_end()) break;
        Values& values = rows.emplace_back();
        for (int column = 0; column < cursor.width(); ++column) {
            const auto value = cursor.value(column);
            values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
        }
    }
    return std::nullopt;
}

/// Whether the rows are those of the keys 1 to their number, in order, each key the first value as text.
bool are_the_first_keys(const std::vector<Values>& rows) {
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].empty() || rows[row][0] != std::to_string(row + 1)) return false;
    }
    return true;
}

/// The files that the process holds open without a name in `directory`.
size_t unnamed_files_in(const std::string& directory) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        files += !error && target.starts_with(directory + "/") && target.ends_with(" (deleted)");
    }
    return files;
}

TEST_F(ReadOfAllRows, AtACursorGivesEveryRowAfterACommitInMidReadInOrderWithItsTypesLengthsAndNulls) {
    make_table(connection, kManyMoreRows);
    ASSERT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
    ASSERT_FALSE(connection.commit());
    const std::string directory = *al_get_qrv_tmp();
    // Binary values of several types, NULLs of each, and empty texts and bytes that are not NULL.
    const std::string sql =
        "SELECT a.k, CASE WHEN a.k % 3 <> 0 THEN repeat('x', a.k % 7) END, CASE WHEN a.k % 5 <> 0 THEN a.k / 4.0 END,"
        " CASE WHEN a.k % 2 = 0 THEN ''::bytea END, a.k % 11 = 0 FROM t a, t b WHERE b.k = a.k";
    const std::vector<Values> whole = rows_read_whole(connection, sql, " ORDER BY 1");
    ASSERT_EQ(whole.size(), size_t{kManyMoreRows});
    const Reply described = connection.run(Effect::kReads, {sql + " LIMIT 1", {}, false});
    ASSERT_FALSE(described.failure);

    // As a batch does: some work, and a commit, every so many rows. The first commit takes all the rows still to come
    // and closes the cursor, keeping most of them in a file without a name; the caller's work is kept by each.
    const Query query{.sql = sql, .order = {1}, .all_rows = true, .rows_found = found()};
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    EXPECT_EQ(open_cursors(connection), "1");
    std::vector<Values> rows;
    int commits = 0;
    while (!cursor.at_end()) {
        const Outcome failed = read_rows(cursor, 1000, rows);
        ASSERT_FALSE(failed) << failed->sqlstate << " " << failed->message;
        for (int column = 0; column < cursor.width() && !cursor.at_end(); ++column) {
            ASSERT_EQ(cursor.type(column), described.rows.type(column)) << rows.size();
        }
        const std::string work = formatted("INSERT INTO u VALUES (%zu)", rows.size());
        ASSERT_FALSE(connection.run(Effect::kChanges, {work, {}, false}).failure);
        const Outcome committed = connection.commit();
        ASSERT_FALSE(committed) << committed->sqlstate << " " << committed->message;
        if (++commits == 1) {
            EXPECT_EQ(open_cursors(connection), "0");
            EXPECT_EQ(unnamed_files_in(directory), 1U) << directory;
        }
    }
    EXPECT_EQ(rows, whole);
    EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM u"), std::to_string(commits));
    EXPECT_EQ(unnamed_files_in(directory), 0U);  // gone with the last piece
    EXPECT_FALSE(connection.in_transaction());
}

TEST_F(ReadOfAllRows, AtACursorTakenByACommitGoesOnAcrossARollbackAndACommitAndLeavesNoFileWhenItEndsInMidRead) {
    make_table(connection, kManyMoreRows);
    ASSERT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
    ASSERT_FALSE(connection.commit());
    const std::string directory = *al_get_qrv_tmp();
    const auto work = [&](int number) {
        return !connection.run(Effect::kChanges, {formatted("INSERT INTO u VALUES (%d)", number), {}, false}).failure;
    };
    const Query query{
        .sql = "SELECT a.k FROM t a, t b WHERE b.k = a.k", .order = {1}, .all_rows = true, .rows_found = found()};
    {
        Cursor cursor(connection, query, first_read, parameters, 0);
        ASSERT_FALSE(cursor.open());
        int32_t last = 0;
        ASSERT_TRUE(reads_next_keys(cursor, 1000, last));
        ASSERT_TRUE(work(1));
        ASSERT_FALSE(connection.commit());
        EXPECT_EQ(open_cursors(connection), "0");
        EXPECT_EQ(unnamed_files_in(directory), 1U);
        // A rollback of later work, and commits with and without work, leave the read's rows as they are.
        ASSERT_TRUE(work(2));
        ASSERT_FALSE(connection.rollback());
        EXPECT_TRUE(reads_next_keys(cursor, 1000, last));
        ASSERT_FALSE(connection.commit());
        ASSERT_TRUE(work(3));
        ASSERT_FALSE(connection.commit());
        // Past the rows held at hand, into those of the file.
        EXPECT_TRUE(reads_next_keys(cursor, 150000, last));
        EXPECT_EQ(unnamed_files_in(directory), 1U);
    }
    EXPECT_EQ(unnamed_files_in(directory), 0U) << "a read that ends in mid-read leaves no file";
    EXPECT_EQ(text_of(connection, "SELECT string_agg(k::text, ',' ORDER BY k) FROM u"), "1,3");

    // The query run again reads every row from the start.
    Cursor again(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(again.open());
    EXPECT_EQ(open_cursors(connection), "1");
    int32_t last = 0;
    EXPECT_TRUE(reads_next_keys(again, kManyMoreRows, last));
    ASSERT_FALSE(again.next(1));
    EXPECT_TRUE(again.at_end());
}

TEST_F(ReadOfAllRows, ThatFailsAfterACommitGivesTheRowsBeforeThenItsOwnFailureWithinOrPastAReplysRows) {
    make_table(connection, kManyMoreRows);
    // Failing within the rows that a reply of a read of all rows holds, and past them.
    for (const int failing_key : {60000, 170000}) {
        SCOPED_TRACE(failing_key);
        // Of one table, whose rows come in the order they were written.
        const Query failing{.sql = formatted("SELECT a.k::text, (a.k / (a.k - %d))::text FROM t a", failing_key),
                            .all_rows = true,
                            .rows_found = found()};
        // Without a commit, for what the read says of its failure.
        Outcome alone;
        {
            FirstRead first;
            Cursor cursor(connection, failing, first, parameters, 0);
            std::vector<Values> rows;
            ASSERT_FALSE(cursor.open());
            alone = read_rows(cursor, INT64_MAX, rows);
            ASSERT_TRUE(alone);
            EXPECT_EQ(alone->sqlstate, "22012") << alone->message;
        }
        // A bounded read takes no row past its bound, and so never reaches the failing one just behind it.
        for (const int64_t bound : {int64_t{0}, int64_t{failing_key - 1}}) {
            SCOPED_TRACE(bound);
            FirstRun run(connection, failing, parameters, bound);
            Cursor& cursor = run.cursor;
            ASSERT_FALSE(cursor.open());
            std::vector<Values> rows;
            ASSERT_FALSE(read_rows(cursor, 1, rows));
            ASSERT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
            const Outcome committed = connection.commit();
            ASSERT_FALSE(committed) << committed->sqlstate << " " << committed->message;
            EXPECT_EQ(open_cursors(connection), "0");
            EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM pg_tables WHERE tablename = 'u'"), "1");

            const Outcome failed = read_rows(cursor, INT64_MAX, rows);
            EXPECT_TRUE(are_the_first_keys(rows));
            if (bound > 0) {
                EXPECT_FALSE(failed) << failed->message;
                EXPECT_EQ(rows.size(), size_t(bound));
                continue;
            }
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->sqlstate, alone->sqlstate);
            EXPECT_EQ(failed->message, alone->message);
            // The rows of the fetch that failed at the server are lost there, as they are to a read without a commit.
            EXPECT_GT(rows.size(), size_t(failing_key - 2048));
            EXPECT_LT(rows.size(), size_t(failing_key));
            // And the read is over, as it would be at the server.
            const Outcome after = cursor.next(1);
            ASSERT_TRUE(after);
            EXPECT_EQ(after->sqlstate, kCursorClosed);
            EXPECT_FALSE(connection.in_transaction());
        }
    }
}

TEST_F(ReadOfAllRows, WhoseRowsCannotBeKeptInAFileGivesAllItTookThenSaysWhy) {
    make_table(connection, kManyMoreRows);
    const std::string directory = *al_get_qrv_tmp();
    const Query query{.sql = "SELECT a.k::text FROM t a", .all_rows = true, .rows_found = found()};
    // A read whose `failing`th call of the system from the caller's first change on, which takes the rest of its rows,
    // fails with `error`: its rows, its failure, and the names of the calls.
    const auto read_failing = [&](int failing, int error) {
        FirstRun run(connection, query, parameters, 0);
        Cursor& cursor = run.cursor;
        EXPECT_FALSE(cursor.open());
        std::vector<Values> rows;
        EXPECT_FALSE(read_rows(cursor, 1, rows));
        const test::FailingSystemCalls calls(failing, error);
        EXPECT_FALSE(connection.run(Effect::kChanges, {"CREATE TABLE u (k INTEGER)", {}, false}).failure);
        const Outcome committed = connection.commit();
        EXPECT_FALSE(committed) << committed->sqlstate << " " << committed->message;
        Outcome failed = read_rows(cursor, INT64_MAX, rows);
        const Outcome after = failed ? cursor.next(1) : std::nullopt;
        EXPECT_TRUE(!failed || (after && after->sqlstate == kCursorClosed));  // the read is over
        EXPECT_EQ(text_of(connection, "SELECT count(*)::text FROM pg_tables WHERE tablename = 'u'"), "1");
        EXPECT_TRUE(are_the_first_keys(rows));
        return std::tuple(rows.size(), std::move(failed), calls.names());
    };
    const auto [all, none, names] = read_failing(0, 0);
    ASSERT_FALSE(none) << none->message;
    ASSERT_EQ(all, size_t{kManyMoreRows});
    // The opening, the first and last writes, and the first and last reads back.
    std::vector<int> calls;
    for (const char* name : {"open", "pwrite", "pread"}) {
        const auto first = std::ranges::find(names, name);
        const auto last = std::ranges::find(names.rbegin(), names.rend(), name);
        ASSERT_NE(first, names.end()) << name;
        calls.push_back(static_cast<int>(first - names.begin()) + 1);
        calls.push_back(static_cast<int>(names.rend() - last));
    }
    for (const int error : {EIO, ENOSPC}) {
        for (const int failing : calls) {
            const std::string& call = names[failing - 1];
            SCOPED_TRACE(formatted("error %d, call %d, %s", error, failing, call.c_str()));
            const auto [rows, failed, made] = read_failing(failing, error);
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->sqlstate, error == ENOSPC ? kDiskFull : kFileFailed) << failed->message;
            EXPECT_NE(failed->message.find(directory), std::string::npos) << failed->message;
            // Nothing that the read took from the server is lost: a piece that could not be written comes from memory.
            const bool keeping = call != "pread";
            EXPECT_EQ(failed->message.find(keeping ? "could not keep" : "could not read back"), 0U) << failed->message;
            EXPECT_GT(rows, keeping ? 131073U + kPieceRows : 131073U);
        }
    }
}

}  // namespace
}  // namespace tarv::postgres
