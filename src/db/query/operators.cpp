/*
 * Answers questions about a QpCode from one table that is built at compile time: its name, its
 * flags, and whether it may stand in a where or having condition. The rows are written as a list
 * in free order and then spread over 256 slots indexed by code, so a lookup is a single array
 * access. Every table lookup passes through row_of, which reports a code that has no row. Negation
 * and function names do not use the table; they have a list of pairs and a switch of their own.
 */
#include "db/query/operators.h"

#include <array>
#include <utility>

#include "db/query/diagnostics.h"
#include "db/query/view_codec.h"

namespace tarv {
namespace {

using enum QpCode;

// The flag sets below combine what a code is, operator or operand, with where it may stand. For
// example kOperator is 0x01 | 0x08 | 0x10 = 0x19, and kWhereOperand is 0x02 | 0x08 = 0x0A.
constexpr uint16_t kEverywhere = kQpAllowedInWhere | kQpAllowedInHaving;
constexpr uint16_t kOperator = kQpConditionOperator | kEverywhere;
constexpr uint16_t kWhereOperator = kQpConditionOperator | kQpAllowedInWhere;
constexpr uint16_t kOperand = kQpOperandType | kEverywhere;
constexpr uint16_t kWhereOperand = kQpOperandType | kQpAllowedInWhere;
constexpr uint16_t kHavingOperand = kQpOperandType | kQpAllowedInHaving;

// The defaults describe an empty slot. The code is stored in the row although it is also the
// index, because that is how row_of tells a filled slot from an empty one.
struct OperatorRow {
    QpCode code = kNone;
    const char* name = "";
    uint16_t flags = 0;
};

// The order of the rows has no meaning, but each code may occur once. A row without a third value
// has flags 0, so it counts as neither operator nor operand and is allowed in neither kind of
// condition. Names are for people and are not unique: kLike and kAlike both read "LIKE", and
// several driver kinds have an empty name. A name therefore cannot be turned back into a code.
constexpr OperatorRow kRows[] = {
    {kEqual, "=", kOperator},
    {kNotEqual, "<>", kOperator},
    {kGreater, ">", kOperator},
    {kGreaterEqual, ">=", kOperator},
    {kLess, "<", kOperator},
    {kLessEqual, "<=", kOperator},
    {kEveryGreater, "#>", kOperator},
    {kEveryGreaterEqual, "#>=", kOperator},
    {kEveryLess, "#<", kOperator},
    {kEveryLessEqual, "#<=", kOperator},
    {kLike, "LIKE", kOperator},
    {kNotLike, "NOT LIKE", kOperator},
    {kIn, "IN", kOperator},
    {kNotIn, "NOT IN", kOperator},
    {kExists, "EXISTS", kWhereOperator},
    {kNotExists, "NOT EXISTS", kWhereOperator},
    {kBetween, "BETWEEN", kOperator},
    {kCheckFilled, "ChkFilled", kOperator},
    {kNotBetween, "NOT BETWEEN", kOperator},
    {kInRange, "INRANGE", kOperator},
    {kNotInRange, "NOT_INRANGE", kOperator},
    {kRefSkip, "REF (skip)", kWhereOperator},
    {kRefClear, "REF (clear)", kWhereOperator},
    {kRefSetUnref, "REF (setunref)", kWhereOperator},
    {kRefClearUnref, "REF (clrunref)", kWhereOperator},
    {kDbView, "DBView", kQpConditionOperator},
    {kCompnr, "Compnr", kWhereOperator},
    {kClientSubqueryExpr, "QpcSubQueryExpr", kWhereOperator},
    {kCompnrCheck, "CompnrChk", kWhereOperator},
    {kSearch, "Search", kWhereOperator},
    {kEndQuery, "EndQ", kOperand},
    {kString, "QpString", kOperand},
    {kLong, "QpLong", kOperand},
    {kDouble, "QpDouble", kOperand},
    {kSet, "QpSet", kOperand},
    {kSubexpr, "QpSubexpr", kOperand},
    {kNull, "QpNullValue", kWhereOperator},
    {kServerSubqueryExpr, "QpsSubQueryExpr", kWhereOperator},
    {kColumn, "QpcCol", kWhereOperand},
    {kSelectPart, "QpcSelPart", kHavingOperand},
    {kHaving, "QpcHaving", kHavingOperand},
    {kHostvar, "QpcHostvar", kOperand},
    {kEnum, "QpEnum", kOperand},
    {kRefTable, "QpcRefTable", kWhereOperand},
    {kCompnrTable, "QpcCompnrTbl", kWhereOperand},
    {kCompnrOper, "QpCompnrOper", kWhereOperand},
    {kSubquery, "QpcSubquery", kWhereOperand},
    {kCombinedColumn, "QpcCombCol", kOperand},
    {kCombined, "QpcCombined", kOperand},
    {kDbViewOperand, "QpcDbView", kQpOperandType},
    {kSubqueryView, "QpcSubqView", kQpOperandType},
    {kServerColumn, "", kWhereOperand},
    {kServerHaving, "", kHavingOperand},
    {kServerTable, "", kWhereOperand},
    {kServerSubquery, "", kWhereOperand},
    {kServerColumnList, "", kOperand},
    {kServerCombined, "", kQpConditionOperator},
    {kTableView, "TblView", kQpConditionOperator},
    {kDbSearch, "DbSrch", kQpConditionOperator},
    {kBindVar, "BindVar", kQpConditionOperator},
    {kServerCompnrTable, "QpsCompnrTbl", kWhereOperand},
    {kServerSubqueryView, "QpsSubqView", kQpOperandType},
    {kFillCheck, "QpsFillChk", kQpOperandType},
    {kFixSet, "QpsFixSet", kQpOperandType},
    {kPermissionCheck, "QpsPermCheck", kWhereOperator},
    {kPermissionOper, "QpsPermOper", kQpOperandType},
    {kAlike, "LIKE", kOperator},
    {kNotAlike, "NOT LIKE", kOperator},
    {kAdd, "+"},
    {kSubtract, "-"},
    {kMultiply, "*"},
    {kDivide, "/"},
    {kRemainder, "\\"},
    {kConcatenate, "&"},
    {kRange, "RNG"},
    {kNested, "()"},
    {kIndexing, "(,,)"},
    {kOr, "OR"},
    {kAnd, "AND"},
    {kUnion, "UNION"},
    {kNop, "NOP"},
    {kEndExpr, "EndExpr"},
    {kInputColumn, "INCOL"},
    {kEndList, "EndList"},
    {kQpCountedBytes, "CountedBytes"},
    {DBV_TABLES, "DBV_TABLES"},
    {DBV_OUTCOLS, "DBV_OUTCOLS"},
    {DBV_INCOLS, "DBV_INCOLS"},
    {DBV_WHERE, "DBV_WHERE"},
    {DBV_HAVING, "DBV_HAVING"},
    {DBV_HOSTVAR, "DBV_HOSTVAR"},
    {DBV_ORDERBY, "DBV_ORDERBY"},
    {DBV_GROUPBY, "DBV_GROUPBY"},
    {DBV_END_QUERY, "DBV_END_QUERY"},
    {DBV_QUERY_TBL, "DBV_QUERY_TBL"},
    {DBV_MAP_IN_OUT, "DBV_MAP_IN_OUT"},
    {DBV_SUBQ_VAR, "DBV_SUBQ_VAR"},
    {DBV_QID, "DBV_QID"},
    {DBV_UPDATE_SPEC, "DBV_UPDATE_SPEC"},
    {DBV_RDS_FULL, "DBV_RDS_FULL"},
    {DBV_HINTS, "DBV_HINTS"},
    {DBV_SEND_SEL_STATEMENT, "DBV_SEND_SEL_STATEMENT"},
    {DBV_SEND_HVARS, "DBV_SEND_HVARS"},
    {DBV_SEND_INCOLS, "DBV_SEND_INCOLS"},
    {DBV_SEND_FETCH, "DBV_SEND_FETCH"},
    {DBV_SEND_BREAK, "DBV_SEND_BREAK"},
    {DBV_SEND_CLOSE, "DBV_SEND_CLOSE"},
    {DBV_SEND_END_MSG, "DBV_SEND_END_MSG"},
    {DBV_SEND_COMPNR, "DBV_SEND_COMPNR"},
    {DBV_SEND_NR_ROWS, "DBV_SEND_NR_ROWS"},
    {DBV_SEND_PREPARED, "DBV_SEND_PREPARED"},
    {DBV_SEND_SUBQ_RESULT, "DBV_SEND_SUBQ_RESULT"},
    {kAllowedCompnrs, "AllowedCompnrs", kQpOperandType},
    {DBV_SEND_DEL_STATEMENT, "DBV_SEND_DEL_STATEMENT"},
    {DBV_SEND_UPD_STATEMENT, "DBV_SEND_UPD_STATEMENT"},
    {DBV_SEND_EXEC, "DBV_SEND_EXEC"},
    {DBV_SEND_TIMEOUT, "DBV_SEND_TIMEOUT"},
    {DBV_RCV_DD_MISSING, "DBV_RCV_DD_MISSING"},
    {DBV_RCV_FETCH_CONT, "DBV_RCV_FETCH_CONT"},
    {DBV_RCV_FETCH_END, "DBV_RCV_FETCH_END"},
    {DBV_RCV_SUCCESS, "DBV_RCV_SUCCESS"},
    {DBV_RCV_ERROR, "DBV_RCV_ERROR"},
};

// The table is filled when the program is built; a code given two rows would let one silently
// replace the other, so the build refuses it.
constexpr bool has_duplicate_entry() {
    // QpCode is stored in a uint8_t, so 256 places cover every value it can hold and the index
    // needs no range check.
    std::array<bool, 256> filled{};
    for (const OperatorRow& row : kRows) {
        if (filled[static_cast<size_t>(row.code)]) return true;
        filled[static_cast<size_t>(row.code)] = true;
    }
    return false;
}
static_assert(!has_duplicate_entry(), "Duplicate entry in the operator table");

// The lambda runs once, at compile time. The row of kLike, code 11, lands in slot 11, while a
// number without a row, such as 19, keeps the default row with code kNone.
constexpr auto qp_oper_table = [] {
    std::array<OperatorRow, 256> table{};
    for (const OperatorRow& row : kRows) table[static_cast<size_t>(row.code)] = row;
    return table;
}();

// The lines under which support staff know these two illegal conditions.
constexpr int kNameLookupLine = 201;
constexpr int kFlagLookupLine = 211;

// Finds the row of a code and reports an illegal condition when the slot is empty. For code 72,
// which has no row, the slot holds code 0, and 0 differs from 72. kNone itself passes unreported,
// since an empty slot 0 already holds its code; it yields an empty name and no flags. The line
// only tells the two callers apart in the report.
const OperatorRow& row_of(QpCode code, int line) {
    const OperatorRow& row = qp_oper_table[static_cast<size_t>(code)];
    if (row.code != code) qp_illegal_condition("qp_oper", line);
    return row;
}

// Each pair is read in both directions, so a complement is entered once and no code may appear in
// two pairs.
constexpr std::pair<QpCode, QpCode> kComplements[] = {
    {kEqual, kNotEqual},
    {kGreater, kLessEqual},
    {kGreaterEqual, kLess},
    {kEveryGreater, kEveryLessEqual},
    {kEveryGreaterEqual, kEveryLess},
    {kLike, kNotLike},
    {kAlike, kNotAlike},
    {kIn, kNotIn},
    {kExists, kNotExists},
    {kBetween, kNotBetween},
    {kInRange, kNotInRange},
};

}  // namespace

// The name is a string literal, so the pointer stays valid for the whole run and the caller must
// not free it.
const char* qp_oper_name(QpCode code) {
    return row_of(code, kNameLookupLine).name;
}

uint16_t qp_oper_flags(QpCode code) {
    return row_of(code, kFlagLookupLine).flags;
}

// A code without a row has flags 0, so the answer is false once the illegal condition has been
// reported. The same goes for the having test.
bool qp_oper_in_where(QpCode code) {
    return (qp_oper_flags(code) & kQpAllowedInWhere) != 0;
}

bool qp_oper_in_having(QpCode code) {
    return (qp_oper_flags(code) & kQpAllowedInHaving) != 0;
}

// Searches both sides of the pairs, so negating twice gives the first operator back: kGreater
// becomes kLessEqual, and kLessEqual becomes kGreater. An operator outside the pairs, such as
// kCheckFilled, gives kNone, and a caller must test for that before using the result as an
// operator.
QpCode qp_negated_operator(QpCode code) {
    for (const auto& [one, other] : kComplements) {
        if (code == one) return other;
        if (code == other) return one;
    }
    return kNone;
}

// The names keep the long and the double form of a sum or average apart by (L) and (D). A value
// without a case gets the default text, so the result is never null.
const char* qp_function_name(QpFunction function) {
    switch (function) {
        case QpFunction::kNone: return "No Function";
        case QpFunction::kMin: return "MIN";
        case QpFunction::kMax: return "MAX";
        case QpFunction::kSumLong: return "SUM(L)";
        case QpFunction::kSumDouble: return "SUM(D)";
        case QpFunction::kAvgLong: return "AVG(L)";
        case QpFunction::kAvgDouble: return "AVG(D)";
        case QpFunction::kCount: return "COUNT";
        case QpFunction::kRowNumber: return "RowNr";
        case QpFunction::kExists: return "EXISTS";
        default: return "Unknown QP function";
    }
}

}  // namespace tarv
