// ANSI queries of the statement engine over the driver in this process: each runs in the database as one statement
// of its own SQL, which the driver's log shows under its SQL trace, with the rows that SQLite gives for the same
// query over the same rows.

#include <algorithm>

#include "statement/fixture.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv {
namespace {

constexpr const char* kMarker = "SQL> ";

class EngineNative : public StatementFixture {
protected:
    explicit EngineNative(std::string_view table_definitions = "*:*:db2lib\n") {
        // The driver's SQL trace (0400) into a log of the test's own, and the profile of every execution.
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource") +
                                                          "dbslog:400\ndbslog_name:" + log_path() + "\n" +
                                                          "db2prof:0\ndb2prof_name:" + profile_path() + "\n");
        log_on(table_definitions);
        const Rows customers = {{"A", "Zeller", "1"}, {"B", "Young", "2"}, {"C", "Xavier", "2"}, {"D", "Young", "5"}};
        const Rows representatives = {{"R1", "Young"}, {"R2", "Walker"}, {"R3", "Zeller"}};
        const Rows orders = {{"1", "A", "R1"}, {"2", "B", "R2"}, {"3", "B", "R1"}, {"4", "C", "R3"}, {"5", "Z", "R2"}};
        create("tccom001", customers);
        create("tccom002", representatives);
        create("tcsls001", orders);
        sqlite.execute(
            "CREATE TABLE tccom001 (cuno TEXT, name TEXT, kind INTEGER);"
            "CREATE TABLE tccom002 (srep TEXT, name TEXT);"
            "CREATE TABLE tcsls001 (orno INTEGER, cuno TEXT, srep TEXT);");
        const auto store = [&](const char* table, const Rows& rows, const std::vector<bool>& texts) {
            for (const Values& row : rows) {
                std::vector<std::string> values;
                for (size_t i = 0; i < row.size(); ++i) values.push_back(texts[i] ? "'" + row[i] + "'" : row[i]);
                sqlite.execute(std::string("INSERT INTO ") + table + " VALUES (" + join(values, ", ") + ")");
            }
        };
        store("tccom001", customers, {true, true, false});
        store("tccom002", representatives, {true, true});
        store("tcsls001", orders, {false, true, true});
    }

    std::string log_path() const { return environment.path("native.log"); }
    std::string profile_path() const { return environment.path("profile"); }

    /// The rows of the query, in order, and the SQL traces that its run wrote to the driver's log.
    Rows run(std::string_view text, std::vector<std::string>& statements, int dialect = kSqlDialectAnsi) {
        const size_t before = environment.read("native.log").size();
        binder.errors.clear();
        Rows rows = execute(sql_parse(text, trans_id, dialect, binder).get());
        const std::string written = environment.read("native.log").substr(before);
        for (size_t at = written.find(kMarker); at != std::string::npos; at = written.find(kMarker, at + 1))
            statements.push_back(written.substr(at, written.find('\n', at) - at));
        std::ranges::sort(rows);
        return rows;
    }

    Rows judged(const std::string& sql) {
        Rows rows;
        for (const test::SqliteRow& found : sqlite.query(sql)) {
            Values& values = rows.emplace_back();
            for (const test::SqliteValue& value : found) {
                if (const auto* number = std::get_if<int64_t>(&value))
                    values.push_back(std::to_string(*number));
                else if (const auto* text = std::get_if<std::string>(&value))
                    values.push_back(*text);
                else
                    values.push_back("");
            }
        }
        std::ranges::sort(rows);
        return rows;
    }

    test::SqliteDatabase sqlite;
};

/// The same tables on Oracle, whose driver runs the engine's native statements over the pipe.
class EngineNativeOnOracle : public EngineNative {
protected:
    EngineNativeOnOracle() : EngineNative("*:*:oracle\n") {}
};

