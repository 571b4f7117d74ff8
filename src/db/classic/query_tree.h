// The records that a parsed query consists of, besides the conditions and operands of db/query/tree.h.
// They live in the query's parse pool. A plan keeps what it knows of a record apart, by the record's number
// (plan/query_plan.h). What outlasts a plan stays here: the order of the tables, their drivers, the values of the host
// variables. What an operand's referent is:
//
//   kColumn                    qp_colref
//   kCombinedColumn            qp_colref of the combined column, or of an index; the parts are kColumn operands
//   kHaving                    qp_aggr
//   kHostvar                   qpc_hostvar
//   kEnum                      qp_enum
//   kRefTable, kCompnrTable    qp_table
//   kCompnrOper                qpc_compnr_spec
//   kSubquery                  qp_select
//   kDbViewOperand             db_view
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/dictionary/keys.h"
#include "db/dictionary/table.h"
#include "db/query/binder.h"
#include "db/query/hints.h"
#include "db/query/rds_column.h"
#include "db/query/tree.h"

namespace tarv::classic {

struct db_view;
struct eval_view;
struct qp_driver;
struct qp_query;
struct qp_select;
struct qp_table;

inline constexpr std::string_view kCompnrColumn = "_compnr";
inline constexpr std::string_view kDlockColumn = "_dlock";

enum class Aggregate : uint8_t { kNone = 0, kCount = 2, kMin = 3, kMax = 4, kAvg = 5, kSum = 6, kExists = 7 };

/// Where a value of the current row is found. The plan sets these, and they last as long as it does.
struct qp_slot {
    const RdsState* state = nullptr;  // null when the plan does not deliver the value
    ConstRow bytes;
    ColumnType type = QDM_NO_TYPE;

    bool has_value() const { return *state == RdsState::kValue; }
};

/// How many records of each kind a query has. A record's number is its place among those of its kind.
struct RecordCounts {
    uint32_t blocks = 0;
    uint32_t tables = 0;
    uint32_t columns = 0;
    uint32_t aggregates = 0;
    uint32_t parts = 0;
};

/// A use of a column of one table reference. A table has one use for each column.
struct qp_colref : qp_referent {
    qp_colref(qp_table& of, const qpd_column* used);

    bool is_compnr() const { return column && column->name_proper() == kCompnrColumn; }

    qp_table& table;
    const qpd_column* column;          // null when it stands for the leading parts of an index
    std::optional<IndexMatch> search;  // how an index serves a search on it, once that is known
    uint32_t number;
};

/// A value of the grouped rows: an aggregate, or with Aggregate::kNone a grouping column.
struct qp_aggr : qp_referent {
    qp_aggr(qp_colref& of, Aggregate function);

    qp_colref& column;
    Aggregate kind;
    uint32_t number;
};

struct qpc_hostvar : qp_referent {
    std::string name;                    // without the colon; of a positional variable it begins with a digit
    QpType expected = QpType::kUnknown;  // or kString or kNumber
    qp_variable value;
    uint32_t version = 0;  // counts the changes of the value, so that each view is told of them once
    bool bound = false;    // explicitly, and not from the caller's variable of that name
    std::shared_ptr<SqlVariable> variable;
};

struct qp_enum : qp_referent {
    explicit qp_enum(const qpd_domain& of) : domain(of) {}

    const qpd_domain& domain;
};

/// The companies that a condition on a table's `_compnr` names.
struct qpc_compnr_spec : qp_referent {
    qp_operand* value = nullptr;
    qp_oper* condition = nullptr;
};

enum TableFlag : uint32_t {
    kTableSelected = 0x1,  // one of its columns is in the select list
    kTableCompnrSelected = 0x2,
    kTableOrdered = 0x4,   // it has its step
    kTableExpanded = 0x8,  // its t.* is in the select list
    kTableSeveralCompnrSpecs = 0x10,
    kTableCompnrSpec = 0x40,
    kTableReferenceTarget = 0x80,
    kTableForUpdate = 0x100,
    kTablePlaced = 0x200,  // in a database view; a plan's, which dumps add
    kTableDriverFixed = 0x800,
    kTableSpansDrivers = 0x1000,
    kTableCompanyUnknown = 0x2000,
    kTableCommonDriverTested = 0x4000,
};

/// A table as one select block uses it.
struct qp_table : qp_referent {
    qp_table(qp_select& owner, const qpd_table& dictionary);

    bool has(TableFlag flag) const { return (flags & flag) != 0; }

    qp_select& block;
    const qpd_table& dd;
    std::string name;  // an alias, or the dictionary's name
    uint32_t id = 0;   // in the order in which the block's tables were added
    uint32_t number;
    uint32_t flags = 0;
    int16_t cost = 0;
    int16_t step = 0;
    const qpd_column* reference_column = nullptr;  // through which a reference condition reaches it
    bool record_takes_row = true;                  // the record bound to its t.* wants the whole row

