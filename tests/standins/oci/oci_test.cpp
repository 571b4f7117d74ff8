/*
 * OCI calls run here against a PostgreSQL server that has to answer as Oracle does, down to error
 * numbers, padding and byte layouts. A statement goes through prepare, bind and define, execute
 * and fetch, mostly by way of OciStatement and by direct OCI calls where a test needs a type or
 * attribute of its own. Results are 0, an OCI status or an Oracle error number, and the text of an
 * error is in the session that ran the call. Changes stay in the session's transaction until
 * commit(), so tests with a second session commit what that one should see or find unlocked.
 */
#include <gmock/gmock.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "standins/oci/session.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Optional;

// Gives a test a connected session and the empty table own.t. Its limits are used by the tests:
// NOT NULL columns for error 1400, ten characters in v for 12899 and the unique index on k for
// error 1.
struct StandIn : testing::Test {
    void SetUp() override {
        // The session is made here and not as a plain member, so that its code can be checked at
        // once. emplace() leaves an object even when connecting fails, which is why its message
        // can still be read.
        ASSERT_EQ(session.emplace().code, 0) << session->message << environment.read("db/server.log");
        ASSERT_EQ(run("CREATE TABLE own.t (k NUMBER not null, v VARCHAR2(10) not null, c CHAR(4) not null) "
                      "PCTFREE 10 STORAGE (INITIAL 64K)"),
                  0)
            << session->message;
        ASSERT_EQ(run("CREATE UNIQUE INDEX t$idx1 ON own.t (k) TABLESPACE idx"), 0) << session->message;
    }

    // Without `in` the fixture's session runs the statement. An error of prepare() is returned
    // before anything is executed; otherwise execute(1) runs the statement once. With another
    // session, the message of a failure is in that one.
    int32_t run(const std::string& sql, OciSession* in = nullptr) {
        OciStatement statement(in ? *in : *session);
        const int32_t prepared = statement.prepare(sql);
        return prepared != 0 ? prepared : statement.execute(1);
    }

    /// Inserts the keys, each with its text and a CHAR of it, in one array execution.
    int32_t insert(const std::vector<int64_t>& keys, uint32_t offset = 0, uint32_t* rows = nullptr) {
        OciStatement statement(*session);
        std::vector<Value> numbers, texts;
        // Key 7 gives the number 7 and the text "v7". The text goes into v and into c, which is a
        // CHAR(4), so a key may have at most three characters.
        for (int64_t key : keys) {
            numbers.emplace_back(std::in_place_type<int64_t>, key);
            texts.emplace_back(std::in_place_type<std::string>, "v" + std::to_string(key));
        }
        statement.prepare("INSERT INTO own.t (k,v,c) VALUES (:1,:2,:2)");
        // The name :2 stands twice in the statement and is bound once for both places.
        statement.bind(":1", numbers);
        statement.bind(":2", texts);
        // The first argument is the number of rows to insert, not the end of the arrays: ten keys
        // with offset 3 give execute(7, 3).
        const int32_t result = statement.execute(keys.size() - offset, offset);
        // The count is taken after a failure too, when it tells how many rows went in before the
        // failing one.
        if (rows) *rows = statement.row_count();
        return result;
    }

    /// The text of the query's first column in its first row, fetched into a buffer of `size`: nothing for NULL, and
    /// the message of a step that fails.
    std::optional<std::string> first_text(const std::string& sql, int32_t size) {
        // A failing step gives its message in place of a value, so that the caller's comparison
        // fails and prints the cause.
        OciStatement statement(*session);
        if (statement.prepare(sql) != 0) return "(not prepared) " + session->message;
        // Columns are defined by position from 1 and read by index from 0.
        statement.define(1, std::string(), size, 1, SQLT_STR);
        if (statement.execute() != 0) return "(not executed) " + session->message;
        if (statement.fetch() != 0) return "(no row) " + session->message;
        const auto value = statement.output(0);
        return value ? std::optional(std::get<std::string>(*value)) : std::nullopt;
    }

    std::vector<int64_t> keys(OciSession* in = nullptr) {
        OciStatement statement(in ? *in : *session);
        statement.prepare("SELECT k FROM own.t ORDER BY k");
        statement.define(1, int64_t{});
        std::vector<int64_t> found;
        // -1 marks a failed query; no test inserts a negative key, so it cannot be taken for a
        // row.
        if (statement.execute() != 0) return {-1};
        while (statement.fetch() == 0) found.push_back(std::get<int64_t>(*statement.output(0)));
        return found;
    }

    // Members are built in this order and destroyed in reverse, so the environment is there before
    // the session connects and outlives it.
    Environment environment;
    std::optional<OciSession> session;
};

