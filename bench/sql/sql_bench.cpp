// A grouping, a sort and a join of the SQL engine over 100,000 rows in memory, beside SQLite's time for the same
// SQL on a database in memory. The argument is tarv_sql_cacherows, the rows that a value-store buffer keeps in
// memory before it spills to its temporary file; the label counts the reads of those files in one run.
//
// The grouping and the sort run twice: as hand-built execution trees, and as plans that the parse aid builds over a
// dictionary table, mapped, checked and turned into their trees (the "plan" cases, whose yardstick is the hand-built
// tree). Last, the preparation of a ten-table join with 40 predicates: mapping, checking and CreateRS of its plan,
// the same from its text through the grammar, beside sqlite3_prepare_v2 of its SQL.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "sql/base/exceptions.h"
#include "sql/client/schema.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/fetch_provider.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/visitor.h"
#include "sql/parser/parser.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/context.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/query_assembly.h"
#include "sql/plan/parse/table_reference.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/resolution.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store_buffer.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/sample_dictionary.h"
#include "support/sqlite/sqlite_database.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using test::SQLRow;

constexpr int32_t kRows = 100000;
constexpr int32_t kGroups = 1000;

struct Sample {
    std::vector<SQLRow> t;  // k, g, v, r, s
    std::vector<SQLRow> u;  // k, w
};

std::string word(std::mt19937& random) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += static_cast<char>('a' + random() % 26);
    return text;
}

const Sample& sample() {
    static const Sample rows = [] {
        Sample sample;
        std::mt19937 random(1);
        std::vector<int32_t> keys(kRows);
        for (int32_t k = 0; k < kRows; ++k) keys[k] = k;
        std::shuffle(keys.begin(), keys.end(), random);
        for (int32_t k : keys) {
            sample.t.push_back({test::sql_integer(k), test::sql_integer(static_cast<int32_t>(random() % kGroups)),
                                test::sql_integer(static_cast<int32_t>(random() % 1000000)),
                                test::sql_real(static_cast<double>(random() % 100000) / 8),
                                test::sql_string(word(random))});
        }
        std::shuffle(keys.begin(), keys.end(), random);
        for (int32_t k : keys)
            sample.u.push_back({test::sql_integer(k), test::sql_integer(static_cast<int32_t>(random() % 1000))});
        return sample;
    }();
    return rows;
}

const test::TextEnvironment& environment() {
    static const test::TextEnvironment environment;
    return environment;
}

std::vector<ColumnDescriptor> t_columns() {
    return {test::sql_column("k", QUARL_INTEGER), test::sql_column("g", QUARL_INTEGER),
            test::sql_column("v", QUARL_INTEGER), test::sql_column("r", QUARL_REAL),
            test::sql_column("s", QUARL_STRING, 8)};
}

std::vector<ColumnDescriptor> u_columns() {
    return {test::sql_column("k", QUARL_INTEGER), test::sql_column("w", QUARL_INTEGER)};
}

std::string literal(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_INTEGER: return std::to_string(value.GetInteger());
        case QUARL_REAL: return std::to_string(value.GetReal());
        default: return "'" + std::string(value.GetBytes()) + "'";
    }
}

void insert(test::SqliteDatabase& sqlite, const char* table, const std::vector<SQLRow>& rows) {
    sqlite.execute("BEGIN");
    for (const SQLRow& row : rows) {
        std::string values;
        for (const SQLValueStore& value : row) values += (values.empty() ? "" : ", ") + literal(value);
        sqlite.execute(std::string("INSERT INTO ") + table + " VALUES (" + values + ")");
    }
    sqlite.execute("COMMIT");
}

// The plans read t as the dictionary table tcbch001, whose columns nr, grp, val, amount and word are t's k, g, v, r
// and s (a column's name has two letters at least); its schema orders them by name and adds rcd_utc.
constexpr const char* kTable = "tcbch001";

test::SqliteDatabase& sqlite() {
    static test::SqliteDatabase database;
    static const bool filled = [] {
        database.execute("CREATE TABLE t (k INTEGER, g INTEGER, v INTEGER, r REAL, s TEXT)");
        database.execute("CREATE TABLE u (k INTEGER PRIMARY KEY, w INTEGER)");
        database.execute(
            std::string("CREATE TABLE ") + kTable +
            " (amount REAL, grp INTEGER, nr INTEGER PRIMARY KEY, rcd_utc INTEGER, val INTEGER, word TEXT)");
        insert(database, "t", sample().t);
        insert(database, "u", sample().u);
        return true;
    }();
    (void)filled;
    return database;
}

