#include "driver/framework/sql/operands.h"

#include <algorithm>
#include <span>

#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/sql/statement_text.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

DbStatus unexpected(QpCode code, std::source_location where = std::source_location::current()) {
    return dbs_status(dbs_internal_error(Condition::kUnexpected, {int64_t{to_int(code)}}, where));
}

DbStatus write_trimmed(qdb_gen_context& context, bool trimmed, const std::function<DbStatus()>& write_value) {
    if (!trimmed) return write_value();
    const SqlDialect::Written written =
        context.dialect.gen_trimmed_compare(context, [&] { return dbs_return(write_value()); });
    return written ? dbs_status(*written) : write_value();
}

DbStatus register_variable(qdb_gen_context& context, const qps_bind_var& variable) {
    const int32_t limit = dbs_settings().max_sql_input_binds;
    if (std::ssize(context.bound_variables) >= limit) {
        log_mesg("where binds", 0, "resource max_sql_input_binds exceeded: %d", limit);
        return DbFailure{E_QDM_NO_RESOURCE};
    }
    context.bound_variables.push_back(&variable);
    return {};
}

/// A variable keeps its number wherever it is used again.
DbStatus write_numbered_marker(qdb_gen_context& context, const qps_bind_var& variable) {
    const auto& bound = context.bound_variables;
    const auto position = std::ranges::find(bound, &variable) - bound.begin();
    if (position == std::ssize(bound)) {
        if (DbStatus status = register_variable(context, variable); !status) return status;
    }
    context << formatted(":%td", context.markers + position + 1);
    return {};
}

DbStatus write_marker(qdb_gen_context& context, const qps_bind_var& variable) {
    const std::string& marker = dbs_properties().bind_marker;
    if (marker.empty()) return write_numbered_marker(context, variable);
    if (DbStatus status = register_variable(context, variable); !status) return status;
    if (const auto written = variable.cast ? context.dialect.gen_cast_param(context, variable) : std::nullopt) {
        return dbs_status(*written);
    }
    context << marker;
    return {};
}

DbStatus write_set(qdb_gen_context& context, const qps_bind_var& set, bool trimmed) {
    context.sets.push_back(&set);
    context << "(";
    const DbStatus result = write_separated(context, set.members, ",", [&](const qps_bind_var* member) {
        return write_trimmed(context, trimmed, [&] { return write_marker(context, *member); });
    });
    context << ")";
    return result;
}

/// A fixed set of bind variables: each member is bound apart, as a variable standing alone is.
DbStatus write_fix_set(qdb_gen_context& context, const qp_operand& set, bool trimmed) {
    context << "(";
    const DbStatus result = write_separated(context, set.parts, ",", [&](qp_operand* member) {
        return write_trimmed(context, trimmed, [&] { return write_operand(context, *member); });
    });
    context << ")";
    return result;
}

DbStatus write_column_value(qdb_gen_context& context, const qps_select_item& item) {
    if (const auto written = context.dialect.gen_cast_char(context, item)) return dbs_status(*written);
    return qdb_gen_column(context, item.table->alias, *item.column, item.language);
}

DbStatus write_column_use(qdb_gen_context& context, const qps_column& use) {
    const dbs_sql_request& request = context.request;
    if (request.kind == StatementKind::kSelect || use.table != request.query->tables.front()) {
        return write_column_value(context, use);
    }
    context << qdb_changed_table(*use.table->dd) << "." << use.column->db_name;
    return {};
}

/// The average of integers is an integer, also where the database compares or sorts it.
DbStatus write_average(qdb_gen_context& context, const qps_select_item& item) {
    const bool truncated = item.function == QpFunction::kAvgLong;
    if (truncated) context << "CAST(";
    context << "AVG(CAST(";
    if (DbStatus status = write_column_value(context, item); !status) return status;
    context << " AS " << (dbs_properties().sql_flags & kSqlCastAverageToFloat ? "FLOAT" : "DOUBLE") << "))";
    if (truncated) context << " AS INTEGER)";
    return {};
}