    const qp_driver* driver = nullptr;
    Compnr company = kNoCompnr;  // for which the driver was chosen

    // Newest first.
    std::vector<qp_colref*> columns;
    std::vector<qp_aggr*> aggregates;
    std::vector<qpc_compnr_spec*> compnr_specs;
};

/// An item of a select list, written or added.
struct qp_selpart {
    enum class Kind : uint8_t { kColumn = 8, kTable = 16, kAllTables = 24 };

    explicit qp_selpart(qp_query& owner);

    Kind kind = Kind::kColumn;
    Aggregate aggregate = Aggregate::kNone;
    std::string name;     // of the column or the table; empty for "*" and for a count
    std::string hostvar;  // the variable written behind it, if any
    bool written = false;
    bool resolved = false;  // it delivers a value or a record; else other parts deliver in its place
    bool group_identifier = false;
    bool for_update = false;  // the t.* of a table that is selected FOR UPDATE
    bool is_dlock = false;
    bool is_compnr = false;
    qp_colref* column = nullptr;  // of a kColumn part; null for a count
    qp_table* table = nullptr;    // of a kTable part
    ColumnType type = QDM_NO_TYPE;
    uint16_t length = 0;
    uint32_t number;
    SqlOutput shape;  // of a kColumn part's values, set with its type; each row gives the bytes

    std::shared_ptr<SqlVariable> variable;  // receives a kColumn part
    std::shared_ptr<SqlRecord> record;      // and a kTable part
};

struct qpc_set_entry {
    qp_colref* column;
    qp_operand* value;
};

struct qpc_order_entry {
    qp_selpart* part;
    bool descending;
};

/// How a query WITH RETRY goes on after a saved row.
struct qp_retry {
    struct Column {
        qp_selpart* part;
        qp_operand* value;  // a constant in `condition`, to be given the saved row's value
        qp_variable saved = {};
        qp_variable in_use = {};  // owns the text of `value`
    };

    qp_node* condition = nullptr;  // its last members are the nodes of the WHERE chain itself
    std::vector<Column> columns;
};

enum SelectFlag : uint32_t {
    kSelectForUpdate = 0x4,
    kSelectGrouped = 0x8,  // GROUP BY, or an aggregate in the select list
    kSelectOrdered = 0x10,
    kSelectPrepared = 0x20,
    kSelectSelfContained = 0x80,
    kSelectRefersOutward = 0x100,
    kSelectRetry = 0x200,
    kSelectRetryInclusive = 0x400,
    kSelectViewBuilt = 0x800,  // a plan's, which dumps add
    kSelectStatement = 0x1000,
    kDeleteStatement = 0x2000,
    kUpdateStatement = 0x4000,
};

/// A select block: the statement itself or a subquery.
struct qp_select : qp_referent {
    qp_select(qp_query& owner, qp_select* enclosing);

    bool has(SelectFlag flag) const { return (flags & flag) != 0; }

    qp_query& query;
    qp_select* parent;
    uint32_t flags = 0;
    std::vector<qp_selpart*> parts;
    std::vector<qp_table*> tables;        // newest first
    std::vector<qpc_set_entry> set_list;  // newest first
    qp_node* where = nullptr;             // always an AND chain
    qp_node* having = nullptr;
    std::vector<qp_selpart*> group_by;
    std::vector<qpc_order_entry> order_by;
    qp_operand* rows = nullptr;  // AS SET WITH n ROWS
    std::optional<qp_retry> retry;
    std::optional<qp_hints<qp_table*>> hints;
    uint32_t number;
};

/// How binding it is that one table is read after another.
enum class Dependency : uint8_t { kNone = 0, kComparison = 2, kFixedOrder, kReference, kSubquery, kCompnr };

struct qp_depend {
    qp_table* dependent;
    qp_table* on;
    Dependency strength;
};

/// The table's use of a column, which is added when it is new.
qp_colref& qc_colref_get(qp_table& table, const qpd_column& column);

qp_colref& qp_compnr_column(qp_table& table);

/// The column by which the table's rows are counted: a reference counter, else the first of the primary key.
qp_colref& qp_count_column(qp_table& table);

/// The entry for an aggregate of a column, which is added when it is new.
qp_aggr& qpc_aggr_get(qp_colref& column, Aggregate kind);

/// The function with which a view computes an aggregate of a column.
QpFunction qp_select_function_code(Aggregate aggregate, const qpd_column* column);

const char* qp_select_function_name(Aggregate aggregate);

}  // namespace tarv::classic