TEST_F(StandIn, AnArrayInsertFromAnOffsetInsertsTheRowsBehindIt) {
    uint32_t rows = 0;
    // The arrays hold ten rows and the offset passes over the first three, which leaves keys 4 to
    // 10.
    ASSERT_EQ(insert({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, &rows), 0) << session->message;
    EXPECT_EQ(rows, 7u);
    EXPECT_THAT(keys(), ElementsAre(4, 5, 6, 7, 8, 9, 10));
}

TEST_F(StandIn, AnArrayInsertStopsAtItsFirstFailingRowAndKeepsThoseBefore) {
    ASSERT_EQ(insert({3}), 0);
    uint32_t rows = 0;
    // Rows 1 and 2 go in, 3 meets the key inserted above, and 4 is not tried. The result is error
    // 1 with a row count of 2.
    EXPECT_EQ(insert({1, 2, 3, 4}, 0, &rows), 1);
    EXPECT_THAT(session->message, testing::StartsWith("ORA-00001: "));
    EXPECT_EQ(rows, 2u);
    // PostgreSQL alone would abort the whole transaction at an error. That the commit succeeds and
    // keeps 1, 2 and the earlier 3 shows that only the failing row was undone.
    ASSERT_EQ(session->commit(), 0);
    EXPECT_THAT(keys(), ElementsAre(1, 2, 3));
}

/// A scan as the layer runs it: one statement, run again behind the last row of each set of three. Between the sets
/// its read is held, and the server asked nothing, unless the process changed something in between.
TEST_F(StandIn, AScanInSetsGoesOnBehindItsLastRowAndSeesTheChangesOfTheProcess) {
    std::vector<int64_t> even;
    for (int64_t key = 0; key < 100; key += 2) even.push_back(key);
    ASSERT_EQ(insert(even), 0) << session->message;
    ASSERT_EQ(session->commit(), 0);
    OciStatement backend(*session);
    ASSERT_EQ(backend.prepare("SELECT pg_backend_pid() FROM dual"), 0) << session->message;
    backend.define(1, int64_t{});
    // execute(1) on a query also fetches its first row, so output() is read without a fetch().
    ASSERT_EQ(backend.execute(1), 0) << session->message;
    const int64_t pid = std::get<int64_t>(*backend.output(0));
    // When the session's server process began its last statement, which only the superuser sees of another account.
    const DirectConnection direct = superuser();
    // query_start changes with each statement the watched process runs. It is read over a
    // connection of its own, so that looking does not change it.
    const auto last_start = [&] {
        const std::string query =
            formatted("SELECT query_start::text FROM pg_stat_activity WHERE pid = %lld", static_cast<long long>(pid));
        return std::string(direct.execute(query).value(0, 0).value_or(""));
    };

    OciStatement scan(*session);
    ASSERT_EQ(scan.prepare("SELECT a.k, a.v FROM own.t a WHERE a.k > :1 ORDER BY 1"), 0) << session->message;
    scan.define(1, int64_t{});
    scan.define(2, std::string(), 10);
    // The condition is a strict "greater than", so -1 lets the first set begin at key 0.
    int64_t after = -1;
    const auto next_set = [&] {
        std::vector<int64_t> set;
        scan.bind(":1", {after});
        if (scan.execute() != 0) return std::vector<int64_t>{-1};
        // The size is tested before the fetch, so a set stops at three rows without taking a
        // fourth. A set of -1 or -2 tells that the execution failed or that a text did not belong
        // to its key.
        while (set.size() < 3 && scan.fetch() == 0) {
            set.push_back(std::get<int64_t>(*scan.output(0)));
            if (scan.output(1) != Value("v" + std::to_string(set.back()))) return std::vector<int64_t>{-2};
        }
        // Fetching zero rows closes the result, as a caller does that stops before the end. An
        // empty set leaves `after` where it was.
        scan.fetch(0);
        if (!set.empty()) after = set.back();
        return set;
    };
    EXPECT_THAT(next_set(), ElementsAre(0, 2, 4));
    std::string started = last_start();
    EXPECT_THAT(next_set(), ElementsAre(6, 8, 10));
    EXPECT_EQ(last_start(), started) << "the held read goes on, asking the server nothing";
    // Key 11 falls right behind the last set, which ended at 10, so a read that went on with the
    // rows it held would miss it.
    ASSERT_EQ(insert({11}), 0) << session->message;
    // The time is taken again after the insert, because the insert is a statement too and has
    // moved it.
    started = last_start();
    EXPECT_THAT(next_set(), ElementsAre(11, 12, 14)) << "a change of the process reads the rows anew";
    EXPECT_NE(last_start(), started);
    after = 3;  // behind a key that the held read does not have
    // From behind 3 come 4, 6, 8, 10 and the new 11, then the even keys from 12 to 98. The bound
    // of 100 rows ends the loop should the sets never become empty.
    std::vector<int64_t> rest, expected = {4, 6, 8, 10, 11};
    for (int64_t key = 12; key < 100; key += 2) expected.push_back(key);
    for (std::vector<int64_t> set = next_set(); !set.empty() && rest.size() < 100; set = next_set()) {
        rest.insert(rest.end(), set.begin(), set.end());
    }
    EXPECT_EQ(rest, expected);
    ASSERT_EQ(session->rollback(), 0);
    // Key 11 was never committed. Starting behind 8, where it would be the second row, shows that
    // no rows from before the rollback are given.
    after = 8;
    EXPECT_THAT(next_set(), ElementsAre(10, 12, 14)) << "the rollback took 11 away";
}

/// An ordered read of one table from a key comes in pages, each read from the last key of the one before as the
/// fetches come to it: a row that another session commits behind the page at hand is read, one before it is not, and
/// every row comes once, in order, across pages that end among rows of one key.
TEST_F(StandIn, AnOrderedReadFromAKeyComesInPagesAndSeesWhatIsCommittedBehindThePageAtHand) {
    // Seven CHARs, each of many rows.
    superuser("oracle").execute(
        "INSERT INTO own.t SELECT k, 'v' || k, (k % 7)::text FROM generate_series(0, 5998, 2) k");
    // The table has 3000 even keys with k % 7 as their CHAR, so each CHAR stands for 428 or 429
    // rows. The order names the CHAR alone, which is why a page can end among equal values.
    OciStatement scan(*session);
    ASSERT_EQ(scan.prepare("SELECT a.c, a.k, a.v FROM own.t a WHERE a.c >= :1 ORDER BY 1"), 0) << session->message;
    scan.bind(":1", {std::string("0")});
    scan.define(1, std::string(), 8, 1, SQLT_STR);
    scan.define(2, int64_t{});
    scan.define(3, std::string(), 10);
    ASSERT_EQ(scan.execute(), 0) << session->message;
    std::vector<std::string> order;
    std::vector<int64_t> read;
    const auto fetch = [&](size_t count) {
        // Stops after `count` rows or at the first fetch that gives none. A text that does not
        // belong to its key adds -1 to the keys, which no expected list contains.
        for (size_t row = 0; row < count && scan.fetch() == 0; ++row) {
            order.push_back(std::get<std::string>(*scan.output(0)));
            read.push_back(std::get<int64_t>(*scan.output(1)));
            if (scan.output(2) != Value("v" + std::to_string(read.back()))) read.push_back(-1);
        }
    };
    fetch(10);
    OciSession other;
    // With the CHAR '0', key 1 sorts among the rows where the read began, so it must not turn up.
    // Key 5001 has 'x', which sorts behind the digits, so it comes last.
    ASSERT_EQ(run("INSERT INTO own.t (k,v,c) VALUES (1,'v1','0')", &other), 0) << other.message;
    ASSERT_EQ(run("INSERT INTO own.t (k,v,c) VALUES (5001,'v5001','x')", &other), 0) << other.message;
    ASSERT_EQ(other.commit(), 0);
    fetch(10000);
    // The order is checked on the CHAR only, since nothing fixes the order of keys within one
    // CHAR. The keys are sorted afterwards and compared as a whole, so a row that is lost or read
    // twice makes the lists differ.
    EXPECT_TRUE(std::ranges::is_sorted(order));
    std::vector<int64_t> expected;
    for (int64_t key = 0; key < 6000; key += 2) expected.push_back(key);
    // upper_bound finds the place between 5000 and 5002, which keeps the expected list sorted.
    expected.insert(std::ranges::upper_bound(expected, 5001), 5001);
    std::ranges::sort(read);
    EXPECT_EQ(read, expected);
}

/// Any other ordered read is one statement, sorted once by the server: it gives the rows as they were when it ran, as
/// Oracle's query does, however far the fetches are behind the rows at hand.
TEST_F(StandIn, AnOrderedReadThatDoesNotBeginAtAKeyGivesTheRowsOfItsStart) {
    superuser("oracle").execute(
        "INSERT INTO own.t SELECT k, 'v' || k, (k % 7)::text FROM generate_series(0, 5998, 2) k");
    // Both rows sort among the CHAR '3', far behind the first rows of every order.
    constexpr int64_t kGone = 10, kAdded = 7001, kRows = 3000;
    // None of these begins at a key of its order: the first two have no condition, and the last
    // two restrict k while they sort by c, one with a marker and one with a literal.
    for (const char* sql :
         {"SELECT a.c, a.k FROM own.t a ORDER BY 1,2", "SELECT a.c, a.k FROM own.t a ORDER BY 1 DESC,2 DESC",
          "SELECT a.c, a.k FROM own.t a WHERE a.k >= :1 ORDER BY 1",
          "SELECT a.c, a.k FROM own.t a WHERE a.k < 9000 ORDER BY 1 DESC"}) {
        OciStatement scan(*session);
        ASSERT_EQ(scan.prepare(sql), 0) << session->message;
        // Only the third query has a marker, and binding a name that the statement lacks is an
        // error.
        if (std::string_view(sql).find(':') != std::string_view::npos) scan.bind(":1", {int64_t{0}});
        scan.define(1, std::string(), 8, 1, SQLT_STR);
        scan.define(2, int64_t{});
        ASSERT_EQ(scan.execute(), 0) << sql << ": " << session->message;
        std::vector<std::string> order;
        std::vector<int64_t> read;
        const auto fetch = [&](size_t count) {
            for (size_t row = 0; row < count && scan.fetch() == 0; ++row) {
                order.push_back(std::get<std::string>(*scan.output(0)));
                read.push_back(std::get<int64_t>(*scan.output(1)));
            }
        };
        fetch(10);
        OciSession other;
        // Ten rows are read when key 10 goes and key 7001 comes, both committed. As 10 % 7 is 3,
        // either row is still ahead of the fetches, yet the old one must come and the new one must
        // not.
        ASSERT_EQ(run(formatted("DELETE FROM own.t WHERE k = %lld", static_cast<long long>(kGone)), &other), 0)
            << other.message;
        ASSERT_EQ(run(formatted("INSERT INTO own.t (k,v,c) VALUES (%lld,'late','3')", static_cast<long long>(kAdded)),
                      &other),
                  0)
            << other.message;
        ASSERT_EQ(other.commit(), 0);
        fetch(10000);
        EXPECT_EQ(read.size(), size_t{kRows}) << sql;
        EXPECT_EQ(std::ranges::count(read, kGone), 1) << sql;
        EXPECT_EQ(std::ranges::count(read, kAdded), 0) << sql;
        // A descending result is turned round so that one check for ascending order serves all
        // four queries.
        if (std::string_view(sql).ends_with("DESC")) std::ranges::reverse(order);
        EXPECT_TRUE(std::ranges::is_sorted(order)) << sql;

        // Puts the table back for the next query: 7001 goes, and 10 returns with its former text
        // and CHAR, so each round starts from the same 3000 rows.
        ASSERT_EQ(run(formatted("DELETE FROM own.t WHERE k = %lld", static_cast<long long>(kAdded)), &other), 0);
        ASSERT_EQ(
            run(formatted("INSERT INTO own.t (k,v,c) VALUES (%lld,'v10','3')", static_cast<long long>(kGone)), &other),
            0);
        ASSERT_EQ(other.commit(), 0);
    }
}

/// The rows of a read in pages that are at hand are fetched after its session ended; the next page is not read.
TEST_F(StandIn, AReadInPagesWhoseSessionEndedFailsAtItsNextPage) {
    superuser("oracle").execute("INSERT INTO own.t SELECT k, 'v' || k, 'c' FROM generate_series(1, 100) k");
    // The test ends this session by a direct call, so it uses one of its own and leaves the
    // fixture's alone.
    OciSession reading;
    OciStatement scan(reading);
    ASSERT_EQ(scan.prepare("SELECT a.k FROM own.t a WHERE a.k >= :1 ORDER BY 1"), 0) << reading.message;
    scan.bind(":1", {int64_t{0}});
    scan.define(1, int64_t{});
    ASSERT_EQ(scan.execute(), 0) << reading.message;
    ASSERT_EQ(scan.fetch(), 0);
    ASSERT_EQ(reading.check(OCISessionEnd(reading.service, reading.error, reading.session, OCI_DEFAULT)), 0);
    int32_t result = 0;
    // Starts at 1 for the row fetched before the session ended.
    int64_t fetched = 1;
    while ((result = scan.fetch()) == 0) ++fetched;
    // The rows that had already arrived still come, hence more than 1 and fewer than 100. The
    // first fetch that needs the server fails with 1012, not logged on.
    EXPECT_EQ(result, 1012);
    EXPECT_GT(fetched, 1);
    EXPECT_LT(fetched, 100);
}

/// A NUMBER fetched as a double is the double nearest to its decimal value, as reading its text gives it.
TEST_F(StandIn, ANumberFetchedAsADoubleIsTheNearestToItsDecimalValue) {
    // Digits with a point, or none, are a numeric's literal.
    const char* numbers[] = {"0",
                             "0.1",
                             "-2.5",
                             "12345.75",
                             "0.000123",
                             "123456789012.3456",
                             "9007199254740993",
                             "10000000000000000000000",
                             "100000000000000000000000",
                             "-98765432109876543210.123",
                             "3.000000000000000000000000000000000000001",
                             "0.0000000000000000000000001"};
    // The text goes into the query unchanged, so the server holds the exact decimal.
    // 9007199254740993 is 2^53 + 1, which no double can hold; the nearest with an even last bit is
    // 9007199254740992. strtod() on the same text gives the expected double, and the comparison is
    // exact.
    for (const char* number : numbers) {
        OciStatement statement(*session);
        ASSERT_EQ(statement.prepare(formatted("SELECT %s FROM dual", number)), 0) << session->message;
        statement.define(1, 0.0);
        ASSERT_EQ(statement.execute(), 0) << number << ": " << session->message;
        ASSERT_EQ(statement.fetch(), 0) << number;
        EXPECT_THAT(statement.output(0), Optional(Value(std::strtod(number, nullptr)))) << number;
    }
}

TEST_F(StandIn, AFetchOfArraysEndsWithTheRowsThatAreLeft) {
    ASSERT_EQ(insert({1, 2, 3, 4, 5}), 0);
    OciStatement statement(*session);
    ASSERT_EQ(statement.prepare("SELECT k, v, c FROM own.t WHERE k >= :low ORDER BY 1"), 0);
    // More rows are asked for ahead than the table has; the fetches must still hand them out in
    // arrays of three.
    const uint32_t prefetch = 50;
    OCIAttrSet(statement.handle, OCI_HTYPE_STMT, const_cast<uint32_t*>(&prefetch), 0, OCI_ATTR_PREFETCH_ROWS,
               session->error);
    // The statement writes :low and the bind :LOW, as names of markers do not depend on case.
    statement.bind(":LOW", {int64_t{2}});
    // The last number here is the length of the array: three rows fit into each define.
    statement.define(1, int64_t{}, 0, 3);
    statement.define(2, std::string(), 10, 3, SQLT_STR);
    statement.define(3, std::string(), 6, 3, SQLT_AFC);
    ASSERT_EQ(statement.execute(), 0) << session->message;
    ASSERT_EQ(statement.fetch(3), 0);
    EXPECT_EQ(statement.row_count(), 3u);
    EXPECT_THAT(statement.output(0, 2), Optional(Value(int64_t{4})));
    EXPECT_THAT(statement.output(1, 0), Optional(Value("v2")));
    EXPECT_THAT(statement.output(2, 1), Optional(Value("v3    ")));  // a CHAR(4), padded to the buffer
    // Four rows match, so the second fetch finds only key 5. It reports OCI_NO_DATA and still
    // delivers that row, and a caller has to use the row count, which runs on from 3 to 4, to
    // notice it.
    EXPECT_EQ(statement.fetch(3), OCI_NO_DATA);
    EXPECT_EQ(statement.row_count(), 4u);
    EXPECT_THAT(statement.output(0, 0), Optional(Value(int64_t{5})));
    EXPECT_EQ(statement.fetch(1), 1002);  // the result is closed
    EXPECT_EQ(statement.fetch(0), 0);     // and closing it again does nothing
}

TEST_F(StandIn, ATruncatedOrNullColumnIsToldByItsCode) {
    ASSERT_EQ(run("INSERT INTO own.t (k,v,c) VALUES (1,'abcdefgh','x')"), 0);
    OciStatement statement(*session);
    statement.prepare("SELECT v, NULL FROM own.t");
    // The text has eight characters and the buffer four, so the value is cut.
    statement.define(1, std::string(), 4);
    statement.define(2, std::string(), 4);
    ASSERT_EQ(statement.execute(), 0);
    // The fetch as a whole gives 24345, and the code of each column tells why: 1406 for a value
    // that was cut, 1405 for NULL. The first four characters are delivered all the same.
    EXPECT_EQ(statement.fetch(), 24345);
    EXPECT_EQ(statement.code(0), 1406);
    EXPECT_THAT(statement.output(0), Optional(Value("abcd")));
    EXPECT_EQ(statement.code(1), 1405);
    EXPECT_EQ(statement.output(1), std::nullopt);
}

TEST_F(StandIn, ValuesKeepOraclesRules) {
    OciStatement statement(*session);
    // Each column would differ under PostgreSQL's own rules or a careless conversion: 7/2 of
    // integers is 3 there, and substr('abc', 0, 2) counts from the place before the text and gives
    // 'a'. Oracle takes start 0 as 1 and gives 'ab'. The double 0.1 must come back as its short
    // text.
    ASSERT_EQ(statement.prepare("SELECT 7/2, :d, oracle_check FROM (SELECT SUBSTR('abc', 0, 2) AS oracle_check "
                                "FROM dual) x"),
              0)
        << session->message;
    statement.bind(":d", {0.1});
    statement.define(1, std::string(), 20, 1, SQLT_STR);
    statement.define(2, std::string(), 20, 1, SQLT_STR);
    statement.define(3, std::string(), 20, 1, SQLT_STR);
    ASSERT_EQ(statement.execute(), 0) << session->message;
    ASSERT_EQ(statement.fetch(), 0);
    EXPECT_THAT(statement.output(0), Optional(Value("3.5")));
    EXPECT_THAT(statement.output(1), Optional(Value("0.1")));
    EXPECT_THAT(statement.output(2), Optional(Value("ab")));
}

TEST_F(StandIn, AMarkerComparedWithALiteralOrAMarkerIsACharAndOneThatIsNullTestsIsAText) {
    OciStatement statement(*session);
    ASSERT_EQ(
        statement.prepare(
            "SELECT 1 FROM dual WHERE :1 = 'ab' AND :4 = :1 AND :1 IN ('x', 'ab') AND :2 IS NULL AND :3 IS NOT NULL"),
        0);
    // The trailing blanks matter: "ab  " equals 'ab' only if both sides are compared as CHARs.
    // This one bind serves the three places where :1 stands.
    statement.bind(":1", {std::string("ab  ")}, SQLT_AFC);
    // An empty text is NULL in Oracle, so the test of :2 holds. :3 is bound as a number although
    // nothing but a NULL test uses it.
    statement.bind(":2", {std::string()}, SQLT_AFC);
    statement.bind(":3", {int64_t{7}});
    statement.bind(":4", {std::string("ab")}, SQLT_AFC);
    statement.define(1, int64_t{});
    ASSERT_EQ(statement.execute(), 0) << session->message;
    // A row comes only if all five conditions hold, so this one fetch checks them together.
    EXPECT_EQ(statement.fetch(), 0) << "a CHAR compares blank-padded";
}

TEST_F(StandIn, OraclesFunctionsKeepTheirEdgeRules) {
    // Some results worked out: MOD by 0 gives the dividend, and MOD(-7, 3) takes the dividend's
    // sign, -1. 90061 seconds are 1 day, 1 hour, 1 minute and 1 second, so the hour is 1 and not
    // 25. 'dee' as CHAR(5) ends in two blanks, which keep TRIM from reaching the e's behind it.
    // From 28 February to 1 March 2024 it is 2 days, as the year has a 29th. The appended 'x'
    // makes trailing blanks visible.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"SUBSTR('abc', 0, 2)", "ab"},
        {"SUBSTR('abc', -2)", "bc"},
        {"SUBSTR('abc', 5)", std::nullopt},
        {"SUBSTR('abc', 2, 0)", std::nullopt},
        {"MOD(7, 0)", "7"},
        {"MOD(-7, 3)", "-1"},
        {"'a' || NULL", "a"},
        {"CAST('ab' AS CHAR(4)) || 'x'", "ab  x"},
        {"NVL(TRIM(' ' FROM '   '), 'none')", "none"},
        {"TRIM(BOTH 'e' FROM CAST('dee' AS CHAR(5))) || 'x'", "dee  x"},
        {"TRIM(LEADING 'd' FROM CAST('dee' AS CHAR(5))) || 'x'", "ee  x"},
        {"TRIM(CAST(' dee' AS CHAR(6))) || 'x'", "deex"},
        {"NVL(RTRIM('ab  '), 'none')", "ab"},
        {"EXTRACT(HOUR FROM NUMTODSINTERVAL(90061, 'SECOND'))", "1"},
        {"EXTRACT(DAY FROM (INTERVAL '-1 01:01:01' DAY(1) TO SECOND))", "-1"},
        {"HEXTORAW('0A0b')", "0A0B"},
        {"TO_DATE('+20240228','SYYYYMMDD') + 1", "2024-02-29 00:00:00"},
        {"TO_DATE('+20240301','SYYYYMMDD') - TO_DATE('+20240228','SYYYYMMDD')", "2"},
        {"EXTRACT(DAY FROM CAST(TO_DATE('+20240301','SYYYYMMDD') AS TIMESTAMP) - TO_DATE('+20240228','SYYYYMMDD'))",
         "2"},
        {"timestamp '2024-02-28 10:30:00' - NUMTODSINTERVAL(30, 'MINUTE')", "2024-02-28 10:00:00"},
        {"TRUNC(timestamp '2024-02-28 10:30:00') + 1", "2024-02-29 00:00:00"},
        {"timestamp '2024-02-28 10:30:00' - 1", "2024-02-27 10:30:00"},
        {"TO_CHAR(CAST(TO_DATE('+20240228103000','SYYYYMMDDHH24MISS') AS TIMESTAMP),'YYYY-MM-DD HH24:MI:SS')",
         "2024-02-28 10:30:00"},
        {"CASE WHEN REGEXP_LIKE('abc','^'||'a.c'||'$') THEN 1 ELSE 0 END", "1"},
    };
    for (const auto& [expression, expected] : cases) {
        EXPECT_EQ(first_text(std::string("SELECT ") + expression + " FROM dual", 40), expected) << expression;
    }
}

