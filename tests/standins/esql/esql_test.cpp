/*
 * Drives the esql_ calls against a running PostgreSQL server and checks that codes, values, locks
 * and transactions look to the caller as Informix's would. The common fixture connects as conn_2
 * and makes a fresh table t, and a second fixture adds a table with large objects. A typical test
 * prepares a statement by name, declares and opens a cursor on it, fetches until a code other than
 * 0 comes, and closes. The outcome of a call is kept in a status that sqlcode(), isam(),
 * rows_processed() and esql_status() read, so it has to be looked at before the next call. A
 * DirectConnection goes to the server past these calls, to the schema "demo.informix", and plays
 * the other session or shows what is really stored.
 */
#include <gmock/gmock.h>

#include <stdlib.h>

#include <algorithm>

#include <thread>

#include "platform/system.h"

#include "standins/esql/session.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::ElementsAre;

struct StandIn : testing::Test {
    void SetUp() override {
        ASSERT_EQ(esql_connect("demo", "conn_2", nullptr, 0), 0) << esql_status()->parameter << environment.logs();
        ASSERT_EQ(execute("create table \"tarv\".t (k integer not null, c char(4) not null, d date, f float)"), 0)
            << esql_status()->parameter;
        // The index makes k unique, and the tests of duplicate keys depend on that. Its name, t_k,
        // is also the one that a later test tries to create a second time.
        ASSERT_EQ(execute("create unique index \"tarv\".t_k on \"tarv\".t ( k asc )"), 0) << esql_status()->parameter;
    }
    void TearDown() override {
        // Both names are closed whether or not the test opened them, and the results are ignored.
        // A test that opens a connection under a further name has to close it itself.
        for (const char* name : {"conn_2", "conn_3"}) esql_disconnect(name);
    }

    /// Inserts the keys, each with a text of it.
    int32_t insert(std::initializer_list<int32_t> keys) {
        // Each key is a statement of its own: outside begun work each row is committed alone, and
        // after a failure the rows before it stay. Key 7 gets the text "k7", which CHAR(4) pads to
        // four characters.
        for (int32_t key : keys) {
            Variables row({key, "k" + std::to_string(key)});
            if (int32_t code = execute("insert into \"tarv\".t (k, c) values (?, ?)", &row)) return code;
        }
        return 0;
    }

    /// The first column's integers of a query with parameters.
    static std::vector<int32_t> integers_with(const std::string& sql, Variables& parameters) {
        // A failed open gives its code as the only element, so a comparison with the expected keys
        // fails and shows the code. The fetch loop ends at the first code other than 0, whether
        // that is the end of the rows or an error.
        if (int32_t code = open_cursor("s_with", "c_with", sql, &parameters)) return {code};
        std::vector<int32_t> found;
        auto row = Variables::columns({{kHostInteger, 4}});
        while (fetch("c_with", row) == 0) found.push_back(std::get<int32_t>(row.value(0)));
        esql_close(esql_locate("c_with", kLocateCursor));
        return found;
    }

    Environment environment;
};

TEST_F(StandIn, ValuesGoAndComeByInformixsRules) {
    // 45000 days after 31 December 1899 is 16 March 2023.
    Variables row({7, "ab", 45000, 2.5});
    ASSERT_EQ(execute("insert into \"tarv\".t (k, c, d, f) values (?, ?, ?, ?)", &row), 0) << esql_status()->parameter;
    EXPECT_EQ(rows_processed(), 1);
    // The same four values are passed although the query has one marker; the first of them, 7, is
    // the one it takes.
    ASSERT_EQ(open_cursor("s1", "c1", "select k, c, d, f, d, c from \"tarv\".t where k = (0+?)", &row), 0)
        << esql_status()->parameter;
    // The date d and the text c are each read twice to show that the variable's type decides the
    // form. The date comes as a count of days or as month/day/year, which needs 10 characters and
    // an end byte; the text loses its padding in kHostText and keeps it in kHostFixedText.
    auto columns = Variables::columns(
        {{kHostShort, 2}, {kHostText, 10}, {kHostInteger, 4}, {kHostDouble, 8}, {kHostText, 11}, {kHostFixedText, 4}});
    ASSERT_EQ(fetch("c1", columns), 0) << esql_status()->parameter;
    EXPECT_EQ(columns.value(0), Value(7));
    EXPECT_EQ(columns.value(1), Value("ab"));
    EXPECT_EQ(columns.value(2), Value(45000));
    EXPECT_EQ(columns.value(3), Value(2.5));
    EXPECT_EQ(columns.value(4), Value("03/16/2023"));
    EXPECT_EQ(columns.value(5), Value("ab  "));
    EXPECT_EQ(fetch("c1", columns), kNotFound);
    EXPECT_EQ(esql_close(esql_locate("c1", kLocateCursor)), 0);
}

TEST_F(StandIn, NumbersComeIntoVariablesOfTheirOwnTypeAndOfEveryOther) {
    ASSERT_EQ(execute("create table \"tarv\".n (s smallint, i integer, r smallfloat, d float)"), 0)
        << esql_status()->parameter;
    // The first two values are limits: the smallest two-byte and the largest four-byte integer.
    // The two fractions are exact in binary, so they can be compared with ==.
    ASSERT_EQ(execute("insert into \"tarv\".n values (-32768, 2147483647, 1.5, -2.25)"), 0) << esql_status()->parameter;
    const struct {
        int16_t type;
        int32_t length;
        // An empty Value, or a list that ends before the column, means that the fetch must fail
        // with sqlcode. Fractions lose their decimals toward zero: 1.5 gives 1 and -2.25 gives -2.
        std::vector<Value> values;  // of s, i, r and d
        int32_t sqlcode = 0;
    } cases[] = {
        {kHostShort, 2, {Value(-32768), {}, Value(1), Value(-2)}, -1215},
        {kHostInteger, 4, {Value(-32768), Value(2147483647), Value(1), Value(-2)}},
        // A float holds the largest integer only as nearly as its 24 bits can.
        {kHostFloat, 4, {Value(-32768.0), Value(2147483648.0), Value(1.5), Value(-2.25)}},
        {kHostDouble, 8, {Value(-32768.0), Value(2147483647.0), Value(1.5), Value(-2.25)}},
        {kHostInteger, 2, {}, -1260},  // a variable too short for its type
    };
    for (const auto& each : cases) {
        for (int column = 0; column < 4; ++column) {
            const char* names[] = {"s", "i", "r", "d"};
            // One column is selected at a time, so a value that does not fit cannot hide the
            // result of another column.
            ASSERT_EQ(open_cursor("s1", "c1", std::string("select ") + names[column] + " from \"tarv\".n"), 0);
            auto variable = Variables::columns({{each.type, each.length}});
            const int32_t code = fetch("c1", variable);
            // Index 0 is the variant's empty alternative. For the too short integer the list has
            // no elements, so no column fits and all four must give -1260.
            const bool fits = column < static_cast<int>(each.values.size()) && each.values[column].index() != 0;
            SCOPED_TRACE(testing::Message()
                         << "type " << each.type << " length " << each.length << ", " << names[column]);
            if (!fits) {
                EXPECT_EQ(code, each.sqlcode);
                continue;
            }
            ASSERT_EQ(code, 0) << esql_status()->parameter;
            EXPECT_EQ(variable.value(0), each.values[column]);
        }
    }
}

