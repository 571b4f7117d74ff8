// A server-side query: what it was asked, its plan, and how far it has come.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/query/diagnostics.h"
#include "db/query/view_sets.h"
#include "driver/framework/dictionary/index_match.h"
#include "driver/framework/query/db_expression.h"

namespace tarv::driver {

class qps_statement;
class TotalSet;
struct qp_table_view;
struct qps_query;
struct qps_update_dbexpr;

/// What a block hands over: the main block rows, a subquery one of the others.
enum class BlockResult { kValue = 1, kSet, kExistence, kRows };

/// The query itself, or a subquery. A subquery goes to the database as the `qps_select` that it is, unless the driver
/// has to evaluate it; then it gets a plan, like the main block. Planning leaves `where` and `having` in place.
struct qps_block : qps_select {
    qps_block(qps_query& query, qps_block* outer) : query(query), outer(outer) {}

    qps_query& query;
    qps_block* outer;
    BlockResult result = BlockResult::kRows;
    std::vector<qps_column*> outputs;  // `order_by` counts in these
    std::vector<qps_column*> group_columns;
    bool names_companies = false;  // a subquery in a company specification

    qp_table_view* top = nullptr;
    TotalSet* total_set = nullptr;  // when all rows are gathered before the first is delivered
    bool driver_groups = false;
    bool driver_sorts = false;

    int32_t row_limit = 0;  // 0 for none
    int32_t rows_delivered = 0;
    bool finished = false;

    // The outcome of a subquery that the driver evaluates.
    bool correlated = false;
    bool evaluated = false;
    qps_holder value;
    qp_rds* value_set = nullptr;
};

enum qps_status : uint8_t {
    QPS_STATUS_NEW = 1,
    QPS_STATUS_DD_MISSING = 2,
    QPS_STATUS_PARSED = 3,
    QPS_STATUS_OPTIMISED = 4,
    QPS_STATUS_EVAL = 5,
    QPS_STATUS_READY = 6,
    QPS_STATUS_BREAK = 7,
    QPS_STATUS_EVAL_ERROR = 20,
    QPS_STATUS_ERROR = 22,
    QPS_STATUS_FATAL = 23,
};

/// The numbers are those that dumps show.
enum QueryFlag : uint32_t {
    kQueryByDatabaseExpressions = 0x4,  // every query; blocks are planned as statements for the database
    kQueryPrepared = 0x8,               // the whole result is taken before the first row is delivered
    kQueryFixedConstantSets = 0x10,     // every query; a set of constants becomes one variable
    kQueryChangedByDatabase = 0x200,    // an UPDATE or DELETE went to the database as one statement
    kQueryStaticPermissions = 0x400,
    kQueryOfRowActions = 0x2000,
};

struct qps_assignment {
    const dbs_column* column;
    qp_operand* value;
};

/// While a QueryErrorScope names it, qp_error() gives it a text and `dbs_errno`, or else 304.
struct qps_query final : QueryErrors {
    explicit qps_query(dbs_session* session);

    void report_error(std::string_view text) override;
    void set_error_number(int number) override;
    void add_error_text(std::string_view text) override;

    bool has(uint32_t bits) const { return (flags & bits) != 0; }
    bool changes_rows() const { return description.kind != ViewStatement::Kind::kSelect; }

    qp_arena arena{"get_qps_top"};
    int32_t id = 0;
    int32_t session_id = 0;  // as the client named it
    dbs_session* session;    // null when that named no session
    qps_status state = QPS_STATUS_NEW;
    uint32_t flags = kQueryByDatabaseExpressions | kQueryFixedConstantSets;
    int32_t error = 0;  // the first of this request
    std::string error_text;

    ViewStatement description;  // the tree is built from it once every dictionary is there
    qps_block* main;
    std::vector<qps_block*> blocks;
    std::vector<qps_table*> tables;
    std::vector<qps_assignment> assignments;
    std::vector<qp_oper*> pruned_conditions;
    std::unordered_map<const void*, IndexMatchClass> index_matches;  // of a column use, or of a list of them

    std::deque<qps_holder> hostvars;
    std::deque<qps_holder> subquery_results;
    std::deque<qps_holder> inputs;
    std::optional<std::vector<Compnr>> allowed_compnrs;
    int compnr = 0;
    int64_t deadline = 0;  // in seconds since 1970; 0 for none

    ViewSets sets;
    std::string input_row;
    std::string output_row;
    std::optional<bool> packs_straight;     // whether the rows pack straight from the values; decided at the first row
    std::vector<uint8_t> straight_outputs;  // then, as qs_straight_columns() says
    int32_t rows_per_reply = 0;             // 0 for the driver's default

    std::vector<qps_statement*> statements;
    qps_update_dbexpr* update = nullptr;
};

qps_block& qs_new_block(qps_query& query, qps_block* outer);

/// Adds a table, which has no block yet.
qps_table& qs_new_table(qps_query& query, dbs_dd& dd);

/// The number that an error takes that is reported without one: `dbs_errno`, or else 304.
int32_t qs_pending_error();

/// The first number stays.
void qs_set_error(qps_query& query, int32_t number);

/// The last text stays.
void qs_error_text(qps_query& query, std::string_view text);

/// Enters a state of failure. A query that has no error number yet takes `dbs_errno`, or else 304.
void qs_fail(qps_query& query, qps_status state);

/// Forgets the error of the request before.
void qs_clear_error(qps_query& query);

/// Ends the evaluation, so that the query can be executed again.
void update_query_handled_by_dbms(qps_query& query);

}  // namespace tarv::driver
