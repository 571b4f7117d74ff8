#include "driver/agent/qp_trees.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/common/server_property.h"
#include "driver/agent/qdb_fetch.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/query/posix_patterns.h"
#include "driver/framework/sql/operands.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/hints.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/wire/parameter.h"
#include "text/locale.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

using enum QpCode;

template <class Node, class Base>
const Node* as(const Base& node) {
    return dynamic_cast<const Node*>(&node);
}

/// The comparison kinds 0-5 of the engine.
constexpr QpCode kComparisonCodes[] = {kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual};

/// Makes every equality of an AND chain a reference whose optional end is `optional` (its columns first) and
/// registers it with the table, whose rows the SQL text generator then joins as the optional side; false, with
/// nothing registered, for a chain that holds anything else.
bool make_references(qp_node* chain, qps_table& optional) {
    std::vector<qp_oper*> references;
    const auto collect = [&](const auto& self, qp_node* first) -> bool {
        for (qp_node& node : QpChain(first)) {
            if (node.connective == QpConnective::kOr) return false;
            if (!node.is_leaf()) {
                if (!self(self, node.chain)) return false;
                continue;
            }
            qp_oper& condition = *node.oper;
            if (condition.op != kEqual) return false;
            if (qs_operand_table(condition.first) != &optional) std::swap(condition.first, condition.second);
            if (qs_operand_table(condition.first) != &optional) return false;
            if (qs_operand_table(condition.second) == &optional) return false;
            references.push_back(&condition);
        }
        return true;
    };
    if (!collect(collect, chain) || references.empty()) return false;
    for (qp_oper* condition : references) {
        condition->op = kRefClear;
        optional.references.push_back(condition);
    }
    optional.reference_mode = kRefClear;
    return true;
}

/// Whether the database holds a column as one value that the generator can name.
bool is_plain_column(const dbs_column& column) {
    return is_single_value(column) && !column.has(kColMlf) && dbs_col_parts(column).size() == 1;
}

/// The date or timestamp column whose values an operand gives; null for anything else.
const dbs_column* moment_column(const qp_operand& operand) {
    if (operand.type != kServerColumn) return nullptr;
    const qps_column& use = operand.as<qps_column>();
    if (use.column == nullptr || use.function != QpFunction::kNone || !is_plain_column(*use.column)) return nullptr;
    const ValueType type = dbs_col_value_type(*use.column);
    return type == ValueType::kDate || type == ValueType::kTime ? use.column : nullptr;
}

/// A variable that meets a column gets its type from it; `compared_with` keeps what a NULL is compared with. A value
/// that meets a date or a timestamp is bound as one, in that column's type: as a number the database does not
/// compare it with its dates and timestamps.
void meet(qp_arena& arena, qp_operand* first, qp_operand* second) {
    const OperandList firsts = qdb_operand_list(first);
    const OperandList seconds = qdb_operand_list(second);
    for (size_t i = 0; i < std::min(firsts.size(), seconds.size()); ++i) {
        for (auto [side, other] : {std::pair{firsts[i], seconds[i]}, std::pair{seconds[i], firsts[i]}}) {
            if (side->type != kBindVar) continue;
            auto& variable = side->as<qps_bind_var>();
            variable.compared_with = other;
            if (variable.is_set) continue;
            if (const dbs_column* moment = moment_column(*other);
                moment != nullptr && variable.column == nullptr && variable.source == nullptr &&
                variable.holder->value().kind != QpCode::kDouble && variable.holder->value().kind != QpCode::kString) {
                side->referent = &variable.holder->variable(arena, moment);
                continue;
            }
            // The variable took its type when it was made, before it met anything: a NULL that meets a text is
            // bound as a text, or the database compares a text with a number.
            (void)qs_adapt_variable(variable);
        }
    }
}

void append(qp_node*& first, qp_node*& last, qp_node* member) {
    (last ? last->next : first) = member;
    last = &qp_last_node(*member);
}

QpFunction aggregate_function(SQLRSGroupSpec::SetFunction function, const dbs_column& column) {
    switch (function) {
        case SQLRSGroupSpec::kMin: return QpFunction::kMin;
        case SQLRSGroupSpec::kMax: return QpFunction::kMax;
        case SQLRSGroupSpec::kSum: return is_floating(column.type) ? QpFunction::kSumDouble : QpFunction::kSumLong;
        // The engine's average is a real, also of integers.
        case SQLRSGroupSpec::kAvg: return QpFunction::kAvgDouble;
        default: throw SQLExUnknownNetWorkToken("Unexpected type " + std::to_string(static_cast<int>(function)));
    }
}

/// Whether a result column can be a subquery's value: an aggregate, or a column that the database holds as one value.
bool is_deliverable(const SQLQdbColumnId& entry) {
    if ((entry.flags & kColumnIdAggregate) != 0) return true;
    // An element that a projection chose is a database column of its own.
    if ((entry.flags & kColumnIdPartKinds) == kColumnIdElement) return entry.table != nullptr;
    return entry.column != nullptr && is_plain_column(*entry.column) &&
           (entry.flags & (kColumnIdTimeStamp | kColumnIdPartKinds)) == 0;
}

/// The select's one value: its first item that can be one.
bool keep_one_item(qps_select& select, std::span<const SQLQdbColumnId> entries, bool any) {
    if (entries.size() != select.items.size() || (!any && entries.size() != 1)) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!is_deliverable(entries[i]) && (entries[i].flags & kColumnIdConstant) == 0) continue;
        select.items = {select.items[i]};
        return true;
    }
    return false;
}

/// Where characters of the classic character sets can take more than one byte and the engine counts them, the
/// database would concatenate multi-byte columns by their bytes.
bool counts_other_characters(const SQLRSSCConcatenate& concatenation) {
    if (sql_clb_setting() == 0 || TSSmbstore_mode_cached() != StoreMode::kClassic) return false;
    if ((current_locale().flags & kLocaleSingleByte) != 0) return false;
    return concatenation.GetLeft().GetColumnDescriptor().multibyte ||
           concatenation.GetRight().GetColumnDescriptor().multibyte;
}

/// A string or raw value supplied at execution time binds at its declared length, which the database layer may not
/// take.
bool is_too_long_to_bind(int32_t type, int32_t length) {
    const int32_t limit = dbs_properties().max_string_length;
    return (type == QUARL_STRING || type == QUARL_RAW) && limit > 0 && length > limit;
}