TEST_F(StandIn, TextsOfHighBytesComeBackAsTheyWentAndInTheOrderOfTheirBytes) {
    // These bytes are not valid UTF-8. They go in once as a parameter and once, below, inside the
    // statement's text, and both ways must keep them unchanged.
    Variables row({1, "\xff\xc8x"});
    ASSERT_EQ(execute("insert into \"tarv\".t (k, c) values (?, ?)", &row), 0) << esql_status()->parameter;
    ASSERT_EQ(execute("insert into \"tarv\".t (k, c) values (2, '\xe9')"), 0) << esql_status()->parameter;
    ASSERT_EQ(insert({3}), 0);
    // The rows of a shareable read carry their identifiers too, which must not move the columns that ORDER BY numbers.
    ASSERT_EQ(open_cursor("s1", "c1", "select a.c, a.k from \"tarv\".t a order by 1"), 0) << esql_status()->parameter;
    // Five bytes are the four of the column and the end byte.
    auto columns = Variables::columns({{kHostText, 5}, {kHostInteger, 4}});
    std::vector<Value> texts;
    while (fetch("c1", columns) == 0) texts.push_back(columns.value(0));
    // By bytes, "k" (0x6b) comes before 0xe9 and 0xe9 before 0xff; a sort by the rules of a
    // language could place them differently.
    EXPECT_THAT(texts, ElementsAre(Value("k3"), Value("\xe9"), Value("\xff\xc8x")));
}

TEST_F(StandIn, NullsAndTruncatedTextsKeepToTheirVariables) {
    // A monostate goes to the server as NULL.
    Variables row({3, "abcd", std::monostate{}, std::monostate{}});
    ASSERT_EQ(execute("insert into \"tarv\".t (k, c, d, f) values (?, ?, ?, ?)", &row), 0) << esql_status()->parameter;
    ASSERT_EQ(open_cursor("s1", "c1", "select d, f, c from \"tarv\".t"), 0);
    // Three bytes leave room for two characters and the end byte, so "abcd" arrives as "ab".
    auto columns = Variables::columns({{kHostInteger, 4}, {kHostDouble, 8}, {kHostText, 3}});
    ASSERT_EQ(fetch("c1", columns), 0);
    // An indicator of -1 marks a NULL. For a text that was cut, the indicator gives the full
    // length instead, here 4, and a warning is set; the fetch itself still returns 0.
    EXPECT_EQ(columns.indicator(0), -1);
    EXPECT_EQ(columns.indicator(1), -1);
    EXPECT_EQ(columns.value(2), Value("ab"));
    EXPECT_EQ(columns.indicator(2), 4);
    EXPECT_EQ(esql_status()->warnings[1], 'W');
}

TEST_F(StandIn, AValueThatItsVariableCannotHoldIsRefused) {
    // 70000 lies above 32767, the largest number a two-byte variable holds.
    Variables row({70000, "ab"});
    ASSERT_EQ(execute("insert into \"tarv\".t (k, c) values (?, ?)", &row), 0);
    ASSERT_EQ(open_cursor("s1", "c1", "select k, c, k from \"tarv\".t"), 0);
    auto columns = Variables::columns({{kHostShort, 2}, {kHostText, 8}, {kHostDateTime, sizeof(DateTime)}});
    EXPECT_EQ(fetch("c1", columns), -1215);
    auto one_short = Variables::columns({{kHostShort, 2}});
    // The limit itself: -32768 still fits, and one less is refused.
    for (const auto& [number, code] : {std::pair{-32768, 0}, std::pair{-32769, -1215}}) {
        ASSERT_EQ(open_cursor("s1", "c1", "select " + std::to_string(number) + " from \"tarv\".t"), 0);
        EXPECT_EQ(fetch("c1", one_short), code) << number;
    }
    ASSERT_EQ(open_cursor("s1", "c1", "select c, c from \"tarv\".t"), 0);
    auto texts = Variables::columns({{kHostText, 8}, {kHostInteger, 4}});
    // The first column fits its variable, so the code comes from the second: the text "ab" is no
    // number.
    EXPECT_EQ(fetch("c1", texts), -1213);
    ASSERT_EQ(open_cursor("s1", "c1", "select k from \"tarv\".t"), 0);
    // Eight bytes are too few for a date-time variable, and that has its own code, apart from
    // those for values that do not fit.
    auto small = Variables::columns({{kHostDateTime, 8}});
    EXPECT_EQ(fetch("c1", small), -1260);
}

TEST_F(StandIn, ConnectionsAreNamedAndEachHasItsOwnStatements) {
    ASSERT_EQ(esql_prepare("s1", "select k from \"tarv\".t"), 0);
    // A name in use cannot be connected again, even to the same database.
    EXPECT_EQ(esql_connect("demo", "conn_2", nullptr, 0), -1802);
    ASSERT_EQ(esql_connect("demo", "conn_3", nullptr, 0), 0);
    // Connecting made conn_3 the current connection, and s1 belongs to conn_2, so the name is
    // unknown here.
    EXPECT_EQ(esql_locate("s1", kLocateStatement), nullptr);
    EXPECT_EQ(sqlcode(), -404);
    ASSERT_EQ(insert({1}), 0);  // on conn_3, and committed: the database is logged, and no work was begun
    // An unknown name is refused; the next line then goes back to conn_2, where s1 is still found.
    EXPECT_EQ(esql_set_connection("conn_9"), -1803);
    ASSERT_EQ(esql_set_connection("conn_2"), 0);
    EXPECT_NE(esql_locate("s1", kLocateStatement), nullptr);
    EXPECT_THAT(integers("select k from \"tarv\".t"), ElementsAre(1));
    EXPECT_EQ(esql_disconnect("conn_2"), 0);
    // Closing the current connection leaves none current, although conn_3 is still open, so even a
    // prepare fails.
    EXPECT_EQ(esql_prepare("s1", "select k from \"tarv\".t"), -349);
}

TEST_F(StandIn, ACursorOutlivesTheFreeOfItsStatementAndAPrepareReplacesAName) {
    ASSERT_EQ(insert({1, 2}), 0);
    ASSERT_EQ(open_cursor("s1", "c1", "select k from \"tarv\".t order by k"), 0);
    // The statement goes by its name, yet the cursor declared on it still fetches, closes and
    // opens again below. Only the second close in a row finds nothing open.
    ASSERT_EQ(esql_free(esql_locate("s1", kLocateToFree)), 0);
    auto row = Variables::columns({{kHostInteger, 4}});
    EXPECT_EQ(fetch("c1", row), 0);
    EXPECT_EQ(row.value(0), Value(1));
    ASSERT_EQ(esql_close(esql_locate("c1", kLocateCursor)), 0);
    EXPECT_EQ(esql_open(esql_locate("c1", kLocateCursor), nullptr, 0), 0);
    EXPECT_EQ(esql_close(esql_locate("c1", kLocateCursor)), 0);
    EXPECT_EQ(esql_close(esql_locate("c1", kLocateCursor)), kCursorNotOpen);

    ASSERT_EQ(esql_prepare("s2", "select k from \"tarv\".t where k = 1"), 0);
    // The second prepare takes over the name s2, so the cursor declared afterwards reads key 2 and
    // not key 1.
    ASSERT_EQ(esql_prepare("s2", "select k from \"tarv\".t where k = 2"), 0);
    // The order a new cursor needs: locate its name as a new one, declare it on a statement
    // already prepared, then open it.
    Named* cursor = esql_locate("c2", kLocateNewCursor);
    ASSERT_EQ(esql_declare(cursor, "c2", esql_locate("s2", kLocateDeclaredStatement), kDeclareWithHold), 0);
    ASSERT_EQ(esql_open(cursor, nullptr, 0), 0);
    EXPECT_EQ(fetch("c2", row), 0);
    EXPECT_EQ(row.value(0), Value(2));
}

