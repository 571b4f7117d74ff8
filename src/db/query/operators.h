// The one numbering that serves condition operators, operand kinds, expression operators and the
// tokens of view messages. The numbers travel between client and driver.
#pragma once

#include <cstdint>

namespace tarv {

enum class QpCode : uint8_t {
    kNone = 0,

    // Condition operators. The "every" forms ask the relation of each part of a combined value.
    kEqual = 1,
    kNotEqual = 2,
    kGreater = 3,
    kGreaterEqual = 4,
    kLess = 5,
    kLessEqual = 6,
    kEveryGreater = 7,
    kEveryGreaterEqual = 8,
    kEveryLess = 9,
    kEveryLessEqual = 10,
    kLike = 11,  // the pattern is a regular expression
    kNotLike = 12,
    kIn = 13,
    kNotIn = 14,
    kExists = 15,
    kNotExists = 16,
    kBetween = 17,
    kCheckFilled = 18,
    kNotBetween = 20,
    kInRange = 21,
    kNotInRange = 22,
    kRefSkip = 23,
    kRefClear = 24,
    kRefSetUnref = 25,
    kRefClearUnref = 26,
    kDbView = 27,
    kCompnr = 28,
    kClientSubqueryExpr = 29,
    kCompnrCheck = 30,
    kSearch = 31,
    kEndQuery = 32,
    kAlike = 111,  // the pattern has '%' and '_'
    kNotAlike = 112,

    // Operand kinds of both engines.
    kString = 33,
    kLong = 34,
    kDouble = 35,
    kSet = 36,
    kSubexpr = 37,
    kNull = 38,
    kEnum = 44,
    kCompnrOper = 47,

    // Operand kinds of the client.
    kColumn = 40,
    kSelectPart = 41,
    kHaving = 42,
    kHostvar = 43,
    kRefTable = 45,
    kCompnrTable = 46,
    kSubquery = 48,
    kCombinedColumn = 49,
    kCombined = 50,
    kDbViewOperand = 51,
    kSubqueryView = 52,

    // Operators and operand kinds of the driver.
    kServerSubqueryExpr = 39,
    kPermissionData = 53,
    kServerColumn = 60,
    kServerHaving = 62,
    kServerTable = 64,
    kServerSubquery = 65,
    kServerColumnList = 66,
    kServerCombined = 70,
    kTableView = 71,
    kIndexColumn = 72,
    kDbSearch = 73,
    kBindVar = 74,
    kServerCompnrTable = 75,
    kServerSubqueryView = 76,
    kFillCheck = 77,
    kFixSet = 78,
    kPermissionCheck = 79,
    kPermissionOper = 80,

    // Expression operators.
    kAdd = 150,
    kSubtract = 151,
    kMultiply = 152,
    kDivide = 153,
    kRemainder = 154,
    kConcatenate = 155,
    kRange = 156,
    kNested = 157,
    kIndexing = 158,

    // The structure of conditions in a view message.
    kOr = 160,
    kAnd = 161,
    kUnion = 162,
    kNop = 163,
    kEndExpr = 164,
    kInputColumn = 165,
    kEndList = 166,

    // The sections of a query description.
    DBV_TABLES = 170,
    DBV_OUTCOLS = 171,
    DBV_INCOLS = 172,
    DBV_WHERE = 173,
    DBV_HAVING = 174,
    DBV_HOSTVAR = 175,
    DBV_ORDERBY = 176,
    DBV_GROUPBY = 177,
    DBV_END_QUERY = 178,
    DBV_QUERY_TBL = 179,
    DBV_MAP_IN_OUT = 181,
    DBV_SUBQ_VAR = 182,
    DBV_QID = 183,
    DBV_UPDATE_SPEC = 184,
    DBV_RDS_FULL = 185,
    DBV_HINTS = 186,

    // The items of a view request.
    DBV_SEND_SEL_STATEMENT = 200,
    DBV_SEND_HVARS = 201,
    DBV_SEND_INCOLS = 202,
    DBV_SEND_FETCH = 203,
    DBV_SEND_BREAK = 204,
    DBV_SEND_CLOSE = 205,
    DBV_SEND_END_MSG = 206,
    DBV_SEND_COMPNR = 207,
    DBV_SEND_NR_ROWS = 208,
    DBV_SEND_PREPARED = 209,
    DBV_SEND_SUBQ_RESULT = 210,
    kAllowedCompnrs = 211,
    DBV_SEND_DEL_STATEMENT = 212,
    DBV_SEND_UPD_STATEMENT = 213,
    DBV_SEND_EXEC = 214,
    DBV_SEND_TIMEOUT = 215,

    // The items of a view answer.
    DBV_RCV_DD_MISSING = 220,
    DBV_RCV_FETCH_CONT = 221,
    DBV_RCV_FETCH_END = 222,
    DBV_RCV_SUCCESS = 223,
    DBV_RCV_ERROR = 229,
};

/// The number of a code, as messages and traces print it.
constexpr int to_int(QpCode code) {
    return static_cast<int>(code);
}

/// The bits of qp_oper_flags().
inline constexpr uint16_t kQpConditionOperator = 0x01;
inline constexpr uint16_t kQpOperandType = 0x02;
inline constexpr uint16_t kQpAllowedInWhere = 0x08;
inline constexpr uint16_t kQpAllowedInHaving = 0x10;

/// The name that messages, dumps and traces give a code; empty when it has none. These four log an
/// illegal condition for a code that is not in the table, and answer as for an empty row.
const char* qp_oper_name(QpCode code);
uint16_t qp_oper_flags(QpCode code);
bool qp_oper_in_where(QpCode code);
bool qp_oper_in_having(QpCode code);

/// The operator that holds where `code` does not; kNone when it has no complement.
QpCode qp_negated_operator(QpCode code);

/// "=" up to "#<=".
constexpr bool is_comparison(QpCode code) {
    return code >= QpCode::kEqual && code <= QpCode::kEveryLessEqual;
}

constexpr bool is_reference_operator(QpCode code) {
    return code >= QpCode::kRefSkip && code <= QpCode::kRefClearUnref;
}

constexpr bool is_arithmetic(QpCode code) {
    return code >= QpCode::kAdd && code <= QpCode::kRemainder;
}

/// An operand kind whose value is the list of its parts.
constexpr bool is_combined(QpCode code) {
    return code == QpCode::kCombinedColumn || code == QpCode::kCombined || code == QpCode::kServerColumnList ||
           code == QpCode::kServerCombined || code == QpCode::kIndexColumn;
}

/// What an output column of a view computes from its column.
enum class QpFunction : uint8_t {
    kNone = 0,
    kMin = 1,
    kMax = 2,
    kSumLong = 3,
    kSumDouble = 4,
    kAvgLong = 5,
    kAvgDouble = 6,
    kCount = 7,
    kCompnr = 8,  // the pseudo column "_compnr"
    kRowNumber = 9,
    kExists = 10,
};

const char* qp_function_name(QpFunction function);

}  // namespace tarv