DbStatus write_aggregate(qdb_gen_context& context, const char* name, const qps_select_item& item) {
    context << name << "(";
    if (DbStatus status = write_column_value(context, item); !status) return status;
    context << ")";
    return {};
}

DbStatus write_constant(qdb_gen_context& context, const qps_select_item& item) {
    if (item.function != QpFunction::kNone) {
        return dbs_status(dbs_internal_error(Condition::kUnexpected, {qp_function_name(item.function)}));
    }
    context << (item.constant ? std::to_string(*item.constant)
                              : replace_all(dbs_properties().timestamp_format, "%s", "1970-01-01 00:00:00"));
    return {};
}

DbStatus write_binary(qdb_gen_context& context, const qp_subexpr& subexpr, std::string_view operation) {
    if (DbStatus status = write_sub_operand(context, subexpr, 0, "1"); !status) return status;
    context << " " << operation << " ";
    return write_sub_operand(context, subexpr, 1, "2");
}

/// What the layer's dialect wrote, as a status.
std::optional<DbStatus> from_dialect(SqlDialect::Written written) {
    return written ? std::optional(dbs_status(*written)) : std::nullopt;
}

/// Nothing for an operator that has no text.
std::optional<DbStatus> write_operation(qdb_gen_context& context, qp_subexpr& subexpr) {
    switch (subexpr.op) {
        case QpCode::kAdd: return write_binary(context, subexpr, "+");
        case QpCode::kSubtract: return write_binary(context, subexpr, "-");
        case QpCode::kMultiply: return write_binary(context, subexpr, "*");
        case QpCode::kDivide: return write_binary(context, subexpr, "/");
        case QpCode::kRemainder: return from_dialect(context.dialect.gen_mod(context, subexpr));
        case QpCode::kIndexing: return from_dialect(context.dialect.gen_substr(context, subexpr));
        case QpCode::kNested: return write_sub_operand(context, subexpr, 0, "1");
        case QpCode::kConcatenate:
            if (const auto written = context.dialect.gen_concat(context, subexpr)) return dbs_status(*written);
            return write_binary(context, subexpr, dbs_properties().concat_operator);
        default: return std::nullopt;
    }
}

DbStatus write_subexpr(qdb_gen_context& context, qp_subexpr& subexpr) {
    context << "(";
    const std::optional<DbStatus> written = write_operation(context, subexpr);
    context << ")";
    if (written) return *written;
    dbs_begin_internal_error(Condition::kUnexpected, {int64_t{to_int(subexpr.op)}});
    dbs_mesg_printf("\nError in sub_expr operator");
    return dbs_status(dbs_mesg_flush());
}

DbStatus write_lower(qdb_gen_context& context, const qp_operand& lower) {
    context << "LOWER(";
    const DbStatus result = write_operand(context, *lower.parts.front());
    context << ")";
    return result;
}

DbStatus write_trim(qdb_gen_context& context, qp_operand& trim) {
    constexpr const char* kSides[] = {"LEADING ", "TRAILING ", "BOTH "};
    if (const auto written = context.dialect.gen_trim(context, trim)) return dbs_status(*written);
    const auto side = static_cast<size_t>(trim_side(trim));
    if (side >= std::size(kSides)) {
        return dbs_status(dbs_internal_error(Condition::kIllegal, {int64_t{trim.value.integer}}));
    }
    context << "TRIM(" << kSides[side];
    if (trim.parts.size() > 1) {
        if (DbStatus status = write_operand(context, *trim.parts[1]); !status) return status;
    }
    context << " FROM ";
    const DbStatus result = write_operand(context, *trim.parts.front());
    context << ")";
    return result;
}

DbStatus write_unmarked(qdb_gen_context& context, qp_operand& operand) {
    if (operand.type == kQpLower) return write_lower(context, operand);
    if (operand.type == kQpTrim) return write_trim(context, operand);
    switch (operand.type) {
        case QpCode::kSubexpr: return write_subexpr(context, *operand.subexpr);
        case QpCode::kServerColumn: return write_column_use(context, operand.as<qps_column>());
        case QpCode::kServerHaving: return qdb_gen_select_item(context, operand.as<qps_column>());
        case QpCode::kBindVar: return write_marker(context, operand.as<qps_bind_var>());
        case QpCode::kIndexColumn:
            return operand.parts.empty() ? unexpected(operand.type) : write_operand(context, *operand.parts.front());
        default: return unexpected(operand.type);
    }
}

