#include "driver/oracle/dialect.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/operator_support.h"
#include "driver/oracle/ddl_text.h"
#include "driver/oracle/hints.h"
#include "driver/oracle/records.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/values.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using enum OperatorSupport;

constexpr size_t kSubstringText = 0, kSubstringPosition = 1, kSubstringLength = 3;

const char* national_prefix() {
    return TSSis_utft() ? "N" : "";
}

/// An operand that a generator cannot write; -1.
int operand_failed(const char* which, const char* operator_name) {
    dbs_mesg_printf("\nError in sub_expr operand%s: operator '%s'.", which, operator_name);
    return -1;
}

int missing_offset(const qp_subexpr& subexpr) {
    dbs_begin_internal_error(Condition::kIllegal, {int64_t{to_int(subexpr.op)}});
    dbs_mesg_printf("Substring offset not set in operand.");
    return dbs_mesg_flush();
}

/// How an operand is checked: inside arithmetic, asked to be cast to a fixed-length text, inside a subquery's select
/// list.
struct Demands {
    bool in_arithmetic = false;
    bool cast = false;
    bool in_subquery = false;
};

/// How the sides of a comparison are marked when one of them cannot be compared as text as it is: both, none (the
/// pattern matches), or the column elements of the list on the right (IN and NOT IN over a list).
enum class PairMarking { kBothSides, kNone, kListColumns };

OperatorSupport check_operand(qp_operand* operand, Demands demands);

/// A text column that is asked to be cast is marked so; a Tstring under a subquery in the classic text mode cannot be.
OperatorSupport mark_cast(qps_select_item& use, const Demands& demands) {
    if (!demands.cast || !is_text(use.column->type)) return kInDatabase;
    if (use.column->type == ValueType::kTstring && demands.in_subquery && !TSSis_utft()) return kAfterFetch;
    use.in_text_expression = true;
    return kInDatabase;
}

OperatorSupport check_column(qp_operand& operand, const Demands& demands) {
    qps_column& use = operand.as<qps_column>();
    if (use.function == QpFunction::kCount || !use.column) return kInDatabase;
    const dbs_column& column = *use.column;
    if (column.has(kColArray | kColSplit | kColCompressed)) {
        dbs_log_trace("\nNon-supported flag 0%o column %s.", column.flags, column.name.c_str());
        return kAfterFetch;
    }
    if (demands.in_arithmetic && (column.type == ValueType::kDate || column.type == ValueType::kTime)) {
        dbs_log_trace("\nDatatype DATE column '%s', type %d used in sub expression.", column.name.c_str(),
                      static_cast<int>(column.type));
        return kAfterFetch;
    }
    return mark_cast(use, demands);
}

/// A column of a subquery's select list or of its grouping: one of an array, split or compressed column stays with
/// the driver.
OperatorSupport check_listed_column(qps_select_item& item, const Demands& demands) {
    if (!item.column || item.function == QpFunction::kCount) return kInDatabase;
    if (item.column->has(kColArray | kColSplit | kColCompressed)) {
        dbs_log_trace("\nNon-supported flag 0%o column %s.", item.column->flags, item.column->name.c_str());
        return kAfterFetch;
    }
    return mark_cast(item, demands);
}

/// The conditions of a subquery's WHERE or HAVING: each operand of each leaf, as an expression.
OperatorSupport check_chain(const qp_node* chain) {
    for (; chain; chain = chain->next) {
        if (!chain->is_leaf()) {
            if (const OperatorSupport support = check_chain(chain->chain); support != kInDatabase) return support;
            continue;
        }
        qp_operand* const sides[] = {chain->oper->first, chain->oper->second};
        for (size_t side = 0; side < 2; ++side) {
            const qp_operand* other = sides[1 - side];
            const Demands demands{.in_arithmetic = other && other->type == QpCode::kSubexpr, .in_subquery = true};
            for (qp_operand* operand : qdb_operand_list(sides[side])) {
                if (const OperatorSupport support = check_operand(operand, demands); support != kInDatabase)
                    return support;
            }
        }
    }
    return kInDatabase;
}

/// A subquery: its select list, whose texts are cast in the variable-length mode, then the rest of it.
OperatorSupport check_subquery(qps_select& select) {
    const Demands demands{.cast = ora_variable_strings(), .in_subquery = true};
    for (qps_select_item& item : select.items) {
        if (const OperatorSupport support = check_listed_column(item, demands); support != kInDatabase) return support;
    }
    if (const OperatorSupport support = check_chain(select.where); support != kInDatabase) return support;
    for (qps_select_item& item : select.group_by) {
        if (const OperatorSupport support = check_listed_column(item, {.in_subquery = true}); support != kInDatabase)
            return support;
    }
    return check_chain(select.having);
}