TEST_F(StandIn, AStatementPreparedBeforeAnotherSessionChangedItsTableIsRefusedUntilPreparedAgain) {
    ASSERT_EQ(insert({1, 2}), 0);
    const std::string query = "select k, c from \"tarv\".t order by k";
    ASSERT_EQ(open_cursor("s1", "c1", query), 0) << esql_status()->parameter;
    Named* cursor = esql_locate("c1", kLocateCursor);
    ASSERT_EQ(esql_close(cursor), 0);
    DirectConnection other;
    // The statement was prepared while k was an integer; now the type of its result no longer
    // matches what the server would send.
    other.execute("ALTER TABLE \"demo.informix\".t ALTER COLUMN k TYPE bigint");

    EXPECT_EQ(esql_open(cursor, nullptr, 0), -710);
    // Opening again does not heal the statement, so a caller cannot get past the code by trying
    // twice.
    EXPECT_EQ(esql_open(cursor, nullptr, 0), -710) << "until it is prepared again";
    // The same text under a new name runs at once: being stale belongs to the prepared statement,
    // not to the text or the table.
    ASSERT_EQ(open_cursor("s2", "c2", query), 0) << "a statement prepared after the change runs";
    auto row = Variables::columns({{kHostInteger, 4}});
    EXPECT_EQ(fetch("c2", row), 0);
    EXPECT_EQ(row.value(0), Value(1));
    // The old cursor is freed before its name is prepared, declared and opened anew with the same
    // query.
    ASSERT_EQ(esql_free(esql_locate("c1", kLocateToFree)), 0);
    EXPECT_EQ(open_cursor("s1", "c1", query), 0);
    EXPECT_EQ(fetch("c1", row), 0);
    EXPECT_EQ(fetch("c1", row), 0);
    EXPECT_EQ(row.value(0), Value(2));
    EXPECT_EQ(execute("insert into \"tarv\".t (k, c) values (3, 'k3')"), 0) << "a change was never stale";
}

/// A read in an order of its columns' numbers is read as FETCH asks for its rows, a page at a time from the last key
/// on, as a cursor of Informix reads the rows that are there when it comes to them.
TEST_F(StandIn, ACursorReadsItsRowsAsFetchComesToThemAndSeesWhatWasCommittedBehindThem) {
    // There must be more rows than one page holds, or the changes made after the first fetch would
    // come too late to be seen.
    for (int32_t key = 0; key < 400; ++key) ASSERT_EQ(insert({key}), 0);
    Variables after({-1});
    ASSERT_EQ(open_cursor("s1", "c1", "select a.k from \"tarv\".t a where a.k > ? order by 1", &after), 0)
        << esql_status()->parameter;
    auto row = Variables::columns({{kHostInteger, 4}});
    ASSERT_EQ(fetch("c1", row), 0);
    DirectConnection other;
    other.execute("INSERT INTO \"demo.informix\".t (k, c) VALUES (1000, 'late')");
    other.execute("DELETE FROM \"demo.informix\".t WHERE k = 399");
    std::vector<int32_t> rest;
    while (fetch("c1", row) == 0) rest.push_back(std::get<int32_t>(row.value(0)));
    EXPECT_EQ(sqlcode(), kNotFound);
    // Of 400 rows the first was fetched before, 399 was deleted and 1000 was added: 400 - 1 - 1 +
    // 1 = 399.
    ASSERT_EQ(rest.size(), 399U);
    EXPECT_EQ(rest.front(), 1);
    EXPECT_EQ(rest.back(), 1000) << "the row committed behind the rows read so far";
    EXPECT_EQ(rest[rest.size() - 2], 398) << "and not the one deleted";
    EXPECT_TRUE(std::ranges::is_sorted(rest));

    // A change of the table's types between two pages: the next FETCH is refused until the statement is prepared again.
    ASSERT_EQ(esql_open(esql_locate("c1", kLocateCursor), after.descriptor(), 1), 0);
    ASSERT_EQ(fetch("c1", row), 0);
    other.execute("ALTER TABLE \"demo.informix\".t ALTER COLUMN k TYPE bigint");
    int32_t code = 0;
    // The rows already at hand may still be given, so the loop fetches on until the next page is
    // asked for and the code appears; the bound keeps it from running forever.
    for (int rows = 1; rows < 400 && code == 0; ++rows) code = fetch("c1", row);
    EXPECT_EQ(code, -710);
    // The cursor stays refused at the next open too, since nothing has prepared its statement
    // again.
    EXPECT_EQ(esql_open(esql_locate("c1", kLocateCursor), after.descriptor(), 1), -710);
}

TEST_F(StandIn, ATrimOfACharTakesItsTextAndNotItsEndMark) {
    ASSERT_EQ(insert({1}), 0);
    ASSERT_EQ(open_cursor("s1", "c1",
                          "select trim(trailing '1' from c), trim(leading 'k' from c), trim(both ' ' from c), "
                          "trim('k' from c) from \"tarv\".t where k = 1"),
              0)
        << esql_status()->parameter;
    auto row = Variables::columns({{kHostText, 5}, {kHostText, 5}, {kHostText, 5}, {kHostText, 5}});
    ASSERT_EQ(fetch("c1", row), 0) << esql_status()->parameter;
    // The exact text is left open, because blanks of the padding may follow the "1". What must
    // hold is that it starts with "k" and has only printable characters, from 0x20 to 0x7e, so
    // that an end mark would show.
    const std::string trailing = std::get<std::string>(row.value(0));
    EXPECT_TRUE(trailing.starts_with("k")) << trailing;
    EXPECT_TRUE(std::ranges::all_of(trailing, [](char c) { return c >= ' ' && c < 0x7f; })) << "no mark: " << trailing;
    EXPECT_EQ(row.value(1), Value("1"));
    EXPECT_EQ(row.value(2), Value("k1"));
    EXPECT_EQ(row.value(3), Value("1"));
}