std::unique_ptr<SQLRowSource> group_tree() {
    SQLRSGroupSpecList outputs(6);
    outputs[0] = {.columnId = 1, .kind = SQLRSGroupSpec::kGroupColumn};
    outputs[1] = {.columnId = -1, .kind = SQLRSGroupSpec::kCountStar};
    const auto of = [](int32_t column, int32_t type, SQLRSGroupSpec::SetFunction function) {
        return SQLRSGroupSpec{.expression = std::make_shared<SQLRSSCColumnRef>(0, column, test::sql_column("", type)),
                              .columnId = -1,
                              .kind = SQLRSGroupSpec::kSetFunction,
                              .setFunction = function};
    };
    outputs[2] = of(2, QUARL_INTEGER, SQLRSGroupSpec::kSum);
    outputs[3] = of(3, QUARL_REAL, SQLRSGroupSpec::kAvg);
    outputs[4] = of(4, QUARL_STRING, SQLRSGroupSpec::kMin);
    outputs[5] = of(2, QUARL_INTEGER, SQLRSGroupSpec::kMax);
    return std::make_unique<SQLRSGroup>(test::memory_table(t_columns(), sample().t), SQLRSGroupColList{{1, -1}},
                                        std::move(outputs));
}

std::unique_ptr<SQLRowSource> sort_tree() {
    SQLSortSpecList keys = {{.column = 4, .language = -1, .order = 0}, {.column = 0, .language = -1, .order = 1}};
    return std::make_unique<SQLRSSort>(test::memory_table(t_columns(), sample().t), std::move(keys), 1);
}

/// u found by its key for every row of t, as the optimiser leaves a join on a key.
std::unique_ptr<SQLRowSource> join_tree() {
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(QUARL_INTEGER, 0, 1);
    auto u = test::memory_table(u_columns(), sample().u);
    u->SetKey(0, *parameter);
    pSQLRSSCValueExprList left;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 5, test::sql_column("", QUARL_INTEGER)));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, test::sql_column("", QUARL_INTEGER)));
    auto on = std::make_unique<SQLRSSCComparison>(std::move(left), 0, std::move(right));
    auto join =
        std::make_unique<SQLRSJoin>(0, test::memory_table(t_columns(), sample().t), std::move(u), std::move(on));
    join->AddOuterReference(0, std::move(parameter));
    return join;
}

/// Runs the tree over and over: prepared, attached, each run executed, fetched to the end and broken off.
void run(benchmark::State& state, SQLRowSource& tree) {
    SQLRSPrepareInfo info(0, 1);
    tree.Prepare(info);
    tree.Attach(1);
    int64_t rows = 0;
    const int64_t reads = SQLVSBuffer::TotalFileReads();
    try {
        for (auto _ : state) {
            tree.Exec();
            while (tree.Fetch() != 0) ++rows;
            tree.Break();
        }
    } catch (const SQLException& error) {
        return state.SkipWithError(error.what());
    }
    tree.Close();
    const auto runs = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(rows);
    state.SetLabel(std::to_string(rows / runs) + " rows, " +
                   std::to_string((SQLVSBuffer::TotalFileReads() - reads) / runs) + " spill-file reads a run");
}

void run_tree(benchmark::State& state, std::unique_ptr<SQLRowSource> (*make)()) {
    environment();
    test::sql_settings().tarv_sql_cacherows = static_cast<int32_t>(state.range(0));
    std::unique_ptr<SQLRowSource> tree = make();
    run(state, *tree);
}

constexpr int32_t kCompany = 1;

/// The first `rows` sample rows of t (all of them by default) in the order of the table's schema, or none, for each
/// company.
class SampleFetches final : public SQLFetchProvider {
public:
    explicit SampleFetches(bool empty, int32_t rows = kRows) : empty(empty), count(rows) {}

    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t, const SQLIndexHint*) override {
        SQLSchemaPtr schema = sql_schema_get(table);
        std::vector<ColumnDescriptor> columns;
        std::vector<int32_t> sources;  // each schema column's place in a sample row, or -1 for rcd_utc
        for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
            columns.push_back(schema->GetColumnDescriptor(column));
            const std::string& name = columns.back().name;
            const std::string own = name.substr(name.rfind('.') + 1);
            const auto found = std::find(std::begin(kColumnNames), std::end(kColumnNames), own);
            sources.push_back(found == std::end(kColumnNames) ? -1
                                                              : static_cast<int32_t>(found - std::begin(kColumnNames)));
        }
        std::vector<SQLRow> rows;
        if (!empty) {
            for (const SQLRow& sample_row : std::span(sample().t).first(static_cast<size_t>(count))) {
                SQLRow& row = rows.emplace_back();
                for (int32_t source : sources)
                    row.push_back(source < 0 ? test::sql_timestamp(0) : sample_row[static_cast<size_t>(source)]);
            }
        }
        return test::memory_table(std::move(columns), std::move(rows));
    }

