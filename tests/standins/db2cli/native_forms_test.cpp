#include <gmock/gmock.h>

#include "standins/db2cli/session.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

/// One row: key 7, the date 2001-02-28 and the timestamp 1999-12-31 23:59:58.
struct NativeForms : testing::Test {
    void SetUp() override {
        ASSERT_EQ(session.emplace().refusal, "") << environment.read("db/server.log");
        ASSERT_EQ(session->execute("CREATE TABLE own.t (k INTEGER NOT NULL)"), 0);
        ASSERT_EQ(session->execute("INSERT INTO own.t (k) VALUES (?)", {7}), 0);
        ASSERT_EQ(session->execute("alter table own.t ADD COLUMN d DATE NOT NULL DEFAULT '02/28/2001' ADD COLUMN s "
                                   "TIMESTAMP NOT NULL DEFAULT '1999-12-31 23:59:58'"),
                  0);
        ASSERT_TRUE(session->commit());
    }

    /// The value of an integer expression over the row.
    Values value(const std::string& expression) { return session->query("SELECT " + expression + " FROM own.t t1"); }

    Environment environment;
    std::optional<CliSession> session;
};

TEST_F(NativeForms, DatesAndTimestampsComputeAsInDb2) {
    const std::pair<std::string, int32_t> cases[] = {
        {"(DAYS(t1.d+(3 day))-DAYS(t1.d))", 3},
        {"(DAYS((5 day)+t1.d)-DAYS(t1.d))", 5},
        {"(DAYS(t1.d-(CAST(? AS INTEGER) day))-DAYS(t1.d))", -2},
        {"(DAYS(t1.d)-DAYS(t1.d))", 0},
        {"((days(t1.s)-days(t1.s-(90 second)))*86400+(hour(t1.s)-hour(t1.s-(90 second)))*3600+(minute(t1.s)-"
         "minute(t1.s-(90 second)))*60+(second(t1.s)-second(t1.s-(90 second))))",
         90},
        {"((days(t1.s+(3600 second))-days(t1.s))*86400+(hour(t1.s+(3600 second))-hour(t1.s))*3600)", 3600},
        {"((days((2 second)+t1.s)-days(t1.s))*86400+(hour((2 second)+t1.s)-hour(t1.s))*3600+(minute((2 second)+"
         "t1.s)-minute(t1.s))*60+(second((2 second)+t1.s)-second(t1.s)))",
         2},
        {"YEAR(t1.d)", 2001},
        {"MONTH(t1.d)", 2},
        {"DAY(t1.d)", 28},
        {"HOUR(t1.s)", 23},
        {"MINUTE(t1.s)", 59},
        {"SECOND(t1.s)", 58},
        {"(DAYS(TIMESTAMP(CHAR(DATE(t1.d),ISO)||' 00:00:00'))-DAYS(t1.d))", 0},
        {"HOUR(TIMESTAMP(CHAR(DATE(t1.d),ISO)||' 00:00:00'))", 0},
        {"(DAYS(TIMESTAMP('2001-03-01 00:00:00'))-DAYS(t1.d))", 1},
        {"MOD(t1.k,3)", 1},
        {"CAST(SUBSTR(CAST(t1.k AS CHAR(4)),1,2) AS INTEGER)", 7},
        {"CAST(CAST(t1.k AS DOUBLE)/2 AS INTEGER)", 3},
        {"CAST(CAST(? AS INTEGER) AS INTEGER)", 2},
        {"(CAST(t1.k AS DOUBLE)/2)", 3},
    };
    for (const auto& [expression, expected] : cases) {
        const Values parameters = expression.find('?') != std::string::npos ? Values{2} : Values{};
        EXPECT_EQ(session->query("SELECT " + expression + " FROM own.t t1", parameters), Values{expected})
            << expression;
    }
    CliStatement text(session->handle);
    ASSERT_EQ(text.execute("SELECT CAST(RTRIM(CAST(t1.k AS CHAR(8))) AS VARCHAR(8)) FROM own.t t1"), 0);
    Value fetched = std::string(8, ' ');
    EXPECT_EQ(text.fetch(fetched), 0);
    EXPECT_EQ(fetched, Value{"7       "});
}

TEST_F(NativeForms, FractionsAreDoublesAndSetFunctionsReadEveryRow) {
    CliStatement real(session->handle);
    ASSERT_EQ(real.execute("SELECT (t1.k+0.5),3.5,1e1 FROM own.t t1"), 0);
    double values[3] = {};
    for (SQLUSMALLINT i = 0; i < 3; ++i) SQLBindCol(real.handle, i + 1, SQL_C_DOUBLE, &values[i], 8, nullptr);
    ASSERT_EQ(real.code(SQLFetchScroll(real.handle, SQL_FETCH_NEXT, 0)), 0);
    EXPECT_EQ(values[0], 7.5);
    EXPECT_EQ(values[1], 3.5);
    EXPECT_EQ(values[2], 10.0);

    ASSERT_EQ(session->execute("INSERT INTO own.t (k) VALUES (?)", {3}), 0);
    EXPECT_EQ(session->query("SELECT MIN(t1.k),MAX(t1.k) FROM own.t t1 ORDER BY 1,2"), Values{3});
    EXPECT_EQ(session->query("SELECT COUNT(*) FROM own.t t1 ORDER BY 1"), Values{2});
}

TEST_F(NativeForms, LikePatternsMayBeLiterals) {
    ASSERT_EQ(session->execute("CREATE TABLE own.s (c CHAR(3) NOT NULL)"), 0);
    for (const char* text : {"ann", "a%b", "bob"})
        ASSERT_EQ(session->execute("INSERT INTO own.s (c) VALUES (?)", {text}), 0);
    const auto where = [&](const std::string& condition, Values values = {}) {
        return session->query("SELECT t1.c FROM own.s t1 WHERE " + condition + " ORDER BY 1", values, "   ");
    };
    EXPECT_EQ(where("t1.c like 'a%'"), (Values{"a%b", "ann"}));
    EXPECT_EQ(where("t1.c NOT like 'a%'"), Values{"bob"});
    EXPECT_EQ(where("t1.c like 'a!%_' escape '!'"), Values{"a%b"});
    EXPECT_EQ(where("t1.c like ? escape '!'", {"a!%_"}), Values{"a%b"});
    EXPECT_EQ(where("t1.c like '_o%' escape ?", {"!"}), Values{"bob"});
}

TEST_F(NativeForms, FullJoinsAndDerivedTablesRead) {
    EXPECT_EQ(session->query("SELECT t1.k FROM own.t t1 FULL JOIN own.t t2 ON t1.k=t2.k"), Values{7});
    EXPECT_EQ(session->query("SELECT COALESCE(t1.k,t2.k) FROM own.t t1 FULL JOIN own.t t2 ON t1.k=t2.k+1"),
              (Values{7, 7}));
    EXPECT_EQ(session->query("SELECT d1.c000 FROM (SELECT t2.k AS c000 FROM own.t t2) d1"), Values{7});
    EXPECT_EQ(session->query("SELECT d1.c000 FROM (SELECT t2.k AS c000 FROM own.t t2 UNION SELECT t3.k AS c000 FROM "
                             "own.t t3) d1"),
              Values{7});
}

}  // namespace
}  // namespace tarv::test