TEST_F(StandIn, ACharMadeATextOrANumberGivesItsTextWithoutTheEndMark) {
    ASSERT_EQ(insert({7}), 0);
    // One half of the union casts a piece cut from a column, the "7" of "k7", and the other a
    // literal. Either would fail as a number if a mark came along with the digits.
    ASSERT_EQ(open_cursor("s1", "c1",
                          "select cast(substring(c from 2 for 1) as integer) from \"tarv\".t where k = 7 union all "
                          "select cast('12' as int) from \"tarv\".t where k = 7"),
              0)
        << esql_status()->parameter;
    auto number = Variables::columns({{kHostInteger, 4}});
    ASSERT_EQ(fetch("c1", number), 0) << esql_status()->parameter;
    EXPECT_EQ(number.value(0), Value(7));
    ASSERT_EQ(fetch("c1", number), 0);
    EXPECT_EQ(number.value(0), Value(12));
    // Here a VARCHAR meets a CHAR in one result column. The sort has to work on their plain texts,
    // "7" before "k7".
    ASSERT_EQ(open_cursor("s2", "c2",
                          "select cast(k as varchar(11)) from \"tarv\".t union all select c from \"tarv\".t "
                          "order by 1"),
              0)
        << esql_status()->parameter;
    auto text = Variables::columns({{kHostText, 12}});
    std::vector<Value> texts;
    while (fetch("c2", text) == 0) texts.push_back(text.value(0));
    EXPECT_THAT(texts, ElementsAre(Value("7"), Value("k7"))) << "a CHAR in a UNION with a VARCHAR";
}

TEST_F(StandIn, TwoCharVariablesCompareWithoutTheirTrailingBlanks) {
    ASSERT_EQ(insert({1, 2}), 0);
    // Neither marker stands beside a column that could give it the CHAR type, so the rule that
    // trailing blanks do not count must come from the values bound. The condition is the same for
    // all rows: both keys come back for =, and none for <>.
    Variables equal({std::string("ann   "), std::string("ann")});
    EXPECT_EQ(integers_with("select k from \"tarv\".t where ? = ? order by k", equal), (std::vector<int32_t>{1, 2}));
    Variables differ({std::string("ann   "), std::string("ann")});
    EXPECT_EQ(integers_with("select k from \"tarv\".t where ? <> ? order by k", differ), (std::vector<int32_t>{}));
}

TEST_F(StandIn, ADeferredPrepareIsCheckedOnlyAtOpen) {
    // Without deferring, the prepare itself asks the server, and the status names the missing
    // table.
    EXPECT_EQ(esql_prepare("s1", "select k from \"tarv\".missing"), -206);
    EXPECT_STREQ(esql_status()->parameter, "missing");
    ASSERT_EQ(esql_set_deferred_prepare(1), 0);
    // The same text now prepares with 0, and declaring works too. The first call to report the
    // missing table is the open.
    ASSERT_EQ(esql_prepare("s1", "select k from \"tarv\".missing"), 0);
    Named* cursor = esql_locate("c1", kLocateNewCursor);
    ASSERT_EQ(esql_declare(cursor, "c1", esql_locate("s1", kLocateDeclaredStatement), 0), 0);
    EXPECT_EQ(esql_open(cursor, nullptr, 0), -206);
    esql_set_deferred_prepare(0);
}

TEST_F(StandIn, PutHoldsRowsUntilFlushAndAFailingRowKeepsThoseBefore) {
    // Key 3 is already there, so the third of the four rows put below will collide.
    ASSERT_EQ(insert({3}), 0);
    ASSERT_EQ(open_cursor("s1", "c1", "insert into \"tarv\".t (k, c) values (?, ?)"), 0);
    Named* cursor = esql_locate("c1", kLocateCursor);
    for (int32_t key : {1, 2, 3, 4}) {
        Variables row({key, std::string("x")});
        // A put returns 0 even for the row that will fail, because nothing has reached the server
        // yet; the query after the loop still finds only key 3.
        ASSERT_EQ(esql_put(cursor, row.descriptor()), 0);
    }
    EXPECT_THAT(integers("select k from \"tarv\".t"), ElementsAre(3));
    // Rows 1 and 2 go in, 3 fails as a duplicate, and 4 is not tried: two rows are processed.
    EXPECT_EQ(esql_flush(cursor), -239);
    EXPECT_EQ(isam(), -100);
    EXPECT_EQ(rows_processed(), 2);
    // Nothing is left to send, which shows that row 4 was dropped with the failure. A caller that
    // wants it must put it again.
    EXPECT_EQ(esql_flush(cursor), 0);
    EXPECT_EQ(rows_processed(), 0);
    EXPECT_THAT(integers("select k from \"tarv\".t order by k"), ElementsAre(1, 2, 3));
    Variables last({5, std::string("y")});
    ASSERT_EQ(esql_put(cursor, last.descriptor()), 0);
    // Closing an insert cursor sends the rows still held, so row 5 arrives without a flush.
    EXPECT_EQ(esql_close(cursor), 0);
    EXPECT_EQ(rows_processed(), 1);
    EXPECT_EQ(esql_put(cursor, last.descriptor()), kCursorNotOpen);
    EXPECT_THAT(integers("select k from \"tarv\".t order by k"), ElementsAre(1, 2, 3, 5));
}

TEST_F(StandIn, DescribeGivesEachColumnsTypeLengthAndName) {
    ASSERT_EQ(esql_prepare("s1", "select k, c, d, f from \"tarv\".t"), 0);
    // The call makes the descriptor and hands it over; the caller frees it with
    // esql_free_descriptor.
    Descriptor* columns = nullptr;
    ASSERT_EQ(esql_describe(esql_locate("s1", kLocateStatement), &columns), 0);
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->count, 4);
    EXPECT_STREQ(columns->entries[0].name, "k");
    EXPECT_EQ(columns->entries[0].type, kHostInteger);
    // The DATE column is described as an integer, the count of days in which its values come.
    EXPECT_EQ(columns->entries[2].type, kHostInteger);
    EXPECT_EQ(columns->entries[3].type, kHostDouble);
    // Only the columns are described; the memory for their values is still to be set before a
    // fetch can use the descriptor.
    EXPECT_EQ(columns->entries[1].data, nullptr);
    esql_free_descriptor(columns);
}

TEST_F(StandIn, OneStatementATextOrASyntaxError) {
    // One semicolon and a line end behind a statement are no second statement.
    EXPECT_EQ(execute("select k from \"tarv\".t;\n"), 0);
    EXPECT_EQ(execute("select k from \"tarv\".t; select k from \"tarv\".t"), -201);
    EXPECT_EQ(execute("drop table \"tarv\".t; drop table \"tarv\".t"), -201);
    // The count works only because t still exists: the text with two drops was refused as a whole,
    // and not even its first half ran.
    EXPECT_THAT(integers("select count(*) from \"tarv\".t"), ElementsAre(0));
}

// The two codes a failure leaves. An isam of 0 means that there is no finer reason to report.
struct ErrorCase {
    const char* sql;
    int32_t sqlcode, isam;
};