TEST_F(EngineNative, EachQueryRunsAsOneStatementWithSQLitesRows) {
    struct Case {
        const char* what;
        const char* text;                  // for the engine, a host variable after each set function
        const char* sql;                   // for SQLite
        std::vector<const char*> clauses;  // that the database's statement holds
    };
    const Case kCases[] = {
        {"three tables joined with filters",
         "SELECT o.orno, c.name, s.name FROM tcsls001 o, tccom001 c, tccom002 s "
         "WHERE o.cuno = c.cuno AND o.srep = s.srep AND c.kind >= 2 AND s.name <> 'Walker'",
         "SELECT o.orno, c.name, s.name FROM tcsls001 o, tccom001 c, tccom002 s "
         "WHERE o.cuno = c.cuno AND o.srep = s.srep AND c.kind >= 2 AND s.name <> 'Walker'",
         {" WHERE ", "<>"}},
        {"a grouping with HAVING",
         "SELECT c.name, COUNT(*):n FROM tccom001 c GROUP BY c.name HAVING COUNT(*) > 1",
         "SELECT c.name, COUNT(*) FROM tccom001 c GROUP BY c.name HAVING COUNT(*) > 1",
         {"GROUP BY", "HAVING"}},
        {"a UNION",
         "SELECT c.name FROM tccom001 c UNION SELECT s.name FROM tccom002 s",
         "SELECT c.name FROM tccom001 c UNION SELECT s.name FROM tccom002 s",
         {" UNION "}},
        {"a left join filtered on its preserved side",
         "SELECT c.cuno, o.orno FROM tccom001 c LEFT OUTER JOIN tcsls001 o ON o.cuno = c.cuno WHERE c.kind = 2",
         "SELECT c.cuno, o.orno FROM tccom001 c LEFT OUTER JOIN tcsls001 o ON o.cuno = c.cuno WHERE c.kind = 2",
         {"LEFT JOIN", " WHERE "}},
        {"a correlated subquery",
         "SELECT c.cuno FROM tccom001 c WHERE EXISTS (SELECT o.orno FROM tcsls001 o WHERE o.cuno = c.cuno AND "
         "o.orno > 1)",
         "SELECT c.cuno FROM tccom001 c WHERE EXISTS (SELECT o.orno FROM tcsls001 o WHERE o.cuno = c.cuno AND "
         "o.orno > 1)",
         {"EXISTS"}},
        {"A UNION ALL SELECT * FROM (B UNION C) d",
         "SELECT c.name FROM tccom001 c UNION ALL SELECT * FROM (SELECT s.name FROM tccom002 s UNION "
         "SELECT e.name FROM tccom001 e) d",
         "SELECT c.name FROM tccom001 c UNION ALL SELECT * FROM (SELECT s.name FROM tccom002 s UNION "
         "SELECT e.name FROM tccom001 e) d",
         {"UNION ALL SELECT", " UNION SELECT"}},
        {"the COUNT over a distinct union",
         "SELECT COUNT(*):n FROM (SELECT c.cuno, c.name FROM tccom001 c UNION SELECT o.cuno, o.srep FROM tcsls001 o) "
         "d",
         "SELECT COUNT(*) FROM (SELECT c.cuno, c.name FROM tccom001 c UNION SELECT o.cuno, o.srep FROM tcsls001 o) d",
         {"COUNT(*)", " UNION SELECT"}},
    };
    for (const Case& query : kCases) {
        SCOPED_TRACE(query.what);
        std::vector<std::string> statements;
        const Rows rows = run(query.text, statements);
        EXPECT_EQ(rows, judged(query.sql)) << query.text;
        ASSERT_EQ(statements.size(), 1u) << join(statements, "\n") << environment.logs();
        for (const char* clause : query.clauses) EXPECT_THAT(statements[0], testing::HasSubstr(clause));
        EXPECT_FALSE(rows.empty());
    }
}

TEST_F(EngineNative, AGroupingByColumnsThatItDoesNotSelectIsGroupedByTheDatabase) {
    struct Case {
        const char* what;
        const char* text;  // for the engine in its own dialect, a host variable after each set function
        const char* sql;   // for SQLite
        Rows rows;
    };
    const Case kCases[] = {
        // Grouped by the kind alone, the three orders of kind 2 would be one row.
        {"a join grouped by a selected and an unselected column",
         "SELECT c.kind, COUNT(*):n FROM tcsls001 o, tccom001 c WHERE o.cuno = c.cuno GROUP BY o.srep, c.kind",
         "SELECT c.kind, COUNT(*) FROM tcsls001 o, tccom001 c WHERE o.cuno = c.cuno GROUP BY o.srep, c.kind",
         {{"1", "1"}, {"2", "1"}, {"2", "1"}, {"2", "1"}}},
        // Only aggregates are selected, and still each group is a row: not one row of all the orders.
        {"aggregates alone over groups",
         "SELECT COUNT(*):n, MAX(o.orno):m FROM tcsls001 o GROUP BY o.srep",
         "SELECT COUNT(*), MAX(o.orno) FROM tcsls001 o GROUP BY o.srep",
         {{"1", "4"}, {"2", "3"}, {"2", "5"}}},
    };
    for (const Case& query : kCases) {
        SCOPED_TRACE(query.what);
        std::vector<std::string> statements;
        const Rows rows = run(query.text, statements, kSqlDialectStatement);
        EXPECT_EQ(rows, judged(query.sql));
        EXPECT_EQ(rows, query.rows);
        ASSERT_EQ(statements.size(), 1u) << join(statements, "\n") << environment.logs();
        EXPECT_THAT(statements[0], testing::HasSubstr("GROUP BY")) << statements[0];
        EXPECT_THAT(statements[0], testing::HasSubstr("COUNT(")) << statements[0];
    }
}