constexpr uint32_t kAggregateFlags[] = {kColumnIdMin, kColumnIdMax, kColumnIdSum, kColumnIdAvg, kColumnIdCount};

}  // namespace

bool qp_make_references(qp_node* chain, qps_table& optional) {
    return make_references(chain, optional);
}

QpCode qp_negate_operator(QpCode op) {
    if (op == kQpIsNull) return kQpIsNotNull;
    if (op == kQpIsNotNull) return kQpIsNull;
    const QpCode negated = qp_negated_operator(op);
    if (negated == kNone || is_reference_operator(op)) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected operator %d\n", to_int(op));
    }
    return negated;
}

void qp_negate_chain(qp_node* chain) {
    for (qp_node& node : QpChain(chain)) {
        if (node.is_leaf()) {
            node.oper->op = qp_negate_operator(node.oper->op);
        } else {
            qp_negate_chain(node.chain);
        }
        node.connective = node.connective == QpConnective::kAnd ? QpConnective::kOr : QpConnective::kAnd;
    }
}

/// One public conversion: a null answer, or an exception, takes back what the attempt added to the parameters and to
/// the column-id levels. Conversions inside it leave that to the outermost.
class SQLQPConversion::Attempt {
public:
    explicit Attempt(SQLQPConversion& conversion) : conversion(conversion), top(conversion.columnIds.Top()) {
        if (conversion.depth++ == 0) conversion.parameters.Mark();
    }
    ~Attempt() {
        if (--conversion.depth == 0 && !succeeded) {
            conversion.parameters.Restore();
            while (conversion.columnIds.Top() > top) conversion.columnIds.Pop();
        }
    }

    template <class Result>
    Result* Done(Result* result) {
        succeeded = result != nullptr;
        return result;
    }

private:
    SQLQPConversion& conversion;
    int32_t top;
    bool succeeded = false;
};

SQLQPConversion::SQLQPConversion(qp_arena& arena, SQLQdbColumnIdTable& columnIds, SQLRSFetchParameters& parameters)
    : arena(arena), columnIds(columnIds), parameters(parameters) {}

qp_node* SQLQPConversion::createQPexpr(const SQLRSSCSearchCond& condition) {
    Attempt attempt(*this);
    qp_node* chain = Condition(condition);
    if (chain != nullptr && chain->connective == QpConnective::kNone) chain->connective = QpConnective::kAnd;
    return attempt.Done(chain);
}

qp_operand* SQLQPConversion::createQPexpr(const SQLRSSCValueExpr& expression) {
    Attempt attempt(*this);
    return attempt.Done(Expression(expression));
}

qps_select* SQLQPConversion::createQPsubquery(SQLRowSource& source) {
    Attempt attempt(*this);
    return attempt.Done(Subquery(source));
}

qp_operand* SQLQPConversion::sql_list_to_qptree(const pSQLRSSCValueExprList& list) {
    Attempt attempt(*this);
    return attempt.Done(List(list));
}

qp_operand* SQLQPConversion::Unconverted(const SQLRSSCValueExpr&) {
    return nullptr;
}

qp_operand* SQLQPConversion::OuterReference(int32_t nesting, const SQLRSSCColumnRef& column) {
    const ColumnDescriptor& descriptor = column.GetColumnDescriptor();
    if (is_too_long_to_bind(descriptor.type, descriptor.length)) return nullptr;
    // The value comes only at execution: the variable is of the type of the column that it reads from the start.
    ValueDescription type;
    switch (descriptor.type) {
        case QUARL_INTEGER: type = {nullptr, ValueType::kLong, 4}; break;
        case QUARL_REAL: type = {nullptr, ValueType::kDouble, 8}; break;
        case QUARL_DATE: type = {nullptr, ValueType::kDate, 4}; break;
        case QUARL_TIMESTAMP: type = {nullptr, ValueType::kTime, 4}; break;
        case QUARL_STRING:
            type = {nullptr, descriptor.multibyte ? ValueType::kTstring : ValueType::kString,
                    std::max(descriptor.length, 1)};
            break;
        case QUARL_RAW: type = {nullptr, ValueType::kRaw, std::max(descriptor.length, 1)}; break;
        default: return nullptr;
    }
    qps_holder& holder = *arena.make<qps_holder>();
    if (type.free_type != ValueType::kLong && type.free_type != ValueType::kDouble &&
        type.free_type != ValueType::kDate && type.free_type != ValueType::kTime)
        holder.reserve(static_cast<size_t>(type.free_size));
    qps_bind_var& variable = holder.variable(arena, nullptr);
    static_cast<ValueDescription&>(variable) = type;
    parameters.AddOuterRefBind(nesting, column.GetColumnId(), variable);
    return qp_new_operand(arena, kBindVar, variable);
}

// Search conditions.

qp_node* SQLQPConversion::Leaf(QpCode op, qp_operand* first, qp_operand* second, bool decisive) {
    meet(arena, first, second);
    const OperatorSupport support = dbs_layer().supports_operator(to_int(op), first, second);
    if (decisive && support != OperatorSupport::kInDatabase) return nullptr;
    qp_node* leaf = qp_new_leaf(arena, {first, second, op});
    leaf->connective = QpConnective::kNone;
    return leaf;
}

qp_node* SQLQPConversion::Condition(const SQLRSSCSearchCond& condition) {
    qp_node* chain = OwnForm(condition);
    // While the calls or the cursors' texts are traced the engine keeps the condition, so that the trace shows each
    // row that the database gives and the filter rejects, and the text that it would have sent.
    if (chain == nullptr && !SQLLogger::Instance().Traces(kSQLTraceCalls | kSQLTraceJoinRefusals) &&
        sql_is_fixed(const_cast<SQLRSSCSearchCond&>(condition)))
        chain = Decided(condition);
    return chain;
}