TEST_F(StandIn, RownumLimitsAChangeAndAnOuterJoinKeepsItsRows) {
    ASSERT_EQ(insert({1, 2, 3, 4, 5}), 0);
    OciStatement update(*session);
    // Four rows have k above 1 and the limit lets three of them change. Which three is not fixed,
    // so only the count is checked.
    update.prepare("UPDATE own.t set v = 'x' WHERE ( k > 1 ) and rownum <= 3");
    ASSERT_EQ(update.execute(1), 0) << session->message;
    EXPECT_EQ(update.row_count(), 3u);

    ASSERT_EQ(run("CREATE TABLE own.u (k NUMBER not null, w VARCHAR2(5) not null)"), 0);
    ASSERT_EQ(run("INSERT INTO own.u (k, w) VALUES (2, 'two')"), 0);
    OciStatement join(*session);
    // Key 1 has no partner in own.u and must still come, with NULL for w; key 2 finds 'two'. The
    // fetch asks for three rows and gets two, hence OCI_NO_DATA.
    join.prepare("SELECT a.k, b.w FROM own.t a, own.u b WHERE a.k = b.k (+) AND a.k <= 2 ORDER BY 1");
    join.define(1, int64_t{}, 0, 3);
    join.define(2, std::string(), 5, 3);
    ASSERT_EQ(join.execute(), 0) << session->message;
    ASSERT_EQ(join.fetch(3), OCI_NO_DATA);
    EXPECT_EQ(join.output(1, 0), std::nullopt);
    EXPECT_THAT(join.output(1, 1), Optional(Value("two")));

    // The rows of the optional side that are there are not locked.
    OciStatement locking(*session);
    // PostgreSQL refuses FOR UPDATE on the optional side of an outer join, so this succeeds only
    // if the lock names own.t alone.
    locking.prepare("SELECT a.k FROM own.t a, own.u b WHERE a.k = b.k (+) FOR UPDATE NOWAIT");
    EXPECT_EQ(locking.execute(), 0) << session->message;
}