private:
    static constexpr const char* kColumnNames[] = {"nr", "grp", "val", "amount", "word"};
    bool empty;
    int32_t count;
};

/// Installs the sample dictionary with tcbch001 in the text environment, once.
void install_table() {
    static const bool installed = [] {
        const test::Environment& root = environment();
        test::install_sample_dictionary(root);
        const std::string domains = test::read_file(root.path("application/dtc.pd/dtc.pd"));
        test::write_dictionary_file(root, "dtc.pd", domains + "D\n:NAME tcword\n:TYPE s\n:CLEN 8\n:PLEN 8\n");
        std::string fields;
        for (const char* column : {"nr", "grp", "val", "amount", "word"}) {
            const char* domain = column[0] == 'a' ? "tcamount" : column[0] == 'w' ? "tcword" : "tclong";
            fields += std::string("F\n:NAME ") + kTable + "." + column + "\n:DOMA " + domain + "\n";
        }
        test::write_dictionary_file(root, std::string("d") + kTable,
                                    fields + "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF " + kTable + ".nr\n");
        log_start_program("sql_bench");
        al_init_user(0);
        init_local_dd();
        sql_schema_cache_clear();
        return true;
    }();
    (void)installed;
}

SQLVTSCValueExprPtr name(const std::string& text) {
    return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
}

SQLVTSCRowValueConstrPtr row_of(SQLVTSCValueExprPtr value) {
    return std::make_unique<SQLVTSCImplicitRowValueConstr>(std::move(value));
}

/// A FROM item over tcbch001 under the alias, known to the statement.
SQLPTTableReferencePtr table(SQLVTreeData& data, const std::string& alias) {
    auto node = std::make_unique<SQLVTTable>(kTable, alias);
    data.AddTable(*node);
    data.NewTableParameter(*node);
    return std::make_unique<SQLPTTable>(std::move(node), false);
}

void select(SQLVTSelectList& list, SQLVTSCValueExprPtr value) {
    list.Add(std::make_unique<SQLVTSelectItem>(std::move(value), std::nullopt, std::nullopt));
}

/// SELECT t.grp, COUNT(*), SUM(t.val), AVG(t.amount), MIN(t.word), MAX(t.val) FROM tcbch001 t GROUP BY t.grp
SQLVTNodePtr group_plan(SQLVTreeData& data) {
    auto from = std::make_unique<SQLVTMultiJoin>();
    from->AddTable(table(data, "t"), false);
    auto list = std::make_unique<SQLVTSelectList>();
    select(*list, name("t.grp"));
    select(*list, std::make_unique<SQLVTSCSetFuncSpec>());
    select(*list, std::make_unique<SQLVTSCSetFuncSpec>(SQLRSGroupSpec::kSum, name("t.val")));
    select(*list, std::make_unique<SQLVTSCSetFuncSpec>(SQLRSGroupSpec::kAvg, name("t.amount")));
    select(*list, std::make_unique<SQLVTSCSetFuncSpec>(SQLRSGroupSpec::kMin, name("t.word")));
    select(*list, std::make_unique<SQLVTSCSetFuncSpec>(SQLRSGroupSpec::kMax, name("t.val")));
    list->hasSetFunction = 1;
    list->hasValueSetFunction = 1;
    auto group_by = std::make_unique<SQLVTGroupByList>();
    group_by->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("t.grp")));
    return sql_make_query_statement(sql_make_query_specification(0, 0, std::move(list), std::move(from), nullptr,
                                                                 std::move(group_by), nullptr, nullptr),
                                    nullptr, 0, nullptr);
}