/// A column, a value, or what stands for one of them.
bool is_simple(const qp_operand* operand) {
    if (!operand) return false;
    switch (operand->type) {
        case QpCode::kServerColumn:
        case QpCode::kServerHaving:
        case QpCode::kBindVar: return true;
        case QpCode::kIndexColumn: return !operand->parts.empty() && is_simple(operand->parts.front());
        default: return false;
    }
}

OperatorSupport check_subexpr(qp_subexpr& subexpr, const Demands& demands) {
    const auto& operands = subexpr.operands;
    const auto check_both = [&](const Demands& each) {
        for (qp_operand* operand : {operands[0], operands[1]}) {
            if (const OperatorSupport support = check_operand(operand, each); support != kInDatabase) return support;
        }
        return kInDatabase;
    };
    switch (subexpr.op) {
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kDivide:
        case QpCode::kRemainder:
        case QpCode::kAlike:
        case QpCode::kNotAlike: return check_both({.in_arithmetic = true});
        case QpCode::kConcatenate:
            return check_both({.in_arithmetic = true,
                               .cast = demands.cast || ora_variable_strings(),
                               .in_subquery = demands.in_subquery});
        case QpCode::kIndexing:
            if (!is_simple(operands[kSubstringText])) return kAfterFetch;
            if (!operands[kSubstringPosition]) return OperatorSupport{missing_offset(subexpr)};
            for (qp_operand* operand :
                 {operands[kSubstringText], operands[kSubstringPosition], operands[kSubstringLength]}) {
                if (const OperatorSupport support = check_operand(operand, {}); support != kInDatabase) return support;
            }
            return kInDatabase;
        case QpCode::kRange: return kInDatabase;
        default: dbs_internal_error(Condition::kIllegal, {qp_oper_name(subexpr.op)}); return kError;
    }
}

OperatorSupport check_operand(qp_operand* operand, Demands demands) {
    if (!operand) return kInDatabase;
    if (operand->type == kQpLower || operand->type == kQpTrim) {
        return check_operand(operand->parts.front(), {.in_arithmetic = demands.in_arithmetic});
    }
    switch (operand->type) {
        case QpCode::kSubexpr: return check_subexpr(*operand->subexpr, demands);
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return check_column(*operand, demands);
        case QpCode::kIndexColumn:
            if (operand->parts.empty()) {
                dbs_internal_error(Condition::kIllegal, {qp_oper_name(operand->type)});
                return kError;
            }
            return check_operand(operand->parts.front(), demands);
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined:
            dbs_internal_error(Condition::kUnexpected, {qp_oper_name(operand->type)});
            return kError;
        case QpCode::kServerSubquery: return check_subquery(operand->as<qps_select>());
        case QpCode::kBindVar:
        case QpCode::kFixSet:
        case QpCode::kServerCompnrTable: return kInDatabase;
        default: return kAfterFetch;
    }
}

bool is_text_column(const qp_operand& operand) {
    if (operand.type != QpCode::kServerColumn && operand.type != QpCode::kServerHaving) return false;
    const qps_column& use = operand.as<qps_column>();
    return use.function != QpFunction::kCount && use.column && is_text(use.column->type);
}

/// Variable-length columns hold no trailing blanks, where a fixed-length text keeps them: a side that holds such a
/// column, or a subquery's text, cannot be compared as it is.
bool cannot_compare_as_is(const qp_operand* operand) {
    if (!operand || !ora_variable_strings()) return false;
    switch (operand->type) {
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return is_text_column(*operand);
        case QpCode::kIndexColumn: return !operand->parts.empty() && cannot_compare_as_is(operand->parts.front());
        case QpCode::kServerSubquery: {
            const auto& items = operand->as<qps_select>().items;
            return std::ranges::any_of(items, [](const qps_select_item& item) {
                return item.function != QpFunction::kCount && item.column && is_text(item.column->type);
            });
        }
        case QpCode::kSubexpr: {
            const qp_subexpr& subexpr = *operand->subexpr;
            if (subexpr.op == QpCode::kConcatenate) {
                return cannot_compare_as_is(subexpr.operands[0]) || cannot_compare_as_is(subexpr.operands[1]);
            }
            return subexpr.op == QpCode::kIndexing && cannot_compare_as_is(subexpr.operands[kSubstringText]);
        }
        default: return false;
    }
}