TEST_F(EngineNative, ACorrelatedScalarSubqueryOfTheDatabaseRunsOnceForEachValueThatItReads) {
    // Customer B has two orders: its subquery runs once for both.
    const char* text =
        "SELECT o.orno, (SELECT MAX(c.kind) FROM tccom001 c WHERE c.cuno = o.cuno):k FROM tcsls001 o WHERE o.orno < 5";
    std::vector<std::string> statements;
    const Rows rows = run(text, statements, kSqlDialectStatement);
    EXPECT_EQ(rows, judged("SELECT o.orno, (SELECT MAX(c.kind) FROM tccom001 c WHERE c.cuno = o.cuno) FROM tcsls001 o "
                           "WHERE o.orno < 5"));
    // The profile names each execution's statement on the line after its time.
    const std::string profile = environment.read("profile");
    const std::vector<std::string_view> lines = split(profile, '\n');
    int runs = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].starts_with("Time (exec)") && lines[i + 1].starts_with("SELECT MAX(")) ++runs;
    EXPECT_EQ(runs, 3) << "one run for each customer";
}

TEST_F(EngineNative, SubqueriesNestedNineDeepRunAsOneStatement) {
    std::string text =
        "SELECT c.cuno FROM tccom001 c WHERE EXISTS (SELECT s1.srep FROM tccom002 s1 WHERE s1.name = c.name";
    std::string sql = text;
    for (int level = 2; level <= 9; ++level) {
        const std::string nested = formatted(" AND EXISTS (SELECT s%d.srep FROM tccom002 s%d WHERE s%d.name = s%d.name",
                                             level, level, level, level - 1);
        text += nested;
        sql += nested;
    }
    text += std::string(9, ')');
    sql += std::string(9, ')');
    std::vector<std::string> statements;
    EXPECT_EQ(run(text, statements), judged(sql));
    ASSERT_EQ(statements.size(), 1u) << join(statements, "\n");
    size_t exists = 0;
    for (size_t at = statements[0].find("EXISTS"); at != std::string::npos; at = statements[0].find("EXISTS", at + 1))
        ++exists;
    EXPECT_EQ(exists, 9u) << statements[0];
    EXPECT_EQ(judged(sql), (Rows{{"A"}, {"B"}, {"D"}}));
}

TEST_F(EngineNativeOnOracle, ASetFunctionOverASubqueryItemGroupsInsideTheQueryThatHoldsIt) {
    // Oracle's switch of the native model lets a grouping stay in the query whose select item holds a subquery.
    const char* text =
        "SELECT d.kind, SUM(d.most):n FROM (SELECT c.kind, (SELECT MAX(o.orno) FROM tcsls001 o WHERE o.cuno = c.cuno) "
        "most FROM tccom001 c) d GROUP BY d.kind";
    const char* sql =
        "SELECT d.kind, IFNULL(SUM(d.most), 0) FROM (SELECT c.kind, (SELECT MAX(o.orno) FROM tcsls001 o WHERE o.cuno = "
        "c.cuno) most FROM tccom001 c) d GROUP BY d.kind";
    std::vector<std::string> statements;
    const Rows rows = run(text, statements);
    EXPECT_EQ(rows, judged(sql));
    EXPECT_EQ(rows, (Rows{{"1", "1"}, {"2", "7"}, {"5", "0"}}));
    // The driver's trace shows the statement, and again as it is parsed.
    std::erase_if(statements, [](const std::string& line) { return !line.starts_with("SQL> SELECT"); });
    ASSERT_EQ(statements.size(), 1u) << join(statements, "\n") << environment.logs();
    EXPECT_THAT(statements[0], testing::HasSubstr("SUM((SELECT MAX(")) << statements[0];
}

}  // namespace
}  // namespace tarv
