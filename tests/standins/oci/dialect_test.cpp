/*
 * Oracle statements go through translate() and the result is compared field by field, with no
 * database involved. The table of pairs checks the PostgreSQL text, and the tests after it check
 * what a caller needs besides the text: marker names, lock waits, the form with row ids and
 * whether a read can go in pages. The last test holds the statements that are turned down, each
 * with the Oracle error number expected in `refused`, which is 0 for a translated statement.
 */
#include <gmock/gmock.h>

#include "standins/oci/dialect.h"
#include "support/postgres/paged_reads.h"

namespace tarv::test {
namespace {

using ocilib::translate;

// Both texts are compared exactly, so the blanks between the tokens of the result are part of the
// expectation.
struct Case {
    const char* oracle;
    const char* postgres;
};

// Some pairs hold a rule that is easy to miss. `rownum < 3` becomes LIMIT 2 while `rownum <= 10`
// becomes LIMIT 10. A marker that is tested for NULL gets ::text, since nothing else in the test
// gives it a type. An empty literal becomes NULL. FOR UPDATE beside outer joins names just the
// tables that are not optional, here a and d. An UPDATE has no LIMIT in PostgreSQL, so its rows
// are chosen by ctid in a subquery. The last pair shows that markers and comment signs inside a
// literal stay as they are.
constexpr Case kCases[] = {
    {"SELECT /*+ FIRST_ROWS INDEX(a t$idx1) */ a.k FROM dbo.t a WHERE a.k = :1 AND a.v = :b2",
     "SELECT a.k FROM dbo.t a WHERE a.k = $1 AND a.v = $2"},
    {"SELECT count(rowid) FROM dbo.t", "SELECT count(*) FROM dbo.t"},
    {"SELECT a.k FROM dbo.t a WHERE :1 IS NULL OR :2 = 'bob' OR 'c' < :3 OR a.v = 'd'",
     "SELECT a.k FROM dbo.t a WHERE $1::text IS NULL OR $2 = 'bob' OR 'c' < $3 OR a.v = 'd'"},
    {"SELECT a.k FROM dbo.t a, dbo.u b WHERE a.k = b.k (+) AND b.x (+) = 5 AND a.v = :1",
     "SELECT a.k FROM dbo.t a LEFT JOIN dbo.u b ON ( a.k = b.k AND b.x = 5 ) WHERE a.v = $1"},
    {"SELECT a.k FROM T a,( select :1 c0 from dual ) CTab  WHERE a.k (+) = CTab.c0",
     "SELECT a.k FROM ( select $1 c0 from dual ) CTab LEFT JOIN T a ON ( a.k = CTab.c0 )"},
    {"SELECT a.k FROM own.t a LEFT JOIN own.u b ON b.k = a.k LEFT OUTER JOIN own.v c ON c.k = a.k, own.w d "
     "WHERE a.k = 1 FOR UPDATE NOWAIT",
     "SELECT a.k FROM own.t a LEFT JOIN own.u b ON b.k = a.k LEFT OUTER JOIN own.v c ON c.k = a.k , own.w d "
     "WHERE a.k = 1 FOR UPDATE OF a,d NOWAIT"},
    {"UPDATE T a SET l=l+:1,m=:2 WHERE a.k=:3", "UPDATE T a SET l = l + $1 , m = $2 WHERE a.k = $3"},
    {"SELECT a.k FROM dbo.t a WHERE a.k > :1 AND rownum <= 10 FOR UPDATE WAIT 5",
     "SELECT a.k FROM dbo.t a WHERE a.k > $1 LIMIT 10 FOR UPDATE"},
    {"SELECT a.k FROM dbo.t a WHERE rownum < 3 FOR UPDATE NOWAIT", "SELECT a.k FROM dbo.t a LIMIT 2 FOR UPDATE NOWAIT"},
    {"UPDATE dbo.t set r1 = 0, r2 = 0 WHERE ( r1 != 0 OR r2 != 0 ) and rownum <= 500000",
     "UPDATE dbo.t set r1 = 0 , r2 = 0 WHERE ctid = ANY (ARRAY(SELECT ctid FROM dbo.t WHERE ( r1 != 0 OR r2 != 0 ) "
     "LIMIT 500000))"},
    {"SELECT a.t#x FROM dbo.t a WHERE a.v = ''", "SELECT a.\"t#x\" FROM dbo.t a WHERE a.v = NULL"},
    {"SELECT NVL(RTRIM(a.s), CASE WHEN a.s IS NULL THEN NULL ELSE N' ' END) FROM dual",
     "SELECT coalesce( oracle.rtrim( a.s ) , CASE WHEN a.s IS NULL THEN NULL ELSE ' ' END ) FROM dual"},
    {"SELECT COALESCE(TRIM(TRAILING ' ' FROM x), ' ') FROM dual",
     "SELECT COALESCE ( NULLIF( TRIM ( TRAILING ' ' FROM concat( x ) ) , '') , ' ' ) FROM dual"},
    {"SELECT SUBSTR(a.s,2,3), SUBSTRB(a.r,1), MOD(a.k,2), CAST(a.s AS NCHAR(3)), CAST(a.d AS DATE) FROM dbo.t a",
     "SELECT oracle.substr( a.s , 2 , 3 ) , oracle.substrb( a.r , 1 ) , oracle.mod( a.k , 2 ) , CAST ( a.s AS char(3) "
     ") , CAST ( a.d AS timestamp(0) ) FROM dbo.t a"},
    {"SELECT (INTERVAL '-1 01:01:01' DAY(1) TO SECOND), HEXTORAW('0A'), TO_DATE('-47120101','SYYYYMMDD') FROM dual",
     "SELECT ( oracle.day_to_second('-1 01:01:01') ) , oracle.hextoraw( '0A' ) , oracle.to_date( '-47120101' , "
     "'SYYYYMMDD' ) FROM dual"},
    {"SELECT x FROM dual WHERE REGEXP_LIKE(x,'^'||:1||'$')",
     "SELECT x FROM dual WHERE oracle.regexp_like( x , '^' || $1 || '$' )"},
    {"CREATE TABLE dbo.t (k NUMBER not null, s VARCHAR2(10) not null, c NCHAR(3) not null, d DATE not null, "
     "r RAW(16) not null, b BLOB DEFAULT EMPTY_BLOB() not null) MONITORING TABLESPACE x STORAGE (INITIAL 1M)",
     "CREATE TABLE dbo.t ( k numeric not null , s varchar(10) COLLATE \"C\" not null , c char(3) COLLATE \"C\" not "
     "null , d timestamp(0) not null , r bytea not null , b bytea DEFAULT '\\x'::bytea not null )"},
    {"CREATE UNIQUE INDEX t$idx1 ON dbo.t (NLSSORT(s,'NLS_SORT=BINARY'),k) STORAGE (INITIAL 64K) TABLESPACE i",
     "CREATE UNIQUE INDEX t$idx1 ON dbo.t ( s , k )"},
    {"DROP TABLE dbo.t PURGE", "DROP TABLE dbo.t"},
    {"alter table dbo.t add (n NUMBER DEFAULT 0 NOT NULL,s2 NVARCHAR2(5) DEFAULT UNISTR('\\00e9') NOT NULL) "
     "modify (s VARCHAR2(20)) ",
     "alter table dbo.t ADD COLUMN n numeric DEFAULT 0 NOT NULL , ADD COLUMN s2 varchar(5) COLLATE \"C\" DEFAULT "
     "UNISTR ( '\\00e9' ) NOT NULL , ALTER COLUMN s TYPE varchar(20) COLLATE \"C\""},
    {"alter table dbo.t modify (n DEFAULT NULL,s2 DEFAULT NULL) ",
     "alter table dbo.t ALTER COLUMN n DROP DEFAULT , ALTER COLUMN s2 DROP DEFAULT"},
    {"alter table dbo.t drop (a,b) ", "alter table dbo.t DROP COLUMN a , DROP COLUMN b"},
    {"BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname=>'dbo',tabname=>'t',cascade=>true); END;", "ANALYZE dbo.t"},
    {"LOCK TABLE dbo.t IN ROW SHARE MODE WAIT 3", "LOCK TABLE dbo.t IN ROW SHARE MODE"},
    {"ALTER SESSION SET NLS_SORT = binary", "SET oracle.nls_sort = 'BINARY'"},
    {"ALTER SESSION SET \"_replace_virtual_columns\" = false", "SET oracle._replace_virtual_columns = 'FALSE'"},
    {"SELECT k FROM t WHERE x = 'a:1 -- /* */' AND y = :1", "SELECT k FROM t WHERE x = 'a:1 -- /* */' AND y = $1"},
};

TEST(Dialect, OraclesStatementsBecomePostgresqls) {
    for (const auto& [oracle, postgres] : kCases) {
        const auto translation = translate(oracle);
        // `refused` is compared as well, so a statement that was turned down shows its number
        // beside the difference in the text.
        EXPECT_EQ(translation.refused, 0) << oracle;
        EXPECT_EQ(translation.sql, postgres) << oracle;
    }
}

TEST(Dialect, AMarkerThatStandsTwiceIsBoundOnceAndATimeOut) {
    // The list has an entry for each place a marker stands, in upper case: :B1 and :b1 give "B1"
    // twice. A binder can so fill both places from one bind by name.
    const auto translation = translate("SELECT k FROM t WHERE a = :B1 OR b = :b1 OR c = :2 FOR UPDATE WAIT 7");
    EXPECT_THAT(translation.markers, testing::ElementsAre("B1", "B1", "2"));
    // PostgreSQL's FOR UPDATE has no WAIT with a number, so the seconds are handed over beside the
    // text.
    EXPECT_EQ(translation.lock_wait, 7);
    EXPECT_TRUE(translation.locks);
    // NOWAIT is no wait of 0 seconds: it stays in the statement, and lock_wait is empty.
    EXPECT_EQ(translate("LOCK TABLE t IN EXCLUSIVE MODE NOWAIT").lock_wait, std::nullopt);
}

TEST(Dialect, AQueryOfOneTableCanGiveLocators) {
    const auto translation = translate("select data from own.b where id = :1");
    // The table is named only for a query of a single table; the join below gives an empty name.
    // The ctid is put before the query's own columns, so column 1 of the query is column 2 of
    // with_row_ids.
    EXPECT_EQ(translation.table, "own.b");
    EXPECT_THAT(translation.columns, testing::ElementsAre("data"));
    EXPECT_EQ(translation.with_row_ids, "select ctid , data from own.b where id = $1");
    EXPECT_EQ(translate("select a.x from own.b a, own.c b").table, "");
}

TEST(Dialect, ReadsInPagesOnlyTheOrderedReadsOfOneTableThatBeginAtAKey) {
    // The function writes a marker the way Oracle numbers it: 2 gives ":2".
    const PagedReadDialect oracle{"own.t", "own.u", [](int number) { return ":" + std::to_string(number); }};
    // A marker by its name, and a condition in parentheses.
    for (const auto& [sql, in_pages] :
         paged_read_cases(oracle, {{"SELECT a.k FROM @t a WHERE (a.k <= :low) ORDER BY 1 DESC", true}})) {
        const auto translation = translate(sql);
        ASSERT_EQ(translation.refused, 0) << sql;
        // A translation without `paged` and one whose read is not resumable both count as not read
        // in pages.
        EXPECT_EQ(translation.paged && translation.paged->resumable, in_pages) << sql;
    }
}

TEST(Dialect, WhatTheDriverWouldNotWriteIsRefused) {
    // Number 900 covers text outside the accepted grammar: comments, a second statement, MERGE, a
    // wait that is no number, and a (+) that has no other table to join to or stands in a
    // subquery. An unknown sort order gives 12705, and a setting or quoted value that is not known
    // gives 2248. In 'x''; DROP TABLE t' the doubled quote keeps the semicolon inside the literal,
    // so it is one odd value and not two statements.
    const std::pair<const char*, int32_t> cases[] = {
        {"SELECT k FROM t -- a comment", 900},
        {"SELECT k FROM t /* a comment */", 900},
        {"SELECT k FROM t; DROP TABLE t", 900},
        {"MERGE INTO t USING u ON (1 = 1)", 900},
        {"SELECT k FROM t FOR UPDATE WAIT x", 900},
        {"BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname=>'a;b',tabname=>'t'); END;", 900},
        {"BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname=>'a',tabname=>'t'); DROP TABLE x; END;", 900},
        {"ALTER SESSION SET NLS_SORT = GERMAN", 12705},
        {"ALTER SESSION SET NLS_SORT = 'x''; DROP TABLE t'", 2248},
        {"ALTER SESSION SET OPTIMIZER_MODE = ALL_ROWS", 2248},
        {"CREATE INDEX i ON t (NLSSORT(s,'NLS_SORT=GERMAN'))", 12705},
        {"DROP TABLE t CASCADE", 900},
        {"SELECT b.k FROM dbo.t b WHERE 1 = b.k (+)", 900},
        {"SELECT a.k FROM dbo.t a WHERE a.k IN (SELECT c.k FROM dbo.t c, dbo.t d WHERE c.k = d.k (+))", 900},
    };
    // The exact number is compared, so a statement refused for another reason than the listed one
    // fails too.
    for (const auto& [sql, code] : cases) EXPECT_EQ(translate(sql).refused, code) << sql;
}

}  // namespace
}  // namespace tarv::test