/// The kinds of operand whose text the generator writes without its trailing blanks when it is marked.
bool can_be_trimmed(const qp_operand* operand) {
    if (!operand) return false;
    switch (operand->type) {
        case QpCode::kServerColumn:
        case QpCode::kServerHaving:
        case QpCode::kServerSubquery:
        case QpCode::kSubexpr:
        case QpCode::kBindVar:
        case QpCode::kIndexColumn: return true;
        default: return false;
    }
}

void mark_trimmed(qp_operand* operand) {
    if (operand && operand->type == QpCode::kFixSet) {
        // A set is written member by member, and each member compared as a value of its own would be.
        for (qp_operand* member : operand->parts) mark_trimmed(member);
        return;
    }
    if (can_be_trimmed(operand)) operand->marks |= kMarkTrimmedCompare;
}

/// The operands pairwise, left then right; `demands` holds for each, beside a sub-expression also in arithmetic.
OperatorSupport check_pairs(qp_operand* const& left_side, qp_operand* const& right_side, const Demands& demands,
                            PairMarking marking) {
    const OperandList lefts = qdb_operand_list(left_side), rights = qdb_operand_list(right_side);
    bool to_mark = false;
    for (size_t i = 0; i < std::max(lefts.size(), rights.size()); ++i) {
        qp_operand* left = i < lefts.size() ? lefts[i] : nullptr;
        qp_operand* right = i < rights.size() ? rights[i] : nullptr;
        Demands of_left = demands, of_right = demands;
        of_left.in_arithmetic = right && right->type == QpCode::kSubexpr;
        of_right.in_arithmetic = left && left->type == QpCode::kSubexpr;
        OperatorSupport support = check_operand(left, of_left);
        if (support == kInDatabase) support = check_operand(right, of_right);
        if (support != kInDatabase) return support;
        const bool as_is = !cannot_compare_as_is(left) && !cannot_compare_as_is(right);
        if (as_is || marking == PairMarking::kNone) continue;
        if (marking == PairMarking::kListColumns) {
            to_mark = true;
            continue;
        }
        mark_trimmed(left);
        mark_trimmed(right);
    }
    if (to_mark) {
        for (qp_operand* element : rights) {
            if (element && is_text_column(*element)) mark_trimmed(element);
        }
    }
    return kInDatabase;
}

/// IN and NOT IN over a list mark the list's columns; every other comparison both of its sides.
PairMarking marking_of(QpCode op, const qp_operand* right) {
    const bool over_list = (op == QpCode::kIn || op == QpCode::kNotIn) && right && is_combined(right->type);
    return over_list ? PairMarking::kListColumns : PairMarking::kBothSides;
}

/// The text that a pattern matches is held blank-padded, as a CHAR column holds it. A bound value of a column loses its
/// trailing blanks in the variable-length mode, and is cast back to the column's length, as the column itself is; the
/// pattern stays as it is. A column is marked too, for the join that reads it from the outer table's row.
OperatorSupport pad_matched_text(OperatorSupport support, qp_operand* text) {
    if (support != kInDatabase || !ora_variable_strings()) return support;
    for (qp_operand* operand : qdb_operand_list(text)) {
        if (operand && (operand->type == QpCode::kBindVar || operand->type == QpCode::kServerColumn))
            operand->marks |= kMarkCastFixedText;
    }
    return support;
}

}  // namespace

OperatorSupport ora_sql_operator(QpCode op, qp_operand* left, qp_operand* right) {
    switch (op) {
        case QpCode::kLike:
        case QpCode::kNotLike:
            if (ora_server_version[0] < 10) return kAfterFetch;
            // Oracle reads its patterns as extended POSIX expressions: only those that read alike go to it.
            if (!right || !(right->marks & kMarkPosixPattern)) return kAfterFetch;
            // A pattern matches the text with its trailing blanks, as a CHAR holds it.
            return pad_matched_text(check_pairs(left, right, {.cast = ora_variable_strings()}, PairMarking::kNone),
                                    left);
        case QpCode::kRefClearUnref: return kNever;
        case QpCode::kCompnr: return kInDatabase;
        case QpCode::kAlike:
        case QpCode::kNotAlike:
            return pad_matched_text(check_pairs(left, right, {.cast = ora_variable_strings()}, PairMarking::kNone),
                                    left);
        case QpCode::kBetween:
        case QpCode::kNotBetween:
        case QpCode::kInRange:
        case QpCode::kNotInRange:
            return dbs_range_operator(op, left, right, [](qp_operand* const& value, qp_operand* const& bound) {
                return check_pairs(value, bound, {}, PairMarking::kBothSides);
            });
        default: return check_pairs(left, right, {}, marking_of(op, right));
    }
}

SqlDialect::Written OracleDialect::gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) {
    if (qdb_gen_sub_operand(context << "MOD(", subexpr, 0, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << ", ", subexpr, 1, "2") < 0) return -1;
    context << ")";
    return 0;
}