qp_node* SQLQPConversion::OwnForm(const SQLRSSCSearchCond& condition) {
    if (const auto* both = as<SQLRSSCAnd>(condition)) return Connect(both->Operands(), QpConnective::kAnd);
    if (const auto* either = as<SQLRSSCOr>(condition)) return Connect(either->Operands(), QpConnective::kOr);
    if (const auto* inverse = as<SQLRSSCNot>(condition)) {
        ++negations;
        qp_node* chain = Condition(inverse->Operand());
        --negations;
        if (chain != nullptr) qp_negate_chain(chain);
        return chain;
    }
    if (const auto* comparison = as<SQLRSSCComparison>(condition)) return Comparison(*comparison);
    if (const auto* range = as<SQLRSSCBetween>(condition)) {
        qp_operand* tested = List(range->Operands());
        qp_operand* lower = tested ? List(range->Lower()) : nullptr;
        qp_operand* upper = lower ? List(range->Upper()) : nullptr;
        if (upper == nullptr) return nullptr;
        return Leaf(kBetween, tested, qp_new_subexpr(arena, kRange, {lower, upper, nullptr, nullptr}, QpType::kNone));
    }
    if (const auto* set = as<SQLRSSCInSet>(condition)) return InSet(*set);
    if (const auto* like = as<SQLRSSCLike>(condition)) return Like(*like);
    if (const auto* test = as<SQLRSSCIsNull>(condition)) return IsNull(*test);
    if (const auto* in = as<SQLRSSCInSubquery>(condition)) return WithSubquery(kIn, &in->Value(), in->Subquery());
    if (const auto* exists = as<SQLRSSCExists>(condition)) return WithSubquery(kExists, nullptr, exists->Subquery());
    return nullptr;
}

/// The members joined by `connective`: a lone leaf joins it, a chain of the same connective is spliced in, a chain of
/// the other is nested.
qp_node* SQLQPConversion::Connect(const pSQLRSSCSearchCondList& operands, QpConnective connective) {
    qp_node* first = nullptr;
    qp_node* last = nullptr;
    for (const auto& operand : operands) {
        qp_node* member = Condition(*operand);
        if (member == nullptr) return nullptr;
        if (member->connective == QpConnective::kNone) {
            member->connective = connective;
        } else if (member->connective == QpConnective::kUnion) {
            sql_internal_error(__FILE__, __LINE__, "Unexpected list type %d", static_cast<int>(member->connective));
        } else if (member->connective != connective) {
            member = qp_wrap_node(arena, member, connective);
        }
        append(first, last, member);
    }
    return first;
}

qp_node* SQLQPConversion::Comparison(const SQLRSSCComparison& comparison) {
    const int kind = comparison.Operator();
    if (kind < 0 || kind >= static_cast<int>(std::size(kComparisonCodes))) {
        throw SQLExUnknownNetWorkToken("Unexpected operater " + std::to_string(kind));
    }
    if (comparison.Left().size() != comparison.Right().size() || comparison.Left().empty()) {
        throw SQLExUnknownNetWorkToken("Comparison of rows of different degrees");
    }
    qp_operand* left = List(comparison.Left());
    qp_operand* right = left ? List(comparison.Right()) : nullptr;
    return right ? Leaf(kComparisonCodes[kind], left, right) : nullptr;
}

/// IN over values: one test of the tested value against the fixed set of the members' variables, each bound apart.
qp_node* SQLQPConversion::InSet(const SQLRSSCInSet& set) {
    if (set.Set().empty()) return nullptr;
    qp_operand* tested = Expression(set.Tested());
    if (tested == nullptr) return nullptr;
    std::vector<qp_operand*> members;
    members.reserve(set.Set().size());
    for (const auto& member : set.Set()) {
        qp_operand* value = Expression(*member);
        if (value != nullptr && value->type != kBindVar) value = Unconverted(*member);
        if (value == nullptr || value->type != kBindVar) return nullptr;
        meet(arena, tested, value);
        members.push_back(value);
    }
    qp_operand* fixed = qp_new_combined(arena, kFixSet, std::move(members));
    if (dbs_layer().supports_operator(to_int(kIn), tested, fixed) != OperatorSupport::kInDatabase) return nullptr;
    qp_node* leaf = qp_new_leaf(arena, {tested, fixed, kIn});
    leaf->connective = QpConnective::kNone;
    return leaf;
}

qp_node* SQLQPConversion::Like(const SQLRSSCLike& like) {
    qp_operand* tested = Expression(like.Tested());
    qp_operand* pattern = tested ? Expression(like.Pattern()) : nullptr;
    if (pattern == nullptr) return nullptr;
    if (!like.IsAnsi()) {
        if (as<SQLRSSCStringConst>(like.Pattern())) {
            qp_mark_posix_pattern(*pattern, static_cast<const SQLRSSCConstant&>(like.Pattern()).GetValue().GetBytes(),
                                  PatternAnchors::kAround);
        }
        return Leaf(kLike, tested, pattern);
    }
    if (like.Escape() == nullptr) return Leaf(kAlike, tested, pattern);
    if (!sql_like_escapes_read_alike(like)) return nullptr;
    qp_operand* escape = Expression(*like.Escape());
    if (escape == nullptr) return nullptr;
    return Leaf(kAlike, tested, qp_new_subexpr(arena, kAlike, {pattern, escape, nullptr, nullptr}, QpType::kString));
}

/// The expression is NULL when one of the parts that can make it NULL is; one that none can make NULL never is, and
/// stands as 0 = 1, which goes to the database whatever its layer answers of the equality.
qp_node* SQLQPConversion::IsNull(const SQLRSSCIsNull& test) {
    SQLGetNullGeneratorsVisitor visitor;
    const_cast<SQLRSSCValueExpr&>(test.Operand()).Accept(visitor);
    if (visitor.GetGenerators().empty()) {
        qp_operand* zero = qs_bind_operand(arena, *arena.make<qps_holder>());
        zero->as<qps_bind_var>().holder->assign(qp_value::of(0));
        qp_operand* one = qs_bind_operand(arena, *arena.make<qps_holder>());
        one->as<qps_bind_var>().holder->assign(qp_value::of(1));
        return Leaf(kEqual, zero, one, false);
    }
    qp_node* chain = nullptr;
    for (const SQLRSSCValueExpr* generator : visitor.GetGenerators()) {
        qp_operand* operand = Expression(*generator);
        qp_node* leaf = operand ? Leaf(kQpIsNull, operand, nullptr) : nullptr;
        if (leaf == nullptr) return nullptr;
        leaf->connective = QpConnective::kOr;
        leaf->next = chain;
        chain = leaf;
    }
    return chain;
}