TEST_F(StandIn, EachFailureOfTheServerHasItsInformixCode) {
    ASSERT_EQ(insert({1}), 0);
    // The order matters little, but the row with key 1 does: the duplicate and the division by
    // zero need it. An update that matches no row gives 0 here, because this database is not
    // marked ANSI.
    const ErrorCase cases[] = {
        {"insert into \"tarv\".t (k, c) values (1, 'a')", -239, -100},
        {"update \"tarv\".t set k = 1 where k = 2", 0, 0},
        {"select k from \"tarv\".nothing", -206, 0},
        {"create table \"tarv\".t (k integer)", -310, 0},
        {"create index \"tarv\".t_k on \"tarv\".t ( k asc )", -316, 0},
        {"drop index \"tarv\".no_index", -319, 0},
        {"select nothing from \"tarv\".t", -217, 0},
        {"select k / 0 from \"tarv\".t", -1202, 0},
        {"insert into \"tarv\".t (k) values (5)", -391, 0},
        {"select k from \"tarv\".t where k = (select k from \"tarv\".t union select 2 from \"tarv\".t)", -284, 0},
        {"select pg_advisory_lock(k, 'x') from \"tarv\".t", -674, 0},
        {"commit work", -255, 0},
        {"select k from from", -201, 0},
        {"select to_number('x', 'y') from \"tarv\".t", -1213, 0},
    };
    for (const auto& [sql, code, isam_code] : cases) {
        // The returned code is ignored on purpose; it is read from the status, where the finer
        // isam code stands as well.
        execute(sql);
        EXPECT_EQ(sqlcode(), code) << sql << ": " << esql_status()->parameter;
        EXPECT_EQ(isam(), isam_code) << sql;
    }
    ASSERT_EQ(insert({2}), 0);
    // The same duplicate key as above, but by an update: the sqlcode names the kind of statement,
    // -346 and not -239, while the isam code -100 names the reason and stays.
    EXPECT_EQ(execute("update \"tarv\".t set k = 1 where k = 2"), -346);
    EXPECT_EQ(isam(), -100);
}

TEST_F(StandIn, ARowLockFailsAChangeAtOnceUnlessTheLockModeWaits) {
    ASSERT_EQ(insert({1}), 0);
    DirectConnection other;
    // The other session keeps its work open, and with it the lock on the row, until its COMMIT
    // below.
    other.execute("SET search_path = \"demo.informix\"; BEGIN; SELECT k FROM t FOR UPDATE");
    EXPECT_EQ(execute("update \"tarv\".t set f = 1 where k = 1"), -346);
    EXPECT_EQ(isam(), -107);
    // The code depends on the statement, -346 for an update, -244 for a read and -240 for a
    // delete; the isam code -107 says in all three that a row is locked.
    ASSERT_EQ(open_cursor("s1", "c1", "select k from \"tarv\".t for update"), -244);
    EXPECT_EQ(isam(), -107);
    EXPECT_EQ(execute("delete from \"tarv\".t"), -240);
    EXPECT_EQ(execute("set lock mode to wait 1"), 0);
    // With a wait of one second it still fails, since the lock is held for longer than that.
    EXPECT_EQ(execute("update \"tarv\".t set f = 1 where k = 1"), -346);
    EXPECT_EQ(isam(), -107);
    other.execute("COMMIT");
    EXPECT_EQ(execute("update \"tarv\".t set f = 1 where k = 1"), 0);
    EXPECT_EQ(rows_processed(), 1);
}

TEST_F(StandIn, ADeadlockFailsTheChangeThatWaitedFirst) {
    ASSERT_EQ(insert({1, 2}), 0);
    // Waiting without limit, so that only the server's deadlock check, and no timeout, can end the
    // wait.
    ASSERT_EQ(execute("set lock mode to wait"), 0);
    ASSERT_EQ(esql_begin_work(), 0);
    ASSERT_EQ(execute("update \"tarv\".t set f = 1 where k = 1"), 0);
    DirectConnection other;
    // The locks are now crossed: this connection holds row 1, the other holds row 2, and each is
    // about to ask for the row of the other.
    other.execute("SET search_path = \"demo.informix\"; BEGIN; UPDATE t SET f = 2 WHERE k = 2");
    std::thread crossing([&] {
        DirectConnection watch;
        while (watch.number("SELECT count(*) FROM pg_locks WHERE NOT granted") == 0) std::this_thread::yield();
        try {
            other.execute("UPDATE t SET f = 2 WHERE k = 1");
            other.execute("COMMIT");
        } catch (const std::exception&) {
            other.execute("ROLLBACK");  // chosen in place of the stand-in's connection, which the test then shows
        }
    });
    EXPECT_EQ(execute("update \"tarv\".t set f = 1 where k = 2"), -346);
    EXPECT_EQ(isam(), -143);
    // The rollback has to come before the join: it ends the work that holds row 1, for which the
    // other thread may still be waiting.
    ASSERT_EQ(esql_rollback_work(), 0);
    crossing.join();
}

TEST_F(StandIn, RepeatableReadShareLocksTheRowsItFetchesUntilTheWorkEnds) {
    ASSERT_EQ(insert({1, 2, 3}), 0);
    ASSERT_EQ(esql_begin_work(), 0);
    ASSERT_EQ(open_cursor("s1", "c1", "select k from \"tarv\".t order by k"), 0);
    auto row = Variables::columns({{kHostInteger, 4}});
    // The isolation is set after the open, yet it counts: a row is locked by the isolation in
    // force when it is fetched.
    ASSERT_EQ(execute("set isolation to repeatable read"), 0);
    ASSERT_EQ(fetch("c1", row), 0);
    // Back to dirty read before the next fetch, so that row 1 is the only one locked.
    ASSERT_EQ(execute("set isolation to dirty read"), 0);
    EXPECT_EQ(row.value(0), Value(1));
    DirectConnection other;
    // After 100 milliseconds a blocked UPDATE gives up with an error; without a limit the test
    // would wait for its own lock.
    other.execute("SET lock_timeout = 100; SET search_path = \"demo.informix\"");
    EXPECT_ANY_THROW(other.execute("UPDATE t SET f = 1 WHERE k = 1"));
    // Row 2 has not been fetched yet, so it is free, even if the cursor already has it at hand.
    EXPECT_NO_THROW(other.execute("UPDATE t SET f = 2 WHERE k = 2"));
    // Now the roles change: the other session holds row 3 and the cursor runs into it.
    other.execute("BEGIN; SELECT k FROM t WHERE k = 3 FOR UPDATE");
    // Row 2 comes under dirty read and takes no lock. The fetch of row 3 under repeatable read
    // asks for a share lock, which the other session's FOR UPDATE keeps out.
    ASSERT_EQ(fetch("c1", row), 0);
    ASSERT_EQ(execute("set isolation to repeatable read"), 0);
    EXPECT_EQ(fetch("c1", row), -244);
    EXPECT_EQ(isam(), -107);
    other.execute("ROLLBACK");
    ASSERT_EQ(esql_commit_work(), 0);
    // The same update that failed above now passes, since the commit gave up the lock on row 1.
    EXPECT_NO_THROW(other.execute("UPDATE t SET f = 1 WHERE k = 1"));
}

