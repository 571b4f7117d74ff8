/*
 * Checks the SQL text that the driver writes for DB2, both from queries built as operand trees and
 * from statements on a single row. The fixture attaches, loads one table and starts a query that
 * selects a.k; a case adds to that query or changes a global setting, then opens a cursor and
 * compares its text. Conditions pile up in query.where, joined by AND, so a case that starts
 * afresh sets it to null. Changed settings likewise stay in force for the rest of the case.
 */
#include <utility>

#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/db2_test.h"
#include "driver/db2/dialect.h"
#include "driver/framework/sql/generator.h"
#include "driver/framework/sql/index_choice.h"
#include "driver/framework/sql/key_plans.h"
#include "driver/framework/sql/operands.h"
#include "driver/support/query_builder.h"
#include "util/process_state.h"

namespace tarv::driver::test {
namespace {

/// Server versions at each edge of the ranges whose locking reads keep their update locks, and whether they do.
constexpr std::pair<int, bool> kLockingVersions[] = {{8029, false}, {8030, true}, {8999, true}, {9000, false},
                                                     {9014, false}, {9015, true}, {9049, true}, {9050, false},
                                                     {9051, false}, {9052, true}};

using enum QpCode;

class SqlText : public Db2Test, protected QueryBuilder {
protected:
    // A failed attach ends SetUp and keeps the test body from running, so `dd` and `a` are set
    // whenever a case begins.
    void SetUp() override {
        ASSERT_EQ(attach(), 0) << environment.logs();
        TableDescription description =
            describe("tcsls002",
                     {{"k", QDM_LONG}, {"l", QDM_LONG}, {"m", QDM_LONG}, {"day", QDM_DATE}, {"name", QDM_STRING, 20}});
        // The lists in the inner braces are column positions: index 1 covers k, l and m, index 2
        // only l. The cases on index choice rest on this.
        description.indexes = {{1, 0, 1, {0, 1, 2}}, {2, 1, 1, {1}}};
        dd = &load(description);
        a = &table(*dd, "a");
        select(*a, "k");
    }

    /// With short names.
    std::string text() {
        // Opens a new cursor on each call, so a setting changed between two calls shows in the
        // second text. A failed open becomes a string as well, and a case can compare it like any
        // SQL.
        const auto cursor = qdb_open_cursor(request, {});
        if (!cursor) return "error " + std::to_string(dbs_errno);
        return replace_all(replace_all(cursor->sql, dd->phys_name, "T"), "t_", "");
    }

    std::string condition(qp_operand* left, QpCode op, qp_operand* right) {
        // Drops earlier conditions so that the text holds just this one. What comes before the
        // WHERE is cut off, so cases that expect an error call text() themselves.
        query.where = nullptr;
        where(left, op, right);
        const std::string sql = replace_all(text(), "a.", "");
        return sql.substr(sql.find("WHERE ") + 6);
    }

    // Each call builds new operands, so two calls to values() give separate variables with markers
    // of their own.
    qp_operand* key() { return list({column(*a, "k"), column(*a, "l")}); }
    qp_operand* values() { return list({value(1), value(2)}); }

