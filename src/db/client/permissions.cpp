/*
 * Works out what the user's roles permit on a table, a field or a row, and refuses actions that
 * need more. A question goes through the roles, and within a role through a range of key levels
 * until one of them decides. What is found there is a set of variants, whose conditions are
 * evaluated against the row. Without a row a condition cannot be tested, and the level stays
 * kPermConditional until the caller's rule for that case replaces it. The superuser is let through
 * before any role is looked at, but only in the functions whose names begin with qdm_.
 */
#include "db/client/permissions.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/request_trace.h"
#include "db/client/row_printing.h"
#include "env/texts/data_languages.h"
#include "expr/evaluate.h"

namespace tarv {
namespace {

/// How a condition sees a column: the field that a permission guards, or a column that the condition names.
enum class Seen { kOwnField, kNamedColumn };

/// Of an array the first element, and of a multi-language column the text in the current data language. The field's
/// own value keeps its byte signed, where a named column's byte is unsigned. Text loses its trailing blanks in both:
/// the evaluator compares texts exactly, and the blanks that pad a field would make every condition on its text fail.
std::optional<ExprValue> perm_row_value(const qpd_column& column, ConstRow row, Seen seen = Seen::kNamedColumn) {
    // An empty row also ends here, since any column with a size lies beyond its end. The sum is
    // made in size_t, so that a narrow offset and size cannot wrap around.
    if (column.combined() || size_t{column.offset} + column.size > row.size()) return std::nullopt;
    std::string_view value = column.value(row);
    // A byte of 200 is -56 as the field's own value, but 200 when the condition names the column.
    if (seen == Seen::kOwnField && storage_type(column.type) == QDM_CHAR)
        return int32_t{static_cast<int8_t>(value.front())};
    if (is_integer_type(column.type)) return get_integer(column.type, value);
    if (is_real_type(column.type)) return get_real(column.type, value);
    if (!is_string_type(column.type)) return std::nullopt;
    if (column.multi_language()) {
        // A language number outside the column's range takes the nearest element: with a dept of
        // 4, language 6 reads element 3. For elements of 31 bytes that text starts at byte 93 and
        // is 30 bytes long, as the last byte of an element is left out.
        const auto language = static_cast<size_t>(std::clamp(al_current_lang(), 0, column.dept - 1));
        value = value.substr(language * column.element_size(), column.element_size() - 1U);
    }
    return without_trailing_blanks(up_to_nul(value));
}

std::optional<ExprValue> perm_condition_column(const qpd_table& table, ConstRow row, std::string_view name) {
    const qpd_column* const column = qpd_find_column(table, name);
    if (!column) {
        log_mesg("Check condition", 0, "Unknown column %s (table %s)", std::string(name).c_str(), table.name.c_str());
        return std::nullopt;
    }
    if (column->type == QDM_RAW || column->type == QDM_BLOB) {
        log_mesg("Check condition ", 0,
                 "Permissions not allowed on columns of type RAW or BLOB. Permission Ignored. (table %s).",
                 table.name.c_str());
    }
    return perm_row_value(*column, row);
}

/// A name without a value counts as 0, as it does in the drivers.
bool perm_check_condition(const qpd_table& table, const role_perm& permission, ConstRow row) {
    // A permission without a column has no field value of its own, and its condition gets 0 for
    // it. Where there is a column but its value cannot be read, the condition fails without being
    // evaluated, unlike a named column, which then counts as 0.
    const ExprOperand own_value =
        permission.column ? perm_row_value(*permission.column, row, Seen::kOwnField) : ExprValue(0);
    if (!own_value) return false;
    // Has to live until the evaluation below has returned, since the names in the condition get
    // their values from this row through it.
    const ReferenceHookScope columns(
        [&](const ExprName& name) { return perm_condition_column(table, row, name.name).value_or(0); });
    return yy_eval_bool(permission.condition->get(), own_value);
}

PermissionLevel perm_eval_chain(const PermissionVariants& variants, const qpd_table& table, ConstRow row) {
    return perm_choose(std::span<const role_perm>(variants), &role_perm::level, !row.empty(), kPermConditional,
                       [&](const role_perm& variant) { return perm_check_condition(table, variant, row); });
}

std::optional<PermissionLevel> level_by_keys(al_role& role, std::string_view name, Compnr compnr, int first, int last,
                                             const qpd_table& table, ConstRow row) {
    // A key under which the role holds nothing is undecided, so the search moves on to the next
    // one. The result is empty when no key decides, which lets the callers tell a role that is
    // silent from one that refuses.
    return perm_first_decision(first, last, [&](int key) {
        const PermissionVariants* const variants = perm_lookup(role, name, compnr, key);
        return perm_decided(variants ? perm_eval_chain(*variants, table, row) : kPermUndecided);
    });
}

PermissionLevel perm_table_level(al_role& role, const qpd_table& table, Compnr compnr, ConstRow row) {
    return level_by_keys(role, table.name, compnr, kFirstTableKey, kLastTableKey, table, row).value_or(kPermNone);
}

/// A condition that cannot be tested counts as `untested`.
PermissionLevel level_in_both(const qpd_table& table, Compnr logical, Compnr physical, ConstRow row,
                              PermissionLevel enough, PermissionLevel untested) {
    // The replacement is made for each role and company number separately, before the levels are
    // compared, so an untested condition in one role does not hide a plain level in another.
    return perm_level_in_both(logical, physical, enough, [&](al_role& role, Compnr compnr) {
        const PermissionLevel level = perm_table_level(role, table, compnr, row);
        return level == kPermConditional ? untested : level;
    });
}

/// The client asks with a table command or a buffered row action, never with a row command itself.
std::optional<PermissionLevel> required_level(int action) {
    // Actions from DB_DELETE up to, but not including, DB_BUFFERED_INSERT get no level. The caller
    // then refuses them like a missing permission.
    const bool row_command = action >= DB_DELETE && action < DB_BUFFERED_INSERT;
    const std::optional<PermissionLevel> level = row_command ? std::nullopt : perm_level_needed(action);
    if (!level) log_mesg("qdm_action_allowed", 0, "Wrong com_code (%d)", action);
    return level;
}

}  // namespace

PermissionLevel get_table_permission(const dbc_cursor& cursor, ConstRow row) {
    const qpd_table& table = cursor.table();
    role_print_question("get_table_permission", table.name);
    // Passing kPermConditional as `untested` leaves it as it is, so a caller without a row can
    // learn that the answer depends on one.
    const PermissionLevel level =
        level_in_both(table, cursor.state->compnr, cursor.state->phys_compnr, row, kPermDelete, kPermConditional);
    qdm_trace(kQdmDebugPermissions, "Permission for table '%s' : %d\n", table.name.c_str(), level);
    return level;
}

PermissionLevel get_table_field_permission(const dbc_cursor& cursor, const qpd_column& column, ConstRow row) {
    role_print_question("get_table_field_permission", column.name);
    std::optional<PermissionLevel> best;
    for (al_role& role : role_get(RoleType::kTable)) {
        // Fields are looked up for the logical company only, where a table is judged by its
        // logical and its physical number.
        const std::optional<PermissionLevel> level =
            level_by_keys(role, column.name, cursor.state->compnr, kFirstFieldKey, kLastFieldKey, cursor.table(), row);
        // An empty optional compares below every level, so a role that is silent about the field
        // never lowers the result. kPermWrite is taken without comparing, and ends the search
        // whatever its place in the order of the levels.
        best = level == kPermWrite ? level : std::max(best, level);
        if (level == kPermWrite) break;
    }
    qdm_trace(kQdmDebugPermissions, "Permission for field '%s': %d\n", column.name.c_str(),
              best.value_or(kPermNoField));
    if (qdm_debugging(kQdmDebugPermissions) && !row.empty()) c_print_row(cursor.table(), row, "Row:");
    return best.value_or(kPermNoField);
}

std::optional<PermissionLevel> qdm_table_permission(dbc_table_handle& handle, Compnr compnr, const qpd_column* column,
                                                    ConstRow row) {
    // Comes before the cursor is looked up, so the superuser gets an answer even for a company
    // whose cursor would fail.
    if (is_superuser()) return kPermAll;
    const dbc_cursor* const cursor = c_company_cursor(handle, compnr == kNoCompnr ? handle.compnr : compnr);
    if (!cursor) return std::nullopt;
    if (const DbStatus valid = c_check_cursor_compnr(*cursor); !valid) {
        // An empty result carries no reason, so the error is left in qdm_errno.
        qdm_errno = valid.error();
        return std::nullopt;
    }
    return column ? get_table_field_permission(*cursor, *column, row) : get_table_permission(*cursor, row);
}

DbStatus check_action_allowed(const qpd_table& table, ConstRow row, int action, Compnr logical, Compnr physical) {
    role_print_question("check_action_allowed", table.name);
    const bool on_row = action >= DB_BUFFERED_INSERT;
    const std::optional<PermissionLevel> needed = required_level(action);
    // A table command cannot rely on a condition that was not tested, so such a level counts as
    // none. A buffered row action keeps kPermConditional, and that is compared with the level
    // needed.
    const PermissionLevel untested = on_row ? kPermConditional : kPermNone;
    if (needed && level_in_both(table, logical, physical, row, *needed, untested) >= *needed) return {};
    trace_request("<-> PERM_READ no permission for (%s%03d) action %s\n", table.name.c_str(), logical,
                  on_row ? c_command_name(action) : table_command_name(action));
    return DbFailure{E_QDM_PERMISSION};
}

DbStatus qdm_action_allowed(const dbc_cursor& cursor, int action, ConstRow row) {
    if (is_superuser()) return {};
    return check_action_allowed(cursor.table(), row, action, cursor.state->compnr, cursor.state->phys_compnr);
}

void perm_print_table(const dbc_cursor& cursor) {
    std::fprintf(stderr, "Permissions for table: %s\n", cursor.table().name.c_str());
}

PermissionLevel perm_all_levels() {
    return kPermAll;
}

// The level shapes the key that is made from name and company, so the same name can find different
// entries in one role.
const PermissionVariants* perm_lookup(al_role& role, std::string_view name, Compnr compnr, int level) {
    return find_permission(role, convert_name_for_level(name, compnr, level));
}

}  // namespace tarv
