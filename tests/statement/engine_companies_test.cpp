// Statements of dialect 6 that choose their companies, through sql_parse, sql_exec and sql_fetch over the driver in
// this process: `_compnr` in WHERE and ON, a table read for three companies of which one is mapped onto another
// physical company, and a join that reads the company each left row names (a number outside 0 to 999 names none).
// The join also runs through the driver program over a pipe. SQLite judges, with a company column; the binder writes
// a NULL as an empty text.

#include <algorithm>

#include "platform/file.h"
#include "statement/fixture.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv {
namespace {

// Loads the same customers and order lines into the engine's tables and into SQLite, where the
// company is an ordinary column named compnr. A test then runs a statement through the engine and
// its counterpart through SQLite, and compares the two results as sorted text rows. CompanyTables
// does the loading and offers both ways to run; its subclasses only choose the driver. The
// remaining tests cover repeated execution, an error at the parse and an error at execution.
constexpr Compnr kMapped = 2;  // stored under the physical company 7

// GoogleTest builds a new fixture for each test, so every test starts from freshly loaded tables
// on both sides.
class CompanyTables : public StatementFixture {
protected:
    /// `servers` names the driver: the library in this process or the program over a pipe.
    explicit CompanyTables(const char* servers) {
        // Written before log_on and create, so the mapping is in place when the table of company 2
        // is made.
        EXPECT_TRUE(platform::set_file_times(environment.write("lib/compnr6.2", "tccom001:7:2\n"), 0, 1'000'000'000));
        log_on(servers);
        sqlite.execute(
            "CREATE TABLE tccom001 (cuno TEXT, name TEXT, kind INTEGER, compnr INTEGER);"
            "CREATE TABLE tcsls002 (orno INTEGER, pono INTEGER, item TEXT)");
        // One list per company, starting with company 1. Codes repeat under different names (A is
        // Adams in company 1 and Abel in company 2), so a read from the wrong company shows up as
        // a wrong name.
        const Rows customers[] = {
            {{"A", "Adams", "1"}, {"B", "Baker", "2"}, {"C", "Cole", "5"}},
            {{"A", "Abel", "2"}, {"D", "Dunn", "2"}},
            {{"B", "Bell", "1"}, {"E", "Eve", "5"}, {"F", "Fox", "2"}, {"G", "Gray", "1"}},
        };
        for (Compnr company = 1; company <= 3; ++company) {
            const Rows& rows = customers[company - 1];
            // The engine gets the company as an argument of create, SQLite as a fourth column of
            // each row.
            create("tccom001", rows, company);
            for (const Values& row : rows)
                sqlite.execute("INSERT INTO tccom001 VALUES ('" + row[0] + "', '" + row[1] + "', " + row[2] + ", " +
                               std::to_string(company) + ")");
        }
        // Order lines whose position names a company.
        const Rows lines = {{"1", "1", "A"},    {"2", "2", "A"},  {"3", "3", "B"}, {"4", "2", "D"},
                            {"5", "1500", "B"}, {"6", "-1", "A"}, {"7", "1", "C"}};
        create("tcsls002", lines);
        for (const Values& row : lines)
            sqlite.execute("INSERT INTO tcsls002 VALUES (" + row[0] + ", " + row[1] + ", '" + row[2] + "')");
    }

    Rows Run(std::string_view text, uint32_t flags) {
        // Errors of earlier statements are cleared, so that binder.errors afterwards holds only
        // what this one reported.
        binder.errors.clear();
        // The parsed statement is a temporary that lives to the end of this line, long enough for
        // execute to use the raw pointer.
        Rows rows = execute(sql_parse(text, trans_id, flags, binder).get());
        // Both sides are sorted, so the queries need no ORDER BY; the order of rows is not tested
        // here.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    Rows Judge(const std::string& text) {
        Rows rows;
        for (const test::SqliteRow& row : sqlite.query(text)) {
            Values values;
            for (const test::SqliteValue& value : row) {
                // Integers become decimal text and text stays as it is. Anything else becomes an
                // empty text, which for these tables, without real columns, means NULL.
                if (const int64_t* number = std::get_if<int64_t>(&value))
                    values.push_back(std::to_string(*number));
                else if (const std::string* text_value = std::get_if<std::string>(&value))
                    values.push_back(*text_value);
                else
                    values.emplace_back();
            }
            rows.push_back(std::move(values));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    test::SqliteDatabase sqlite;
};

class EngineCompanies : public CompanyTables {
protected:
    EngineCompanies() : CompanyTables("*:*:db2lib\n") {}
};

class EngineCompaniesOverAPipe : public CompanyTables {
protected:
    EngineCompaniesOverAPipe() : CompanyTables("*:*:db2\n") {}
};

TEST_F(EngineCompaniesOverAPipe, AJoinReadsTheCompanyThatEachLeftRowNamesThroughTheDriverProgram) {
    for (const char* text :
         {"select s.orno, c.cuno, c.name, c._compnr from tcsls002 s join tccom001 c on c._compnr = s.pono",
          "select s.orno, s.item, c.name from tcsls002 s left join tccom001 c on c._compnr = s.pono "
          "and c.cuno = s.item"}) {
        std::string judge = text;
        // Turns c._compnr into c.compnr for SQLite; 7 is the length of the name with its
        // underscore. The loop ends because the replacement no longer contains the searched text.
        for (size_t at; (at = judge.find("_compnr")) != std::string::npos;) judge.replace(at, 7, "compnr");
        EXPECT_EQ(Run(text, kSqlDialectStatement), Judge(judge)) << text << "\n" << environment.logs();
    }
}

TEST_F(EngineCompanies, WhereAndOnRestrictionsReadTheCompaniesTheyName) {
    struct Query {
        const char* text;
        // The dialect decides the name of the company column: _compnr with kSqlDialectStatement,
        // company_nr with kSqlDialectAnsi.
        uint32_t flags;
        const char* judge;
    };
    // The restriction appears as an equality, with the constant on the left, as an IN list, as an
    // OR and inside ON. The IN list names all three companies, so its judge needs no WHERE and
    // expects all nine customers. In the left join the restriction belongs to ON, so lines without
    // a match stay: company 3 gives Bell for orders 3 and 5, and the other orders get an empty
    // name.
    const Query queries[] = {
        {"select c.cuno, c.name, c._compnr from tccom001 c where c._compnr = 2", kSqlDialectStatement,
         "select cuno, name, compnr from tccom001 where compnr = 2"},
        {"select cuno, name from tccom001 where 3 = _compnr and kind <> 2", kSqlDialectStatement,
         "select cuno, name from tccom001 where compnr = 3 and kind <> 2"},
        {"select c.cuno, c.name, c.company_nr from tccom001 c where c.company_nr in (1, 2, 3)", kSqlDialectAnsi,
         "select cuno, name, compnr from tccom001"},
        {"select name, company_nr from tccom001 where (company_nr = 1 or company_nr = 2) and kind = 2", kSqlDialectAnsi,
         "select name, compnr from tccom001 where compnr in (1, 2) and kind = 2"},
        {"select s.orno, c.name from tcsls002 s join tccom001 c on c._compnr = 2 and c.cuno = s.item",
         kSqlDialectStatement,
         "select s.orno, c.name from tcsls002 s join tccom001 c on c.compnr = 2 and c.cuno = s.item"},
        {"select s.orno, c.name from tcsls002 s left join tccom001 c on c._compnr = 3 and c.cuno = s.item",
         kSqlDialectStatement,
         "select s.orno, c.name from tcsls002 s left join tccom001 c on c.compnr = 3 and c.cuno = s.item"},
    };
    for (const Query& query : queries)
        EXPECT_EQ(Run(query.text, query.flags), Judge(query.judge)) << query.text << "\n" << environment.logs();
}

TEST_F(EngineCompanies, AJoinReadsTheCompanyThatEachLeftRowNames) {
    struct Query {
        const char* text;
        const char* judge;
    };
    // The first query has no other join condition, so each line meets all customers of its
    // company: orders 1 and 7 three each, orders 2 and 4 two each, order 3 four, 14 rows in all.
    // The second also matches the item, so order 2 finds Abel in company 2 while order 1 finds
    // Adams in company 1 for the same code A.
    const Query queries[] = {
        {"select s.orno, c.cuno, c.name, c._compnr from tcsls002 s join tccom001 c on c._compnr = s.pono",
         "select s.orno, c.cuno, c.name, c.compnr from tcsls002 s join tccom001 c on c.compnr = s.pono"},
        {"select s.orno, s.item, c.name from tcsls002 s left join tccom001 c on c._compnr = s.pono and c.cuno = s.item",
         "select s.orno, s.item, c.name from tcsls002 s left join tccom001 c on c.compnr = s.pono and c.cuno = s.item"},
    };
    for (const Query& query : queries)
        EXPECT_EQ(Run(query.text, kSqlDialectStatement), Judge(query.judge)) << query.text << "\n"
                                                                             << environment.logs();
    // A company join is never one driver's: a union with it is not handed to a driver whole.
    EXPECT_EQ(Run("select c.name from tcsls002 s join tccom001 c on c._compnr = s.pono union "
                  "select name from tccom001 where _compnr = 3",
                  kSqlDialectStatement),
              Judge("select c.name from tcsls002 s join tccom001 c on c.compnr = s.pono union "
                    "select name from tccom001 where compnr = 3"));
    // Orders 2 and 4 both name company 2, and each meets Abel and Dunn, so both names come twice.
    // The expected rows are written out in sorted order, as Run returns them.
    EXPECT_EQ(Run("select c.name from tcsls002 s join tccom001 c on c._compnr = s.pono where s.pono = 2",
                  kSqlDialectStatement),
              (Rows{{"Abel"}, {"Abel"}, {"Dunn"}, {"Dunn"}}));
}

TEST_F(EngineCompanies, TheCopiesOfAJoinRunInTheTransactionOfEachExecution) {
    // Parsed once and executed three times. The commit after each round ends the transaction, so a
    // later round passes only if the join does not depend on the transaction of the round before.
    const SqlHandle statement =
        sql_parse("select s.orno, c.name from tcsls002 s join tccom001 c on c._compnr = s.pono and c.cuno = s.item",
                  trans_id, kSqlDialectStatement, binder);
    ASSERT_TRUE(statement);
    const Rows expected =
        Judge("select s.orno, c.name from tcsls002 s join tccom001 c on c.compnr = s.pono and c.cuno = s.item");
    for (int round = 0; round < 3; ++round) {
        Rows rows = execute(statement.get());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, expected) << "round " << round << "\n" << environment.logs();
        // A failed commit ends the test, since the next round needs a fresh transaction.
        ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0) << qdm_errno;
    }
}

TEST_F(EngineCompanies, RestrictionsThatNameNoCompanyAreErrorsOfTheParse) {
    // This test calls sql_parse directly and not through Run, so it clears the errors itself.
    binder.errors.clear();
    // 1000 is just above the highest company number, 999. The parse returns no statement and
    // leaves its message in the binder.
    EXPECT_FALSE(sql_parse("select cuno from tccom001 where _compnr = 1000", trans_id, kSqlDialectStatement, binder));
    EXPECT_THAT(binder.errors, testing::Contains(testing::HasSubstr("Invalid company number 1000")));
}

TEST_F(EngineCompanies, ADrivingSideThatTakesItsCompaniesFromTheJoinedSideIsRefusedAndTheRuntimeGoesOn) {
    // The joined table takes its company from s.pono, while the second condition would make the
    // company of s depend on the joined row. The refusal arrives as a result: one row whose first
    // value holds the message.
    const Rows refused =
        Run("select s.orno from tcsls002 s join tccom001 c on c._compnr = s.pono and s._compnr = c._compnr",
            kSqlDialectStatement);
    // The sizes are asserted first because the check below indexes the first value of the first
    // row.
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_FALSE(refused[0].empty());
    EXPECT_THAT(refused[0][0], testing::HasSubstr("Conflict or unsupported combination in compnr restrictions"));
    // A plain statement in the same session must still give its normal rows after the refusal.
    EXPECT_EQ(Run("select c.name from tccom001 c where c._compnr = 2", kSqlDialectStatement),
              Judge("select name from tccom001 where compnr = 2"));
}

}  // namespace
}  // namespace tarv