TEST_F(StandIn, WorkIsCommittedOrRolledBackWholeAndALoggedDatabaseCommitsEachStatementAlone) {
    DirectConnection other;
    // Counts from another session, so it sees committed rows alone.
    const auto count = [&] { return other.number("SELECT count(*) FROM \"demo.informix\".t"); };
    ASSERT_EQ(insert({1}), 0);
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(esql_begin_work(), 0);
    // Work inside work is refused, but the work begun before goes on, as the rollback below shows.
    EXPECT_EQ(esql_begin_work(), -535);
    ASSERT_EQ(insert({2}), 0);
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(esql_rollback_work(), 0);
    EXPECT_EQ(esql_rollback_work(), -255);
    EXPECT_THAT(integers("select k from \"tarv\".t"), ElementsAre(1));
    ASSERT_EQ(execute("begin work"), 0);
    ASSERT_EQ(insert({3}), 0);
    ASSERT_EQ(open_cursor("s1", "c1", "select k from \"tarv\".t"), 0);
    ASSERT_EQ(open_cursor("s2", "c2", "select k from \"tarv\".t"), 0);
    Named* held = esql_locate("c2", kLocateNewCursor);
    // The cursor c2 is declared a second time, now with hold, on the statement prepared by
    // open_cursor; c1 stays an ordinary cursor for comparison.
    ASSERT_EQ(esql_declare(held, "c2", esql_locate("s2", kLocateDeclaredStatement), kDeclareWithHold), 0);
    ASSERT_EQ(esql_open(held, nullptr, 0), 0);
    ASSERT_EQ(execute("commit work"), 0);
    // Rows 1 and 3; row 2 went with the rollback.
    EXPECT_EQ(count(), 2);
    auto row = Variables::columns({{kHostInteger, 4}});
    // The commit closes the ordinary cursor, while the one declared with hold goes on to its first
    // row.
    EXPECT_EQ(fetch("c1", row), kCursorNotOpen);
    EXPECT_EQ(fetch("c2", row), 0);
}

/// A scan as the layer runs it: one cursor, opened again behind the last row of each set of three, whose read is held
/// between the sets unless the process changed something in between.
TEST_F(StandIn, AScanInSetsGoesOnBehindItsLastRowAndSeesTheChangesOfTheProcess) {
    for (int32_t key = 0; key < 60; key += 2) ASSERT_EQ(insert({key}), 0);
    ASSERT_EQ(esql_prepare("s_scan", "select a.k, a.c from \"tarv\".t a where a.k > ? order by 1"), 0);
    Named* cursor = esql_locate("c_scan", kLocateNewCursor);
    ASSERT_EQ(esql_declare(cursor, "c_scan", esql_locate("s_scan", kLocateDeclaredStatement), 0), 0);
    Variables after({-1});
    auto row = Variables::columns({{kHostInteger, 4}, {kHostText, 5}});
    // Opens behind the key in after, takes up to three rows, closes and moves after to the last
    // key read. If the open fails, its code is the only element; an empty set leaves after where
    // it was.
    const auto next_set = [&] {
        std::vector<int32_t> set;
        if (int32_t code = esql_open(cursor, after.descriptor(), 1)) return std::vector<int32_t>{code};
        while (set.size() < 3 && fetch("c_scan", row) == 0) set.push_back(std::get<int32_t>(row.value(0)));
        esql_close(cursor);
        if (!set.empty()) after.set(0, set.back());
        return set;
    };
    EXPECT_THAT(next_set(), ElementsAre(0, 2, 4));
    EXPECT_THAT(next_set(), ElementsAre(6, 8, 10));
    // Key 11 lies directly behind 10, the last key read. Rows kept from the read before would go
    // on with 12 and miss it.
    ASSERT_EQ(insert({11}), 0);
    EXPECT_THAT(next_set(), ElementsAre(11, 12, 14)) << "a change of the process reads the rows anew";
    // The scan stands at 14, so a read that was merely continued would still give 18.
    ASSERT_EQ(execute("delete from \"tarv\".t where k = 18"), 0);
    EXPECT_THAT(next_set(), ElementsAre(16, 20, 22));

    // Another connection's change, once committed, and work rolled back.
    ASSERT_EQ(esql_connect("demo", "conn_3", nullptr, 0), 0);
    ASSERT_EQ(esql_begin_work(), 0);
    ASSERT_EQ(insert({25}), 0);
    ASSERT_EQ(esql_set_connection("conn_2"), 0);
    EXPECT_THAT(next_set(), ElementsAre(24, 26, 28)) << "what another connection has not committed is not seen";
    ASSERT_EQ(esql_set_connection("conn_3"), 0);
    ASSERT_EQ(esql_commit_work(), 0);
    ASSERT_EQ(esql_set_connection("conn_2"), 0);
    // The scan has already gone on to 28, so it is set back to 24 to come past the place of 25
    // once more, now that this row is committed.
    after.set(0, 24);
    EXPECT_THAT(next_set(), ElementsAre(25, 26, 28));
    ASSERT_EQ(esql_begin_work(), 0);
    ASSERT_EQ(insert({29}), 0);
    // Begun work sees its own rows before the commit.
    EXPECT_THAT(next_set(), ElementsAre(29, 30, 32));
    ASSERT_EQ(esql_rollback_work(), 0);
    // Back to 28 again: 29 must be gone, although the set read within the work had it.
    after.set(0, 28);
    EXPECT_THAT(next_set(), ElementsAre(30, 32, 34)) << "rolled-back work is gone";

    // A key that the held read does not have, and one at its end.
    after.set(0, 49);
    EXPECT_THAT(next_set(), ElementsAre(50, 52, 54));
    // Only two rows are left. The set is short without an error, and the one after it is empty.
    EXPECT_THAT(next_set(), ElementsAre(56, 58));
    EXPECT_THAT(next_set(), ElementsAre());
}

/// Any other ordered read is one statement, sorted once by the server: it gives the rows that were there when it was
/// opened, however far the fetches are behind the rows at hand.
TEST_F(StandIn, AnOrderedReadThatDoesNotBeginAtAKeyGivesTheRowsOfItsOpen) {
    constexpr int32_t kRows = 400, kGone = 400, kAdded = 401;  // both far behind the first rows of every order
    // The keys are the even numbers from 0 to 798, 400 rows; kGone is one of them, and kAdded
    // falls in a gap.
    for (int32_t key = 0; key < 2 * kRows; key += 2) ASSERT_EQ(insert({key}), 0);
    DirectConnection other;
    // All five take in the whole table: the parameter is -1, and 9000 lies above the largest key.
    // What they lack is a start at a key in the order they sort by, or, in the first three, a
    // condition at all.
    const char* reads[] = {"select a.k from \"tarv\".t a order by 1", "select a.k from \"tarv\".t a order by 1 desc",
                           "select a.k, a.c from \"tarv\".t a order by 2,1",
                           "select a.k, a.c from \"tarv\".t a where a.k > ? order by 2,1",
                           "select a.k from \"tarv\".t a where a.k < 9000 order by 1 desc"};
    for (const char* sql : reads) {
        Variables after({-1});
        const bool bound = std::string_view(sql).find('?') != std::string_view::npos;
        ASSERT_EQ(open_cursor("s1", "c1", sql, bound ? &after : nullptr), 0) << sql << esql_status()->parameter;
        auto row = Variables::columns({{kHostInteger, 4}});
        ASSERT_EQ(fetch("c1", row), 0) << sql;
        std::vector<int32_t> read{std::get<int32_t>(row.value(0))};
        // Made after the first fetch, so a read that went back to the server by pages would lose
        // 400 and gain 401.
        other.execute(formatted("INSERT INTO \"demo.informix\".t (k, c) VALUES (%d, 'k%d')", kAdded, kAdded));
        other.execute(formatted("DELETE FROM \"demo.informix\".t WHERE k = %d", kGone));
        while (fetch("c1", row) == 0) read.push_back(std::get<int32_t>(row.value(0)));
        EXPECT_EQ(sqlcode(), kNotFound) << sql;
        EXPECT_EQ(read.size(), size_t{kRows}) << sql;
        EXPECT_EQ(std::ranges::count(read, kGone), 1) << sql;
        EXPECT_EQ(std::ranges::count(read, kAdded), 0) << sql;
        ASSERT_EQ(esql_close(esql_locate("c1", kLocateCursor)), 0);
        ASSERT_EQ(esql_free(esql_locate("c1", kLocateToFree)), 0);
        // The table is put back as it was, so that the next read starts from the same 400 rows.
        other.execute(formatted("DELETE FROM \"demo.informix\".t WHERE k = %d", kAdded));
        other.execute(formatted("INSERT INTO \"demo.informix\".t (k, c) VALUES (%d, 'k%d')", kGone, kGone));
    }
}

