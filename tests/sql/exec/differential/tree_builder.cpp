/*
 * Turns a query description into a tree of the engine's row sources, value expressions and search
 * conditions that can be executed. build_tree starts a TreeBuilder at the root relation. The
 * builder recurses through relation, expression and condition, which call each other because a
 * scalar, EXISTS or IN subquery is again a relation. Each node takes ownership of the inputs built
 * for it, so the returned root owns the tree. Two things vary with the caller: the options decide
 * where table rows come from and whether joins may be keyed, and an optional padding map collects
 * the string lengths of union columns.
 */
#include "sql/exec/differential/tree_builder.h"

#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/support/rows.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

using enum ExpressionKind;

// Table columns and column references both get their descriptor here, so a reference describes a
// column just as its table declares it.
ColumnDescriptor descriptor(Type type) {
    return sql_column("", quarl_type(type), type == Type::kString ? 20 : 0);
}

// Converts a test cell to an engine value of the column's declared type. The cell must hold the
// alternative that type reads: int64_t for integers, dates, timestamps and intervals, double for
// reals, std::string for strings. Otherwise std::get throws std::bad_variant_access.
SQLValueStore value_of(const Cell& cell, Type type) {
    // Null is handled before the switch because an empty cell holds none of the alternatives read
    // below. The null still carries the column's type.
    if (std::holds_alternative<std::monostate>(cell)) return sql_null(quarl_type(type));
    SQLValueStore value;
    switch (type) {
        // Integers, dates and day intervals are narrowed to 32 bits, so 2147483648 would arrive as
        // -2147483648. Timestamps and second intervals keep all 64 bits.
        case Type::kInteger: value.SetInteger(static_cast<int32_t>(std::get<int64_t>(cell))); break;
        case Type::kReal: value.SetReal(std::get<double>(cell)); break;
        case Type::kString: value.SetString(std::get<std::string>(cell)); break;
        case Type::kDate: value.SetDate(static_cast<int32_t>(std::get<int64_t>(cell))); break;
        case Type::kTimestamp: value.SetTimestamp(std::get<int64_t>(cell)); break;
        case Type::kIntervalDays: value.SetIntervalDays(static_cast<int32_t>(std::get<int64_t>(cell))); break;
        case Type::kIntervalSeconds: value.SetIntervalSeconds(std::get<int64_t>(cell)); break;
    }
    return value;
}

class TreeBuilder {
public:
    TreeBuilder(const std::vector<Table>& tables, TreeOptions options, UnionPadding* padding)
        : tables_(tables), options_(options), padding_(padding) {}

    std::unique_ptr<SQLRowSource> relation(const Relation& relation);

private:
    // Returns the concrete type rather than SQLRowSource because join needs SetKey on it.
    std::unique_ptr<SQLRSMemoryFetch> table(const Relation& relation);
    std::unique_ptr<SQLRowSource> join(const Relation& relation);
    std::unique_ptr<SQLRowSource> group(const Relation& relation);
    SQLValueExprPtr expression(const Expression& expression);
    SQLValueExprPtr constant(const Expression& expression);
    SQLValueExprPtr function(std::unique_ptr<SQLRSSCFunction> function, const Expression& expression);
    SQLValueExprPtr choice(const Expression& expression);
    SQLSearchCondPtr condition(const Condition& condition);
    // Builds count operands starting at index first; conditions use it to cut one flat operand
    // list into row values.
    pSQLRSSCValueExprList list(const std::vector<ExpressionPtr>& operands, size_t first, size_t count);

    std::unique_ptr<SQLRowSource> unite(const Relation& relation);

    // Held by reference: relations name their table by its index in this vector.
    const std::vector<Table>& tables_;
    TreeOptions options_;
    // Null when the caller does not want union lengths.
    UnionPadding* padding_;
};

