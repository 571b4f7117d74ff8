#include "driver/db2/dialect.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/db2/calls/settings.h"
#include "driver/framework/sql/buffers.h"
#include "driver/framework/sql/operands.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// A parameter marker cast to the type of its value: "CAST(? AS INTEGER) ".
std::string typed_marker(ValueType type, int32_t size) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort: return "CAST(? AS SMALLINT) ";
        case ValueType::kLong: return "CAST(? AS INTEGER) ";
        case ValueType::kFloat: return "CAST(? AS FLOAT) ";
        case ValueType::kDouble: return "CAST(? AS DOUBLE) ";
        case ValueType::kDate: return "CAST(? AS DATE) ";
        case ValueType::kTime: return "CAST(? AS TIMESTAMP) ";
        case ValueType::kString:
        case ValueType::kTstring:
        case ValueType::kRaw: break;
        default: return "CAST(? AS ) ";
    }
    const bool wide = is_text(type) && TSSis_utft();
    std::string marker = wide ? "CAST(? AS VARGRAPHIC" : "CAST(? AS VARCHAR";
    if (size > 0) marker += formatted("(%d)", wide ? size / 2 : size);
    return marker + ") ";
}

bool keeps_update_locks(int32_t version) {
    return (version >= 8030 && version < 9000) || (version >= 9015 && version < 9050) || version >= 9052;
}

bool wants_first_rows(const dbs_sql_request& request) {
    if (request.query && request.query->hints) {
        const qps_hints& hints = *request.query->hints;
        if (hints.row_mode) return hints.row_mode == HintRowMode::kFirstRows;
        if (hints.no_hints && !qp_hints_any(hints)) return false;
    }
    return (db2_settings().hints & kHintOptimizeRows) != 0;
}

}  // namespace

SqlDialect::Written Db2Dialect::gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) {
    for (const qp_operand* operand : {subexpr.operands[0], subexpr.operands[1]}) {
        const bool nested = operand->type == QpCode::kIndexColumn && !operand->parts.empty();
        if (qps_bind_var* variable = qdb_variable_of(nested ? *operand->parts.front() : *operand))
            variable->cast = true;
    }
    if (qdb_gen_sub_operand(context << "MOD(", subexpr, 0, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << ",", subexpr, 1, "2") < 0) return -1;
    context << ")";
    return 0;
}

SqlDialect::Written Db2Dialect::gen_substr(qdb_gen_context& context, qp_subexpr& subexpr) {
    if (!subexpr.operands[kSubstringPosition]) return db2_report_missing_offset(subexpr);
    if (qdb_gen_sub_operand(context << "SUBSTR(", subexpr, kSubstringText, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << ",", subexpr, kSubstringPosition, "2[POS]") < 0) return -1;
    const bool has_length = subexpr.operands[kSubstringLength] != nullptr;
    if (has_length && qdb_gen_sub_operand(context << ",", subexpr, kSubstringLength, "2[SIZE]") < 0) return -1;
    context << ")";
    return 0;
}

SqlDialect::Written Db2Dialect::gen_trim(qdb_gen_context& context, qp_operand& trim) {
    return qdb_gen_trim(context, trim);
}

SqlDialect::Written Db2Dialect::gen_cast_param(qdb_gen_context& context, const qps_bind_var& variable) {
    const std::optional<DatabaseType> db = qdb_database_type(variable);
    if (!db) return -1;
    context << typed_marker(variable.type(), db->size);
    return 0;
}

SqlDialect::Written Db2Dialect::gen_cast_double(qdb_gen_context& context, qp_operand& operand) {
    operand.marks &= ~kMarkCastDouble;
    const int result = qdb_gen_expr(context << "CAST(", operand);
    operand.marks |= kMarkCastDouble;
    context << " AS DOUBLE)";
    return result;
}

SqlDialect::Written Db2Dialect::for_update_clause(qdb_gen_context& context, uint32_t) {
    context << (keeps_update_locks(db2_settings().version) ? " WITH RS USE AND KEEP UPDATE LOCKS" : " FOR UPDATE");
    return 0;
}

qdb_hints db2_setup_hints(const dbs_sql_request& request) {
    if (request.kind != StatementKind::kSelect || (request.select_flags & kSelectForUpdate)) return {};
    const Db2Settings& settings = db2_settings();
    const int32_t limit = settings.hints & kHintFetchFirst ? request.output->row_limit : 0;
    qdb_hints hints;
    // A limit of one row is left to the statement's attribute.
    // Written at every open, so without a format.
    if (limit > 1) hints.trailing.append(" FETCH FIRST ").append(std::to_string(limit)).append(" ROWS ONLY");
    if (settings.opt_rows > 0 && wants_first_rows(request)) {
        const int32_t rows = limit > 0 ? std::min(limit, settings.opt_rows) : settings.opt_rows;
        hints.trailing.append(" OPTIMIZE FOR ").append(std::to_string(rows)).append(" ROWS");
    }
    if (!hints.trailing.empty()) hints.trailing += ' ';
    return hints;
}

int db2_report_missing_offset(const qp_subexpr& substring) {
    dbs_begin_internal_error(Condition::kIllegal, {int64_t{to_int(substring.op)}});
    dbs_mesg_printf("Substring offset not set in operand.");
    return dbs_mesg_flush();
}

}  // namespace tarv::driver