    dbs_dd* dd = nullptr;
    qps_table* a = nullptr;
};

TEST_F(SqlText, SpellsKeyComparisonsOutByThePlan) {
    // The default plan takes a wide range on k and cuts the excess. With the bound (1, 2), the row
    // (1, 2) passes k >= 1 but is removed by the NOT, while (1, 3) and (2, 0) stay.
    EXPECT_EQ(condition(key(), kGreater, values()), "(k >= ? AND NOT(k = ? AND (l <= ?)))");
    qdb_plan_settings().concat = KeyPlan::kNested;
    EXPECT_EQ(condition(key(), kLessEqual, values()), "(k < ? OR k = ? AND (l <= ?))");
    // This plan writes a bound on the first column, narrows it to keys at or above the bound, and
    // for a strict comparison removes the bound itself: (1, 2) fails the last part, (1, 3) passes
    // it.
    qdb_plan_settings().concat = KeyPlan::kKeyStart;
    EXPECT_EQ(condition(key(), kGreater, values()), "(k >= ? AND (k > ? OR (l >= ?)) AND ( ( k <> ? OR l <> ? ) ))");

    qp_operand* same = value(1);
    // Both ends share one operand for k, so its range is a single value and becomes k = ?, while l
    // keeps its two bounds.
    const auto range = [&] { return expression(kRange, list({same, value(2)}), list({same, value(3)})); };
    EXPECT_EQ(condition(key(), kBetween, range()), "k = ? AND (l >= ?) AND (l <= ?)");
    EXPECT_EQ(condition(key(), kNotInRange, range()), "(k < ? OR l < ? OR k > ? OR l > ?)");

    // Without a marker text the variables are numbered, and one variable used twice keeps one
    // number.
    dbs_properties().bind_marker.clear();
    EXPECT_EQ(condition(key(), kEqual, list({same, same})), "k = :1 AND l = :1");
}

TEST_F(SqlText, WritesEveryOtherConditionInItsOwnWords) {
    qps_table& b = table(*dd, "b");
    const auto name = [&] { return column(*a, "name"); };
    const auto range = [&] { return expression(kRange, values(), list({value(3), value(4)})); };
    // The fixture's own text() hides the builder's function of that name, so the builder's has to
    // be called with its class.
    const auto pattern = [&](QpCode op) { return expression(op, QueryBuilder::text("a%"), QueryBuilder::text("!")); };
    // The composite comparisons and those by column differ. The row (2, 0) lies above (1, 2) as a
    // key, yet it fails kEveryGreaterEqual, because l >= 2 is asked on its own.
    const std::tuple<qp_operand*, QpCode, qp_operand*, std::string> cases[] = {
        {name(), kAlike, QueryBuilder::text("a%"), "name LIKE ?"},
        {name(), kNotAlike, pattern(kAlike), "name NOT LIKE ? ESCAPE ?"},
        {name(), kQpIsNull, nullptr, "name IS NULL "},
        {name(), kQpIsNotNull, nullptr, "name IS NOT NULL "},
        {key(), kNotBetween, range(), "((k <= ? AND NOT(k = ? AND (l >= ?))) OR (k >= ? AND NOT(k = ? AND (l <= ?))))"},
        {key(), kEveryGreaterEqual, values(), "k >= ? AND l >= ?"},
        {key(), kNotEqual, values(), " ( k <> ? OR l <> ? ) "},
        {key(), kInRange, range(), "k >= ? AND l >= ? AND k <= ? AND l <= ?"},
        {column(b, "k"), kRefClear, column(*a, "k"), "(b.k = k OR b.k IS NULL OR k IS NULL)"},
    };
    // A reference is otherwise written as a join in the FROM clause. The flag repeats it in the
    // WHERE, which is the part that condition() returns.
    dbs_properties().sql_flags2 |= kSql2RepeatJoinConditions;
    for (const auto& [left, op, right, expected] : cases) {
        EXPECT_EQ(condition(left, op, right), expected) << qp_oper_name(op);
    }
    // A pattern must be a variable, with an escape that is one as well.
    query.where = nullptr;
    where(name(), kAlike, name());
    EXPECT_EQ(text(), "error 215");
}

TEST_F(SqlText, IterateOverOneCompositeKeyOfTheOrderOnly) {
    qdb_plan_settings() = {.concat = KeyPlan::kIterative, .fallback = KeyPlan::kKeyStart};
    // Positions in order_by count the selected items from 0, with k from SetUp as the first, and
    // are written from 1. With l and m added, the order covers the whole key.
    select(*a, "l");
    select(*a, "m");
    query.order_by = {{0, false}, {1, false}, {2, false}};
    const auto three = [&] { return list({column(*a, "k"), column(*a, "l"), column(*a, "m")}); };
    where(three(), kGreaterEqual, list({value(1), value(2), value(3)}));
    auto cursor = qdb_open_cursor(request, {});
    ASSERT_NE(cursor, nullptr) << environment.logs();
    // The first statement reads only k = 1, l = 2, m >= 3. Keys with a greater l or a greater k
    // are left to the two later steps.
    EXPECT_TRUE(cursor->has(kPlanHasChildren));
    EXPECT_EQ(cursor->later_steps.size(), 2u);
    EXPECT_THAT(replace_all(cursor->sql, "t_", ""),
                testing::EndsWith("WHERE (a.k = ? AND a.l = ? AND a.m >= ?) ORDER BY 1,2,3"));

    // A second candidate rules iteration out, and both take the plan that stands in for it.
    where(three(), kGreater, list({value(4), value(5), value(6)}));
    cursor = qdb_open_cursor(request, {});
    ASSERT_NE(cursor, nullptr) << environment.logs();
    EXPECT_FALSE(cursor->has(kPlanIterative));
    EXPECT_TRUE(cursor->later_steps.empty());
    // The bound is unrolled column by column: a row with k above the bound passes at once, and
    // only a row with an equal k is tested on l, and then on m.
    EXPECT_THAT(replace_all(cursor->sql, "t_", ""),
                HasSubstr("WHERE (a.k >= ? AND (a.k > ? OR (a.l >= ? AND (a.l > ? OR (a.m >= ?))))) AND "));

    // Equal bounds on every column leave only equalities.
    query.where = nullptr;
    qp_operand *k = value(1), *l = value(2);
    where(list({column(*a, "k"), column(*a, "l")}), kBetween, expression(kRange, list({k, l}), list({k, l})));
    EXPECT_THAT(text(), testing::EndsWith("WHERE a.k = ? AND a.l = ? ORDER BY 1,2,3"));
}

TEST_F(SqlText, ReadThePlanSettingsAgainInTheNextEnvironment) {
    qdb_plan_settings().concat = KeyPlan::kNested;
    // The plan set above must not survive this call. Other cases count on starting with kFilter,
    // as the first expectation on key comparisons does.
    forget_process_state();
    EXPECT_EQ(qdb_plan_settings().concat, KeyPlan::kFilter);
}

TEST_F(SqlText, TurnsReferencesIntoOuterJoins) {
    // Each reference has its optional table on the left: b hangs on a by two columns, which share
    // one ON, and c hangs on b, so its join encloses the first. No condition names d, so it
    // follows after a comma.
    qps_table &b = table(*dd, "b"), &c = table(*dd, "c");
    table(*dd, "d");
    where(column(b, "k"), kRefClear, column(*a, "k"));
    where(column(b, "l"), kRefClear, column(*a, "l"));
    where(column(c, "k"), kRefSetUnref, column(b, "m"));
    EXPECT_EQ(text(),
              "SELECT a.k FROM (( T AS a LEFT  JOIN  T AS b ON b.l = a.l AND b.k = a.k) LEFT  JOIN  T AS c ON c.k = "
              "b.m),T d ");

    query.where = nullptr;
    // Leaves only a. Its reference then points to a value rather than a table, so a derived table
    // of one row is written as the outer side of the join.
    query.tables.resize(1);
    where(column(*a, "k"), kRefClear, value(1));
    EXPECT_EQ(text(), "SELECT a.k FROM ( (VALUES(0)) CTab0 LEFT  JOIN  T AS a ON a.k = ?)");
    dbs_properties().sql_flags |= kSqlBracketedJoins;
    EXPECT_EQ(text(), "SELECT a.k FROM ( (VALUES(0)) CTab0 LEFT  JOIN  T AS a ON  CTab0.X = CTab0.X AND a.k = ?)");
    // Assigned rather than added, so other bits in sql_flags2 are cleared. The value now comes
    // from a subquery and the outer join is marked with (+).
    dbs_properties().sql_flags2 = kSql2CollectSubqueryConstants;
    EXPECT_EQ(text(), "SELECT a.k FROM T a,( select ? c0 from dual ) CTab  WHERE a.k (+) = CTab.c0");
}

TEST_F(SqlText, RefusesJoinsThatCannotBeWritten) {
    qps_table& b = table(*dd, "b");
    where(value(1), kRefClear, column(b, "k"));
    // A bare value cannot be the optional side of a join, since it belongs to no table.
    EXPECT_EQ(text(), "error 215");
    EXPECT_THAT(environment.logs(), HasSubstr("Internal Tree transformation failed."));

    query.where = nullptr;
    // With ordered hints the FROM clause follows hint_order. Table a, still without a position,
    // stays ahead of b at 1; given 2 it moves behind b; and two tables at 2 are refused.
    query.hints.emplace().ordered = true;
    b.hint_order = 1;
    EXPECT_EQ(text(), "SELECT a.k FROM T a ,T b ");
    a->hint_order = 2;
    EXPECT_EQ(text(), "SELECT a.k FROM T b ,T a ");
    b.hint_order = 2;
    EXPECT_EQ(text(), "error 215");
}

TEST_F(SqlText, HasTheClausesOfASelectInOrder) {
    select(*a, "l", QpFunction::kAvgDouble);
    query.group_by = {query.items[0]};
    // Item 1 is named twice. The first mention decides, so the later descending one is dropped and
    // the order reads 2,1.
    query.order_by = {{1, false}, {0, false}, {1, true}};
    request.select_flags = kSelectForUpdate;
    EXPECT_EQ(text(), "SELECT a.k,AVG(CAST(a.l AS DOUBLE)) FROM T a  GROUP BY a.k ORDER BY 2,1 FOR UPDATE");
    for (const auto& [version, keeps_locks] : kLockingVersions) {
        // Takes effect at the next open, so the same request can be written again for each server
        // version.
        db2_settings().version = version;
        EXPECT_THAT(text(), testing::EndsWith(keeps_locks ? "2,1 WITH RS USE AND KEEP UPDATE LOCKS" : "2,1 FOR UPDATE"))
            << version;
    }
}

TEST_F(SqlText, AsksForTheFirstRowsOnlyWhenTheQueryWantsFew) {
    // Bit 01 asks for OPTIMIZE FOR and bit 02 for FETCH FIRST; a limit of 0 means none. The number
    // to optimise for is the smaller of opt_rows and the limit: 5 and 2 give 2, 5 and 9 give 5.
    const auto hints = [&](int32_t hint_bits, int32_t opt_rows, int32_t limit) {
        db2_settings().hints = hint_bits;
        db2_settings().opt_rows = opt_rows;
        output.row_limit = limit;
        return db2_setup_hints(request).trailing;
    };
    EXPECT_EQ(hints(03, 5, 2), " FETCH FIRST 2 ROWS ONLY OPTIMIZE FOR 2 ROWS ");
    EXPECT_EQ(hints(03, 5, 9), " FETCH FIRST 9 ROWS ONLY OPTIMIZE FOR 5 ROWS ");
    EXPECT_EQ(hints(03, 5, 1), " OPTIMIZE FOR 1 ROWS ") << "one row is left to the statement's attribute";
    EXPECT_EQ(hints(02, 0, 7), " FETCH FIRST 7 ROWS ONLY ");
    EXPECT_EQ(hints(01, 5, 0), " OPTIMIZE FOR 5 ROWS ");
    EXPECT_EQ(hints(02, 5, 0), "");
    // A locking read gets neither clause, though the same numbers gave both above.
    request.select_flags = kSelectForUpdate;
    EXPECT_EQ(hints(03, 5, 2), "");
}

TEST_F(SqlText, JoinsTheSelectsOfAUnionAndKeepsEachOrderPositionOnce) {
    qps_select other;
    other.tables = {a};
    other.items = query.items;
    // The flag on each part chooses UNION ALL over UNION. Of the two mentions of position 0 in the
    // order, the first one, descending, is kept.
    query.unions = {{&other, false}, {&other, true}};
    query.order_by = {{0, true}, {0, false}};
    EXPECT_EQ(text(),
              "SELECT a.k FROM T a  UNION  SELECT a.k FROM T a  UNION ALL SELECT a.k FROM T a  ORDER BY 1 DESC");
    query.touched = query.tables;
    EXPECT_EQ(qdb_open_cursor(request, {})->tables.size(), 3u);  // each part's
}

TEST_F(SqlText, WritesTheStatementsOfARowInTheirOwnWords) {
    const dbs_column &k = *dbs_dd_find_column(*dd, "k"), &l = *dbs_dd_find_column(*dd, "l"),
                     &m = *dbs_dd_find_column(*dd, "m");
    // The requests below hold only the addresses of these lists, so the lists have to live as long
    // as the cases do.
    qdb_var_list key{{{{&k}}}}, negated{{{{&k}, nullptr, kBindNegated}}};
    qdb_var_list values{{{{&l}, nullptr, kBindIncrement}, {{&m}}}};
    qdb_array_spec columns{{{{&k}}, {{&l}}}}, none;
    const qdb_hints hints{.leading = "/*L*/", .trailing = "/*T*/"};
    struct Case {
        dbs_sql_request request;
        bool numbered;
        const qdb_hints* hints;
        const char* sql;
    };
    // Numbered markers count in the order of the text, so the SET values come before the key: :1,
    // :2, then :3. The leading hint follows the verb and the trailing one ends the statement. An
    // INSERT has no old value to add to, so it writes the increment on l as a plain value.
    const Case cases[] = {
        {{.kind = StatementKind::kUpdate, .dd = dd, .where = &key, .values = &values},
         true,
         nullptr,
         "UPDATE T a SET l=l+:1,m=:2 WHERE a.k=:3"},
        {{.kind = StatementKind::kUpdate, .dd = dd, .where = &key, .values = &values},
         false,
         &hints,
         "UPDATE /*L*/ T a SET l=l+ ?,m=? WHERE a.k=? /*T*/ "},
        {{.kind = StatementKind::kDelete, .dd = dd, .where = &negated},
         false,
         nullptr,
         "DELETE FROM T a WHERE NOT(a.k=?)"},
        {{.kind = StatementKind::kDelete, .dd = dd}, false, &hints, "DELETE /*L*/ FROM T a /*T*/ "},
        {{.kind = StatementKind::kInsert, .dd = dd, .values = &values},
         true,
         nullptr,
         "INSERT INTO T (l,m) VALUES (:1,:2)"},
        {{.kind = StatementKind::kSelect, .dd = dd, .where = &key, .output = &columns},
         false,
         &hints,
         "SELECT /*L*/ a.k,a.l FROM T a WHERE a.k=? /*T*/ "},
        {{.kind = StatementKind::kSelect,
          .dd = dd,
          .select_flags = kSelectForUpdate,
          .where = &negated,
          .output = &none},
         true,
         nullptr,
         "SELECT FROM T a WHERE NOT(a.k=:1) FOR UPDATE"},
    };
    // The driver log names the open, and its end but for a DELETE.
    constexpr const char* kOpens[] = {"select", "insert", "update", "delete"};
    dbs_settings().dbslog_name = environment.path("opens.log");
    dbs_settings().dbslog = kDbsLogDebug;
    for (const Case& c : cases) {
        dbs_properties().bind_marker = c.numbered ? "" : "?";
        // The request is copied because the cases are constant and the open works on a request
        // that it may change.
        dbs_sql_request statement = c.request;
        dbs_log_close();
        ASSERT_EQ(dbs_log_start(), 0);
        const auto cursor = qdb_open_cursor(statement, c.hints ? *c.hints : qdb_hints());
        dbs_log_close();
        ASSERT_NE(cursor, nullptr) << environment.logs();
        EXPECT_EQ(replace_all(replace_all(cursor->sql, dd->phys_name, "T"), "t_", ""), c.sql);
        // The kind is turned into an index from kSelect onwards, so kOpens must keep the order of
        // the enumeration.
        const std::string open = std::string("\nqdb_open_") +
                                 kOpens[static_cast<int>(c.request.kind) - static_cast<int>(StatementKind::kSelect)] +
                                 "_cursor";
        const std::string log = environment.read("opens.log");
        EXPECT_THAT(log, HasSubstr(open)) << c.sql;
        EXPECT_EQ(log.find(open + " done.") != std::string::npos, c.request.kind != StatementKind::kDelete) << c.sql;
    }
    dbs_settings().dbslog = 0;

    // A reference is written as a join, which a DELETE has not.
    dbs_properties().bind_marker = "?";
    where(column(*a, "l"), kRefClear, column(*a, "k"));
    // Replaces the whole request, so the output and flags of the select are gone and only the
    // query's conditions carry over.
    request = {.kind = StatementKind::kDelete, .query = &query};
    EXPECT_EQ(text(), "DELETE FROM T a");
    where(column(*a, "m"), kEqual, value(1));
    EXPECT_EQ(text(), "DELETE FROM T a WHERE a.m = ?");
}

TEST_F(SqlText, JoinsTheShadowTableOnceForEachFurtherLanguage) {
    const dbs_dd& translated = load(describe("tcmcs003", {kKey, {"desc", QDM_STRING, 10, kColumnMultiLanguage, 3}}));
    const dbs_column &desc = *dbs_dd_find_column(translated, "desc"),
                     &shadow_desc = *dbs_dd_find_column(*translated.shadow, "desc");
    // The last number of an entry picks the language, and each language gets a join of its own: 1
    // is read through s_nl_a and 2 through s_de_a, both from the same shadow column.
    qdb_array_spec columns{
        {{{&desc}}, {{&shadow_desc}, nullptr, ValueState::kNull, 1}, {{&shadow_desc}, nullptr, ValueState::kNull, 2}}};
    dbs_sql_request read{
        .kind = StatementKind::kSelect, .dd = &translated, .select_flags = kSelectAllLanguages, .output = &columns};
    // An inner join drops a row that lacks a translation, while a left join keeps it with a null
    // text.
    for (const auto& [join_type, join] : {std::pair{0, "INNER"}, {1, "LEFT"}}) {
        dbs_settings().mle_join_type = join_type;
        const auto cursor = qdb_open_cursor(read, {});
        ASSERT_NE(cursor, nullptr) << environment.logs();
        EXPECT_EQ(
            cursor->sql,
            replace_all("SELECT a.t_desc,s_nl_a.t_desc,s_de_a.t_desc FROM tarv.ttcmcs003100 a"
                        " J JOIN tarv.stcmcs003100 s_nl_a ON s_nl_a.t__uuid = a.t__uuid AND s_nl_a.t__lang = 'nl'"
                        " J JOIN tarv.stcmcs003100 s_de_a ON s_de_a.t__uuid = a.t__uuid AND s_de_a.t__lang = 'de'",
                        " J ", formatted(" %s ", join)));
    }
}

TEST_F(SqlText, FetchesAsManyRowsAtATimeAsTheLimitsAllow) {
    dbs_properties().array_fetch_default = true;
    const auto rows = [&](int16_t asked, int32_t limit, std::optional<bool> hint) {
        output.array_size = asked;
        output.row_limit = limit;
        // emplace replaces the hints as a whole, so nothing from the previous call is left. An
        // unset array_fetching leaves the choice to the default of the properties.
        query.hints.emplace().array_fetching = hint;
        const auto cursor = qdb_open_cursor(request, {});
        return cursor ? cursor->output_buffers.rows : -1;
    };
    // The rows asked for are capped twice: 5000 comes down to 1000, and 64 below comes down to the
    // row limit of 10. When array fetching is off, one row is fetched at a time.
    EXPECT_EQ(rows(5000, 0, std::nullopt), 1000);
    EXPECT_EQ(rows(64, 10, std::nullopt), 10);
    EXPECT_EQ(rows(64, 0, false), 1);
    dbs_properties().array_fetch_default = false;
    EXPECT_EQ(rows(64, 0, std::nullopt), 1);
    EXPECT_EQ(rows(64, 0, true), 64);
}

TEST_F(SqlText, RefusesStrangeNamesAndTooManyMarkers) {
    // One marker is allowed, and the two values of the key already need two.
    dbs_settings().max_sql_input_binds = 1;
    where(key(), kEqual, values());
    EXPECT_EQ(text(), "error 525");

    // A numbered marker stands for its variable wherever that is used; "?" is bound once for each use.
    qp_operand* same = value(1);
    query.where = nullptr;
    where(column(*a, "k"), kEqual, same);
    where(column(*a, "l"), kEqual, same);
    EXPECT_EQ(text(), "error 525");
    dbs_properties().bind_marker.clear();
    EXPECT_EQ(text(), "SELECT a.k FROM T a  WHERE a.k = :1 AND a.l = :1");

    // An alias goes into the text without quotes, so one with a semicolon and a space is refused
    // instead of written.
    a->alias = "a; DROP";
    EXPECT_EQ(text(), "error 102");
}

TEST_F(SqlText, WritesAStatementWholeHoweverLongItIsAndHoweverManyTablesItTouches) {
    constexpr int kTables = 1100;  // more than a statement once had room for
    // Starts at 1 because a is the first table, so the last one is t1099.
    for (int i = 1; i < kTables; ++i) {
        qps_table& next = table(*dd, "t" + std::to_string(i));
        select(next, "m");
        where(column(next, "k"), kEqual, column(*a, "k"));
    }
    query.touched = query.tables;
    // Far less than the text needs, which runs to more than 33000 characters, yet the statement
    // must come out uncut.
    dbs_settings().max_sql_buffer = 1000;
    const auto cursor = qdb_open_cursor(request, {});
    ASSERT_NE(cursor, nullptr) << environment.logs();
    const std::string sql = replace_all(replace_all(cursor->sql, dd->phys_name, "T"), "t_", "");
    EXPECT_GT(sql.size(), 30u * kTables);
    EXPECT_TRUE(sql.starts_with("SELECT a.k,t1.m,t2.m,")) << sql.substr(0, 100);
    EXPECT_NE(sql.find(formatted(",t%d.m FROM T a ,T t1 ,", kTables - 1)), std::string::npos);
    EXPECT_NE(sql.find(formatted(",T t%d  WHERE t1.k = a.k AND ", kTables - 1)), std::string::npos);
    EXPECT_TRUE(sql.ends_with(formatted(" AND t%d.k = a.k", kTables - 1))) << sql.substr(sql.size() - 100);
    EXPECT_EQ(cursor->tables.size(), static_cast<size_t>(kTables));
}

TEST_F(SqlText, LeavesToTheDriverWhatDb2WouldDoDifferently) {
    const auto support = [](qp_operand* left, QpCode op, qp_operand* right) {
        return dbs_layer().supports_operator(to_int(op), left, right);
    };
    // kAfterFetch leaves the test to the driver once the rows are read, and kNever rules the
    // operator out altogether.
    EXPECT_EQ(support(column(*a, "k"), kLike, value(1)), OperatorSupport::kAfterFetch);
    EXPECT_EQ(support(column(*a, "k"), kRefClearUnref, column(*a, "l")), OperatorSupport::kNever);
    EXPECT_EQ(support(column(*a, "day"), kEqual, expression(kAdd, value(1), value(2))), OperatorSupport::kAfterFetch);

    qp_operand *low = value(1), *high = value(2), *tested = value(3);
    EXPECT_EQ(support(tested, kBetween, expression(kRange, low, high)), OperatorSupport::kInDatabase);
    // DB2 cannot derive a type when each operand of a comparison is a bare marker, so the
    // variables are marked to be written with a CAST.
    for (const qp_operand* variable : {low, high, tested}) EXPECT_TRUE(qdb_variable_of(*variable)->cast);

    qp_operand* quotient = expression(kDivide, value(1), column(*a, "l"));
    EXPECT_EQ(support(column(*a, "k"), kLess, quotient), OperatorSupport::kInDatabase);
    // The divisor is cast to DOUBLE so that the division keeps its fraction: 1 / 2 gives 0.5,
    // where integers would give 0.
    EXPECT_EQ(condition(column(*a, "k"), kLess, quotient), "k < (CAST(? AS INTEGER)  / CAST(l AS DOUBLE))");
}

TEST_F(SqlText, WritesInDb2sOwnWordsWhatItSpellsDifferently) {
    qp_operand* name = column(*a, "name");
    qps_holder holder;
    holder.assign(qp_value::of("abc"));
    qps_bind_var& typed = holder.variable(arena, dbs_dd_find_column(*dd, "name"));
    // The type in the CAST comes from the column that the variable was made for, here a string of
    // 20.
    typed.cast = true;
    EXPECT_EQ(condition(name, kEqual, qp_new_operand(arena, kBindVar, typed)), "name = CAST(? AS VARCHAR(20)) ");

    EXPECT_EQ(condition(column(*a, "k"), kEqual, expression(kRemainder, column(*a, "l"), value(2))),
              "k = (MOD(l,CAST(? AS INTEGER) ))");
    const auto substring = [&](qp_operand* position) {
        // The position and the length go into the second and fourth places. Without a position the
        // text cannot be written, and the open fails.
        return qp_new_subexpr(arena, kIndexing, {name, position, nullptr, value(3)}, QpType::kString);
    };
    EXPECT_EQ(condition(name, kEqual, substring(value(1))), "name = (SUBSTR(name,?,?))");
    query.where = nullptr;
    where(name, kEqual, substring(nullptr));
    EXPECT_EQ(text(), "error 215");
    EXPECT_THAT(environment.logs(), HasSubstr("Substring offset not set in operand."));

    for (const auto& [side, trimmed] :
         {std::pair{0, "LTRIM(name)"}, {1, "RTRIM(name)"}, {2, "LTRIM(RTRIM(name))"}, {7, "name"}}) {
        qp_operand* trim = qp_new_combined(arena, kQpTrim, {name});
        // The side to trim travels in the operand's integer value. A number outside 0 to 2, such
        // as 7, leaves the column untrimmed.
        trim->value.integer = side;
        EXPECT_EQ(condition(name, kEqual, trim), std::string("name = ") + trimmed);
    }
}

TEST_F(SqlText, LocksTheRowsOfALockingReadAsTheServersVersionAllows) {
    constexpr const char* kKeep = " WITH RS USE AND KEEP UPDATE LOCKS";
    constexpr const char* kPlain = " FOR UPDATE";
    for (const auto& [version, keeps_locks] : kLockingVersions) {
        const char* clause = keeps_locks ? kKeep : kPlain;
        db2_settings().version = version;
        // Made anew for each version, so that the text holds one clause only. The dialect is asked
        // directly here, without opening a cursor.
        qdb_gen_context context(request);
        Db2Dialect dialect;
        EXPECT_EQ(dialect.for_update_clause(context, 0), 0);
        EXPECT_EQ(context.text, clause) << version;
    }
}

TEST_F(SqlText, SuggestsTheIndexThatTheConditionsConstrainMost) {
    where(column(*a, "m"), kEqual, value(1));
    // No index begins with m, so a condition on m alone suggests none, although index 1 has it as
    // third column.
    EXPECT_EQ(qdb_choose_index(*dd, query.where), nullptr);
    where(column(*a, "l"), kGreater, value(1));
    EXPECT_EQ(qdb_choose_index(*dd, query.where)->number, 2);
    where(column(*a, "k"), kEqual, value(1));
    EXPECT_EQ(qdb_choose_index(*dd, query.where)->number, 1);
    // Under OR no single condition has to hold, so an index on its column would not narrow the
    // rows.
    query.where->connective = QpConnective::kOr;
    EXPECT_EQ(qdb_choose_index(*dd, query.where), nullptr);

    // A further key column counts by the factor: k, l, l weigh 1 + 2 x 0.25 on (k, l, m), and 2 on (l).
    query.where = nullptr;
    where(column(*a, "k"), kEqual, value(1));
    where(column(*a, "l"), kEqual, value(1));
    where(column(*a, "l"), kEqual, value(2));
    EXPECT_EQ(qdb_choose_index(*dd, query.where)->number, 1);
    // Index 1 now weighs 1.5 against 2 and loses; a factor above 0.5 would keep it ahead.
    dbs_settings().hint_idx_weight_factor = 0.25;
    EXPECT_EQ(qdb_choose_index(*dd, query.where)->number, 2);
}

}  // namespace
}  // namespace tarv::driver::test