// A query takes a row only where its condition is TRUE, and AND, OR and NOT keep their answer when an UNKNOWN part
// becomes FALSE under an even number of NOTs, or TRUE under an odd one, whenever that answer is TRUE or FALSE.
qp_node* SQLQPConversion::Decided(const SQLRSSCSearchCond& condition) {
    SQLTruthValue truth = kTruthUnknown;
    try {
        SQLSearchCondPtr copy = condition.Clone(nullptr);
        SQLPrepareContext context(0, 0);
        copy->GetValueStore(context);
        truth = copy->Evaluate();
    } catch (const SQLException&) {
        return nullptr;  // the engine keeps it, and raises the failure where the rows are read
    }
    if (truth == kTruthUnknown) return Always(negations % 2 != 0);
    return Always(truth == kTruthTrue);
}

/// 0 = 1, or 1 = 1: the form of IS NULL over what is never NULL, and its negation.
qp_node* SQLQPConversion::Always(bool holds) {
    qp_operand* left = qs_bind_operand(arena, *arena.make<qps_holder>());
    left->as<qps_bind_var>().holder->assign(qp_value::of(holds ? 1 : 0));
    qp_operand* right = qs_bind_operand(arena, *arena.make<qps_holder>());
    right->as<qps_bind_var>().holder->assign(qp_value::of(1));
    return Leaf(kEqual, left, right, false);
}

/// EXISTS asks only whether rows come, so a projection on top of its subquery counts for nothing; IN compares with
/// the one column of its subquery.
qp_node* SQLQPConversion::WithSubquery(QpCode op, const SQLRSSCValueExpr* tested, SQLRowSource& subquery) {
    const int32_t top = columnIds.Top();
    qp_operand* value = tested ? Expression(*tested) : nullptr;
    qps_select* select = nullptr;
    if (tested == nullptr) {
        const bool projected = subquery.GetRSType() == kRSProject || subquery.GetRSType() == kRSProjectExtension;
        select = Subquery(projected ? static_cast<SQLRSProject&>(subquery).GetChild() : subquery);
        if (select != nullptr && !keep_one_item(*select, columnIds.Current(), true)) select = nullptr;
    } else if (value != nullptr) {
        select = Subquery(subquery);
        if (select != nullptr && !keep_one_item(*select, columnIds.Current(), false)) select = nullptr;
    }
    while (columnIds.Top() > top) columnIds.Pop();
    if (select == nullptr) return nullptr;
    return Leaf(op, value, qp_new_operand(arena, kServerSubquery, *select));
}

// Value expressions.

qp_operand* SQLQPConversion::List(const pSQLRSSCValueExprList& list) {
    std::vector<qp_operand*> parts;
    for (const auto& expression : list) {
        qp_operand* part = Expression(*expression);
        if (part == nullptr) return nullptr;
        parts.push_back(part);
    }
    return qp_new_combined(arena, kServerCombined, std::move(parts));
}

qp_operand* SQLQPConversion::Expression(const SQLRSSCValueExpr& expression) {
    qp_operand* converted = nullptr;
    if (as<SQLRSSCConstant>(expression)) {
        converted = Constant(expression);
    } else if (const auto* column = as<SQLRSSCColumnRef>(expression)) {
        converted = ColumnRef(*column);
    } else if (const auto* parameter = as<SQLRSSCParameterRef>(expression)) {
        converted = Parameter(*parameter);
    } else if (const auto* sum = as<SQLRSSCAdd>(expression)) {
        converted = Operation(kAdd, sum->GetLeft(), sum->GetRight());
    } else if (const auto* difference = as<SQLRSSCSubtract>(expression)) {
        converted = Operation(kSubtract, difference->GetLeft(), difference->GetRight());
    } else if (const auto* product = as<SQLRSSCMultiply>(expression)) {
        converted = Operation(kMultiply, product->GetLeft(), product->GetRight());
    } else if (const auto* quotient = as<SQLRSSCDivide>(expression)) {
        converted = Operation(kDivide, quotient->GetLeft(), quotient->GetRight());
    } else if (const auto* remainder = as<SQLRSSCModulo>(expression)) {
        converted = Operation(kRemainder, remainder->GetLeft(), remainder->GetRight());
    } else if (const auto* concatenation = as<SQLRSSCConcatenate>(expression)) {
        if (!counts_other_characters(*concatenation)) {
            converted = Operation(kConcatenate, concatenation->GetLeft(), concatenation->GetRight());
        }
    } else if (const auto* fold = as<SQLRSSCFold>(expression)) {
        // The query processor folds to lower case only.
        qp_operand* operand =
            fold->GetUpper() == 0 && fold->NumArguments() == 1 ? Expression(*fold->GetArgument(0)) : nullptr;
        if (operand != nullptr) converted = qp_new_combined(arena, kQpLower, {operand});
    } else if (const auto* substring = as<SQLRSSCSubstr>(expression)) {
        converted = Substring(*substring);
    } else if (const auto* trim = as<SQLRSSCTrim>(expression)) {
        converted = Trim(*trim);
    } else if (const auto* cast = as<SQLRSSCReinterpretCast>(expression)) {
        converted = Reinterpret(*cast);
    } else if (const auto* scalar = as<SQLRSSCScalarSubquery>(expression)) {
        converted = ScalarSubquery(scalar->Subquery());
    } else if (const auto* one_language = as<SQLRSSCMLOneLang>(expression)) {
        converted = OneLanguage(*one_language);
    }
    return converted != nullptr ? converted : Unconverted(expression);
}

qp_operand* SQLQPConversion::Constant(const SQLRSSCValueExpr& expression) {
    const SQLValueStore& value = static_cast<const SQLRSSCConstant&>(expression).GetValue();
    qps_holder& holder = *arena.make<qps_holder>();
    const int32_t limit = dbs_properties().max_string_length;
    if (as<SQLRSSCStringConst>(expression) || as<SQLRSSCRawConst>(expression)) {
        if (limit > 0 && value.GetLength() > limit) return nullptr;
        const bool blank = value.GetLength() == 0 && as<SQLRSSCStringConst>(expression);
        holder.assign(qp_value::of(blank ? std::string_view(" ") : value.GetBytes()));
    } else if (as<SQLRSSCIntegerConst>(expression)) {
        holder.assign(qp_value::of(value.GetInteger()));
    } else if (as<SQLRSSCRealConst>(expression)) {
        holder.assign(qp_value::of(qp_double{value.GetNumber()}));
    } else if (as<SQLRSSCDateConst>(expression)) {
        holder.assign(qp_value::of(value.GetDate()));
    } else if (as<SQLRSSCTimestampConst>(expression)) {
        // The query processor holds seconds in 32 bits.
        const int64_t seconds = value.GetTimestamp();
        if (seconds < INT32_MIN || seconds > INT32_MAX) return nullptr;
        holder.assign(qp_value::of(static_cast<int32_t>(seconds)));
    } else {
        return nullptr;
    }
    return qs_bind_operand(arena, holder);
}

