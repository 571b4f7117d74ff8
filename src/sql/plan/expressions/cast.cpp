/*
 * Carries an explicit conversion from the resolved statement to the run-time tree. Cast settles
 * the operand on one type, judges the pair of source and target, and either answers the node
 * itself or drops it in favour of the operand. CreateRS builds the executing node from the stored
 * target alone and repeats none of Cast's checks.
 */
#include "sql/plan/expressions/cast.h"

#include <bit>
#include <string>

#include "sql/base/names.h"
#include "sql/exec/expressions/cast.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

namespace {

// Both refusals raise 42T11 and differ only in how the message ends.
enum class CastVerdict { kAccepted, kNotSupported, kNotAllowed };

// The conversions from `source` to `target` that the engine performs, and those it could but does not.
CastVerdict judge_cast(uint32_t source, uint32_t target) {
    auto is = [&](uint32_t from, uint32_t to) { return source == from && target == to; };
    if (is(QUARL_INTEGER, QUARL_STRING) || is(QUARL_STRING, QUARL_INTEGER) || is(QUARL_DATE, QUARL_TIMESTAMP) ||
        is(QUARL_TIMESTAMP, QUARL_DATE))
        return CastVerdict::kAccepted;
    // The accepted pairs have returned by now, so every other source is refused here, STRING to
    // STRING included.
    if (target == QUARL_STRING) return CastVerdict::kNotSupported;
    bool not_supported =
        is(QUARL_INTEGER, QUARL_REAL) || is(QUARL_REAL, QUARL_INTEGER) || is(QUARL_INTERVAL_DAYS, QUARL_INTEGER) ||
        is(QUARL_INTERVAL_SECONDS, QUARL_INTEGER) || is(QUARL_RAW, QUARL_RAW) ||
        (source == QUARL_STRING &&
         (target == QUARL_REAL || target == QUARL_DATE || target == QUARL_TIMESTAMP || target == QUARL_RAW));
    return not_supported ? CastVerdict::kNotSupported : CastVerdict::kNotAllowed;
}

}  // namespace

SQLVTSCCast::SQLVTSCCast(SQLVTSCValueExprPtr operand, const SQLVTSCCastType& data_type)
    : operand(std::move(operand)), data_type(data_type) {}

SQLVTSCCast::SQLVTSCCast(SQLVTSCValueExprPtr operand, uint32_t type)
    : operand(std::move(operand)), data_type{type, 0, 1} {}

// `self` owns this node and lives until the call ends, so the operand can be moved out and
// returned; the node then holds no operand and goes with `self`.
SQLVTSCValueExprPtr SQLVTSCCast::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    const uint32_t target = data_type.type;
    // A parameter takes the target as its own type, so there is no source to judge and judge_cast
    // is not asked.
    if (operand->IsParameterRef()) {
        sql_cast(operand, target, 0);
        return std::move(operand);
    }
    // judge_cast compares whole codes, so exactly one type bit must remain: 0b0100 passes, while 0
    // or 0b0110 raises 42T11 at the operand.
    const uint32_t source = operand->GetTypeFlags().NarrowedToOneType().Get();
    if (!std::has_single_bit(source)) operand->RaiseSyntaxError("42T11", "Type conflict on cast expression.");
    // Equal types need no conversion, except that STRING and RAW go on to judge_cast, which
    // refuses both pairs as not supported.
    if (source == target && target != QUARL_STRING && target != QUARL_RAW) {
        sql_cast(operand, target, 0);
        return std::move(operand);
    }
    CastVerdict verdict = judge_cast(source, target);
    if (verdict != CastVerdict::kAccepted) {
        std::string message = "Type conflict on cast expression: Cast from ";
        message += sql_type_name(static_cast<int32_t>(source));
        message += " to ";
        message += sql_cast_type_text(static_cast<int32_t>(target), data_type.length, data_type.fixed);
        message += verdict == CastVerdict::kNotSupported ? " not supported" : " not allowed";
        RaiseSyntaxError("42T11", std::move(message));
    }
    // The operand is settled on its own source type, not on the target; the conversion itself is
    // left to the node that CreateRS builds.
    sql_cast(operand, source, 1);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCCast::Clone() const {
    return std::make_unique<SQLVTSCCast>(operand->Clone(), data_type);
}

SQLValueExprPtr SQLVTSCCast::CreateRS(const SQLVTCreateRSContext& context) const {
    auto cast = std::make_unique<SQLRSSCCast>(static_cast<int32_t>(data_type.type), data_type.length, data_type.fixed);
    cast->AddArgument(operand->CreateRS(context));
    return cast;
}

void SQLVTSCCast::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "CAST(";
    operand->Dump();
    if (SQLLogger* log = sql_dump_log())
        *log << " AS " << sql_cast_type_text(static_cast<int32_t>(data_type.type), data_type.length, data_type.fixed)
             << ")";
}

void SQLVTSCCast::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    operand->MapColumnIds(level, ranges);
}

SQLVTSCValueExprPtr SQLVTSCCast::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    // The caller's in_expression is ignored; the operand is resolved with 0 in its place.
    sql_resolve_names(operand, scopes, data, flags, hook, 0);
    return self;
}

// Length and fixed count too: over the same operand, CHAR(5) differs from VARCHAR(5) and from
// CHAR(6).
bool SQLVTSCCast::EqualsCast(const SQLVTSCCast& other) const {
    return data_type == other.data_type && sql_same_expression(*operand, *other.operand);
}

void SQLVTSCCast::CheckArrayUse() {
    // Depth 1 is a single value; anything else is refused, also the -1 that a CASE reports when
    // none of its results has a known depth.
    if (operand->GetDepth() != 1) RaiseSyntaxError("42I50", "Array value not allowed in CAST function");
}

}  // namespace tarv