TEST_F(StandIn, AnEmptyTextIsNull) {
    // The empty text is tried as a literal, which the translation has to turn into NULL, and then
    // as a bound value, which has to become NULL on its way to the server. Both meet the NOT NULL
    // of v.
    EXPECT_EQ(run("INSERT INTO own.t (k,v,c) VALUES (1,'','x')"), 1400);
    OciStatement statement(*session);
    statement.prepare("INSERT INTO own.t (k,v,c) VALUES (2,:v,'x')");
    statement.bind(":v", {std::string()});
    EXPECT_EQ(statement.execute(1), 1400);
}

TEST_F(StandIn, ErrorsHaveOraclesNumbers) {
    // Two of these depend on numbers: the text for 12899 has 11 characters where v takes 10, and 3
    // + 2147483646 is 2147483649, just above the largest 32-bit integer, 2147483647.
    const std::pair<std::string, int32_t> cases[] = {
        {"SELECT k FROM own.nothing", 942},
        {"CREATE TABLE own.t (k NUMBER)", 955},
        {"INSERT INTO own.t (k,v,c) VALUES (1,'12345678901','x')", 12899},
        {"INSERT INTO own.t (k,v) VALUES (1,'x')", 1400},
        {"SELECT nothing FROM own.t", 904},
        {"SELECT k FROM own.t -- a comment", 900},
        {"SELECT 3 + 2147483646 FROM dual", 1426},
        {"MERGE INTO own.t", 900},
        {"ALTER SESSION SET NLS_SORT = GERMAN", 12705},
        {"ALTER SESSION SET OPTIMIZER_MODE = ALL_ROWS", 2248},
        {"CREATE INDEX t$idx2 ON own.t (NLSSORT(v,'NLS_SORT=GERMAN'))", 12705},
    };
    for (const auto& [sql, code] : cases) {
        // The statements share one session and one transaction, so each number also shows that the
        // error before it left the session usable.
        EXPECT_EQ(run(sql), code) << sql;
        // The number is padded to five digits: 942 reads "ORA-00942: ".
        EXPECT_THAT(session->message, testing::StartsWith(formatted("ORA-%05d: ", code))) << sql;
    }
    OciStatement statement(*session);
    statement.prepare("SELECT k FROM own.t WHERE k = :1");
    // The marker was not bound, which is found at execution and not at prepare().
    EXPECT_EQ(statement.execute(), 1008);
    OCIBind* bind = nullptr;
    int64_t key = 0;
    // The statement has :1 only, so the bind itself fails. The call is made directly to get its
    // result.
    EXPECT_EQ(session->check(OCIBindByName(statement.handle, &bind, session->error, OciSession::text(":2"), 2, &key, 8,
                                           SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT)),
              1036);
}