std::optional<RawLength> raw_length(const qps_select_item& item) {
    if (!item.column || item.column->type != ValueType::kRaw || item.function == QpFunction::kCount)
        return std::nullopt;
    return RawLength{item.column->size, true};
}

std::optional<RawLength> raw_length(const qps_bind_var& variable) {
    if (variable.type() != ValueType::kRaw) return std::nullopt;
    const auto same_size = [&](const qps_bind_var* member) { return member->size() == variable.size(); };
    return RawLength{std::ranges::all_of(variable.members, same_size) ? variable.size() : -1, false};
}

/// The members' common length, or -1 where they differ; never constant, as its members are variables.
std::optional<RawLength> raw_length(std::span<qp_operand* const> members) {
    std::optional<RawLength> common;
    for (const qp_operand* member : members) {
        const std::optional<RawLength> length = qdb_operand_length(*member);
        if (!length) return std::nullopt;
        if (!common) common = RawLength{length->bytes, false};
        if (common->bytes != length->bytes) common->bytes = -1;
    }
    return common;
}

std::optional<RawLength> raw_length(const qp_subexpr& subexpr) {
    if (subexpr.op != QpCode::kIndexing && subexpr.op != QpCode::kConcatenate) return std::nullopt;
    const std::optional<RawLength> first = qdb_operand_length(*subexpr.operands[0]);
    if (subexpr.op == QpCode::kIndexing) return first;
    const std::optional<RawLength> second = qdb_operand_length(*subexpr.operands[1]);
    if (!first && !second) return std::nullopt;
    if (!first || !second || first->bytes < 0 || second->bytes < 0) return RawLength{-1, false};
    return RawLength{first->bytes + second->bytes, first->constant && second->constant};
}

}  // namespace

OperandList qdb_operand_list(qp_operand* const& operand) {
    if (!operand) return {};
    return is_combined(operand->type) ? OperandList(operand->parts) : OperandList(&operand, 1);
}

const qps_column* qdb_column_of(const qp_operand& operand) {
    return operand.type == QpCode::kServerColumn ? &operand.as<qps_column>() : nullptr;
}

qps_bind_var* qdb_variable_of(const qp_operand& operand) {
    return operand.type == QpCode::kBindVar ? &operand.as<qps_bind_var>() : nullptr;
}

DbStatus write_operand(qdb_gen_context& context, qp_operand& operand) {
    const bool exempt = operand.type == QpCode::kServerColumn && dbs_properties().no_column_conversion;
    const bool trimmed = (operand.marks & kMarkTrimmedCompare) && !exempt;
    if (operand.type == QpCode::kServerSubquery) return qdb_gen_subquery(context, operand.as<qps_select>(), trimmed);
    if (const qps_bind_var* set = qdb_variable_of(operand); set && set->is_set)
        return write_set(context, *set, trimmed);
    if (operand.type == QpCode::kFixSet) return write_fix_set(context, operand, trimmed);
    return write_trimmed(context, trimmed, [&] {
        const auto cast = operand.marks & kMarkCastDouble      ? context.dialect.gen_cast_double(context, operand)
                          : operand.marks & kMarkCastFixedText ? context.dialect.gen_cast_fixed_text(context, operand)
                                                               : std::nullopt;
        return cast ? dbs_status(*cast) : write_unmarked(context, operand);
    });
}

DbStatus write_sub_operand(qdb_gen_context& context, const qp_subexpr& subexpr, size_t index, const char* which) {
    const DbStatus status = write_operand(context, *subexpr.operands[index]);
    if (!status) dbs_mesg_printf("\nError in sub_expr operand%s: operator '%s'.", which, qp_oper_name(subexpr.op));
    return status;
}

int qdb_gen_expr(qdb_gen_context& context, qp_operand& operand) {
    return dbs_return(write_operand(context, operand));
}