/// SELECT t.nr, t.grp, t.val, t.amount, t.word FROM tcbch001 t ORDER BY word, nr DESC
SQLVTNodePtr sort_plan(SQLVTreeData& data) {
    auto from = std::make_unique<SQLVTMultiJoin>();
    from->AddTable(table(data, "t"), false);
    auto list = std::make_unique<SQLVTSelectList>();
    for (const char* column : {"nr", "grp", "val", "amount", "word"})
        list->Add(std::make_unique<SQLVTSelectItem>(
            SQLVTIdentifierName{.text = std::string("t.") + column, .qualifier = "t", .column = column}, std::nullopt,
            std::nullopt));
    auto order = std::make_unique<SQLVTSortSpecList>();
    order->Add(std::make_unique<SQLVTSortSpec>(SQLVTIdentifierName{.text = "word", .column = "word"},
                                               SQLVTSortSpec::kAscending));
    order->Add(
        std::make_unique<SQLVTSortSpec>(SQLVTIdentifierName{.text = "nr", .column = "nr"}, SQLVTSortSpec::kDescending));
    return sql_make_query_statement(
        sql_make_query_specification(0, 0, std::move(list), std::move(from), nullptr, nullptr, nullptr, nullptr),
        std::move(order), 0, nullptr);
}

constexpr int32_t kJoinTables = 10;
constexpr int32_t kJoinPredicates = 40;

/// SELECT t1.nr, ..., t10.nr FROM tcbch001 t1, ..., tcbch001 t10 WHERE 40 conjuncts: a chain of equalities from
/// each table to the next, and comparisons of columns with constants and with other tables' columns. `sql` gets
/// the same query as text.
SQLVTNodePtr join_plan(SQLVTreeData& data, std::string* sql) {
    auto alias = [](int32_t n) { return "t" + std::to_string(n + 1); };
    auto from = std::make_unique<SQLVTMultiJoin>();
    auto list = std::make_unique<SQLVTSelectList>();
    std::string sql_list;
    std::string sql_from;
    for (int32_t n = 0; n < kJoinTables; ++n) {
        from->AddTable(table(data, alias(n)), false);
        select(*list, name(alias(n) + ".nr"));
        sql_list += (n ? ", " : "") + alias(n) + ".nr";
        sql_from += (n ? ", " : "") + std::string(kTable) + " " + alias(n);
    }
    static const char* kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
    static const char* kColumns[] = {"grp", "val", "nr"};
    SQLVTSCSearchCondPtr where;
    std::string sql_where;
    for (int32_t n = 0; n < kJoinPredicates; ++n) {
        const int32_t left_table = n % kJoinTables;
        SQLVTSCSearchCondPtr condition;
        std::string text;
        if (n < kJoinTables - 1) {
            const std::string left = alias(n) + ".nr";
            const std::string right = alias(n + 1) + ".grp";
            condition =
                std::make_unique<SQLVTSCComparison>(row_of(name(left)), SQLVTSCComparison::kEqual, row_of(name(right)));
            text = left + " = " + right;
        } else {
            const int32_t op = n % 6;
            const std::string left = alias(left_table) + "." + kColumns[n % 3];
            if (n % 2 == 0) {
                const int32_t value = n * 1000;
                condition = std::make_unique<SQLVTSCComparison>(row_of(name(left)), op,
                                                                row_of(std::make_unique<SQLVTSCIntegerConst>(value)));
                text = left + " " + kOperators[op] + " " + std::to_string(value);
            } else {
                const std::string right = alias((left_table + 3) % kJoinTables) + "." + kColumns[(n + 1) % 3];
                condition = std::make_unique<SQLVTSCComparison>(row_of(name(left)), op, row_of(name(right)));
                text = left + " " + kOperators[op] + " " + right;
            }
        }
        where = where == nullptr ? std::move(condition)
                                 : std::make_unique<SQLVTSCAnd>(std::move(where), std::move(condition));
        sql_where += (n ? " AND " : "") + text;
    }
    if (sql != nullptr) *sql = "SELECT " + sql_list + " FROM " + sql_from + " WHERE " + sql_where;
    return sql_make_query_statement(sql_make_query_specification(0, 0, std::move(list), std::move(from),
                                                                 std::move(where), nullptr, nullptr, nullptr),
                                    nullptr, 0, nullptr);
}

/// Gives every column reference of the tree the descriptor of the column it reads, as the statement does before
/// it prepares a new tree.
class LookupDescriptors final : public SQLVisitor {
public:
    void Visit(SQLRSSCColumnRef& reference) override { reference.LookupColumnDescriptor(*this); }
};