TEST_F(StandIn, TheSessionSettingsOfTheDriverHold) {
    for (const char* setting : {"ALTER SESSION SET NLS_SORT = BINARY", "ALTER SESSION SET NLS_COMP = LINGUISTIC",
                                "ALTER SESSION SET SQL_TRACE = FALSE", "ALTER SESSION SET QUERY_REWRITE_ENABLED = TRUE",
                                "ALTER SESSION SET \"_replace_virtual_columns\" = false"}) {
        EXPECT_EQ(run(setting), 0) << setting << session->message;
    }
    // Reads back the value set in the loop above, from the view where Oracle shows its NLS
    // settings; accepting the statement without keeping the value would not do.
    EXPECT_EQ(first_text("select upper(value) from v$nls_parameters where parameter = 'NLS_COMP'", 31), "LINGUISTIC");
}

TEST_F(StandIn, TheServersViewOfSessionsShowsTheModuleAndAction) {
    // The two attributes are set one after the other and have to appear together, joined by a
    // slash.
    for (auto [attribute, text] : {std::pair{OCI_ATTR_MODULE, "tarvmod"}, {OCI_ATTR_ACTION, "ORA-00942"}}) {
        ASSERT_EQ(session->check(OCIAttrSet(session->session, OCI_HTYPE_SESSION, const_cast<char*>(text),
                                            std::strlen(text), attribute, session->error)),
                  0)
            << session->message;
    }
    // The session looks up its own server process, so what it reads is what other users of the
    // view see as well.
    EXPECT_EQ(first_text("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()", 64),
              "tarvmod/ORA-00942");
}