qp_operand* SQLQPConversion::ColumnRef(const SQLRSSCColumnRef& column) {
    const int32_t level = columnIds.Top() + column.GetNestingLevel();
    if (level < 0) return OuterReference(level, column);
    if (column.GetNestingLevel() > 0) {
        throw SQLExUnknownNetWorkToken("Column reference to level " + std::to_string(column.GetNestingLevel()));
    }
    const std::span<const SQLQdbColumnId> entries = columnIds.Current(column.GetNestingLevel());
    const int32_t index = column.GetColumnId();
    if (index < 0 || index >= static_cast<int32_t>(entries.size())) {
        throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside its row source");
    }
    const SQLQdbColumnId& entry = entries[static_cast<size_t>(index)];
    if (entry.flags == kColumnIdCountStar) {
        // COUNT(*) of the grouping: of no table and no column.
        auto& count = *arena.make<qps_column>();
        count.function = QpFunction::kCount;
        return qp_new_operand(arena, kServerHaving, count);
    }
    if ((entry.flags & kColumnIdConstant) != 0 && (entry.flags & kColumnIdAggregate) == 0) return nullptr;
    if ((entry.flags & kColumnIdTimeStamp) != 0 || (entry.flags & kColumnIdPartKinds) != 0) return nullptr;
    if (entry.table == nullptr) return nullptr;
    if ((entry.flags & kColumnIdAggregate) != 0) {
        const uint32_t kind = entry.flags & kColumnIdAggregateKinds;
        QpFunction function = QpFunction::kCount;
        if (entry.column != nullptr && kind != kColumnIdCount) {
            for (size_t i = 0; i < std::size(kAggregateFlags); ++i) {
                if (kAggregateFlags[i] == kind) {
                    function = aggregate_function(static_cast<SQLRSGroupSpec::SetFunction>(i), *entry.column);
                }
            }
        }
        return qp_new_operand(arena, kServerHaving, qs_table_use_column(arena, *entry.table, entry.column, function));
    }
    if (entry.column == nullptr || !is_plain_column(*entry.column)) return nullptr;
    return qs_column_operand(arena, qs_table_use_column(arena, *entry.table, entry.column));
}

/// The text of one data language of a multi-language column of the converted tree: the base table's column for the
/// first language, the shadow table's, which the SQL text joins for that language, for the others.
qp_operand* SQLQPConversion::OneLanguage(const SQLRSSCMLOneLang& function) {
    if (function.NumArguments() != 1) return nullptr;
    const auto* column = as<SQLRSSCColumnRef>(*function.GetArgument(0));
    if (column == nullptr || column->GetNestingLevel() > 0) return nullptr;
    // A column of a query around the converted tree reaches it as a value of all languages.
    if (columnIds.Top() + column->GetNestingLevel() < 0) return nullptr;
    const std::span<const SQLQdbColumnId> entries = columnIds.Current(column->GetNestingLevel());
    const int32_t index = column->GetColumnId();
    if (index < 0 || index >= static_cast<int32_t>(entries.size())) {
        throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside its row source");
    }
    const SQLQdbColumnId& entry = entries[static_cast<size_t>(index)];
    if (entry.table == nullptr || entry.column == nullptr ||
        (entry.flags & (kColumnIdConstant | kColumnIdAggregate | kColumnIdTimeStamp | kColumnIdPartKinds)) != 0) {
        return nullptr;
    }
    const dbs_column& translated = *entry.column;
    const int32_t language = function.GetLanguage();
    if (!translated.has(kColMlf) || translated.has(kColSplit | kColCompressed) ||
        dbs_col_parts(translated).size() != 1 || language < 0 || language >= translated.depth || language >= 64) {
        return nullptr;
    }
    const dbs_column& part = dbs_col_parts(translated).front();
    if (language > 0 && part.mlf_shadow == nullptr) return nullptr;
    // The SQL text joins a further language's shadow rows only to a table that a converted SELECT reads; a DELETE
    // or UPDATE names its own table alone.
    const std::vector<qps_table*>& selected = parameters.GetTables();
    if (language > 0 && std::ranges::find(selected, entry.table) == selected.end()) return nullptr;
    const dbs_column& stored = sql_qdb_in_language(part, language);
    if (language > 0) entry.table->languages |= uint64_t{1} << language;
    return qs_column_operand(arena, qs_table_use_column(arena, *entry.table, &stored, QpFunction::kNone, language));
}

qp_operand* SQLQPConversion::Parameter(const SQLRSSCParameterRef& reference) {
    SQLParameter* parameter = reference.GetParameter();
    if (parameter == nullptr || is_too_long_to_bind(parameter->GetType(), parameter->GetStrLength())) return nullptr;
    qps_bind_var& variable = arena.make<qps_holder>()->variable(arena, nullptr);
    parameters.AddParamBind(*parameter, variable);
    return qp_new_operand(arena, kBindVar, variable);
}

qp_operand* SQLQPConversion::Operation(QpCode op, const SQLRSSCValueExpr& left, const SQLRSSCValueExpr& right) {
    qp_operand* first = Expression(left);
    qp_operand* second = first ? Expression(right) : nullptr;
    if (second == nullptr) return nullptr;
    meet(arena, first, second);
    return qp_new_subexpr(arena, op, {first, second, nullptr, nullptr}, QpType::kNone);
}

qp_operand* SQLQPConversion::ScalarSubquery(SQLRowSource& subquery) {
    const int32_t top = columnIds.Top();
    qps_select* select = Subquery(subquery);
    if (select != nullptr && !keep_one_item(*select, columnIds.Current(), false)) select = nullptr;
    while (columnIds.Top() > top) columnIds.Pop();
    if (select == nullptr) return nullptr;
    return qp_new_operand(arena, kServerSubquery, *select);
}