/// By a CHAR column and the key behind it, the sets together give every row once, in the order of one read.
TEST_F(StandIn, AScanInSetsByAPaddedTextGivesEachRowOnceInItsOrder) {
    for (int32_t key = 0; key < 40; ++key) ASSERT_EQ(insert({key}), 0);
    // Sorted as text, "k10" comes before "k2", so the keys do not simply rise. This order from one
    // read is the measure for the sets.
    const std::vector<int32_t> whole = integers("select k from \"tarv\".t order by c, k");
    ASSERT_EQ(whole.size(), 40U);
    ASSERT_EQ(esql_prepare("s_scan",
                           "select a.k, a.c from \"tarv\".t a where a.c > ? or (a.c = ? and a.k > ?) "
                           "order by 2,1"),
              0);
    Named* cursor = esql_locate("c_scan", kLocateNewCursor);
    ASSERT_EQ(esql_declare(cursor, "c_scan", esql_locate("s_scan", kLocateDeclaredStatement), 0), 0);
    // Four blanks come before any text that starts with "k", so the first set begins at the first
    // row.
    Variables after({std::string(4, ' '), std::string(4, ' '), -1});
    auto row = Variables::columns({{kHostInteger, 4}, {kHostText, 5}});
    std::vector<int32_t> scanned;
    // Forty rows need 14 sets of three, the last with one row. The six rounds after that must find
    // nothing, or a row would appear twice.
    for (int set = 0; set < 20; ++set) {
        ASSERT_EQ(esql_open(cursor, after.descriptor(), 1), 0);
        for (int i = 0; i < 3 && fetch("c_scan", row) == 0; ++i) {
            scanned.push_back(std::get<int32_t>(row.value(0)));
            // The row's text fills the first two markers and its key the third. The text comes
            // without its padding, "k1" and not "k1  ", and must still equal the stored CHAR, or
            // the next set would skip or repeat rows.
            after.set(0, row.value(1));
            after.set(1, row.value(1));
            after.set(2, row.value(0));
        }
        esql_close(cursor);
    }
    EXPECT_EQ(scanned, whole);
}

TEST_F(StandIn, TheMarksOfADatabaseShowInTheWarningsOfItsConnect) {
    DirectConnection other;
    // The marks are read when a connection is made, so the change shows on conn_3 and not on
    // conn_2, which is already open.
    other.execute("UPDATE \"demo.informix\".database_marks SET ansi = true, locale = 'de_de.8859-1'");
    // A locale unlike the database's mark accounts for the last W; the second connect, where the
    // two agree, has none.
    ASSERT_EQ(esql_putenv("DB_LOCALE=en_us.utf8"), 0);
    ASSERT_EQ(esql_connect("demo", "conn_3", nullptr, 0), 0);
    EXPECT_EQ(std::string(esql_status()->warnings, 8), "WWW    W");
    // ANSI: each change waits for COMMIT WORK, which needs no BEGIN WORK.
    ASSERT_EQ(insert({1}), 0);
    EXPECT_EQ(other.number("SELECT count(*) FROM \"demo.informix\".t"), 0);
    // In an ANSI database a change that finds no row reports it with kNotFound; elsewhere such a
    // statement gives 0.
    EXPECT_EQ(execute("delete from \"tarv\".t where k = 9"), kNotFound);
    ASSERT_EQ(esql_commit_work(), 0);
    EXPECT_EQ(other.number("SELECT count(*) FROM \"demo.informix\".t"), 1);

    other.execute("UPDATE \"demo.informix\".database_marks SET ansi = false, logged = false, locale = 'en_us.utf8'");
    ASSERT_EQ(esql_connect("demo", "conn_4", nullptr, 0), 0);
    EXPECT_EQ(std::string(esql_status()->warnings, 8), "        ");
    // Without logging there are no transactions to begin.
    EXPECT_EQ(esql_begin_work(), -256);
    // Closed here because TearDown does not know this name.
    esql_disconnect("conn_4");
}

TEST_F(StandIn, AnInterruptStopsTheCallThatRunsWithMinus213) {
    // Long enough that the open returns early only if the interrupt works.
    ASSERT_EQ(esql_prepare("s1", "select pg_sleep(30)"), 0);
    Named* cursor = esql_locate("c1", kLocateNewCursor);
    ASSERT_EQ(esql_declare(cursor, "c1", esql_locate("s1", kLocateDeclaredStatement), 0), 0);
    EXPECT_EQ(esql_busy(), 0);
    std::thread interrupter([] {
        while (esql_busy() != kRequestInProgress) std::this_thread::yield();
        esql_interrupt();
    });
    EXPECT_EQ(esql_open(cursor, nullptr, 0), -213);
    interrupter.join();
    EXPECT_EQ(esql_busy(), 0);
    // The connection has outlived the interrupt and answers the next query.
    EXPECT_THAT(integers("select count(*) from \"tarv\".t"), ElementsAre(0));
}

TEST_F(StandIn, AUserGivenWithThisMachinesNameConnectsAsThatUser) {
    ::setenv("TARV_POSTGRES", ("dbname=postgres host=" + environment.path("db/socket")).c_str(), 1);
    const auto host = platform::host_name();
    ASSERT_TRUE(host);
    Credentials* own = esql_make_credentials((*host + "\\tarv").c_str(), "");
    EXPECT_EQ(esql_connect("demo", "conn_3", own, 0), 0) << esql_status()->parameter;
    // The credentials belong to the caller, who releases them after the connect, whether it
    // succeeded or not.
    esql_release_credentials(own);
    // Another machine's user is another account, which the server asks for the password that it lacks.
    Credentials* other = esql_make_credentials("elsewhere\\tarv", "");
    EXPECT_EQ(esql_connect("demo", "conn_4", other, 0), -951);
    esql_release_credentials(other);
    ::unsetenv("TARV_POSTGRES");
}

