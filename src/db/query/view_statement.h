// The description of a query that the client hands to a driver, as it travels in a view request.
// Tables are named by their position in ViewStatement::tables. In a description that was read, every
// position and number is within the list that it refers to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/common/names.h"
#include "db/query/hints.h"
#include "db/query/operators.h"
#include "db/query/rds.h"
#include "db/query/value.h"

namespace tarv {

/// The deepest nesting of conditions, expressions and subqueries that a description may have.
inline constexpr size_t kMaxViewNesting = 1000;

/// A text, a number, NULL or a set. The set of a value that was read is in `owned_set`; it is sorted, so
/// that CmpLongSet() can search it.
struct ViewValue {
    qp_variable variable;
    std::unique_ptr<qp_rds> owned_set = {};
};

struct ViewBlock;

/// What counts of an operand, by its code:
///
///   kNop                              nothing: there is no operand
///   kString, kLong, kDouble, kSet     constant
///   kColumn                           table, column
///   kHaving                           table, column, function
///   kCompnrTable                      table
///   kHostvar, kSubqueryView           number: the position among the host variables or subquery results
///   kInputColumn                      number: the position in ViewStatement::inputs
///   kCompnrOper                       one operand
///   kCombined                         the parts as operands (kCombinedColumn is read as this)
///   kAlike, kNotAlike, kAdd..kRange   two operands
///   kIndexing                         four operands
///   kSubquery                         function and subquery; table and column unless it is kCount or kExists
struct ViewOperand {
    QpCode code = QpCode::kNop;
    QpFunction function = QpFunction::kNone;
    uint8_t table = 0;
    uint16_t number = 0;
    std::string column = {};  // the name proper
    ViewValue constant = {};
    std::vector<ViewOperand> operands = {};
    std::unique_ptr<ViewBlock> subquery = {};
};

/// With kAnd or kOr a list of members, else one condition with its two operands. A list that was read has
/// members none of which is a list of its own kind.
struct ViewCondition {
    QpCode code = QpCode::kAnd;
    std::vector<ViewCondition> members = {};
    ViewOperand first = {};
    ViewOperand second = {};

    bool is_list() const { return code == QpCode::kAnd || code == QpCode::kOr; }
};

struct ViewHints : qp_hints<uint8_t> {
    bool has_index_hints = false;      // also when none of them names a table of this view
    std::vector<uint8_t> table_order;  // with `ordered`: one byte for each table of the statement

    bool operator==(const ViewHints&) const = default;
};

struct ViewOrderItem {
    uint16_t output = 0;
    bool descending = false;

    bool operator==(const ViewOrderItem&) const = default;
};

/// The clauses of the statement itself or of a subquery.
struct ViewBlock {
    std::vector<uint8_t> tables;  // a subquery's; the statement's own are those that no subquery names
    std::optional<ViewCondition> where;
    std::vector<uint16_t> group_by;       // positions in ViewStatement::outputs
    std::optional<ViewCondition> having;  // only with group_by
    std::vector<ViewOrderItem> order_by;
    std::optional<ViewHints> hints;
};

struct ViewTable {
    TableName name;
    uint8_t step = 0;  // its place in the client's table order
};

struct ViewOutput {
    QpFunction function = QpFunction::kNone;
    uint8_t table = 0;
    std::string column;  // empty for a count or a row number
    uint16_t position = 0;
    rds_column layout;  // type, size and dept
};

/// A value that the view takes from the rows of views read before it.
struct ViewInput {
    uint16_t position = 0;  // its column in the input rows
    rds_column layout;
};

/// A 4-byte column of the input rows that is handed on to an output column. The positions of all inputs
/// and mappings together are 0, 1, 2... in some order.
struct ViewMapping {
    uint16_t input_position = 0;
    uint16_t output = 0;
};

struct ViewAssignment {
    std::string column;  // of the first table
    ViewOperand value;
};

struct ViewStatement {
    enum class Kind { kSelect, kDelete, kUpdate };

    Kind kind = Kind::kSelect;
    Compnr compnr = 0;
    std::vector<ViewTable> tables;
    std::vector<ViewOutput> outputs;
    std::vector<ViewInput> inputs;
    std::vector<ViewMapping> mappings;
    std::optional<size_t> hostvar_count;
    std::optional<size_t> subquery_result_count;
    std::vector<ViewAssignment> assignments;
    uint32_t rds_full = 0;  // the rows of one answer; 0 for the driver's default
    uint32_t qid = 0;
    ViewBlock block;
};

}  // namespace tarv
