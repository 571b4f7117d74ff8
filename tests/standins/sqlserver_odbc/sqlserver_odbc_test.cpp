/*
 * Runs SQL Server texts through an ODBC driver that keeps its data in PostgreSQL, and checks the
 * rows, lengths, SQLSTATEs and native error numbers that an application would see. The StandIn
 * fixture installs the driver, connects a session and commits an empty dbo.t; a test then works
 * through that session, through raw statement handles on it, or through a second session. Work
 * counts for another session only once it is committed, so the tests commit before they open one
 * or compare with one. The locking tests rely on the opposite: locks last until the transaction of
 * their session ends. Binding tests hand over addresses, so the driver reads and writes the test's
 * own variables at each execution and fetch.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "support/odbc/odbc_session.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using namespace std::string_literals;

// A statement attribute of this driver and the value the tests give it. It has to be set on the
// handle before the statement runs, since it changes what execution does: the first rowset is
// fetched then, and not at the first SQLFetch.
constexpr SQLINTEGER kCursorOptions = 1230;
constexpr SQLULEN kFastForwardWithAutofetch = 3;
// Reads one row by its key and locks it. With autofetch set, the row is already read when
// execution returns, so the lock is held, or refused, at that point without any SQLFetch.
constexpr const char* kLockingRead = "SELECT a.k,a.v FROM dbo.t a WITH ( UPDLOCK ROWLOCK) WHERE a.k=?";

// In a connection string, braces let a value hold a ';' that would otherwise end it, and a doubled
// '}' inside them stands for one. A parser that cuts at the first ';' or at the first '}' misreads
// this value.
constexpr const char* kDsn = "DSN=tarvdsn;UID=tarv;PWD={a;b}}c}";
// Names the driver itself and so needs no data source. The blank, the angle brackets and the
// apostrophes in APP check that a value of free text does not upset the pairs around it.
constexpr const char* kDriverText = "Driver={SQL Server};SERVER=(local);UID=tarv;PWD=x;APP='test <set>'";

// Gives each test an environment of its own with a connected session and an empty dbo.t. The
// session is declared after the environment, so it is destroyed first, while the environment it
// was made in still exists.
struct StandIn : testing::Test {
    void SetUp() override {
        // The driver has to be installed before the session is made, since the connection text
        // refers to it by name. The session is an optional for this reason: it stays empty until
        // then.
        install_driver(environment);
        session.emplace(kDriverText);
        // The server's log goes into the message because a refused connection alone does not tell
        // why a server did not start. A fatal failure in SetUp keeps the test's body from running
        // on a missing session.
        ASSERT_TRUE(session->connected.ok()) << session->connected.message << environment.read("db/server.log");
        ASSERT_TRUE(session->run("CREATE TABLE dbo.t (k INTEGER NOT NULL,v INTEGER NOT NULL,s CHAR(8) NOT NULL)").ok());
        ASSERT_TRUE(session->run("ALTER TABLE dbo.t ADD CONSTRAINT It_1a PRIMARY KEY CLUSTERED (k)").ok());
        // Without this commit, other sessions would not see the table, and a test that rolls back
        // would lose it together with its own changes.
        ASSERT_TRUE(session->commit().ok());
    }

    // Adds the keys 0 to count - 1 with v = key % 7 and s = 'x', then commits: fill(3) gives v =
    // 0, 1, 2, and key 7 would have v = 0 again. With a count of 0 it only commits. An ASSERT that
    // fails here leaves this function alone, and the calling test goes on.
    void fill(int32_t count) {
        for (int32_t key = 0; key < count; ++key) {
            ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (?,?,'x')", {key, key % 7}).ok());
        }
        ASSERT_TRUE(session->commit().ok());
    }

    Environment environment;
    std::optional<OdbcSession> session;
};

// Each text has to reach the same catalog. The count proves it, since a read of a missing table
// gives -1 and not 0. The last two texts show that "." and "localhost" name the local server as
// "(local)" does, and that user, password and a final ';' may be there or not.
TEST_F(StandIn, ConnectsByDataSourceAndByDriverText) {
    for (const char* text :
         {kDsn, kDriverText, "Driver={SQL Server};SERVER=.", "Driver={SQL Server};Server=localhost;"}) {
        OdbcSession other(text);
        EXPECT_TRUE(other.connected.ok()) << text << ": " << other.connected.message;
        EXPECT_EQ(other.integers("SELECT count(*) FROM dbo.t (NOLOCK)"), std::vector<int32_t>{0}) << text;
    }
}

TEST_F(StandIn, InsertsAndReadsARow) {
    fill(3);
    // The ORDER BY number names the first selected column. Of the keys 0, 1 and 2, whose v equals
    // the key, the last two have v >= 1.
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.v>=1 ORDER BY 1"), (std::vector<int32_t>{1, 2}));
}

TEST_F(StandIn, ARefusedHostOrDriverLeavesNoConnection) {
    struct Case {
        const char* text;
        const char* sqlstate;
        int32_t native;
    };
    // The three cases fail at different stages. The unknown host is refused with a native error
    // number; the unknown driver and the unknown data source are refused before any server is
    // asked, and so have the native number 0.
    for (const auto& [text, sqlstate, native] : {
             Case{"Driver={SQL Server};SERVER=elsewhere;UID=tarv", "08001", 53},
             Case{"Driver={Other Server};SERVER=(local)", "01000", 0},
             Case{"DSN=nosuchdsn", "IM002", 0},
         }) {
        OdbcSession other(text, "");
        EXPECT_EQ(other.connected.sqlstate, sqlstate) << text << ": " << other.connected.message;
        EXPECT_EQ(other.connected.native, native) << text;
    }
}

// The second argument of a session names its catalog. Two catalogs may each have a dbo.t, and what
// is made in one must not appear in the other.
TEST_F(StandIn, ACatalogIsASchemaMadeAtItsFirstUseAndMustBeAPlainWord) {
    OdbcSession other(kDriverText, "E");
    ASSERT_TRUE(other.connected.ok()) << other.connected.message;
    // The dbo.t of the fixture belongs to another catalog, so this read fails, and `integers`
    // reports the failure as the single value -1. That the CREATE TABLE after it succeeds shows
    // the same thing from the other side.
    EXPECT_EQ(other.integers("SELECT count(*) FROM dbo.t (NOLOCK)"), std::vector<int32_t>{-1});
    EXPECT_TRUE(other.run("CREATE TABLE dbo.t (k INTEGER NOT NULL)").ok());
    EXPECT_TRUE(other.run("INSERT INTO dbo.t (k) VALUES (?)", {5}).ok());
    EXPECT_TRUE(other.commit().ok());
    // The row with key 5 is committed by now, so a 0 here means that the tables are separate, not
    // that the row is still hidden by an open transaction.
    EXPECT_EQ(session->integers("SELECT count(*) FROM dbo.t (NOLOCK)"), std::vector<int32_t>{0});

    // A blank, a quote that would end a quoted name early, and a leading digit each make the name
    // something other than a plain word. The connection itself is refused with 911, before a
    // schema could be made from the name.
    for (const char* name : {"D E", "D\"; DROP SCHEMA msql; --", "9lives"}) {
        OdbcSession refused(kDriverText, name);
        EXPECT_EQ(refused.connected.native, 911) << name;
    }
}

// Writes 200 rows by one prepared statement whose parameters are arrays, then reads them back
// through the same buffers, 64 rows at a time. The vectors must not change their size after they
// are bound, because the driver keeps their addresses.
TEST_F(StandIn, InsertsInArraysAndFetchesByRowsets) {
    // A text element takes 9 bytes: the 8 characters of CHAR(8) and the NUL. The 200 rows are no
    // multiple of 64, so that the last array and the last rowset are short ones.
    constexpr size_t kArray = 64, kRows = 200, kText = 9;
    OdbcStatement insert(session->handle);
    std::vector<int32_t> keys(kArray), values(kArray);
    std::vector<char> texts(kArray * kText);
    std::vector<SQLLEN> lengths(kArray, SQL_NTS);
    SQLULEN processed = 0;
    ASSERT_TRUE(
        insert.check(SQLPrepare(insert.handle, (SQLCHAR*)"INSERT INTO dbo.t (k,v,s) VALUES (?,?,?)", SQL_NTS)).ok());
    SQLBindParameter(insert.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys.data(), 0, nullptr);
    SQLBindParameter(insert.handle, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values.data(), 0, nullptr);
    // Arrays are bound by column. For texts the buffer length is also the distance from one
    // element to the next, so row 2 starts at byte 18. SQL_NTS in each length tells the driver to
    // look for the NUL.
    SQLBindParameter(insert.handle, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, texts.data(), kText,
                     lengths.data());
    SQLSetStmtAttr(insert.handle, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    for (size_t base = 0; base < kRows; base += kArray) {
        const size_t count = std::min(kArray, kRows - base);
        for (size_t row = 0; row < count; ++row) {
            keys[row] = static_cast<int32_t>(base + row);
            values[row] = keys[row] % 7;
            std::snprintf(&texts[row * kText], kText, "r%zu", base + row);
        }
        // Set anew for each round, since the last one has fewer rows: the counts are 64, 64, 64
        // and 8. With 64 left in place, the last round would insert 56 old rows of the round
        // before again.
        SQLSetStmtAttr(insert.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
        ASSERT_TRUE(insert.check(SQLExecute(insert.handle)).ok());
        EXPECT_EQ(processed, count);
    }
    ASSERT_TRUE(session->commit().ok());

    OdbcStatement select(session->handle);
    SQLULEN fetched = 0;
    // Size, row counter and columns are set before the fetches, which write to them. The buffers
    // of the insert serve again here, as its last execution is over.
    SQLSetStmtAttr(select.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
    SQLSetStmtAttr(select.handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(select.handle, 1, SQL_C_LONG, keys.data(), 0, nullptr);
    SQLBindCol(select.handle, 2, SQL_C_CHAR, texts.data(), kText, lengths.data());
    ASSERT_TRUE(select.run("SELECT a.k,a.s FROM dbo.t a ORDER BY 1").ok());
    std::vector<size_t> rowsets;
    size_t next = 0;
    // `next` runs on across the rowsets, so a row that is skipped, repeated or out of order is
    // noticed at once. Only the first `fetched` elements are looked at: after the last rowset,
    // those from 8 on still hold older rows.
    while (SQL_SUCCEEDED(SQLFetch(select.handle))) {
        rowsets.push_back(fetched);
        for (size_t row = 0; row < fetched; ++row, ++next) {
            ASSERT_EQ(keys[row], static_cast<int32_t>(next));
            // CHAR(8) comes back padded, with its NUL.
            const std::string written = "r" + std::to_string(next);
            EXPECT_EQ(std::string(&texts[row * kText]), written + std::string(8 - written.size(), ' '));
            // The length counts the padded characters without the NUL: "r7" comes back with six
            // blanks and a length of 8.
            EXPECT_EQ(lengths[row], 8);
        }
    }
    EXPECT_EQ(rowsets, (std::vector<size_t>{64, 64, 64, 8}));
}

// Covers the two ways in which a value may not fit what the caller bound. A NULL with no indicator
// to report it in is an error, while a text longer than its buffer is cut and gives only a
// warning.
TEST_F(StandIn, ANullNeedsAnIndicatorAndATextCutToFitItsBufferIsAWarning) {
    const Report made = session->run("CREATE TABLE dbo.n (k INTEGER NOT NULL,n INTEGER NULL,s CHAR(7) NOT NULL)");
    ASSERT_TRUE(made.ok()) << made.message;
    ASSERT_TRUE(session->run("INSERT INTO dbo.n (k,s) VALUES (?,'abcdefg')", {1}).ok());
    ASSERT_TRUE(session->commit().ok());

    int32_t value = 7;
    OdbcStatement bound(session->handle);
    SQLBindCol(bound.handle, 1, SQL_C_LONG, &value, 0, nullptr);
    ASSERT_TRUE(bound.run("SELECT a.n FROM dbo.n a").ok());
    // Execution succeeds, as the NULL is met only when its row is fetched. With a null pointer as
    // the indicator there is no place to report it, and leaving the old 7 in `value` unnoticed
    // would be worse than an error.
    const Report unbound = bound.check(SQLFetch(bound.handle));
    EXPECT_EQ(unbound.returned, SQL_ERROR);
    EXPECT_EQ(unbound.sqlstate, "22002") << unbound.message;

    OdbcStatement got(session->handle);
    ASSERT_TRUE(got.run("SELECT a.n FROM dbo.n a").ok());
    // No column is bound here, so the fetch has nothing to convert and succeeds. The same NULL
    // then fails at SQLGetData, for the same lack of an indicator.
    ASSERT_EQ(SQLFetch(got.handle), SQL_SUCCESS);
    const Report by_value = got.check(SQLGetData(got.handle, 1, SQL_C_LONG, &value, 0, nullptr));
    EXPECT_EQ(by_value.returned, SQL_ERROR);
    EXPECT_EQ(by_value.sqlstate, "22002") << by_value.message;

    // What fits, in whole characters, and its NUL; the indicator holds the whole length.
    char text[4] = "???";
    SQLLEN length = 0;
    OdbcStatement cut(session->handle);
    SQLBindCol(cut.handle, 1, SQL_C_CHAR, text, sizeof text, &length);
    ASSERT_TRUE(cut.run("SELECT a.s FROM dbo.n a").ok());
    const Report warned = cut.check(SQLFetch(cut.handle));
    EXPECT_EQ(warned.returned, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(warned.sqlstate, "01004") << warned.message;
    // Compares all four bytes, the NUL included. A comparison as a C string would not tell whether
    // the driver ended the text itself.
    EXPECT_EQ(std::string(text, sizeof text), std::string("abc\0", 4));
    EXPECT_EQ(length, 7);
}

// Of the keys 0 to 99, 90 are at or above 10. Execution delivers the first 64 of them, 10 to 73,
// and the first SQLFetch the other 26, 74 to 99. Attributes and bindings come before SQLExecute,
// since execution already writes through them.
TEST_F(StandIn, AutofetchFillsTheFirstRowsetAtExecution) {
    fill(100);
    OdbcStatement select(session->handle);
    std::vector<int32_t> keys(64);
    // A start value that neither rowset gives, so that the 64 found after execution must have been
    // written by it.
    SQLULEN fetched = 99;
    SQLSetStmtAttr(select.handle, kCursorOptions, reinterpret_cast<SQLPOINTER>(kFastForwardWithAutofetch), 0);
    SQLSetStmtAttr(select.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(keys.size()), 0);
    SQLSetStmtAttr(select.handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(select.handle, 1, SQL_C_LONG, keys.data(), 0, nullptr);
    ASSERT_TRUE(
        select.check(SQLPrepare(select.handle, (SQLCHAR*)"SELECT a.k FROM dbo.t a WHERE a.k>=? ORDER BY 1", SQL_NTS))
            .ok());
    int32_t from = 10;
    SQLBindParameter(select.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &from, 0, nullptr);
    ASSERT_EQ(SQLExecute(select.handle), SQL_SUCCESS);
    EXPECT_EQ(fetched, 64u);
    EXPECT_EQ(keys.front(), 10);
    EXPECT_EQ(keys.back(), 73);
    // This is the first fetch of the test, and it gives the second rowset. A driver that gave the
    // first one again would make callers handle 64 rows twice.
    ASSERT_EQ(SQLFetch(select.handle), SQL_SUCCESS);
    EXPECT_EQ(fetched, 26u);
    EXPECT_EQ(keys.front(), 74);
    EXPECT_EQ(SQLFetch(select.handle), SQL_NO_DATA);

    // A SELECT that finds nothing says so at once.
    SQLFreeStmt(select.handle, SQL_CLOSE);
    // The parameter is bound by its address, so a new value is enough for the next execution. The
    // cursor has to be closed before that, while the prepared text and the bindings stay.
    from = 1000;
    EXPECT_EQ(SQLExecute(select.handle), SQL_NO_DATA);
    EXPECT_EQ(fetched, 0u);
}

// An UPDATE or DELETE with no matching row is neither a success nor an error here but SQL_NO_DATA,
// which callers can tell from both.
TEST_F(StandIn, AnUpdateOrDeleteThatFindsNoRowGivesNoData) {
    fill(3);
    EXPECT_EQ(session->run("UPDATE dbo.t SET v=? WHERE dbo.t.k=?", {1, 99}).returned, SQL_NO_DATA);
    EXPECT_EQ(session->run("DELETE FROM dbo.t WHERE dbo.t.k=?", {99}).returned, SQL_NO_DATA);
    EXPECT_EQ(session->run("UPDATE dbo.t SET v=v+ ? WHERE dbo.t.k=?", {1, 2}).returned, SQL_SUCCESS);
    // The row with key 0 has v = 0 and k = 0 and is left out; the other two match. By then v is 0,
    // 1 and 3, the 3 coming from the addition just above, and the final read finds zeros only.
    EXPECT_EQ(session->run("UPDATE dbo.t SET v=0, k=k where v != 0 or k != 0").returned, SQL_SUCCESS);
    EXPECT_EQ(session->integers("SELECT a.v FROM dbo.t a ORDER BY 1"), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(StandIn, EachFailureHasSqlServersNumberAndState) {
    fill(3);
    // Left uncommitted on purpose. The failures below happen in the same transaction, and the read
    // at the end shows whether this row outlived them.
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (9,9,'x')").ok());
    struct Case {
        std::string sql;
        const char* sqlstate;
        int32_t native;
    };
    // The cases lean on the rows at hand: key 1 exists, the rows share s = 'x' so that a unique
    // index on s cannot be built, and the subquery finds four rows where one is allowed. Column
    // names compare without regard to case, hence 264 for k beside K. Texts outside the accepted
    // grammar give 102, also where only their tail is foreign, as in a valid statement followed by
    // "; DROP TABLE dbo.t".
    const Case kCases[] = {
        {"INSERT INTO dbo.t (k,v,s) VALUES (1,1,'x')", "23000", 2627},
        {"INSERT INTO dbo.t (k,v,s) VALUES (8,NULL,'x')", "23000", 515},
        {"CREATE UNIQUE NONCLUSTERED INDEX It_2a ON dbo.t (s)", "23000", 1505},
        {"SELECT a.k FROM dbo.nosuch a", "42S02", 208},
        {"SELECT a.k/0 FROM dbo.t a", "22012", 8134},
        {"SELECT a.nosuch FROM dbo.t a", "42S22", 207},
        {"SELECT a.k FROM dbo.t a WHERE a.k=(SELECT b.k FROM dbo.t b)", "21000", 512},
        {"SELECT substring(a.s,1,-1) FROM dbo.t a", "42000", 536},
        {"CREATE INDEX It_1a ON dbo.t (v)", "42S11", 1913},
        {"DROP TABLE dbo.nosuch", "42S02", 3701},
        {"DROP INDEX dbo.t.Inosuch_1a", "42S12", 3701},
        {"ALTER TABLE dbo.t DROP CONSTRAINT Inosuch_1a", "42000", 3728},
        {"CREATE TABLE dbo.t (k INTEGER NOT NULL)", "42S01", 2714},
        {"ALTER TABLE dbo.t ADD CONSTRAINT It_9a PRIMARY KEY (v)", "42000", 1779},
        {"SELECT TOP 1 a.k FROM dbo.t a", "42000", 102},
        {"SELECT a.k FROM dbo.t a WHERE a.s LIKE '[xy]%'", "42000", 102},
        {"SELECT a.k FROM dbo.t a; DELETE FROM dbo.t", "42000", 102},
        {"SELECT a.k FROM dbo.t a WITH (NOWAIT)", "42000", 102},
        {"EXEC sp_who", "42000", 102},
        {"SELECT 11EI AS x FROM dbo.t a", "42000", 102},
        {"SELECT a.k FROM dbo.t a WHERE a.k=1.2.3", "42000", 102},
        {"INSERT INTO dbo.t (k,v,s) VALUES (1,2)", "42000", 109},
        {"SELECT d.k FROM (SELECT a.k FROM dbo.t a) ORDER BY 1", "42000", 102},
        {"SELECT a.k FROM dbo.t a LEFT JOIN (dbo.t b) d ON a.k=d.k", "42000", 102},
        {"INSERT INTO dbo.t (k,v,K) VALUES (1,2,3)", "42000", 264},
        {"UPDATE dbo.t SET v=1,s='x',V=2 WHERE dbo.t.k=1", "42000", 264},
        {"UPDATE dbo.t SET v=1 WHERE", "42000", 102},
        {"CREATE TABLE dbo.u (s NCHAR(4) COLLATE Latin1_General_CI_AS NOT NULL)", "42000", 448},
        {"CREATE TABLE dbo.u (s CHAR(9000) NOT NULL)", "42000", 131},
        {"CREATE INDEX Iu_2a ON dbo.t (v) WITH FILLFACTOR=200", "42000", 102},
        {"CREATE INDEX Iu_2a ON dbo.t (v) ON [fg] ; DROP TABLE dbo.t", "42000", 102},
        {"GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.t TO \"g\" ; DROP TABLE dbo.t", "42000", 102},
        {"GRANT SELECT ON dbo.t TO public", "42000", 102},
    };
    for (const auto& [sql, sqlstate, native] : kCases) {
        const Report report = session->run(sql);
        EXPECT_EQ(report.returned, SQL_ERROR) << sql;
        EXPECT_EQ(report.sqlstate, sqlstate) << sql << ": " << report.message;
        EXPECT_EQ(report.native, native) << sql << ": " << report.message;
    }
    // Each failed statement undid itself alone, and left the work before it.
    EXPECT_TRUE(session->commit().ok());
    // Key 9 is still there, and so is the table: none of the refused texts that end in a DELETE or
    // DROP TABLE ran even in part.
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a ORDER BY 1"), (std::vector<int32_t>{0, 1, 2, 9}));
}

// Sends a range of statements in the SQL Server dialect and asks only that they are accepted.
// Their order matters: the table comes first, the reads name its indexes in hints, and the
// indexes, the constraint and the table are dropped at the end.
TEST_F(StandIn, TheTextsOfTheLayerRunOnPostgreSql) {
    fill(3);
    const char* const kTexts[] = {
        "CREATE TABLE dbo.txyz001100 (t_a CHAR(4) COLLATE Latin1_General_BIN NOT NULL,t_b NVARCHAR(10) COLLATE "
        "Latin1_General_BIN2 NOT NULL,t_c INTEGER NOT NULL,t_d SMALLINT NOT NULL,t_e TINYINT NOT NULL,t_f FLOAT NOT "
        "NULL,t_g REAL NOT NULL,t_h DATETIME NOT NULL,t_i BINARY(4) NOT NULL,t_j VARBINARY(8) NOT NULL,t_k NCHAR(2) "
        "NOT "
        "NULL,t_l VARCHAR(20) NOT NULL) ON [PRIMARY]",
        "GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.txyz001100 TO \"Dg\"",
        "ALTER TABLE dbo.txyz001100 ADD CONSTRAINT Itxyz001100_1a PRIMARY KEY CLUSTERED (t_a,t_c) WITH FILLFACTOR=80 "
        "ON [fg1]",
        "CREATE NONCLUSTERED INDEX Itxyz001100_2a ON dbo.txyz001100 (t_c,t_a)",
        "CREATE UNIQUE CLUSTERED INDEX Itxyz001100_3a ON dbo.txyz001100 (t_b,t_c) WITH FILLFACTOR=5",
        "SELECT count(*) from dbo.txyz001100 (TABLOCKX) where 1=2",
        "SELECT count(*) FROM dbo.txyz001100 (NOLOCK)",
        "SELECT a.t_a,a.t_c FROM dbo.txyz001100 a WITH ( UPDLOCK ROWLOCK FASTFIRSTROW INDEX(Itxyz001100_1a)) WHERE "
        "a.t_a='x' AND a.t_c=1 OPTION (FAST 10) ",
        "SELECT a.t_c,b.k FROM dbo.txyz001100 a WITH ( INDEX ( Itxyz001100_1a, Itxyz001100_2a )) LEFT LOOP JOIN dbo.t "
        "b "
        "ON b.k=a.t_c WHERE a.t_c>=1 ORDER BY 1,2 DESC OPTION (FAST 5, FORCE ORDER) ",
        "SELECT DISTINCT a.t_c FROM dbo.txyz001100 a WHERE a.t_c % 2 = 1 AND a.t_f > 1.5 UNION ALL SELECT b.k FROM "
        "dbo.t b ORDER BY 1",
        "SELECT substring(CAST(a.t_a AS CHAR(4)),1,2) + a.t_l,LTRIM(RTRIM(a.t_l)),CAST(a.t_c AS FLOAT),"
        "AVG(CAST(a.t_f AS FLOAT)) FROM dbo.txyz001100 a WHERE a.t_b=N'x' AND a.t_a='x' GROUP BY a.t_a,a.t_l,a.t_c "
        "HAVING COUNT(*)>0",
        "SELECT a0.t_c,a1.k FROM ( dbo.txyz001100 AS a0 WITH ( FASTFIRSTROW INDEX ( Itxyz001100_1a ))   LEFT  JOIN  "
        "dbo.t AS a1 WITH ( FASTFIRSTROW)   ON a1.k = a0.t_c) WHERE a0.t_c <= 5 ORDER BY 1",
        "SELECT a.k FROM dbo.t a WHERE EXISTS (SELECT b.t_c FROM dbo.txyz001100 b WHERE b.t_c=a.k) AND a.k IN (1,2,3) "
        "AND a.v BETWEEN 0 AND 9 AND NOT (a.s IS NULL)",
        "SELECT d.k FROM (SELECT a.k FROM dbo.t a WHERE a.v>0) d ORDER BY 1",
        "SELECT a.k,b.k,c.k FROM dbo.t a RIGHT JOIN dbo.t b RIGHT JOIN dbo.t c ON b.k=c.k ON a.k=c.k",
        "SELECT a.k,b.k,c.k FROM dbo.t a INNER JOIN dbo.t b CROSS JOIN dbo.t c ON 1=1 CROSS JOIN (SELECT d.k FROM "
        "dbo.t d) e",
        "SELECT MIN(a.k),MAX(a.k),SUM(a.v),CAST(AVG(CAST(a.v AS FLOAT)) AS INTEGER) FROM dbo.t a",
        "SELECT a.k FROM dbo.t a WHERE ((a.v>0 AND a.k=1) OR a.k>1) ORDER BY 1",
        "UPDATE dbo.txyz001100 SET t_c=t_c+ 1 WHERE dbo.txyz001100.t_a='x'",
        "UPDATE dbo.t SET v=0, s=s where v != 0 or k != 0",
        "DELETE from dbo.t WHERE dbo.t.k=12345",
        "SET LOCK_TIMEOUT 10000",
        "DROP INDEX dbo.txyz001100.Itxyz001100_2a",
        "ALTER TABLE dbo.txyz001100 DROP CONSTRAINT Itxyz001100_1a",
        "DELETE from dbo.txyz001100",
        "DROP TABLE dbo.txyz001100",
    };
    for (const char* text : kTexts) {
        // SQL_NO_DATA is accepted too. Nothing is inserted into txyz001100, so its UPDATE and
        // DELETE find no row, and dbo.t has no key 12345.
        const Report report = session->run(text);
        EXPECT_TRUE(report.ok() || report.returned == SQL_NO_DATA) << text << ": " << report.message;
    }
    EXPECT_TRUE(session->commit().ok());
}

// Keys 0 and 1 exist, so of the array 5, 1, 6 only the middle element is a duplicate. The
// statement reports 2627, yet the other two rows are stored. A caller must read the status array
// to learn which element failed, since `processed` counts the failed one as well.
TEST_F(StandIn, ADuplicateInAnArrayKeepsNoneOfTheOthersOut) {
    fill(2);
    OdbcStatement insert(session->handle);
    std::vector<int32_t> keys{5, 1, 6};
    std::vector<SQLUSMALLINT> statuses(keys.size());
    SQLULEN processed = 0;
    SQLSetStmtAttr(insert.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(keys.size()), 0);
    SQLSetStmtAttr(insert.handle, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLSetStmtAttr(insert.handle, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0);
    SQLBindParameter(insert.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys.data(), 0, nullptr);
    const Report duplicate = insert.run("INSERT INTO dbo.t (k,v,s) VALUES (?,0,'x')");
    EXPECT_EQ(duplicate.native, 2627) << duplicate.message;
    EXPECT_EQ(processed, 3u);
    EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}));
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a ORDER BY 1"), (std::vector<int32_t>{0, 1, 5, 6}));
}

TEST_F(StandIn, AConnectionWhoseServerProcessWasKilledIsLost) {
    fill(1);
    DirectConnection direct;
    // Ends the client processes of the server apart from the one that runs this statement. The
    // condition on backend_type spares the server's own background processes, without which the
    // server might not go on.
    direct.execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
        "backend_type = 'client backend'");
    // The session learns of the loss only when it next talks to the server, so the failure belongs
    // to this read and not to the moment of the kill.
    const Report lost = session->run("SELECT a.k FROM dbo.t a");
    EXPECT_EQ(lost.sqlstate, "08S01") << lost.message;
    EXPECT_EQ(lost.native, 10054);
}

// Reads 20 bytes through a buffer of 8 by repeated SQLGetData calls on one column, which must go
// on where the last call stopped and end with SQL_NO_DATA.
TEST_F(StandIn, BinaryDataComesInPiecesOfTheBuffer) {
    ASSERT_TRUE(session->run("CREATE TABLE dbo.b (k INTEGER NOT NULL,b VARBINARY(20) NOT NULL)").ok());
    OdbcStatement insert(session->handle);
    std::string bytes = "0123456789abcdefghij";
    SQLLEN length = static_cast<SQLLEN>(bytes.size());
    SQLBindParameter(insert.handle, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 20, 0, bytes.data(), length,
                     &length);
    ASSERT_TRUE(insert.run("INSERT INTO dbo.b (k,b) VALUES (1,?)").ok());

    OdbcStatement select(session->handle);
    ASSERT_TRUE(select.run("SELECT a.b FROM dbo.b a").ok());
    ASSERT_EQ(SQLFetch(select.handle), SQL_SUCCESS);
    std::string read;
    char piece[8];
    SQLLEN left = 0;
    SQLRETURN returned;
    while ((returned = SQLGetData(select.handle, 1, SQL_C_BINARY, piece, sizeof piece, &left)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(returned));
        // The indicator tells what was left before the call: 20, 12 and 4. The smaller of that and
        // the buffer size is what arrived: 8, 8 and 4 bytes. Binary data has no NUL, so the whole
        // buffer is usable.
        read.append(piece, std::min<SQLLEN>(left, sizeof piece));
    }
    EXPECT_EQ(read, bytes);
}

TEST_F(StandIn, AnAverageCastToAnIntegerLosesItsFraction) {
    fill(3);
    // 0, 1 and 4 average 1.67, which T-SQL cuts to 1.
    ASSERT_TRUE(session->run("UPDATE dbo.t SET v=4 WHERE dbo.t.k=2").ok());
    // PostgreSQL's own cast from a float to an integer rounds and would give 2, so the cast cannot
    // be handed on as it is written.
    EXPECT_EQ(session->integers("SELECT CAST(AVG(CAST(a.v AS FLOAT)) AS INTEGER) FROM dbo.t a"),
              std::vector<int32_t>{1});
}

// The bytes E9 and FF are not valid UTF-8, so they arrive only if the driver converts them.
// Reading them once as UTF-16 and once as bytes tells a right conversion from two wrong ones that
// cancel each other out.
TEST_F(StandIn, NarrowTextIsLatin1BothWays) {
    ASSERT_TRUE(session->run("CREATE TABLE dbo.n (k INTEGER NOT NULL,n NVARCHAR(4) NOT NULL)").ok());
    OdbcStatement insert(session->handle);
    char text[] = "\xE9\xFF";
    SQLLEN length = 2;
    SQLBindParameter(insert.handle, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 2, 0, text, sizeof text, &length);
    ASSERT_TRUE(insert.run("INSERT INTO dbo.n (k,n) VALUES (1,?)").ok());

    OdbcStatement wide(session->handle);
    char16_t units[5] = {};
    SQLBindCol(wide.handle, 1, SQL_C_WCHAR, units, sizeof units, nullptr);
    ASSERT_TRUE(wide.run("SELECT a.n FROM dbo.n a").ok());
    ASSERT_EQ(SQLFetch(wide.handle), SQL_SUCCESS);
    // The NVARCHAR(4) value of two characters comes back filled with blanks to its declared length
    // of 4. That is why the buffers have five elements, the fifth being for the NUL.
    EXPECT_EQ(std::u16string(units), u"\u00e9\u00ff  ");

    OdbcStatement narrow(session->handle);
    char bytes[5] = {};
    SQLBindCol(narrow.handle, 1, SQL_C_CHAR, bytes, sizeof bytes, nullptr);
    ASSERT_TRUE(narrow.run("SELECT a.n FROM dbo.n a").ok());
    ASSERT_EQ(SQLFetch(narrow.handle), SQL_SUCCESS);
    EXPECT_EQ(std::string(bytes), "\xE9\xFF  ");
}

// Searches for the part of the password before its ';', which is the same whether the text is kept
// in its braces, taken out of them or cut at the ';'. It covers a connection that succeeds, a
// statement that fails on it, and a connection that is refused.
TEST_F(StandIn, APasswordIsInNoFileOfTheEnvironmentNorInADiagnostic) {
    const std::string password = "s3cr;e}}t";
    const std::string statistics = environment.path("log/odbcP1.log");
    {
        OdbcSession secret("Driver={SQL Server};SERVER=(local);UID=tarv;PWD={" + password + "}");
        ASSERT_TRUE(secret.connected.ok()) << secret.connected.message;
        // The file is named first and the writing switched on second; in the other order the
        // switch is refused, as the test of the logs shows.
        SQLSetConnectAttr(secret.handle, 1212, const_cast<char*>(statistics.c_str()), SQL_NTS);
        SQLSetConnectAttr(secret.handle, 1211, reinterpret_cast<SQLPOINTER>(1), 0);
        const Report refused = secret.run("SELECT a.k FROM dbo.nosuch a");
        EXPECT_EQ(refused.native, 208);
        EXPECT_EQ(refused.message.find("s3cr"), std::string::npos);
    }
    OdbcSession other("Driver={SQL Server};SERVER=elsewhere;UID=tarv;PWD={" + password + "}", "");
    EXPECT_EQ(other.connected.native, 53);
    EXPECT_EQ(other.connected.message.find("s3cr"), std::string::npos);
    // Without a log that was really written, the search below could pass by finding nothing to
    // look into.
    ASSERT_FALSE(read_file(statistics).empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(environment.root())) {
        // Directories cannot be read as files, and paths with a "/db/" in them are left out of the
        // search.
        if (!entry.is_regular_file() || entry.path().string().find("/db/") != std::string::npos) continue;
        EXPECT_EQ(read_file(entry.path()).find("s3cr"), std::string::npos) << entry.path();
    }
}

// The shorter text counts as filled with blanks. 'ab' therefore equals 'ab' with six blanks, while
// 'ab' and a tab sorts below it, since a tab (9) is less than a blank (32). Cutting the blanks off
// and comparing what is left would put key 2 above 'ab' instead.
TEST_F(StandIn, TextsCompareWithoutTheirTrailingBlanks) {
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (1,1,'ab      ')").ok());
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (2,1,'ab\t')").ok());
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.s='ab'"), std::vector<int32_t>{1});
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.s>'ab' ORDER BY 1"), std::vector<int32_t>{});
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.s<'ab' ORDER BY 1"), std::vector<int32_t>{2});
}

// The column is a CHAR(8), but a pattern has to match the text without its padding.
TEST_F(StandIn, ALikePatternMatchesThePlainTextAsAConstantAndAsAParameter) {
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (1,1,'ab')").ok());
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (2,1,'abc')").ok());
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (3,1,'xab')").ok());
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.s LIKE 'ab%' ORDER BY 1"),
              (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.s NOT LIKE 'ab%' ORDER BY 1"),
              (std::vector<int32_t>{3}));

    OdbcStatement query(session->handle);
    char pattern[] = "%ab_";
    SQLLEN length = SQL_NTS;
    ASSERT_TRUE(query
                    .check(SQLBindParameter(query.handle, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, pattern,
                                            sizeof pattern, &length))
                    .ok());
    // '%ab_' wants exactly one character behind "ab". Only 'abc' has one: 'ab' and 'xab' end
    // there, and their padding must not count. The parameter is declared 8 wide, and the pattern
    // must not be padded to that width either, or 'abc' would no longer match.
    EXPECT_EQ(query.integers("SELECT a.k FROM dbo.t a WHERE a.s LIKE ? ORDER BY 1"), (std::vector<int32_t>{2}));
}

/// A scan as the layer runs it: one statement, run again behind the last row of each set of three, whose read is held
/// between the sets unless the process changed something in between.
TEST_F(StandIn, AScanInSetsGoesOnBehindItsLastRowAndSeesTheChangesOfTheProcess) {
    // Adds no row. The loop below writes even keys only, which leaves gaps for a key to be
    // inserted into later.
    fill(0);
    for (int32_t key = 0; key < 100; key += 2)
        ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (?,?,'x')", {key, 0}).ok());
    ASSERT_TRUE(session->commit().ok());
    OdbcStatement scan(session->handle);
    // -1 lies below the first key, so that the first set starts at 0. The statement is bound to
    // the address of `after`, and moving that variable is what moves the scan.
    SQLINTEGER after = -1, key = 0;
    SQLLEN length = sizeof after, found = 0;
    SQLPrepare(scan.handle,
               reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT a.k FROM dbo.t a WHERE a.k>? ORDER BY 1")),
               SQL_NTS);
    SQLBindParameter(scan.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &after, 0, &length);
    SQLBindCol(scan.handle, 1, SQL_C_LONG, &key, sizeof key, &found);
    // Runs the statement once, takes up to three keys, closes the cursor and puts `after` on the
    // last key taken. The size is tested before the fetch, so no fourth row is fetched and lost. A
    // failed execution gives {-1}, which is no key of the table, and an empty set leaves `after`
    // where it was.
    const auto next_set = [&] {
        std::vector<int32_t> set;
        if (!scan.check(SQLExecute(scan.handle)).ok()) return std::vector<int32_t>{-1};
        while (set.size() < 3 && SQL_SUCCEEDED(SQLFetch(scan.handle))) set.push_back(key);
        SQLFreeStmt(scan.handle, SQL_CLOSE);
        if (!set.empty()) after = set.back();
        return set;
    };
    EXPECT_EQ(next_set(), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(next_set(), (std::vector<int32_t>{6, 8, 10}));
    // Key 11 falls between the last key given, 10, and the next one, 12. Rows held from the
    // earlier read do not contain it, so the next set is right only if they are given up.
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (11,0,'x')").ok());
    EXPECT_EQ(next_set(), (std::vector<int32_t>{11, 12, 14})) << "a change of the process reads the rows anew";
    // The sets start at 16, 22 and so on up to 94, whose set ends with the last key, 98. The run
    // after that has to be empty.
    for (int32_t expected = 16; expected < 100; expected += 6)
        EXPECT_EQ(next_set(), (std::vector<int32_t>{expected, expected + 2, expected + 4}));
    EXPECT_EQ(next_set(), (std::vector<int32_t>{}));
}

/// Runs `work` in a process of its own, with connections of its own, and tells whether it succeeded.
bool in_another_process(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    // _exit leaves the child without running destructors or exit handlers. The child has copies of
    // the parent's open connections, and closing them there would disturb the sessions that the
    // parent goes on using.
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    // The check of `child` comes first because a failed fork gives -1, and waitpid would take that
    // as a wait for any child. A child that was ended by a signal counts as failed too.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// An ordered read that begins at a key, as the layer's scans make it, is read in pages from the last key on, so that
/// it sees what another process commits beyond the rows at hand; any other ordered read is one statement, sorted once
/// by the server, and gives the rows of its start.
TEST_F(StandIn, OnlyAnOrderedReadFromAKeySeesWhatAnotherProcessCommitsBeyondTheBlockItHolds) {
    // Rows of about 256 bytes; the fetches stop inside the second block after the first page.
    constexpr int32_t kRows = 1500, kBlock = 32767 / 256, kFetched = 200;
    const std::string insert = "INSERT INTO dbo.w (k,t) VALUES (?,'" + std::string(250, 'x') + "')";
    ASSERT_TRUE(session->run("CREATE TABLE dbo.w (k INTEGER NOT NULL,t CHAR(250) NOT NULL)").ok());
    ASSERT_TRUE(session->run("ALTER TABLE dbo.w ADD CONSTRAINT Iw_1a PRIMARY KEY CLUSTERED (k)").ok());
    // The keys are the even numbers from 0 to 2998, so an odd key can be added anywhere without a
    // duplicate.
    for (int32_t key = 0; key < 2 * kRows; key += 2) ASSERT_TRUE(session->run(insert, {key}).ok());
    ASSERT_TRUE(session->commit().ok());

    // The parameters lie outside the keys, so each read finds the 1500 rows. The last three cases
    // are near misses: no condition, a bound written as a constant, and a bound whose column is
    // not the first in the order. The texts in t are equal, so the order by column 2 falls back on
    // the key.
    const struct {
        const char* sql;
        int32_t from;  // the key that its parameter gives, if it has one
        bool from_a_key;
    } cases[] = {
        {"SELECT a.k,a.t FROM dbo.w a WHERE a.k>=? ORDER BY 1", -1, true},
        {"SELECT a.k,a.t FROM dbo.w a WHERE (a.k<=?) ORDER BY 1 DESC", 2 * kRows, true},
        {"SELECT a.k,a.t FROM dbo.w a ORDER BY 1", 0, false},
        {"SELECT a.k,a.t FROM dbo.w a ORDER BY 2,1 DESC", 0, false},
        {"SELECT a.k,a.t FROM dbo.w a WHERE a.k<9000 ORDER BY 1 DESC", 0, false},
        {"SELECT a.k,a.t FROM dbo.w a WHERE a.k>? ORDER BY 2,1", -1, false},
    };
    for (const auto& [sql, from, from_a_key] : cases) {
        OdbcStatement cursor(session->handle);
        SQLINTEGER parameter = from, key = 0;
        SQLLEN length = sizeof parameter, found = 0;
        ASSERT_TRUE(
            cursor.check(SQLPrepare(cursor.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)).ok())
            << sql;
        // Only the texts with a marker get a parameter; the others are run without one.
        if (std::string_view(sql).find('?') != std::string_view::npos) {
            SQLBindParameter(cursor.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &parameter, 0, &length);
        }
        SQLBindCol(cursor.handle, 1, SQL_C_LONG, &key, sizeof key, &found);
        ASSERT_TRUE(cursor.check(SQLExecute(cursor.handle)).ok()) << sql;
        std::vector<int32_t> seen, rest;
        while (seen.size() < kFetched && SQL_SUCCEEDED(SQLFetch(cursor.handle))) seen.push_back(key);
        ASSERT_EQ(seen.size(), size_t{kFetched}) << sql;
        // The row behind the last one fetched may be in the block at hand; those further on lie beyond it.
        const int32_t step = seen[1] > seen[0] ? 2 : -2;
        // Both keys lie beyond the block at hand, in the direction of the read. Upwards, the 200th
        // key is 398, so 654 is deleted and 665 added; downwards it is 2600, and the two are 2344
        // and 2333. The half step makes the added key odd, and thus new.
        const int32_t gone = seen.back() + step * (kBlock + 1), added = gone + step * 5 + step / 2;
        // The other process commits while this cursor is open in the middle of its rows. The
        // ASSERT makes sure that the change really happened before the rest is read.
        ASSERT_TRUE(in_another_process([&] {
            OdbcSession other(kDriverText);
            return other.connected.ok() && other.run("DELETE FROM dbo.w WHERE k=?", {gone}).ok() &&
                   other.run(insert, {added}).ok() && other.commit().ok();
        }));
        while (SQL_SUCCEEDED(SQLFetch(cursor.handle))) rest.push_back(key);
        EXPECT_EQ(std::ranges::count(rest, gone), from_a_key ? 0 : 1) << sql;
        EXPECT_EQ(std::ranges::count(rest, added), from_a_key ? 1 : 0) << sql;
        // The total is 1500 either way: a read that sees the changes loses one row and gains one,
        // and a read that does not see them does neither.
        EXPECT_EQ(seen.size() + rest.size(), size_t{kRows}) << sql;

        // The read and its transaction end first. Then the added row is removed and the deleted
        // one put back, so that the next case starts from the same 1500 keys.
        SQLFreeStmt(cursor.handle, SQL_CLOSE);
        ASSERT_TRUE(session->commit().ok());
        ASSERT_TRUE(session->run("DELETE FROM dbo.w WHERE k=?", {added}).ok());
        ASSERT_TRUE(session->run(insert, {gone}).ok());
        ASSERT_TRUE(session->commit().ok());
    }
}

TEST_F(StandIn, ALockingReadWaitsForItsLockAndTimesOut) {
    fill(3);
    OdbcSession other(kDriverText);
    // A time-out of 0 makes this session give up at once instead of waiting, so a held lock shows
    // as error 1222 without a delay.
    ASSERT_TRUE(other.run("SET LOCK_TIMEOUT 0").ok());
    OdbcStatement mine(session->handle), theirs(other.handle);
    for (OdbcStatement* statement : {&mine, &theirs}) {
        SQLSetStmtAttr(statement->handle, kCursorOptions, reinterpret_cast<SQLPOINTER>(kFastForwardWithAutofetch), 0);
    }
    ASSERT_TRUE(mine.run(kLockingRead, {1}).ok());
    const Report locked = theirs.run(kLockingRead, {1});
    EXPECT_EQ(locked.sqlstate, "HYT00") << locked.message;
    EXPECT_EQ(locked.native, 1222);
    // Key 2 can be locked while key 1 is held, so the lock covers a row and not the table.
    EXPECT_TRUE(theirs.run(kLockingRead, {2}).ok());
    ASSERT_TRUE(session->commit().ok());
    SQLFreeStmt(theirs.handle, SQL_CLOSE);
    EXPECT_TRUE(theirs.run(kLockingRead, {1}).ok());
    // Ends the row locks of the second session; the lock on the whole table, which the first one
    // asks for next, would otherwise meet them.
    ASSERT_TRUE(other.commit().ok());

    // A whole table, until the transaction ends.
    ASSERT_TRUE(session->run("SELECT count(*) from dbo.t (TABLOCKX) where 1=2").ok());
    // The condition 1=2 finds no row, and yet the table is locked: the hint works on the table
    // whatever the read returns. The rollback lifts the lock, after which the very same insert
    // succeeds.
    EXPECT_EQ(other.run("INSERT INTO dbo.t (k,v,s) VALUES (9,1,'x')").native, 1222);
    ASSERT_TRUE(session->rollback().ok());
    EXPECT_TRUE(other.run("INSERT INTO dbo.t (k,v,s) VALUES (9,1,'x')").ok());
}

TEST_F(StandIn, ADeadlocksVictimLosesItsWholeTransaction) {
    fill(2);
    OdbcSession other(kDriverText);
    // With -1 a statement waits for a lock without limit, so that neither update can end by a lock
    // time-out and only the detection of the deadlock breaks the circle.
    for (OdbcSession* each : {&*session, &other}) ASSERT_TRUE(each->run("SET LOCK_TIMEOUT -1").ok());
    ASSERT_TRUE(session->run("UPDATE dbo.t SET v=? WHERE dbo.t.k=?", {10, 0}).ok());
    ASSERT_TRUE(other.run("UPDATE dbo.t SET v=? WHERE dbo.t.k=?", {20, 1}).ok());
    // The session holds key 0 and asks for key 1, while the other holds key 1 and asks for key 0.
    // One of the two calls has to run on a thread of its own, since each blocks until the other
    // transaction gives way.
    auto waiting = std::async(std::launch::async, [&] {
        return session->run("UPDATE dbo.t SET v=? WHERE dbo.t.k=?", {11, 1});
    });
    const Report second = other.run("UPDATE dbo.t SET v=? WHERE dbo.t.k=?", {21, 0});
    const Report first = waiting.get();
    const Report& victim = first.ok() ? second : first;
    // Exactly one of the two updates must fail. Which one is up to the server, so the test picks
    // the victim from the results.
    EXPECT_NE(first.ok(), second.ok());
    EXPECT_EQ(victim.sqlstate, "40001") << victim.message;
    EXPECT_EQ(victim.native, 1205);
    ASSERT_TRUE(session->commit().ok());
    ASSERT_TRUE(other.commit().ok());
    // The survivor's two changes are stored, and none of the victim's.
    const std::vector<int32_t> stored = session->integers("SELECT a.v FROM dbo.t a ORDER BY 1");
    // The read sorts by its first column, which is v and not the key. If the second session
    // survives, key 0 holds 21 and key 1 holds 20, and the list is still 20, 21.
    EXPECT_THAT(stored, testing::AnyOf(std::vector<int32_t>{10, 11}, std::vector<int32_t>{20, 21}));
}

TEST_F(StandIn, AStatementThatRunsPastItsTimeOutIsStopped) {
    fill(1);
    OdbcSession other(kDriverText);
    // Waiting for locks has no limit here, so the statement's own time-out of one second is what
    // ends it. The native number tells the two apart: 0 here, 1222 for a lock time-out.
    ASSERT_TRUE(other.run("SET LOCK_TIMEOUT -1").ok());
    OdbcStatement mine(session->handle), theirs(other.handle);
    SQLSetStmtAttr(mine.handle, kCursorOptions, reinterpret_cast<SQLPOINTER>(kFastForwardWithAutofetch), 0);
    SQLSetStmtAttr(theirs.handle, kCursorOptions, reinterpret_cast<SQLPOINTER>(kFastForwardWithAutofetch), 0);
    SQLSetStmtAttr(theirs.handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    ASSERT_TRUE(mine.run(kLockingRead, {0}).ok());
    const Report stopped = theirs.run(kLockingRead, {0});
    EXPECT_EQ(stopped.sqlstate, "HYT00") << stopped.message;
    EXPECT_EQ(stopped.native, 0);
    // Without the time-out it waits as asked.
    SQLSetStmtAttr(theirs.handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0);
    // The outcome does not depend on which thread is faster: if the read comes first it waits for
    // the commit, and if the commit comes first the row is free already.
    auto waiting = std::async(std::launch::async, [&] { return theirs.run(kLockingRead, {0}); });
    ASSERT_TRUE(session->commit().ok());
    EXPECT_TRUE(waiting.get().ok());
}

TEST_F(StandIn, WideTextGoesInAndComesOutAsUtf16) {
    ASSERT_TRUE(session->run("CREATE TABLE dbo.w (k INTEGER NOT NULL,n NVARCHAR(10) NOT NULL)").ok());
    OdbcStatement insert(session->handle);
    const std::u16string sql = u"INSERT INTO dbo.w (k,n) VALUES (?,?)";
    ASSERT_TRUE(insert.check(SQLPrepareW(insert.handle, (SQLWCHAR*)sql.c_str(), SQL_NTS)).ok());
    int32_t key = 1;
    std::u16string text = u"\u00e9\U0001D11Ez";
    // Lengths are in bytes and not in characters. The text has three characters but four UTF-16
    // units, since U+1D11E takes a pair of surrogates, and so 8 bytes.
    SQLLEN length = static_cast<SQLLEN>(text.size() * 2);
    SQLBindParameter(insert.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(insert.handle, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, text.data(), length, &length);
    ASSERT_TRUE(insert.check(SQLExecute(insert.handle)).ok());

    // A surrogate without its partner is refused, not replaced.
    key = 2;
    // The literal is in two parts because a hexadecimal escape takes every hex digit that follows,
    // and the b would become part of it. The statement is still bound to the address of the
    // string's characters, so the new text must fit where the old one was: three units in place of
    // four.
    text =
        u"a\xD800"
        u"b";
    length = static_cast<SQLLEN>(text.size() * 2);
    const Report lone = insert.check(SQLExecute(insert.handle));
    EXPECT_EQ(lone.sqlstate, "22018") << lone.message;
    // The same rule holds for a lone surrogate in the text of a statement, here the second half of
    // a pair without its first.
    const std::u16string lone_sql = u"SELECT a.k FROM dbo.w a WHERE a.n=N'\xDC00'";
    EXPECT_EQ(insert.check(SQLExecDirectW(insert.handle, (SQLWCHAR*)lone_sql.c_str(), SQL_NTS)).sqlstate, "22018");

    OdbcStatement select(session->handle);
    char16_t read[11] = {};
    SQLLEN read_length = 0;
    SQLBindCol(select.handle, 1, SQL_C_WCHAR, read, sizeof read, &read_length);
    ASSERT_TRUE(select.run("SELECT a.n FROM dbo.w a").ok());
    ASSERT_EQ(SQLFetch(select.handle), SQL_SUCCESS);
    // Four units were stored and NVARCHAR(10) fills them up with six blanks, counted in units and
    // not in characters. Ten units are the 20 bytes of the length. The SQL_NO_DATA after it shows
    // that the refused row was not stored.
    EXPECT_EQ(std::u16string(read), u"\u00e9\U0001D11Ez" + std::u16string(6, u' '));
    EXPECT_EQ(read_length, 20);
    EXPECT_EQ(SQLFetch(select.handle), SQL_NO_DATA);
}

// The profiled session lives in a block of its own, so that it is closed before its two logs are
// read.
TEST_F(StandIn, StatisticsAndLongQueriesGoToTheirLogs) {
    const std::string statistics = environment.path("log/odbcP" + std::to_string(getpid()) + ".log");
    const std::string queries = environment.path("log/odbcQ" + std::to_string(getpid()) + ".log");
    {
        OdbcSession profiled(kDriverText);
        const auto set = [&](SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
            return report_of(SQLSetConnectAttr(profiled.handle, attribute, value, length), SQL_HANDLE_DBC,
                             profiled.handle);
        };
        // Switching the statistics on is refused while no file has been named for them. The same
        // call succeeds once attribute 1212 holds the path.
        EXPECT_EQ(set(1211, reinterpret_cast<SQLPOINTER>(1), 0).sqlstate, "HY024");
        ASSERT_TRUE(set(1212, const_cast<char*>(statistics.c_str()), SQL_NTS).ok());
        ASSERT_TRUE(set(1211, reinterpret_cast<SQLPOINTER>(1), 0).ok());
        ASSERT_TRUE(set(1214, const_cast<char*>(queries.c_str()), SQL_NTS).ok());
        // With 0 as the limit, even the quickest statement counts as a long one, so the test need
        // not depend on how fast the server is.
        ASSERT_TRUE(set(1213, reinterpret_cast<SQLPOINTER>(0), 0).ok());
        ASSERT_TRUE(set(1215, reinterpret_cast<SQLPOINTER>(1), 0).ok());
        EXPECT_EQ(profiled.integers("SELECT count(*) FROM dbo.t (NOLOCK)"), std::vector<int32_t>{0});
    }
    EXPECT_THAT(read_file(statistics), testing::HasSubstr("Statements\t1\n"));
    EXPECT_THAT(read_file(queries), testing::HasSubstr("statements of 0 ms or more\n"));
    EXPECT_THAT(read_file(queries), testing::HasSubstr("SELECT count(*) FROM dbo.t (NOLOCK)"));
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(StandIn, ReadsTheFormsOfNativeSql) {
    fill(2);
    ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (9,9,'a[b')").ok());
    ASSERT_TRUE(session->commit().ok());
    // Each text gives one integer. '[[]' stands for a plain '[', and "!%" under ESCAPE '!' for a
    // plain '%', which no row has. DATEDIFF counts the midnights passed, so the 25 hours from
    // 23:00 on the 1st to 0:00 on the 3rd are 2 days. Style 112 keeps the date alone, hence hour
    // 0. The cast to CHAR(4) pads 'a[b' with one blank, which stays in front of the 'z'.
    const std::pair<const char*, int32_t> kCases[] = {
        {"SELECT count(*) FROM dbo.t a WHERE CAST(a.s AS CHAR(8)) like 'a[[]b%'", 1},
        {"SELECT count(*) FROM dbo.t a WHERE a.s not like 'a[[]b'", 2},
        {"SELECT count(*) FROM dbo.t a WHERE a.s like 'a[[]!%' ESCAPE '!'", 0},
        {"SELECT DATEPART(YEAR, {ts '2026-01-02 03:04:05'})", 2026},
        {"SELECT DATEDIFF(DAY,{ts '2026-01-01 23:00:00'},{ts '2026-01-03 00:00:00'})", 2},
        {"SELECT DATEDIFF(SECOND,{ts '2026-01-01 00:00:00'},{ts '2026-01-01 00:01:05'})", 65},
        {"SELECT DATEPART(SECOND, DATEADD(SECOND,-(5),{ts '2026-01-01 00:00:00'}))", 55},
        {"SELECT DATEPART(HOUR, CONVERT(DATETIME,CONVERT(VARCHAR,{ts '2026-01-02 23:00:00'},112),112))", 0},
        {"SELECT DATEPART(DAY, (CAST({ts '2026-01-02 00:00:00'} AS DATETIME)-1))", 1},
        {"SELECT {fn MOD(7,3) }", 1},
        {"SELECT CAST(' ' AS INT)", 0},
        {"SELECT CAST(' 12 ' AS INT)", 12},
        {"SELECT DATALENGTH({fn CONCAT(0x01, 0X02AB) })", 3},
        {"SELECT CASE a.k WHEN 9 THEN 1 ELSE 0 END FROM dbo.t a WHERE a.k=9", 1},
        {"SELECT COALESCE(NULL,4)", 4},
        {"SELECT d.c FROM (SELECT a.k AS c FROM dbo.t a WHERE a.k=1) d", 1},
        {"SELECT count(*) FROM dbo.t a WHERE CAST(a.s AS CHAR(3)) = 'a[b'", 1},
        {"SELECT count(*) FROM dbo.t a WHERE {fn CONCAT(CAST(a.s AS CHAR(4)),'z')} = 'a[b z'", 1},
    };
    for (const auto& [sql, expected] : kCases) EXPECT_EQ(session->integers(sql), std::vector<int32_t>{expected}) << sql;
}

}  // namespace
}  // namespace tarv::test
