/*
 * Drives a DB2 call-level interface with SQL text and bound buffers, and compares the rows,
 * sqlcodes and SQLSTATEs that come back with those a DB2 program expects, while a PostgreSQL
 * server holds the data. The database tests start from a fixture that opens a session and commits
 * one small table, then add further connections, threads or forked processes to show who waits,
 * what a reader sees and what is lost. Other tests hand SQL text to the translator alone and check
 * what it learns from it, with no connection. The helpers return an sqlcode where a result would
 * stand, so one comparison covers both the rows and the failure. Tests that loop over several
 * queries put the table back between rounds, because each round counts on the same starting rows.
 */
#include <gmock/gmock.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <list>

#include "standins/call_level/buffers.h"
#include "standins/db2cli/dialect.h"
#include "standins/db2cli/session.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "support/postgres/paged_reads.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace std::string_literals;

// Begins with a blank because the tests append it directly to a finished SELECT, after its WHERE
// or ORDER BY.
constexpr const char* kLocking = " WITH RS USE AND KEEP UPDATE LOCKS";

// Gives each test an environment, an open session and the committed, empty table own.t. Tests that
// need a second party open another CliSession, which reaches the same server.
struct StandIn : testing::Test {
    void SetUp() override {
        ::setenv("TARV_LOCK_TIMEOUT", "300", 1);
        // The lock timeout is in the environment before the session is made. The tests that expect
        // -913 wait for a row held by a session that does not let go, so they need that wait to
        // end. An empty refusal means that the connection stands; otherwise the server's log is
        // printed with the failure.
        ASSERT_EQ(session.emplace().refusal, "") << environment.read("db/server.log");
        ASSERT_EQ(session->execute("CREATE TABLE own.t (k INTEGER NOT NULL,v SMALLINT NOT NULL) IN data INDEX IN idx"),
                  0);
        // This index is what turns a second row with the same k into -803. The tests of duplicates
        // rest on it, and so do the scans that go on from a key.
        ASSERT_EQ(session->execute("CREATE UNIQUE INDEX It_1 ON own.t (k) ALLOW REVERSE SCANS "), 0);
        // Committed here so that a rollback within a test undoes the test's own rows and not the
        // table.
        ASSERT_TRUE(session->commit());
    }

    /// Keys 0 to count - 1, each with its remainder by 7.
    void fill(int32_t count) {
        // The assertions that end a function early need one that returns void, which is why this
        // helper gives no code back.
        for (int32_t key = 0; key < count; ++key) ASSERT_EQ(insert(*session, key), 0);
        ASSERT_TRUE(session->commit());
    }
    // Gives 0 or the negative sqlcode and leaves the row uncommitted. Key 9, for instance, is
    // stored with v = 9 % 7 = 2, so tests can work out v from the key alone.
    static int32_t insert(CliSession& in, int32_t key) {
        return in.execute("INSERT INTO own.t (k,v) VALUES (?,?)", {key, key % 7});
    }
    // Adds one to v, so that a change that went through can be told from one that did not. The
    // values follow the markers' order: first the increment, then the key. A key that is not there
    // gives SQL_NO_DATA and not an error.
    static int32_t update(CliSession& in, int32_t key) {
        return in.execute("UPDATE own.t a SET v=v+ ? WHERE a.k=?", {1, key});
    }
    // Sorted, so that the result can be compared with a written list. As with other queries here,
    // a failure would come back as a single negative code in place of the rows.
    Values keys() { return session->query("SELECT a.k FROM own.t a ORDER BY 1"); }
    /// own.w, whose rows are about 256 bytes in a block (the key, a text of 250 and two indicators): `count` keys from
    /// 0 by `step`.
    void fill_wide(int32_t count, int32_t step) {
        // A step of 2 leaves the odd keys free, so that a test can later add a row between two
        // others. A count of 0 makes the table and leaves it empty.
        ASSERT_EQ(session->execute("CREATE TABLE own.w (k INTEGER NOT NULL,t CHAR(250) NOT NULL) IN data INDEX IN idx"),
                  0);
        ASSERT_EQ(session->execute("CREATE UNIQUE INDEX Iw_1 ON own.w (k) ALLOW REVERSE SCANS "), 0);
        // The bound is count * step and not count: 1500 keys by 2 run from 0 to 2998.
        for (int32_t key = 0; key < count * step; key += step) {
            ASSERT_EQ(session->execute("INSERT INTO own.w (k,t) VALUES (?,?)", {key, std::string(250, 'x')}), 0);
        }
        ASSERT_TRUE(session->commit());
    }

    // Declared before the session, so it is destroyed after it: the connection is gone before its
    // environment is.
    Environment environment;
    // Optional because the session can only be made in SetUp, once the lock timeout is set.
    std::optional<CliSession> session;
};