TEST_F(StandIn, ALockThatIsNotFreeFailsAtOnceOrAfterItsWait) {
    ASSERT_EQ(insert({1}), 0);
    // Without this commit the second session would not see the row that it tries to lock and later
    // reads.
    ASSERT_EQ(session->commit(), 0);
    // The lock lasts until the transaction ends. It conflicts with the locks of FOR UPDATE and ROW
    // SHARE but not with a plain read.
    ASSERT_EQ(run("LOCK TABLE own.t IN EXCLUSIVE MODE NOWAIT"), 0) << session->message;
    OciSession other;
    EXPECT_EQ(run("SELECT k FROM own.t FOR UPDATE NOWAIT", &other), 54);
    // A wait with a time that runs out has a number of its own, 30006, where a lock that is not
    // waited for gives 54.
    EXPECT_EQ(run("SELECT k FROM own.t FOR UPDATE WAIT 1", &other), 30006);
    EXPECT_EQ(run("LOCK TABLE own.t IN ROW SHARE MODE NOWAIT", &other), 54);
    EXPECT_EQ(run("CREATE INDEX t$idx2 ON own.t (v)", &other), 54);  // a definition waits for no lock
    EXPECT_THAT(keys(&other), ElementsAre(1));                       // a query waits for no lock
    ASSERT_EQ(session->commit(), 0);
    // The commit freed the table, and the session that failed four times is still usable and gets
    // its lock at once.
    EXPECT_EQ(run("SELECT k FROM own.t FOR UPDATE NOWAIT", &other), 0);
}

TEST_F(StandIn, ABreakStopsTheCallThatRunsAndNoLaterOne) {
    ASSERT_EQ(insert({1}), 0);
    ASSERT_EQ(session->commit(), 0);
    // Not committed, so the row stays locked and the second session's update has to wait for it.
    ASSERT_EQ(run("UPDATE own.t SET v = 'mine' WHERE k = 1"), 0);

    OciSession other;
    EXPECT_EQ(OCIBreak(other.service, other.error), OCI_SUCCESS);  // nothing runs, and the next call is not broken
    std::atomic<bool> ended = false;
    std::thread breaker([&] {
        // The thread cannot know when the update has begun to wait, and a break that comes before
        // it has no effect. It therefore repeats the break until it is told that the call has
        // ended.
        while (!ended) {
            OCIBreak(other.service, other.error);
            std::this_thread::sleep_for(10ms);
        }
    });
    const int32_t blocked = run("UPDATE own.t SET v = 'other' WHERE k = 1", &other);
    // Set before join(), which would otherwise wait for a loop that never stops.
    ended = true;
    breaker.join();
    EXPECT_EQ(blocked, 1013);
    // A query on the same session straight after the breaks must run through, even if the last
    // break came when the update had already returned.
    EXPECT_THAT(keys(&other), ElementsAre(1));
}

TEST_F(StandIn, AReadOnlyTransactionRefusesChanges) {
    ASSERT_EQ(session->check(OCITransStart(session->service, session->error, 0, OCI_TRANS_READONLY)), 0)
        << session->message;
    // The insert is refused with 1456 and the rollback ends the read-only transaction, so the same
    // insert then succeeds.
    EXPECT_EQ(insert({1}), 1456);
    ASSERT_EQ(session->rollback(), 0);
    EXPECT_EQ(insert({1}), 0);
    // That insert has opened a transaction, and a read-only one can only begin where none is open:
    // 1453.
    EXPECT_EQ(session->check(OCITransStart(session->service, session->error, 0, OCI_TRANS_READONLY)), 1453);
}