std::unique_ptr<SQLRSMemoryFetch> TreeBuilder::table(const Relation& relation) {
    const Table& table = tables_[relation.table];
    std::vector<ColumnDescriptor> columns;
    for (Type type : table.columns) columns.push_back(descriptor(type));
    std::vector<SQLRow> rows;
    for (const Row& row : table.rows) {
        SQLRow& values = rows.emplace_back();
        // Cells are matched to column types by position, so a row may not have more cells than the
        // table has columns.
        for (size_t c = 0; c < row.size(); ++c) values.push_back(value_of(row[c], table.columns[c]));
    }
    // A caller-supplied leaf factory takes the place of the memory table. It gets the table's
    // index along with the columns and rows, and serves both plain and keyed joins, since both
    // reach tables through here.
    if (options_.leaves) return options_.leaves(relation.table, std::move(columns), std::move(rows));
    return memory_table(std::move(columns), std::move(rows));
}

// Builds the inputs first, then the node above them. The parameter hides the method of the same
// name, which is why the recursive calls are written with this->.
std::unique_ptr<SQLRowSource> TreeBuilder::relation(const Relation& relation) {
    switch (relation.kind) {
        case RelationKind::kTable: return table(relation);
        case RelationKind::kFilter:
            return std::make_unique<SQLRSFilter>(this->relation(*relation.left), condition(*relation.condition));
        case RelationKind::kProject: {
            SQLRSSCValueExprRefPtrList outputs;
            for (const ExpressionPtr& output : relation.outputs) outputs.emplace_back(expression(*output));
            return std::make_unique<SQLRSProject>(this->relation(*relation.left), std::move(outputs),
                                                  relation.distinct ? 1 : 0);
        }
        case RelationKind::kJoin: return join(relation);
        case RelationKind::kGroup: return group(relation);
        case RelationKind::kUnion: return unite(relation);
        case RelationKind::kSort: {
            SQLSortSpecList keys;
            for (const SortKey& key : relation.keys)
                keys.push_back({.column = key.column, .language = -1, .order = key.descending ? 1 : 0});
            return std::make_unique<SQLRSSort>(this->relation(*relation.left), std::move(keys), 1);
        }
    }
    return nullptr;
}

// Nested unions are built while the arguments are evaluated, so they record their own lengths
// before this one does.
std::unique_ptr<SQLRowSource> TreeBuilder::unite(const Relation& relation) {
    auto united = std::make_unique<SQLRSUnion>(this->relation(*relation.left), this->relation(*relation.right),
                                               relation.all ? 1 : 0);
    if (!padding_) return united;
    // The key is the address of the description's node, so an entry can be found only through the
    // same query object, not through a copy. Lengths are appended: building the same query twice
    // into one map would leave two sets in the entry.
    std::vector<int32_t>& lengths = (*padding_)[&relation];
    for (int32_t i = 0; i < united->NumResultCols(); ++i) {
        const ColumnDescriptor& column = *united->GetColumnDescriptor(i);
        // One entry per result column keeps positions aligned. A union of an integer and a string
        // column of length 20 records -1, 20. The length is read from the finished union, which
        // settles the result columns from both inputs.
        lengths.push_back(column.type == QUARL_STRING ? column.length : -1);
    }
    return united;
}

/// The column of the left input that an inner or left join compares with the key of a table on its right first,
/// or -1.
int keyed_column(const Relation& join) {
    // Only these joins drop right rows that match nothing, so fetching just the rows with the
    // wanted key loses none. A right or full join must still return the unmatched ones.
    if (join.join != JoinType::kInner && join.join != JoinType::kLeft) return -1;
    if (!join.condition || join.right->kind != RelationKind::kTable) return -1;
    const Condition* first = join.condition.get();
    // A right row that fails the first part of an AND fails the whole condition, so that part
    // alone may select the rows. Under OR it could still match, hence no key. Only one level is
    // opened: an AND whose first child is another AND gives -1.
    if (first->kind == ConditionKind::kAnd) first = first->children[0].get();
    if (first->kind != ConditionKind::kCompare || first->comparison != Comparison::kEqual) return -1;
    // Two operands mean one value on each side; row comparisons such as (a, b) = (c, d) have four.
    if (first->operands.size() != 2) return -1;
    const Expression& left = *first->operands[0];
    const Expression& right = *first->operands[1];
    const auto left_columns = static_cast<int>(join.left->columns.size());
    // Columns of a join are numbered through, left input first. With three columns on the left, 3
    // is the right table's first column, so column 1 = column 3 yields 1. The sides are not
    // interchangeable: column 3 = column 1 yields -1.
    const bool is_key = right.kind == kColumn && right.level == 0 && right.column == left_columns;
    const bool of_left = left.kind == kColumn && left.level == 0 && left.column < left_columns;
    // The type must be integer because join declares the key parameter as QUARL_INTEGER.
    return is_key && of_left && left.type == Type::kInteger ? left.column : -1;
}

std::unique_ptr<SQLRowSource> TreeBuilder::join(const Relation& relation) {
    std::unique_ptr<SQLRowSource> left = this->relation(*relation.left);
    // A join without a condition passes null on. The condition goes to the join in full even when
    // it is keyed, so the parts after the key comparison are still tested.
    SQLSearchCondPtr on = relation.condition ? condition(*relation.condition) : nullptr;
    const int key_source = options_.keyed_joins ? keyed_column(relation) : -1;
    if (key_source < 0) {
        // The join type's number is passed on unchanged, so JoinType has to be numbered as
        // SQLRSJoin expects. The same holds for the comparison and set function codes cast
        // elsewhere.
        return std::make_unique<SQLRSJoin>(static_cast<int32_t>(relation.join), std::move(left),
                                           this->relation(*relation.right), std::move(on));
    }
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(QUARL_INTEGER, 0, 1);
    // keyed_column has already made sure that the right input is a plain table.
    std::unique_ptr<SQLRSMemoryFetch> right = table(*relation.right);
    // The key must be set before the parameter moves into the join below, since the pointer is
    // null afterwards. The move transfers ownership only; the parameter itself stays at the same
    // address.
    right->SetKey(0, *parameter);
    auto join = std::make_unique<SQLRSJoin>(static_cast<int32_t>(relation.join), std::move(left), std::move(right),
                                            std::move(on));
    // Ties the parameter to the left column found above, so the right table's key takes its value
    // from the left row.
    join->AddOuterReference(key_source, std::move(parameter));
    return join;
}

std::unique_ptr<SQLRowSource> TreeBuilder::group(const Relation& relation) {
    SQLRSGroupColList columns;
    for (int column : relation.group_columns) columns.push_back({.columnId = column, .language = -1});
    SQLRSGroupSpecList outputs;
    for (const GroupOutput& output : relation.group_outputs) {
        SQLRSGroupSpec& spec = outputs.emplace_back();
        if (output.is_key) {
            spec.kind = SQLRSGroupSpec::kGroupColumn;
            spec.columnId = output.column;
        } else if (output.function == SetFunction::kCountAll) {
            // COUNT(*) has no argument, so output.argument is not touched here; the other set
            // functions must have one.
            spec.kind = SQLRSGroupSpec::kCountStar;
            spec.columnId = -1;
        } else {
            spec.kind = SQLRSGroupSpec::kSetFunction;
            spec.columnId = -1;
            spec.setFunction = static_cast<SQLRSGroupSpec::SetFunction>(output.function);
            spec.expression = expression(*output.argument);
        }
    }
    return std::make_unique<SQLRSGroup>(this->relation(*relation.left), std::move(columns), std::move(outputs));
}

// There is no case for null: the constant must hold the alternative its type reads, or std::get
// throws.
SQLValueExprPtr TreeBuilder::constant(const Expression& expression) {
    switch (expression.type) {
        case Type::kInteger:
            return std::make_unique<SQLRSSCIntegerConst>(static_cast<int32_t>(std::get<int64_t>(expression.constant)));
        case Type::kReal: return std::make_unique<SQLRSSCRealConst>(std::get<double>(expression.constant));
        case Type::kString: return std::make_unique<SQLRSSCStringConst>(std::get<std::string>(expression.constant));
        case Type::kDate:
            return std::make_unique<SQLRSSCDateConst>(static_cast<int32_t>(std::get<int64_t>(expression.constant)));
        case Type::kTimestamp: return std::make_unique<SQLRSSCTimestampConst>(std::get<int64_t>(expression.constant));
        default: {
            // Intervals are numbers given the interval's type.
            auto number =
                std::make_unique<SQLRSSCIntegerConst>(static_cast<int32_t>(std::get<int64_t>(expression.constant)));
            // Both interval types pass through a 32-bit integer here, so a seconds constant must
            // fit in 32 bits, although value_of accepts 64 for table cells.
            return std::make_unique<SQLRSSCReinterpretCast>(std::move(number), quarl_type(expression.type));
        }
    }
}

// Arguments are added in operand order, which fixes their meaning for the function.
SQLValueExprPtr TreeBuilder::function(std::unique_ptr<SQLRSSCFunction> function, const Expression& expression) {
    for (const ExpressionPtr& operand : expression.operands) function->AddArgument(this->expression(*operand));
    return function;
}

// Builds the three branching expressions, whose operands are laid out differently. If there is an
// ELSE, it is the last operand; without one a null pointer is passed.
SQLValueExprPtr TreeBuilder::choice(const Expression& expression) {
    const auto& operands = expression.operands;
    SQLValueExprPtr otherwise = expression.has_else ? this->expression(*operands.back()) : nullptr;
    SQLRSSCCase::WhenClauses clauses;
    switch (expression.kind) {
        case kSimpleCase: {
            // Operands are the subject, then WHEN and result in pairs, then the optional ELSE. Six
            // operands with an ELSE give (6 - 1 - 1) / 2 = 2 branches, the second using operands 3
            // and 4.
            const size_t branches = (operands.size() - 1 - (expression.has_else ? 1 : 0)) / 2;
            for (size_t b = 0; b < branches; ++b)
                clauses.push_back(
                    {.when = this->expression(*operands[1 + 2 * b]), .result = this->expression(*operands[2 + 2 * b])});
            return std::make_unique<SQLRSSCSimpleCase>(this->expression(*operands[0]), std::move(clauses),
                                                       std::move(otherwise));
        }
        // Here the WHEN parts are in conditions, and operand b is the result of condition b.
        case kSearchedCase:
            for (size_t b = 0; b < expression.conditions.size(); ++b)
                clauses.push_back(
                    {.condition = condition(*expression.conditions[b]), .result = this->expression(*operands[b])});
            return std::make_unique<SQLRSSCSearchedCase>(std::move(clauses), std::move(otherwise));
        default: {
            std::vector<SQLValueExprPtr> arguments;
            for (const ExpressionPtr& operand : operands) arguments.push_back(this->expression(*operand));
            return std::make_unique<SQLRSSCCoalesce>(std::move(arguments));
        }
    }
}

SQLValueExprPtr TreeBuilder::expression(const Expression& expression) {
    const auto operand = [&](size_t i) { return this->expression(*expression.operands[i]); };
    switch (expression.kind) {
        case kColumn:
            return std::make_unique<SQLRSSCColumnRef>(expression.level, expression.column, descriptor(expression.type));
        case kConstant: return constant(expression);
        case kAdd: return std::make_unique<SQLRSSCAdd>(operand(0), operand(1));
        case kSubtract: return std::make_unique<SQLRSSCSubtract>(operand(0), operand(1));
        case kMultiply: return std::make_unique<SQLRSSCMultiply>(operand(0), operand(1));
        case kDivide: return std::make_unique<SQLRSSCDivide>(operand(0), operand(1));
        case kModulo: return std::make_unique<SQLRSSCModulo>(operand(0), operand(1));
        case kConcatenate: return std::make_unique<SQLRSSCConcatenate>(operand(0), operand(1));
        case kSubstring:
            return std::make_unique<SQLRSSCSubstr>(operand(0), operand(1),
                                                   expression.operands.size() > 2 ? operand(2) : nullptr);
        case kTrim:
            // The operands are swapped: the description puts the trimmed string first and the
            // optional trim character second, while the engine's node takes the character first.
            return std::make_unique<SQLRSSCTrim>(expression.option,
                                                 expression.operands.size() > 1 ? operand(1) : nullptr, operand(0));
        case kUpper: return function(std::make_unique<SQLRSSCFold>(1), expression);
        case kLower: return function(std::make_unique<SQLRSSCFold>(0), expression);
        case kCast:
            return function(
                std::make_unique<SQLRSSCCast>(quarl_type(expression.type), expression.option, expression.fixed ? 1 : 0),
                expression);
        case kExtract: return function(std::make_unique<SQLRSSCExtract>(expression.option), expression);
        case kSimpleCase:
        case kSearchedCase:
        case kCoalesce: return choice(expression);
        // The subquery goes through the same builder, so its tables, keyed joins and union lengths
        // follow the same options.
        case kScalarSubquery: return std::make_unique<SQLRSSCScalarSubquery>(relation(*expression.subquery));
    }
    return nullptr;
}