// PostgreSQL by itself refuses everything after a failed statement until the transaction ends.
// Here four failures and an update without a row stand between the inserts of 1 and 2, and both
// must still be there after the commit.
TEST_F(StandIn, ATransactionSurvivesAFailedStatement) {
    EXPECT_EQ(insert(*session, 1), 0);
    EXPECT_EQ(insert(*session, 1), -803);
    EXPECT_EQ(session->query("SELECT a.k FROM own.absent a"), Values{-204});
    // The divisor is a parameter, so the division by zero arises when the query runs and not from
    // its text.
    EXPECT_EQ(session->query("SELECT (a.k / CAST(? AS DOUBLE)) FROM own.t a", {0}), Values{-801});
    EXPECT_EQ(update(*session, 9), SQL_NO_DATA);
    EXPECT_EQ(insert(*session, 2), 0);
    EXPECT_TRUE(session->commit());
    EXPECT_EQ(insert(*session, 3), 0);
    // Takes back key 3 only, since 1 and 2 were committed before it.
    EXPECT_TRUE(session->rollback());
    EXPECT_EQ(keys(), (Values{1, 2}));

    int32_t rows[] = {5, 1, 6};
    CliStatement array(session->handle);
    // The attribute's value is the number itself, cast to a pointer; nothing is read from that
    // address.
    SQLSetStmtAttr(array.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
    SQLBindParameter(array.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, rows, 4, nullptr);
    // Of the keys 5, 1 and 6 only 1 is there already. The call reports it with -803, yet 5 and 6
    // stay, also the 6 that comes behind the duplicate.
    EXPECT_EQ(array.execute("INSERT INTO own.t (k,v) VALUES (?,0)"), -803);
    EXPECT_EQ(keys(), (Values{1, 2, 5, 6}));
}

// Reads a join in which one row divides by zero, with an uncommitted insert pending. The error
// must come at the fetch that reaches that row or earlier rows' batch, and must not take the
// insert with it.
TEST_F(StandIn, AJoinThatFailsAtAnyOfItsFetchesKeepsTheRowsBeforeAndTheTransaction) {
    // The failing key lies near the end, so that many rows can be fetched before it, while 99 more
    // lie behind it in key order.
    constexpr int32_t kRows = 3000, kFailing = 2900;
    std::vector<int32_t> keys(kRows), values(kRows);
    // These vectors hide the fixture's keys() for the rest of the test, so the final check counts
    // rows by a query of its own.
    for (int32_t i = 0; i < kRows; ++i) keys[i] = i, values[i] = i % 7;
    CliStatement array(session->handle);
    SQLSetStmtAttr(array.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
    SQLBindParameter(array.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, keys.data(), 4, nullptr);
    // The application's buffer holds four-byte integers though the column is a SMALLINT: the C
    // type describes the array and the SQL type the column.
    SQLBindParameter(array.handle, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_SMALLINT, 2, 0, values.data(), 4, nullptr);
    ASSERT_EQ(array.execute("INSERT INTO own.t (k,v) VALUES (?,?)"), 0);
    ASSERT_TRUE(session->commit());
    // This row, with key 3000, stays uncommitted until after the failed read. It is also left out
    // of the join by a.k < 3000.
    ASSERT_EQ(insert(*session, kRows), 0) << "a change that the failed read must not undo";

    // A join of many rows is read at the server in batches, so the row that fails may come at any fetch.
    CliStatement join(session->handle);
    // The execution may itself meet the failing row, so its code is kept and the loop below runs
    // only if it was 0.
    int32_t code = join.execute(
        "SELECT 100000 / (a.k - " + std::to_string(kFailing) + ") FROM own.t a, own.t b WHERE a.k = b.k AND a.k < ?",
        {kRows});
    int32_t rows = 0;
    // The step also runs after the fetch that fails, so rows counts that fetch as well. In key
    // order the failure would come at fetch 2901, and a failure at the execution leaves 0.
    for (Value value = 0; code == 0; ++rows) {
        code = join.fetch(value);
        if (code == 0) {
            // No whole row can give 0 here: the divisor is at most 2900 in size, and 100000 / 2900
            // is already 34. A 0 would therefore be the starting value that a fetch left in place.
            EXPECT_NE(std::get<int32_t>(value), 0) << "each row before the failing one is whole";
        }
    }
    EXPECT_EQ(code, -801) << rows << " rows";
    EXPECT_LT(rows, kRows);
    EXPECT_TRUE(session->commit());
    // The 3000 committed rows and the one inserted before the failed read.
    EXPECT_EQ(session->query("SELECT COUNT(*) FROM own.t a"), Values{kRows + 1});
}

TEST_F(StandIn, AnArrayInsertKeepsEveryRowAcrossTheStatementsThatCarryIt) {
    // Two markers a row: 32,767 rows fit in one statement, so that these go as two.
    constexpr int32_t kRows = 40'000;
    // The keys go in descending, from 39,999 to 0, with v taken from the index and not from the
    // key. A row whose two values came from different places of the arrays would therefore show.
    std::vector<int32_t> keys(kRows), values(kRows);
    for (int32_t i = 0; i < kRows; ++i) keys[i] = kRows - 1 - i, values[i] = i % 5;
    CliStatement array(session->handle);
    SQLSetStmtAttr(array.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
    SQLBindParameter(array.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, keys.data(), 4, nullptr);
    SQLBindParameter(array.handle, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_SMALLINT, 2, 0, values.data(), 4, nullptr);
    // Two markers for each of 40,000 rows make 80,000, more than the 65,535 that one PostgreSQL
    // statement can carry.
    EXPECT_EQ(array.execute("INSERT INTO own.t (k,v) VALUES (?,?)"), 0);
    EXPECT_EQ(session->query("SELECT COUNT(*) FROM own.t a"), Values{kRows});
    // Key 39,998 stands at index 1, so its v is 1 % 5 = 1.
    EXPECT_EQ(session->query("SELECT a.v FROM own.t a WHERE a.k=?", {kRows - 2}), Values{1});

    // The key 0 is there already: the other rows still go in, each with its own values.
    for (int32_t& key : keys) key += kRows - 1;
    // The arrays are still bound, so the changed keys are read at this execution without binding
    // again. They now run from 79,998 down to 39,999, and 39,999, the last one, is the only key
    // already in the table.
    EXPECT_EQ(array.execute("INSERT INTO own.t (k,v) VALUES (?,?)"), -803);
    // 40,000 rows from before and 39,999 new ones.
    EXPECT_EQ(session->query("SELECT COUNT(*) FROM own.t a"), Values{2 * kRows - 1});
    // Key 79,997 stands at index 1 of the shifted array, so v is again 1. The rows kept their own
    // values although one of the statement's rows was refused.
    EXPECT_EQ(session->query("SELECT a.v FROM own.t a WHERE a.k=?", {2 * kRows - 3}), Values{1});

    // A literal that reads like a marker stays a literal.
    fill_wide(0, 1);
    CliStatement wide(session->handle);
    SQLSetStmtAttr(wide.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
    SQLBindParameter(wide.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, keys.data(), 4, nullptr);
    // At the server a marker is written as $1, so the text 'a$1' would be damaged by a rewriting
    // that looked for markers inside literals. The first three of the shifted keys are used, which
    // differ from each other.
    EXPECT_EQ(wide.execute("INSERT INTO own.w (k,t) VALUES (?,'a$1')"), 0);
    // The last argument sets the kind and size of the buffer that each value is fetched into, here
    // 250 bytes.
    const Values texts = session->query("SELECT a.t FROM own.w a", {}, std::string(250, '.'));
    // CHAR(250) comes back filled up with blanks: three characters and 247 blanks.
    EXPECT_EQ(texts, Values(3, std::string("a$1") + std::string(247, ' ')));
}

// Mixes new keys with three duplicates, then checks the code, the diagnostic record, the two row
// counts and the stored rows. The last part puts a duplicate and a NULL in one array to show that
// only the duplicate is passed over.
TEST_F(StandIn, ADuplicateInAnArrayInsertKeepsOnlyItselfOut) {
    fill(3);
    // Keys there already, and a key twice in the array, whose first row goes in.
    int32_t keys[] = {10, 1, 11, 11, 12, 2, 13};
    // The refused rows carry values unlike those stored. If 1 or 2 were overwritten, or the second
    // 11 won over the first, the sums read back below would differ.
    int32_t values[] = {4, 9, 5, 6, 0, 9, 3};
    CliStatement array(session->handle);
    // Filled by the execution through the pointer set below, so it must live as long as the
    // statement is run.
    SQLUINTEGER processed = 0;
    SQLSetStmtAttr(array.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(std::size(keys)), 0);
    SQLSetStmtAttr(array.handle, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(array.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, keys, 4, nullptr);
    SQLBindParameter(array.handle, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_SMALLINT, 2, 0, values, 4, nullptr);
    EXPECT_EQ(array.execute("INSERT INTO own.t (k,v) VALUES (?,?)"), -803);
    // An SQLSTATE has five characters; the sixth byte is for the terminator.
    char state[6] = {};
    SQLINTEGER sqlcode = 0;
    char message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, array.handle, 1, state, &sqlcode, message, sizeof message, nullptr),
              SQL_SUCCESS);
    // 23505 is the SQLSTATE for a unique key that is there already.
    EXPECT_EQ(std::string(state), "23505");
    EXPECT_THAT(message, testing::HasSubstr("duplicate key"));
    SQLINTEGER inserted = 0;
    EXPECT_EQ(SQLRowCount(array.handle, &inserted), SQL_SUCCESS);
    // Only 10, the first 11, 12 and 13 went in. This count leaves out refused rows, whereas the
    // number processed below takes in all seven.
    EXPECT_EQ(inserted, 4);
    EXPECT_EQ(processed, std::size(keys));
    // One number holds both columns: 115 is key 11 with v 5, the first of its two rows, and 11 is
    // key 1 with its old v 1.
    EXPECT_EQ(session->query("SELECT a.k * 10 + a.v FROM own.t a ORDER BY 1"), (Values{0, 11, 22, 104, 115, 120, 133}));

    // Where nothing is left out, nothing is reported.
    for (int32_t& key : keys) key += 100;
    // The shift by 100 leaves the key 111 twice in the array, so one of the two becomes 200. Now
    // all seven keys are new and different.
    keys[3] = 200;
    EXPECT_EQ(array.execute("INSERT INTO own.t (k,v) VALUES (?,?)"), 0);
    EXPECT_EQ(SQLRowCount(array.handle, &inserted), SQL_SUCCESS);
    EXPECT_EQ(inserted, 7);
    // A row that fails otherwise, behind a duplicate, stops the rows behind it, and those before it stay.
    int32_t more_keys[] = {1, 301, 302, 303};
    // Belongs to the second column only. Its third entry makes v NULL for key 302, which NOT NULL
    // forbids.
    SQLINTEGER indicators[] = {4, 4, SQL_NULL_DATA, 4};
    CliStatement failing(session->handle);
    SQLSetStmtAttr(failing.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(std::size(more_keys)), 0);
    SQLBindParameter(failing.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, more_keys, 4, nullptr);
    SQLBindParameter(failing.handle, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_SMALLINT, 2, 0, values, 4, indicators);
    // Two rows fail, and the call's code is that of the first, the duplicate key 1. The NULL is
    // told in the second diagnostic record, read next.
    EXPECT_EQ(failing.execute("INSERT INTO own.t (k,v) VALUES (?,?)"), -803);
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, failing.handle, 2, state, &sqlcode, message, sizeof message, nullptr),
              SQL_SUCCESS);
    // 23502 is the SQLSTATE for a NULL in a column that does not allow one.
    EXPECT_EQ(std::string(state), "23502");
    // 301 came before the failing row and stays; 303 came behind it and was not inserted, though
    // nothing is wrong with it.
    EXPECT_EQ(session->query("SELECT a.k FROM own.t a WHERE a.k > 300"), Values{301});
}

// One session holds row 0 through a locking read, the other row 1 through an update. What follows
// shows that a plain read passes a lock, that a second writer does not, and that a wait which
// fails leaves the earlier changes in place.
TEST_F(StandIn, OnlyWritersOfOneRowWait) {
    fill(3);
    CliSession other;
    EXPECT_EQ(session->query("SELECT a.k FROM own.t a WHERE a.k=?"s + kLocking, {0}), Values{0});
    EXPECT_EQ(update(other, 1), 0);
    // Waits for the lock on row 0 and gives up with -913. The update of row 1 just before it must
    // survive this, as the v read at the end shows.
    EXPECT_EQ(update(other, 0), -913);
    EXPECT_EQ(other.query("SELECT a.k FROM own.t a WHERE a.k=?", {0}), Values{0});

    // The two sessions now wait for each other: this thread for row 0 and the main one for row 1.
    // Meanwhile each session is used by one thread only, and get() comes before the commit that
    // uses the other session again.
    auto crossing = std::async(std::launch::async, [&] { return update(other, 0); });
    EXPECT_EQ(update(*session, 1), -913);
    EXPECT_EQ(crossing.get(), -913);
    // Both commits are needed before the read and the cursor below: they free the two rows and
    // make the update of row 1 visible.
    EXPECT_TRUE(other.commit() && session->commit());
    // Row 1 began with v = 1 and was raised once by the other session; the main session's own
    // attempt failed.
    EXPECT_EQ(session->query("SELECT a.v FROM own.t a WHERE a.k=1"), Values{2});

    // A locking cursor locks what it has fetched and no more, and only the side of an outer join that is there.
    CliStatement cursor(session->handle);
    Value key;
    ASSERT_EQ(
        cursor.execute("SELECT a.k FROM ( own.t AS a LEFT  JOIN  own.t AS b ON b.k = a.v) ORDER BY 1"s + kLocking), 0);
    ASSERT_EQ(cursor.fetch(key), 0);
    EXPECT_EQ(update(other, 2), 0);
    EXPECT_EQ(update(other, 0), -913);
}

// An unordered read that locks is compared with the same read that is ordered and does not lock. A
// row given twice or left out would make the sorted lists differ, and a count of 0 covers the read
// that finds nothing.
TEST_F(StandIn, ALockingReadWithoutAnOrderGivesAndLocksEachRowOnce) {
    fill(4);
    CliSession other;
    // The session does not commit between rounds, so its locks add up. Each round therefore tries
    // the highest key it has read, 0, then 1, then 3, which no earlier round had locked.
    for (const int32_t count : {0, 1, 2, 4}) {
        Values locked = session->query("SELECT a.k FROM own.t a WHERE a.k<?"s.append(kLocking), {count});
        std::ranges::sort(locked);
        EXPECT_EQ(locked, session->query("SELECT a.k FROM own.t a WHERE a.k<? ORDER BY 1", {count}));
        if (count > 0) {
            EXPECT_EQ(update(other, count - 1), -913);
        }
    }
}

// Conditions with OR and NOT are read without an order and with two orders, and the set of rows
// must stay the same. Only the set is compared, so both sides are sorted.
TEST_F(StandIn, AnOrderDoesNotChangeWhichRowsAlternativesChoose) {
    fill(50);
    for (const char* condition :
         {"((a.k > ? AND a.v = CAST(? AS INTEGER) ) OR a.v > CAST(? AS INTEGER) )", "a.k < ? AND a.v = ? OR a.v < ?",
          "a.k = ? OR a.v = ? OR a.v > ?", "a.k > ? AND NOT(a.v = ? OR a.v > ?)",
          "(a.k > ? AND a.v = ?) OR (a.v > ? - 4)", "(a.k > ?) AND (a.v = ?) OR NOT a.v > ?"}) {
        const std::string sql = "SELECT a.k,a.v FROM own.t a WHERE "s.append(condition);
        // The values 20, 3 and 5 serve all six conditions. In the first, the keys above 20 with
        // remainder 3 are 24, 31, 38 and 45, and those with a remainder above 5 are 6, 13, 20, 27,
        // 34, 41 and 48.
        Values expected = session->query(sql, {20, 3, 5});
        std::ranges::sort(expected);
        // Two empty results would agree as well, so a condition that chose nothing would prove
        // nothing.
        EXPECT_FALSE(expected.empty());
        for (const char* order : {" ORDER BY 2,1", " ORDER BY 2 DESC,1 DESC"}) {
            Values found = session->query(sql + order, {20, 3, 5});
            std::ranges::sort(found);
            EXPECT_EQ(found, expected) << condition << order;
        }
    }
}

// Keeps a cursor open while its own connection changes a row and then commits or rolls back, for
// reads with and without an order, groups or duplicates removed. The result must have every key
// once.
TEST_F(StandIn, LargeResultsComeWholeAcrossCommitsAndRollbacks) {
    constexpr int32_t kRows = 3000;
    fill(kRows);
    for (const char* sql : {"SELECT a.k FROM own.t a", "SELECT a.k FROM own.t a ORDER BY 1 DESC",
                            "SELECT a.k,a.v FROM own.t a ORDER BY 2",
                            "SELECT a.k,a.v FROM own.t a ORDER BY 2 DESC,1 OPTIMIZE FOR 5 ROWS ",
                            "SELECT a.k,COUNT(*) FROM own.t a GROUP BY a.k", "SELECT DISTINCT a.k FROM own.t a"}) {
        // Both ends of a transaction are tried, since either one could close a read that is still
        // going on at the server.
        for (const bool commits : {true, false}) {
            CliStatement cursor(session->handle);
            ASSERT_EQ(cursor.execute(sql), 0);
            Values seen;
            for (Value key; cursor.fetch(key) == 0; seen.push_back(key)) {
                // True for all but 1, 501, 1001 and so on up to 2501 earlier rows, so six
                // transactions end within the read. The continue does not lose a row, because
                // push_back stands in the loop's step and still runs.
                if (seen.size() % 500 != 1) continue;
                // Sets v to itself: the row's contents stay the same for the later rounds, yet
                // there is a change to commit or roll back.
                ASSERT_EQ(session->execute("UPDATE own.t a SET v=v WHERE a.k=0"), 0);
                ASSERT_TRUE(commits ? session->commit() : session->rollback());
            }
            std::ranges::sort(seen);
            // Compared inside EXPECT_TRUE, so that a failure prints the query and the number of
            // rows and not thousands of values.
            EXPECT_TRUE(seen == keys()) << sql << ' ' << commits << ' ' << seen.size();
        }
    }
    EXPECT_EQ(keys().size(), size_t{kRows});
    // The limit must be applied after the descending sort, which gives 2999 and 2998.
    EXPECT_EQ(session->query("SELECT a.k FROM own.t a ORDER BY 1 DESC FETCH FIRST 2 ROWS ONLY "),
              (Values{kRows - 1, kRows - 2}));

    // None of these finished reads is in the way of another connection.
    session->query("SELECT a.k FROM own.t a");
    // Changing a table needs a lock that conflicts with any transaction still reading it. The
    // first session has read own.t without committing since, so 0 here means that its finished
    // reads left no such lock.
    EXPECT_EQ(CliSession().execute("alter table own.t ADD COLUMN w INTEGER NOT NULL DEFAULT -1"), 0);
}

/// A scan as the driver runs it: one statement, run again behind the last row of each set of three.
class SetsOfThree {
public:
    // Binds the addresses of after_ and length_, so the object must stay where it is while the
    // statement is in use, and the statement must outlive it. before_all has to lie outside the
    // keys on the side where the scan starts: -1 for ascending keys, more than the highest for
    // descending ones.
    SetsOfThree(CliStatement& statement, const char* sql, int32_t before_all = -1)
        : statement_(statement), after_(before_all) {
        SQLPrepare(statement.handle, sql, SQL_NTS);
        SQLBindParameter(statement.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, 0, 0, 0, &after_, 4, &length_);
    }

    /// The next set, empty at the end.
    Values next_set() {
        // Runs the statement with the last key given so far, takes up to three rows and closes the
        // result with the others unread. An execution that fails gives {-1}, which no expected set
        // equals.
        Values set;
        Value key = 0;
        if (statement_.code(SQLExecute(statement_.handle)) != 0) return {-1};
        while (set.size() < 3 && statement_.fetch(key) == 0) set.push_back(key);
        // Closes the result but keeps the statement prepared and its parameter bound, so that the
        // next call needs only to execute it.
        SQLFreeStmt(statement_.handle, SQL_CLOSE);
        // The next execution reads after_ through the bound address. At the end of the scan it
        // stays as it is, and the key must be the first column, since that is the value collected.
        if (!set.empty()) after_ = std::get<int32_t>(set.back());
        return set;
    }

private:
    CliStatement& statement_;
    // The key that the next set begins behind; read by the driver at each execution.
    int32_t after_;
    SQLINTEGER length_ = 4;
};

// A scan by key is a series of separate executions, so each set must show what has been committed
// by then, though the same statement goes on. The checks follow an insert before and after its
// commit, a delete, and the session's own uncommitted row.
TEST_F(StandIn, AScanInSetsSeesWhatIsCommittedBetweenThem) {
    // Even keys from 0 to 398, 200 in all; the odd ones are left for the inserts below.
    for (int32_t key = 0; key < 400; key += 2) ASSERT_EQ(insert(*session, key), 0);
    ASSERT_TRUE(session->commit());
    // The second text asks for the same rows with a further column, parentheses and a blank at the
    // end, and must behave alike.
    for (const char* sql : {"SELECT a.k FROM own.t a WHERE a.k > CAST(? AS INTEGER) ORDER BY 1",
                            "SELECT a.k,a.v FROM own.t a WHERE (a.k > CAST(? AS INTEGER) ) ORDER BY 1 "}) {
        CliStatement statement(session->handle);
        SetsOfThree scan(statement, sql);
        EXPECT_EQ(scan.next_set(), (Values{0, 2, 4}));
        EXPECT_EQ(scan.next_set(), (Values{6, 8, 10}));
        CliSession other;
        ASSERT_EQ(insert(other, 13), 0);
        EXPECT_EQ(scan.next_set(), (Values{12, 14, 16})) << "not yet committed";
        ASSERT_TRUE(other.commit());
        ASSERT_EQ(other.execute("DELETE FROM own.t a WHERE a.k=20"), 0);
        ASSERT_TRUE(other.commit());
        // Key 13 is committed by now, but the scan stands at 16 and does not go back for it. Key
        // 20 is deleted ahead of it and is missing.
        EXPECT_EQ(scan.next_set(), (Values{18, 22, 24}));
        ASSERT_EQ(insert(*session, 25), 0);
        EXPECT_EQ(scan.next_set(), (Values{25, 26, 28})) << "its own change";
        // Takes 25 away again after the scan has passed it, so that the next query starts without
        // it.
        ASSERT_TRUE(session->rollback());
        Values rest, set;
        while (!(set = scan.next_set()).empty()) rest.insert(rest.end(), set.begin(), set.end());
        // Of the 200 even keys, the 15 from 0 to 28 lie behind the scan; 30 to 398 are left.
        EXPECT_EQ(rest.size(), size_t{200 - 15}) << sql;
        // Undoes this round for the next query: 13 goes and 20 comes back.
        ASSERT_EQ(other.execute("DELETE FROM own.t a WHERE a.k=13"), 0);
        ASSERT_EQ(insert(other, 20), 0);
        ASSERT_TRUE(other.commit());
    }
}

/// Runs `work` in a process of its own, with connections of its own, and tells whether it succeeded.
bool in_another_process(const std::function<bool()>& work) {
    // The child inherits the parent's open connections but must not use them, as both processes
    // would then talk over one socket. So the work opens a CliSession itself.
    const pid_t child = ::fork();
    // _exit ends the child without running destructors of the parent's objects or exit handlers,
    // so the sessions copied by the fork are not closed from here.
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    // False also when the fork failed, the wait failed or the child died of a signal, and not only
    // when the work returned false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The opposite case to a scan in sets: one open cursor has to give the table as it was when
// opened, though another process deletes half of it and commits. The cursor's own connection runs
// other queries in between, which must not disturb it.
TEST_F(StandIn, ACursorGivesTheRowsOfItsStartWhileOthersCommitAndItsOwnConnectionWorks) {
    constexpr int32_t kRows = 6000;
    fill(kRows);
    // An ordered read that does not begin at a key is one statement at the server, as an unordered one is.
    for (const char* sql :
         {"SELECT a.k FROM own.t a", "SELECT a.k,COUNT(*) FROM own.t a GROUP BY a.k",
          "SELECT a.k FROM own.t a ORDER BY 1", "SELECT a.k FROM own.t a WHERE a.k < 9000 ORDER BY 1 DESC"}) {
        CliStatement cursor(session->handle);
        ASSERT_EQ(cursor.execute(sql), 0);
        Values seen;
        for (Value key; cursor.fetch(key) == 0; seen.push_back(key)) {
            // Happens once for each cursor, with 1500 of the 6000 rows collected.
            if (seen.size() == 1500) {
                // Past the cursor's first fetch, with the next on its way: another process deletes and adds rows.
                ASSERT_TRUE(in_another_process([] {
                    CliSession other;
                    return other.execute("DELETE FROM own.t a WHERE a.k >= 3000") == 0 && insert(other, kRows) == 0 &&
                           other.commit();
                }));
            }
            // Statements of the cursor's own connection get their own answers in between.
            if (seen.size() % 1000 == 999) {
                // Comes at 999, 1999 and so on, both before and after the other process has made
                // its change.
                EXPECT_EQ(session->query("SELECT a.k FROM own.t a WHERE a.k=1"), (Values{1}));
            }
        }
        std::ranges::sort(seen);
        Values all;
        for (int32_t key = 0; key < kRows; ++key) all.push_back(key);
        // The keys 3000 to 5999 are deleted by now and 6000 is new, yet the result is exactly 0 to
        // 5999. The condition a.k < 9000 would let 6000 through, so it is not the condition that
        // keeps it out.
        EXPECT_TRUE(seen == all) << sql << ' ' << seen.size();

        // Ends this session's transaction before the table is put back, so that the delete below
        // works on what the other process committed.
        ASSERT_TRUE(session->commit());
        // Also removes key 6000, which the other process added. The loop then gives back 3000 to
        // 5999, so that the next query starts from the same 6000 rows.
        ASSERT_EQ(session->execute("DELETE FROM own.t a WHERE a.k >= 3000"), 0);
        for (int32_t key = 3000; key < kRows; ++key) ASSERT_EQ(insert(*session, key), 0);
        ASSERT_TRUE(session->commit());
    }
}

// A statement prepared once keeps its query's name at the server from one run to the next, which must not outlive
// the server's statements.
TEST_F(StandIn, AStatementPreparedOnceIsAnsweredAfterTheServerHasDroppedItsStatements) {
    fill(3);
    CliStatement statement(session->handle);
    // Lies below every key, so each run asks for the whole table.
    int32_t after = -1;
    SQLINTEGER length = 4;
    SQLPrepare(statement.handle, "SELECT a.k FROM own.t a WHERE a.k > CAST(? AS INTEGER) ORDER BY 1", SQL_NTS);
    SQLBindParameter(statement.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, 0, 0, 0, &after, 4, &length);
    // Executes and closes without preparing again; the statement prepared above is the one under
    // test in all three runs. A failed execution gives {-1}.
    const auto run = [&] {
        if (statement.code(SQLExecute(statement.handle)) != 0) return Values{-1};
        Values rows = statement.fetch_all();
        SQLFreeStmt(statement.handle, SQL_CLOSE);
        return rows;
    };
    EXPECT_EQ(run(), (Values{0, 1, 2}));
    // So many other texts that the connection drops all it has prepared.
    for (int32_t key = 0; key <= 1000; ++key) {
        // The constant is part of the text, so these are 1001 different queries. Their keys are
        // multiples of 3, of which only 0 is in the table.
        ASSERT_EQ(session->query("SELECT a.k FROM own.t a WHERE a.k = " + std::to_string(3 * key)).size(),
                  key == 0 ? 1 : 0);
    }
    EXPECT_EQ(run(), (Values{0, 1, 2}));
    // A table made anew, with other types, leaves the old plans behind.
    ASSERT_EQ(session->execute("DROP TABLE own.t"), 0);
    // The key is now a DOUBLE, so what was worked out for the old table no longer fits. The
    // statement must still run and give 5 as an integer.
    ASSERT_EQ(session->execute("CREATE TABLE own.t (k DOUBLE NOT NULL,v SMALLINT NOT NULL)"), 0);
    ASSERT_EQ(insert(*session, 5), 0);
    EXPECT_EQ(run(), (Values{5}));
}

// Both the statement and the buffer are set up once, and only the table changes beneath them. A
// DOUBLE read as if it were still an INTEGER, or the other way round, would not give 2.
TEST_F(StandIn, AColumnBoundOnceIsReadInItsOwnTypeAfterTheTableIsMadeAnewWithAnother) {
    fill(3);
    // A keyed read and a paged one; each makes the key's column of the other type.
    const std::pair<const char*, std::string> cases[] = {
        {"SELECT a.k FROM own.t a WHERE a.k = CAST(? AS INTEGER)", "DOUBLE"},
        {"SELECT a.k FROM own.t a WHERE a.k >= CAST(? AS INTEGER) ORDER BY 1", "INTEGER"}};
    // The order of the cases matters: the first finds k as INTEGER and leaves it DOUBLE, and the
    // second finds that DOUBLE and makes it INTEGER again.
    for (const auto& [sql, type] : cases) {
        SCOPED_TRACE(sql);
        CliStatement statement(session->handle);
        int32_t key = 2, value = -1;
        SQLINTEGER key_length = 4, value_length = 0;
        SQLPrepare(statement.handle, sql, SQL_NTS);
        SQLBindParameter(statement.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, 0, 0, 0, &key, 4, &key_length);
        SQLBindCol(statement.handle, 1, SQL_C_LONG, &value, 4, &value_length);
        // Sets value to -1 first, so that a fetch that wrote nothing cannot pass with the value of
        // the run before. On failure the code is returned in its place, and the result is closed
        // either way.
        const auto read = [&] {
            value = -1;
            int32_t code = statement.code(SQLExecute(statement.handle));
            if (code == 0) code = statement.code(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0));
            SQLFreeStmt(statement.handle, SQL_CLOSE);
            return code == 0 ? value : code;
        };
        EXPECT_EQ(read(), 2);
        // A second run on the unchanged table comes before the change, so that anything kept from
        // the first run is in use by then.
        EXPECT_EQ(read(), 2);
        ASSERT_EQ(session->execute("DROP TABLE own.t"), 0);
        ASSERT_EQ(session->execute("CREATE TABLE own.t (k " + type + " NOT NULL,v SMALLINT NOT NULL)"), 0);
        // The new table has this one row. The equality finds it, and so does the condition >= 2.
        ASSERT_EQ(insert(*session, 2), 0);
        ASSERT_TRUE(session->commit());
        EXPECT_EQ(read(), 2);
    }
}

// Scans in sets of three through wide rows, in both directions. After 300 rows another process
// deletes one key, adds one and moves one, all far enough ahead that no row read in advance can
// hide the change.
TEST_F(StandIn, AScanSeesWhatAnotherProcessCommitsWithinOneBlockOfRows) {
    // 127 rows fill a block.
    constexpr int32_t kRows = 1500, kBlock = 32767 / 256;
    const std::string text(250, 'x');
    fill_wide(kRows, 2);

    for (const char* sql : {"SELECT a.k,a.t FROM own.w a WHERE a.k > CAST(? AS INTEGER) ORDER BY 1",
                            "SELECT a.k,a.t FROM own.w a WHERE a.k < CAST(? AS INTEGER) ORDER BY 1 DESC"}) {
        const bool ascending = std::string_view(sql).ends_with("1");
        CliStatement statement(session->handle);
        // The start lies outside the keys on either side: -1 below 0, and 3000 above 2998.
        SetsOfThree scan(statement, sql, ascending ? -1 : 2 * kRows);
        Values seen;
        for (Values set; seen.size() < 300 && !(set = scan.next_set()).empty();) {
            seen.insert(seen.end(), set.begin(), set.end());
        }
        // Keys beyond one block of rows: one that is deleted, one new between two, one changed on the way.
        const int32_t last = std::get<int32_t>(seen.back()), step = ascending ? 2 : -2;
        // Ascending, the 300 rows end at key 598, so gone is 598 + 2 * 128 = 854, added is 865, an
        // odd key between two even ones, and moved is 872. Descending, they end at 2400, which
        // gives 2144, 2133 and 2126.
        const int32_t gone = last + step * (kBlock + 1), added = gone + step * 5 + step / 2, moved = gone + step * 9;
        // Runs in another process, so this process cannot know of the change except through the
        // server.
        ASSERT_TRUE(in_another_process([&] {
            CliSession other;
            return other.execute("DELETE FROM own.w a WHERE a.k=?", {gone}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {added, text}) == 0 &&
                   other.execute("UPDATE own.w a SET k=? WHERE a.k=?", {-1 - moved, moved}) == 0 && other.commit();
        }));
        Values rest;
        for (Values set; !(set = scan.next_set()).empty();) rest.insert(rest.end(), set.begin(), set.end());
        EXPECT_THAT(rest, testing::Not(testing::Contains(Value{gone}))) << sql;
        EXPECT_THAT(rest, testing::Not(testing::Contains(Value{moved}))) << sql;
        EXPECT_THAT(rest, testing::Contains(Value{added})) << sql;
        // One key is gone, one is added and one has moved to -1 - moved, below all others.
        // Ascending, the scan has passed that place and sees 1499 rows; descending, it meets the
        // moved row at the very end and sees 1500.
        EXPECT_EQ(seen.size() + rest.size(), size_t{kRows} - 1 + (ascending ? 0 : 1)) << sql;

        // Reverses the three changes, so that the descending scan starts from the same keys as the
        // ascending one did.
        ASSERT_TRUE(in_another_process([&] {
            CliSession other;
            return other.execute("DELETE FROM own.w a WHERE a.k=?", {added}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {gone, text}) == 0 &&
                   other.execute("UPDATE own.w a SET k=? WHERE a.k=?", {moved, -1 - moved}) == 0 && other.commit();
        }));
    }
}

// A join with one open cursor, fetched row by row. Rows that are already in the block at hand are
// given as they were read, while rows beyond that block are read later and show what was committed
// in the meantime.
TEST_F(StandIn, AJoinFetchedRowByRowSeesWhatAnotherProcessCommitsBeyondTheBlockItHolds) {
    // The fetches stop inside the third block.
    constexpr int32_t kRows = 1500, kBlock = 32767 / 256, kFetched = 200;
    const std::string text(250, 'x');
    fill_wide(kRows, 2);

    for (const char* sql :
         {"SELECT a.k,b.t FROM own.w a INNER JOIN own.w b ON b.k = a.k WHERE a.k >= CAST(? AS INTEGER) ORDER BY 1",
          "SELECT a.k,a.t FROM own.w a INNER JOIN own.w b ON b.k = a.k WHERE a.k <= CAST(? AS INTEGER) "
          "ORDER BY 1 DESC"}) {
        const bool ascending = std::string_view(sql).ends_with("1");
        CliStatement cursor(session->handle);
        // The start value takes in every key: -1 with >=, and 3000 with <=.
        ASSERT_EQ(cursor.execute(sql, {ascending ? -1 : 2 * kRows}), 0);
        Values seen;
        Value key = 0;
        while (seen.size() < kFetched && cursor.fetch(key) == 0) seen.push_back(key);
        // The row behind the last one fetched is in the block at hand; the others lie beyond it.
        const int32_t step = ascending ? 2 : -2, held = std::get<int32_t>(seen.back()) + step;
        // Ascending, 200 rows end at 398: held is 400, gone is 400 + 2 * 127 = 654 and added is
        // 665. Descending, they end at 2600, which gives 2598, 2344 and 2333.
        const int32_t gone = held + step * kBlock, added = gone + step * 5 + step / 2;
        ASSERT_TRUE(in_another_process([&] {
            CliSession other;
            return other.execute("DELETE FROM own.w a WHERE a.k=? OR a.k=?", {held, gone}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {added, text}) == 0 && other.commit();
        }));
        const Values rest = cursor.fetch_all();
        // This row is deleted at the server and still comes, from the block that was read before
        // the delete.
        EXPECT_THAT(rest, testing::Contains(Value{held})) << sql;
        EXPECT_THAT(rest, testing::Not(testing::Contains(Value{gone}))) << sql;
        EXPECT_THAT(rest, testing::Contains(Value{added})) << sql;
        // The total is unchanged: gone is missing, added takes its place, and held is still
        // counted.
        EXPECT_EQ(seen.size() + rest.size(), size_t{kRows}) << sql;

        // Closed before the rows are put back, so that the next query opens its cursor on a
        // restored table.
        SQLFreeStmt(cursor.handle, SQL_CLOSE);
        ASSERT_TRUE(in_another_process([&] {
            CliSession other;
            return other.execute("DELETE FROM own.w a WHERE a.k=?", {added}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {held, text}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {gone, text}) == 0 && other.commit();
        }));
    }
}

// Uses the same kind of change as the join above it, with the contrary outcome. The deleted row
// lies beyond the rows at hand and must still come, and the new one must not.
TEST_F(StandIn, AnOrderedReadThatDoesNotBeginAtAKeyGivesTheRowsOfItsStartBeyondTheBlockItHolds) {
    // One statement sorted once at the server: what another process commits beyond the rows at hand is not seen.
    constexpr int32_t kRows = 1500, kBlock = 32767 / 256, kFetched = 200;
    const std::string text(250, 'x');
    fill_wide(kRows, 2);

    for (const char* sql : {"SELECT a.k,a.t FROM own.w a ORDER BY 1", "SELECT a.k,a.t FROM own.w a ORDER BY 2,1 DESC",
                            "SELECT a.k,a.t FROM own.w a WHERE a.k < 9000 ORDER BY 1 DESC"}) {
        CliStatement cursor(session->handle);
        ASSERT_EQ(cursor.execute(sql), 0);
        Values seen;
        Value key = 0;
        while (seen.size() < kFetched && cursor.fetch(key) == 0) seen.push_back(key);
        // The direction is taken from the first two rows and not from the text. In the second
        // query all texts are equal, so the second sort column decides and the keys descend.
        const int32_t step = std::get<int32_t>(seen[1]) > std::get<int32_t>(seen[0]) ? 2 : -2;
        // Ascending, the 200 rows end at 398, so gone is 654 and added 655. Descending, they end
        // at 2600, which gives 2344 and 2343. Both lie more than a block ahead.
        const int32_t gone = std::get<int32_t>(seen.back()) + step * (kBlock + 1), added = gone + step / 2;
        ASSERT_TRUE(in_another_process([&] {
            CliSession other;
            return other.execute("DELETE FROM own.w a WHERE a.k=?", {gone}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {added, text}) == 0 && other.commit();
        }));
        const Values rest = cursor.fetch_all();
        EXPECT_THAT(rest, testing::Contains(Value{gone})) << sql;
        EXPECT_THAT(rest, testing::Not(testing::Contains(Value{added}))) << sql;
        // All 1500 keys of the start, with the deleted one among them and the new one not.
        EXPECT_EQ(seen.size() + rest.size(), size_t{kRows}) << sql;

        SQLFreeStmt(cursor.handle, SQL_CLOSE);
        ASSERT_TRUE(in_another_process([&] {
            CliSession other;
            return other.execute("DELETE FROM own.w a WHERE a.k=?", {added}) == 0 &&
                   other.execute("INSERT INTO own.w (k,t) VALUES (?,?)", {gone, text}) == 0 && other.commit();
        }));
    }
}

// Forty statements each stop after 18 rows with the remainder of their block unread. A row is then
// deleted, and only the statements whose block is still held can give it.
TEST_F(StandIn, TheReadsThatClosedStatementsHoldAreBoundedForEachConnection) {
    // Each statement holds a block of 127 rows of about 256 bytes; a connection holds 32 blocks at most.
    constexpr int32_t kRows = 400, kStatements = 40, kHeld = 32;
    fill_wide(kRows, 1);

    // Lists keep their elements in place as they grow, which is needed here: a scan refers to its
    // statement, and the statement is bound to addresses inside the scan. The scans are declared
    // later and so destroyed first.
    std::list<CliStatement> statements;
    std::list<SetsOfThree> scans;
    for (int i = 0; i < kStatements; ++i) {
        SetsOfThree& scan = scans.emplace_back(statements.emplace_back(session->handle),
                                               "SELECT a.k,a.t FROM own.w a WHERE a.k > CAST(? AS INTEGER) ORDER BY 1");
        // Six sets of three take the keys 0 to 17. Key 25 is then still ahead, but within the
        // first 127 rows, which one block holds.
        for (int set = 0; set < 6; ++set) ASSERT_EQ(scan.next_set().size(), size_t{3});
    }
    ASSERT_TRUE(in_another_process([] {
        CliSession other;
        return other.execute("DELETE FROM own.w a WHERE a.k=25") == 0 && other.commit();
    }));
    int holding = 0;
    for (SetsOfThree& scan : scans) {
        Values seen;
        // Three more sets cover 18 to 26 where the block is still held. Where it is not, the rows
        // are read anew without 25 and end at 27.
        for (int set = 0; set < 3; ++set) {
            const Values next = scan.next_set();
            seen.insert(seen.end(), next.begin(), next.end());
        }
        // Adds 1 for a scan that still gave the deleted key. The test counts such scans and does
        // not say which of the forty they are.
        holding += std::ranges::count(seen, Value{25}) == 1;
    }
    EXPECT_EQ(holding, kHeld) << "those beyond the bound read their rows anew";
}

// Tries the lengths 0 to 20 with the one byte above ASCII at each position. This covers texts
// shorter than, equal to and longer than 8 and 16 bytes, where code that goes by several bytes at
// a time would change its path.
TEST(NarrowText, BecomesUtf8WhereverItsFirstByteAboveAsciiStands) {
    for (size_t size = 0; size <= 20; ++size) {
        const std::string ascii(size, 'a');
        // With no byte above ASCII the run is the whole text, and for the empty text it is 0.
        EXPECT_EQ(call_level::ascii_run(ascii), size);
        EXPECT_EQ(call_level::narrow_to_utf8(ascii), ascii);
        for (size_t at = 0; at < size; ++at) {
            std::string text = ascii;
            text[at] = '\xe9';
            EXPECT_EQ(call_level::ascii_run(text), at) << size;
            // The single byte E9 becomes the two bytes C3 A9, and the text on both sides of it
            // must stay as it is.
            EXPECT_EQ(call_level::narrow_to_utf8(text), ascii.substr(0, at) + "\xc3\xa9" + ascii.substr(at + 1))
                << size;
        }
    }
}

// Such a read can be answered from rows that an earlier execution has left at hand. For that, the
// translation has to say which column of the last row each marker would be filled from.
TEST(Translation, KnowsTheReadsThatAskForTheRowsBehindOneOfTheirOwn) {
    const struct {
        const char* sql;
        // One entry for each marker, the index from 0 of the result's column that it is compared
        // with. With a key k and a text n, (k > ? AND n = ?) OR n > ? gives 0, 1, 1, in the order
        // of the markers. Empty means that the read is not of this kind.
        std::vector<int> markers_behind;
    } cases[] = {
        {"SELECT a.k,a.v FROM own.t a WHERE a.k > CAST(? AS INTEGER) ORDER BY 1", {0}},
        {"SELECT a.k,a.v FROM own.t a WHERE a.k < ? ORDER BY 1 DESC", {0}},
        {"SELECT a.k,a.n FROM own.t a WHERE ((a.k > CAST(? AS INTEGER) AND a.n = CAST(? AS VARCHAR(30)) ) OR "
         "a.n > CAST(? AS VARCHAR(30)) ) ORDER BY 2,1 OPTIMIZE FOR 5 ROWS ",
         {0, 1, 1}},
        {"SELECT a.k,a.n,a.v FROM own.t a WHERE a.n > ? OR (a.n = ? AND a.k > ?) ORDER BY 2,1", {1, 1, 0}},
        // Rows at or before a key, of one key, or behind a part of the order only.
        {"SELECT a.k FROM own.t a WHERE a.k >= CAST(? AS INTEGER) ORDER BY 1", {}},
        {"SELECT a.k FROM own.t a WHERE a.k = ? ORDER BY 1", {}},
        {"SELECT a.k FROM own.t a WHERE a.k > ? ORDER BY 1 DESC", {}},
        {"SELECT a.k,a.n FROM own.t a WHERE a.n > ? ORDER BY 2,1", {}},
        {"SELECT a.k,a.n FROM own.t a WHERE (a.k > ? AND a.n = ?) OR a.k > ? ORDER BY 2,1", {}},
        {"SELECT a.k,a.n FROM own.t a WHERE a.k > ? AND a.n = ? ORDER BY 1", {}},
        {"SELECT a.k FROM own.t a WHERE a.k > ? AND a.v = 1 ORDER BY 1", {}},
        {"SELECT a.k FROM own.t a WHERE a.k > ?", {}},
        {"SELECT a.k FROM own.t a WHERE a.k > ? ORDER BY 1 FOR UPDATE", {}},
        {"SELECT a.k FROM own.t a, own.u b WHERE a.k > ? ORDER BY 1", {}},
        {"SELECT a.k FROM own.t a WHERE a.k > (SELECT MAX(b.k) FROM own.u b WHERE b.k < ?) ORDER BY 1", {}},
    };
    // The accepted cases need the comparison to agree with the whole order: a.k > ? with ORDER BY
    // 1 DESC asks for the rows on the wrong side, and a.n > ? with ORDER BY 2,1 would pass over
    // rows that share the same n.
    for (const auto& [sql, markers_behind] : cases) {
        const std::optional<db2cli::Translation> translation = db2cli::translate(sql);
        ASSERT_TRUE(translation) << sql;
        EXPECT_EQ(translation->markers_behind, markers_behind) << sql;
    }
}

TEST(Translation, RunsAgainFromAKeyOnlyTheOrderedReadsOfOneTableThatBeginAtAKey) {
    // The shared cases are written with @t for the table and ?1 for a marker. This dialect gives
    // them names in the schema own and a plain question mark, whatever the marker's number.
    const PagedReadDialect db2{"own.t", "own.u", [](int) { return std::string("?"); }};
    // A marker that the driver casts to the type of its column.
    for (const auto& [sql, resumable] :
         paged_read_cases(db2, {{"SELECT a.k,a.v FROM @t a WHERE a.k > CAST(?1 AS INTEGER) ORDER BY 1", true},
                                {"SELECT a.k FROM @t a WHERE a.k >= CAST(?1 AS INTEGER) ORDER BY 1", true}})) {
        const std::optional<db2cli::Translation> translation = db2cli::translate(sql);
        ASSERT_TRUE(translation) << sql;
        // Both properties have to hold for a read to count as one that can be run again from a
        // key.
        EXPECT_EQ(translation->query.resumable && translation->query.may_be_paged, resumable) << sql;
    }
}

TEST(Translation, TellsAReadWhoseQueriesOfItsOwnAreOnlyConditionsFromOneThatReadsOrJoinsTheirRows) {
    const struct {
        const char* sql;
        // A read that nests no query still has only_in_conditions true, as the first case shows,
        // so the second field means something more only where nests is true.
        bool nests, only_in_conditions;
    } cases[] = {
        {"SELECT a.k FROM own.t a WHERE a.k > ?", false, true},
        {"SELECT a.k FROM own.t a WHERE a.n IN (SELECT b.k FROM own.u b WHERE b.v = ?)", true, true},
        {"SELECT a.k FROM own.t a WHERE EXISTS (SELECT b.k FROM own.u b WHERE b.k = a.k) AND a.k > ?", true, true},
        {"SELECT a.k FROM own.t a WHERE a.k > (SELECT MAX(b.k) FROM own.u b)", true, true},
        {"SELECT a.k FROM own.t a WHERE a.k > ? UNION SELECT b.k FROM own.u b", true, false},
        {"SELECT a.k FROM own.t a WHERE a.k IN (SELECT b.k FROM own.u b) EXCEPT SELECT b.k FROM own.u b", true, false},
        {"SELECT d.k FROM (SELECT b.k FROM own.u b GROUP BY b.k) d WHERE d.k > ?", true, false},
        {"SELECT (SELECT MAX(b.k) FROM own.u b), a.k FROM own.t a", true, false},
    };
    // One nested query outside a condition is enough to make the second field false: the EXCEPT
    // case also has an IN, and still counts as a read of the other query's rows. Sources in FROM
    // and values in the select list count likewise.
    for (const auto& [sql, nests, only_in_conditions] : cases) {
        const std::optional<db2cli::Translation> translation = db2cli::translate(sql);
        ASSERT_TRUE(translation) << sql;
        EXPECT_EQ(translation->query.nests, nests) << sql;
        EXPECT_EQ(translation->query.nests_only_in_conditions, only_in_conditions) << sql;
    }
}

TEST(Translation, PlansEveryReadThatDoesNotLockForAllItsRowsWhateverItIsOptimisedFor) {
    const struct {
        const char* sql;
        // False only for the two locking forms below. OPTIMIZE FOR 5 ROWS does not change it, with
        // or without a limit on the rows.
        bool all_rows;
    } cases[] = {
        {"SELECT a0.k FROM own.t a0 WHERE a0.k < CAST(? AS INTEGER)", true},
        {"SELECT a0.k FROM own.t a0, own.u a1 WHERE a0.k = a1.k ORDER BY 1", true},
        {"SELECT a0.k FROM own.t a0  WHERE a0.k < CAST(? AS INTEGER)   OPTIMIZE FOR 5 ROWS  ", true},
        {"SELECT a.k FROM own.t a WHERE a.k > ? FETCH FIRST 9 ROWS ONLY OPTIMIZE FOR 5 ROWS ", true},
        {"SELECT a.k FROM own.t a WHERE a.k = ? FOR UPDATE", false},
        {"SELECT a.k FROM own.t a WHERE a.k = ? WITH RS USE AND KEEP UPDATE LOCKS", false},
    };
    for (const auto& [sql, all_rows] : cases) {
        const std::optional<db2cli::Translation> translation = db2cli::translate(sql);
        ASSERT_TRUE(translation) << sql;
        EXPECT_EQ(translation->query.all_rows, all_rows) << sql;
    }
}

// The cut text lets values be written in at the markers without searching it again. So the cuts
// must fall on true markers only, and the parts must give the translated text exactly.
TEST(Translation, CutsTheTextOfAReadAtItsMarkersAlone) {
    const struct {
        const char* sql;
        // Numbers from 1 as the server writes them. In 'x?' the question mark belongs to a literal
        // and is not counted, so the marker behind it is number 1.
        std::vector<int> markers;  // none where the text is not cut
    } cases[] = {
        {"SELECT a0.k FROM own.t a0 WHERE a0.k < CAST(? AS INTEGER) AND a0.c = CAST(? AS VARCHAR(5))", {1, 2}},
        {"SELECT a.k FROM own.t a WHERE a.c = 'x?' AND a.k > ?", {1}},
        // A literal is written within a translation, where a '$' might be a marker's.
        {"SELECT a.k FROM own.t a WHERE a.c <> '$1' AND a.k > ?", {}},
        {"SELECT a.k FROM own.t a WHERE a.k > ? ORDER BY 1 FETCH FIRST 9 ROWS ONLY", {1}},
        {"SELECT a.k FROM own.t a", {}},
    };
    for (const auto& [sql, markers] : cases) {
        const std::optional<db2cli::Translation> translation = db2cli::translate(sql);
        ASSERT_TRUE(translation) << sql;
        const auto& marked = translation->query.marked;
        // A read without markers has nothing to cut, and one with a '$' in a literal is left
        // whole; in both cases there is no marked text at all.
        ASSERT_EQ(marked.has_value(), !markers.empty()) << sql;
        if (!marked) continue;
        EXPECT_EQ(marked->markers, markers) << sql;
        // There is one piece more than there are markers: a piece, a marker, a piece and so on,
        // beginning and ending with a piece, which may be empty.
        std::string joined = marked->pieces.front();
        for (size_t at = 0; at < markers.size(); ++at)
            joined += formatted("$%d", marked->markers[at]) + marked->pieces[at + 1];
        EXPECT_EQ(joined, translation->query.sql) << sql;
    }
}

// A query repeated with the same values is at some point prepared with these written in as
// constants. The result must not change when that happens, nor when the values change afterwards.
TEST_F(StandIn, AReadRunAgainWithTheSameConstantsAndThenOthersGivesTheRowsOfEachRun) {
    fill(50);
    // Gives the keys with this remainder above a bound, sorted because the query has no order. For
    // 3 and 10 these are 17, 24, 31, 38 and 45; 3 and 10 themselves have the remainder but are not
    // above 10.
    const auto keys_of = [&](int32_t remainder, int32_t above) {
        Values rows = session->query(
            "SELECT a.k FROM own.t a WHERE a.v = CAST(? AS INTEGER) AND a.k > CAST(? AS INTEGER)", {remainder, above});
        std::ranges::sort(rows);
        return rows;
    };
    for (int run = 1; run <= 5; ++run) EXPECT_EQ(keys_of(3, 10), (Values{17, 24, 31, 38, 45})) << run;
    // Asks the server how many statements it holds with 3 and 10 in the text: one, after five
    // runs. The quotes are doubled inside this pattern, so the text of this very query does not
    // match it.
    EXPECT_EQ(session->query("SELECT COUNT(*) FROM pg_prepared_statements a WHERE a.statement LIKE "
                             "'%a.v = CAST ( (''3''::int4) AS INTEGER ) AND a.k > CAST ( (''10''::int4)%'"),
              Values{1});
    // New values must not be answered by the statement that has the old ones written in, nor must
    // the next call, which changes only the second.
    EXPECT_EQ(keys_of(4, 10), (Values{11, 18, 25, 32, 39, 46}));
    EXPECT_EQ(keys_of(3, 40), (Values{45}));

    // A run that fails at the server fails alike once its constants are written in.
    const std::string failing = "SELECT a.k FROM own.t a WHERE a.k / CAST(? AS INTEGER) > 1";
    // The first run fails on the division by zero and gives its one negative code, which is then
    // the measure for the later runs.
    const Values first = session->query(failing, {0});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_LT(std::get<int32_t>(first.front()), 0);
    for (int run = 2; run <= 3; ++run) EXPECT_EQ(session->query(failing, {0}), first) << run;
}

// DB2 compares CHAR values as bytes and with blanks filled up to equal length. The keys are chosen
// around the blank, below and above it, because that is where an order without padding goes wrong.
TEST_F(StandIn, TextKeysKeepTheirPaddedOrder) {
    // Listed in ascending byte order, so that the nested loops below build the keys already in the
    // order expected. The s suffix keeps the leading NUL, which would otherwise end the text.
    const std::string alphabet = "\0\1\2\t\x1d\x1e\x1f !a\x80\xff"s;
    Values all;
    for (const char first : alphabet) {
        for (const char second : alphabet) {
            // The third byte is once below the blank, once the blank itself and once above it,
            // which gives 12 * 12 * 3 = 432 keys.
            for (const char third : "\1 a"s) all.push_back(std::string{first, second, third});
        }
    }
    ASSERT_EQ(session->execute("CREATE TABLE own.s (c CHAR(3) NOT NULL)"), 0);
    for (const Value& key : all) ASSERT_EQ(session->execute("INSERT INTO own.s (c) VALUES (?)", {key}), 0);
    // Sorts by the server's own comparison and fetches into three bytes, the column's full width.
    const auto where = [&](const std::string& condition, Values values) {
        return session->query("SELECT a.c FROM own.s a WHERE " + condition + " ORDER BY 1", values, "   ");
    };
    EXPECT_EQ(where("a.c >= ? AND a.c <= ?", {"\0\0\0"s, "\xff\xff\xff"}), all);
    // The one character 'a' equals the stored key with its two blanks, even when it comes as a
    // longer VARCHAR.
    EXPECT_EQ(where("a.c = CAST(? AS VARCHAR(9))", {"a"}), Values{"a  "});
    // Between the bounds lie the keys that start with 'a' and a blank and end below 'a'. The \1
    // sorts before the blank, so "a \1" comes before "a  ".
    EXPECT_EQ(where("a.c > ? AND a.c < ?", {"a\x1f\xff", "a a"}), (Values{"a \1", "a  "}));

    // The functions see the padding, and give what a parameter of that value would be.
    const auto without_nul = std::ranges::count_if(
        all, [](const Value& key) { return std::get<std::string>(key).find('\0') == std::string::npos; });
    // Cutting the second half out of the doubled key gives the key back, and trimming changes
    // nothing that a padded comparison sees. Only the keys without a NUL are counted on; those
    // with one may match or not, hence the lower bound.
    EXPECT_GE(std::ssize(where("a.c = SUBSTR((a.c || a.c),4,3) AND a.c = RTRIM(a.c)", {})), without_nul);
    // The x is put behind the two blanks and not behind the 'a', so the column takes part with its
    // padding.
    EXPECT_EQ(where("(a.c || ?) = ?", {"x", "a  x"}), Values{"a  "});
    // LTRIM leaves 'a' for "  a", " a " and "a  ", and the pattern _a% then takes out the one in
    // the middle.
    EXPECT_EQ(where("LOWER(?) = LTRIM(a.c) AND a.c NOT LIKE ?", {"A", "_a%"}), (Values{"  a", "a  "}));
    // With ! as the escape, !! stands for one exclamation mark. The pattern matches '!', 'a' and
    // any third character, of which there are three.
    EXPECT_EQ(where("a.c LIKE ? ESCAPE ?", {"!!a_", "!"}).size(), 3u);
    // Two characters from the third on would reach past the end of a CHAR(3), which is the error
    // -138 and not a shorter text.
    EXPECT_EQ(where("SUBSTR(a.c,3,2) = ?", {"a"}), Values{-138});
}

// The same statement handle is run with values of changing length, a long one before a short and
// an empty one. Anything left over from the value before would show in the stored or the found
// text.
TEST_F(StandIn, AStatementRunAgainSendsEachValueWholeWhateverTheOneBefore) {
    ASSERT_EQ(session->execute("CREATE TABLE own.s (c CHAR(9) NOT NULL, n INTEGER NOT NULL)"), 0);
    // "ab" and "" follow longer values, "abcd" follows the empty one, and the last has a control
    // character inside.
    const std::string texts[] = {"abcdefghi", "ab", "", "abcd", "a\tb"};
    CliStatement insert(session->handle);
    for (int32_t n = 0; const std::string& text : texts) {
        ASSERT_EQ(insert.execute("INSERT INTO own.s (c,n) VALUES (?,?)", {text, n++}), 0);
    }
    // A query's values trade places with those that its cursor was opened with, each execution.
    CliStatement select(session->handle);
    for (int32_t n = 0; const std::string& text : texts) {
        // n serves as the lower bound as well as the expected result, so a stale value from the
        // previous round in either place would give another row or none.
        ASSERT_EQ(select.execute("SELECT a.n FROM own.s a WHERE a.c = ? AND a.n >= ?", {text, n}), 0);
        EXPECT_EQ(select.fetch_all(), Values{n++}) << text;
        // n has been raised in the check above, so n - 1 is the row of this text. The handle goes
        // from two parameters to one and from an integer result to a text.
        ASSERT_EQ(select.execute("SELECT a.c FROM own.s a WHERE a.n = ?", {n - 1}), 0);
        EXPECT_EQ(select.fetch_all(std::string(9, '.')), Values{text + std::string(9 - text.size(), ' ')}) << text;
    }
}

// First shows that the ends of the range pass through a four-byte buffer, then that values outside
// it give -802 and not their lower half.
TEST_F(StandIn, AnIntegerGoesIntoAnIntegerBufferOnlyWhenItFits) {
    ASSERT_EQ(session->execute("CREATE TABLE own.b (n BIGINT NOT NULL)"), 0);
    for (const int32_t n : {INT32_MIN, INT32_MAX, -1})
        ASSERT_EQ(session->execute("INSERT INTO own.b (n) VALUES (?)", {n}), 0);
    EXPECT_EQ(session->query("SELECT a.n FROM own.b a ORDER BY 1"), (Values{INT32_MIN, -1, INT32_MAX}));
    // Just beyond either end, and far beyond, where the low half alone would fit.
    ASSERT_EQ(session->execute("UPDATE own.b a SET n=n+ ? WHERE a.n=?", {1, INT32_MAX}), 0);
    ASSERT_EQ(session->execute("UPDATE own.b a SET n=n- ? WHERE a.n=?", {1, INT32_MIN}), 0);
    // Multiplies the row -1 by 65536 twice, which gives -4294967296. Its low 32 bits are all zero
    // and would pass for a valid 0.
    ASSERT_EQ(session->execute("UPDATE own.b a SET n=n* ? * ? WHERE a.n=?", {65536, 65536, -1}), 0);
    // The first query finds 2147483648, one above the range. The second finds both values below
    // it, and the third, with its bound of -2147483649, only the far one.
    for (const char* sql : {"SELECT a.n FROM own.b a WHERE a.n > ?", "SELECT a.n FROM own.b a WHERE a.n < ?",
                            "SELECT a.n FROM own.b a WHERE a.n < ? - 2147483649"}) {
        CliStatement statement(session->handle);
        ASSERT_EQ(statement.execute(sql, {0}), 0) << sql;
        Value value = 0;
        // The execution succeeds and the fetch reports the overflow, since only there does the
        // value meet its buffer.
        EXPECT_EQ(statement.fetch(value), -802) << sql;
    }
}

// Crosses column types with buffer types. Each case states the bytes that must be in the buffer
// after the fetch, so a refused conversion must also leave it untouched.
TEST_F(StandIn, AFetchedValueGoesIntoABufferOfEachTypeThatFitsItAndNoOther) {
    ASSERT_EQ(session->execute("CREATE TABLE own.v (k INTEGER NOT NULL, s SMALLINT NOT NULL, b BIGINT NOT NULL, d "
                               "DOUBLE NOT NULL, c CHAR(4) NOT NULL, r CHAR(2) FOR BIT DATA NOT NULL DEFAULT x'4142', "
                               "t TIMESTAMP NOT NULL DEFAULT '1999-12-31 23:59:58', n INTEGER)"),
              0);
    ASSERT_EQ(session->execute("INSERT INTO own.v (k,s,b,d,c) VALUES (?,?,?,?,?)", {1, -3, 70000, 5, "ab"}), 0);
    ASSERT_EQ(session->execute("INSERT INTO own.v (k,s,b,d,c) VALUES (?,?,?,?,?)", {2, 0, 0, 0, ""}), 0);
    // The test's values are integers, so fractions and large numbers are made by arithmetic at the
    // server: row 1 gets d = 5 / 2 = 2.5.
    ASSERT_EQ(session->execute("UPDATE own.v a SET d=d/ ? WHERE a.k=?", {2, 1}), 0);
    ASSERT_EQ(session->execute("UPDATE own.v a SET b=b+ ?, d=d+ ? WHERE a.k=?", {INT32_MAX, 70000, 2}), 0);
    // The second step raises b in row 2 from 2147483647 to 2147483648, one more than a long can
    // hold and more than a bound integer could have carried.
    ASSERT_EQ(session->execute("UPDATE own.v a SET b=b+ ? WHERE a.k=?", {1, 2}), 0);
    ASSERT_EQ(session->execute("UPDATE own.v a SET n= ? WHERE a.k=?", {INT32_MIN, 2}), 0);

    // Gives the raw bytes of the structure, with its fraction set to 0, to compare with the buffer
    // as it is.
    const auto stamp = [](int16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
        const TIMESTAMP_STRUCT time{year, month, day, hour, minute, second, 0};
        return std::string(reinterpret_cast<const char*>(&time), sizeof time);
    };
    // The date structure has the same first three fields as the timestamp, so its bytes are the
    // beginning of the other's.
    const auto date = [&](int16_t year, uint16_t month, uint16_t day) {
        return stamp(year, month, day, 0, 0, 0).substr(0, sizeof(DATE_STRUCT));
    };
    const auto native = [](auto value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    const std::u16string wide = u"ab  ";
    const struct {
        const char* column;
        int32_t key;
        SQLSMALLINT type;
        SQLINTEGER size;
        // An empty sqlstate stands for success. 22003 marks a number outside the buffer's range
        // and 22005 a type or size that the value cannot go into. 2.5 into a long is neither: it
        // becomes 2.
        std::string sqlstate, fetched;  // the bytes that the value took; the buffer starts as '?'
    } cases[] = {
        {"s", 1, SQL_C_SHORT, 2, "", native(int16_t{-3})},
        {"s", 1, SQL_C_DOUBLE, 8, "", native(-3.0)},
        {"b", 1, SQL_C_LONG, 4, "", native(int32_t{70000})},
        {"b", 1, SQL_C_SHORT, 2, "22003", "??"},
        {"b", 2, SQL_C_LONG, 4, "22003", "????"},
        {"b", 1, SQL_C_FLOAT, 4, "", native(70000.0F)},
        {"d", 1, SQL_C_LONG, 4, "", native(int32_t{2})},
        {"d", 1, SQL_C_FLOAT, 4, "", native(2.5F)},
        {"d", 2, SQL_C_SHORT, 2, "22003", "??"},
        {"d", 2, SQL_C_DOUBLE, 8, "", native(70000.0)},
        {"c", 1, SQL_C_CHAR, 4, "", "ab  "},
        {"c", 1, SQL_C_WCHAR, 8, "", std::string(reinterpret_cast<const char*>(wide.data()), 8)},
        {"c", 1, SQL_C_LONG, 4, "22005", "????"},
        {"k", 1, SQL_C_CHAR, 4, "22005", "????"},
        {"r", 1, SQL_C_BINARY, 2, "", "AB"},
        {"r", 1, SQL_C_CHAR, 2, "", "AB"},
        {"r", 1, SQL_C_BINARY, 1, "22005", "?"},
        {"t", 1, SQL_C_TIMESTAMP, 16, "", stamp(1999, 12, 31, 23, 59, 58)},
        {"t", 1, SQL_C_DATE, 6, "", date(1999, 12, 31)},
        {"t", 1, SQL_C_LONG, 4, "22005", "????"},
        {"n", 1, SQL_C_LONG, 4, "", "????"},  // NULL, which only the indicator tells
        {"n", 2, SQL_C_LONG, 4, "", native(int32_t{INT32_MIN})},
        {"n", 2, SQL_C_DOUBLE, 8, "", native(double{INT32_MIN})},
        {"n", 2, SQL_C_SHORT, 2, "22003", "??"},
    };
    for (const auto& [column, key, type, size, sqlstate, fetched] : cases) {
        const std::string label = formatted("%s of row %d as type %d", column, key, type);
        CliStatement statement(session->handle);
        ASSERT_EQ(statement.execute(formatted("SELECT a.%s FROM own.v a WHERE a.k = ?", column), {key}), 0) << label;
        // Filled with question marks, so that bytes which the fetch did not write can be
        // recognised.
        std::string buffer(size, '?');
        SQLINTEGER length = 0;
        SQLBindCol(statement.handle, 1, type, buffer.data(), size, &length);
        const SQLRETURN returned = SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0);
        char state[6] = "", message[SQL_MAX_MESSAGE_LENGTH + 1];
        SQLINTEGER sqlcode;
        // The record is read only after an error; otherwise state stays empty and matches the
        // cases that expect success.
        if (returned == SQL_ERROR)
            SQLGetDiagRec(SQL_HANDLE_STMT, statement.handle, 1, state, &sqlcode, message, sizeof message, nullptr);
        EXPECT_EQ(state, sqlstate) << label;
        EXPECT_EQ(buffer, fetched) << label;
        if (returned == SQL_SUCCESS) {
            // Only column n of row 1 is NULL. There the length says so, and the buffer keeps its
            // question marks; elsewhere it is the number of bytes written.
            const bool null = *column == 'n' && key == 1;
            EXPECT_EQ(length, null ? SQL_NULL_DATA : static_cast<SQLINTEGER>(fetched.size())) << label;
        }
    }

    // A NULL needs an indicator to go into.
    CliStatement statement(session->handle);
    ASSERT_EQ(statement.execute("SELECT a.n FROM own.v a WHERE a.k = ?", {1}), 0);
    int32_t value = 0;
    // No place is given for the indicator, so the NULL cannot be told to the program. The fetch
    // has to fail rather than leave value as it was without a word.
    SQLBindCol(statement.handle, 1, SQL_C_LONG, &value, 4, nullptr);
    EXPECT_EQ(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0), SQL_ERROR);
    char state[6] = "", message[SQL_MAX_MESSAGE_LENGTH + 1];
    SQLINTEGER sqlcode = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, statement.handle, 1, state, &sqlcode, message, sizeof message, nullptr);
    EXPECT_STREQ(state, "22002") << message;
    EXPECT_EQ(sqlcode, -305) << message;
}