int qdb_gen_sub_operand(qdb_gen_context& context, const qp_subexpr& subexpr, size_t index, const char* which) {
    return dbs_return(write_sub_operand(context, subexpr, index, which));
}

int qdb_gen_trim(qdb_gen_context& context, qp_operand& trim) {
    constexpr const char* kOpenings[] = {"LTRIM(", "RTRIM(", "LTRIM(RTRIM("};
    constexpr const char* kClosings[] = {")", ")", "))"};
    const auto side = static_cast<size_t>(trim_side(trim));
    const bool known = side < std::size(kOpenings);
    if (known) context << kOpenings[side];
    const int result = qdb_gen_expr(context, *trim.parts.front());
    if (known) context << kClosings[side];
    return result;
}

DbStatus qdb_gen_select_item(qdb_gen_context& context, const qps_select_item& item) {
    switch (item.function) {
        case QpFunction::kCount: context << "COUNT(*)"; return {};
        case QpFunction::kMin: return write_aggregate(context, "MIN", item);
        case QpFunction::kMax: return write_aggregate(context, "MAX", item);
        case QpFunction::kSumLong:
        case QpFunction::kSumDouble: return write_aggregate(context, "SUM", item);
        case QpFunction::kAvgLong:
        case QpFunction::kAvgDouble:
            return dbs_properties().sql_flags & kSqlCastAverage ? write_average(context, item)
                                                                : write_aggregate(context, "AVG", item);
        default: break;
    }
    if (!item.column) return write_constant(context, item);
    if (item.column->type != ValueType::kBlob) return write_column_value(context, item);
    qdb_gen_blob_locator(context, *item.table->dd, item.table->alias, *item.column);
    return {};
}

DbStatus qdb_gen_column(qdb_gen_context& context, std::string_view alias, const dbs_column& column, int language) {
    const DbStatus named =
        language > 0 ? qdb_gen_language_alias(context, alias, language) : qdb_gen_name(context, alias);
    if (!named) return named;
    context << "." << column.db_name;
    return {};
}

DbStatus qdb_gen_language_alias(qdb_gen_context& context, std::string_view alias, int language) {
    std::string name = "s_";
    return qdb_gen_name(context,
                        name.append(without_trailing_blanks(al_lang_code(language))).append("_").append(alias));
}

void qdb_gen_blob_locator(qdb_gen_context& context, const dbs_dd& dd, std::string_view alias,
                          const dbs_column& column) {
    constexpr size_t kKeySize = 27;
    const dbs_server_property& properties = dbs_properties();
    const std::string key =
        formatted("%s%03d%-8s00000000", plain_version_name(dd.name).c_str(), dd.log_compnr, column.name.c_str());
    const std::string key_text = properties.raw_key_text ? key : hex_encode(padded(key, kKeySize, '\0'));
    std::string_view pattern = properties.raw_concat_pattern;
    context << take_field(pattern, '%');
    for (const std::string_view piece : split(pattern, '%')) {
        if (piece.starts_with('1')) context << key_text;
        if (piece.starts_with('2')) context << alias;
        if (piece.starts_with('3')) context << dd.uuid->db_name;
        context << trim_left(piece, "0123456789");
    }
}

std::string_view qdb_changed_table(const dbs_dd& dd) {
    return dbs_properties().sql_flags & kSqlCorrelatedChanges ? kSimpleAlias : dd.phys_name;
}

std::optional<RawLength> qdb_operand_length(const qp_operand& operand) {
    switch (operand.type) {
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return raw_length(operand.as<qps_column>());
        case QpCode::kBindVar: return raw_length(operand.as<qps_bind_var>());
        case QpCode::kSubexpr: return raw_length(*operand.subexpr);
        case QpCode::kFixSet: return raw_length(operand.parts);
        case QpCode::kServerSubquery: {
            const auto& items = operand.as<qps_select>().items;
            return items.empty() ? std::nullopt : raw_length(items.front());
        }
        default: return std::nullopt;
    }
}

}  // namespace tarv::driver