TEST_F(StandIn, DatesKeepTheirSevenBytesFromTheFirstToTheLastDay) {
    ASSERT_EQ(run("CREATE TABLE own.d (k NUMBER not null, d DATE not null)"), 0);
    const auto date = [](std::initializer_list<int> bytes) { return std::string(bytes.begin(), bytes.end()); };
    // The bytes are century and year plus 100 each, month, day, then hour, minute and second plus
    // 1 each. 2024 gives 20 + 100 and 24 + 100, and 12:30:59 gives 13, 31, 60. Before the common
    // era both year bytes fall below 100: 4712 BC is 100 - 47 = 53 and 100 - 12 = 88.
    const std::vector<std::string> dates = {
        date({53, 88, 1, 1, 1, 1, 1}),         // 1 January 4712 BC
        date({100, 101, 1, 1, 1, 1, 1}),       // 1 January of year 1
        date({120, 124, 2, 29, 13, 31, 60}),   // 29 February 2024, 12:30:59
        date({199, 199, 12, 31, 24, 60, 60}),  // 31 December 9999, 23:59:59
    };
    for (size_t i = 0; i < dates.size(); ++i) {
        OciStatement statement(*session);
        statement.prepare("INSERT INTO own.d (k, d) VALUES (:k, :d)");
        // The index is the key, so the ordered query below returns the dates in the order of this
        // list.
        statement.bind(":k", {static_cast<int64_t>(i)});
        OCIBind* bind = nullptr;
        ASSERT_EQ(session->check(OCIBindByName(statement.handle, &bind, session->error, OciSession::text(":d"), 2,
                                               const_cast<char*>(dates[i].data()), 7, SQLT_DAT, nullptr, nullptr,
                                               nullptr, 0, nullptr, OCI_DEFAULT)),
                  0);
        ASSERT_EQ(statement.execute(1), 0) << session->message;
    }
    OciStatement statement(*session);
    statement.prepare("SELECT d FROM own.d ORDER BY k");
    statement.define(1, std::string(), 7, 4, SQLT_DAT);
    ASSERT_EQ(statement.execute(), 0);
    // Four rows fill the array of four exactly, so the fetch gives 0; OCI_NO_DATA would mean that
    // fewer came.
    ASSERT_EQ(statement.fetch(4), 0) << session->message;
    for (size_t i = 0; i < dates.size(); ++i) EXPECT_THAT(statement.output(0, i), Optional(Value(dates[i]))) << i;

    OciStatement wrong(*session);
    wrong.prepare("INSERT INTO own.d (k, d) VALUES (9, :d)");
    // The bytes are well formed, but February has no 30th. The error is expected from the
    // execution, when the bound bytes are read.
    std::string february_30 = date({120, 124, 2, 30, 1, 1, 1});
    OCIBind* bind = nullptr;
    OCIBindByName(wrong.handle, &bind, session->error, OciSession::text(":d"), 2, const_cast<char*>(february_30.data()),
                  7, SQLT_DAT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    EXPECT_EQ(wrong.execute(1), 1858);
}

/// Binds one text of `bytes`, in UTF-16 when `national`, at :t of the statement.
void bind_text(OciSession& session, OciStatement& statement, std::string& bytes, bool national) {
    // OCI keeps the address and reads the bytes at execution, so `bytes` must stay alive and in
    // place until then. The length is given without a terminator, which lets a text contain zero
    // bytes.
    OCIBind* bind = nullptr;
    ASSERT_EQ(
        session.check(OCIBindByName(statement.handle, &bind, session.error, OciSession::text(":t"), 2, bytes.data(),
                                    bytes.size(), SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT)),
        0);
    if (!national) return;
    // The bind is first made as plain bytes and then told that they are UTF-16 of the national
    // character set. Both attributes have to be set before the statement is executed.
    uint8_t form = SQLCS_NCHAR;
    uint16_t charset = OCI_UTF16ID;
    OCIAttrSet(bind, OCI_HTYPE_BIND, &form, 0, OCI_ATTR_CHARSET_FORM, session.error);
    OCIAttrSet(bind, OCI_HTYPE_BIND, &charset, 0, OCI_ATTR_CHARSET_ID, session.error);
}

TEST_F(StandIn, TextsKeepTheirCharactersInUtf8AndUtf16) {
    // The four characters take five UTF-16 units, as the one above U+FFFF needs a pair: ten bytes
    // in all.
    const std::u16string wide = u"\u00e9\u20ac\U0001F600x";
    std::string national(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    std::string narrow = "\xc3\xa9\xe2\x82\xac";
    for (auto [key, text, is_national] : {std::tuple{1, &national, true}, std::tuple{2, &narrow, false}}) {
        OciStatement insert(*session);
        insert.prepare(formatted("INSERT INTO own.t (k,v,c) VALUES (%d,:t,'x')", key));
        bind_text(*session, insert, *text, is_national);
        ASSERT_EQ(insert.execute(1), 0) << session->message;
    }
    OciStatement select(*session);
    select.prepare("SELECT v FROM own.t ORDER BY k");
    OCIDefine* define = nullptr;
    std::array<char, 2 * 20> wide_out{};
    uint16_t length = 0;
    // `length` receives the size of each fetched value in bytes. The comparisons need it because
    // the buffer has no terminator to look for and UTF-16 text contains zero bytes.
    OCIDefineByPos(select.handle, &define, session->error, 1, wide_out.data(), wide_out.size(), SQLT_CHR, nullptr,
                   &length, nullptr, OCI_DEFAULT);
    uint16_t charset = OCI_UTF16ID;
    OCIAttrSet(define, OCI_HTYPE_DEFINE, &charset, 0, OCI_ATTR_CHARSET_ID, session->error);
    ASSERT_EQ(select.execute(), 0);
    ASSERT_EQ(select.fetch(), 0) << session->message;
    EXPECT_EQ(std::string(wide_out.data(), length), national);
    ASSERT_EQ(select.fetch(), 0);
    // This row was written as UTF-8 and is read as UTF-16, low byte first: U+00E9 is E9 00 and
    // U+20AC is AC 20. The explicit 4 keeps the literal from ending at its zero byte.
    EXPECT_EQ(std::string(wide_out.data(), length), std::string("\xe9\0\xac\x20", 4));

    // A range's highest bound, of bytes 0xFF, sorts above every character.
    OciStatement range(*session);
    range.prepare("SELECT count(*) FROM own.t WHERE v < :t");
    // These bytes are not valid UTF-8, so PostgreSQL would not take them as a text. The bound must
    // still work and leave both rows below it.
    std::string highest(4, '\xff');
    bind_text(*session, range, highest, false);
    range.define(1, int64_t{});
    ASSERT_EQ(range.execute(), 0) << session->message;
    ASSERT_EQ(range.fetch(), 0);
    EXPECT_THAT(range.output(0), Optional(Value(int64_t{2})));
}

TEST_F(StandIn, AnIntervalGoesAsDaysAndSeconds) {
    OCIInterval* in = nullptr;
    OCIInterval* out = nullptr;
    OCIDescriptorAlloc(session->environment, reinterpret_cast<void**>(&in), OCI_DTYPE_INTERVAL_DS, 0, nullptr);
    OCIDescriptorAlloc(session->environment, reinterpret_cast<void**>(&out), OCI_DTYPE_INTERVAL_DS, 0, nullptr);
    // One day, one hour, one minute and one second, with no fraction.
    OCIIntervalSetDaySecond(session->environment, session->error, 1, 1, 1, 1, 0, in);
    OciStatement statement(*session);
    statement.prepare("SELECT :i + NUMTODSINTERVAL(1, 'SECOND') FROM dual");
    OCIBind* bind = nullptr;
    OCIDefine* define = nullptr;
    // An interval is passed by the address of its descriptor pointer, and the size is that of the
    // pointer.
    OCIBindByName(statement.handle, &bind, session->error, OciSession::text(":i"), 2, &in, sizeof in, SQLT_INTERVAL_DS,
                  nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    OCIDefineByPos(statement.handle, &define, session->error, 1, &out, sizeof out, SQLT_INTERVAL_DS, nullptr, nullptr,
                   nullptr, OCI_DEFAULT);
    ASSERT_EQ(statement.execute(), 0) << session->message;
    ASSERT_EQ(statement.fetch(), 0) << session->message;
    // The nanoseconds start at -1, so the 0 expected below must have been written by the call.
    int32_t days = 0, hours = 0, minutes = 0, seconds = 0, nanoseconds = -1;
    OCIIntervalGetDaySecond(session->environment, session->error, &days, &hours, &minutes, &seconds, &nanoseconds, out);
    EXPECT_EQ(std::tuple(days, hours, minutes, seconds, nanoseconds), std::tuple(1, 1, 1, 2, 0));
    OCIDescriptorFree(in, OCI_DTYPE_INTERVAL_DS);
    OCIDescriptorFree(out, OCI_DTYPE_INTERVAL_DS);
}

// Adds a table with one row whose BLOB is empty and a locator that the tests share. locate()
// points the locator at a row's value, and the LOB calls then work through it.
struct Lob : StandIn {
    void SetUp() override {
        StandIn::SetUp();
        ASSERT_EQ(run("CREATE TABLE own.b (id CHAR(22) not null, data BLOB DEFAULT EMPTY_BLOB() not null)"), 0)
            << session->message;
        // `data` is left out, so the column's default makes it an empty BLOB and not NULL.
        ASSERT_EQ(run("INSERT INTO own.b (id) VALUES ('one')"), 0) << session->message;
        OCIDescriptorAlloc(session->environment, reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB, 0, nullptr);
    }
    // Runs while the session and the environment still exist, as those go with the fixture object
    // itself.
    void TearDown() override { OCIDescriptorFree(locator, OCI_DTYPE_LOB); }

    int32_t locate(const std::string& id) {
        OciStatement statement(*session);
        statement.prepare("select data from own.b where id = :1");
        statement.bind(":1", {id});
        OCIDefine* define = nullptr;
        // The define takes the address of the member, so a fetch fills the locator allocated in
        // SetUp().
        OCIDefineByPos(statement.handle, &define, session->error, 1, &locator, sizeof locator, SQLT_BLOB, nullptr,
                       nullptr, nullptr, OCI_DEFAULT);
        // An error of the execution is returned as it is; otherwise the result is that of the
        // fetch, which is OCI_NO_DATA for an id without a row.
        if (const int32_t executed = statement.execute()) return executed;
        return statement.fetch();
    }
    uint32_t length() {
        uint32_t size = 0;
        OCILobGetLength(session->service, session->error, locator, &size);
        return size;
    }

    OCILobLocator* locator = nullptr;
};

TEST_F(Lob, AppendsAreReadAndTrimmedThroughTheirLocator) {
    ASSERT_EQ(locate("one"), 0) << session->message;
    EXPECT_EQ(length(), 0u);
    std::string piece(100'000, 'a');
    // Each byte is its offset modulo 256. As 100,000 is no multiple of 256, the pattern jumps
    // where two pieces meet, and data that is shifted or joined wrongly does not compare equal.
    for (char& c : piece) c = static_cast<char>(&c - piece.data());
    uint32_t amount = piece.size();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(session->check(OCILobWriteAppend(session->service, session->error, locator, &amount, piece.data(),
                                                   piece.size(), OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT)),
                  0)
            << session->message;
    }
    ASSERT_EQ(session->commit(), 0);
    // The row is located again after the commit, so the length comes from the stored value and not
    // from the transaction that wrote it.
    ASSERT_EQ(locate("one"), 0);
    EXPECT_EQ(length(), 300'000u);

    std::string read(400'000, '\0');
    // On the way in, `amount` is what is wanted, and on the way out what was read. Offsets count
    // from 1, so 100,001 passes over the first piece, and of the 400,000 bytes asked for 200,000
    // are left.
    amount = read.size();
    ASSERT_EQ(session->check(OCILobRead(session->service, session->error, locator, &amount, 100'001, read.data(),
                                        read.size(), nullptr, nullptr, 0, SQLCS_IMPLICIT)),
              0);
    EXPECT_EQ(amount, 200'000u);
    EXPECT_EQ(read.substr(0, amount), piece + piece);

    ASSERT_EQ(session->check(OCILobTrim(session->service, session->error, locator, 10)), 0);
    // Trimming can only shorten: the value has 10 bytes now, so 11 is refused.
    EXPECT_EQ(session->check(OCILobTrim(session->service, session->error, locator, 11)), 22926);
    ASSERT_EQ(locate("one"), 0);
    EXPECT_EQ(length(), 10u);
    // Trimmed to 0, the value is an empty BLOB, which can still be located and measured.
    ASSERT_EQ(session->check(OCILobTrim(session->service, session->error, locator, 0)), 0);
    ASSERT_EQ(locate("one"), 0);
    EXPECT_EQ(length(), 0u);
}

TEST_F(Lob, WhatTheStandInCannotDoFailsPlainly) {
    EXPECT_EQ(locate("none"), OCI_NO_DATA);
    ASSERT_EQ(locate("one"), 0);
    uint32_t amount = 1;
    char byte = 'x';
    // Only appending is offered for writing; a write at an offset, even at the first byte, gives
    // 3001, and so does copying a locator.
    EXPECT_EQ(session->check(OCILobWrite(session->service, session->error, locator, &amount, 1, &byte, 1, OCI_ONE_PIECE,
                                         nullptr, nullptr, 0, SQLCS_IMPLICIT)),
              3001);
    OCILobLocator* copy = nullptr;
    EXPECT_EQ(session->check(OCILobAssign(session->environment, session->error, locator, &copy)), 3001);
}

TEST(Connect, TheServiceNameOrTheDescriptorsSidNamesTheDatabase) {
    Environment environment;
    OciSession named("PROD");
    ASSERT_EQ(named.code, 0) << named.message;
    OciStatement made(named);
    made.prepare("CREATE TABLE own.x (k NUMBER)");
    // No commit follows, yet the second session finds the table: a definition is committed by
    // itself, as in Oracle.
    ASSERT_EQ(made.execute(1), 0) << named.message;

    // PROD as a service name and prod as a SID lead to the same database, so case does not count.
    OciSession described("(DESCRIPTION=(ADDRESS=(PROTOCOL=beq))(CONNECT_DATA=(SID=prod)))");
    ASSERT_EQ(described.code, 0) << described.message;
    OciStatement found(described);
    found.prepare("SELECT count(rowid) FROM own.x");
    EXPECT_EQ(found.execute(), 0);
    // Without a name the session goes to another database, where own.x does not exist.
    OciSession other;
    OciStatement missing(other);
    missing.prepare("SELECT count(rowid) FROM own.x");
    EXPECT_EQ(missing.execute(), 942);

    // A descriptor without a SID, a name with characters that no name has, and a SID with a blank
    // in it are each refused with 12154.
    for (const char* wrong : {"(DESCRIPTION=(ADDRESS=(PROTOCOL=beq)))", "prod; drop", "(CONNECT_DATA=(SID=a b))"}) {
        EXPECT_EQ(OciSession(wrong).code, 12154) << wrong;
    }
}

TEST(Connect, TheServerTellsItsVersion) {
    Environment environment;
    OciSession session;
    uint32_t version = 0;
    char banner[256];
    OCIServerRelease(session.server, session.error, reinterpret_cast<OraText*>(banner), sizeof banner, OCI_HTYPE_SERVER,
                     &version);
    // The major version is in the top byte of the packed number.
    EXPECT_EQ(version >> 24, 19u);
    ::setenv("TARV_OCI_SERVER_VERSION", "10.2.1", 1);
    // The same session is asked again, so the variable is read at the call and not when
    // connecting.
    OCIServerRelease(session.server, session.error, reinterpret_cast<OraText*>(banner), sizeof banner, OCI_HTYPE_SERVER,
                     &version);
    // The parts of 10.2.1 sit at bits 24, 20 and 12, which makes 0x0A201000.
    EXPECT_EQ(version, 10u << 24 | 2u << 20 | 1u << 12);
    ::unsetenv("TARV_OCI_SERVER_VERSION");
    // The minor version starts at -1, so that the 0 expected below has to be written by the call.
    int major = 0, minor = -1;
    OCIClientVersion(&major, &minor, nullptr, nullptr, nullptr);
    EXPECT_EQ(major, 19);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(vsnnum, 19u << 24);
}

TEST(Connect, APingAnswersWhileTheSessionsServerIsThere) {
    Environment environment;
    OciSession session;
    ASSERT_EQ(session.code, 0) << session.message;
    EXPECT_EQ(session.check(OCIPing(session.service, session.error, OCI_DEFAULT)), 0) << session.message;

    OciStatement own_process(session);
    own_process.prepare("SELECT pg_backend_pid()");
    own_process.define(1, int64_t{0});
    ASSERT_EQ(own_process.execute(), 0) << session.message;
    ASSERT_EQ(own_process.fetch(), 0);
    const int64_t pid = std::get<int64_t>(*own_process.output(0));
    // The session is an administrator's, whose server process only the superuser ends.
    superuser().execute(formatted("SELECT pg_terminate_backend(%lld, 10000)", static_cast<long long>(pid)));
    // The 10000 above lets the server wait up to ten seconds for the process to end, so this ping
    // meets a connection that is gone and not one about to go.
    EXPECT_EQ(session.check(OCIPing(session.service, session.error, OCI_DEFAULT)), 3113);

    OCISessionEnd(session.service, session.error, session.session, OCI_DEFAULT);
    // After the session is ended the answer changes from 3113, a lost connection, to 1012, not
    // logged on.
    EXPECT_EQ(session.check(OCIPing(session.service, session.error, OCI_DEFAULT)), 1012);
}

}  // namespace
}  // namespace tarv::test