// The binding stays on the statement while the queries change, so the conversion must be chosen
// anew for each result. A smallint read as a four-byte integer would give a wrong number.
TEST_F(StandIn, ABufferBoundOnceTakesTheValuesOfEachNewResultByThatResultsOwnTypes) {
    fill(12);
    CliStatement statement(session->handle);
    double value = 0;
    SQLINTEGER length = 0;
    // Bound before anything is executed, when no result and no column type is known yet.
    SQLBindCol(statement.handle, 1, SQL_C_DOUBLE, &value, sizeof value, &length);
    const struct {
        const char* sql;
        double fetched;
    } cases[] = {
        {"SELECT a.k FROM own.t a WHERE a.k = ?", 10},  // an integer
        {"SELECT a.v FROM own.t a WHERE a.k = ?", 3},   // a smallint, which has half its bytes
        {"SELECT a.k, a.v FROM own.t a WHERE a.k = ?", 10},
    };
    for (const auto& [sql, fetched] : cases) {
        ASSERT_EQ(statement.execute(sql, {10}), 0) << sql;
        ASSERT_EQ(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << sql;
        EXPECT_EQ(value, fetched) << sql;
        EXPECT_EQ(length, sizeof value) << sql;
        SQLFreeStmt(statement.handle, SQL_CLOSE);
    }

    // A second buffer, for a column that only some results have.
    int16_t second = -1;
    // Both columns share one length variable, which the checks below do not read.
    SQLBindCol(statement.handle, 2, SQL_C_SHORT, &second, sizeof second, &length);
    // The first query has no second column for the buffer, and both fetches must answer 07001. The
    // same binding must then work at once for a result that has the column.
    for (const auto& [sql, has_second] : {std::pair{"SELECT a.k FROM own.t a WHERE a.k >= ? ORDER BY 1", false},
                                          std::pair{"SELECT a.k, a.v FROM own.t a WHERE a.k >= ? ORDER BY 1", true}}) {
        ASSERT_EQ(statement.execute(sql, {9}), 0) << sql;
        for (const int32_t key : {9, 10}) {
            const SQLRETURN returned = SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0);
            char state[6] = "", message[SQL_MAX_MESSAGE_LENGTH + 1];
            SQLINTEGER sqlcode;
            if (returned == SQL_ERROR)
                SQLGetDiagRec(SQL_HANDLE_STMT, statement.handle, 1, state, &sqlcode, message, sizeof message, nullptr);
            EXPECT_EQ(state, std::string(has_second ? "" : "07001")) << sql << ' ' << key;
            if (has_second) {
                // The keys 9 and 10 have the remainders 2 and 3, so a value kept from the earlier
                // row would be noticed.
                EXPECT_EQ(second, key % 7) << sql;
            }
        }
        SQLFreeStmt(statement.handle, SQL_CLOSE);
    }
}