/// What a statement does with a plan that its parse built: names mapped, the plan checked, the company number
/// given, the company sets of its tables worked out, the execution tree made.
std::unique_ptr<SQLRowSource> prepare_plan(SQLVTNodePtr& plan, SQLVTreeData& data, SQLFetchProvider& fetches) {
    SQLVTScopeStack scopes;
    sql_map_names(plan, scopes, data, kMapTopLevel, nullptr);
    plan->Check();
    SQLParameter::AssignChecked(data.GetCompanyParameter(), kCompany);
    data.CalculateMinimalTableCompnrSets();
    return plan->CreateRS({.fetches = &fetches});
}

void run_plan(benchmark::State& state, SQLVTNodePtr (*build)(SQLVTreeData&)) {
    install_table();
    test::sql_settings().tarv_sql_cacherows = static_cast<int32_t>(state.range(0));
    SampleFetches fetches(false);
    SQLVTreeData data;
    sql_parse_state() = {.flags = 0, .tree_data = &data, .subquery_level = 1};
    std::unique_ptr<SQLRowSource> tree;
    try {
        SQLVTNodePtr plan = build(data);
        tree = prepare_plan(plan, data, fetches);
    } catch (const SQLException& error) {
        return state.SkipWithError(error.what());
    }
    sql_parse_state() = {};
    LookupDescriptors lookup;
    tree->Accept(lookup);
    run(state, *tree);
}

/// Each run builds the ten-table join's plan through the parse aid, untimed, and times its preparation.
void prepare_join_plan(benchmark::State& state) {
    install_table();
    SampleFetches fetches(true);
    try {
        for (auto _ : state) {
            SQLVTreeData data;
            sql_parse_state() = {.flags = 0, .tree_data = &data, .subquery_level = 1};
            SQLVTNodePtr plan = join_plan(data, nullptr);
            const auto start = std::chrono::steady_clock::now();
            std::unique_ptr<SQLRowSource> tree = prepare_plan(plan, data, fetches);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(tree.get());
        }
    } catch (const SQLException& error) {
        state.SkipWithError(error.what());
    }
    sql_parse_state() = {};
}

/// The same join from its text: the parse and the preparation, timed together.
void prepare_join_text(benchmark::State& state) {
    install_table();
    SampleFetches fetches(true);
    std::string sql;
    {
        SQLVTreeData data;
        sql_parse_state() = {.flags = 0, .tree_data = &data, .subquery_level = 1};
        join_plan(data, &sql);
        sql_parse_state() = {};
    }
    try {
        for (auto _ : state) {
            SQLVTreeData data;
            const auto start = std::chrono::steady_clock::now();
            SQLVTNodePtr plan(static_cast<SQLVTNode*>(SQLParseStatement(sql, 0, data).release()));
            std::unique_ptr<SQLRowSource> tree = prepare_plan(plan, data, fetches);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(tree.get());
        }
    } catch (const SQLException& error) {
        state.SkipWithError(error.what());
    }
}

/// sqlite3_prepare_v2 of the same join, timed alone.
void prepare_join_sqlite(benchmark::State& state) {
    install_table();
    SQLVTreeData data;
    sql_parse_state() = {.flags = 0, .tree_data = &data, .subquery_level = 1};
    std::string sql;
    join_plan(data, &sql);
    sql_parse_state() = {};
    test::SqliteDatabase& database = sqlite();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        const auto start = std::chrono::steady_clock::now();
        const int result = sqlite3_prepare_v2(database.handle(), sql.c_str(), -1, &statement, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != SQLITE_OK) return state.SkipWithError(sqlite3_errmsg(database.handle()));
        sqlite3_finalize(statement);
    }
}

void run_sqlite(benchmark::State& state, const char* text) {
    test::SqliteDatabase& database = sqlite();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database.handle(), text, -1, &statement, nullptr) != SQLITE_OK)
        return state.SkipWithError(sqlite3_errmsg(database.handle()));
    int64_t rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    state.SetItemsProcessed(rows);
    state.SetLabel(std::to_string(rows / static_cast<int64_t>(state.iterations())) + " rows");
}