pSQLRSSCValueExprList TreeBuilder::list(const std::vector<ExpressionPtr>& operands, size_t first, size_t count) {
    pSQLRSSCValueExprList expressions;
    for (size_t i = first; i < first + count; ++i) expressions.push_back(expression(*operands[i]));
    return expressions;
}

SQLSearchCondPtr TreeBuilder::condition(const Condition& condition) {
    const auto& operands = condition.operands;
    const auto child = [&](size_t i) { return this->condition(*condition.children[i]); };
    switch (condition.kind) {
        case ConditionKind::kCompare: {
            // Both sides lie in one list, left row first. For (a, b) = (c, d) the width is 2, and
            // the sides start at 0 and 2.
            const size_t width = operands.size() / 2;
            return std::make_unique<SQLRSSCComparison>(list(operands, 0, width), static_cast<int>(condition.comparison),
                                                       list(operands, width, width));
        }
        // Exactly two children are read, so a longer conjunction has to be nested.
        case ConditionKind::kAnd: return std::make_unique<SQLRSSCAnd>(child(0), child(1));
        case ConditionKind::kOr: return std::make_unique<SQLRSSCOr>(child(0), child(1));
        case ConditionKind::kNot: return std::make_unique<SQLRSSCNot>(child(0));
        case ConditionKind::kBetween: {
            // Three rows of equal width follow each other: the tested value, the lower bound and
            // the upper bound. Six operands give width 2 and starts at 0, 2 and 4.
            const size_t width = operands.size() / 3;
            return std::make_unique<SQLRSSCBetween>(list(operands, 0, width), list(operands, width, width),
                                                    list(operands, 2 * width, width));
        }
        case ConditionKind::kInList:
            // Operand 0 is the tested value and the rest are the list, so at least one operand
            // must be present.
            return std::make_unique<SQLRSSCInSet>(expression(*operands[0]), list(operands, 1, operands.size() - 1));
        case ConditionKind::kLike:
            return std::make_unique<SQLRSSCLike>(expression(*operands[0]), expression(*operands[1]),
                                                 operands.size() > 2 ? expression(*operands[2]) : nullptr, 1);
        case ConditionKind::kIsNull: return std::make_unique<SQLRSSCIsNull>(expression(*operands[0]));
        case ConditionKind::kExists: return std::make_unique<SQLRSSCExists>(relation(*condition.subquery));
        case ConditionKind::kInSubquery:
            return std::make_unique<SQLRSSCInSubquery>(expression(*operands[0]), relation(*condition.subquery));
    }
    return nullptr;
}

}  // namespace

int32_t quarl_type(Type type) {
    // Indexed by the enumerator's number, so the entries must stay in the order in which Type
    // declares them. A new type needs its entry at the same position, or the lookup gives a wrong
    // code or reads past the end.
    constexpr int32_t kTypes[] = {QUARL_INTEGER,   QUARL_REAL,          QUARL_STRING,          QUARL_DATE,
                                  QUARL_TIMESTAMP, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_SECONDS};
    return kTypes[static_cast<size_t>(type)];
}

std::unique_ptr<SQLRowSource> build_tree(const Relation& query, const std::vector<Table>& tables, TreeOptions options,
                                         UnionPadding* padding) {
    // The builder lives only for this call. The padding map, if given, is complete when the call
    // returns, because unions record their lengths while the tree is built, not while it runs.
    return TreeBuilder(tables, options, padding).relation(query);
}

}  // namespace tarv::test
