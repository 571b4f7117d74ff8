#include "driver/framework/rows/permissions.h"

#include <algorithm>
#include <optional>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/rows/roles.h"
#include "env/log.h"
#include "expr/evaluate.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// What a name stands for that has no value.
constexpr int32_t kUndefined = 0;

std::optional<PermissionLevel> level_needed(int command) {
    switch (command) {
        case kPermissionToRead: return kPermRead;
        case DB_UPDATE: return kPermModify;
        case DB_INSERT: return kPermWrite;
        case DB_DELETE:
        case T_CRTBL:
        case T_CLTBL:
        case T_DRTBL:
        case T_LOCK: return kPermDelete;
        default: return std::nullopt;
    }
}

ExprValue dbs_perm_load_value(ConstRow value, ValueType type) {
    switch (type) {
        case ValueType::kChar: return get_integer(QDM_CHAR, value);
        case ValueType::kShort: return get_integer(QDM_SHORT, value);
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return get_integer(QDM_LONG, value);
        case ValueType::kFloat: return get_real(QDM_FLOAT, value);
        case ValueType::kDouble: return get_real(QDM_DOUBLE, value);
        case ValueType::kString:
        case ValueType::kTstring: return without_trailing_blanks(up_to_nul(as_text(value)));
        default: return kUndefined;
    }
}

/// The name that stands for the row's company, as it does in the client's check and in a query's conditions.
constexpr std::string_view kCompnrName = "_compnr";

ExprValue dbs_perm_check_condition(const dbs_dd& dd, ConstRow row, std::string_view name) {
    if (name == kCompnrName) return dd.log_compnr;
    const dbs_column* column = dbs_dd_find_column(dd, name);
    if (!column) return kUndefined;
    const ValueType type = dbs_col_value_type(*column);
    if (type == ValueType::kRaw) {
        log_mesg("Check condition ", 0,
                 "Permissions not allowed on columns of type RAW. Permission ignored. (table %s)", dd.name.c_str());
    }
    // A multi-language column gives its first slot, the base language: no request tells the driver which data
    // language the client works in.
    return dbs_perm_load_value(row.subspan(column->offset, dbs_col_value_size(*column)), type);
}

/// Chooses among the alternatives as the client does: a first one without a condition decides alone, else the highest
/// that holds, where one without a condition always holds.
PermissionLevel dbs_perm_entry_level(PermissionEntries alternatives) {
    if (alternatives.empty()) return kPermUndecided;
    if (!alternatives.front().condition) return alternatives.front().value;
    PermissionLevel best = kPermUndecided;
    for (const al_role_perm& entry : alternatives) {
        if (entry.value > best && (!entry.condition || yy_eval_bool(entry.condition->compiled()))) best = entry.value;
    }
    return best;
}

/// For the row whose values the evaluator's name hook delivers.
PermissionLevel dbs_perm_level(al_role& role, std::string_view table, int compnr) {
    for (int level = kFirstTableKey; level <= kLastTableKey; ++level) {
        const PermissionLevel value = dbs_perm_entry_level(get_perm_entry(role, table, compnr, level));
        if (value != kPermUndecided) return value;
    }
    return kPermNone;
}

PermissionLevel dbs_perm_level_plain(al_role& role, std::string_view table, int compnr) {
    for (int level = kFirstTableKey; level <= kLastTableKey; ++level) {
        const PermissionEntries entries = get_perm_entry(role, table, compnr, level);
        if (!entries.empty() && !entries.front().condition) return entries.front().value;
    }
    return kPermNone;
}

using LevelOfRole = PermissionLevel (*)(al_role& role, std::string_view table, int compnr);

int dbs_action_allowed(const dbs_dd& dd, int command, LevelOfRole level_of) {
    const std::optional<PermissionLevel> needed = level_needed(command);
    if (!needed) {
        for ([[maybe_unused]] al_role& role : role_get(RoleType::kTable)) {
            log_mesg("dbs_action_allowed", 0, "Wrong com_code (%d)", command);
        }
        return dbs_fail(E_QDM_PERMISSION);
    }
    bool physical = false;
    bool logical = dd.log_compnr == dd.phys_compnr;
    for (al_role& role : role_get(RoleType::kTable)) {
        physical = physical || level_of(role, dd.name, dd.phys_compnr) >= *needed;
        logical = logical || level_of(role, dd.name, dd.log_compnr) >= *needed;
        if (physical && logical) return 0;
    }
    return dbs_fail(E_QDM_PERMISSION);
}

}  // namespace

int dbs_perm_check(const dbs_dd& dd, int command) {
    return is_super_user() ? 0 : dbs_action_allowed(dd, command, dbs_perm_level_plain);
}

int dbs_perm_check_row(const dbs_dd& dd, int command, ConstRow row) {
    if (is_super_user()) return 0;
    const ReferenceHookScope names([&](const ExprName& name) { return dbs_perm_check_condition(dd, row, name.name); });
    return dbs_action_allowed(dd, command, dbs_perm_level);
}

}  // namespace tarv::driver