/// Bounds that do not depend on the row are worked out by the engine, clipped to the text as the engine clips them;
/// bounds that do go to the database as they are.
qp_operand* SQLQPConversion::Substring(const SQLRSSCSubstr& substring) {
    const auto is_variable = [](const SQLRSSCValueExpr& bound) {
        SQLIsVariableVisitor visitor;
        const_cast<SQLRSSCValueExpr&>(bound).Accept(visitor);
        return visitor.GetResult() != 0;
    };
    const SQLRSSCValueExpr* length = substring.GetLength();
    const bool fixed = !is_variable(substring.GetStart()) && (length == nullptr || !is_variable(*length));
    const SQLRSSCValueExpr& text = substring.GetExpression();
    if (fixed) {
        const bool plain = as<SQLRSSCParameterRef>(text) || as<SQLRSSCColumnRef>(text) ||
                           as<SQLRSSCStringConst>(text) || as<SQLRSSCRawConst>(text) || as<SQLRSSCIndexing>(text);
        if (!plain) return nullptr;
        qp_operand* string = Expression(text);
        if (string == nullptr) return nullptr;
        // A length too, also where the expression has none: a start beyond the text takes nothing, as in the engine.
        qps_bind_var& start = arena.make<qps_holder>()->variable(arena, nullptr);
        qps_bind_var& count = arena.make<qps_holder>()->variable(arena, nullptr);
        start.holder->assign(qp_value::of(1));
        count.holder->assign(qp_value::of(0));
        parameters.AddSubstrBind(substring.GetExpressionRef(), substring.GetStartRef(), substring.GetLengthRef(), start,
                                 &count);
        return qp_new_subexpr(
            arena, kIndexing,
            {string, qp_new_operand(arena, kBindVar, start), nullptr, qp_new_operand(arena, kBindVar, count)},
            QpType::kNone);
    }
    qp_operand* string = Expression(text);
    qp_operand* start = string ? Expression(substring.GetStart()) : nullptr;
    if (start == nullptr) return nullptr;
    qp_operand* count = nullptr;
    if (length != nullptr && (count = Expression(*length)) == nullptr) return nullptr;
    // The length is the fourth operand: the third is an indexing's second index.
    return qp_new_subexpr(arena, kIndexing, {string, start, nullptr, count}, QpType::kNone);
}

qp_operand* SQLQPConversion::Trim(const SQLRSSCTrim& trim) {
    const int32_t side = trim.GetSpec();
    if (side < static_cast<int32_t>(TrimSide::kLeading) || side > static_cast<int32_t>(TrimSide::kBoth)) {
        throw SQLExUnknownNetWorkToken("Unexpected trim specification " + std::to_string(side));
    }
    qp_operand* source = Expression(trim.GetSource());
    if (source == nullptr) return nullptr;
    std::vector<qp_operand*> parts{source};
    if (trim.GetCharacter() != nullptr) {
        qp_operand* character = Expression(*trim.GetCharacter());
        if (character == nullptr) return nullptr;
        parts.push_back(character);
    }
    qp_operand* operand = qp_new_combined(arena, kQpTrim, std::move(parts));
    operand->value = qp_value::of(side);
    return operand;
}

/// A number read as a day, a moment or an interval: the variable keeps its value, which the database takes in the
/// type of what it meets.
qp_operand* SQLQPConversion::Reinterpret(const SQLRSSCReinterpretCast& cast) {
    switch (cast.GetCastType()) {
        case QUARL_DATE:
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS: break;
        default: throw SQLExUnknownNetWorkToken("Unexpected type " + std::to_string(cast.GetCastType()));
    }
    qp_operand* operand = Expression(cast.GetOperand());
    if (operand == nullptr || operand->type != kBindVar) return nullptr;
    const qp_value& value = operand->as<qps_bind_var>().holder->value();
    return value.kind == kLong || value.kind == kDouble ? operand : nullptr;
}

// Row sources.

qps_select* SQLQPConversion::Subquery(SQLRowSource& source) {
    // The subquery's own conditions stand under none of the NOTs around it.
    const int32_t around = std::exchange(negations, 0);
    qps_select* select = SubqueryOf(source);
    negations = around;
    return select;
}

qps_select* SQLQPConversion::SubqueryOf(SQLRowSource& source) {
    switch (source.GetRSType()) {
        case kRSQDBFetch: return Fetch(static_cast<SQLRSQDBFetch&>(source));
        case kRSFilter: return Filter(static_cast<SQLRSFilter&>(source));
        case kRSProject:
        case kRSProjectExtension: return Project(static_cast<SQLRSProject&>(source));
        case kRSGroup: return Group(static_cast<SQLRSGroup&>(source));
        case kRSHints: return Hints(static_cast<SQLRSHints&>(source));
        case kRSJoin: return Join(static_cast<SQLRSJoin&>(source));
        case kRSConstLeftOuterJoin: return ConstLeftOuterJoin(static_cast<SQLRSConstLeftOuterJoin&>(source));
        // Its right side runs under a cloner, which reads each left row's companies: the engine keeps it.
        case kRSCompnrJoin: return nullptr;
        case kRSSort: throw SQLExUnknownNetWorkToken("Unexpected; subqueries can't contain an order by clause");
        case kRSPrepare: throw SQLExUnknownNetWorkToken("Unexpected; subqueries can't contain an \"as prepared set\"");
        case kRSNetFetch: sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSNetFetch::createQPsubquery");
        case kRSCloner: sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSCloner::createQPsubquery");
        case kRSClearUnref:
            sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSClearUnref::createQPsubquery");
        case kRSCompnrTable:
            sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSCompnrTable::createQPsubquery");
        default: return nullptr;
    }
}

