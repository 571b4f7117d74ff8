/*
 * Feeds Informix statements to translate() and checks the PostgreSQL text that comes out, together
 * with what travels beside it: statements to run before or after, lock waits, isolation, and how a
 * read may be shared or continued. The first test compares the table of cases as plain text, and
 * the last one prepares the same table on a live server, so an expected text that PostgreSQL would
 * not accept fails there. The tests between them read single fields of the translation and need no
 * connection. A refused statement shows as a translation that tests false, which is why the loops
 * assert it before they look inside.
 */
#include <gmock/gmock.h>

#include "standins/esql/dialect.h"
#include "standins/esql/session.h"
#include "support/environment.h"
#include "support/postgres/paged_reads.h"

namespace tarv::test {
namespace {

using esqllib::translate;

// A statement as the program writes it and the exact text it must become; two tests go through
// these pairs.
struct Case {
    const char* informix;
    const char* postgres;
};

// The texts are compared whole, so the blanks between tokens count. In the first case the hint and
// the owner fall away, FIRST 10 moves to the end as LIMIT 10, the marker becomes $1, and the
// literal compared with a CHAR column is wrapped in stored(). Markers are numbered from left to
// right, as $1 and $2 in the second case show.
constexpr Case kCases[] = {
    {"select {+ INDEX(a t_k) ORDERED } first 10 a.k, a.c from \"tarv\".t a where a.k >= (0+?) and a.c = 'ab' "
     "order by a.k for update of a.c",
     "select a.k , a.c from t a where a.k >= ( 0 + $1 ) and a.c = stored('ab') order by a.k LIMIT 10 FOR UPDATE"},
    {"select a.k from \"tarv\".t a where a.d = CAST(? AS DATE) and a.t > ((DATETIME (2000-01-01 00:00:00) YEAR TO "
     "SECOND)+(CAST(? AS DATETIME YEAR TO SECOND)-(DATETIME (2000-01-01 00:00:00) YEAR TO SECOND)))",
     "select a.k from t a where a.d = CAST ( $1 AS DATE ) and a.t > ( ( CAST('2000-01-01 00:00:00' AS timestamp(0)) ) "
     "+ ( CAST ( $2 AS timestamp(0) ) - ( CAST('2000-01-01 00:00:00' AS timestamp(0)) ) ) )"},
    {"select (INTERVAL (-1 1:01:01) DAY(9) TO SECOND), (INTERVAL (5) DAY(9) TO DAY), CAST(? AS INTERVAL DAY(9) TO "
     "SECOND), CAST(CAST(CAST(a.t AS DATETIME MONTH TO MONTH) AS CHAR(4)) AS INT) from \"tarv\".t a",
     "select ( (-CAST('1 1:01:01' AS interval)) ) , ( (CAST('5 day' AS interval)) ) , CAST ( $1 AS interval ) , "
     "CAST(trunc(extract(month FROM a.t )) AS integer) from t a"},
    {"select d1.k from table(multiset(select a.k from \"tarv\".t a))d1", "select d1.k from ( select a.k from t a ) d1"},
    {"select NVL(a.k,NVL(a.k,1)), MOD(a.k,2), CONCAT(a.c,a.c), SUBSTRING( a.c FROM 2 FOR 3 ) from \"tarv\".t a",
     "select coalesce( a.k , coalesce( a.k , 1 ) ) , MOD ( a.k , 2 ) , joined( a.c , a.c ) , substring_of ( a.c , 2 , "
     "3 ) from t a"},
    {"select a.k from \"tarv\".t a where a.f = 1.5 and a.c like 'a%' -- the first",
     "select a.k from t a where a.f = "
     "1.5::float8 and a.c LIKE 'a%'"},
    {"update statistics high for table \"tarv\".t(k, c)", "ANALYZE t ( k , c )"},
    {"update statistics medium for table \"tarv\".t distributions only", "ANALYZE t"},
    {"create table \"tarv\".t (k smallint not null, c char(4) not null, n nchar(3), f smallfloat, g float, d date, "
     "t datetime year to second, b blob) lock mode row extent size 16 next size 16 in dbs1",
     "create table t ( k smallint not null , c bpchar COLLATE \"C\" not null , n bpchar COLLATE \"und-x-icu\" , f real "
     ", g double precision , d date , t timestamp(0) , b public.lo )"},
    {"create unique cluster index \"tarv\".t_1 on \"tarv\".t ( k asc, c asc ) in idx",
     "create unique INDEX t_1 on t ( k asc , c asc )"},
    {"lock table \"tarv\".t in exclusive mode;\n", "lock table t in exclusive mode"},
    {"update \"tarv\".t set k = 0, c = 'x' where k != 0 or c != ' '",
     "update t set k = 0 , c = stored('x') where k != 0 or c != stored(' ')"},
    {"select k from \"tarv\".t where c = '{+x};'", "select k from t where c = stored('{+x};')"},
};

TEST(Dialect, InformixsStatementsBecomePostgresqls) {
    for (const auto& [informix, postgres] : kCases) {
        const auto translation = translate(informix);
        // A refusal ends the test here, because the next line reads through the translation; a
        // mere difference in text lets the remaining cases run.
        ASSERT_TRUE(translation) << informix;
        EXPECT_EQ(translation->sql, postgres) << informix;
    }
}

TEST(Dialect, TheObjectsOfABlobColumnGoWithTheirRowsTableAndColumn) {
    const auto created = translate("create table \"tarv\".t (k integer, b blob)");
    // The trigger's name is made of the table and the column, t and b, so two BLOB columns of one
    // table get triggers of different names.
    EXPECT_THAT(created->after, testing::ElementsAre("CREATE TRIGGER \"t_b_object\" BEFORE UPDATE OR DELETE ON t FOR "
                                                     "EACH ROW EXECUTE FUNCTION public.lo_manage(b)"));
    // The unlinking stands in before: once the table is dropped, the rows that say which objects
    // belong to it can no longer be read.
    EXPECT_THAT(translate("drop table \"tarv\".t")->before, testing::ElementsAre("SELECT unlink_objects('t')"));
    // The table's name ends up inside a string literal, so a quote in it has to be doubled.
    EXPECT_THAT(translate("drop table \"tarv\".\"it's\"")->before,
                testing::ElementsAre("SELECT unlink_objects('it''s')"));
    // With a column as second argument, the objects of that column alone are meant, since the
    // table and its other columns stay.
    EXPECT_THAT(translate("alter table \"tarv\".t drop b")->before,
                testing::ElementsAre("SELECT unlink_objects('t', 'b')"));
}

TEST(Dialect, SettingsAreReadAndAnythingElseIsRefused) {
    using Kind = esqllib::Translation::Kind;
    // The wait is in milliseconds, so 10 seconds become 10000. Zero means waiting without limit,
    // as in PostgreSQL's lock_timeout; that is why "wait 0" and "not wait" become 1, the shortest
    // wait that is still a limit.
    EXPECT_EQ(translate("set lock mode to wait 10")->lock_wait, 10000);
    EXPECT_EQ(translate("set lock mode to wait")->lock_wait, 0);
    EXPECT_EQ(translate("set lock mode to wait 0")->lock_wait, 1);
    EXPECT_EQ(translate("set lock mode to not wait")->lock_wait, 1);
    EXPECT_EQ(translate("set isolation to repeatable read")->isolation, esqllib::Isolation::kRepeatableRead);
    EXPECT_EQ(translate("set isolation to dirty read retain update locks")->isolation, esqllib::Isolation::kDirtyRead);
    EXPECT_EQ(translate("begin work;")->kind, Kind::kBeginWork);
    // MODIFY states a column's definition anew, so one clause becomes three actions: the type, the
    // default that is dropped because the clause names none, and NOT NULL. In the next case two
    // columns in parentheses give six actions.
    EXPECT_EQ(translate("alter table \"o\".t modify c char(8) not null;\n")->sql,
              "alter table t ALTER COLUMN c TYPE bpchar COLLATE \"C\" , ALTER COLUMN c DROP DEFAULT , ALTER COLUMN c "
              "SET NOT NULL");
    EXPECT_EQ(translate("alter table t modify (a integer NOT NULL,b float NOT NULL) ")->sql,
              "alter table t ALTER COLUMN a TYPE integer , ALTER COLUMN a DROP DEFAULT , ALTER COLUMN a SET NOT NULL , "
              "ALTER COLUMN b TYPE double precision , ALTER COLUMN b DROP DEFAULT , ALTER COLUMN b SET NOT NULL");
    // The literal's digits stay as they are and only gain a cast, so which of 02 and 03 is the
    // month is left to the date style of the session.
    EXPECT_EQ(translate("alter table t add d date DEFAULT '02/03/2024' not null")->sql,
              "alter table t add d date DEFAULT '02/03/2024'::date not null");
    EXPECT_TRUE(translate("select k from t")->shareable);
    // The row's identifier comes last, so that ORDER BY 1 still orders by the first column.
    EXPECT_EQ(translate("select a.k from \"o\".t a where a.k = ? order by 1")->with_row_ids,
              "select a.k , a.ctid from t a where a.k = $1 order by 1");
    EXPECT_EQ(translate("select k from t")->table, "t");
    EXPECT_EQ(translate("select a.k from t a, u b")->with_row_ids, "");
    // A row of an aggregate stands for many rows of the table, so there is no single ctid that
    // could go with it.
    EXPECT_FALSE(translate("select count(*) from t")->shareable);
    // A second statement behind a semicolon is refused, while a semicolon with nothing after it
    // passed above. An unclosed quote or hint, a wait that is no number and a DATETIME literal
    // without its qualifier are refused as well, rather than handed on half understood.
    for (const char* refused : {"select k from t; drop table t", "select k from t where c = 'open", "drop database d",
                                "select {+ open hint k from t", "set lock mode to wait x", "execute procedure p()",
                                "select a.k from t a where a.t = DATETIME (2000-01-01 ) x"}) {
        EXPECT_FALSE(translate(refused)) << refused;
    }
}

TEST(Dialect, KnowsTheReadsThatAskForTheRowsBehindOneOfTheirOwn) {
    const struct {
        const char* sql;
        // One entry for each marker, in the order of the markers: the position in the select list,
        // from 0, of the column it is compared with. "(a.k > ? and a.c = ?) or a.c > ?" over "a.k,
        // a.c" gives 0, 1, 1. An empty list means that the read is not of this kind.
        std::vector<int> markers_behind;
    } cases[] = {
        {"select {+ INDEX(a t_k) } a.k, a.c from \"tarv\".t a where a.k > ? order by 1", {0}},
        {"select a.k, a.c from \"tarv\".t a where a.k < ? order by 1 desc", {0}},
        {"select a.k, a.c from \"tarv\".t a where ((a.k > ? and a.c = ?) or a.c > ?) order by 2,1", {0, 1, 1}},
        {"select a.k, a.c from \"tarv\".t a where a.c > CAST(? AS CHAR(4)) or (a.c = CAST(? AS CHAR(4)) and "
         "a.k > ?) order by 2,1",
         {1, 1, 0}},
        // Rows at a key, behind a part of the order only, limited, locked, or of more than one table.
        {"select a.k from \"tarv\".t a where a.k >= ? order by 1", {}},
        {"select a.k, a.c from \"tarv\".t a where a.c > ? order by 2,1", {}},
        {"select first 3 a.k from \"tarv\".t a where a.k > ? order by 1", {}},
        {"select a.k from \"tarv\".t a where a.k > ? order by 1 for update", {}},
        {"select a.k from \"tarv\".t a where a.k > ? order by a.k", {}},
        {"select a.k from \"tarv\".t a, \"tarv\".u b where a.k > ? order by 1", {}},
        {"select a.k from \"tarv\".t a where a.k > ?", {}},
    };
    for (const auto& [sql, markers_behind] : cases) {
        const auto translation = translate(sql);
        // The reads with an empty list must still translate; they only lack the shortcut.
        ASSERT_TRUE(translation) << sql;
        EXPECT_EQ(translation->markers_behind, markers_behind) << sql;
    }
}

TEST(Dialect, ReadsInPagesOnlyTheOrderedReadsOfOneTableThatBeginAtAKey) {
    // The function ignores the number it is given, because an Informix marker is a bare question
    // mark and is told apart by its place alone.
    const PagedReadDialect informix{"\"tarv\".t", "\"tarv\".u", [](int) { return std::string("?"); }};
    // Informix's words are written in any case.
    for (const auto& [sql, in_pages] :
         paged_read_cases(informix, {{"select a.k from @t a where a.k >= ?1 order by 1", true},
                                     {"select a.k from @t a where a.k > ?1", false}})) {
        const auto translation = translate(sql);
        ASSERT_TRUE(translation) << sql;
        // A translation without a query counts as not read in pages. Note that "k >= ?" is
        // resumable here although its markers_behind is empty above: that list wants rows strictly
        // behind a key, this flag only a start at one.
        EXPECT_EQ(translation->query && translation->query->resumable, in_pages) << sql;
    }
}

TEST(Dialect, PostgresqlPreparesWhatTheLayerWrites) {
    Environment environment;
    ASSERT_EQ(esql_connect("demo", "conn_2", nullptr, 0), 0) << esql_status()->parameter;
    // PostgreSQL looks up tables and columns while it prepares a query, so t needs the columns
    // that the cases name.
    ASSERT_EQ(esql_execute_immediate("create table \"tarv\".t (k integer not null, c char(4) not null, d date, "
                                     "t datetime year to second, f float, b blob)"),
              0)
        << esql_status()->parameter;
    for (const auto& [informix, postgres] : kCases) {
        if (std::string_view(informix).starts_with("create")) continue;
        // The name s1 is used again each time; a new prepare takes the place of the one before.
        EXPECT_EQ(esql_prepare("s1", informix), 0) << informix << ": " << esql_status()->parameter;
    }
    // These leave the server little to tell a marker's type by, as in SUBSTRING(? FROM 1) or
    // 0.0+?, so they show that the translated text still lets it settle on one.
    for (const char* text : {"select NVL(a.c, SUBSTRING(? FROM 1)), CONCAT(a.c, SUBSTRING(? FROM 1)) from \"tarv\".t a",
                             "insert into \"tarv\".t (k, c, d, t, f) values (?, ?, ?, ?, (0.0+?))",
                             "select count(*) from \"tarv\".t", "delete from \"tarv\".t where k between ? and ?"}) {
        EXPECT_EQ(esql_prepare("s1", text), 0) << text << ": " << esql_status()->parameter;
    }
    esql_disconnect("conn_2");
}

}  // namespace
}  // namespace tarv::test
