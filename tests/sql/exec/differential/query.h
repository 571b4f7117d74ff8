// The description of a random query: what the differential test prints as SQL for SQLite and builds as a tree of
// row sources for the engine. A relation's columns are numbered from 0; a column reference names a level (0 the row
// that the owning operator reads, -1 the row of the operator around a subquery, ...) and a column of that row.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tarv::test {

enum class Type { kInteger, kReal, kString, kDate, kTimestamp, kIntervalDays, kIntervalSeconds };

/// A value: NULL, any of the integer types (day numbers and seconds included), a REAL or a STRING.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<Cell>;

struct Expression;
struct Condition;
struct Relation;
using ExpressionPtr = std::shared_ptr<const Expression>;
using ConditionPtr = std::shared_ptr<const Condition>;
using RelationPtr = std::shared_ptr<const Relation>;

enum class ExpressionKind {
    kColumn,
    kConstant,
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kModulo,
    kConcatenate,
    kSubstring,  // operands: text, start and an optional length
    kTrim,       // operands: the source and an optional trim character; option: 0 leading, 1 trailing, 2 both
    kUpper,
    kLower,
    kCast,          // to `type`; option: the target length of a STRING, `fixed` for CHAR
    kExtract,       // option: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second
    kSimpleCase,    // operands: the case operand, then a value and its result for each branch, then the ELSE
    kSearchedCase,  // conditions: one for each branch; operands: their results, then the ELSE
    kCoalesce,
    kScalarSubquery,
};

struct Expression {
    ExpressionKind kind;
    Type type;
    int level = 0;
    int column = 0;
    Cell constant;
    std::vector<ExpressionPtr> operands;
    std::vector<ConditionPtr> conditions;
    bool has_else = false;
    int option = 0;
    bool fixed = false;
    RelationPtr subquery;
};

enum class ConditionKind { kCompare, kAnd, kOr, kNot, kBetween, kInList, kLike, kIsNull, kExists, kInSubquery };

/// The comparison operators by the engine's codes.
enum class Comparison { kEqual, kNotEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual };

struct Condition {
    ConditionKind kind;
    Comparison comparison = Comparison::kEqual;
    /// kCompare: the left row value, then the right one. kBetween: the operands, the lower bounds, the upper bounds.
    /// kInList: the tested value, then the list. kLike: value, pattern and an optional escape. kIsNull, kInSubquery:
    /// the tested value.
    std::vector<ExpressionPtr> operands;
    std::vector<ConditionPtr> children;
    RelationPtr subquery;
};

enum class RelationKind { kTable, kFilter, kProject, kJoin, kGroup, kUnion, kSort };
enum class JoinType { kInner, kLeft, kRight, kFull };
enum class SetFunction { kMin, kMax, kSum, kAvg, kCount, kCountAll };

/// An output column of a grouping: a group column passed through, or a set function.
struct GroupOutput {
    bool is_key = false;
    int column = 0;  // of the child, for a key
    SetFunction function = SetFunction::kCountAll;
    ExpressionPtr argument;  // over the child's row
};

struct SortKey {
    int column;
    bool descending;
};

struct Relation {
    RelationKind kind;
    std::vector<Type> columns;
    int table = 0;
    RelationPtr left;  // the only child of a filter, projection, grouping and sort
    RelationPtr right;
    ConditionPtr condition;              // filter, or the join's ON
    std::vector<ExpressionPtr> outputs;  // projection
    bool distinct = false;               // projection
    JoinType join = JoinType::kInner;
    std::vector<int> group_columns;
    std::vector<GroupOutput> group_outputs;
    bool all = false;  // union
    std::vector<SortKey> keys;
    /// Per column: a string whose trailing blanks the query leaves open, since a grouping, DISTINCT or union keeps
    /// any one of the values that compare equal. Shorter than the columns where the rest are not.
    std::vector<bool> loose;
};

/// One table of the random data: its column types and rows. Column 0 is a key: its values are distinct and not NULL.
struct Table {
    std::string name;
    std::vector<Type> columns;
    std::vector<Row> rows;
};

/// The lengths to which each union pads its string columns with blanks (-1: not at all), as the engine describes
/// the union's columns; SQLite is told to pad the same.
using UnionPadding = std::map<const Relation*, std::vector<int32_t>>;

const char* type_name(Type type);
bool is_integral(Type type);

}  // namespace tarv::test