/// A SELECT of all result columns of the fetch's first table, which becomes a table of the query around it.
qps_select* SQLQPConversion::Fetch(SQLRSQDBFetch& fetch) {
    const qps_dbexpr& query = fetch.GetQuery();
    if (query.tables.size() != 1 || !query.unions.empty()) return nullptr;
    const qps_table& own = *query.tables.front();
    qps_table& table = *arena.make<qps_table>();
    table.name = own.name;
    table.dd = own.dd;
    // Every data language, whatever the fetch's own parent reads of them.
    table.languages = sql_all_data_languages();
    parameters.AddTable(table);

    SQLQdbColumnIdTable::Level level;
    auto& select = *arena.make<qps_select>();
    select.tables.push_back(&table);
    for (const SQLQdbColumnId& entry : fetch.GetColumnIds().Current()) {
        // The pseudo column stays the timestamp that no condition of the database reads.
        const uint32_t flags = entry.flags == kColumnIdTimeStamp ? kColumnIdTimeStamp : kColumnIdColumn;
        level.push_back({&table, entry.column, flags, 0});
        select.items.push_back({&table, entry.column});
    }
    columnIds.Push(std::move(level));
    if (query.hints) {
        select.hints = *query.hints;
        for (auto& hint : select.hints->index_hints) hint.table = &table;
    }
    return &select;
}

qps_select* SQLQPConversion::Filter(SQLRSFilter& filter) {
    qps_select* select = Subquery(filter.GetChild());
    if (select == nullptr || closed.contains(select)) return nullptr;
    qp_node* chain = Condition(filter.GetCondition());
    if (chain == nullptr) return nullptr;
    if (chain->connective == QpConnective::kOr) chain = qp_wrap_node(arena, chain, QpConnective::kAnd);
    chain->connective = QpConnective::kAnd;
    qp_last_node(*chain).next = select->where;
    select->where = chain;
    return select;
}

/// A projection of columns and integer constants picks and orders the select's items, and the rows stay what they
/// were, so that a filter above it can still be taken: a searched DELETE or UPDATE runs whole in the database, and the
/// optimiser leaves a subquery's filter above its projection. DISTINCT and other values stay in the engine.
qps_select* SQLQPConversion::Project(SQLRSProject& project) {
    if (project.IsDistinct() != 0) return nullptr;
    qps_select* select = Subquery(project.GetChild());
    if (select == nullptr) return nullptr;
    const SQLRSSCValueExprRefPtrList& projection = project.GetProjection();
    const std::span<const SQLQdbColumnId> entries = columnIds.Current();
    if (entries.size() != select->items.size()) return nullptr;
    SQLQdbColumnIdTable::Level level;
    std::vector<qps_select_item> items;
    for (const auto& projected : projection) {
        if (const auto* constant = as<SQLRSSCIntegerConst>(*projected)) {
            qps_select_item item;
            item.constant = constant->GetValue().GetInteger();
            items.push_back(item);
            level.push_back({nullptr, nullptr, kColumnIdConstant, *item.constant});
            continue;
        }
        if (const auto* indexing = as<SQLRSSCIndexing>(*projected)) {
            const std::optional<SQLQdbColumnId> element = Element(*indexing);
            if (!element) return nullptr;
            const dbs_column& part = dbs_col_parts(*element->column)[static_cast<size_t>(element->extra - 1)];
            items.push_back({element->table, &part});
            level.push_back(*element);
            continue;
        }
        const auto* column = as<SQLRSSCColumnRef>(*projected);
        if (column == nullptr || column->GetNestingLevel() > 0) return nullptr;
        const int32_t nesting = column->GetNestingLevel();
        // A column of a query around it that the converted tree holds is the database's correlated column.
        if (columnIds.Top() + nesting < 0) return nullptr;
        const std::span<const SQLQdbColumnId> source = columnIds.Current(nesting);
        const int32_t index = column->GetColumnId();
        if (index < 0 || index >= static_cast<int32_t>(source.size())) {
            throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside its row source");
        }
        const SQLQdbColumnId& entry = source[static_cast<size_t>(index)];
        level.push_back(entry);
        if (nesting == 0) {
            items.push_back(select->items[static_cast<size_t>(index)]);
        } else if (entry.table != nullptr && (entry.flags & kColumnIdAggregate) == 0) {
            items.push_back({entry.table, entry.column});
        } else {
            return nullptr;
        }
    }
    if (items.empty()) return nullptr;
    select->items = std::move(items);
    columnIds.Replace(std::move(level));
    return select;
}

/// Element k of an array column of the current level, its index an integer constant from 1 to the array's depth: the
/// array's entry marked as its element. Every element must be a database column of its own.
std::optional<SQLQdbColumnId> SQLQPConversion::Element(const SQLRSSCIndexing& indexing) const {
    const auto* array = as<SQLRSSCColumnRef>(indexing.GetLeft());
    const auto* index = as<SQLRSSCIntegerConst>(indexing.GetRight());
    if (array == nullptr || array->GetNestingLevel() != 0 || index == nullptr || index->GetValue().IsNullValue()) {
        return std::nullopt;
    }
    const std::span<const SQLQdbColumnId> entries = columnIds.Current();
    const int32_t position = array->GetColumnId();
    if (position < 0 || position >= static_cast<int32_t>(entries.size())) {
        throw SQLExUnknownNetWorkToken("Column " + std::to_string(position) + " outside its row source");
    }
    const SQLQdbColumnId& entry = entries[static_cast<size_t>(position)];
    if (entry.flags != kColumnIdColumn || entry.table == nullptr || entry.column == nullptr) return std::nullopt;
    const dbs_column& column = *entry.column;
    const int32_t element = index->GetValue().GetInteger();
    const int32_t depth = dbs_col_depth(column);
    if (!column.has(kColArray) || column.has(kColCompressed | kColSplit | kColMlf) || element < 1 || element > depth ||
        dbs_col_parts(column).size() != static_cast<size_t>(depth)) {
        return std::nullopt;
    }
    return SQLQdbColumnId{entry.table, entry.column, kColumnIdColumn | kColumnIdElement, element};
}