TEST_F(StandIn, ALostConnectionIsANetworkFailure) {
    DirectConnection other;
    // Ends the client sessions on the server except the one that asks, which would otherwise cut
    // itself off in the middle of the query.
    other.execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
        "backend_type = 'client backend'");
    // The client learns of the loss only when it next uses the connection.
    EXPECT_EQ(execute("select k from \"tarv\".t"), -25580);
    EXPECT_STREQ(esql_status()->sqlstate, "08S01");
}

/// A BLOB table with a row whose object is made empty, as the driver inserts one.
struct Blobs : StandIn {
    void SetUp() override {
        // The base comes first, since it makes the connection that the statements below run on.
        StandIn::SetUp();
        ASSERT_EQ(execute("create table \"tarv\".b (k integer not null, b blob)"), 0) << esql_status()->parameter;
        // Makes a second insert of the same key fail, which the test of leftover objects needs.
        ASSERT_EQ(execute("create unique index \"tarv\".b_k on \"tarv\".b ( k asc )"), 0);
        ASSERT_EQ(insert_row(1), 0) << esql_status()->parameter;
    }

    // The object is made before its row, because the row stores its locator. The result is 0, the
    // large object call's error, or the code of the insert; in the last case the object already
    // exists and must not be left behind.
    int32_t insert_row(int32_t key) {
        CreateSpec* spec = nullptr;
        esql_lo_default_spec(&spec);
        esql_lo_spec_set_space(spec, "sbspace");
        int32_t error = 0;
        LargeObjectLocator locator{};
        const int32_t object = esql_lo_create(spec, kObjectReadWrite | kObjectUnbuffered, &locator, &error);
        esql_lo_spec_free(spec);
        if (object < 0) return error;
        esql_lo_write(object, "", 0, &error);
        esql_lo_close(object);
        auto row = Variables::columns({{kHostInteger, 4}, {kHostFixedBinary, sizeof locator}});
        row.put(0, key);
        row.put(1, locator);
        if (int32_t code = esql_prepare("s_blob", "insert into \"tarv\".b (k, b) values (?, ?)")) return code;
        return esql_execute(esql_locate("s_blob", kLocateStatement), row.descriptor());
    }

    // Expects a row with this key; the results of the calls are not checked.
    LargeObjectLocator locator_of(int32_t key) {
        auto row = Variables::columns({{kHostFixedBinary, sizeof(LargeObjectLocator)}});
        open_cursor("s_loc", "c_loc", "select b from \"tarv\".b where k = " + std::to_string(key));
        fetch("c_loc", row);
        esql_close(esql_locate("c_loc", kLocateCursor));
        return row.as<LargeObjectLocator>(0);
    }

    // Counts the large objects of the whole database, so a test must know how many it has made.
    // SetUp leaves one.
    int64_t objects() { return other.number("SELECT count(*) FROM pg_largeobject_metadata"); }

    // Made after the base's environment and destroyed before it, so the server is there for as
    // long as this connection.
    DirectConnection other;
};

TEST_F(Blobs, AppendsAreReadBackWithTheirSizeAndAClearEmptiesTheObject) {
    std::string piece(64 * 1024, 'x');
    // The pattern repeats every 251 bytes, and 65536 is no multiple of 251, so a read at a wrong
    // offset would not match by chance at a page or block boundary.
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 7 % 251);
    const LargeObjectLocator locator = locator_of(1);
    int32_t error = 0;
    // The object is opened anew for each piece, so the end to write at has to come from the stored
    // object and not from a position kept in the handle.
    for (int i = 0; i < 4; ++i) {
        const int32_t object = esql_lo_open(&locator, kObjectReadWrite, &error);
        ASSERT_GE(object, 0) << error;
        EXPECT_EQ(esql_lo_write_with_seek(object, piece.data(), piece.size(), 0, kSeekFromEnd, &error), 65536);
        ASSERT_EQ(esql_lo_close(object), 0);
    }
    const int32_t object = esql_lo_open(&locator, kObjectReadOnly, &error);
    LargeObjectStat* stat = nullptr;
    ASSERT_EQ(esql_lo_stat(object, &stat), 0);
    int64_t size = 0;
    esql_lo_stat_size(stat, &size);
    esql_lo_stat_free(stat);
    EXPECT_EQ(size, 4 * 65536);
    std::string read(piece.size(), '\0');
    // Offset 65536 is the start of the second piece, which must equal the first, since the same
    // piece was written four times.
    EXPECT_EQ(esql_lo_read_with_seek(object, read.data(), read.size(), 65536, kSeekFromStart, &error), 65536);
    EXPECT_EQ(read, piece);
    EXPECT_NE(esql_lo_truncate(object, 0), 0) << "a read-only object cannot be cleared";
    esql_lo_close(object);
    const int32_t writable = esql_lo_open(&locator, kObjectReadWrite, &error);
    ASSERT_EQ(esql_lo_truncate(writable, 0), 0);
    // The size is asked for again, since the earlier stat was taken before the clearing and has
    // been freed.
    ASSERT_EQ(esql_lo_stat(writable, &stat), 0);
    esql_lo_stat_size(stat, &size);
    esql_lo_stat_free(stat);
    EXPECT_EQ(size, 0);
    esql_lo_close(writable);
}

TEST_F(Blobs, ADroppedColumnTakesItsObjectsAlong) {
    EXPECT_EQ(objects(), 1);
    // The row itself stays, so no delete can clear the object away; it has to be unlinked as part
    // of the ALTER.
    ASSERT_EQ(execute("alter table \"tarv\".b drop b"), 0) << esql_status()->parameter;
    EXPECT_EQ(objects(), 0);
}

TEST_F(Blobs, ALocatorIsDescribedAsFixedBinary) {
    ASSERT_EQ(esql_prepare("s1", "select b from \"tarv\".b where k = ?"), 0);
    Descriptor* columns = nullptr;
    ASSERT_EQ(esql_describe(esql_locate("s1", kLocateStatement), &columns), 0);
    // Describing needs no value for the marker: the statement is only prepared, never executed.
    ASSERT_EQ(columns->count, 1);
    EXPECT_EQ(columns->entries[0].type, kHostFixedBinary);
    EXPECT_GE(columns->entries[0].length, 72);
    esql_free_descriptor(columns);
    EXPECT_NE(locator_of(1).object, 0u);
}

TEST_F(Blobs, NoObjectOutlivesItsRowItsTableOrAFailedInsert) {
    EXPECT_EQ(objects(), 1);
    // The object was created before the duplicate key was refused, so an unchanged count shows
    // that it was removed again.
    EXPECT_EQ(insert_row(1), -239);
    EXPECT_EQ(objects(), 1);
    ASSERT_EQ(insert_row(2), 0);
    EXPECT_EQ(objects(), 2);
    // Deleting the row takes its object along, and row 1 keeps its own.
    ASSERT_EQ(execute("delete from \"tarv\".b where k = 2"), 0);
    EXPECT_EQ(objects(), 1);
    // The object of row 1 goes although its row is never deleted by a statement of its own.
    ASSERT_EQ(execute("drop table \"tarv\".b"), 0);
    EXPECT_EQ(objects(), 0);
}

}  // namespace
}  // namespace tarv::test