/// The query's text through the grammar, over the first `state.range(0)` rows of t, made into an execution tree
/// and optimised as a statement does it once, and run.
void run_text(benchmark::State& state, const char* text) {
    install_table();
    SampleFetches fetches(false, static_cast<int32_t>(state.range(0)));
    SQLVTreeData data;
    std::unique_ptr<SQLExecTree> tree;
    try {
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(SQLParseStatement(text, 0, data).release()));
        SQLVTScopeStack scopes;
        sql_map_names(plan, scopes, data, kMapTopLevel, nullptr);
        plan->Check();
        SQLParameter::AssignChecked(data.GetCompanyParameter(), kCompany);
        data.CalculateMinimalTableCompnrSets();
        tree = plan->CreateExecTree({.fetches = &fetches});
        LookupDescriptors lookup;
        tree->Accept(lookup);
        // A root that takes itself out has deleted itself.
        tree.reset(tree.release()->SimplifyTree());
    } catch (const SQLException& error) {
        return state.SkipWithError(error.what());
    }
    // A query's tree is a row source.
    run(state, static_cast<SQLRowSource&>(*tree));
}

/// SQLite's time for `text`, each {t} in it read as a table of the first `state.range(0)` rows of t.
void run_sqlite_sized(benchmark::State& state, const char* text) {
    const std::string table = "t" + std::to_string(state.range(0));
    test::SqliteDatabase& database = sqlite();
    database.execute("CREATE TABLE IF NOT EXISTS " + table + " AS SELECT * FROM t ORDER BY rowid LIMIT " +
                     std::to_string(state.range(0)));
    std::string sql = text;
    for (size_t at = sql.find("{t}"); at != std::string::npos; at = sql.find("{t}", at)) sql.replace(at, 3, table);
    run_sqlite(state, sql.c_str());
}

// A condition that is NULL whatever the rows are: no row of the cross join passes.
constexpr const char* kConstantNullJoin =
    "SELECT a.nr, b.nr FROM tcbch001 a JOIN tcbch001 b ON 1 = CASE WHEN 1 = 2 THEN 1 END";
constexpr const char* kConstantNullJoinSql = "SELECT a.k, b.k FROM {t} a JOIN {t} b ON 1 = CASE WHEN 1 = 2 THEN 1 END";
// A subquery correlated on t's group, whose values repeat about ten times in 10,000 rows.
constexpr const char* kCorrelatedScalar =
    "SELECT a.nr, (SELECT MAX(b.val) FROM tcbch001 b WHERE b.grp = a.grp) FROM tcbch001 a";
constexpr const char* kCorrelatedScalarSql = "SELECT a.k, (SELECT MAX(b.v) FROM {t} b WHERE b.g = a.g) FROM {t} a";

constexpr const char* kGroupSql = "SELECT g, COUNT(*), SUM(v), AVG(r), MIN(s), MAX(v) FROM t GROUP BY g";
constexpr const char* kSortSql = "SELECT * FROM t ORDER BY s, k DESC";
constexpr const char* kJoinSql = "SELECT * FROM t JOIN u ON u.k = t.k";

// The default of tarv_sql_cacherows is 71 rows; 200000 keeps every buffer of these queries in memory.
BENCHMARK_CAPTURE(run_tree, group, group_tree)
    ->Name("group_by_g/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite, group, kGroupSql)
    ->Name("group_by_g/sqlite")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_plan, group, group_plan)
    ->Name("group_by_g_plan/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_tree, group, group_tree)
    ->Name("group_by_g_plan/tree")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_tree, sort, sort_tree)
    ->Name("order_by_s_k/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite, sort, kSortSql)
    ->Name("order_by_s_k/sqlite")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_plan, sort, sort_plan)
    ->Name("order_by_s_k_plan/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_tree, sort, sort_tree)
    ->Name("order_by_s_k_plan/tree")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_tree, join, join_tree)
    ->Name("join_on_key/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite, join, kJoinSql)
    ->Name("join_on_key/sqlite")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(run_text, join, kConstantNullJoin)
    ->Name("cross_join_on_null/tarv")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite_sized, join, kConstantNullJoinSql)
    ->Name("cross_join_on_null/sqlite")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_text, subquery, kCorrelatedScalar)
    ->Name("correlated_scalar_subquery/tarv")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite_sized, subquery, kCorrelatedScalarSql)
    ->Name("correlated_scalar_subquery/sqlite")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(prepare_join_plan)->Name("prepare_ten_table_join/tarv")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(prepare_join_text)->Name("prepare_ten_table_join/tarv_text")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(prepare_join_sqlite)->Name("prepare_ten_table_join/sqlite")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarv
