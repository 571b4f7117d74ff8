#include "driver/framework/rows/permissions.h"

#include <algorithm>
#include <optional>

#include "db/common/commands.h"
#include "db/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/rows/roles.h"
#include "env/log/log.h"
#include "expr/evaluate.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// What a name stands for that has no value.
constexpr int32_t kUndefined = 0;

/// A driver checks the row commands and the table commands that change or lock a table.
std::optional<PermissionLevel> level_needed(int command) {
    const bool asked = command == kPermissionToRead || command == DB_INSERT || command == DB_UPDATE ||
                       command == DB_DELETE || (command >= T_CRTBL && command <= T_LOCK);
    return asked ? perm_level_needed(command) : std::nullopt;
}

ExprValue dbs_perm_load_value(ConstRow value, ValueType type) {
    switch (type) {
        case ValueType::kChar: return get_integer(QDM_CHAR, value);
        case ValueType::kShort: return get_integer(QDM_SHORT, value);
        case ValueType::kLong: return get_integer(QDM_LONG, value);
        case ValueType::kFloat: return get_real(QDM_FLOAT, value);
        case ValueType::kDouble: return get_real(QDM_DOUBLE, value);
        case ValueType::kString:
        case ValueType::kTstring: return without_trailing_blanks(up_to_nul(as_text(value)));
        default: return kUndefined;
    }
}

/// A name that is no column of the table, such as the client's "_compnr", has no value.
ExprValue dbs_perm_check_condition(const dbs_dd& dd, ConstRow row, std::string_view name) {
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

/// The first of the alternatives whose condition holds, or that has none, decides for the row whose values the
/// evaluator's name hook delivers; kPermUndecided, when none does, leaves the decision to the next key, as does a
/// level of kPermUndecided.
PermissionLevel dbs_perm_entry_level(PermissionEntries alternatives) {
    const auto holds = [](const al_role_perm& entry) {
        return !entry.condition || yy_eval_bool(entry.condition->compiled());
    };
    const auto first = std::ranges::find_if(alternatives, holds);
    return first == alternatives.end() ? kPermUndecided : first->value;
}

PermissionLevel dbs_perm_level(al_role& role, std::string_view table, int compnr) {
    return perm_first_decision(
               kFirstTableKey, kLastTableKey,
               [&](int key) { return perm_decided(dbs_perm_entry_level(get_perm_entry(role, table, compnr, key))); })
        .value_or(kPermNone);
}

/// Without a row, a key whose first permission has a condition leaves the decision to the next.
PermissionLevel dbs_perm_level_plain(al_role& role, std::string_view table, int compnr) {
    return perm_first_decision(kFirstTableKey, kLastTableKey,
                               [&](int key) -> std::optional<PermissionLevel> {
                                   const PermissionEntries entries = get_perm_entry(role, table, compnr, key);
                                   return !entries.empty() && !entries.front().condition
                                              ? std::optional(entries.front().value)
                                              : std::nullopt;
                               })
        .value_or(kPermNone);
}

using LevelOfRole = PermissionLevel (*)(al_role& role, std::string_view table, int compnr);

DbStatus dbs_action_allowed(const dbs_dd& dd, int command, LevelOfRole level_of) {
    const std::optional<PermissionLevel> needed = level_needed(command);
    if (!needed) {
        for ([[maybe_unused]] al_role& role : role_get(RoleType::kTable)) {
            log_mesg("dbs_action_allowed", 0, "Wrong com_code (%d)", command);
        }
        return DbFailure{E_QDM_PERMISSION};
    }
    const auto level = [&](al_role& role, Compnr compnr) { return level_of(role, dd.name, compnr); };
    if (perm_level_in_both(dd.log_compnr, dd.phys_compnr, *needed, level) >= *needed) return {};
    return DbFailure{E_QDM_PERMISSION};
}

}  // namespace

DbStatus dbs_perm_check(const dbs_dd& dd, int command) {
    return is_super_user() ? DbStatus() : dbs_action_allowed(dd, command, dbs_perm_level_plain);
}

DbStatus dbs_perm_check_row(const dbs_dd& dd, int command, ConstRow row) {
    if (is_super_user()) return {};
    const ReferenceHookScope names([&](const ExprName& name) { return dbs_perm_check_condition(dd, row, name.name); });
    return dbs_action_allowed(dd, command, dbs_perm_level);
}

}  // namespace tarv::driver