SqlDialect::Written OracleDialect::gen_substr(qdb_gen_context& context, qp_subexpr& subexpr) {
    if (!subexpr.operands[kSubstringPosition]) return missing_offset(subexpr);
    if (qdb_gen_sub_operand(context << "SUBSTR(", subexpr, kSubstringText, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << ",", subexpr, kSubstringPosition, "2[POS]") < 0) return -1;
    if (subexpr.operands[kSubstringLength] &&
        qdb_gen_sub_operand(context << ",", subexpr, kSubstringLength, "2[SIZE]") < 0) {
        return -1;
    }
    context << ")";
    return 0;
}

SqlDialect::Written OracleDialect::gen_like_regexp(qdb_gen_context& context, qp_operand& text, qp_operand& pattern) {
    const char* name = qp_oper_name(QpCode::kLike);
    if (qdb_gen_expr(context << "REGEXP_LIKE(", text) < 0) return operand_failed("1", name);
    if (qdb_gen_expr(context << ", '^' || ", pattern) < 0) return operand_failed("2", name);
    context << " || '$' )";
    return 0;
}

SqlDialect::Written OracleDialect::gen_trimmed_compare(qdb_gen_context& context,
                                                       const std::function<int()>& write_value) {
    context << "NVL(RTRIM(";
    if (write_value() < 0) return operand_failed("1", "RTRIM");
    context << "), CASE WHEN ";
    if (write_value() < 0) return operand_failed("1", "RTRIM");
    context << " IS NULL THEN NULL ELSE " << national_prefix() << "' ' END)";
    return 0;
}

SqlDialect::Written OracleDialect::gen_trim(qdb_gen_context& context, qp_operand& trim) {
    constexpr const char* kSides[] = {"LEADING ", "TRAILING ", "BOTH "};
    const auto side = static_cast<size_t>(trim_side(trim));
    if (side >= std::size(kSides)) return dbs_internal_error(Condition::kIllegal, {int64_t{static_cast<int>(side)}});
    const char* name = "TRIM";
    context << "NVL(TRIM(" << kSides[side];
    if (trim.parts.size() > 1 && qdb_gen_expr(context, *trim.parts[1]) < 0) return operand_failed("2", name);
    if (qdb_gen_expr(context << " FROM ", *trim.parts.front()) < 0) return operand_failed("1", name);
    context << "),CASE WHEN ";
    if (qdb_gen_expr(context, *trim.parts.front()) < 0) return operand_failed("1", name);
    context << " IS NULL THEN NULL ELSE " << national_prefix() << "' ' END)";
    return 0;
}

SqlDialect::Written OracleDialect::gen_cast_char(qdb_gen_context& context, const qps_select_item& item) {
    if (!item.in_text_expression || !item.column || !is_text(item.column->type)) return std::nullopt;
    const dbs_column& column = *item.column;
    if (DbStatus status = qdb_gen_column(context << "CAST(", item.table->alias, column, item.language); !status)
        return dbs_return(status);
    context << formatted(" AS %s(%d))", ora_is_national(column) ? "NCHAR" : "CHAR", ora_text_length(column));
    return 0;
}

SqlDialect::Written OracleDialect::gen_cast_fixed_text(qdb_gen_context& context, qp_operand& operand) {
    const qps_bind_var* variable = qdb_variable_of(operand);
    if (!variable || variable->is_set || !is_text(variable->type())) return std::nullopt;
    const dbs_column* column = variable->column;
    if (column && column->has(kColBinary)) return std::nullopt;
    // A value without a column is as long as its text, whose bytes are never fewer than its characters.
    const std::optional<DatabaseType> free =
        column ? std::nullopt : ora_info_by_type(variable->type(), variable->size());
    if (!column && (!free || variable->size() <= 0)) return std::nullopt;
    const bool national = column ? ora_is_national(*column) : free->type == kOraNationalText;
    const int32_t length = column ? ora_text_length(*column) : variable->size();
    operand.marks &= ~kMarkCastFixedText;
    const int result = qdb_gen_expr(context << "CAST(", operand);
    operand.marks |= kMarkCastFixedText;
    context << formatted(" AS %s(%d))", national ? "NCHAR" : "CHAR", length);
    return result;
}

qdb_hints OracleDialect::hints_text(const qps_select& select, const qps_hints& hints) {
    return ora_query_hints_text(select, hints);
}

qdb_hints OracleDialect::gen_subquery_hints(const qps_select& select) {
    return ora_subquery_hints(select);
}

}  // namespace tarv::driver