/// A single set function over the rows, without grouping columns.
qps_select* SQLQPConversion::Group(SQLRSGroup& group) {
    if (!group.GetGroupCols().empty() || group.GetGroupSpecs().size() != 1) return nullptr;
    const SQLRSGroupSpec& spec = group.GetGroupSpecs().front();
    const SQLRSSCColumnRef* column = nullptr;
    if (spec.kind == SQLRSGroupSpec::kSetFunction) {
        column = spec.expression ? as<SQLRSSCColumnRef>(*spec.expression) : nullptr;
        if (column == nullptr || column->GetNestingLevel() != 0) return nullptr;
        // The query processor counts rows, not values.
        if (spec.setFunction == SQLRSGroupSpec::kCount) return nullptr;
    } else if (spec.kind != SQLRSGroupSpec::kCountStar) {
        return nullptr;
    }
    qps_select* select = Subquery(group.GetChild());
    if (select == nullptr || closed.contains(select)) return nullptr;
    if (column == nullptr) {
        qps_select_item item;
        item.function = QpFunction::kCount;
        select->items = {item};
        columnIds.Replace({{nullptr, nullptr, kColumnIdCountStar, 0}});
        closed.insert(select);
        return select;
    }
    const std::span<const SQLQdbColumnId> entries = columnIds.Current();
    const int32_t index = column->GetColumnId();
    if (index < 0 || index >= static_cast<int32_t>(entries.size()) || entries.size() != select->items.size()) {
        throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside its row source");
    }
    SQLQdbColumnId entry = entries[static_cast<size_t>(index)];
    if (entry.column == nullptr || entry.table == nullptr || !is_plain_column(*entry.column) ||
        (entry.flags & (kColumnIdTimeStamp | kColumnIdPartKinds | kColumnIdAggregate)) != 0) {
        return nullptr;
    }
    qps_select_item item = select->items[static_cast<size_t>(index)];
    item.function = aggregate_function(static_cast<SQLRSGroupSpec::SetFunction>(spec.setFunction), *entry.column);
    select->items = {item};
    entry.flags = kAggregateFlags[spec.setFunction] | kColumnIdAggregate | kColumnIdColumn;
    columnIds.Replace({entry});
    closed.insert(select);
    return select;
}

/// An inner or outer join whose condition, if any, is a pure equi-join of its inputs: one SELECT over the tables of
/// both. An outer join needs its condition, and a null-supplying input of one table without conditions of its own:
/// the database filters the preserved input's rows, and supplies NULLs where the other input has no match.
qps_select* SQLQPConversion::Join(SQLRSJoin& join) {
    const int32_t type = join.GetJoinType();
    if (type != kJoinInner && type != kJoinLeftOuter && type != kJoinRightOuter) return nullptr;
    const SQLRSSCSearchCond* condition = join.Condition();
    if (type != kJoinInner && condition == nullptr) return nullptr;
    qps_select* left = Subquery(join.Left());
    if (left == nullptr || closed.contains(left)) return nullptr;
    const auto left_columns = static_cast<int>(columnIds.Current().size());
    if (condition != nullptr && condition->IsEquiJoin(left_columns) == 0) return nullptr;
    // Parameters in the right input may be the join's own, which it fills from each left row before it reads the
    // right one; the database would never see those values.
    SQLGetParametersVisitor parameters_of_right;
    join.Right().Accept(parameters_of_right);
    if (!parameters_of_right.GetParameters().empty()) return nullptr;
    qps_select* right = Subquery(join.Right());
    if (right == nullptr || closed.contains(right)) return nullptr;
    const qps_select& null_supplying = type == kJoinLeftOuter ? *right : *left;
    if (type != kJoinInner && (null_supplying.tables.size() != 1 || null_supplying.where != nullptr)) return nullptr;
    qps_table* optional = type == kJoinInner ? nullptr : null_supplying.tables.front();
    SQLQdbColumnIdTable::Level right_level = columnIds.Pop();
    SQLQdbColumnIdTable::Level level = columnIds.Pop();
    level.insert(level.end(), right_level.begin(), right_level.end());
    columnIds.Push(std::move(level));
    left->items.insert(left->items.end(), right->items.begin(), right->items.end());
    left->tables.insert(left->tables.end(), right->tables.begin(), right->tables.end());
    if (right->where != nullptr) {
        if (left->where == nullptr) {
            left->where = right->where;
        } else {
            qp_last_node(*left->where).next = right->where;
        }
    }
    if (right->hints && left->hints) {
        auto& hints = left->hints->index_hints;
        hints.insert(hints.end(), right->hints->index_hints.begin(), right->hints->index_hints.end());
    }
    if (condition == nullptr) return left;
    qp_node* chain = Condition(*condition);
    if (chain == nullptr) return nullptr;
    if (optional != nullptr && !make_references(chain, *optional)) return nullptr;
    if (chain->connective == QpConnective::kOr) chain = qp_wrap_node(arena, chain, QpConnective::kAnd);
    chain->connective = QpConnective::kAnd;
    qp_last_node(*chain).next = left->where;
    left->where = chain;
    return left;
}

/// The join of one row with the child's rows that meet the condition, or with one row of NULLs: the child's one
/// table is the optional end of references to the values, and the database supplies the NULL row.
qps_select* SQLQPConversion::ConstLeftOuterJoin(SQLRSConstLeftOuterJoin& join) {
    const SQLRSSCSearchCond* condition = join.GetJoinCondition();
    if (condition == nullptr) return nullptr;
    qps_select* select = Subquery(join.GetChild());
    if (select == nullptr || closed.contains(select)) return nullptr;
    // A condition of the child's own would take the NULL row away again.
    if (select->tables.size() != 1 || select->where != nullptr) return nullptr;
    qp_node* chain = Condition(*condition);
    if (chain == nullptr || !make_references(chain, *select->tables.front())) return nullptr;
    // Joined by AND to what a filter or join above puts in front of it.
    if (chain->connective == QpConnective::kOr) chain = qp_wrap_node(arena, chain, QpConnective::kAnd);
    chain->connective = QpConnective::kAnd;
    select->where = chain;
    return select;
}

qps_select* SQLQPConversion::Hints(SQLRSHints& node) {
    qps_select* select = Subquery(node.GetChild());
    if (select == nullptr) return nullptr;
    const SQLHints& hints = node.GetHints();
    qps_hints& target = select->hints ? *select->hints : select->hints.emplace();
    int32_t value = 0;
    if (hints.GetArrayFetching(value)) target.array_fetching = value == 1;
    if (hints.GetArrayFetchingSize(value)) target.array_size = static_cast<uint32_t>(value);
    if (hints.IsOrdered()) target.ordered = true;
    if (const char* text = nullptr; hints.GetString(text)) target.text = text;
    if (hints.GetRowMode(value)) target.row_mode = value != 0 ? HintRowMode::kFirstRows : HintRowMode::kAllRows;
    if (hints.IsNoHints()) target.no_hints = true;
    return select;
}

}  // namespace tarv::driver