// The buffer, and with it the conversion, changes while the result stays open. The rows must go on
// in order, 0, 1 and 2, each into the buffer that is bound at its own fetch.
TEST_F(StandIn, AColumnBoundAgainBetweenTwoFetchesOfOneResultTakesTheNextRowInItsNewBuffer) {
    fill(3);
    CliStatement statement(session->handle);
    ASSERT_EQ(statement.execute("SELECT a.k FROM own.t a WHERE a.k >= ? ORDER BY 1", {0}), 0);
    int32_t integer = -1;
    double real = -1;
    int16_t small = -1;
    SQLINTEGER length = 0;
    SQLBindCol(statement.handle, 1, SQL_C_LONG, &integer, sizeof integer, &length);
    ASSERT_EQ(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(integer, 0);

    SQLBindCol(statement.handle, 1, SQL_C_DOUBLE, &real, sizeof real, &length);
    ASSERT_EQ(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(length, sizeof real);
    EXPECT_EQ(integer, 0) << "the buffer bound before is left alone";

    // Drops the column bindings and leaves the result open, so the next fetch still gives the
    // third row.
    SQLFreeStmt(statement.handle, SQL_UNBIND);
    SQLBindCol(statement.handle, 1, SQL_C_SHORT, &small, sizeof small, &length);
    ASSERT_EQ(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(small, 2);
    EXPECT_EQ(length, sizeof small);
    // The double was unbound, so it still has the value of the second row.
    EXPECT_EQ(real, 1);
}

/// Two long buffers of a row array, bound as the first two columns of a statement that fetches that many rows at
/// once: the keys' has no lengths. Every element starts, and starts again, as 77.
struct LongColumns {
    // The driver keeps the addresses of the vectors' elements, so these must not grow, nor be
    // destroyed before the last fetch. Each column is an array of its own, and a row's values
    // stand at the same index in all three.
    LongColumns(SQLHANDLE statement, SQLUINTEGER rows) : keys(rows, 77), numbers(rows, 77), lengths(rows, 77) {
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(rows)),
                       0);
        SQLBindCol(statement, 1, SQL_C_LONG, keys.data(), 4, nullptr);
        SQLBindCol(statement, 2, SQL_C_LONG, numbers.data(), 4, lengths.data());
    }
    // A NULL in row 2 reads "2 77 -1": the key, the number left untouched and the indicator for
    // NULL.
    std::string row(size_t row) const { return formatted("%d %d %d", keys[row], numbers[row], lengths[row]); }
    // Called between fetches, so that the next one cannot pass with values left by the one before.
    void clear() { std::ranges::fill(keys, 77), std::ranges::fill(numbers, 77), std::ranges::fill(lengths, 77); }

    std::vector<int32_t> keys, numbers;
    std::vector<SQLINTEGER> lengths;
};

// Rows of plain integers go into long buffers, singly and two at a time, from a read of one table
// and from a join. The later parts break this simple case by a missing column and by a changed
// binding.
TEST_F(StandIn, ARowOfWholeNumbersGoesIntoItsLongBuffersWithItsLengthsAndNulls) {
    ASSERT_EQ(session->execute("CREATE TABLE own.z (k INTEGER NOT NULL, n INTEGER)"), 0);
    const std::optional<int32_t> values[] = {INT32_MIN, std::nullopt, -1, 0, INT32_MAX};
    for (int32_t key = 1; key <= 5; ++key) {
        ASSERT_EQ(values[key - 1] ? session->execute("INSERT INTO own.z (k,n) VALUES (?,?)", {key, *values[key - 1]})
                                  : session->execute("INSERT INTO own.z (k) VALUES (?)", {key}),
                  0);
    }
    const std::string select = "SELECT a.k, a.n FROM own.z a WHERE a.k > ? ORDER BY 1";
    // A read of one table comes in pages, and a join in one result, whose later rows are all at hand.
    const std::string joined = "SELECT a.k, a.n FROM own.z a, own.z b WHERE a.k = b.k AND a.k > ? ORDER BY 1";
    for (const auto& [query, rows_per_fetch] :
         {std::pair(select, 1u), std::pair(select, 2u), std::pair(joined, 1u), std::pair(joined, 2u)}) {
        CliStatement statement(session->handle);
        SQLUINTEGER rows_fetched = 77;
        SQLSetStmtAttr(statement.handle, SQL_ATTR_ROWS_FETCHED_PTR, &rows_fetched, 0);
        LongColumns buffers(statement.handle, rows_per_fetch);
        ASSERT_EQ(statement.execute(query, {0}), 0);
        std::vector<std::string> fetched;
        std::vector<SQLUINTEGER> counts;
        for (SQLRETURN returned; (returned = SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0)) != SQL_NO_DATA;) {
            ASSERT_EQ(returned, SQL_SUCCESS);
            // Takes the count and sets it back to 77, so each fetch must have written it for the
            // counts to come out right.
            counts.push_back(std::exchange(rows_fetched, 77));
            // Also collects the rows that a short block does not reach, to show that they are left
            // at 77.
            for (SQLUINTEGER row = 0; row < rows_per_fetch; ++row) fetched.push_back(buffers.row(row));
            buffers.clear();
        }
        std::vector<std::string> expected;
        for (int32_t key = 1; key <= 5; ++key) {
            expected.push_back(values[key - 1] ? formatted("%d %d 4", key, *values[key - 1])
                                               : formatted("%d 77 -1", key));
        }
        if (rows_per_fetch == 2) expected.push_back("77 77 77");  // what the last block does not reach
        EXPECT_EQ(fetched, expected) << query << ", " << rows_per_fetch;
        // Five rows fetched in pairs make blocks of 2, 2 and 1.
        const std::vector<SQLUINTEGER> blocks =
            rows_per_fetch == 1 ? std::vector<SQLUINTEGER>(5, 1) : std::vector<SQLUINTEGER>{2, 2, 1};
        EXPECT_EQ(counts, blocks) << query << ", " << rows_per_fetch;
    }

    // A buffer bound to a column that the result lacks is refused at each fetch, though the others would fit.
    CliStatement beyond(session->handle);
    ASSERT_EQ(beyond.execute(select, {0}), 0);
    int32_t first = 77, second = 77, third = 77;
    SQLBindCol(beyond.handle, 1, SQL_C_LONG, &first, 4, nullptr);
    SQLBindCol(beyond.handle, 2, SQL_C_LONG, &second, 4, nullptr);
    // The result has two columns and this is a third, so the whole fetch is refused.
    SQLBindCol(beyond.handle, 3, SQL_C_LONG, &third, 4, nullptr);
    EXPECT_EQ(SQLFetchScroll(beyond.handle, SQL_FETCH_NEXT, 0), SQL_ERROR);
    EXPECT_EQ(third, 77);

    // A whole number's buffer bound again as a double between two fetches, and then as a long again.
    CliStatement rebound(session->handle);
    ASSERT_EQ(rebound.execute(select, {0}), 0);
    int32_t key = 77, number = 77;
    double real = 77;
    SQLINTEGER length = 77, real_length = 77;
    SQLBindCol(rebound.handle, 1, SQL_C_LONG, &key, 4, nullptr);
    SQLBindCol(rebound.handle, 2, SQL_C_LONG, &number, 4, &length);
    ASSERT_EQ(SQLFetchScroll(rebound.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(number, INT32_MIN);
    // Only the first column changes its buffer; the second stays bound as a long and must still
    // receive its NULL in the same fetch.
    SQLBindCol(rebound.handle, 1, SQL_C_DOUBLE, &real, sizeof real, &real_length);
    ASSERT_EQ(SQLFetchScroll(rebound.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(real, 2);
    EXPECT_EQ(real_length, sizeof real);
    EXPECT_EQ(key, 1) << "the buffer bound before is left alone";
    EXPECT_EQ(length, -1);
    SQLBindCol(rebound.handle, 1, SQL_C_LONG, &key, 4, nullptr);
    ASSERT_EQ(SQLFetchScroll(rebound.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(key, 3);
    // The third row has n = -1. Both columns are longs again, and the length goes from -1 for the
    // NULL back to 4.
    EXPECT_EQ(number, -1);
    EXPECT_EQ(length, 4);
}

// BIGINT values go into four-byte buffers, so each has to be checked for its range. Two rows in
// the middle do not fit, and the rows around them must still come.
TEST_F(StandIn, ARowOfWholeNumbersOfEightBytesGoesIntoLongBuffersOnlyWhereTheyFit) {
    ASSERT_EQ(session->execute("CREATE TABLE own.w (k INTEGER NOT NULL, b BIGINT)"), 0);
    const std::optional<int32_t> values[] = {INT32_MIN, std::nullopt, -1, INT32_MAX, INT32_MAX, -1, 5};
    for (int32_t key = 1; key <= 7; ++key) {
        ASSERT_EQ(values[key - 1] ? session->execute("INSERT INTO own.w (k,b) VALUES (?,?)", {key, *values[key - 1]})
                                  : session->execute("INSERT INTO own.w (k) VALUES (?)", {key}),
                  0);
    }
    // Of the fifth and sixth, which no long holds, the low half alone of the sixth would fit.
    ASSERT_EQ(session->execute("UPDATE own.w a SET b=b+ ? WHERE a.k=?", {1, 5}), 0);
    // Row 6 goes from -1 to -4294967296, whose low half is 0. Row 5 was raised just above to
    // 2147483648.
    ASSERT_EQ(session->execute("UPDATE own.w a SET b=b* ? * ? WHERE a.k=?", {65536, 65536, 6}), 0);
    // A join comes in one result, whose later rows are all at hand.
    const std::string joined = "SELECT a.k, a.b FROM own.w a, own.w c WHERE a.k = c.k AND a.k > ? ORDER BY 1";
    for (const SQLUINTEGER rows_per_fetch : {1u, 2u}) {
        CliStatement statement(session->handle);
        LongColumns buffers(statement.handle, rows_per_fetch);
        ASSERT_EQ(statement.execute(joined, {0}), 0);
        std::vector<std::string> fetched;
        for (SQLRETURN returned; (returned = SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0)) != SQL_NO_DATA;) {
            // A failed block still lists its rows, which shows what was written before the
            // failure.
            std::string block = returned == SQL_SUCCESS ? "" : formatted("error %d:", statement.code(returned));
            for (SQLUINTEGER row = 0; row < rows_per_fetch; ++row) block += " " + buffers.row(row);
            fetched.push_back(block);
            buffers.clear();
        }
        // The key is written before the number fails, hence 5 77 77. With two rows to a fetch, row
        // 5 ends its block and the next fetch begins at row 6 and not at 7: a failure uses up only
        // the rows as far as the failing one.
        const std::vector<std::string> expected =
            rows_per_fetch == 1 ? std::vector<std::string>{" 1 -2147483648 4",
                                                           " 2 77 -1",
                                                           " 3 -1 4",
                                                           " 4 2147483647 4",
                                                           "error -802: 5 77 77",
                                                           "error -802: 6 77 77",
                                                           " 7 5 4"}
                                : std::vector<std::string>{" 1 -2147483648 4 2 77 -1", " 3 -1 4 4 2147483647 4",
                                                           "error -802: 5 77 77 77 77 77",
                                                           "error -802: 6 77 77 77 77 77", " 7 5 4 77 77 77"};
        EXPECT_EQ(fetched, expected) << rows_per_fetch;
    }
}

// Sets a limit of 300 rows on a read of 600, with one row and with 64 to a fetch. Rows that are
// already at hand beyond the limit must not be given out.
TEST_F(StandIn, AFetchOfWholeNumbersAtHandTakesNoRowPastTheStatementsBoundAndNoneOnceItsResultIsClosed) {
    // Pages of one table grow past what a bound of a few hundred rows leaves of them, as the rows of a join may.
    fill(600);
    const std::string select = "SELECT a.k, a.v FROM own.t a WHERE a.k >= ? ORDER BY 1";
    for (const SQLUINTEGER rows_per_fetch : {1u, 64u}) {
        CliStatement statement(session->handle);
        SQLSetStmtAttr(statement.handle, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(intptr_t{300}), 0);
        SQLUINTEGER rows_fetched = 0;
        SQLSetStmtAttr(statement.handle, SQL_ATTR_ROWS_FETCHED_PTR, &rows_fetched, 0);
        LongColumns buffers(statement.handle, rows_per_fetch);
        ASSERT_EQ(statement.execute(select, {0}), 0);
        int32_t next_key = 0;
        for (SQLRETURN returned; (returned = SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0)) != SQL_NO_DATA;) {
            ASSERT_EQ(returned, SQL_SUCCESS) << next_key;
            // Goes by the reported count and not by the block's size, because 300 is four blocks
            // of 64 and one of 44.
            for (SQLUINTEGER row = 0; row < rows_fetched; ++row) ASSERT_EQ(buffers.keys[row], next_key++);
        }
        EXPECT_EQ(next_key, 300) << rows_per_fetch;
    }

    // A paged read stays after its result is closed, for an execution that asks for the rows behind one of its own;
    // its rows at hand are no longer fetched.
    CliStatement closed(session->handle);
    LongColumns buffers(closed.handle, 1);
    // This text asks for the rows behind a key, the kind whose rows are kept for the next
    // execution. A start of -1 gives the keys 0 and 1 in the two fetches.
    ASSERT_EQ(closed.execute("SELECT a.k, a.v FROM own.t a WHERE a.k > ? ORDER BY 1", {-1}), 0);
    ASSERT_EQ(SQLFetchScroll(closed.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(closed.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(buffers.row(0), "1 1 4");
    SQLFreeStmt(closed.handle, SQL_CLOSE);
    buffers.clear();
    // The result is closed, so the fetch must fail although the next rows are still in memory, and
    // the buffers must stay at 77.
    EXPECT_EQ(SQLFetchScroll(closed.handle, SQL_FETCH_NEXT, 0), SQL_ERROR);
    EXPECT_EQ(buffers.row(0), "77 77 77");
}

// One row at a time is the measure for the blocks: the same rows in blocks of 3, 7 and 10 must
// have the same bytes and indicators. At the end one value is made too large, to show what a
// failing block leaves behind.
TEST_F(StandIn, AnArrayFetchFillsEachRowOfItsBuffersAsFetchesOfOneRowWould) {
    ASSERT_EQ(
        session->execute(
            "CREATE TABLE own.y (k INTEGER NOT NULL, s SMALLINT, b BIGINT, d DOUBLE, c CHAR(4), "
            "t TIMESTAMP NOT NULL DEFAULT '1999-12-31 23:59:58', r CHAR(2) FOR BIT DATA NOT NULL DEFAULT x'4142')"),
        0);
    for (int32_t key = 1; key <= 7; ++key) {
        // The even rows are NULL but for their defaults.
        ASSERT_EQ(key % 2 == 0 ? session->execute("INSERT INTO own.y (k) VALUES (?)", {key})
                               : session->execute("INSERT INTO own.y (k,s,b,d,c) VALUES (?,?,?,?,?)",
                                                  {key, -key, key * 1000, key, std::string(key, 'x').substr(0, 3)}),
                  0);
    }
    // Some columns appear more than once, with different buffer types, so one row tries several
    // conversions of the same value.
    const struct {
        const char* name;
        SQLSMALLINT type;
        SQLINTEGER size;
    } columns[] = {{"k", SQL_C_LONG, 4},  {"s", SQL_C_SHORT, 2},  {"b", SQL_C_LONG, 4},  {"d", SQL_C_DOUBLE, 8},
                   {"d", SQL_C_FLOAT, 4}, {"c", SQL_C_CHAR, 4},   {"c", SQL_C_WCHAR, 8}, {"t", SQL_C_TIMESTAMP, 16},
                   {"t", SQL_C_DATE, 6},  {"r", SQL_C_BINARY, 2}, {"s", SQL_C_DOUBLE, 8}};
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back("a."s + column.name);
    const std::string select = "SELECT " + join(names, ",") + " FROM own.y a WHERE a.k > ? ORDER BY 1";

    struct Fetched {
        std::vector<std::string> rows;   // each value's indicator and bytes, a row a line
        std::vector<std::string> calls;  // each fetch's outcome, SQLSTATE and count of rows
    };
    // Fetches the whole result with the given number of rows a block. An execution that fails
    // returns nothing, which the checks on the number of rows or calls then catch.
    const auto fetch_in_blocks = [&](SQLUINTEGER rows_per_fetch) {
        CliStatement statement(session->handle);
        Fetched fetched;
        SQLSetStmtAttr(statement.handle, SQL_ATTR_ROW_ARRAY_SIZE,
                       reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(rows_per_fetch)), 0);
        // Starts at a number that no fetch here can report, so an unwritten count would be seen.
        SQLUINTEGER count = 99;
        SQLSetStmtAttr(statement.handle, SQL_ATTR_ROWS_FETCHED_PTR, &count, 0);
        if (statement.execute(select, {0}) != 0) return fetched;
        std::vector<std::string> data;
        std::vector<std::vector<SQLINTEGER>> indicators;
        for (const auto& column : columns) {
            data.emplace_back(column.size * rows_per_fetch, '?');
            indicators.emplace_back(rows_per_fetch, 77);
        }
        // Binding waits until all buffers exist: adding to the vectors may move the strings
        // already in them, and an address bound earlier would then be wrong.
        for (size_t number = 0; number < std::size(columns); ++number) {
            SQLBindCol(statement.handle, number + 1, columns[number].type, data[number].data(), columns[number].size,
                       indicators[number].data());
        }
        // Limited to ten calls, so a driver that never reported the end would fail the comparison
        // and not hang the test.
        for (int call = 0; call < 10; ++call) {
            for (auto& column : data) std::ranges::fill(column, '?');
            for (auto& column : indicators) std::ranges::fill(column, 77);
            const SQLRETURN returned = SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0);
            char state[6] = "", message[SQL_MAX_MESSAGE_LENGTH + 1];
            SQLINTEGER sqlcode;
            if (returned == SQL_ERROR)
                SQLGetDiagRec(SQL_HANDLE_STMT, statement.handle, 1, state, &sqlcode, message, sizeof message, nullptr);
            // Success has no SQLSTATE, so there are two blanks in "0  3": code 0, an empty state
            // and three rows.
            fetched.calls.push_back(formatted("%d %s %u", returned, state, count));
            if (returned == SQL_NO_DATA) break;
            for (SQLUINTEGER row = 0; row < rows_per_fetch; ++row) {
                std::string line;
                for (size_t number = 0; number < std::size(columns); ++number) {
                    const SQLINTEGER size = columns[number].size;
                    // Cuts the row's bytes out of the column's array: row 2 of a column of four
                    // bytes starts at byte 8.
                    line += formatted("%d:", indicators[number][row]) + data[number].substr(row * size, size) + '|';
                }
                fetched.rows.push_back(line);
            }
        }
        return fetched;
    };

    // One row at a time, which the driver does by default.
    const Fetched single = fetch_in_blocks(1);
    ASSERT_EQ(single.rows.size(), 7u);
    EXPECT_EQ(single.calls.back(), "100  0");
    // The bytes are those of a little-endian machine: s = -1 is ff ff, and b = 1000 is e8 03 00
    // 00.
    EXPECT_THAT(single.rows[0], testing::StartsWith("4:\1\0\0\0|2:\xff\xff|4:\xe8\3\0\0|8:"s));
    // The year 1999 is 7CF in hexadecimal, so its bytes are \xcf\7. The rest are octal escapes or
    // characters: \14 is 12, \37 is 31, \27 is 23, ';' is 59 and ':' is 58.
    EXPECT_THAT(single.rows[0], testing::HasSubstr("|4:x   |8:x\0 \0 \0 \0|16:\xcf\7\14\0\37\0\27\0;\0:\0"s));
    // Row 2 is NULL except for its key and the two defaults. Each NULL has the indicator -1 and
    // leaves its bytes alone.
    EXPECT_THAT(single.rows[1], testing::StartsWith("4:\2\0\0\0|-1:??|-1:????|-1:????????|-1:????|-1:????|"s));
    EXPECT_THAT(single.rows[1], testing::EndsWith("|2:AB|-1:????????|"s));

    // In blocks, a short one last, and then none.
    const Fetched blocks = fetch_in_blocks(3);
    EXPECT_EQ(blocks.calls, (std::vector<std::string>{"0  3", "0  3", "0  1", "100  0"}));
    // Three blocks of three rows are listed, although the last has only one; the other two lines
    // show the untouched buffers.
    ASSERT_EQ(blocks.rows.size(), 9u);
    for (size_t row = 0; row < single.rows.size(); ++row) EXPECT_EQ(blocks.rows[row], single.rows[row]) << row;
    // What the last block does not reach is left as it was.
    EXPECT_EQ(blocks.rows[7],
              "77:????|77:??|77:????|77:????????|77:????|77:????|77:????????|77:????????????????|"
              "77:??????|77:??|77:????????|");
    // A block that takes all seven rows exactly still needs a second call to learn that there are
    // no more, just as a larger block does.
    EXPECT_EQ(fetch_in_blocks(7).calls, (std::vector<std::string>{"0  7", "100  0"}));
    EXPECT_EQ(fetch_in_blocks(10).calls, (std::vector<std::string>{"0  7", "100  0"}));

    // A value that does not fit fails its block; the rows before it are there, and the next block goes on behind it.
    ASSERT_EQ(session->execute("UPDATE own.y a SET b=b+ ? WHERE a.k=?", {INT32_MAX, 5}), 0);
    const Fetched failed = fetch_in_blocks(3);
    // The second block holds the keys 4, 5 and 6 and fails at 5. The third gives 6 and 7, so 6 is
    // not lost with the failed block.
    EXPECT_EQ(failed.calls, (std::vector<std::string>{"0  3", "-1 22003 3", "0  2", "100  0"}));
    ASSERT_EQ(failed.rows.size(), 9u);
    EXPECT_EQ(failed.rows[3], single.rows[3]);
    // In the failing row the columns before b are filled, s with -5 as fb ff. The columns from b
    // on are as they were before the call.
    EXPECT_THAT(failed.rows[4], testing::StartsWith("4:\5\0\0\0|2:\xfb\xff|77:????|77:"s));
    // Key 6 would have come here but was not reached; it is the first row of the next block.
    EXPECT_THAT(failed.rows[5], testing::StartsWith("77:????|"s));
    EXPECT_EQ(failed.rows[6], single.rows[5]);
    EXPECT_EQ(failed.rows[7], single.rows[6]);
}

// A text shorter than its buffer is filled up with blanks. Blanks at its end may be cut off to
// make it fit, but other characters may not, and then the buffer stays as it was.
TEST_F(StandIn, AFetchedTextFillsItsBufferWithBlanksOrLeavesItAsItWas) {
    ASSERT_EQ(session->execute("CREATE TABLE own.x (k INTEGER NOT NULL, c CHAR(10) NOT NULL)"), 0);
    const struct {
        std::string stored, fetched;  // into a buffer of four bytes
        bool ok;
    } cases[] = {
        {"ab", "ab  ", true},       {"abcd  ", "abcd", true},  {"", "    ", true},
        {"\xe9z", "\xe9z  ", true}, {"abcdef", "????", false}, {"\xe9zzzz", "????", false},
    };
    for (int32_t key = 0; const auto& [stored, fetched, ok] : cases) {
        ASSERT_EQ(session->execute("INSERT INTO own.x (k, c) VALUES (?, ?)", {++key, stored}), 0);
        CliStatement statement(session->handle);
        ASSERT_EQ(statement.execute("SELECT a.c FROM own.x a WHERE a.k = ?", {key}), 0);
        // The value's four characters set the size of the buffer as well as its first contents.
        // \xe9 takes one byte in it, so "\xe9z" needs two blanks.
        Value value = std::string("????");
        EXPECT_EQ(statement.fetch(value) == 0, ok) << stored;
        EXPECT_EQ(value, Value(fetched)) << stored;
    }
}

TEST_F(StandIn, WideKeysFollowTheUnicodeCollation) {
    // Given in the order that the server must return, which is not that of the code units: 'A'
    // sorts behind 'a', and U+1F600, two units long, comes before the letters.
    const Values ordered{u"\1\1\1",   u"\ta ", u"   ",      u"\U0001F600 ",       u"a\tb", u"a  ", u"A  ",
                         u"\u00e4  ", u"b  ",  u"\u4e2d  ", u"\uFFF8\uFFF8\uFFF8"};
    ASSERT_EQ(session->execute("CREATE TABLE own.s (c VARGRAPHIC(3) NOT NULL)"), 0);
    for (const Value& key : ordered) ASSERT_EQ(session->execute("INSERT INTO own.s (c) VALUES (?)", {key}), 0);
    EXPECT_EQ(session->query("SELECT a.c FROM own.s a ORDER BY 1", {}, u"   "), ordered);
    // A narrow literal is compared with a wide column here, and 'b' must match the value with its
    // two blanks.
    EXPECT_EQ(session->query("SELECT a.c FROM own.s a WHERE a.c = 'b'", {}, u"   "), Values{u"b  "});
}

// Adds five columns in one statement, with defaults written in DB2's forms, and reads them from a
// row that was there before. A last part changes the table beneath a query that has been run
// already.
TEST_F(StandIn, AddedColumnsGetTheirDefaults) {
    fill(1);
    ASSERT_EQ(
        session->execute(
            "alter table own.t ADD COLUMN c CHAR(30) NOT NULL DEFAULT 'it''s ? DOUBLE -- ;\xe9' ADD COLUMN g "
            "VARGRAPHIC(3) "
            "NOT NULL DEFAULT UX'00E4D83DDE00' ADD COLUMN d DATE NOT NULL DEFAULT '02/28/2001' ADD COLUMN r CHAR(2) "
            "FOR BIT DATA NOT NULL DEFAULT x'4142' ADD COLUMN s TIMESTAMP NOT NULL DEFAULT '1999-12-31 23:59:58'"),
        0);
    // Removes the default for later rows only; the row that already got its value must keep it, as
    // the next read shows.
    EXPECT_EQ(session->execute("alter table own.t alter column c drop default"), 0);
    // The default's text has a doubled quote, a question mark, a type's name, a comment sign and a
    // semicolon. All must be taken as plain characters. The buffer of 20 bytes takes the 19
    // characters and one of the column's blanks.
    EXPECT_EQ(session->query("SELECT a.c FROM own.t a", {}, std::string(20, ' ')), Values{"it's ? DOUBLE -- ;\xe9 "});
    EXPECT_EQ(session->query("SELECT a.g FROM own.t a", {}, u"   "), Values{u"\u00e4\U0001F600"});
    EXPECT_EQ(session->query("SELECT (x'43'||a.r) FROM own.t a", {}, "   "), Values{"CAB"});

    CliStatement times(session->handle);
    DATE_STRUCT date{2001, 2, 28};
    TIMESTAMP_STRUCT time{};
    // The date is bound as a structure and must match the default that was written in the form
    // 02/28/2001.
    SQLBindParameter(times.handle, 1, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 6, 0, &date, 6, nullptr);
    SQLBindCol(times.handle, 1, SQL_C_TIMESTAMP, &time, 16, nullptr);
    // Called without values, so the parameter and the column bound above stay in use.
    ASSERT_EQ(times.execute("SELECT a.s FROM own.t a WHERE a.d = ?"), 0);
    ASSERT_EQ(SQLFetchScroll(times.handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(formatted("%d-%d-%d %d:%d:%d", time.year, time.month, time.day, time.hour, time.minute, time.second),
              "1999-12-31 23:59:58");

    // A prepared query outlives a change of its table's types.
    EXPECT_EQ(keys(), Values{0});
    ASSERT_EQ(session->execute("DROP TABLE own.t"), 0);
    ASSERT_EQ(session->execute("CREATE TABLE own.t (k DOUBLE NOT NULL)"), 0);
    // The new table is empty. An error would have come back as one negative code, so the empty
    // list also shows that the query ran.
    EXPECT_EQ(keys(), Values{});
}

// Text that cannot be translated must give DB2's syntax error and not reach the server in part.
// The second text, for instance, has a valid DELETE in front of what is refused.
TEST_F(StandIn, WhatIsNotUnderstoodIsAnError) {
    for (const char* sql :
         {"TRUNCATE own.t", "DELETE FROM own.t; DROP TABLE own.t", "DELETE FROM own.t -- a", "SELECT 'open",
          "SELECT $1", "SELECT a.k FROM own.t a ORDER BY a.k", "SELECT (a.k FROM own.t a", "SELECT FROM WHERE"}) {
        EXPECT_EQ(session->execute(sql), -104) << sql;
    }
    // These texts are understood but fail at the server, and each needs the sqlcode of its own
    // cause: a table that exists already, an index that does not.
    EXPECT_EQ(session->execute("CREATE TABLE own.t (k INTEGER NOT NULL)"), -601);
    EXPECT_EQ(session->execute("DROP INDEX It_2"), -204);
    // With eight keys the remainders repeat once: 0 and 7 both have v = 0. So the unique index on
    // v cannot be made.
    fill(8);
    EXPECT_EQ(session->execute("CREATE UNIQUE INDEX It_2 ON own.t (v)"), -603);
}

/// Appends `piece` to the BLOB of the row with `reference`, as the driver does: the piece comes at execution.
int32_t append(CliSession& in, const std::string& reference, const std::string& piece) {
    CliStatement statement(in.handle);
    SQLPrepare(statement.handle, "update own.b set b = concat(b,?) where r = ?", SQL_NTS);
    // The indicator says that the value will be sent during the execution, so no address is bound
    // for it. Both variables are read through pointers when the statement runs and must live until
    // then.
    SQLINTEGER later = SQL_DATA_AT_EXEC, length = static_cast<SQLINTEGER>(reference.size());
    SQLBindParameter(statement.handle, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, nullptr, 0, &later);
    // The interface wants a pointer that is not const, but for an input parameter it only reads
    // from it.
    SQLBindParameter(statement.handle, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, length, 0,
                     const_cast<char*>(reference.data()), length, &length);
    SQLRETURN returned = SQLExecute(statement.handle);
    // If the execution does not ask for data, it has already succeeded or failed, and its code is
    // the answer.
    if (returned != SQL_NEED_DATA) return statement.code(returned);
    SQLPOINTER token = nullptr;
    // The first call names the parameter whose data is wanted. The piece then goes in one part,
    // and the second call tells that there is no more, which runs the statement and gives its
    // outcome.
    SQLParamData(statement.handle, &token);
    if (SQLPutData(statement.handle, piece.data(), static_cast<SQLINTEGER>(piece.size())) != SQL_SUCCESS) return -1;
    return statement.code(SQLParamData(statement.handle, &token));
}

// Appended pieces are held back and sent together later, so their errors also come later. The test
// checks that a reader of the same transaction cannot tell, and that nothing is committed when the
// server refuses them.
TEST_F(StandIn, PiecesAppendedToABlobAreStoredWholeOrTheCommitFails) {
    ASSERT_EQ(session->execute("CREATE TABLE own.b (k INTEGER NOT NULL,r CHAR(2) FOR BIT DATA NOT NULL,"
                               "b BLOB(2 G) NOT NULL) IN data INDEX IN idx"),
              0);
    ASSERT_EQ(session->execute("INSERT INTO own.b (k,r,b) VALUES (1,X'0101',BLOB(X''))"), 0);
    ASSERT_TRUE(session->commit());
    const std::string reference("\1\1", 2);
    // Reading the length also makes the session send the pieces it holds, which the checks after
    // the trigger rely on.
    const auto length = [&](CliSession& in) { return in.query("SELECT length(a.b) FROM own.b a"); };

    // Pieces that the server has not been sent yet are read back, and a rollback takes them with the first.
    for (const char* piece : {"ab", "cd", "", "ef"}) EXPECT_EQ(append(*session, reference, piece), 0);
    // No row has this reference, and the append must say so at once, although appends that do find
    // their row are held back. The pieces before and after it must still join up.
    EXPECT_EQ(append(*session, "\2\2", "gh"), SQL_NO_DATA);
    EXPECT_EQ(append(*session, reference, "ij"), 0);
    // A BLOB is not padded: eight bytes are written and the last two of the buffer keep their
    // dots.
    EXPECT_EQ(session->query("SELECT a.b FROM own.b a", {}, std::string(10, '.')), Values{"abcdefij.."s});
    EXPECT_EQ(append(*session, reference, "kl"), 0);
    EXPECT_EQ(length(*session), Values{10});
    // Undoes the pieces that were sent for the reads above as well as any still held, back to the
    // empty value that was committed.
    EXPECT_TRUE(session->rollback());
    EXPECT_EQ(length(*session), Values{0});

    // The server refuses the held pieces: the statement that sends them says so, and so does the commit, which rolls
    // back all that the transaction appended.
    const DirectConnection direct;
    // Made over a direct connection, since this is PostgreSQL's own language. From here on the
    // server refuses any value of more than four bytes.
    direct.execute(
        "CREATE FUNCTION own.short_blob() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF octet_length(NEW.b) > 4 "
        "THEN RAISE EXCEPTION 'too long'; END IF; RETURN NEW; END $$; CREATE TRIGGER short_blob BEFORE UPDATE ON "
        "own.b FOR EACH ROW EXECUTE FUNCTION own.short_blob()");
    // "abc" and "def" make six bytes, too many for the trigger, yet both appends return 0 because
    // they have not been sent.
    EXPECT_EQ(append(*session, reference, "abc"), 0);
    EXPECT_EQ(append(*session, reference, "def"), 0);
    // This query sends the pieces and gets their error, so it gives a code and not the length 6.
    EXPECT_NE(length(*session), Values{6});
    EXPECT_FALSE(session->commit());
    EXPECT_EQ(length(*session), Values{0});
    // Three bytes and one make four, just what the trigger allows, so this commit goes through and
    // another session sees it.
    EXPECT_EQ(append(*session, reference, "abc"), 0);
    EXPECT_EQ(append(*session, reference, "d"), 0);
    EXPECT_TRUE(session->commit());
    CliSession other;
    EXPECT_EQ(length(other), Values{4});
}

/// Makes a locator of the BLOB of the row of `key` as the driver does: the query runs before the column is bound.
SQLINTEGER locate(CliStatement& statement, int32_t key, SQLINTEGER& indicator) {
    // Checks with EXPECT because a function that returns a value cannot use the assertions that
    // return from it.
    EXPECT_EQ(statement.execute("SELECT b FROM own.b WHERE k = ?", {key}), 0);
    SQLINTEGER locator = 0;
    // The buffer is a local variable, so the locator is returned by value and the statement is not
    // fetched from again. The indicator belongs to the caller, who must keep it alive through the
    // call.
    SQLBindCol(statement.handle, 1, SQL_C_BLOB_LOCATOR, &locator, sizeof locator, &indicator);
    EXPECT_EQ(statement.code(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0)), 0);
    return locator;
}

/// The length of what `locator` stands for, or the sqlcode.
int32_t length_of(CliStatement& statement, SQLINTEGER locator) {
    // A length is never negative and the sqlcodes expected here are, so one integer can carry
    // either.
    SQLINTEGER length = 0, indicator = 0;
    const SQLRETURN returned = SQLGetLength(statement.handle, SQL_C_BLOB_LOCATOR, locator, &length, &indicator);
    return returned == SQL_SUCCESS ? length : statement.code(returned);
}

/// `count` bytes from `position` on through `locator`, or the sqlcode.
Value piece_of(CliStatement& statement, SQLINTEGER locator, SQLUINTEGER position, SQLUINTEGER count) {
    // Positions count from 1. The result is a text on success and an integer on failure, so a
    // comparison with Value(-138) cannot be met by bytes.
    std::string bytes(count, '.');
    SQLINTEGER length = 0, indicator = 0;
    const SQLRETURN returned = SQLGetSubString(statement.handle, SQL_C_BLOB_LOCATOR, locator, position, count,
                                               SQL_C_BINARY, bytes.data(), count, &length, &indicator);
    if (returned != SQL_SUCCESS) return statement.code(returned);
    return bytes.substr(0, length);
}

/// Bytes that do not compress, so that the server keeps them as large as they are; each seed gives others.
std::string incompressible_bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // A linear congruential generator in 32-bit unsigned arithmetic, which wraps around without
    // harm. Its top byte is used, and the same seed always gives the same bytes.
    for (char& byte : bytes) byte = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    return bytes;
}

// A locator stands for the value as it was when fetched. Pieces are read from its start, middle
// and end and past it, then the row is changed to show that the old locator does not give bytes of
// the new value.
TEST_F(StandIn, ALocatorReadsPiecesOfTheValueThatItWasMadeWith) {
    ASSERT_EQ(session->execute("CREATE TABLE own.b (k INTEGER NOT NULL,b BLOB(2 G)) IN data INDEX IN idx"), 0);
    ASSERT_TRUE(session->commit());
    const std::string large = incompressible_bytes(100'000, 1);
    // Writes past the session, with SQL and data of its own, and later plays the part of the other
    // session that changes the value.
    const DirectConnection direct;
    // Kept as they are, so that the server need not decompress all that lies before a piece.
    EXPECT_EQ(direct.execute("SELECT attstorage FROM pg_attribute WHERE attrelid = 'own.b'::regclass AND attname = 'b'")
                  .value(0, 0),
              "e");
    direct.execute("INSERT INTO own.b VALUES (1, decode('" + hex_encode(large) +
                   "', 'hex')), (2, 'abc'), (3, ''), (4, NULL)");

    CliStatement statement(session->handle);
    SQLINTEGER indicator = 0;
    const SQLINTEGER locator = locate(statement, 1, indicator);
    // The indicator gives the four bytes of the locator itself and not the length of the BLOB,
    // which has to be asked for.
    EXPECT_EQ(indicator, 4);
    EXPECT_EQ(length_of(statement, locator), 100'000);
    EXPECT_EQ(piece_of(statement, locator, 1, 30'000), Value(large.substr(0, 30'000)));
    // Position 90,001 with 10,000 bytes ends exactly at the last byte, 100,000, and must still be
    // allowed.
    EXPECT_EQ(piece_of(statement, locator, 90'001, 10'000), Value(large.substr(90'000)));
    EXPECT_EQ(piece_of(statement, locator, 100'000, 1), Value(large.substr(99'999)));
    // The first pair starts inside the value but would end at 100,009, the second starts one past
    // the end, and the third lies before position 1. None gives a shortened piece.
    for (const auto& [position, count] : {std::pair{99'990u, 20u}, {100'001u, 1u}, {0u, 1u}}) {
        EXPECT_EQ(piece_of(statement, locator, position, count), Value(-138)) << position;
    }

    const std::pair<int32_t, std::string> small[] = {{2, "abc"}, {3, ""}};
    for (const auto& [key, value] : small) {
        CliStatement other(session->handle);
        const SQLINTEGER held = locate(other, key, indicator);
        EXPECT_EQ(length_of(other, held), std::ssize(value));
        // For the empty value this asks for 0 bytes from position 1, which is allowed and gives an
        // empty text; one byte from there is not.
        EXPECT_EQ(piece_of(other, held, 1, value.size()), Value(value));
        EXPECT_EQ(piece_of(other, held, value.size() + 1, 1), Value(-138));
    }
    CliStatement none(session->handle);
    locate(none, 4, indicator);
    // A NULL has no locator to give, only the indicator.
    EXPECT_EQ(indicator, SQL_NULL_DATA);

    // Another session's commit makes a new value, which a new locator gives; the old one never gives bytes of it.
    direct.execute("UPDATE own.b SET b = b || '\\x00'::bytea WHERE k = 1");
    // The row has a new value now, and the old locator must answer with an error rather than with
    // ten bytes that would happen to be the same.
    EXPECT_EQ(piece_of(statement, locator, 1, 10), Value(-423));
    CliStatement again(session->handle);
    const SQLINTEGER later = locate(again, 1, indicator);
    EXPECT_EQ(length_of(again, later), 100'001);
    // Eleven bytes from 99,991 on end at 100,001: the last ten of the old value and the byte that
    // was added.
    EXPECT_EQ(piece_of(again, later, 99'991, 11), Value(large.substr(99'990) + '\0'));
}

// The same kind of query that can make a locator is here bound to an ordinary buffer. Which of the
// two is wanted is known only after the execution, when the column is bound.
TEST_F(StandIn, AKeyedReadOfOneLargeColumnIntoAPlainBufferGivesTheWholeValue) {
    ASSERT_EQ(session->execute("CREATE TABLE own.b (k INTEGER NOT NULL,b BLOB(2 G)) IN data INDEX IN idx"), 0);
    ASSERT_TRUE(session->commit());
    const std::string large = incompressible_bytes(100'000, 7);
    const DirectConnection direct;
    direct.execute("INSERT INTO own.b VALUES (1, decode('" + hex_encode(large) + "', 'hex')), (2, 'abc'), (3, NULL)");

    // The large value stays at the server until the fetch, which reads it whole into the buffer.
    const std::pair<int32_t, std::optional<std::string>> rows[] = {{1, large}, {2, "abc"}, {3, std::nullopt}};
    for (const auto& [key, expected] : rows) {
        CliStatement statement(session->handle);
        ASSERT_EQ(statement.execute("SELECT b FROM own.b WHERE k = ?", {key}), 0);
        // One byte larger than the large value, so the indicator and not the buffer's size has to
        // tell how much was written.
        std::string bytes(large.size() + 1, '.');
        SQLINTEGER indicator = 0;
        SQLBindCol(statement.handle, 1, SQL_C_BINARY, bytes.data(), static_cast<SQLINTEGER>(bytes.size()), &indicator);
        ASSERT_EQ(statement.code(SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0)), 0) << key;
        if (!expected) {
            EXPECT_EQ(indicator, SQL_NULL_DATA);
            continue;
        }
        ASSERT_EQ(indicator, std::ssize(*expected)) << key;
        // Uses EXPECT_TRUE so that a failure does not print 100,000 bytes.
        EXPECT_TRUE(bytes.substr(0, indicator) == *expected) << key;
    }
}

// Kills the server with one row uncommitted. A new session must get a working server with the
// committed rows, while the old session has to report its loss at the commit and must not go on as
// if nothing had happened.
TEST_F(StandIn, AKilledServerLosesOnlyWhatWasNotCommitted) {
    fill(2);
    ASSERT_EQ(insert(*session, 9), 0);
    // The first line of this file is the server's process number, and stoi stops at the end of it.
    // SIGKILL leaves the server no chance to write anything out.
    ASSERT_EQ(::kill(std::stoi(environment.read("db/data/postmaster.pid")), SIGKILL), 0);
    // Connects before the old session is used again, so the server is already back when that
    // session's commit fails.
    CliSession later;
    EXPECT_FALSE(session->commit());
    // The old connection does not recover by itself; its statements give -1224.
    EXPECT_EQ(insert(*session, 8), -1224);
    EXPECT_EQ(later.query("SELECT a.k FROM own.t a ORDER BY 1"), (Values{0, 1})) << later.refusal;
}

// Shows that TARV_POSTGRES decides which server a new session uses, in place of the one that
// belongs to the environment.
TEST_F(StandIn, ASettingLeadsToAnotherServer) {
    fill(1);
    const Environment second;
    ::setenv("TARV_POSTGRES", ("dbname=postgres host=" + environment.path("db/socket")).c_str(), 1);
    // Key 0 was written to the first environment's server, so finding it proves that the session
    // went there although a second environment has been made.
    EXPECT_EQ(CliSession().query("SELECT a.k FROM own.t a"), Values{0});
    ::setenv("TARV_POSTGRES", "host=/nowhere", 1);
    // A server that cannot be reached is told in refusal, with the place that was asked for.
    EXPECT_THAT(CliSession().refusal, testing::HasSubstr("/nowhere"));
    // The second environment's log stays empty: neither session had a server started there, not
    // even after the one that failed.
    EXPECT_EQ(second.read("db/server.log"), "");
}

// Run as root, the test gives its directory to an unprivileged user and makes the first connection
// from a child process under that user's identity. Without root it cannot change users and is
// skipped.
TEST(Cluster, IsMadeForAPlainUserToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "every other test shows it";
    const Environment environment;
    const passwd& user = *::getpwnam("nobody");
    // Done before the child starts, because the child gives up the right to write anywhere that
    // this user may not.
    ASSERT_EQ(::chown(environment.root().c_str(), user.pw_uid, user.pw_gid), 0);
    ForkedProcess client([&] {
        // The group has to change first: once the user is changed, the process may no longer
        // change its group. The exit code 2 tells a failure here from a failure of the database
        // work.
        if (::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) return 2;
        CliSession session;
        const bool stored = session.execute("CREATE TABLE own.t (k INTEGER NOT NULL)") == 0 &&
                            session.execute("INSERT INTO own.t (k) VALUES (?)", {7}) == 0 && session.commit();
        return stored ? 0 : 1;
    });
    ASSERT_EQ(client.wait(), 0) << environment.read("db/server.log");
    // The row that the child committed is read by the parent, which is still root, so both reach
    // the same server.
    EXPECT_EQ(CliSession().query("SELECT a.k FROM own.t a"), Values{7});
}

// Four processes connect for the first time at once, and all must end up with a working session.
// The directory's name alone has 150 characters, more than the address of a Unix socket can hold,
// so the path cannot be used for one as it stands.
TEST(Cluster, ManyFirstConnectionsMakeOneServerHoweverLongItsPath) {
    const Environment environment;
    const std::string root = environment.path(std::string(150, 'x'));
    environment.write(std::string(150, 'x') + "/file", "");
    ::setenv("QRV", root.c_str(), 1);
    std::list<ForkedProcess> clients;
    // All four are started before any is waited for, so that their first connections overlap. Each
    // reports through its exit code whether it was refused.
    for (int i = 0; i < 4; ++i) clients.emplace_back([] { return CliSession().refusal.empty() ? 0 : 1; });
    for (ForkedProcess& client : clients) EXPECT_EQ(client.wait(), 0);

    // Read before the server is stopped, since the check after it needs the process number.
    const int server = std::stoi(read_file(root + "/db/data/postmaster.pid"));
    EXPECT_EQ(environment.run("dbcluster", {"stop"}).status, 0);
    // Once the process is gone its entry under /proc is gone too, and the read gives an empty
    // text. So the stop must have ended the server and not merely returned 0.
    EXPECT_EQ(read_file(formatted("/proc/%d/cmdline", server)), "");
}

}  // namespace
}  // namespace tarv::test
